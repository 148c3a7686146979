/*
 * Reads a device through the second API and returns its data in the first API's form. The URLs are
 * built once; Identify and Fetch give an error at once when theirs is empty. Fetch gets the
 * measurement, at times the system reply with the same client, and lets Judge decide before
 * DataReply combines both bodies.
 */
#include "headless/apiv2source.h"

#include "apiv2/devicelinks.h"
#include "apiv2/fieldmap.h"
#include "engine/httpclient.h"

namespace Headless {

ApiV2Source::ApiV2Source(const QString &baseUrl, const SecondApi::TAccess &access)
    : m_measurementUrl(SecondApi::SecondApiUrl(baseUrl + QStringLiteral("api/v1/data")))
    , m_systemUrl(SecondApi::SecondApiUrl(baseUrl + QStringLiteral("api/v1/system")))
    , m_infoUrl(SecondApi::SecondApiUrl(baseUrl + QStringLiteral("api")))
    , m_access(access)
{
}

Identity ApiV2Source::Identify()
{
    if (m_infoUrl.isEmpty()) {
        Identity out;
        out.error = QStringLiteral("geen IP-adres voor de tweede API");
        return out;
    }
    THttpResult reply;
    WithClient(m_access, [&](THttpClient &client) { reply = client.Get(m_infoUrl); });
    return IdentityOf(reply);
}

FetchResult ApiV2Source::Fetch()
{
    if (m_measurementUrl.isEmpty()) {
        FetchResult out;
        out.error = QStringLiteral("geen IP-adres voor de tweede API");
        return out;
    }
    THttpResult reply;
    WithClient(m_access, [&](THttpClient &client) {
        reply = client.Get(m_measurementUrl);
        if (!reply.ok || reply.status != HttpOk)
            return;
        // The window's rhythm: with the first data reply and every so many after.
        if (m_answers++ % SecondApi::TDeviceLinks::SystemEvery != 0)
            return;
        // A failed system request leaves the previous reply in m_system and does not affect the
        // measurement. The counter has already moved on, so the next attempt waits for its turn.
        const THttpResult system = client.Get(m_systemUrl);
        if (system.ok && system.status == HttpOk)
            m_system = system.body;
    });
    // Caught before Judge, so that a refusal carries its own flag and the hold-off of 60000 ms.
    if (reply.ok && reply.status == HttpUnauthorised) {
        FetchResult out;
        out.error = QStringLiteral("het apparaat weigert het token (401)");
        out.refused = true;
        out.holdOffMs = RefusedHoldOffMs;
        return out;
    }
    FetchResult out = Judge(reply);
    if (out.ok)
        out.body = ApiV2::DataReply(out.body, m_system);
    return out;
}

} // namespace Headless
