// The Prometheus exposition, the latest readings, the settings and the
// endpoint.
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/httpclient.h"
#include "metrics/endpoint.h"
#include "metrics/exposition.h"
#include "metrics/latest.h"
#include "live/reading.h"
#include "metrics/settings.h"
#include "plainsupport.h"
#include "replies/flatten.h"

namespace {

// Takes a recorded reply through flattening and field lookup to a reading, so the tests check
// figures a device really reports. The reading time is fixed, which lets a test expect an exact
// timestamp.
Live::Reading ReadingOf(const QString &type, const QString &file, const QString &serial,
                           const QString &name)
{
    const QByteArray body = TestSupport::Fixture(type, file);
    const FlatReply flat = FlattenReply(QString::fromUtf8(body), 102);
    const auto lookup = [&flat](const QString &key) { return FieldValue(flat.lines, key); };
    return Live::ReadingFromReply(lookup, serial, QStringLiteral("127.0.0.2"), type, name,
                                     1700000000123);
}

// promtool's verdict on an exposition: empty when it accepts it. The
// Windows build runs under Wine, which starts a Linux program such as
// promtool without a process handle (no exit code, no end to wait for):
// there the Linux suite's verdict stands.
QString PromtoolProblems(const QByteArray &text)
{
#ifdef WW_NO_LINUX_PROGRAMS
    // An empty answer here means "not checked". Tests that also check other things go on with
    // those; the one that is only about promtool skips itself instead.
    Q_UNUSED(text);
    return {};
#endif
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    // A missing promtool counts as a problem, so the tests fail rather than pass without having
    // checked anything.
    if (promtool.isEmpty())
        return QStringLiteral("promtool is not installed (Debian package prometheus)");
    QProcess p;
    p.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!p.waitForStarted(10000))
        return QStringLiteral("promtool did not start");
    p.write(text);
    // promtool reads its standard input to the end. Without closing the channel it would keep
    // waiting for more, and the wait below would run into its 30 seconds.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return QStringLiteral("promtool did not finish");
    // Anything promtool says counts, on either channel and even with exit code 0, so its remarks
    // on naming or help texts fail a test as well.
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    if (p.exitCode() != 0 || !said.trimmed().isEmpty())
        return QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(said);
    return {};
}

// The value of the series that starts with this name and labels.
QString SeriesValue(const QByteArray &text, const QByteArray &series)
{
    // The space after the series makes the match complete: the labels must be given in full, in
    // the order written, with the closing brace. A series that is not there gives an empty string,
    // which the tests use to check that it is absent.
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(QByteArray(series + ' ')))
            return QString::fromUtf8(line.mid(series.size() + 1));
    return {};
}

// The head of the answer to a request for /metrics with this method, sent by
// hand (the server runs on this thread, so nothing here may block it).
QByteArray RawExchange(quint16 port, const QByteArray &method)
{
    // Connecting may wait here, because the system completes a loopback connection for a listening
    // socket before the server accepts it. Reading the answer may not: that needs the server's own
    // code to run.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port);
    if (!raw.waitForConnected(5000))
        return {};
    // The length of 0 makes the request complete as it stands, also for a POST, so the server has
    // no body to wait for.
    raw.write(method + " /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    QByteArray head;
    // qWaitFor keeps the event loop turning, which lets the server on this thread answer. The head
    // may arrive in pieces, so each round adds what has come in. A timeout gives an empty answer,
    // and the caller's check then fails.
    if (!QTest::qWaitFor([&] { return (head += raw.readAll()).contains("\r\n\r\n"); }, 5000))
        return {};
    return head.left(head.indexOf("\r\n\r\n"));
}

THttpResult Fetch(const QString &host, quint16 port, const QString &path)
{
    // The host goes into the URL as it is, without the brackets an IPv6 address needs, so this is
    // for IPv4 addresses and names.
    THttpClient client;
    return client.Get(QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path));
}

} // namespace

