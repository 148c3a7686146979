// A small HTTP/1.1 client for the devices' local API: one request per
// connection ("Connection: close"), no proxy. "HTTP://" for the first API;
// "HTTPS://" for the second, with the device access set (SetSecureAccess):
// TLS that trusts the maker's CA only and checks the device's name before a
// byte of the request is sent.
//
// Get() runs an event loop on the calling thread (the request worker's) and
// has no time limit; Abort(), callable from any thread, ends it at once.
// Put() blocks the calling thread (the UI thread) until the answer is in, up
// to PutTimeout() milliseconds in all.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QList>
#include <QPair>
#include <QString>

#include "apiv2/deviceaccess.h"

#include <atomic>
#include <functional>

class QTcpSocket;

struct THttpUrl
{
    QString host; // IPv4 address or host name
    quint16 port = 80;
    QByteArray path = QByteArrayLiteral("/");
    bool secure = false; // HTTPS
};

// Splits "HTTP://host[:port]/path" (scheme in any letter case). A host of
// only digits and dots must be a dotted IPv4 address of four decimal numbers
// 0..255 and comes out in its normal form ("127.0.0.010" as 127.0.0.10). On
// failure returns false and sets *error to a short message.
bool ParseHttpUrl(const QString &url, THttpUrl *out, QString *error);
// The same, also for "HTTPS://host[:port]/path" (port 443 unless given).
bool ParseDeviceUrl(const QString &url, THttpUrl *out, QString *error);

struct THttpResult
{
    bool ok = false; // a complete HTTP answer arrived, whatever its status
    int status = 0;
    QString statusText; // the status line, e.g. "HTTP/1.1 200 OK"
    QByteArray body;
    QString error; // why it failed, when !ok
    // HTTPS: the common name of the device's certificate, once it passed.
    QString peerName;
    // HTTPS: the device's certificate did not pass; nothing was sent.
    bool certificateRefused = false;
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
    // As Put(), with another method (POST, DELETE).
    THttpResult Send(const QByteArray &method, const QString &url, const QByteArray &body,
                     const QByteArray &contentType = QByteArrayLiteral("application/json"));

    // What an HTTPS request needs: the device's certificate name and its
    // token. Without it an HTTPS URL fails.
    void SetSecureAccess(const SecondApi::TAccess &access)
    {
        m_access = access;
        m_secureAllowed = true;
    }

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
                                   const QByteArray &contentType = {}, bool withBody = false,
                                   const QList<QPair<QByteArray, QByteArray>> &headers = {});
    static QString AbortedMessage();

private:
    void AbortNow(); // on the client's own thread
    bool Target(const QString &url, THttpUrl *out, QString *error) const;

    std::atomic<bool> m_aborted{false};
    qint64 m_maxReply = DefaultMaxReplyBytes;
    int m_putTimeoutMs = DefaultPutTimeoutMs;
    bool m_addressesOnly = false;
    bool m_secureAllowed = false;
    SecondApi::TAccess m_access;
    // Set only while Get() runs, and only touched on the client's thread.
    std::function<void(const QString &)> m_fail;
};
