// The simulator's parts that need no network: order-keeping JSON edits,
// reading requests, the command line, the control commands and live values.
#include "simargs.h"
#include "fixtures.h"
#include "httprequest.h"
#include "jsonmembers.h"
#include "livevalues.h"
#include "simcontrol.h"
#include "simserver.h"
#include "socketstate.h"
#include "plainsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using TestSupport::Fixture;

// Lets QVariant hold a SimFault, which is how the fault column of controlCommands_data() stores it
// and QFETCH reads it back.
Q_DECLARE_METATYPE(SimFault)

class TestDevsimParts : public QObject
{
    Q_OBJECT

private slots:
    void fixturesEmbedded();
    void membersRoundTrip();
    // QtTest pairs this slot with membersRefused() by name alone: the one ending in _data fills
    // the table, then the test runs once for each row. Renaming just one of the two breaks the
    // pair.
    void membersRefused_data();
    void membersRefused();

    void requestParser_data();
    void requestParser();

    void deviceArg_data();
    void deviceArg();
    void arguments();

    void controlCommands_data();
    void controlCommands();

    void liveMetersFollowPower();
    void liveP1GasAndClock();
    void liveSocketRelay();
};

// What the simulator serves is byte for byte what was recorded.
void TestDevsimParts::fixturesEmbedded()
{
    const QDir root(TestSupport::FixtureDir());
    const QStringList types = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Both sides are compared as lists, so the embedded types have to come in the name order that
    // QDir::Name gives. A recorded directory that isn't embedded fails here, and so does the
    // reverse.
    QCOMPARE(SimFixtures::ProductTypes(), types);
    for (const QString &type : types) {
        const QStringList files = QDir(root.filePath(type)).entryList(QDir::Files, QDir::Name);
        QCOMPARE(SimFixtures::Files(type), files);
        for (const QString &file : files)
            QCOMPARE(SimFixtures::Bytes(type, file), Fixture(type, file));
    }
    // The lookup answers with empty bytes when there is nothing to serve, here a telegram asked of
    // a socket.
    QVERIFY(SimFixtures::Bytes(QStringLiteral("HWE-SKT"), QStringLiteral("telegram.txt")).isEmpty());
    // Reading the state and writing it again must give the recorded bytes, so member order and
    // spacing count here as well as the values.
    QCOMPARE(SocketStateJson(SocketStateFromJson(Fixture(QStringLiteral("HWE-SKT"), QStringLiteral("state_all.json")))),
             Fixture(QStringLiteral("HWE-SKT"), QStringLiteral("state_all.json")));
}

// Splitting and joining every recorded reply gives its bytes back; reversing
// twice too, nested arrays and objects included.
void TestDevsimParts::membersRoundTrip()
{
    const QDir root(TestSupport::FixtureDir());
    for (const QString &type : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The filter keeps recordings that aren't JSON out of the splitter.
        for (const QString &file : QDir(root.filePath(type)).entryList({QStringLiteral("*.json")}, QDir::Files)) {
            const QByteArray json = Fixture(type, file);
            QList<JsonMember> members;
            QVERIFY2(SplitJsonMembers(json, &members), qPrintable(type + u'/' + file));
            QCOMPARE(JoinJsonMembers(members), json);
            // This alone would also pass if reversing did nothing; the fixed result further down
            // shows that the order does change.
            QCOMPARE(ReverseJsonMembers(ReverseJsonMembers(json)), json);
        }
    }
    QList<JsonMember> members;
    // Blanks around keys, values and braces are dropped. The "}," inside the inner string must not
    // end the object or the member, and the escaped quote must not end its string, so brackets
    // can't be counted without following strings.
    QVERIFY(SplitJsonMembers(" { \"a\" : [1,{\"b\":\"},\"}] , \"c\":\"x\\\"y\" } ", &members));
    QCOMPARE(members.size(), 2);
    QCOMPARE(members.at(0).value, QByteArray("[1,{\"b\":\"},\"}]"));
    // Values stay raw text: the quotes and the backslash are still there, six bytes in all. That
    // is what makes an exact join possible.
    QCOMPARE(members.at(1).value, QByteArray("\"x\\\"y\""));
    // Member b moves to the front with its own object unchanged. That object has a single member,
    // so this line doesn't tell whether nested members are reversed too.
    QCOMPARE(ReverseJsonMembers("{\"a\":1,\"b\":{\"c\":2}}"), QByteArray("{\"b\":{\"c\":2},\"a\":1}"));
    // An object without members is valid. The list still holds two members from the split above,
    // so finding it empty also shows that a split replaces the old content instead of adding to
    // it.
    QVERIFY(SplitJsonMembers("{}", &members));
    QVERIFY(members.isEmpty());
}

