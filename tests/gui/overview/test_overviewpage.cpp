// The page "Overzicht" of the real window against a simulated P1 meter, a
// kWh meter on solar panels and a kWh meter in front of a battery, every
// device read by its session at a power the test sets: the tiles and the
// household's balance show the figures worked out by hand; a click on a tile
// chooses that device for the designed pages; "Naam en rol…" writes the
// household file (never the device file) and the tile follows it; the alerts
// reach the tray's notices with the window's clock in the test's hand, once
// per event and not at all while switched off; devices that stop together
// are one notice.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "gui/overview/namedialog.h"
#include "gui/overview/overview_ui.h"
#include "engine/httpclient.h"
#include "history/recorder.h"
#include "household/householdfile.h"
#include "household/monitor.h"
#include "metrics/settings.h"
#include "simdevice.h"
#include "simwindow.h"
#include "store/device.h"
#include "testsupport.h"

using namespace TestSupport;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Minute = 60 * 1000;

struct Powers
{
    double grid;    // the P1 meter: positive while importing
    double solar;   // the panels' meter: negative while producing
    double battery; // the battery's meter: positive while charging
};

// The three devices, the panels' and battery's roles and names in the
// household file before the window starts.
struct House
{
    SimWindow w{{{u"HWE-P1"_s, u"127.0.0.2"_s}, {u"HWE-KWH1"_s, u"127.0.0.3"_s},
                 {u"HWE-KWH1"_s, u"127.0.0.4"_s}},
                0,
                500};
    TMainForm *f = nullptr;

    quint16 metricsPort = 0; // the endpoint, when asked for

    explicit House(const Powers &p, quint16 metrics = 0)
    {
        if (metrics != 0) {
            Metrics::Settings m;
            m.enabled = true;
            m.address = u"127.0.0.1"_s;
            m.port = metricsPort = metrics;
            Metrics::SaveSettings(Metrics::IntegrationsFilePath(), m);
        }
        Household::HouseholdSettings s;
        s.devices.insert(u"3c39e7aabb11"_s, {u"Zonnepanelen"_s, Household::Role::Production, {}, {}});
        s.devices.insert(u"3c39e7aabb12"_s, {u"Thuisbatterij"_s, Household::Role::Battery, {}, {}});
        if (!Household::SaveHouseholdFile(Household::HouseholdFilePath(true), s))
            qFatal("cannot write the household file");
        SetPowers(p);
        f = &w.Start();
    }
    void SetPowers(const Powers &p)
    {
        w.Device(0)->setPower(p.grid);
        w.Device(1)->setPower(p.solar);
        w.Device(2)->setPower(p.battery);
    }
    HouseholdOverview &Page()
    {
        f->PageControl1->setCurrentIndex(TMainForm::OverviewPage);
        return *f->Overview;
    }
    // A figure of the balance, "(hidden)" when it is not shown.
    QString Figure(const QString &name)
    {
        const QLabel *label = f->Overview->Figure(name);
        return label->isVisible() ? label->text() : u"(hidden)"_s;
    }
    // The household's figure of a flow at /metrics; NaN while not served.
    double Served(const QByteArray &flow)
    {
        THttpClient client;
        const QByteArray page = client.Get(u"http://127.0.0.1:%1/metrics"_s.arg(metricsPort)).body;
        const QByteArray series = "wattwacht_household_power_watts{flow=\"" + flow + "\"} ";
        for (const QByteArray &line : page.split('\n'))
            if (line.startsWith(series))
                return line.mid(series.size()).toDouble();
        return qQNaN();
    }
    QString TileText(int i, const char *label)
    {
        DeviceTile *t = f->Overview->Tile(i);
        if (!t)
            return QString();
        // A long name is cut off on the tile; the whole one is its tooltip.
        const QLabel *l = t->findChild<QLabel *>(QString::fromLatin1(label));
        return label == QByteArrayView("TileName") ? l->toolTip() : l->text();
    }
};

} // namespace

class TestOverviewPage : public QObject
{
    Q_OBJECT

private slots:
    void init() { QStandardPaths::setTestModeEnabled(true); }
    void balanceByHand_data();
    void balanceByHand();
    void tileChoosesDevice();
    void nameAndRole();
    void tilesFollowWidth();
    void alerts_data();
    void alerts();
    void outage();
};

