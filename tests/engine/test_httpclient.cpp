// The HTTP client: URL splitting, the request bytes, and GET and PUT against
// a small server on 127.0.0.1.
#include "engine/httpclient.h"
#include "hostprocess.h"
#include "testserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 MiB = 1024 * 1024;
}

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void parseUrl_data();
    void parseUrl();
    void buildRequest_data();
    void buildRequest();

    void get_data();
    void get();
    void getSendsOnlyTheNeededHeaders();
    void getByHostName();
    void addressesOnly_data();
    void addressesOnly();
    void abortFromAnotherThread();
    void abortBeforeGetSendsNothing();

    void put_data();
    void put();
    void putSendsBody();
    void putGivesUpAfterItsLimit();

private:
    // One server serves all tests of the class, so routes and the list of requests carry over from
    // one test to the next. Tests therefore set the routes they need and compare request counts
    // with a count taken beforehand.
    TestServer m_server;
};

void TestHttpClient::parseUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("path");

    // The scheme is matched without regard to case, and a URL without a port means port 80.
    QTest::newRow("program's form") << u"HTTP://192.168.2.17/api/v1/data"_s << true << u"192.168.2.17"_s << 80
                                    << QByteArray("/api/v1/data");
    QTest::newRow("lower-case scheme") << u"http://10.0.0.1/api"_s << true << u"10.0.0.1"_s << 80
                                       << QByteArray("/api");
    QTest::newRow("mixed-case scheme, port") << u"HtTp://localhost:8080/api"_s << true << u"localhost"_s
                                             << 8080 << QByteArray("/api");
    // A request line cannot do without a path, so a missing one becomes "/".
    QTest::newRow("no path") << u"HTTP://10.0.0.1"_s << true << u"10.0.0.1"_s << 80 << QByteArray("/");
    // The query stays part of the path, because both go into the request line together.
    QTest::newRow("query kept") << u"HTTP://h/a?b=1"_s << true << u"h"_s << 80 << QByteArray("/a?b=1");
    // Leading zeros are decimal: the system would read 010 as octal 8, and
    // look up 009 as a name.
    QTest::newRow("010 is ten") << u"HTTP://127.0.0.010/api"_s << true << u"127.0.0.10"_s << 80
                                << QByteArray("/api");
    // Each number loses its leading zeros on its own, and the port behind the address is still
    // found.
    QTest::newRow("009 is nine, with port") << u"HTTP://127.000.000.009:8080/api"_s << true
                                            << u"127.0.0.9"_s << 8080 << QByteArray("/api");

    // Refused URLs need no host, port or path: parseUrl() returns before it fetches those columns.
    const auto bad = [](const char *name, const QString &url) {
        QTest::newRow(name) << url << false << QString() << 0 << QByteArray();
    };
    bad("four characters", u"abcd"_s);
    bad("empty", QString());
    bad("scheme only", u"HTTP://"_s);
    bad("https", u"HTTPS://10.0.0.1/api"_s);
    bad("no host", u"HTTP://:80/api"_s);
    // Ports 0 and 65536 lie just outside the valid range of 1 to 65535.
    bad("port zero", u"HTTP://10.0.0.1:0/api"_s);
    bad("port too big", u"HTTP://10.0.0.1:65536/api"_s);
    bad("port not a number", u"HTTP://10.0.0.1:8o/api"_s);
    bad("user info", u"HTTP://me@10.0.0.1/api"_s);
    bad("blank in host", u"HTTP://10.0.0 .1/api"_s);
    bad("blank in path", u"HTTP://10.0.0.1/a pi"_s);
    // A line break would end the request line early, and "X: 1" would reach the device as a header
    // of its own.
    bad("line break in path", u"HTTP://10.0.0.1/api\r\nX: 1"_s);
    // A host of digits and points has to be a full address: four numbers of at most 255. System
    // lookups often accept shorter forms too, so these rows make sure the parser refuses them
    // itself.
    bad("number above 255", u"HTTP://10.0.0.256/api"_s);
    bad("three numbers", u"HTTP://127.1/api"_s); // not 127.0.0.1
    bad("a lone number", u"HTTP://2130706433/api"_s);
}

