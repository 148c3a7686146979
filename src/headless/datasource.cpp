#include "headless/datasource.h"

#include <QMutexLocker>

#include "engine/httpclient.h"
#include "headless/apiv2source.h"
#include "engine/worker.h"

namespace Headless {

ApiV1Source::ApiV1Source(const QString &baseUrl)
    : m_url(baseUrl + QStringLiteral("api/v1/data"))
{
}

FetchResult ApiV1Source::Fetch()
{
    THttpClient client;
    client.SetAddressesOnly(true); // devices are reached by address only
    client.SetMaxReplyBytes(TTheNet::MaxReplyBytes);
    {
        QMutexLocker lock(&m_lock);
        m_current = &client;
    }
    const THttpResult r = client.Get(m_url);
    {
        QMutexLocker lock(&m_lock);
        m_current = nullptr;
    }
    FetchResult out;
    if (!r.ok) {
        out.error = r.error;
    } else if (r.status != 200) {
        out.error = r.statusText;
    } else if (!r.body.trimmed().startsWith('{')) {
        out.error = QStringLiteral("geen gegevens in het antwoord");
    } else {
        out.ok = true;
        out.body = r.body;
    }
    return out;
}

void ApiV1Source::Abort()
{
    QMutexLocker lock(&m_lock);
    if (m_current)
        m_current->Abort();
}

std::unique_ptr<DataSource> MakeSource(const TAdevice &device, const SecondApi::TAccess &access)
{
    if (access.valid())
        return std::make_unique<ApiV2Source>(device.HTTP_IP(), access);
    return std::make_unique<ApiV1Source>(device.HTTP_IP());
}

} // namespace Headless