// The tests of the latest readings pass the time in milliseconds as an argument, so silence is
// tested without waiting. The endpoint tests use real loopback sockets on a port the system picks.
class TestMetrics : public QObject
{
    Q_OBJECT
private slots:
    void exposition_acceptedByPromtool_data();
    void exposition_acceptedByPromtool();
    void exposition_valuesOfTheReply();
    void exposition_leavesOutWhatIsMissing();
    void labelValues_escaped_data();
    void labelValues_escaped();
    void values_formatted_data();
    void values_formatted();
    void exposition_deviceDownKeepsItsUpSeries();
    void latest_dropsSilentDevices();
    void settings_defaultsAndRoundTrip();
    void settings_invalidValuesFallBack();
    void settings_warnsBeyondLoopback_data();
    void settings_warnsBeyondLoopback();
    void endpoint_servesOverLoopback();
    void endpoint_offByDefaultAndBoundToItsAddress();
};

void TestMetrics::exposition_acceptedByPromtool_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("name");
    QTest::newRow("P1 meter") << QStringList{QStringLiteral("HWE-P1")} << QStringLiteral("P1 Meter");
    // The name holds a quote, a backslash, a line feed and a letter outside ASCII. Unescaped, the
    // first three would end the label early, change its meaning or break the line in two.
    QTest::newRow("all types, awkward name")
        << QStringList{QStringLiteral("HWE-P1"), QStringLiteral("HWE-SKT"),
                       QStringLiteral("SDM230-wifi"), QStringLiteral("SDM630-wifi"),
                       QStringLiteral("HWE-KWH1"), QStringLiteral("HWE-KWH3")}
        << QStringLiteral("Zolder \"oost\"\\kast\nboven é");
}

void TestMetrics::exposition_acceptedByPromtool()
{
    QFETCH(QStringList, types);
    QFETCH(QString, name);
#ifdef WW_NO_LINUX_PROGRAMS
    QSKIP("promtool is a Linux program: the Linux suite checks the exposition");
#endif
    QList<Live::Reading> readings;
    int n = 0;
    // Each device gets a serial of its own, 3c39e7aabb00 up to 3c39e7aabb05 for the six types.
    // With a shared serial, two devices of one type would give the same series twice, which the
    // format does not allow.
    for (const QString &type : types)
        readings.append(ReadingOf(type, QStringLiteral("data.json"),
                                  QStringLiteral("3c39e7aabb%1").arg(n++, 2, 10, QLatin1Char('0')),
                                  name));
    const QByteArray text = Metrics::FormatExposition(readings);
    QVERIFY(!text.isEmpty());
    const QString problems = PromtoolProblems(text);
    // The exposition goes into the message too, since promtool's remarks mean little without the
    // text they are about.
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QStringLiteral("\n") + QString::fromUtf8(text)));
}