void TestHttpClient::parseUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, ok);
    THttpUrl u;
    QString error;
    QCOMPARE(ParseHttpUrl(url, &u, &error), ok);
    if (!ok) {
        // The message repeats the URL as it was given, which shows the user what was refused.
        QCOMPARE(error, u"Ongeldige URL: "_s + url);
        return;
    }
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, path);
    QCOMPARE(u.host, host);
    // The cast gives both sides of QCOMPARE the same type, as the column is an int.
    QCOMPARE(int(u.port), port);
    QCOMPARE(u.path, path);
}

void TestHttpClient::buildRequest_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<QByteArray>("expected");

    // A GET carries no content headers, and "Connection: close" asks the server to end the
    // connection after its answer.
    QTest::newRow("GET") << QByteArray("GET") << u"HTTP://10.0.0.1/api"_s << QByteArray() << false
                         << QByteArray("GET /api HTTP/1.1\r\nHost: 10.0.0.1\r\nConnection: close\r\n\r\n");
    // The Host header names the port only when it is not 80.
    QTest::newRow("GET other port")
        << QByteArray("GET") << u"HTTP://10.0.0.1:8080/api/v1/data"_s << QByteArray() << false
        << QByteArray("GET /api/v1/data HTTP/1.1\r\nHost: 10.0.0.1:8080\r\nConnection: close\r\n\r\n");
    // The 17 is the size of {"power_on":true} in bytes.
    QTest::newRow("PUT with body")
        << QByteArray("PUT") << u"HTTP://10.0.0.1/api/v1/state"_s << QByteArray("{\"power_on\":true}") << true
        << QByteArray("PUT /api/v1/state HTTP/1.1\r\nHost: 10.0.0.1\r\nContent-Type: application/json\r\n"
                      "Content-Length: 17\r\nConnection: close\r\n\r\n{\"power_on\":true}");
    // An empty body is still announced, with length 0, so the server does not wait for one. The
    // Content-Type is left out, although buildRequest() passes one in every row.
    QTest::newRow("PUT empty body")
        << QByteArray("PUT") << u"HTTP://10.0.0.1/api/v1/identify"_s << QByteArray() << true
        << QByteArray("PUT /api/v1/identify HTTP/1.1\r\nHost: 10.0.0.1\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n");
}

void TestHttpClient::buildRequest()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, url);
    QFETCH(QByteArray, body);
    QFETCH(bool, withBody);
    QFETCH(QByteArray, expected);
    THttpUrl u;
    QString error;
    QVERIFY(ParseHttpUrl(url, &u, &error));
    QCOMPARE(THttpClient::BuildRequest(method, u, body, "application/json", withBody), expected);
}

