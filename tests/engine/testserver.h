// A tiny HTTP server on 127.0.0.1 for the engine tests. It runs on its own
// thread, so that blocking clients on the test's thread can talk to it.
// Each path answers with bytes set by the test and then ends the connection
// in a chosen way: a clean close, a reset, or not at all (the connection
// hangs until the server goes away).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

class TestServerCore;

class TestServer
{
public:
    enum class End { Close, Reset, Hang };
    struct Route
    {
        QByteArray bytes; // sent as they are
        End end = End::Close;
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray head; // request line and headers, up to the empty line
        QByteArray body;
    };

    TestServer();
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    quint16 Port() const { return m_port; }
    // "HTTP://127.0.0.1:<port>" + path
    QString Url(const QString &path) const;

    void SetRoute(const QByteArray &path, const Route &route);
    void SetRoute(const QByteArray &path, const QByteArray &bytes, End end = End::Close)
    {
        SetRoute(path, Route{bytes, end});
    }

    // Requests received so far, complete with their bodies.
    QList<Request> Requests() const;
    int RequestCount() const;

    // A reply with a Content-Length, e.g. Reply(200, "OK", "{}").
    static QByteArray Reply(int status, const QByteArray &reason, const QByteArray &body,
                            const QByteArray &extraHeaders = {});
    // A port on 127.0.0.1 where nothing listens.
    static quint16 ClosedPort();

private:
    friend class TestServerCore;
    Route RouteFor(const QByteArray &path) const;
    void Record(const Request &request);

    QThread m_thread;
    TestServerCore *m_core = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_lock;
    QList<QPair<QByteArray, Route>> m_routes;
    QList<Request> m_requests;
};