void TestOverviewPage::balanceByHand_data()
{
    QTest::addColumn<Powers>("powers");
    QTest::addColumn<QStringList>("tiles"); // name | power | today ("." for the decimal sign)
    QTest::addColumn<QStringList>("now");   // Net | Opwek | Batterij | Huis
    QTest::addColumn<double>("house");      // the house's own use, W

    // 1200 - 0 + 3000 + 0 - 500 = 3700 W
    QTest::newRow("importing, battery charging")
        << Powers{1200, -3000, 500}
        << QStringList{u"Simulated HWE-P1 3c39e7aabb10|⬇ 1200 W|Vandaag afgenomen 0.00 kWh, teruggeleverd 0.00 kWh"_s,
                       u"Zonnepanelen|⬆ 3000 W|Vandaag opgewekt 0.00 kWh"_s,
                       u"Thuisbatterij|⬇ 500 W|Vandaag geladen 0.00 kWh, ontladen 0.00 kWh"_s}
        << QStringList{u"afname 1200 W"_s, u"3000 W"_s, u"laadt 500 W"_s, u"3700 W"_s} << 3700.0;
    // 0 - 800 + 2500 + 400 - 0 = 2100 W
    QTest::newRow("exporting, battery discharging")
        << Powers{-800, -2500, -400}
        << QStringList{u"Simulated HWE-P1 3c39e7aabb10|⬆ 800 W|Vandaag afgenomen 0.00 kWh, teruggeleverd 0.00 kWh"_s,
                       u"Zonnepanelen|⬆ 2500 W|Vandaag opgewekt 0.00 kWh"_s,
                       u"Thuisbatterij|⬆ 400 W|Vandaag geladen 0.00 kWh, ontladen 0.00 kWh"_s}
        << QStringList{u"teruglevering 800 W"_s, u"2500 W"_s, u"ontlaadt 400 W"_s, u"2100 W"_s} << 2100.0;
}

void TestOverviewPage::balanceByHand()
{
    QFETCH(Powers, powers);
    QFETCH(QStringList, tiles);
    QFETCH(QStringList, now);
    QFETCH(double, house);
    House h(powers, FreePort());
    HouseholdOverview &page = h.Page();
    QCOMPARE(h.f->PageControl1->tabText(TMainForm::OverviewPage), u"Overzicht"_s);
    // Today's energy once the readings are in the history (the counters of
    // the recorded replies stand still: nothing yet today).
    for (int i = 0; i < 3; ++i)
        QTRY_COMPARE(h.TileText(i, "TilePower"), tiles[i].split(u'|')[1]);
    QVERIFY(h.f->HistoryRecorder() && h.f->HistoryRecorder()->Flush());
    h.f->ReadHouseholdHistory(h.f->HouseholdClock());
    for (int i = 0; i < 3; ++i) {
        const QStringList parts = tiles[i].split(u'|');
        QCOMPARE(h.TileText(i, "TileName"), parts[0]);
        QTRY_COMPARE(h.TileText(i, "TileToday"), Loc(parts[2]));
        QCOMPARE(h.TileText(i, "TileState"), u"online"_s);
    }
    QVERIFY(page.BalanceGroup->isVisible());
    const QStringList names{u"Net"_s, u"Opwek"_s, u"Batterij"_s, u"Huis"_s};
    for (int i = 0; i < names.size(); ++i)
        QTRY_COMPARE(h.Figure(names[i]), now[i]);
    QTRY_COMPARE(h.Figure(u"Verbruikt"_s), Loc(u"0.00 kWh"_s));
    // No share of nothing.
    QCOMPARE(h.Figure(u"Zelfvoorzienend"_s), u"(hidden)"_s);
    // The same balance at the window's /metrics, as the recorder serves it.
    QTRY_COMPARE(h.Served("consumption"), house);
    QCOMPARE(h.Served("production"), -powers.solar);
}

void TestOverviewPage::tileChoosesDevice()
{
    House h({100, -100, 0});
    HouseholdOverview &page = h.Page();
    QTRY_COMPARE(page.TileCount(), 3);
    QTRY_VERIFY(page.Tile(1)->isVisible());
    const int asked = h.w.Device(1)->requestCount("GET", "/api");
    QTest::mouseClick(page.Tile(1), Qt::LeftButton, {}, QPoint(20, 40));
    QCOMPARE(h.f->PageControl1->currentIndex(), int(TMainForm::LivePage));
    QCOMPARE(h.f->ComboBox1->currentIndex(), 1);
    QCOMPARE(h.f->ActiveDevice(), h.f->DeviceAt(1));
    // The live page connects to it as after a choice in the device list.
    QTRY_VERIFY(h.w.Device(1)->requestCount("GET", "/api") > asked);
    QTRY_VERIFY(h.w.Device(1)->requestCount("GET", "/api/v1/data") > 0);
}

