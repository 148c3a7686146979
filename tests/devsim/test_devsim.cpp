// The simulator answers like the recorded devices: every route of every
// product type, the socket's state, the request log, and its life cycle.
#include "jsonmembers.h"
#include "rawhttp.h"
#include "simserver.h"
#include "plainsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using TestSupport::Fixture;

// All tests but the last two share m_server, which holds one device for each fixture directory. Qt
// Test runs the slots in the order declared, and changes to a device outlast the test that made
// them, so the socket tests mostly set its state first and others undo what they changed. Most
// clients here block this thread without running its event loop, so the devices have to answer
// without help from it.
class TestDevsim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void recordedReplies_data();
    void recordedReplies();
    void unknownRoutes_data();
    void unknownRoutes();
    void absoluteTarget();
    void requestInPieces();

    void socketStatePut_data();
    void socketStatePut();
    void requestLog();
    void qtClientRoundTrip();
    void dataFileChoice();
    void liveValuesKeepMembers();

    void addDeviceRefusals_data();
    void addDeviceRefusals();
    void stopAndStartAgain();
    void swapAddresses();

private:
    SimDevice *deviceOf(const QString &type) const;
    SimDevice *socket() const { return deviceOf(QStringLiteral("HWE-SKT")); }

    SimServer m_server;
};

// Each fixture directory name is taken as a product type, so a newly recorded type is served and
// tested without a change here. The check for HWE-SKT also catches a missing or empty fixture
// directory.
void TestDevsim::initTestCase()
{
    const QStringList types = QDir(TestSupport::FixtureDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QVERIFY(types.contains(QStringLiteral("HWE-SKT")));
    // Hosts are numbered upward from 10 in name order: the first type gets 10, the second 11. The
    // numbers from 50 up are used by the servers that later tests build while this one still runs.
    int host = 10;
    for (const QString &type : types) {
        QString error;
        QVERIFY2(m_server.addDevice(type, QHostAddress(QStringLiteral("127.0.0.%1").arg(host++)), 0, &error),
                 qPrintable(error));
    }
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    for (const SimDevice *device : m_server.devices())
        QVERIFY(device->port() != 0);
}

void TestDevsim::cleanupTestCase()
{
    m_server.stop();
}

// Returns the first device of the type, or null when there is none. The callers use the result
// unchecked, so they may ask only for types that have a fixture directory.
SimDevice *TestDevsim::deviceOf(const QString &type) const
{
    for (SimDevice *device : m_server.devices()) {
        if (device->productType() == type)
            return device;
    }
    return nullptr;
}

// Each route of each recorded type gives the recorded bytes exactly; a route
// the type has no recording for is not found.
void TestDevsim::recordedReplies_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contentType");

    const QDir root(TestSupport::FixtureDir());
    struct Route
    {
        const char *method;
        const char *path;
        const char *file;
        const char *contentType;
    };
    const Route routes[] = {
        {"GET", "/api", "device.json", "application/json"},
        {"GET", "/api/v1/data", "data.json", "application/json"},
        {"GET", "/api/v1/system", "system.json", "application/json"},
        {"GET", "/api/v1/telegram", "telegram.txt", "text/plain"},
        {"GET", "/api/v1/state", "state_all.json", "application/json"},
        {"PUT", "/api/v1/identify", "identify.json", "application/json"},
    };
    // One row for each pair of type and route, also where the type has no such recording. The
    // types come from the same directory listing as in initTestCase, so deviceOf finds a device
    // for every row.
    for (const QString &type : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        for (const Route &route : routes) {
            const QString file = QString::fromLatin1(route.file);
            // An empty file name tells the test to expect 404. A type without telegram.txt, for
            // instance, still gets a telegram row, with an empty file column.
            const bool recorded = QFile::exists(root.filePath(type + u'/' + file));
            QTest::addRow("%s %s %s", qPrintable(type), route.method, route.path)
                << type << QByteArray(route.method) << QByteArray(route.path) << (recorded ? file : QString())
                << QByteArray(route.contentType);
        }
    }
}

