// Voltage, current and power factor per phase, from a data reply and from
// the P1 telegram, and the socket's from its data reply; the telegram
// request after a P1 data reply and the poll loop it runs in, against a
// simulated meter.
#include <QHostAddress>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "displayform.h"
#include "engine/mailbox.h"
#include "engine/requests.h"
#include "engine/worker.h"
#include "simserver.h"
#include "store/device.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;
using TestSupport::Loc;

namespace {

using Members = QList<QPair<QString, QString>>;

// A power-factor label as the user sees it: its text, or that it is hidden.
QString FactorState(const TLabel *l)
{
    // In the expected lists an empty string therefore means a label that is shown but blank, which
    // is not the same as the hidden marker.
    return Shown(l) ? l->text() : u"<hidden>"_s;
}

// Wraps the given lines as a telegram: an identification line, a blank line, the lines joined by
// CRLF, and the closing line. Header and closing line are the same for whatever lines a row
// passes, so rows differ in their readings alone.
QByteArray Telegram(const QStringList &lines)
{
    return (u"/ISK5\\2M550T-1011\r\n\r\n"_s + lines.join(u"\r\n"_s) + u"\r\n!1F28\r\n"_s).toUtf8();
}

} // namespace

// The rows feed replies into a DisplayForm and compare the texts of Label25 to Label27 (volts and
// amperes) and Label49 to Label51 (power factor). QtTest pairs a slot ending in _data with the
// test of the same name and runs init() and cleanup() around each row, so a row starts with an
// untouched form and cannot lean on what an earlier one wrote.
class TestDisplayPhases : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fromDataReply_data();
    void fromDataReply();
    void fromTelegram_data();
    void fromTelegram();
    void telegramRequest_data();
    void telegramRequest();
    void pollingAlternatesWithTelegram();

    void socketDetails_data();
    void socketDetails();
private:
    SimDevice *StartMeter(const QString &type);
    // Empty in the tests that inject their replies directly. Declared before f, so that default
    // destruction, which runs in reverse order, also takes the form down before the server it may
    // be talking to.
    std::unique_ptr<SimServer> sim;
    std::unique_ptr<DisplayForm> f;
};

void TestDisplayPhases::init()
{
    // Has to come before the form is built, so that any standard path it looks up leads to the
    // test location and not to the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    f = std::make_unique<DisplayForm>();
    QVERIFY(f->Start());
}

void TestDisplayPhases::cleanup()
{
    // The form goes first, so that no request of its own can outlive the simulated meter.
    // Resetting sim does nothing in tests that started no meter.
    f.reset();
    sim.reset();
}

// Starts a server with one meter on a loopback address and returns that meter, or nullptr after a
// warning. It cannot use QVERIFY itself, since that macro returns without a value, so callers must
// check the result. The pointer is for use while sim lives; callers don't delete it.
SimDevice *TestDisplayPhases::StartMeter(const QString &type)
{
    sim = std::make_unique<SimServer>();
    QString error;
    // Port 0 leaves the choice of port open, which is why the tests build the device's address
    // from meter->port() afterwards.
    SimDevice *device = sim->addDevice(type, QHostAddress(u"127.0.0.2"_s), 0, &error);
    if (!device || !sim->start(&error)) {
        qWarning("simulator: %s", qPrintable(error));
        return nullptr;
    }
    return device;
}