void TestDevsimParts::membersRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("unclosed") << QByteArray("{\"a\":1");
    QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}");
    QTest::newRow("no value") << QByteArray("{\"a\":}");
    // Blanks after the closing brace are accepted, as membersRoundTrip() shows, but other text is
    // not.
    QTest::newRow("text after") << QByteArray("{\"a\":1}x");
    // The closing brace belongs to the string here, so neither the string nor the object ever
    // ends.
    QTest::newRow("unclosed string") << QByteArray("{\"a\":\"1}");
}

void TestDevsimParts::membersRefused()
{
    QFETCH(QByteArray, text);
    QList<JsonMember> members;
    QVERIFY(!SplitJsonMembers(text, &members));
    // Text that can't be split comes back unchanged, so a caller may pass a body through the
    // reversal without testing it first.
    QCOMPARE(ReverseJsonMembers(text), text);
}

void TestDevsimParts::requestParser_data()
{
    // Each element is handed to feed() in a call of its own, the way a request may arrive from a
    // socket in several reads.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("result"); // 0 incomplete, 1 complete, 2 bad
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("errorStatus");
    using L = QList<QByteArray>;

    QTest::newRow("get") << L{"GET /api HTTP/1.1\r\nHost: x\r\n\r\n"} << 1 << QByteArray("GET") << QByteArray("/api")
                         << QByteArray() << 0;
    // The cuts fall inside the path, inside a header name and inside the body. The length of 18 is
    // reached only with the last piece: 8 body bytes come in the third piece and 10 in the fourth.
    QTest::newRow("put in pieces") << L{"PUT /api/v1/st", "ate HTTP/1.1\r\nContent-Le", "ngth: 18\r\n\r\n{\"power_",
                                        "on\": true}"}
                                   << 1 << QByteArray("PUT") << QByteArray("/api/v1/state")
                                   << QByteArray("{\"power_on\": true}") << 0;
    // The last header line is finished, but the blank line that ends the head has not come yet.
    QTest::newRow("head incomplete") << L{"GET /api HTTP/1.1\r\nHost: x\r\n"} << 0 << QByteArray() << QByteArray()
                                     << QByteArray() << 0;
    // Two of the five announced body bytes are there, so the parser has to go on waiting.
    QTest::newRow("body incomplete") << L{"PUT /api HTTP/1.1\r\nContent-Length: 5\r\n\r\n{}"} << 0 << QByteArray()
                                     << QByteArray() << QByteArray() << 0;
    // Lines may end in a line feed alone, and version 1.0 is accepted too.
    QTest::newRow("bare line feeds") << L{"GET /api/v1/data HTTP/1.0\nHost: x\n\n"} << 1 << QByteArray("GET")
                                     << QByteArray("/api/v1/data") << QByteArray() << 0;
    // A target may be a full URL. Scheme and host are cut off, and the scheme is matched whatever
    // its case.
    QTest::newRow("absolute target") << L{"GET HTTP://127.0.0.5/api HTTP/1.1\r\n\r\n"} << 1 << QByteArray("GET")
                                     << QByteArray("/api") << QByteArray() << 0;
    // A URL without a path stands for the root, so the path is "/" and not empty.
    QTest::newRow("host only target") << L{"GET http://127.0.0.5 HTTP/1.1\r\n\r\n"} << 1 << QByteArray("GET")
                                      << QByteArray("/") << QByteArray() << 0;
    // The query is cut off, so that routes can be compared with the bare path.
    QTest::newRow("query") << L{"GET /api/v1/data?x=1 HTTP/1.1\r\n\r\n"} << 1 << QByteArray("GET")
                           << QByteArray("/api/v1/data") << QByteArray() << 0;
    // Chunk sizes are hexadecimal and may carry an extension: 4 bytes, then D, which is 13 bytes,
    // with "x=y" ignored. The cut lies between the first chunk's data and its line end, so the
    // parser must remember that it still expects that line end.
    QTest::newRow("chunked") << L{"PUT /api/v1/state HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"br",
                                  "\r\nD;x=y\r\nightness\": 9}\r\n0\r\n\r\n"}
                             << 1 << QByteArray("PUT") << QByteArray("/api/v1/state")
                             << QByteArray("{\"brightness\": 9}") << 0;
    QTest::newRow("chunked unfinished") << L{"PUT /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab"} << 0
                                        << QByteArray() << QByteArray() << QByteArray() << 0;
    QTest::newRow("no version") << L{"GET /api\r\n\r\n"} << 2 << QByteArray() << QByteArray() << QByteArray()
                                << 400;
    QTest::newRow("bad header") << L{"GET /api HTTP/1.1\r\nnocolon\r\n\r\n"} << 2 << QByteArray() << QByteArray()
                                << QByteArray() << 400;
    // A negative length is an error of its own and must not be read as no body or as a huge one.
    QTest::newRow("bad length") << L{"PUT /api HTTP/1.1\r\nContent-Length: -3\r\n\r\n"} << 2 << QByteArray()
                                << QByteArray() << QByteArray() << 400;
    // The announced length is enough for the refusal; not one body byte has been sent.
    QTest::newRow("body too large") << L{"PUT /api HTTP/1.1\r\nContent-Length: 9999999\r\n\r\n"} << 2
                                    << QByteArray() << QByteArray() << QByteArray() << 413;
    // The header line never ends, so the limit has to act on the bytes gathered so far. If it were
    // checked only on a complete head, this request would stay incomplete and the buffer would
    // keep growing.
    QTest::newRow("head too large") << L{"GET /api HTTP/1.1\r\nX: " + QByteArray(20000, 'a')} << 2 << QByteArray()
                                    << QByteArray() << QByteArray() << 431;
}