void TestHttpClient::get_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    // The server's way of ending travels through the table as an int, so the enum needs no
    // meta-type declaration; get() casts it back.
    const int close = int(TestServer::End::Close);
    const int reset = int(TestServer::End::Reset);
    QTest::newRow("200") << TestServer::Reply(200, "OK", "{\"wifi_ssid\":\"x\"}") << close << true << 200
                         << u"HTTP/1.1 200 OK"_s << QByteArray("{\"wifi_ssid\":\"x\"}") << QString();
    // ok means that a complete HTTP answer came in, not that the device agreed. Callers have to
    // look at the status for that.
    QTest::newRow("404 is an answer") << TestServer::Reply(404, "Not Found", "{\"error\":1}") << close << true
                                      << 404 << u"HTTP/1.1 404 Not Found"_s << QByteArray("{\"error\":1}")
                                      << QString();
    // The chunk sizes are framing and must not reach the body: "3" announces abc, "0" ends the
    // answer.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "3\r\nabc\r\n0\r\n\r\n")
                             << close << true << 200 << u"HTTP/1.1 200 OK"_s << QByteArray("abc") << QString();
    // With neither a length nor chunks, the body runs until the server closes, so here the close
    // is the normal end and not an error.
    QTest::newRow("until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\n/telegram\r\n!1234\r\n") << close << true
                                 << 200 << u"HTTP/1.1 200 OK"_s << QByteArray("/telegram\r\n!1234\r\n")
                                 << QString();
    QTest::newRow("closed without answer") << QByteArray() << close << false << 0 << QString() << QByteArray()
                                           << u"Verbinding verbroken: geen antwoord ontvangen"_s;
    // A reset gives the same message as an orderly close, as long as nothing was received.
    QTest::newRow("reset without answer") << QByteArray() << reset << false << 0 << QString() << QByteArray()
                                          << u"Verbinding verbroken: geen antwoord ontvangen"_s;
    // {"a" is 4 of the 10 announced bytes. The part that did arrive is dropped, which get() checks
    // with isEmpty().
    QTest::newRow("cut off") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"a\"") << close << false
                             << 0 << QString() << QByteArray() << u"Antwoord onvolledig: 4 van 10 bytes ontvangen"_s;
    QTest::newRow("malformed status") << QByteArray("HELLO\r\n\r\n") << close << false << 0 << QString()
                                      << QByteArray() << u"Ongeldig antwoord: geen HTTP-statusregel"_s;
    // 2097152 bytes is 2 MiB, over the limit of 1 MiB. No body follows, so the client has to
    // refuse on the header alone; otherwise it would report an incomplete answer.
    QTest::newRow("announced too large") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n\r\n")
                                         << close << false << 0 << QString() << QByteArray()
                                         << u"Antwoord te groot (meer dan 1 MiB)"_s;
    // No length is announced here, so the limit has to be kept while the body comes in.
    QTest::newRow("streamed too large") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(3 * MiB, 'x')
                                        << close << false << 0 << QString() << QByteArray()
                                        << u"Antwoord te groot (meer dan 1 MiB)"_s;
}

void TestHttpClient::get()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, end);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    if (end == int(TestServer::End::Reset) && TestSupport::UnderWine())
        QSKIP("Wine does not always tell a reader waiting without a deadline that its connection was reset");
    m_server.SetRoute("/get", reply, TestServer::End(end));

    THttpClient client;
    const THttpResult r = client.Get(m_server.Url(u"/get"_s));
    // The error text is compared first, because a mismatch there says more than a wrong ok would.
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok, ok);
    if (ok) {
        QFETCH(int, status);
        QFETCH(QString, statusText);
        QFETCH(QByteArray, body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.statusText, statusText);
        QCOMPARE(r.body, body);
    } else {
        QVERIFY(r.body.isEmpty());
    }
}

void TestHttpClient::getSendsOnlyTheNeededHeaders()
{
    m_server.SetRoute("/api", TestServer::Reply(200, "OK", "{}"));
    const int before = m_server.RequestCount();
    THttpClient client;
    QVERIFY(client.Get(m_server.Url(u"/api"_s)).ok);
    QCOMPARE(m_server.RequestCount(), before + 1);
    const TestServer::Request req = m_server.Requests().constLast();
    // The whole head is compared, so an added header such as User-Agent fails the test. The port
    // is in the Host line because the test server does not listen on 80.
    QCOMPARE(req.head, "GET /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server.Port())
                           + "\r\nConnection: close");
    QVERIFY(req.body.isEmpty());
}

