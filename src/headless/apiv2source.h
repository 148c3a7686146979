// A device on the second API: GET https://<address>/api/measurement with the
// device's token, through the same TLS checks as the window (the maker's CA
// only, the device's certificate name), and now and then its /api/system for
// the WiFi figures. The reply is handed on as a first-API data reply, so the
// history, the endpoint and the broker read it as any other device's.
#pragma once

#include "headless/datasource.h"

namespace Headless {

inline constexpr int HttpUnauthorised = 401;
// After the device refused the token, it is asked again this much later at
// the earliest: a new token comes only from pairing again in the window.
inline constexpr int RefusedHoldOffMs = 60000;

class ApiV2Source : public ClientSource
{
public:
    // baseUrl as the device file gives it ("HTTP://10.0.0.5/").
    ApiV2Source(const QString &baseUrl, const SecondApi::TAccess &access);
    FetchResult Fetch() override;
    // GET /api over the same TLS: the certificate names the device as well.
    Identity Identify() override;
    QString Where() const override { return m_measurementUrl; }

private:
    QString m_measurementUrl;
    QString m_systemUrl;
    QString m_infoUrl;
    SecondApi::TAccess m_access;
    int m_answers = 0;   // data replies so far; the system reply goes with some
    QByteArray m_system; // the newest system reply
};

} // namespace Headless