void TestDevsimParts::requestParser()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, result);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, errorStatus);

    SimRequestParser parser;
    SimRequestParser::Result got = SimRequestParser::Result::Incomplete;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        got = parser.feed(pieces.at(i));
        // Every piece but the last must leave the request open; a parser that finishes or gives up
        // early is caught at the piece where it happens.
        if (i + 1 < pieces.size())
            QCOMPARE(got, SimRequestParser::Result::Incomplete);
    }
    // The cast ties the column's 0, 1 and 2 to the order of the enumerators, so reordering Result
    // would break the table.
    QCOMPARE(int(got), result);
    // An incomplete request has nothing more to check: the empty columns of those rows are only
    // fillers.
    if (result == 1) {
        QCOMPARE(parser.request().method, method);
        QCOMPARE(parser.request().path, path);
        QCOMPARE(parser.request().body, body);
    } else if (result == 2) {
        QCOMPARE(parser.errorStatus(), errorStatus);
    }
}

void TestDevsimParts::deviceArg_data()
{
    QTest::addColumn<QString>("text");
    // The device's place on the command line, counted from 1. Without an address of its own a
    // device gets 127.0.0.(number + 1), so the third one gets 127.0.0.4.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("type"); // empty: refused
    QTest::addColumn<QString>("address");
    // -1 means that the text named no port; EffectivePort() picks one later.
    QTest::addColumn<int>("port");

    QTest::newRow("type only") << QStringLiteral("SDM630-wifi") << 1 << QStringLiteral("SDM630-wifi")
                               << QStringLiteral("127.0.0.2") << -1;
    QTest::newRow("third type only") << QStringLiteral("HWE-SKT") << 3 << QStringLiteral("HWE-SKT")
                                     << QStringLiteral("127.0.0.4") << -1;
    // A given address wins: number 5 would otherwise lead to 127.0.0.6.
    QTest::newRow("with address") << QStringLiteral("HWE-P1@127.0.0.2") << 5 << QStringLiteral("HWE-P1")
                                  << QStringLiteral("127.0.0.2") << -1;
    QTest::newRow("with port") << QStringLiteral("HWE-P1@127.1.2.3:8080") << 1 << QStringLiteral("HWE-P1")
                               << QStringLiteral("127.1.2.3") << 8080;
    // Only IPv4 addresses in 127.x.x.x pass in this table. A LAN, public or wildcard address is
    // refused, and so are the IPv6 loopback and the name localhost, although both mean this
    // machine.
    QTest::newRow("LAN address") << QStringLiteral("HWE-P1@192.168.1.5") << 1 << QString() << QString() << 0;
    QTest::newRow("public address") << QStringLiteral("HWE-P1@8.8.8.8:80") << 1 << QString() << QString() << 0;
    QTest::newRow("any address") << QStringLiteral("HWE-P1@0.0.0.0") << 1 << QString() << QString() << 0;
    QTest::newRow("IPv6 loopback") << QStringLiteral("HWE-P1@::1") << 1 << QString() << QString() << 0;
    QTest::newRow("host name") << QStringLiteral("HWE-P1@localhost") << 1 << QString() << QString() << 0;
    QTest::newRow("unknown type") << QStringLiteral("HWE-XX@127.0.0.2") << 1 << QString() << QString() << 0;
    QTest::newRow("lower case type") << QStringLiteral("hwe-p1") << 1 << QString() << QString() << 0;
    // Ports end at 65535.
    QTest::newRow("bad port") << QStringLiteral("HWE-P1@127.0.0.2:70000") << 1 << QString() << QString() << 0;
    // A colon promises a port, so leaving it empty is an error and not the same as giving none.
    QTest::newRow("empty port") << QStringLiteral("HWE-P1@127.0.0.2:") << 1 << QString() << QString() << 0;
    QTest::newRow("past the last default") << QStringLiteral("HWE-P1") << 255 << QString() << QString() << 0;
}