void TestHttpClient::getByHostName()
{
    m_server.SetRoute("/name", TestServer::Reply(200, "OK", "named"));
    THttpClient client;
    // Names are accepted by default; only SetAddressesOnly, tested next, rules them out.
    const THttpResult r = client.Get(QStringLiteral("http://localhost:%1/name").arg(m_server.Port()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.body, QByteArray("named"));
}

// The program's own requests go to addresses only: a name is refused
// before anything is looked up, an address with leading zeros reaches the
// decimal one.
void TestHttpClient::addressesOnly_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("ok");

    QTest::newRow("name") << u"localhost"_s << false;
    QTest::newRow("address") << u"127.0.0.1"_s << true;
    QTest::newRow("leading zeros") << u"127.000.000.001"_s << true;
}

void TestHttpClient::addressesOnly()
{
    QFETCH(QString, host);
    QFETCH(bool, ok);
    m_server.SetRoute("/name", TestServer::Reply(200, "OK", "named"));
    const int before = m_server.RequestCount();
    THttpClient client;
    client.SetAddressesOnly(true);
    const QString url = u"http://%1:%2/name"_s.arg(host).arg(m_server.Port());
    // GET and PUT go through the same loop, so neither can skip the address check.
    for (const THttpResult &r : {client.Get(url), client.Put(url, "{}")}) {
        QCOMPARE(r.ok, ok);
        if (!ok)
            QCOMPARE(r.error, u"Ongeldige URL: "_s + url);
    }
    // A refused name leaves the count as it was. An address adds two: one GET and one PUT.
    QCOMPARE(m_server.RequestCount(), before + (ok ? 2 : 0));
}

void TestHttpClient::abortFromAnotherThread()
{
    // This route never answers, so Get stays blocked until it is aborted.
    m_server.SetRoute("/hang", QByteArray(), TestServer::End::Hang);
    const int before = m_server.RequestCount();
    THttpResult result;
    THttpClient *client = nullptr;
    // The pointer is written before the flag is set, and the main thread reads it only after
    // seeing the flag. That order makes the plain pointer readable across the threads.
    std::atomic<bool> ready{false};
    // Get blocks the thread it runs on, so it needs a worker. The client lives on that thread's
    // stack and exists until the lambda returns.
    QThread *t = QThread::create([&] {
        THttpClient own;
        client = &own;
        ready = true;
        result = own.Get(m_server.Url(u"/hang"_s));
    });
    t->start();
    QTRY_VERIFY(ready.load());
    // Once the server has counted the request, the client has connected and sent it, so the abort
    // hits the wait for the answer and not an earlier step.
    QTRY_COMPARE(m_server.RequestCount(), before + 1);
    QVERIFY(!t->isFinished());

    QElapsedTimer clock;
    clock.start();
    // The client still exists at this point, because its Get has not returned yet.
    client->Abort();
    // Waiting on the thread itself: a spy on its finished() signal can miss
    // an emission from the other thread that lands just before it waits.
    QVERIFY(t->wait(1000));
    // The wait above allows a full second so that a slow abort can be measured; the abort itself
    // has to work within 500 ms.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    delete t;
    // The result is written by the worker without a lock, so it may be read only now that wait()
    // has seen the thread end.
    QVERIFY(!result.ok);
    QCOMPARE(result.error, THttpClient::AbortedMessage());
}

void TestHttpClient::abortBeforeGetSendsNothing()
{
    m_server.SetRoute("/api", TestServer::Reply(200, "OK", "{}"));
    const int before = m_server.RequestCount();
    THttpClient client;
    // An abort is remembered: one that comes before Get makes that Get fail with the usual message
    // instead of being lost.
    client.Abort();
    const THttpResult r = client.Get(m_server.Url(u"/api"_s));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, THttpClient::AbortedMessage());
    // A good request afterwards would have been counted by now.
    QVERIFY(THttpClient().Get(m_server.Url(u"/api"_s)).ok);
    // The one extra request is that of the second client.
    QCOMPARE(m_server.RequestCount(), before + 1);
}