void TestOverviewPage::nameAndRole()
{
    House h({100, -100, 0});
    HouseholdOverview &page = h.Page();
    QTRY_COMPARE(page.TileCount(), 3);
    QFile devices(h.w.DataFolder() + u"/wwdevices.cfg"_s);
    QVERIFY(devices.open(QIODevice::ReadOnly));
    const QByteArray deviceFile = devices.readAll();
    devices.close();

    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<DeviceNameDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog && dialog->RoleBox);
        seen = true;
        QCOMPARE(dialog->NameEdit->text(), u"Thuisbatterij"_s);
        dialog->NameEdit->setText(u"  Wasmachine "_s);
        dialog->RoleBox->setCurrentIndex(dialog->RoleBox->findText(u"verbruik"_s));
        dialog->LimitBox->setChecked(true);
        dialog->LimitWatts->setValue(2200);
        dialog->LimitSeconds->setValue(120);
        dialog->accept();
    });
    page.Tile(2)->EditButton->click();
    QVERIFY(seen);
    const Household::ReadResult file = Household::ReadHouseholdFile(Household::HouseholdFilePath(false));
    QCOMPARE(file.status, Household::FileStatus::Read);
    const Household::DeviceEntry entry = file.settings.Entry(u"3c39e7aabb12"_s);
    QCOMPARE(entry.name, u"Wasmachine"_s);
    QCOMPARE(entry.role, Household::Role::Consumption);
    QCOMPARE(entry.powerLimit, std::optional(Household::PowerLimit{2200, 120}));
    QCOMPARE(file.settings.Entry(u"3c39e7aabb11"_s).name, u"Zonnepanelen"_s);
    QCOMPARE(h.TileText(2, "TileName"), u"Wasmachine"_s);
    // A consumer: no battery figure in the balance any more.
    QTRY_COMPARE(h.Figure(u"Batterij"_s), u"(hidden)"_s);

    // The P1 meter has no role to choose; cancelling changes nothing.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<DeviceNameDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog && !dialog->RoleBox);
        dialog->NameEdit->setText(u"Meterkast"_s);
        dialog->reject();
    });
    page.Tile(0)->EditButton->click();
    QCOMPARE(Household::ReadHouseholdFile(Household::HouseholdFilePath(false)).settings, file.settings);

    QVERIFY(devices.open(QIODevice::ReadOnly));
    QCOMPARE(devices.readAll(), deviceFile);
}

void TestOverviewPage::tilesFollowWidth()
{
    // Five sockets: more than fit beside each other in the designed width.
    std::vector<SimDeviceSpec> sockets;
    for (int i = 0; i < 5; ++i)
        sockets.push_back({u"HWE-SKT"_s, u"127.0.0.%1"_s.arg(2 + i)});
    SimWindow w(sockets, 0, 500);
    TMainForm &f = w.Start();
    f.PageControl1->setCurrentIndex(TMainForm::OverviewPage);
    HouseholdOverview &page = *f.Overview;
    QTRY_COMPARE(page.TileCount(), 5);
    QTRY_VERIFY(page.Tile(4)->isVisible());
    const auto rows = [&page] {
        QList<int> tops;
        for (int i = 0; i < page.TileCount(); ++i)
            if (!tops.contains(page.Tile(i)->y()))
                tops.append(page.Tile(i)->y());
        return tops.size();
    };
    QVERIFY(rows() > 1);
    // Enlarged while the page shows: one row; back again: as before.
    f.resize(1300, 500);
    QTRY_COMPARE(rows(), 1);
    QVERIFY(page.Tile(4)->x() > page.Tile(3)->x());
    f.resize(624, 447);
    QTRY_VERIFY(rows() > 1);
}

void TestOverviewPage::alerts_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("told") << true;
    QTest::newRow("switched off on the page") << false;
}