void TestDevsimParts::deviceArg()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QFETCH(QString, type);
    QFETCH(QString, address);
    QFETCH(int, port);

    SimDeviceArg arg;
    QString error;
    const bool ok = ParseDeviceArg(text, number, &arg, &error);
    // An empty type in the row marks a text that must be refused, so no separate column is needed
    // for it.
    QCOMPARE(ok, !type.isEmpty());
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(arg.productType, type);
    QCOMPARE(arg.address, QHostAddress(address));
    QCOMPARE(arg.port, port);
}

void TestDevsimParts::arguments()
{
    SimOptions options;
    QString error;
    // The list holds no program name. Options may stand before or between the devices, and --port
    // takes its value from the next argument.
    const QStringList args{QStringLiteral("--live"), QStringLiteral("HWE-P1"), QStringLiteral("--port"),
                           QStringLiteral("8080"), QStringLiteral("HWE-SKT@127.0.0.9:81"), QStringLiteral("HWE-KWH1")};
    QVERIFY2(ParseSimArguments(args, &options, &error), qPrintable(error));
    QVERIFY(options.live);
    QCOMPARE(options.port, 8080);
    QCOMPARE(options.devices.size(), 3);
    QCOMPARE(options.devices.at(0).address, QHostAddress(QStringLiteral("127.0.0.2")));
    QCOMPARE(options.devices.at(2).address, QHostAddress(QStringLiteral("127.0.0.4")));

    // The port is chosen in this order: the device's own, then --port, then a default. The last
    // argument matters only for that default, which is 80 when it is true and 0 when it is false;
    // binding to port 0 lets the system pick a free one.
    QCOMPARE(EffectivePort(options.devices.at(0), options, false), quint16(8080));
    QCOMPARE(EffectivePort(options.devices.at(1), options, true), quint16(81));
    SimOptions plain;
    QCOMPARE(EffectivePort(options.devices.at(0), plain, true), quint16(80));
    QCOMPARE(EffectivePort(options.devices.at(0), plain, false), quint16(0));

    // At least one device is needed, unless help is asked for, as the last call here shows.
    QVERIFY(!ParseSimArguments({}, &options, &error));
    QVERIFY(!ParseSimArguments({QStringLiteral("--port")}, &options, &error));
    QVERIFY(!ParseSimArguments({QStringLiteral("--port=x"), QStringLiteral("HWE-P1")}, &options, &error));
    QVERIFY(!ParseSimArguments({QStringLiteral("--bogus"), QStringLiteral("HWE-P1")}, &options, &error));
    // The rule for loopback addresses holds on this path too, since one refused device makes the
    // whole command line fail.
    QVERIFY(!ParseSimArguments({QStringLiteral("HWE-P1@10.0.0.2")}, &options, &error));
    QVERIFY(ParseSimArguments({QStringLiteral("--help")}, &options, &error));
    QVERIFY(options.help);
}