void TestHttpClient::put_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("200") << u"/api/v1/state"_s << TestServer::Reply(200, "OK", "{\"power_on\":true}") << true
                         << 200 << QString();
    // As with GET, a refusal by the device is a complete answer, so ok is true.
    QTest::newRow("400 is an answer") << u"/api/v1/state"_s << TestServer::Reply(400, "Bad Request", "{}")
                                      << true << 400 << QString();
    QTest::newRow("cut off") << u"/api/v1/state"_s
                             << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{")
                             << false << 0 << u"Antwoord onvolledig: 1 van 5 bytes ontvangen"_s;
    // The empty path marks the row that needs no server.
    QTest::newRow("refused") << QString() << QByteArray() << false << 0 << u"Verbinding geweigerd"_s;
}

void TestHttpClient::put()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QString, error);

    QString url;
    if (path.isEmpty()) {
        // Nothing listens on this port, so the system refuses the connection at once and no time
        // limit is involved.
        url = QStringLiteral("HTTP://127.0.0.1:%1/api/v1/state").arg(TestServer::ClosedPort());
    } else {
        m_server.SetRoute(path.toLatin1(), reply);
        url = m_server.Url(path);
    }
    THttpClient client;
    const THttpResult r = client.Put(url, "{\"power_on\":true}");
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.status, status);
}

void TestHttpClient::putSendsBody()
{
    m_server.SetRoute("/api/v1/identify", TestServer::Reply(200, "OK", "{\"identify\":\"ok\"}"));
    m_server.SetRoute("/api/v1/state", TestServer::Reply(200, "OK", "{}"));
    THttpClient client;
    const THttpResult id = client.Put(m_server.Url(u"/api/v1/identify"_s), QByteArray());
    QVERIFY(id.ok);
    QCOMPARE(id.statusText, u"HTTP/1.1 200 OK"_s);
    QCOMPARE(id.body, QByteArray("{\"identify\":\"ok\"}"));
    // The é takes two bytes in UTF-8. A length counted in characters would be one short and cut
    // off the closing brace, which the body comparison below would show.
    const QByteArray body = QStringLiteral("{\"brightness\":255,\"x\":\"é\"}").toUtf8();
    QVERIFY(client.Put(m_server.Url(u"/api/v1/state"_s), body).ok);

    const QList<TestServer::Request> reqs = m_server.Requests();
    QVERIFY(reqs.size() >= 2);
    // The server's list may hold requests of earlier tests, so the last two are taken, in the
    // order in which they were sent.
    const TestServer::Request &first = reqs.at(reqs.size() - 2);
    const TestServer::Request &second = reqs.constLast();
    QCOMPARE(first.method, QByteArray("PUT"));
    QVERIFY(first.head.contains("\r\nContent-Length: 0"));
    QVERIFY(!first.head.contains("Content-Type"));
    QCOMPARE(second.path, QByteArray("/api/v1/state"));
    QCOMPARE(second.body, body);
    QVERIFY(second.head.contains("\r\nContent-Type: application/json\r\n"));
}

void TestHttpClient::putGivesUpAfterItsLimit()
{
    m_server.SetRoute("/slow", QByteArray(), TestServer::End::Hang);
    THttpClient client;
    QCOMPARE(client.PutTimeout(), 15000);
    // The default of 15 seconds is checked above and then shortened, so the test need not wait
    // that long.
    client.SetPutTimeout(300);
    QElapsedTimer clock;
    clock.start();
    const THttpResult r = client.Put(m_server.Url(u"/slow"_s), "{}");
    const qint64 took = clock.elapsed();
    QVERIFY(!r.ok);
    QCOMPARE(r.error, u"Geen antwoord van het apparaat binnen 300 ms"_s);
    // The lower bound shows that the client really waited, with some room for coarse timers. The
    // upper one is generous for slow machines, yet far below 15000, so a client that ignored the
    // setting would fail.
    QVERIFY2(took >= 250 && took < 3000, qPrintable(QString::number(took)));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_httpclient.moc"