void TestMetrics::exposition_valuesOfTheReply()
{
    // The recorded P1 reply: -543 W, import 13779.338 kWh (10830.511 + 2948.827),
    // export 0, gas 2569.646 m³, 50 Hz, phase 1 at -676 W and -4 A.
    const QByteArray text = Metrics::FormatExposition(
        {ReadingOf(QStringLiteral("HWE-P1"), QStringLiteral("data.json"),
                   QStringLiteral("3C39E7AABBCC"), QStringLiteral("Meterkast"))});
    // The reading was made with the serial in capitals; the label is expected in lower case, so
    // that one device cannot appear as two series because of its spelling.
    const QByteArray labels = QByteArrayLiteral("serial=\"3c39e7aabbcc\",product_type=\"HWE-P1\"");
    QCOMPARE(SeriesValue(text, "wattwacht_power_watts{" + labels + '}'), QStringLiteral("-543"));
    QCOMPARE(SeriesValue(text, "wattwacht_phase_power_watts{" + labels + ",phase=\"l1\"}"),
             QStringLiteral("-676"));
    QCOMPARE(SeriesValue(text, "wattwacht_current_amperes{" + labels + ",phase=\"l1\"}"),
             QStringLiteral("-4"));
    QCOMPARE(SeriesValue(text, "wattwacht_frequency_hertz{" + labels + '}'), QStringLiteral("50"));
    // Energy is exposed in joules: 1 kWh is 3.6e6 J, so 13779.338 kWh becomes 49605616800. The
    // expected text goes through FormatValue as well; values_formatted checks that writing on its
    // own.
    QCOMPARE(SeriesValue(text, "wattwacht_import_energy_joules_total{" + labels + '}'),
             QString::fromLatin1(Metrics::FormatValue(13779.338 * 3.6e6)));
    // The tariffs have a family of their own beside the total. Were they in the total's family, a
    // sum over it would count the same energy twice.
    QCOMPARE(SeriesValue(text, "wattwacht_tariff_import_energy_joules_total{" + labels
                                   + ",tariff=\"2\"}"),
             QString::fromLatin1(Metrics::FormatValue(2948.827 * 3.6e6)));
    // A counter at zero is a known figure and keeps its series, unlike one the device does not
    // report.
    QCOMPARE(SeriesValue(text, "wattwacht_export_energy_joules_total{" + labels + '}'),
             QStringLiteral("0"));
    QCOMPARE(SeriesValue(text, "wattwacht_gas_cubic_meters_total{" + labels + '}'),
             QStringLiteral("2569.646"));
    // Prometheus counts time in seconds: the reading's 1700000000123 ms keeps its milliseconds as
    // a fraction.
    QCOMPARE(SeriesValue(text, "wattwacht_last_reading_timestamp_seconds{" + labels + '}'),
             QStringLiteral("1700000000.123"));
    QVERIFY(text.contains("# TYPE wattwacht_power_watts gauge\n"));
    QVERIFY(text.contains("# TYPE wattwacht_import_energy_joules_total counter\n"));
    QVERIFY(text.contains("# HELP wattwacht_gas_cubic_meters_total "));
    // Each family's HELP and TYPE come once, before its series.
    QCOMPARE(text.count("# TYPE wattwacht_phase_power_watts "), 1);
    // The name is a label of the device's info series only.
    QCOMPARE(SeriesValue(text, "wattwacht_device_info{" + labels + ",name=\"Meterkast\"}"),
             QStringLiteral("1"));
    // Counted over the whole text, so a name label on any other family fails here. A name in every
    // series would start new series each time the user renames a device.
    QCOMPARE(text.count("name=\""), 1);
    QCOMPARE(SeriesValue(text, "wattwacht_device_up{" + labels + '}'), QStringLiteral("1"));
    // WW_VERSION is a string literal set by the build, which the compiler joins with its
    // neighbours.
    QCOMPARE(SeriesValue(text, "wattwacht_build_info{version=\"" WW_VERSION "\"}"),
             QStringLiteral("1"));
}

// A device that has gone silent stays known, as down, while its figures drop
// out; the output stays what promtool accepts.
void TestMetrics::exposition_deviceDownKeepsItsUpSeries()
{
    const Live::Reading p1 = ReadingOf(QStringLiteral("HWE-P1"), QStringLiteral("data.json"),
                                          QStringLiteral("aa"), QStringLiteral("Meterkast"));
    const Live::Reading socket = ReadingOf(QStringLiteral("HWE-SKT"), QStringLiteral("data.json"),
                                              QStringLiteral("bb"), QStringLiteral("Wasmachine"));
    Metrics::LatestReadings latest;
    // Both poll every 1000 ms and count as silent after three intervals. At 3500 the P1 meter's
    // reading is 3500 ms old and over the limit of 3000; the socket's, put at 2500, is only 1000
    // ms old.
    latest.Put(p1, 1000, 0);
    latest.Put(socket, 1000, 2500);
    const QByteArray text = Metrics::FormatExposition(latest.States(3500));
    QVERIFY2(PromtoolProblems(text).isEmpty(), qPrintable(PromtoolProblems(text)));
    const QByteArray down = "serial=\"aa\",product_type=\"HWE-P1\"";
    const QByteArray up = "serial=\"bb\",product_type=\"HWE-SKT\"";
    QCOMPARE(SeriesValue(text, "wattwacht_device_up{" + down + '}'), QStringLiteral("0"));
    QCOMPARE(SeriesValue(text, "wattwacht_device_up{" + up + '}'), QStringLiteral("1"));
    // The info series stays while the device is down, so a query can still join its name to the 0
    // in device_up.
    QCOMPARE(SeriesValue(text, "wattwacht_device_info{" + down + ",name=\"Meterkast\"}"),
             QStringLiteral("1"));
    // The power must be gone, not frozen at its last value, or a graph would show a silent device
    // as still using it.
    QVERIFY(SeriesValue(text, "wattwacht_power_watts{" + down + '}').isEmpty());
    QVERIFY(!SeriesValue(text, "wattwacht_power_watts{" + up + '}').isEmpty());
    QVERIFY(!text.contains("wattwacht_gas_cubic_meters_total")); // only the P1 meter has gas
    // A reading again: up, with its figures.
    latest.Put(p1, 1000, 4000);
    const QByteArray back = Metrics::FormatExposition(latest.States(4000));
    QCOMPARE(SeriesValue(back, "wattwacht_device_up{" + down + '}'), QStringLiteral("1"));
    QVERIFY(!SeriesValue(back, "wattwacht_power_watts{" + down + '}').isEmpty());
}

