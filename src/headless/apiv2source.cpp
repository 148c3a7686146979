#include "headless/apiv2source.h"

#include <QMutexLocker>

#include "apiv2/devicelinks.h"
#include "apiv2/fieldmap.h"
#include "engine/httpclient.h"
#include "engine/worker.h"

namespace Headless {

namespace {

constexpr int StatusOk = 200;
constexpr int StatusUnauthorised = 401;

} // namespace

ApiV2Source::ApiV2Source(const QString &baseUrl, const SecondApi::TAccess &access)
    : m_measurementUrl(SecondApi::SecondApiUrl(baseUrl + QStringLiteral("api/v1/data")))
    , m_systemUrl(SecondApi::SecondApiUrl(baseUrl + QStringLiteral("api/v1/system")))
    , m_access(access)
{
}

FetchResult ApiV2Source::Fetch()
{
    FetchResult out;
    if (m_measurementUrl.isEmpty()) {
        out.error = QStringLiteral("geen IP-adres voor de tweede API");
        return out;
    }
    THttpClient client;
    client.SetAddressesOnly(true); // devices are reached by address only
    client.SetMaxReplyBytes(TTheNet::MaxReplyBytes);
    client.SetSecureAccess(m_access);
    {
        QMutexLocker lock(&m_lock);
        m_current = &client;
    }
    const THttpResult r = client.Get(m_measurementUrl);
    const bool wantSystem = r.ok && r.status == StatusOk
                            && m_requests % SecondApi::TDeviceLinks::SystemEvery == 0;
    if (r.ok && r.status == StatusOk)
        ++m_requests;
    if (wantSystem) {
        const THttpResult system = client.Get(m_systemUrl);
        if (system.ok && system.status == StatusOk)
            m_system = system.body;
    }
    {
        QMutexLocker lock(&m_lock);
        m_current = nullptr;
    }
    if (!r.ok) {
        out.error = r.error;
    } else if (r.status == StatusUnauthorised) {
        out.error = QStringLiteral("het apparaat weigert het token (401)");
        out.refused = true;
        out.holdOffMs = RefusedHoldOffMs;
    } else if (r.status != StatusOk) {
        out.error = r.statusText;
    } else if (!r.body.trimmed().startsWith('{')) {
        out.error = QStringLiteral("geen gegevens in het antwoord");
    } else {
        out.ok = true;
        out.body = ApiV2::DataReply(r.body, m_system);
    }
    return out;
}

void ApiV2Source::Abort()
{
    QMutexLocker lock(&m_lock);
    if (m_current)
        m_current->Abort();
}

} // namespace Headless
