// Finding devices by their own announcements, against a real avahi-daemon
// that this test starts in its private network namespace, with simulated
// devices published into it: the scan's listing, the relocation by serial,
// the address box's list, the line for a newly seen device, announcements
// with broken records.
#include "devicewindow.h"
#include "mdnssandbox.h"
#include "simannouncer.h"

#include "devices/announcements.h"
#include "devices/devicefinder.h"
#include "store/device.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using DeviceTest::TBrowsing;
using DeviceTest::TDevices;
using DeviceTest::TTitleAnswerer;
using DeviceTest::TWindow;
using TestSupport::TMdnsSandbox;

namespace {

// Publishing includes the daemon's probing for name conflicts.
constexpr int PublishLimitMs = 8000;
// What the window may take to settle its first browse.
constexpr int SettleLimitMs = 5000;

const QString Sweep = u"127.0.0.9\t5c-2f-af-01-02-03\tdynamic  ◀"_s;

// The settings page's memo as lines.
QStringList MemoLines(const TMainForm &f)
{
    return f.Memo1->toPlainText().split(u'\n');
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scanListsAnnounced_data();
    void scanListsAnnounced();
    void malformedRecords();
    void relocationByAnnouncement();
    void relocationFallsBackToSweep();
    void addFromFoundDevices();
    void newDeviceLine();

private:
    // Publishes and waits until the daemon has the records out.
    void Announce(const QHostAddress &address, const QList<SimService> &services);
    void WaitSettled(TMainForm &f);

    TMdnsSandbox m_mdns;
    std::unique_ptr<SimAnnouncer> m_announcer;
    QList<int> m_groups;
};

void TestDiscovery::initTestCase()
{
    if (const QString why = m_mdns.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void TestDiscovery::init()
{
    m_announcer = std::make_unique<SimAnnouncer>();
    QString error;
    QVERIFY2(m_announcer->start(&error), qPrintable(error + m_mdns.Log()));
    m_groups.clear();
}

void TestDiscovery::cleanup()
{
    m_announcer.reset(); // takes every announcement back
    // The daemon forgets them a moment later: the next test starts then.
    TDeviceFinder probe(MakeAvahiServiceBrowser());
    probe.Start();
    QTRY_VERIFY_WITH_TIMEOUT(probe.State() == TDeviceFinder::TState::Settled
                                 && probe.Devices().isEmpty(),
                             SettleLimitMs);
}

void TestDiscovery::Announce(const QHostAddress &address, const QList<SimService> &services)
{
    QString error;
    const int group = m_announcer->publish(address, services, &error);
    QVERIFY2(group >= 0, qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(m_announcer->state(group) != SimAnnouncer::State::Publishing,
                             PublishLimitMs);
    QCOMPARE(m_announcer->state(group), SimAnnouncer::State::Established);
    m_groups.append(group);
}

// Announce, and end the test when that failed.
#define ANNOUNCE(...)                                                                              \
    do {                                                                                           \
        Announce(__VA_ARGS__);                                                                     \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

void TestDiscovery::WaitSettled(TMainForm &f)
{
    QVERIFY(f.Finder);
    QTRY_VERIFY_WITH_TIMEOUT(f.Finder->State() == TDeviceFinder::TState::Settled, SettleLimitMs);
}

// Every kind of device, both services, the local API switched off and a
// product type the program does not know yet: each heads the listing, the
// sweep's listing follows.
void TestDiscovery::scanListsAnnounced_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("secondApi");
    QTest::addColumn<bool>("apiEnabled");
    QTest::addColumn<QString>("line");

    const auto row = [](const char *tag, const QString &type, const QString &name, bool second,
                        bool enabled, const QString &line) {
        QTest::newRow(tag) << type << name << second << enabled << line;
    };
    const QString at = u"127.0.0.51\t3c-39-e7-00-00-51\t"_s;
    row("P1 meter", u"HWE-P1"_s, u"P1 meter"_s, false, true, at + u"HWE-P1 P1 meter v1  ◀"_s);
    row("socket", u"HWE-SKT"_s, u"Energy Socket"_s, false, true,
        at + u"HWE-SKT Energy Socket v1  ◀"_s);
    row("kWh 1-phase", u"HWE-KWH1"_s, u"kWh meter"_s, false, true, at + u"HWE-KWH1 kWh meter v1  ◀"_s);
    row("kWh 3-phase", u"HWE-KWH3"_s, u"kWh meter 3"_s, false, true,
        at + u"HWE-KWH3 kWh meter 3 v1  ◀"_s);
    row("SDM230", u"SDM230-wifi"_s, u"kWh meter"_s, false, true,
        at + u"SDM230-wifi kWh meter v1  ◀"_s);
    row("SDM630", u"SDM630-wifi"_s, u"kWh meter 3-phase"_s, false, true,
        at + u"SDM630-wifi kWh meter 3-phase v1  ◀"_s);
    row("water meter", u"HWE-WTR"_s, u"Watermeter"_s, false, true,
        at + u"HWE-WTR Watermeter v1  ◀"_s);
    row("both services", u"HWE-P1"_s, u"P1 meter"_s, true, true, at + u"HWE-P1 P1 meter v1+v2  ◀"_s);
    row("local API off", u"HWE-SKT"_s, u"Energy Socket"_s, false, false,
        at + u"HWE-SKT Energy Socket v1 (lokale API staat uit: zet die aan in de HomeWizard "
             "Energy app)  ◀"_s);
    row("unknown product type", u"HWE-ZZZ"_s, u"Future"_s, true, true,
        at + u"HWE-ZZZ Future v1+v2  ◀"_s);
}

void TestDiscovery::scanListsAnnounced()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(bool, secondApi);
    QFETCH(bool, apiEnabled);
    QFETCH(QString, line);

    ANNOUNCE(QHostAddress(u"127.0.0.51"_s),
             DeviceServices(type, name, u"3c39e7000051"_s, 80, secondApi, apiEnabled));
    TWindow w(TBrowsing::Avahi);
    TMainForm &f = w.form();
    w.platform().AddNeighbour(u"127.0.0.9"_s, u"5c2faf010203"_s);

    f.Button5Click();
    const QStringList lines = MemoLines(f);
    QCOMPARE(lines.value(0), line);
    // The sweep's listing follows, and the double click still takes any
    // address of it.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.last(), Sweep);
    QCOMPARE(w.platform().sweptPrefixes.size(), 1);
}

// Records a broken or hostile announcer might send: the device without a
// serial is left out, the others are listed in one safe line each.
void TestDiscovery::malformedRecords()
{
    const QByteArray longName = "product_name=" + QByteArray(200, 'N');
    ANNOUNCE(QHostAddress(u"127.0.0.52"_s),
             {{u"_hwenergy._tcp"_s, u"noserial"_s, 80,
               {"api_enabled=1", "product_name=No serial", "product_type=HWE-P1"}}});
    ANNOUNCE(QHostAddress(u"127.0.0.53"_s),
             {{u"_hwenergy._tcp"_s, u"longname"_s, 80,
               {"serial=3c39e7000053", longName, "product_type=HWE-SKT"}}});
    ANNOUNCE(QHostAddress(u"127.0.0.54"_s),
             {{u"_homewizard._tcp"_s, u"oddbytes"_s, 443,
               {"serial=3c39e7000054", QByteArray("product_name=a\nb\tc\0d\xff", 21),
                QByteArray("product_type=\x01\x02", 15), "novalue"}}});
    ANNOUNCE(QHostAddress(u"127.0.0.55"_s),
             {{u"_hwenergy._tcp"_s, u"badserial"_s, 80,
               {QByteArray("serial=3c39e7\xff\xfe\x00\x01\x02\x03", 19), "product_type=HWE-P1"}}});

    TWindow w(TBrowsing::Avahi);
    TMainForm &f = w.form();
    WaitSettled(f);
    w.platform().AddNeighbour(u"127.0.0.9"_s, u"5c2faf010203"_s);
    f.Button5Click();

    const QStringList lines = MemoLines(f);
    QCOMPARE(lines.size(), 5); // two found, the sweep's three
    QVERIFY(!f.Memo1->toPlainText().contains(u"No serial"_s));
    QVERIFY(!f.Memo1->toPlainText().contains(u"127.0.0.55"_s));
    const QStringList found = lines.mid(0, 2);
    QVERIFY2(found.contains(u"127.0.0.53\t3c-39-e7-00-00-53\tHWE-SKT "_s + QString(39, u'N')
                            + u"… v1  ◀"_s),
             qPrintable(found.join(u'|')));
    QVERIFY2(found.contains(u"127.0.0.54\t3c-39-e7-00-00-54\t?? a?b?c?d\uFFFD v2  ◀"_s),
             qPrintable(found.join(u'|')));
}

// The stored address is wrong; the device announces its serial at another
// one. The relocation takes it without a sweep, within a second.
void TestDiscovery::relocationByAnnouncement()
{
    ANNOUNCE(QHostAddress(u"127.0.0.57"_s),
             DeviceServices(u"HWE-P1"_s, u"P1 meter"_s, u"3c39e7000057"_s, 80, false));
    TWindow w(TBrowsing::Avahi);
    TMainForm &f = w.form();
    TAdevice *device =
        w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.0.0.40"_s, u"3c39e7000057"_s);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.LocateActiveDevice(true));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(device->IP, u"127.0.0.57"_s);
    QVERIFY(f.SaveParam);
    QVERIFY(w.platform().sweptPrefixes.isEmpty());
    QCOMPARE(w.platform().clears, 0);
}

// No announcement of the serial: after the wait the sweep finds the MAC as
// it always did.
void TestDiscovery::relocationFallsBackToSweep()
{
    ANNOUNCE(QHostAddress(u"127.0.0.58"_s),
             DeviceServices(u"HWE-SKT"_s, u"Energy Socket"_s, u"3c39e7000058"_s, 80, false));
    TWindow w(TBrowsing::Avahi);
    TMainForm &f = w.form();
    TAdevice *device =
        w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.0.0.40"_s, u"3c39e7000059"_s);
    w.platform().AddNeighbour(u"127.0.0.59"_s, u"3c39e7000059"_s);

    QVERIFY(f.LocateActiveDevice(true));
    QCOMPARE(device->IP, u"127.0.0.59"_s);
    QCOMPARE(w.platform().sweptPrefixes.size(), 1);
    QCOMPARE(f.Memo1->toPlainText(), QString());
}

// The address box offers the found devices: picking one fills it in, and
// the device is added from there as if typed.
void TestDiscovery::addFromFoundDevices()
{
    TDevices devices;
    SimDevice *socket = devices.Add(u"HWE-SKT"_s, u"127.0.0.61"_s);
    QVERIFY(socket);
    socket->setSerial(u"3c39e7000061"_s);
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    ANNOUNCE(QHostAddress(u"127.0.0.61"_s),
             DeviceServices(u"HWE-SKT"_s, u"Energy Socket"_s, u"3c39e7000061"_s, 80, false));

    TWindow w(TBrowsing::Avahi);
    TMainForm &f = w.form();
    TTitleAnswerer answerer;
    QTRY_VERIFY_WITH_TIMEOUT(f.FoundDevicesAction->isVisible(), SettleLimitMs);
    f.FoundDevicesAction->trigger();
    QMenu *menu = f.findChild<QMenu *>(u"FoundDevicesMenu"_s);
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().at(0)->text(), u"127.0.0.61  Energy Socket (HWE-SKT)"_s);
    menu->actions().at(0)->trigger();
    menu->close();
    QCOMPARE(f.EnteredIPv4(), u"127.0.0.61"_s);
    QVERIFY(f.Button4->isEnabled());

    f.Button4->click();
    QTRY_VERIFY_WITH_TIMEOUT(answerer.Texts().contains(u"Apparaat toegevoegd"_s) && w.Idle(), 15000);
    QCOMPARE(f.DeviceCount(), 1);
    QCOMPARE(f.ActiveDevice()->MAC, u"3c39e7000061"_s);
    QCOMPARE(f.ActiveDevice()->IP, u"127.0.0.61"_s);
}

// A device that shows up while the program runs and is not in the list
// gets one line in the memo; a listed one does not.
void TestDiscovery::newDeviceLine()
{
    TWindow w(TBrowsing::Avahi);
    TMainForm &f = w.form();
    w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.0.0.62"_s, u"3c39e7000062"_s);
    WaitSettled(f);
    f.Memo1->clear();

    ANNOUNCE(QHostAddress(u"127.0.0.62"_s),
             DeviceServices(u"HWE-P1"_s, u"P1 meter"_s, u"3c39e7000062"_s, 80, false));
    ANNOUNCE(QHostAddress(u"127.0.0.63"_s),
             DeviceServices(u"HWE-KWH1"_s, u"kWh meter"_s, u"3c39e7000063"_s, 80, true));
    QTRY_COMPARE_WITH_TIMEOUT(f.Finder->Devices().size(), 2, SettleLimitMs);
    QCOMPARE(f.Memo1->toPlainText(), u"Nieuw apparaat gevonden: 127.0.0.63  kWh meter (HWE-KWH1)"_s);
    // No box was raised for it.
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestDiscovery)
#include "test_discovery.moc"