void TestDevsim::recordedReplies()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, file);
    QFETCH(QByteArray, contentType);

    const RawReply reply = Exchange(deviceOf(type), HttpRequest(method, path));
    // Exchange also ends at its time limit; a close by the server shows that the reply was read to
    // its end.
    QVERIFY(reply.closedByServer);
    if (file.isEmpty()) {
        QCOMPARE(reply.status, 404);
        return;
    }
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), contentType);
    QCOMPARE(reply.header("Content-Length").toInt(), reply.body.size());
    QCOMPARE(reply.body, Fixture(type, file));
}

// Every row expects 404. Paths have to match exactly, so a trailing slash or another version is
// unknown, and a known path asked for with the wrong method gives 404 as well, not 405.
void TestDevsim::unknownRoutes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("root") << HttpRequest("GET", "/");
    QTest::newRow("api with slash") << HttpRequest("GET", "/api/");
    QTest::newRow("api v2") << HttpRequest("GET", "/api/v2/data");
    QTest::newRow("data with slash") << HttpRequest("GET", "/api/v1/data/");
    QTest::newRow("identify by GET") << HttpRequest("GET", "/api/v1/identify");
    QTest::newRow("data by PUT") << HttpRequest("PUT", "/api/v1/data", "{}");
    QTest::newRow("api by POST") << HttpRequest("POST", "/api", "{}");
    QTest::newRow("state by DELETE") << HttpRequest("DELETE", "/api/v1/state");
}

void TestDevsim::unknownRoutes()
{
    QFETCH(QByteArray, request);
    const RawReply reply = Exchange(socket(), request);
    QCOMPARE(reply.status, 404);
    QVERIFY(reply.closedByServer);
}

// The program's client may send the whole URL, with the scheme in capitals.
void TestDevsim::absoluteTarget()
{
    SimDevice *p1 = deviceOf(QStringLiteral("HWE-P1"));
    // The request has no Host header and carries a query; only the path /api may decide the route,
    // so the answer is the plain device.json.
    const RawReply reply = Exchange(p1, "GET HTTP://" + p1->address().toString().toLatin1() + "/api?x=1 HTTP/1.1\r\n\r\n");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, Fixture(QStringLiteral("HWE-P1"), QStringLiteral("device.json")));
}

// A request that arrives in several pieces is answered once it is whole.
void TestDevsim::requestInPieces()
{
    SimDevice *skt = socket();
    skt->setState(SimSocketState());
    const QByteArray body = "{\"brightness\": 77}";
    const QByteArray request = HttpRequest("PUT", "/api/v1/state", body);
    const qsizetype headEnd = request.indexOf("\r\n\r\n");

    QTcpSocket client;
    client.connectToHost(skt->address(), skt->port());
    QVERIFY(client.waitForConnected(5000));
    // The cuts fall at awkward places. Piece one is "PUT /ap", piece two runs to the first line
    // break of the blank line that ends the head, piece three holds the other break and the body's
    // first 8 bytes, {"bright, and piece four the last 10. The device therefore has to wait for
    // the end of the head and then for the full Content-Length.
    const QList<QByteArray> pieces{request.left(7), request.mid(7, headEnd - 5), request.mid(headEnd + 2, 10),
                                   request.mid(headEnd + 12)};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        client.write(pieces.at(i));
        QVERIFY(client.waitForBytesWritten(2000));
        if (i + 1 < pieces.size())
            QVERIFY2(!client.waitForReadyRead(150), "answered before the request was whole");
    }
    QByteArray raw;
    while (client.waitForReadyRead(5000))
        raw += client.readAll();
    raw += client.readAll();
    QVERIFY(raw.startsWith("HTTP/1.1 200 OK\r\n"));
    // The reply is written anew without the space the client sent, while the logged body checked
    // below keeps that space.
    QVERIFY(raw.endsWith("\r\n\r\n{\"brightness\":77}"));
    QCOMPARE(skt->state().brightness, 77);
    QCOMPARE(skt->lastPutBody(), body);
}