void TestOverviewPage::alerts()
{
    QFETCH(bool, on);
    House h({1200, -3000, 500});
    HouseholdOverview &page = h.Page();
    QStringList notices;
    h.f->TrayNotice = [&](const QString &title, const QString &) { notices.append(title); };
    qint64 offset = 0;
    h.f->HouseholdClock = [&] { return QDateTime::currentMSecsSinceEpoch() + offset; };
    h.f->HouseholdTimer->stop(); // the test takes the turns
    Household::Monitor &m = *h.f->HouseholdMonitor();
    const QString battery = u"3c39e7aabb12"_s;
    const auto answeredSince = [&](const QString &serial, qint64 since) {
        return m.StateOf(serial, h.f->HouseholdClock(), 0).lastAnswerMs >= since;
    };
    QTRY_VERIFY(answeredSince(battery, 1));
    if (!on) {
        page.SilentBox->click();
        page.PowerLimitBox->click();
        QVERIFY(!Household::ReadHouseholdFile(Household::HouseholdFilePath(false)).settings.alerts.deviceSilent);
    }

    // The battery's meter stops answering (an answer under way has come in
    // once the P1 meter has answered twice more); three minutes later on the
    // window's clock the others have answered again, it has not.
    h.w.Device(2)->setFault(SimFault::Refuse);
    const qint64 stopped = h.f->HouseholdClock();
    QTRY_VERIFY(answeredSince(u"3c39e7aabb10"_s, stopped + 1000));
    offset = 3 * Minute;
    const qint64 moved = h.f->HouseholdClock();
    for (const QString &serial : {u"3c39e7aabb10"_s, u"3c39e7aabb11"_s})
        QTRY_VERIFY_WITH_TIMEOUT(answeredSince(serial, moved), 30000);
    h.f->HouseholdTick();
    h.f->HouseholdTick();
    QCOMPARE(notices, on ? QStringList{u"Geen antwoord: Thuisbatterij"_s} : QStringList{});
    QVERIFY(h.TileText(2, "TileState").startsWith(u"geen antwoord sinds "_s));
    QCOMPARE(h.TileText(2, "TilePower"), u"-"_s);
    QCOMPARE(h.Figure(u"Huis"_s), u"(hidden)"_s);

    // It answers again: told once.
    notices.clear();
    h.w.Device(2)->setFault(SimFault::None);
    QTRY_VERIFY_WITH_TIMEOUT(answeredSince(battery, moved), 30000);
    h.f->HouseholdTick();
    h.f->HouseholdTick();
    QCOMPARE(notices, on ? QStringList{u"Weer bereikbaar: Thuisbatterij"_s} : QStringList{});
    QCOMPARE(h.TileText(2, "TileState"), u"online"_s);

    // The P1 meter above a limit of 1000 W for a minute (90 s on: the
    // others not yet silent).
    notices.clear();
    Household::HouseholdSettings s = m.Settings();
    s.devices.insert(u"3c39e7aabb10"_s, {{}, Household::Role::None, Household::PowerLimit{1000, 60}, {}});
    QVERIFY(h.f->SaveHousehold(s));
    const qint64 above = h.f->HouseholdClock();
    QTRY_VERIFY(answeredSince(u"3c39e7aabb10"_s, above));
    offset += 90 * 1000;
    QTRY_VERIFY(answeredSince(u"3c39e7aabb10"_s, above + 90 * 1000));
    h.f->HouseholdTick();
    QCOMPARE(notices, on ? QStringList{u"Hoog vermogen: Simulated HWE-P1 3c39e7aabb10"_s} : QStringList{});
}

void TestOverviewPage::outage()
{
    // The P1 meter and the panels' meter stop together: one notice for
    // both, and one when they are back.
    House h({1200, -3000, 500});
    h.Page();
    QStringList notices;
    h.f->TrayNotice = [&](const QString &title, const QString &) { notices.append(title); };
    qint64 offset = 0;
    h.f->HouseholdClock = [&] { return QDateTime::currentMSecsSinceEpoch() + offset; };
    h.f->HouseholdTimer->stop();
    Household::Monitor &m = *h.f->HouseholdMonitor();
    const auto answeredSince = [&](const QString &serial, qint64 since) {
        return m.StateOf(serial, h.f->HouseholdClock(), 0).lastAnswerMs >= since;
    };
    const QString battery = u"3c39e7aabb12"_s;
    QTRY_VERIFY(answeredSince(battery, 1));
    h.w.Device(0)->setFault(SimFault::Refuse);
    h.w.Device(1)->setFault(SimFault::Refuse);
    const qint64 stopped = h.f->HouseholdClock();
    QTRY_VERIFY(answeredSince(battery, stopped + 1000));
    offset = 3 * Minute;
    const qint64 moved = h.f->HouseholdClock();
    QTRY_VERIFY(answeredSince(battery, moved));
    h.f->HouseholdTick();
    h.f->HouseholdTick();
    QCOMPARE(notices, QStringList{u"Netwerkstoring"_s});

    notices.clear();
    h.w.Device(0)->setFault(SimFault::None);
    h.w.Device(1)->setFault(SimFault::None);
    for (const QString &serial : {u"3c39e7aabb10"_s, u"3c39e7aabb11"_s})
        QTRY_VERIFY_WITH_TIMEOUT(answeredSince(serial, moved), 30000);
    h.f->HouseholdTick();
    h.f->HouseholdTick();
    QCOMPARE(notices, QStringList{u"Netwerk weer in orde"_s});
}

QTEST_MAIN(TestOverviewPage)
#include "test_overviewpage.moc"