void TestMetrics::exposition_leavesOutWhatIsMissing()
{
    // A socket has no gas, no voltage per phase 2 and 3, no tariffs; a
    // battery reports its charge.
    const QByteArray socket = Metrics::FormatExposition(
        {ReadingOf(QStringLiteral("HWE-SKT"), QStringLiteral("data.json"), QStringLiteral("a"),
                   QStringLiteral("b"))});
    QVERIFY(!socket.contains("wattwacht_gas_cubic_meters_total"));
    QVERIFY(!socket.contains("phase=\"l3\""));
    QVERIFY(!socket.contains("wattwacht_state_of_charge_ratio"));
    // A figure the device does not report must leave no series at all; written as NaN it would
    // still be one.
    QVERIFY(!socket.contains("NaN"));

    // Built by hand with only the charge filled in, so this also shows that a reading with hardly
    // any figures gives valid output. The percentage becomes a ratio, 50.5 to 0.505, as the name
    // of the series says.
    Live::Reading battery;
    battery.sample.device = QStringLiteral("bat");
    battery.sample.type = QStringLiteral("HWE-BAT");
    battery.stateOfChargePct = 50.5;
    const QByteArray text = Metrics::FormatExposition({battery});
    QCOMPARE(SeriesValue(text, "wattwacht_state_of_charge_ratio{serial=\"bat\",product_type=\"HWE-BAT\"}"),
             QStringLiteral("0.505"));
    QVERIFY(PromtoolProblems(text).isEmpty());
    // Without a device only the program's own series.
    const QByteArray none = Metrics::FormatExposition(QList<Live::Reading>{});
    QVERIFY(none.contains("wattwacht_build_info{"));
    // The prefix covers both device_info and device_up.
    QVERIFY(!none.contains("wattwacht_device"));
    QVERIFY(PromtoolProblems(none).isEmpty());
}

void TestMetrics::labelValues_escaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QStringLiteral("Meterkast") << QStringLiteral("Meterkast");
    QTest::newRow("quote") << QStringLiteral("a\"b") << QStringLiteral("a\\\"b");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a\\nb");
    // The backslash, the quote and the line feed each become two characters; the braces, equals
    // sign, comma and é stay as they are. Escaping in separate passes works only with the
    // backslash first, otherwise the backslash added before a quote would itself be doubled.
    QTest::newRow("all and more") << QStringLiteral("\\\"\n{}=,é") << QStringLiteral("\\\\\\\"\\n{}=,é");
}

void TestMetrics::labelValues_escaped()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(Metrics::EscapeLabelValue(value), escaped);
}

void TestMetrics::values_formatted_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("whole") << 230.0 << QByteArray("230");
    QTest::newRow("fraction, whatever the locale") << 0.505 << QByteArray("0.505");
    // A large counter is written out in full, without an exponent and without losing digits.
    QTest::newRow("large") << 13779.338 * 3.6e6 << QByteArray("49605616800");
    QTest::newRow("negative") << -543.0 << QByteArray("-543");
    // The exposition format has its own spelling for infinity, with the sign and a capital.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QByteArray("+Inf");
}

void TestMetrics::values_formatted()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(Metrics::FormatValue(value), text);
}