// Each row gives the lock at the start, the PUT body, the expected status and reply, and the state
// a later GET shows. The reply column is empty for refusals, whose body is only checked for a
// description.
void TestDevsim::socketStatePut_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("after");

    const QByteArray initial = "{\"power_on\":false,\"switch_lock\":false,\"brightness\":255}";
    const QByteArray locked = "{\"power_on\":false,\"switch_lock\":true,\"brightness\":255}";
    QTest::newRow("relay on") << false << QByteArray("{\"power_on\": true}") << 200
                              << QByteArray("{\"power_on\":true}")
                              << QByteArray("{\"power_on\":true,\"switch_lock\":false,\"brightness\":255}");
    QTest::newRow("relay off unchanged") << false << QByteArray("{\"power_on\": false}") << 200
                                         << QByteArray("{\"power_on\":false}") << initial;
    QTest::newRow("lock") << false << QByteArray("{\"switch_lock\": true}") << 200
                          << QByteArray("{\"switch_lock\":true}") << locked;
    QTest::newRow("brightness") << false << QByteArray("{\"brightness\": 128}") << 200
                                << QByteArray("{\"brightness\":128}")
                                << QByteArray("{\"power_on\":false,\"switch_lock\":false,\"brightness\":128}");
    // The reply names only the members that were sent, but in the device's order: brightness comes
    // first in this request and last in its reply.
    QTest::newRow("two members, reply in device order")
        << false << QByteArray("{\"brightness\":0,\"power_on\":true}") << 200
        << QByteArray("{\"power_on\":true,\"brightness\":0}")
        << QByteArray("{\"power_on\":true,\"switch_lock\":false,\"brightness\":0}");
    // From here to "brightness 1.5" the body itself is wrong: broken or missing JSON, no known
    // member, a wrong type, or a brightness that is out of range or not whole. All give 400 and
    // leave the state alone.
    QTest::newRow("not json") << false << QByteArray("{power_on: true}") << 400 << QByteArray() << initial;
    QTest::newRow("empty body") << false << QByteArray() << 400 << QByteArray() << initial;
    QTest::newRow("no known member") << false << QByteArray("{\"relay\": true}") << 400 << QByteArray() << initial;
    QTest::newRow("relay as text") << false << QByteArray("{\"power_on\": \"true\"}") << 400 << QByteArray()
                                   << initial;
    QTest::newRow("brightness 256") << false << QByteArray("{\"brightness\": 256}") << 400 << QByteArray()
                                    << initial;
    QTest::newRow("brightness -1") << false << QByteArray("{\"brightness\": -1}") << 400 << QByteArray() << initial;
    QTest::newRow("brightness 1.5") << false << QByteArray("{\"brightness\": 1.5}") << 400 << QByteArray()
                                    << initial;
    QTest::newRow("locked: relay refused") << true << QByteArray("{\"power_on\": true}") << 403 << QByteArray()
                                           << locked;
    // The lock forbids a change of the relay, not the mention of it: the relay is already off, so
    // asking for off succeeds.
    QTest::newRow("locked: same relay value") << true << QByteArray("{\"power_on\": false}") << 200
                                              << QByteArray("{\"power_on\":false}") << locked;
    QTest::newRow("locked: brightness allowed")
        << true << QByteArray("{\"brightness\": 10}") << 200 << QByteArray("{\"brightness\":10}")
        << QByteArray("{\"power_on\":false,\"switch_lock\":true,\"brightness\":10}");
    // The relay is judged by the lock as the request leaves it, not as it was: locked before,
    // unlocked by this body, so switching on is allowed.
    QTest::newRow("locked: unlock and switch") << true << QByteArray("{\"switch_lock\": false, \"power_on\": true}")
                                               << 200 << QByteArray("{\"power_on\":true,\"switch_lock\":false}")
                                               << QByteArray("{\"power_on\":true,\"switch_lock\":false,\"brightness\":255}");
    // The reverse case: the lock asked for here already blocks the relay. The refusal covers the
    // whole request, so switch_lock stays false too.
    QTest::newRow("lock and switch together refused")
        << false << QByteArray("{\"switch_lock\": true, \"power_on\": true}") << 403 << QByteArray() << initial;
}

