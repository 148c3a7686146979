// Where a headless poller gets a device's data reply from: the first API
// (plain HTTP, GET api/v1/data) here, the second API (HTTPS with the
// device's token) in apiv2source.h; MakeSource() picks one.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

#include "apiv2/deviceaccess.h"
#include "store/device.h"

class THttpClient;

namespace Headless {

struct FetchResult
{
    bool ok = false;   // a data reply with status 200 arrived
    QByteArray body;   // the reply, when ok
    QString error;     // why not, in the engine's words, when !ok
    bool refused = false; // the device refused the token (401)
    int holdOffMs = 0;    // ask the device again no sooner than this
};

class DataSource
{
public:
    virtual ~DataSource() = default;
    // Fetches one data reply; blocks the calling thread (the poller's).
    virtual FetchResult Fetch() = 0;
    // Thread-safe: ends a Fetch() under way at once (it fails).
    virtual void Abort() = 0;
    // Where the device is, for the log.
    virtual QString Where() const = 0;
};

// The first API: GET <address>/api/v1/data with the engine's HTTP client,
// a fresh client (and connection) per request.
class ApiV1Source : public DataSource
{
public:
    explicit ApiV1Source(const QString &baseUrl);
    FetchResult Fetch() override;
    void Abort() override;
    QString Where() const override { return m_url; }

private:
    QString m_url;
    QMutex m_lock;
    THttpClient *m_current = nullptr; // while a Fetch runs
};

// The source for a device of the device file: the second API's when access
// to it is given (its certificate name and token), else the first API's.
std::unique_ptr<DataSource> MakeSource(const TAdevice &device,
                                       const SecondApi::TAccess &access = {});

} // namespace Headless