void TestMetrics::latest_dropsSilentDevices()
{
    Live::Reading a;
    a.sample.device = QStringLiteral("a");
    a.sample.v[History::Power] = 1;
    Live::Reading b = a;
    b.sample.device = QStringLiteral("b");
    Metrics::LatestReadings latest;
    latest.Put(a, 1000, 0);
    latest.Put(b, 500, 0);
    // b polls every 500 ms: gone after 1.5 s; a after 3 s.
    QCOMPARE(latest.Current(1500).size(), 2);
    // The limit itself still counts as current: with 500 ms between polls, b is there at 1500 and
    // gone at 1501.
    QCOMPARE(latest.Current(1501).size(), 1);
    a.sample.v[History::Power] = 2;
    // Put at 2000, a lasts until 5000, so it is there at 4999 and gone at 5001. The first reading
    // alone would have ended at 3000.
    latest.Put(a, 1000, 2000); // a newer reading keeps a and replaces the old one
    const QList<Live::Reading> now = latest.Current(4999);
    QCOMPARE(now.size(), 1);
    QCOMPARE(now.front().sample.v[History::Power], 2.0);
    QCOMPARE(latest.Current(5001).size(), 0);
    // A device that comes back is shown again; one removed is gone at once.
    latest.Put(b, 500, 6000);
    // Only b counts here: at 6000 the last reading of a is 4000 ms old.
    QCOMPARE(latest.Current(6000).size(), 1);
    // Removing forgets the device altogether, while silence only marks it as down. That difference
    // is what the count and the states below check.
    latest.Remove(QStringLiteral("b"));
    // a stays known, as down.
    QCOMPARE(latest.Count(), 1);
    QCOMPARE(latest.States(6000).size(), 1);
    QVERIFY(!latest.States(6000).front().up);
}

void TestMetrics::settings_defaultsAndRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Metrics::IntegrationsFileName());
    // The file does not exist yet, so this is what a first start gets: the endpoint off and the
    // address on loopback.
    const Metrics::Settings defaults = Metrics::LoadSettings(path);
    QVERIFY(!defaults.enabled);
    QCOMPARE(defaults.address, QStringLiteral("127.0.0.1"));
    QCOMPARE(defaults.port, Metrics::DefaultPort);

    // The switch and the address differ from the defaults, so a value that was not written or not
    // read back shows up in the comparison.
    Metrics::Settings s;
    s.enabled = true;
    s.address = QStringLiteral("::1");
    s.port = 9100;
    QVERIFY(Metrics::SaveSettings(path, s));
    QCOMPARE(Metrics::LoadSettings(path), s);
    // An IPv6 address needs brackets in a URL, since its own colons could not be told from the one
    // before the port.
    QCOMPARE(Metrics::EndpointUrl(s.address, s.port), QStringLiteral("http://[::1]:9100/metrics"));
    QCOMPARE(Metrics::EndpointUrl(QStringLiteral("127.0.0.1"), 9464),
             QStringLiteral("http://127.0.0.1:9464/metrics"));
}

void TestMetrics::settings_invalidValuesFallBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Metrics::IntegrationsFileName());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Written as text, because these are values a user may have typed into the file. 70000 is over
    // the highest port, 65535; forced into 16 bits it would become 4464, a port nobody asked for.
    f.write("[prometheus]\nenabled=true\naddress=meterkast.local\nport=70000\n");
    f.close();
    const Metrics::Settings s = Metrics::LoadSettings(path);
    // One bad value does not discard the section: the switch is still read as written.
    QVERIFY(s.enabled);
    QCOMPARE(s.port, Metrics::DefaultPort);
    // The address is kept as written: the endpoint fails with it rather than
    // listening on 127.0.0.1 without a word.
    QCOMPARE(s.address, QStringLiteral("meterkast.local"));
    Metrics::Endpoint endpoint;
    QString error;
    // Apply reports the failure both ways: false for the program, and a text naming the address
    // for the user.
    QVERIFY(!endpoint.Apply(s, &error));
    QVERIFY(!endpoint.IsListening());
    QVERIFY2(error.contains(QStringLiteral("geen IP-adres")), qPrintable(error));
    QVERIFY(error.contains(QStringLiteral("meterkast.local")));
    QVERIFY(Metrics::ValidAddress(QStringLiteral("0.0.0.0")));
}

void TestMetrics::settings_warnsBeyondLoopback_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("warned");
    QTest::newRow("loopback") << "127.0.0.1" << false;
    QTest::newRow("other loopback") << "127.0.0.5" << false;
    QTest::newRow("IPv6 loopback") << "::1" << false;
    QTest::newRow("every address") << "0.0.0.0" << true;
    QTest::newRow("every IPv6 address") << "::" << true;
    QTest::newRow("LAN") << "192.168.1.10" << true;
    QTest::newRow("invalid: an error elsewhere") << "meterkast.local" << false;
}

void TestMetrics::settings_warnsBeyondLoopback()
{
    QFETCH(QString, address);
    QFETCH(bool, warned);
    const QString warning = Metrics::ExposureWarning(address);
    QCOMPARE(!warning.isEmpty(), warned);
    // An empty text means there is nothing to warn about. A warning has to name the address, so
    // the user can see which setting it is about.
    if (warned)
        QVERIFY(warning.contains(address));
}