// The state is kept across requests; what a refused PUT asked for is not applied.
void TestDevsim::socketStatePut()
{
    QFETCH(bool, locked);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, after);

    SimDevice *skt = socket();
    SimSocketState start;
    start.switchLock = locked;
    skt->setState(start);

    const RawReply put = Put(skt, "/api/v1/state", body);
    QCOMPARE(put.status, status);
    QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
    if (status == 200) {
        QCOMPARE(put.body, reply);
    } else {
        QVERIFY2(put.body.contains("\"description\":"), put.body.constData());
    }
    // A new connection reads the state back, so the change has to live in the device and not in
    // the connection.
    QCOMPARE(Get(skt, "/api/v1/state").body, after);
}

void TestDevsim::requestLog()
{
    SimDevice *skt = socket();
    skt->clearLog();
    QCOMPARE(Get(skt, "/api/v1/data").status, 200);
    QCOMPARE(Get(skt, "/api/v1/data").status, 200);
    // This expects 200, so the socket must be unlocked here. The last row of socketStatePut starts
    // unlocked and its refused request leaves it that way.
    QCOMPARE(Put(skt, "/api/v1/state", "{\"power_on\": true}").status, 200);
    QCOMPARE(Put(skt, "/api/v1/identify", QByteArray()).status, 200);
    QCOMPARE(Get(skt, "/nothing").status, 404);

    QCOMPARE(skt->totalRequests(), 5);
    QCOMPARE(skt->requestCount("GET", "/api/v1/data"), 2);
    QCOMPARE(skt->requestCount("PUT", "/api/v1/state"), 1);
    QCOMPARE(skt->requestCount("GET", "/nothing"), 1);
    QCOMPARE(skt->requestCount("GET", "/api/v1/state"), 0);
    // Without a path, lastPutBody gives the newest PUT of all, here the empty identify body; with
    // a path it looks past that to the last PUT there.
    QCOMPARE(skt->lastPutBody(), QByteArray(""));
    QCOMPARE(skt->lastPutBody("/api/v1/state"), QByteArray("{\"power_on\": true}"));
    const QList<SimLogEntry> log = skt->requestLog();
    QCOMPARE(log.size(), 5);
    QCOMPARE(log.at(2).method + ' ' + log.at(2).path, QByteArray("PUT /api/v1/state"));

    skt->clearLog();
    QCOMPARE(skt->totalRequests(), 0);
    // QCOMPARE takes a null and an empty QByteArray as equal, so isNull is what tells "no PUT yet"
    // from "a PUT with an empty body".
    QVERIFY(skt->lastPutBody().isNull());
}

