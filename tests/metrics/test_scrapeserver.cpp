// The endpoint's HTTP server against clients that would starve it: heads
// that never end or never stop, more connections than it keeps, and the
// requests a scraper sends (keep-alive, "Connection: close", HTTP/1.0).
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

#include "metrics/scrapeserver.h"

#include "hostprocess.h"

using Metrics::ScrapeServer;

namespace {

const QByteArray Page = QByteArrayLiteral("wattwacht_build_info{version=\"x\"} 1\n");

// A client on loopback that writes by hand and collects what comes back.
struct Client
{
    QTcpSocket socket;
    QByteArray received;

    bool Connect(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    bool Closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    int Answers() const { return int(received.count("HTTP/1.1 ")); }
};

} // namespace

class TestScrapeServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void requests_data();
    void requests();
    void unfinishedRequestTimesOut();
    void endlessHeadIsRefused();
    void oldestConnectionMakesRoom();

private:
    std::unique_ptr<ScrapeServer> m_server;
    quint16 m_port = 0;
};

void TestScrapeServer::init()
{
    m_server = std::make_unique<ScrapeServer>(QByteArrayLiteral("/metrics"),
                                              QByteArrayLiteral("text/plain; version=0.0.4"),
                                              [] { return Page; });
    m_port = m_server->Listen(QHostAddress::LocalHost, 0);
    QVERIFY(m_port != 0);
}

void TestScrapeServer::requests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("answers");
    QTest::addColumn<QByteArray>("status"); // of the last answer
    QTest::addColumn<bool>("closed");       // the server ends the connection
    const QByteArray get = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
    QTest::newRow("keep-alive, two in a row") << get + get << 2 << QByteArray("200") << false;
    QTest::newRow("connection close")
        << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") << 1
        << QByteArray("200") << true;
    QTest::newRow("close among other tokens, any case")
        << QByteArray("GET /metrics HTTP/1.1\r\nconnection: TE, Close\r\n\r\n" + get) << 1
        << QByteArray("200") << true;
    QTest::newRow("HTTP/1.0 closes") << QByteArray("GET /metrics HTTP/1.0\r\n\r\n") << 1
                                     << QByteArray("200") << true;
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("GET /metrics HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << 1
        << QByteArray("200") << false;
    QTest::newRow("query string") << QByteArray("GET /metrics?x=1 HTTP/1.1\r\n\r\n") << 1
                                  << QByteArray("200") << false;
    QTest::newRow("other path") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 1 << QByteArray("404")
                                << false;
    QTest::newRow("other method") << QByteArray("DELETE /metrics HTTP/1.1\r\n\r\n") << 1
                                  << QByteArray("405") << false;
    QTest::newRow("a body is not read")
        << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd" + get) << 1
        << QByteArray("405") << true;
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01 hello\r\n\r\n") << 1
                             << QByteArray("400") << true;
}

void TestScrapeServer::requests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, answers);
    QFETCH(QByteArray, status);
    QFETCH(bool, closed);
    Client c;
    QVERIFY(c.Connect(m_port));
    c.socket.write(request);
    QTRY_COMPARE(c.Answers(), answers);
    const QByteArray last = c.received.mid(c.received.lastIndexOf("HTTP/1.1 "));
    QVERIFY2(last.startsWith(QByteArray("HTTP/1.1 " + status + ' ')), last.constData());
    if (status == "200")
        QVERIFY(last.endsWith(Page));
    QVERIFY(last.contains(closed ? "Connection: close\r\n" : "Connection: keep-alive\r\n"));
    if (closed)
        QTRY_VERIFY(c.Closed());
    else
        QCOMPARE(m_server->ConnectionCount(), 1);
}

// Half a request, then nothing: the server ends it after its time limit and
// says why; a connection that sends nothing at all is ended as well.
void TestScrapeServer::unfinishedRequestTimesOut()
{
    Client half;
    Client silent;
    QVERIFY(half.Connect(m_port));
    QVERIFY(silent.Connect(m_port));
    half.socket.write("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    QTRY_COMPARE(m_server->ConnectionCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(half.Closed() && silent.Closed(),
                             ScrapeServer::RequestTimeoutMs + 10000);
    QVERIFY2(half.received.startsWith("HTTP/1.1 408 "), half.received.constData());
    QVERIFY(silent.received.isEmpty());
    QCOMPARE(m_server->ConnectionCount(), 0);
}

// A head that goes on past the limit, in one piece or trickling in, is
// refused with 431 and its connection ended, whatever still comes.
void TestScrapeServer::endlessHeadIsRefused()
{
    Client c;
    QVERIFY(c.Connect(m_port));
    c.socket.write("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    const QByteArray header = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    for (int i = 0; i < 2 * ScrapeServer::MaxHeadBytes / header.size() && !c.Closed(); ++i) {
        c.socket.write(header);
        c.socket.flush();
    }
    QTRY_VERIFY(c.Closed());
    QVERIFY2(c.received.startsWith("HTTP/1.1 431 "), c.received.constData());

    // A complete head that is too long, at once.
    Client big;
    QVERIFY(big.Connect(m_port));
    big.socket.write("GET /metrics HTTP/1.1\r\nX-Big: " + QByteArray(ScrapeServer::MaxHeadBytes, 'b')
                     + "\r\n\r\n");
    QTRY_VERIFY(big.Closed());
    QVERIFY2(big.received.startsWith("HTTP/1.1 431 "), big.received.constData());
}

// More connections than the server keeps: the ones that waited longest are
// ended, and a scrape that comes in among them is still answered.
void TestScrapeServer::oldestConnectionMakesRoom()
{
    std::vector<std::unique_ptr<Client>> flood;
    for (int i = 0; i < 3 * ScrapeServer::MaxConnections; ++i) {
        flood.push_back(std::make_unique<Client>());
        QVERIFY(flood.back()->Connect(m_port));
        flood.back()->socket.write("GET /metrics HTTP/1.1\r\n");
        QTRY_VERIFY(m_server->ConnectionCount() <= ScrapeServer::MaxConnections);
    }
    // Wine does not always tell a socket that its peer reset it (Windows
    // does): there the server's count alone shows the connection went.
    if (!TestSupport::UnderWine())
        QTRY_VERIFY(flood.front()->Closed());
    QTRY_COMPARE(m_server->ConnectionCount(), ScrapeServer::MaxConnections);
    QVERIFY(!flood.back()->Closed());

    Client scrape;
    QVERIFY(scrape.Connect(m_port));
    scrape.socket.write("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_COMPARE(scrape.Answers(), 1);
    QVERIFY(scrape.received.startsWith("HTTP/1.1 200 "));
    QVERIFY(m_server->ConnectionCount() <= ScrapeServer::MaxConnections);
}

QTEST_GUILESS_MAIN(TestScrapeServer)
#include "test_scrapeserver.moc"