void TestDevsimParts::controlCommands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("quit");
    QTest::addColumn<SimFault>("fault"); // of the P1 meter afterwards
    QTest::addColumn<QString>("dataFile");

    // The file the P1 meter starts with. Rows whose command is refused or meant for another device
    // expect it unchanged.
    const QString data = QStringLiteral("data.json");
    QTest::newRow("fault") << QStringLiteral("fault 127.0.0.2 hang") << true << false << SimFault::Hang << data;
    // 8081 is the port that controlCommands() gives the P1 meter. The port may be left out, but a
    // wrong one finds no device, as a later row shows.
    QTest::newRow("fault by address and port") << QStringLiteral("fault 127.0.0.2:8081 http503") << true << false
                                               << SimFault::Http503 << data;
    // Runs of blanks count as one separator, and the fault's name is matched whatever its case.
    QTest::newRow("fault with blanks") << QStringLiteral("  fault   127.0.0.2   GARBAGE ") << true << false
                                       << SimFault::Garbage << data;
    QTest::newRow("slow with delay") << QStringLiteral("fault 127.0.0.2 slow 500") << true << false << SimFault::Slow
                                     << data;
    // Only slow takes a delay. The fault stays None here, so the command is checked to its end
    // before anything is changed.
    QTest::newRow("delay without slow") << QStringLiteral("fault 127.0.0.2 hang 500") << false << false
                                        << SimFault::None << data;
    QTest::newRow("unknown fault") << QStringLiteral("fault 127.0.0.2 melt") << false << false << SimFault::None
                                   << data;
    QTest::newRow("other device") << QStringLiteral("fault 127.0.0.3 hang") << true << false << SimFault::None
                                  << data;
    QTest::newRow("no such device") << QStringLiteral("fault 127.0.0.9 hang") << false << false << SimFault::None
                                    << data;
    QTest::newRow("wrong port") << QStringLiteral("fault 127.0.0.2:9 hang") << false << false << SimFault::None
                                << data;
    QTest::newRow("data") << QStringLiteral("data 127.0.0.2 data_no_gas.json") << true << false << SimFault::None
                          << QStringLiteral("data_no_gas.json");
    // Only a recorded file can be chosen; the refused name leaves the old choice in place.
    QTest::newRow("data not recorded") << QStringLiteral("data 127.0.0.2 data_x.json") << false << false
                                       << SimFault::None << data;
    QTest::newRow("random") << QStringLiteral("random 127.0.0.2 0.25 9") << true << false << SimFault::None << data;
    QTest::newRow("random above 1") << QStringLiteral("random 127.0.0.2 2") << false << false << SimFault::None
                                    << data;
    QTest::newRow("live") << QStringLiteral("live 127.0.0.2 on") << true << false << SimFault::None << data;
    QTest::newRow("power") << QStringLiteral("power 127.0.0.2 -1500.5") << true << false << SimFault::None << data;
    QTest::newRow("power off") << QStringLiteral("power 127.0.0.2 off") << true << false << SimFault::None << data;
    QTest::newRow("power not a number") << QStringLiteral("power 127.0.0.2 lots") << false << false
                                        << SimFault::None << data;
    QTest::newRow("stats") << QStringLiteral("stats 127.0.0.2") << true << false << SimFault::None << data;
    QTest::newRow("list") << QStringLiteral("list") << true << false << SimFault::None << data;
    QTest::newRow("serial") << QStringLiteral("serial 127.0.0.2 3c39e7000002") << true << false
                            << SimFault::None << data;
    QTest::newRow("swap") << QStringLiteral("swap 127.0.0.2 127.0.0.3") << true << false << SimFault::None
                          << data;
    QTest::newRow("swap with itself") << QStringLiteral("swap 127.0.0.2 127.0.0.2") << false << false
                                      << SimFault::None << data;
    QTest::newRow("swap with nobody") << QStringLiteral("swap 127.0.0.2 127.0.0.9") << false << false
                                      << SimFault::None << data;
    // A blank line is no error and does nothing, so pressing Enter at the prompt is harmless.
    QTest::newRow("empty line") << QString() << true << false << SimFault::None << data;
    QTest::newRow("unknown command") << QStringLiteral("reboot 127.0.0.2") << false << false << SimFault::None
                                     << data;
    QTest::newRow("missing value") << QStringLiteral("fault 127.0.0.2") << false << false << SimFault::None << data;
    // The only row that expects quit to be set.
    QTest::newRow("quit") << QStringLiteral("quit") << true << true << SimFault::None << data;
}

