// One GET to a device without blocking: the request goes out once the
// connection (for HTTPS: the device's checked certificate) is there, and
// Finished() comes once, with the reply or why there is none. Many
// exchanges run side by side on one thread; THttpClient::Get() is one of
// them waited for.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include "apiv2/deviceaccess.h"
#include "engine/httpclient.h"

class QTcpSocket;
class THttpReplyParser;

class THttpExchange : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        qint64 maxReplyBytes = THttpClient::DefaultMaxReplyBytes;
        // HTTPS only with this set: the device's certificate name and token.
        bool secureAllowed = false;
        SecondApi::TAccess access;
        // A host that is not a dotted IPv4 address fails as an invalid URL.
        bool addressesOnly = false;
    };

    explicit THttpExchange(QObject *parent = nullptr);
    ~THttpExchange() override;

    // Starts the request. A URL that cannot be asked fails at once:
    // Finished() comes before Start() returns.
    void Start(const QString &url, const Options &options);
    // Ends the exchange now, failed with this text; nothing when it has
    // finished already.
    void Abort(const QString &why = THttpClient::AbortedMessage());

    bool IsFinished() const { return m_finished; }
    const THttpResult &Result() const { return m_result; }

signals:
    void Finished();

private:
    void Feed();
    void Closed();
    void Finish(const QString &error);

    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<THttpReplyParser> m_parser;
    QByteArray m_request;
    THttpUrl m_target;
    SecondApi::TAccess m_access;
    THttpResult m_result;
    QString m_peerName;
    bool m_refused = false; // the device's certificate did not pass
    bool m_finished = false;
};

// Checks a device URL as the client and the exchange ask it: "HTTP://" or,
// with secureAllowed, "HTTPS://"; with addressesOnly, a dotted IPv4 host.
bool DeviceRequestTarget(const QString &url, bool secureAllowed, bool addressesOnly, THttpUrl *out,
                         QString *error);