void TestDisplayPhases::fromDataReply_data()
{
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expected"); // Label25..27, then Label49..51

    const Members phase1{{u"active_power_l1_w"_s, u"300"_s},
                         {u"active_voltage_l1_v"_s, u"231.2"_s},
                         {u"active_current_l1_a"_s, u"1.5"_s}};
    const Members phase2{{u"active_power_l2_w"_s, u"460"_s},
                         {u"active_voltage_l2_v"_s, u"230"_s},
                         {u"active_current_l2_a"_s, u"2"_s}};
    // The form's texts where nothing is written.
    const QString v1 = u"236.0 V"_s;

    // 300 W / (231.2 V x 1.5 A) = 300 / 346.8 = 86.5 %. The reply carries phase 2 as well, but
    // option 4 selects phase 1 alone, so Label26 and Label50 stay blank.
    QTest::newRow("phase 1") << 4u << Json(phase1 + phase2)
                             << QStringList{u"231.2 V\r1.5 A"_s, QString(), QString(),
                                            Loc(u"86.5 %"_s), QString(), QString()};
    // Option 8 selects phase 2: 460 / (230 x 2) = 100 %. Label25 keeps the form's own text
    // although the reply has values for phase 1.
    QTest::newRow("only phase 2 shown") << 8u << Json(phase1 + phase2)
                                        << QStringList{v1, u"230 V\r2 A"_s, QString(), QString(),
                                                       u"100 %"_s, QString()};
    // Power and current are both negative, so the signs cancel: -300 / (231.2 x -1.5) is again
    // 86.5 %. The current itself keeps its minus sign on screen.
    QTest::newRow("delivery")
        << 4u
        << Json({{u"active_power_l1_w"_s, u"-300"_s},
                 {u"active_voltage_l1_v"_s, u"231.2"_s},
                 {u"active_current_l1_a"_s, u"-1.5"_s}})
        << QStringList{u"231.2 V\r-1.5 A"_s, QString(), QString(), Loc(u"86.5 %"_s), QString(), QString()};
    // 346.8 / (231.2 x 1.5) is exactly 1. Cutting the power to 346 W would give 99.8 %, so this
    // row fails if the decimals get lost.
    QTest::newRow("power with decimals")
        << 4u
        << Json({{u"active_power_l1_w"_s, u"346.8"_s},
                 {u"active_voltage_l1_v"_s, u"231.2"_s},
                 {u"active_current_l1_a"_s, u"1.5"_s}})
        << QStringList{u"231.2 V\r1.5 A"_s, QString(), QString(), u"100 %"_s, QString(), QString()};
    // With no current the divisor would be 0, so the factor is hidden even though power is
    // reported.
    QTest::newRow("current 0")
        << 4u
        << Json({{u"active_power_l1_w"_s, u"300"_s},
                 {u"active_voltage_l1_v"_s, u"231.2"_s},
                 {u"active_current_l1_a"_s, u"0"_s}})
        << QStringList{u"231.2 V\r0 A"_s, QString(), QString(), u"<hidden>"_s, QString(), QString()};
    // At 0 W a current of 0.1 A is shown as 0 A, while the 0.5 A of the next row is shown as it
    // is, so the cut-off lies somewhere between the two. The factor is hidden in both cases.
    QTest::newRow("idle phase: stray current shows 0")
        << 4u
        << Json({{u"active_power_l1_w"_s, u"0"_s},
                 {u"active_voltage_l1_v"_s, u"231.2"_s},
                 {u"active_current_l1_a"_s, u"0.1"_s}})
        << QStringList{u"231.2 V\r0 A"_s, QString(), QString(), u"<hidden>"_s, QString(), QString()};
    QTest::newRow("idle phase, real current")
        << 4u
        << Json({{u"active_power_l1_w"_s, u"0"_s},
                 {u"active_voltage_l1_v"_s, u"231.2"_s},
                 {u"active_current_l1_a"_s, u"0.5"_s}})
        << QStringList{u"231.2 V\r0.5 A"_s, QString(), QString(), u"<hidden>"_s, QString(), QString()};
    // Option 28 is 4 + 8 + 16, all three phases. A missing member leaves its number empty while
    // the units stay, and a factor that lacks an input is hidden, not shown as 0 %.
    QTest::newRow("members missing")
        << 28u << Json({{u"active_voltage_l1_v"_s, u"231.2"_s}})
        << QStringList{u"231.2 V\r A"_s, u" V\r A"_s, u" V\r A"_s, u"<hidden>"_s, u"<hidden>"_s,
                       u"<hidden>"_s};
}

void TestDisplayPhases::fromDataReply()
{
    QFETCH(uint, optie);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expected);
    TMainForm &m = f->form();
    // The device with its options comes first and the basic info reply second; only then is the
    // data reply handed over, as it is shown according to both.
    f->AddDevice(u"HWE-P1"_s, optie);
    f->BasicInfo(u"HWE-P1"_s);
    f->Data(reply);
    QCOMPARE((QStringList{m.Label25->text(), m.Label26->text(), m.Label27->text(),
                          FactorState(m.Label49), FactorState(m.Label50), FactorState(m.Label51)}),
             expected);
}