void TestDevsimParts::controlCommands()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QFETCH(bool, quit);
    QFETCH(SimFault, fault);
    QFETCH(QString, dataFile);

    SimServer server; // not started: commands only change settings
    SimDevice *p1 = server.addDevice(QStringLiteral("HWE-P1"), QHostAddress(QStringLiteral("127.0.0.2")), 8081);
    // No port is given here, which is why the list command shows this device with port 0.
    QVERIFY(server.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.3"))));
    const SimCommandResult result = RunSimCommand(server, line);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.quit, quit);
    // The prefix and the ok flag must agree in both directions: a refusal carries "error: " and a
    // success never does.
    QCOMPARE(result.output.startsWith(u"error: "), !ok);
    QCOMPARE(p1->fault(), fault);
    QCOMPARE(p1->dataFile(), dataFile);
    if (line.startsWith(u"live"))
        QVERIFY(p1->live());
    // The expected power is derived from the line: only the row ending in 5 sets -1500.5, while
    // "off" and the refused "lots" leave no fixed power. A new power row that ends in 5 has to use
    // the same number.
    if (line.startsWith(u"power"))
        QCOMPARE(p1->power(), line.endsWith(u"5") ? std::optional(-1500.5) : std::nullopt);
    if (line == u"list")
        QVERIFY(result.output.contains(QStringLiteral("HWE-SKT http://127.0.0.3:0/")));
    if (line.startsWith(u"serial"))
        QCOMPARE(p1->serial(), QStringLiteral("3c39e7000002"));
    // Refused swaps begin with the same word, hence the test of ok. A swap exchanges the addresses
    // while the pointer still means the same P1 meter.
    if (line.startsWith(u"swap") && ok)
        QCOMPARE(p1->address(), QHostAddress(QStringLiteral("127.0.0.3")));
}

namespace {

// A member that is missing, null or text reads as 0, so comparing with 0 doesn't prove that the
// member is there.
double Number(const QByteArray &json, const char *key)
{
    return QJsonDocument::fromJson(json).object().value(QLatin1String(key)).toDouble();
}

// Gives the keys in the order of the text. QJsonObject sorts its keys, so it couldn't show that
// the order was kept.
QList<QByteArray> Keys(const QByteArray &json)
{
    QList<JsonMember> members;
    SplitJsonMembers(json, &members);
    QList<QByteArray> keys;
    for (const JsonMember &member : members)
        keys << member.key;
    return keys;
}

} // namespace

// A three-phase meter importing about 7 kW for an hour: the import total
// rises by about 7 kWh, the export total stays, the phases add up to the power.
void TestDevsimParts::liveMetersFollowPower()
{
    const QByteArray recorded = Fixture(QStringLiteral("HWE-KWH3"), QStringLiteral("data.json"));
    const QDateTime start(QDate(2024, 3, 1), QTime(12, 0));
    SimLiveValues live(3);
    QByteArray now = live.apply(recorded, start);
    // Every call gets the recorded reply again and not the previous result, so the progress over
    // the hour is kept in the SimLiveValues object.
    for (int minute = 1; minute <= 60; ++minute)
        now = live.apply(recorded, start.addSecs(60 * minute));

    QCOMPARE(Keys(now), Keys(recorded));
    const double imported = Number(now, "total_power_import_kwh") - Number(recorded, "total_power_import_kwh");
    // 7 kW for one hour is 7 kWh; the wide band leaves room for the wandering power.
    QVERIFY2(imported > 5.5 && imported < 8.5, qPrintable(QString::number(imported)));
    // The whole rise belongs to the first tariff. QCOMPARE allows a tiny relative difference
    // between doubles, which the two subtractions need.
    QCOMPARE(Number(now, "total_power_import_t1_kwh") - Number(recorded, "total_power_import_t1_kwh"), imported);
    QCOMPARE(Number(now, "total_power_export_kwh"), 0.0);
    const double power = Number(now, "active_power_w");
    QVERIFY(power != Number(recorded, "active_power_w"));
    const double phases = Number(now, "active_power_l1_w") + Number(now, "active_power_l2_w")
                          + Number(now, "active_power_l3_w");
    QVERIFY(qAbs(phases - power) < 0.01);
    // The current follows from the phase's own power and voltage, rounded to three decimals: 2000
    // W at 230 V is 8.69565 A and is written as 8.696.
    QCOMPARE(Number(now, "active_current_l2_a"),
             std::round(Number(now, "active_power_l2_w") / Number(now, "active_voltage_l2_v") * 1000) / 1000);

    // The same seed gives the same readings.
    SimLiveValues again(3);
    QByteArray repeat = again.apply(recorded, start);
    for (int minute = 1; minute <= 60; ++minute)
        repeat = again.apply(recorded, start.addSecs(60 * minute));
    QCOMPARE(repeat, now);
}