// Qt's own client (as the program uses) works with the simulator, including
// a synchronous wait on this thread while the device answers.
void TestDevsim::qtClientRoundTrip()
{
    SimDevice *skt = socket();
    skt->setState(SimSocketState());
    // Declared before the replies and so destroyed after them. The manager is their parent and
    // would otherwise delete replies that the unique_ptrs still own.
    QNetworkAccessManager manager;
    const QString base = QStringLiteral("HTTP://%1:%2/").arg(skt->address().toString()).arg(skt->port());

    QNetworkRequest put(QUrl(base + QStringLiteral("api/v1/state")));
    put.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> putReply(manager.put(put, QByteArray("{\"power_on\": true}")));
    // The spy is attached after the request is issued, which is early enough because finished
    // arrives through the event loop that wait() runs.
    QSignalSpy putDone(putReply.get(), &QNetworkReply::finished);
    QVERIFY(putDone.wait(5000));
    QCOMPARE(putReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(putReply->readAll(), QByteArray("{\"power_on\":true}"));

    std::unique_ptr<QNetworkReply> get(manager.get(QNetworkRequest(QUrl(base + QStringLiteral("api/v1/state")))));
    QSignalSpy getDone(get.get(), &QNetworkReply::finished);
    QVERIFY(getDone.wait(5000));
    QCOMPARE(get->error(), QNetworkReply::NoError);
    QCOMPARE(get->readAll(), QByteArray("{\"power_on\":true,\"switch_lock\":false,\"brightness\":255}"));
}

void TestDevsim::dataFileChoice()
{
    SimDevice *p1 = deviceOf(QStringLiteral("HWE-P1"));
    QVERIFY(p1->setDataFile(QStringLiteral("data_no_gas.json")));
    QCOMPARE(Get(p1, "/api/v1/data").body, Fixture(QStringLiteral("HWE-P1"), QStringLiteral("data_no_gas.json")));
    // Refused names leave the earlier choice in force: device.json exists but is not a data file,
    // data_missing.json has no recording, and the socket below has no data_no_gas.json of its own.
    QVERIFY(!p1->setDataFile(QStringLiteral("device.json")));
    QVERIFY(!p1->setDataFile(QStringLiteral("data_missing.json")));
    QCOMPARE(p1->dataFile(), QStringLiteral("data_no_gas.json"));
    QVERIFY(!socket()->setDataFile(QStringLiteral("data_no_gas.json")));
    // The device is shared with the other tests, so the standard recording is put back.
    QVERIFY(p1->setDataFile(QStringLiteral("data.json")));
    QCOMPARE(Get(p1, "/api/v1/data").body, Fixture(QStringLiteral("HWE-P1"), QStringLiteral("data.json")));
}

// Live values change the numbers, never which members there are or their
// order; so does a fixed power.
void TestDevsim::liveValuesKeepMembers()
{
    SimDevice *kwh3 = deviceOf(QStringLiteral("HWE-KWH3"));
    const QByteArray recorded = Fixture(QStringLiteral("HWE-KWH3"), QStringLiteral("data.json"));
    kwh3->setLive(true, 5);
    // Two replies in a row must differ from each other, and the second also from the recording, so
    // both are fetched before live values are turned off.
    const QByteArray first = Get(kwh3, "/api/v1/data").body;
    const QByteArray second = Get(kwh3, "/api/v1/data").body;
    kwh3->setLive(false);
    QVERIFY(first != second);
    QVERIFY(second != recorded);
    // Gives the member names in the order they appear. JSON that cannot be split gives an empty
    // list, hence the check that the recording's list is not empty: two failures would otherwise
    // compare as equal.
    auto keys = [](const QByteArray &json) {
        QList<JsonMember> members;
        QList<QByteArray> names;
        if (SplitJsonMembers(json, &members)) {
            for (const JsonMember &member : members)
                names << member.key;
        }
        return names;
    };
    QVERIFY(!keys(recorded).isEmpty());
    QCOMPARE(keys(second), keys(recorded));
    QCOMPARE(Get(kwh3, "/api/v1/data").body, recorded);
    // A fixed power changes that member alone, until it is turned off.
    kwh3->setPower(-1500.5);
    const QByteArray fixed = Get(kwh3, "/api/v1/data").body;
    kwh3->setPower(std::nullopt);
    QList<JsonMember> members;
    QVERIFY(SplitJsonMembers(fixed, &members));
    QCOMPARE(JsonMemberValue(members, "active_power_w"), QByteArray("-1500.5"));
    QCOMPARE(keys(fixed), keys(recorded));
    QCOMPARE(Get(kwh3, "/api/v1/data").body, recorded);
}

// Each row breaks one rule. The first three pair a known type with an address that is refused, the
// IPv6 loopback included; the last pairs an IPv4 loopback address with an unknown type, so that
// only the type can be the reason.
void TestDevsim::addDeviceRefusals_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");
    QTest::newRow("LAN address") << QStringLiteral("HWE-P1") << QStringLiteral("192.168.1.20")
                                 << QStringLiteral("not a loopback");
    QTest::newRow("any address") << QStringLiteral("HWE-P1") << QStringLiteral("0.0.0.0")
                                 << QStringLiteral("not a loopback");
    QTest::newRow("IPv6 loopback") << QStringLiteral("HWE-P1") << QStringLiteral("::1")
                                   << QStringLiteral("not a loopback");
    QTest::newRow("unknown type") << QStringLiteral("HWE-XYZ") << QStringLiteral("127.0.0.40")
                                  << QStringLiteral("unknown product type");
}