void TestDisplayPhases::fromTelegram_data()
{
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QStringList>("expected"); // Label25..27, then Label49..51

    // Phase 1 delivers 0.676 kW at 236.0 V and 2 A (whole amperes): its
    // factor would come out at 143.2 % and is not shown. Phases 2 and 3 carry
    // no current.
    QTest::newRow("recorded telegram")
        << 28u << TestSupport::Fixture(u"HWE-P1"_s, u"telegram.txt"_s)
        << QStringList{u"236.0 V\r002 A"_s, u"232.6 V\r000 A"_s, u"235.1 V\r000 A"_s,
                       u"<hidden>"_s, u"<hidden>"_s, u"<hidden>"_s};
    // 460 W / (230.1 V x 2 A) = 460 / 460.2 = 99.96 %, shown rounded as 100 %. The telegram's
    // power is in kW and has to be turned into watts first. The amperes keep their leading zeros.
    QTest::newRow("import, decimal volts")
        << 4u
        << Telegram({u"1-0:32.7.0(230.1*V)"_s, u"1-0:31.7.0(002*A)"_s, u"1-0:21.7.0(00.460*kW)"_s,
                     u"1-0:22.7.0(00.000*kW)"_s})
        << QStringList{u"230.1 V\r002 A"_s, QString(), QString(), u"100 %"_s, QString(), QString()};
    // 805 / (230.0 x 5) = 805 / 1150 = 70 %.
    QTest::newRow("import below 1 kW")
        << 4u
        << Telegram({u"1-0:32.7.0(230.0*V)"_s, u"1-0:31.7.0(005*A)"_s, u"1-0:21.7.0(00.805*kW)"_s,
                     u"1-0:22.7.0(00.000*kW)"_s})
        << QStringList{u"230.0 V\r005 A"_s, QString(), QString(), u"70 %"_s, QString(), QString()};
    // Label25 without a line for the amperes shows that phase 1 was not written: the recorded
    // telegram has 236.0 V too, but would add 002 A.
    QTest::newRow("only phase 2 shown")
        << 8u << TestSupport::Fixture(u"HWE-P1"_s, u"telegram.txt"_s)
        << QStringList{u"236.0 V"_s, u"232.6 V\r000 A"_s, QString(), QString(), u"<hidden>"_s,
                       QString()};
    // Phase 2 has 0 in its 41.7.0 line and 0.200 kW in 42.7.0, so the factor must take the power
    // from the second: 200 / (231.0 x 1) = 86.6 %. For phase 3 just the line break remains, as the
    // units here come from the telegram's own lines, unlike in a data reply.
    QTest::newRow("no phase 3 lines")
        << 28u
        << Telegram({u"1-0:32.7.0(230.1*V)"_s, u"1-0:52.7.0(231.0*V)"_s, u"1-0:31.7.0(002*A)"_s,
                     u"1-0:51.7.0(001*A)"_s, u"1-0:21.7.0(00.460*kW)"_s, u"1-0:41.7.0(00.000*kW)"_s,
                     u"1-0:22.7.0(00.000*kW)"_s, u"1-0:42.7.0(00.200*kW)"_s})
        << QStringList{u"230.1 V\r002 A"_s, u"231.0 V\r001 A"_s, u"\r"_s, u"100 %"_s,
                       Loc(u"86.6 %"_s), u"<hidden>"_s};
}

void TestDisplayPhases::fromTelegram()
{
    QFETCH(uint, optie);
    QFETCH(QByteArray, telegram);
    QFETCH(QStringList, expected);
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, optie);
    f->BasicInfo(u"HWE-P1"_s);
    // A telegram reply ends up in the mailbox under its own result code. The display step reads it
    // from there, so the code is checked before ShowPhaseDetails() is called by hand.
    f->Reply(3, telegram);
    QCOMPARE(m.ResultMailbox->Tag(), ResultCode::Telegram);
    m.ShowPhaseDetails();
    QCOMPARE((QStringList{m.Label25->text(), m.Label26->text(), m.Label27->text(),
                          FactorState(m.Label49), FactorState(m.Label50), FactorState(m.Label51)}),
             expected);
}