void TestMetrics::endpoint_servesOverLoopback()
{
    Metrics::Endpoint endpoint;
    Metrics::Settings s;
    s.enabled = true;
    // With port 0 the system picks a free port, so the test cannot clash with another program. The
    // port in use is known only after Apply, from Port().
    s.port = 0;
    QString error;
    QVERIFY2(endpoint.Apply(s, &error), qPrintable(error));
    QVERIFY(endpoint.Port() != 0);
    // The reading carries a time long past, yet its power must be on the page: whether a device is
    // current goes by when its reading was put, not by the time inside it.
    endpoint.Put(ReadingOf(QStringLiteral("HWE-P1"), QStringLiteral("data.json"),
                           QStringLiteral("3c39e7aabbcc"), QStringLiteral("Meterkast")),
                 1000);
    const THttpResult page = Fetch(QStringLiteral("127.0.0.1"), endpoint.Port(),
                                   QStringLiteral("/metrics"));
    QVERIFY2(page.ok, qPrintable(page.error));
    QCOMPARE(page.status, 200);
    // The page is made again for this comparison, so its text may not depend on the moment it is
    // made.
    QCOMPARE(page.body, endpoint.Page());
    QVERIFY(page.body.contains("wattwacht_power_watts{"));
    QVERIFY(PromtoolProblems(page.body).isEmpty());

    const THttpResult other = Fetch(QStringLiteral("127.0.0.1"), endpoint.Port(),
                                    QStringLiteral("/"));
    // A 404 is still an answer: ok tells that the exchange worked, and the status tells what the
    // server said.
    QVERIFY(other.ok);
    QCOMPARE(other.status, 404);

    // The content type Prometheus expects for this format; other methods refused.
    const QByteArray get = RawExchange(endpoint.Port(), "GET");
    QVERIFY2(get.toLower().contains("content-type: text/plain; version=0.0.4; charset=utf-8"),
             get.constData());
    // The path exists, so the refusal must be about the method: 405, not 404.
    QVERIFY2(RawExchange(endpoint.Port(), "POST").startsWith("HTTP/1.1 405"),
             RawExchange(endpoint.Port(), "POST").constData());
}

void TestMetrics::endpoint_offByDefaultAndBoundToItsAddress()
{
    Metrics::Endpoint endpoint;
    // Being turned off is not an error: Apply succeeds and simply listens nowhere. The error text
    // is optional and left out here.
    QVERIFY(endpoint.Apply(Metrics::Settings{}));
    QVERIFY(!endpoint.IsListening());

    Metrics::Settings s;
    s.enabled = true;
    s.port = 0;
    QVERIFY(endpoint.Apply(s));
    // Kept in a variable, because the check after turning the endpoint off must try this same
    // port.
    const quint16 port = endpoint.Port();
    // Listening on 127.0.0.1 only: another loopback address is refused.
    QVERIFY(Fetch(QStringLiteral("127.0.0.1"), port, QStringLiteral("/metrics")).ok);
    QVERIFY(!Fetch(QStringLiteral("127.0.0.5"), port, QStringLiteral("/metrics")).ok);

    // Turned off: nothing listens any more.
    s.enabled = false;
    // Applying new settings to a running endpoint has to close its listener; changing the settings
    // object alone does nothing.
    QVERIFY(endpoint.Apply(s));
    QVERIFY(!endpoint.IsListening());
    QVERIFY(!Fetch(QStringLiteral("127.0.0.1"), port, QStringLiteral("/metrics")).ok);

    // An address the machine does not have fails clearly, and the server stays off.
    s.enabled = true;
    // This address is reserved for documentation, so no machine should have it. It is a proper IP
    // address, unlike meterkast.local above, so it gets past the check of its form and fails only
    // when the server tries to listen on it.
    s.address = QStringLiteral("192.0.2.1");
    QString error;
    QVERIFY(!endpoint.Apply(s, &error));
    QVERIFY(error.contains(QStringLiteral("192.0.2.1")));
    QVERIFY(!endpoint.IsListening());
}

// No window is needed, but the application object is: the sockets and qWaitFor depend on its event
// loop.
QTEST_GUILESS_MAIN(TestMetrics)
#include "test_metrics.moc"
