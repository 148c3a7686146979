// A small HTTP/1.1 client for the devices' local API: one request per
// connection ("Connection: close"), no proxy, plain "HTTP://" only.
//
// Get() runs an event loop on the calling thread (the request worker's) and
// has no time limit; Abort(), callable from any thread, ends it at once.
// Put() blocks the calling thread (the UI thread) until the answer is in, up
// to PutTimeout() milliseconds in all.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QTcpSocket;

struct THttpUrl
{
    QString host; // IPv4 address or host name
    quint16 port = 80;
    QByteArray path = QByteArrayLiteral("/");
};

// Splits "HTTP://host[:port]/path" (scheme in any letter case). A host of
// only digits and dots must be a dotted IPv4 address of four decimal numbers
// 0..255 and comes out in its normal form ("127.0.0.010" as 127.0.0.10). On
// failure returns false and sets *error to a short message.
bool ParseHttpUrl(const QString &url, THttpUrl *out, QString *error);

struct THttpResult
{
    bool ok = false; // a complete HTTP answer arrived, whatever its status
    int status = 0;
    QString statusText; // the status line, e.g. "HTTP/1.1 200 OK"
    QByteArray body;
    QString error; // why it failed, when !ok
};

class THttpClient : public QObject
{
    Q_OBJECT
public:
    explicit THttpClient(QObject *parent = nullptr);
    ~THttpClient() override;

    static constexpr qint64 DefaultMaxReplyBytes = 1024 * 1024;
    static constexpr int DefaultPutTimeoutMs = 15000;

    THttpResult Get(const QString &url);
    THttpResult Put(const QString &url, const QByteArray &body,
                    const QByteArray &contentType = QByteArrayLiteral("application/json"));

    // Thread-safe. Ends a Get() under way at once (it fails with
    // AbortedMessage()); every later request of this client fails the same.
    void Abort();
    bool IsAborted() const { return m_aborted.load(); }

    qint64 MaxReplyBytes() const { return m_maxReply; }
    void SetMaxReplyBytes(qint64 bytes) { m_maxReply = bytes; }
    // 0 or less: no limit.
    int PutTimeout() const { return m_putTimeoutMs; }
    void SetPutTimeout(int ms) { m_putTimeoutMs = ms; }
    // When set, a URL whose host is not a dotted IPv4 address fails as an
    // invalid URL: nothing is looked up by name.
    void SetAddressesOnly(bool on) { m_addressesOnly = on; }

    // The bytes of one request: request line, Host, Content-Type and
    // Content-Length when a method has a body, Connection: close.
    static QByteArray BuildRequest(const QByteArray &method, const THttpUrl &url, const QByteArray &body = {},
                                   const QByteArray &contentType = {}, bool withBody = false);
    static QString AbortedMessage();

private:
    void AbortNow(); // on the client's own thread
    bool Target(const QString &url, THttpUrl *out, QString *error) const;

    std::atomic<bool> m_aborted{false};
    qint64 m_maxReply = DefaultMaxReplyBytes;
    int m_putTimeoutMs = DefaultPutTimeoutMs;
    bool m_addressesOnly = false;
    // Set only while Get() runs, and only touched on the client's thread.
    QTcpSocket *m_socket = nullptr;
    std::function<void(const QString &)> m_fail;
};
