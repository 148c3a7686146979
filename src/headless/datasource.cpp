/*
 * Asks a device over HTTP who it is or for its data, and turns the reply into a result with either
 * the body or the reason it failed. Both first-API requests run through WithClient(), which shows
 * its client to Abort() for as long as they run, so that another thread can end them. Judge()
 * decides what counts as a reply, and IdentityOf() builds on its verdict.
 */
#include "headless/datasource.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include "engine/httpclient.h"
#include "engine/worker.h"
#include "headless/apiv2source.h"

namespace Headless {

ApiV1Source::ApiV1Source(const QString &baseUrl)
    : m_url(baseUrl + QStringLiteral("api/v1/data"))
    , m_infoUrl(baseUrl + QStringLiteral("api"))
{
}

Identity ApiV1Source::Identify()
{
    THttpResult reply;
    WithClient({}, [&](THttpClient &client) { reply = client.Get(m_infoUrl); });
    return IdentityOf(reply);
}

FetchResult ApiV1Source::Fetch()
{
    THttpResult reply;
    WithClient({}, [&](THttpClient &client) { reply = client.Get(m_url); });
    return Judge(reply);
}

void ClientSource::WithClient(const SecondApi::TAccess &access,
                              const std::function<void(THttpClient &)> &requests)
{
    THttpClient client;
    client.SetAddressesOnly(true); // devices are reached by address only
    client.SetMaxReplyBytes(TTheNet::MaxReplyBytes);
    if (access.valid())
        client.SetSecureAccess(access);
    {
        // The lock covers the pointer and not the requests: held during them, it would make
        // Abort() wait for the very request it has to end.
        QMutexLocker lock(&m_lock);
        m_current = &client;
    }
    requests(client);
    // Cleared while client still exists, so that a late Abort() finds null instead of a destroyed
    // client.
    QMutexLocker lock(&m_lock);
    m_current = nullptr;
}

FetchResult ClientSource::Judge(const THttpResult &reply)
{
    FetchResult out;
    if (!reply.ok) {
        out.error = reply.error;
    } else if (reply.status != HttpOk) {
        out.error = reply.statusText;
    } else if (!reply.body.trimmed().startsWith('{')) {
        out.error = QStringLiteral("geen gegevens in het antwoord");
    } else {
        out.ok = true;
        out.body = reply.body;
    }
    return out;
}

Identity ClientSource::IdentityOf(const THttpResult &reply)
{
    Identity out;
    const FetchResult judged = Judge(reply);
    if (!judged.ok) {
        out.error = judged.error;
        return out;
    }
    // Judge() looked at the first character only. A body that does not parse gives an empty object
    // here, and so ends as a missing serial.
    const QJsonObject info = QJsonDocument::fromJson(judged.body).object();
    out.serial = info.value(QLatin1String("serial")).toString().trimmed();
    out.productType = info.value(QLatin1String("product_type")).toString().trimmed().toUpper();
    out.ok = !out.serial.isEmpty();
    if (!out.ok)
        out.error = QStringLiteral("geen serienummer in het antwoord");
    return out;
}

void ClientSource::Abort()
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