void TestDevsim::addDeviceRefusals()
{
    QFETCH(QString, type);
    QFETCH(QString, address);
    QFETCH(QString, reason);
    const qsizetype before = m_server.devices().size();
    QString error;
    QVERIFY(!m_server.addDevice(type, QHostAddress(address), 0, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(m_server.devices().size(), before);
}

// A stopped server refuses connections; started again it serves on the same
// ports, devices added meanwhile included.
void TestDevsim::stopAndStartAgain()
{
    SimServer server;
    SimDevice *first = server.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.50")));
    QVERIFY(first);
    QVERIFY(server.start());
    const quint16 port = first->port();
    // A device added to a running server answers at once, with no second start().
    SimDevice *second = server.addDevice(QStringLiteral("HWE-P1"), QHostAddress(QStringLiteral("127.0.0.51")));
    QVERIFY(second);
    QCOMPARE(Get(second, "/api").status, 200);
    QCOMPARE(Put(first, "/api/v1/state", "{\"brightness\": 3}").status, 200);

    QString error;
    // The first device holds this address and port, so another device there is refused with a
    // reason.
    QVERIFY(!server.addDevice(QStringLiteral("HWE-P1"), first->address(), port, &error));
    QVERIFY(!error.isEmpty());

    server.stop();
    QVERIFY(!server.isRunning());
    const RawReply refused = Get(first, "/api");
    QVERIFY(!refused.connected);
    QCOMPARE(refused.error, QAbstractSocket::ConnectionRefusedError);

    QVERIFY(server.start());
    QCOMPARE(first->port(), port);
    // Stopping closes the ports but does not reset the device: the brightness of 3 set before the
    // stop is still there.
    QCOMPARE(Get(first, "/api/v1/state").body, QByteArray("{\"power_on\":false,\"switch_lock\":false,\"brightness\":3}"));
    QCOMPARE(Get(second, "/api").status, 200);
    QCOMPARE(server.device(second->address()), second);
}

// Two devices trade addresses and ports: each address answers with the
// other device from then on, and a device that refuses keeps refusing.
void TestDevsim::swapAddresses()
{
    SimServer server;
    SimDevice *p1 = server.addDevice(QStringLiteral("HWE-P1"), QHostAddress(QStringLiteral("127.0.0.60")));
    SimDevice *skt = server.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.61")));
    QVERIFY(p1 && skt && server.start());
    p1->setSerial(QStringLiteral("3c39e7000060"));
    skt->setSerial(QStringLiteral("3c39e7000061"));
    const QHostAddress first = p1->address();
    const quint16 firstPort = p1->port();
    // Asks an address rather than a device object, since the objects' own addresses change in the
    // swap. Without a connection the body is empty, and so is the serial returned.
    const auto serialAt = [](const QHostAddress &address, quint16 port) {
        const RawReply r = Exchange(address, port, {HttpRequest("GET", "/api")});
        return QJsonDocument::fromJson(r.body).object().value(QLatin1String("serial")).toString();
    };
    QCOMPARE(serialAt(first, firstPort), QStringLiteral("3c39e7000060"));

    QString error;
    QVERIFY2(server.swapAddresses(p1, skt, &error), qPrintable(error));
    QCOMPARE(skt->address(), first);
    QCOMPARE(skt->port(), firstPort);
    QCOMPARE(serialAt(first, firstPort), QStringLiteral("3c39e7000061"));
    QCOMPARE(serialAt(p1->address(), p1->port()), QStringLiteral("3c39e7000060"));
    QCOMPARE(server.device(first), skt);

    // The socket refuses while it is at p1's old address, and the second swap sends both back. p1
    // then answers at the first address, so the refusal has moved with the socket and not stayed
    // with the address; lifting the fault lets the socket answer where it is now.
    skt->setFault(SimFault::Refuse);
    QVERIFY(server.swapAddresses(p1, skt, &error));
    QCOMPARE(serialAt(first, firstPort), QStringLiteral("3c39e7000060"));
    QVERIFY(!Exchange(skt->address(), skt->port(), {HttpRequest("GET", "/api")}).connected);
    skt->setFault(SimFault::None);
    QCOMPARE(serialAt(skt->address(), skt->port()), QStringLiteral("3c39e7000061"));
}

QTEST_GUILESS_MAIN(TestDevsim)
#include "test_devsim.moc"
