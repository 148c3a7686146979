// Where a headless poller gets a device's data reply from: the first API
// (plain HTTP, GET api/v1/data) here, the second API (HTTPS with the
// device's token) in apiv2source.h; MakeSource() picks one.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

#include "apiv2/deviceaccess.h"
#include "store/device.h"

class THttpClient;
struct THttpResult;

namespace Headless {

inline constexpr int HttpOk = 200;

struct FetchResult
{
    bool ok = false;      // a data reply with status 200 arrived
    QByteArray body;      // the reply, when ok
    QString error;        // why not, in the engine's words, when !ok
    bool refused = false; // the device refused the token (401)
    int holdOffMs = 0;    // ask the device again no sooner than this
};

// Who answers at the device's address: its basic information (GET /api).
struct Identity
{
    bool ok = false;     // a basic information reply with a serial arrived
    QString serial;      // as the device reports it
    QString productType; // upper case, e.g. "HWE-P1"
    QString error;       // why not, when !ok
};

class DataSource
{
public:
    virtual ~DataSource() = default;
    // Fetches one data reply; blocks the calling thread (the poller's).
    virtual FetchResult Fetch() = 0;
    // Asks the device who it is; blocks like Fetch().
    virtual Identity Identify() = 0;
    // Thread-safe: ends a Fetch() under way at once (it fails).
    virtual void Abort() = 0;
    // Where the device is, for the log.
    virtual QString Where() const = 0;
};

// A source that asks the device with the engine's HTTP client, a fresh
// client (and connection) per fetch, which Abort() ends from any thread.
class ClientSource : public DataSource
{
public:
    void Abort() override;

protected:
    // Runs the requests of one fetch with a client set up for devices (by
    // address only, the reply capped; HTTPS with this access when valid).
    void WithClient(const SecondApi::TAccess &access,
                    const std::function<void(THttpClient &client)> &requests);
    // A data reply as a fetch's result: ok with a JSON object and status
    // 200, else why not.
    static FetchResult Judge(const THttpResult &reply);
    // A basic information reply as an identity.
    static Identity IdentityOf(const THttpResult &reply);

private:
    QMutex m_lock;
    THttpClient *m_current = nullptr; // while a fetch runs
};

// The first API: GET <address>/api/v1/data.
class ApiV1Source : public ClientSource
{
public:
    explicit ApiV1Source(const QString &baseUrl);
    FetchResult Fetch() override;
    Identity Identify() override;
    QString Where() const override { return m_url; }

private:
    QString m_url;
    QString m_infoUrl;
};

// The source for a device of the device file: the second API's when access
// to it is given (its certificate name and token), else the first API's.
std::unique_ptr<DataSource> MakeSource(const TAdevice &device,
                                       const SecondApi::TAccess &access = {});

} // namespace Headless
