// Finding devices when no mDNS daemon answers (a minimal desktop, a
// container): the scan and the relocation say so in one memo line and sweep
// as they always did, without waiting for announcements. The test's system
// bus address leads nowhere.
#include "devicewindow.h"

#include "devices/devicefinder.h"
#include "store/device.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using DeviceTest::TBrowsing;
using DeviceTest::TWindow;

class TestDiscoveryFallback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanAndRelocation();
};

void TestDiscoveryFallback::initTestCase()
{
    // Never the desktop's daemon, however the test is started.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/wattwacht-test/system_bus_socket");
}

void TestDiscoveryFallback::scanAndRelocation()
{
    TWindow w(TBrowsing::Avahi);
    TMainForm &f = w.form();
    QVERIFY(f.Finder);
    QCOMPARE(f.Finder->State(), TDeviceFinder::TState::Unavailable);
    w.platform().AddNeighbour(u"127.0.0.9"_s, u"5c2faf010203"_s);

    QElapsedTimer clock;
    clock.start();
    f.Button5Click();
    // The sweep's own wait, nothing more.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QStringList lines = f.Memo1->toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.first().startsWith(u"Geen mDNS (Avahi) bereikbaar"_s), qPrintable(lines.first()));
    QVERIFY(lines.first().endsWith(u": alleen de ARP-scan."_s));
    QCOMPARE(lines.last(), u"127.0.0.9\t5c-2f-af-01-02-03\tdynamic  ◀"_s);

    TAdevice *device =
        w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.0.0.40"_s, u"5c2faf010203"_s);
    clock.restart();
    QVERIFY(f.LocateActiveDevice(true));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(device->IP, u"127.0.0.9"_s);
    QCOMPARE(w.platform().sweptPrefixes.size(), 2);
    lines = f.Memo1->toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(u"Geen mDNS (Avahi) bereikbaar"_s));
}

QTEST_MAIN(TestDiscoveryFallback)
#include "test_discovery_fallback.moc"