// The P1 meter exports here: the export total of its tariff rises; gas creeps
// up and its timestamp follows the clock; a missing phase stays missing.
void TestDevsimParts::liveP1GasAndClock()
{
    // Half an hour later it is 00:20:07 on 1 January 2025, written as 250101002007, so day, month
    // and year all have to roll over.
    const QDateTime start(QDate(2024, 12, 31), QTime(23, 50, 7));
    const QByteArray recorded = Fixture(QStringLiteral("HWE-P1"), QStringLiteral("data.json"));
    SimLiveValues live(11);
    // The first call only fixes the starting time; the energy and gas checked below build up until
    // the second one.
    live.apply(recorded, start);
    const QByteArray later = live.apply(recorded, start.addSecs(1800));
    QCOMPARE(Keys(later), Keys(recorded));
    QVERIFY(later.contains("\"gas_timestamp\":250101002007,"));
    QVERIFY(Number(later, "total_gas_m3") > Number(recorded, "total_gas_m3"));
    // Only the second tariff's export may grow: the first tariff and the import total must keep
    // their recorded values.
    QVERIFY(Number(later, "total_power_export_t2_kwh") > Number(recorded, "total_power_export_t2_kwh"));
    QCOMPARE(Number(later, "total_power_export_t1_kwh"), Number(recorded, "total_power_export_t1_kwh"));
    QCOMPARE(Number(later, "total_power_import_kwh"), Number(recorded, "total_power_import_kwh"));

    const QByteArray single = Fixture(QStringLiteral("HWE-P1"), QStringLiteral("data_single_phase.json"));
    SimLiveValues other(11);
    other.apply(single, start);
    const QByteArray out = other.apply(single, start.addSecs(10));
    // The raw text is searched because Number() would read both null and 0 as 0.
    QVERIFY(out.contains("\"active_power_l2_w\":null,\"active_power_l3_w\":null"));
    // Whole watts, as recorded: the share may differ by the rounding.
    QVERIFY(qAbs(Number(out, "active_power_l1_w") - Number(out, "active_power_w") * 676.0 / 543.0) <= 1.0);
    QVERIFY(Number(out, "active_power_w") != Number(single, "active_power_w"));
}

void TestDevsimParts::liveSocketRelay()
{
    const QByteArray recorded = Fixture(QStringLiteral("HWE-SKT"), QStringLiteral("data.json"));
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    SimLiveValues live(1);
    using Relay = SimLiveValues::Relay;
    // With the relay off the power is 0 from the very first reply, whatever was recorded.
    QCOMPARE(Number(live.apply(recorded, start, Relay::Off), "active_power_w"), 0.0);
    const QByteArray off = live.apply(recorded, start.addSecs(600), Relay::Off);
    QCOMPARE(Number(off, "active_power_w"), 0.0);
    // Ten minutes without power must add no energy.
    QCOMPARE(Number(off, "total_power_import_t1_kwh"), Number(recorded, "total_power_import_t1_kwh"));
    live.apply(recorded, start.addSecs(601), Relay::On);
    // 4201 - 601 gives an hour with the relay on, enough for the import total to show a rise.
    const QByteArray on = live.apply(recorded, start.addSecs(4201), Relay::On);
    QVERIFY(Number(on, "active_power_w") > 0);
    QVERIFY(Number(on, "total_power_import_t1_kwh") > Number(recorded, "total_power_import_t1_kwh"));
}

// Makes a main() with a QCoreApplication and no GUI. The .moc file has to be included below
// because a class with Q_OBJECT is defined in this source file; without it the program doesn't
// link.
QTEST_GUILESS_MAIN(TestDevsimParts)
#include "test_devsim_parts.moc"