void TestDisplayPhases::telegramRequest_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("telegram");
    QTest::addColumn<QString>("label25");

    const QByteArray p1 = TestSupport::Fixture(u"HWE-P1"_s, u"data.json"_s);
    QByteArray p1WithVoltage = p1;
    // Position 1 is just behind the opening brace, and the trailing comma joins the new member to
    // the ones already there. Only the voltage is added; the -4 A expected below comes from the
    // recorded reply itself.
    p1WithVoltage.insert(1, "\"active_voltage_l1_v\":229.5,");
    QTest::newRow("P1 without phase voltage") << u"HWE-P1"_s << 4u << p1 << true << u"236.0 V\r002 A"_s;
    QTest::newRow("P1 with phase voltage") << u"HWE-P1"_s << 4u << p1WithVoltage << false
                                           << u"229.5 V\r-4 A"_s;
    // Option 15 includes phase 1, but this meter's data reply brings its own voltage, so no
    // telegram is asked for.
    QTest::newRow("three-phase kWh meter")
        << u"SDM630-wifi"_s << 15u << TestSupport::Fixture(u"SDM630-wifi"_s, u"data.json"_s) << false
        << u"230.751 V\r0 A"_s;
    // Option 3 lacks the phase 1 bit (4), so Label25 keeps the form's text.
    QTest::newRow("single-phase kWh meter")
        << u"SDM230-wifi"_s << 3u << TestSupport::Fixture(u"SDM230-wifi"_s, u"data.json"_s) << false
        << u"236.0 V"_s;
    QTest::newRow("socket") << u"HWE-SKT"_s << 2u << TestSupport::Fixture(u"HWE-SKT"_s, u"data.json"_s)
                            << false << u" V\r A"_s;
}

void TestDisplayPhases::telegramRequest()
{
    QFETCH(QString, type);
    QFETCH(uint, optie);
    QFETCH(QByteArray, reply);
    QFETCH(bool, telegram);
    QFETCH(QString, label25);

    // The simulated meter is a P1 in every row, whatever type the form is told. A telegram request
    // sent for the wrong type would thus still reach a server that logs it, and show up in the
    // counts below.
    SimDevice *meter = StartMeter(u"HWE-P1"_s);
    QVERIFY(meter);
    TMainForm &m = f->form();
    f->AddDevice(type, optie, u"127.0.0.2:"_s + QString::number(meter->port()));
    f->BasicInfo(type);
    // Far above the 500 of the polling test, because Timer1 is running again after the telegram
    // and another poll would add to the request count.
    m.NumberBox11->SetValue(90000);

    // The data reply as the worker leaves it, dispatched.
    m.ResultMailbox->SetText(QString::fromUtf8(reply));
    m.ResultMailbox->SetTag(ResultCode::RawReply + CallType::Data);
    m.TimerDataAfhandelTimer();
    QCOMPARE(m.LastResult, quint32(ResultCode::Data));
    // A follow-up starts once this event is over.
    QCoreApplication::processEvents();

    // The request must already exist after one round of events, before its reply has been handled.
    // Without a telegram there must be no request object at all, and the last result is still that
    // of the data reply.
    if (telegram) {
        QVERIFY(!m.TheHttp.isNull());
        QCOMPARE(m.TheHttp->Url(), u"HTTP://127.0.0.2:"_s + QString::number(meter->port())
                                       + u"/api/v1/telegram"_s);
        QTRY_COMPARE(m.LastResult, quint32(ResultCode::Telegram));
        // Polling goes on after the telegram's reply.
        QVERIFY(m.Timer1->Enabled());
    } else {
        QVERIFY(m.TheHttp.isNull());
        QCOMPARE(m.LastResult, quint32(ResultCode::Data));
    }
    // Stopped before counting, so that no new poll can slip in. The data reply was put into the
    // mailbox by hand, so the telegram is the one request the meter may have seen.
    m.Timer1->SetEnabled(false);
    QCOMPARE(meter->requestCount("GET", "/api/v1/telegram"), telegram ? 1 : 0);
    QCOMPARE(meter->totalRequests(), telegram ? 1 : 0);
    QCOMPARE(m.Label25->text(), label25);
}

void TestDisplayPhases::pollingAlternatesWithTelegram()
{
    SimDevice *meter = StartMeter(u"HWE-P1"_s);
    QVERIFY(meter);
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, 4, u"127.0.0.2:"_s + QString::number(meter->port()));
    f->BasicInfo(u"HWE-P1"_s);
    m.NumberBox11->SetValue(500);

    int mostWorkers = 0;
    QTimer watch;
    watch.setInterval(1);
    // The timer fires while the QTRY macro below spins the event loop. mostWorkers is declared
    // before the timer and so outlives the lambda's reference to it.
    connect(&watch, &QTimer::timeout, &watch,
            [&mostWorkers] { mostWorkers = std::max(mostWorkers, TTheNet::LiveWorkers()); });
    watch.start();

    m.Timer1Timer();
    QTRY_VERIFY_WITH_TIMEOUT(meter->requestCount("GET", "/api/v1/telegram") >= 3, 20000);
    // Polling stops before the log is copied. Three telegrams, each after a data request, make at
    // least six entries; a further data request at the end still fits the even and odd pattern.
    m.StopPolling();
    watch.stop();

    QVERIFY(mostWorkers <= 1); // never two at once (a short one may slip between samples)
    const QList<SimLogEntry> log = meter->requestLog();
    QVERIFY(log.size() >= 6);
    for (qsizetype i = 0; i < log.size(); ++i)
        QCOMPARE(log.at(i).path, i % 2 == 0 ? QByteArray("/api/v1/data") : QByteArray("/api/v1/telegram"));
    // The power comes from the data reply and the phase text from the telegram, so neither reply
    // may wipe out what the other has shown.
    QCOMPARE(m.Label2->text(), Loc(u"⬆ 543.000 Watt"_s));
    QCOMPARE(m.Label25->text(), u"236.0 V\r002 A"_s);
    QCOMPARE(FactorState(m.Label49), u"<hidden>"_s); // 143.2 % is impossible
}

void TestDisplayPhases::socketDetails_data()
{
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("volts");
    QTest::addColumn<QString>("amps");
    QTest::addColumn<QString>("factor"); // empty: no member
    QTest::addColumn<QString>("voltageText");
    QTest::addColumn<QString>("factorText"); // empty: hidden

    // The reply's own factor wins: 115 / (230 x 0.5) would compute to 100 %, yet 0.93 is shown, as
    // a plain number and not as a percentage.
    QTest::newRow("reply's power factor") << 2u << u"115"_s << u"230"_s << u"0.5"_s << u"0.93"_s
                                          << u"230 V\r0.5 A"_s << u"0.93  ⌀"_s;
    QTest::newRow("computed") << 2u << u"115"_s << u"230"_s << u"0.5"_s << QString()
                              << u"230 V\r0.5 A"_s << u"100 %"_s;
    QTest::newRow("computed with decimals") << 2u << u"300"_s << u"231.2"_s << u"1.5"_s << QString()
                                            << u"231.2 V\r1.5 A"_s << Loc(u"86.5 %"_s);
    // Without option 2 the factor is hidden, but volts and amperes are still written.
    QTest::newRow("phase group hidden") << 0u << u"115"_s << u"230"_s << u"0.5"_s << QString()
                                        << u"230 V\r0.5 A"_s << QString();
    QTest::newRow("idle: stray current shows 0") << 2u << u"0"_s << u"230"_s << u"0.1"_s << QString()
                                                 << u"230 V\r0 A"_s << QString();
}

void TestDisplayPhases::socketDetails()
{
    QFETCH(uint, optie);
    QFETCH(QString, power);
    QFETCH(QString, volts);
    QFETCH(QString, amps);
    QFETCH(QString, factor);
    QFETCH(QString, voltageText);
    QFETCH(QString, factorText);
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-SKT"_s, optie);
    f->BasicInfo(u"HWE-SKT"_s);
    Members reply{{u"active_power_w"_s, power},
                  {u"active_power_l1_w"_s, power},
                  {u"active_voltage_v"_s, volts},
                  {u"active_current_a"_s, amps}};
    // An empty column leaves the member out altogether, so that the form has to compute the factor
    // from power, volts and amperes.
    if (!factor.isEmpty())
        reply.append({u"active_power_factor"_s, factor});
    f->Data(Json(reply));
    QCOMPARE(m.Label25->text(), voltageText);
    // Visibility is compared in every row, the text only where a factor is expected, since a
    // hidden label may hold any text.
    QCOMPARE(Shown(m.Label49), !factorText.isEmpty());
    if (!factorText.isEmpty())
        QCOMPARE(m.Label49->text(), factorText);
}
// The moc file is included after this because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestDisplayPhases)
#include "test_displayphases.moc"
