// The live page fed by second-API devices through the name mapping: the
// meters' readings on the designed labels, the Plug-In Battery's own page,
// and the battery group a meter controls, from the recorded replies.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "apiv2/fieldmap.h"
#include "gui/display/batterygroupdialog.h"
#include "displayform.h"
#include "store/catalogue.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;
using TestSupport::FixtureV2;
using TestSupport::Loc;

namespace {

// Joins a measurement fixture with the type's system.json into the one reply that
// DisplayForm::Data() takes. The system part brings the WiFi text that the tests look for in
// Label11.
QByteArray MappedReply(const QString &type, const QString &file)
{
    return ApiV2::DataReply(FixtureV2(type, file), FixtureV2(type, u"system.json"_s));
}

} // namespace

// Widget tests that follow one order: AddDevice() sets type and options, ShowBasicInfoV2() puts in
// the device reply, Data() or ShowBatteryGroup() feeds readings, and then the texts and visibility
// of the form's widgets are compared. A slot ending in _data fills the rows for the slot of the
// same name, which runs once for each row.
class TestSecondApiDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void meters_data();
    void meters();
    void p1GasAndPhases();
    void figuresFollowChangingShape_data();
    void figuresFollowChangingShape();
    void batteryPage();
    void batteryFlow_data();
    void batteryFlow();
    void batteryPageGivesWayToOthers();
    void batteryGroup_data();
    void batteryGroup();
    void batteryGroupOnlyOnSecondApi();
    void batteryGroupReachable_data();
    void batteryGroupReachable();
    void batteryGroupRepeated();

private:
    void ShowBasicInfoV2(const QString &type);
    // Made anew by init() and dropped by cleanup(), so no label text, hidden box or cached reply
    // passes from one row to the next.
    std::unique_ptr<DisplayForm> f;
};

void TestSecondApiDisplay::init()
{
    // Has to come before the form is made: from here on QStandardPaths gives test locations, which
    // keeps the user's own settings and data out of play.
    QStandardPaths::setTestModeEnabled(true);
    f = std::make_unique<DisplayForm>();
    // A failed check in init() makes Qt Test skip the test function, so the tests can use the form
    // without checking it again.
    QVERIFY(f->Start());
}

// Qt Test calls this after a failed row as well, so the form is destroyed whatever the outcome.
void TestSecondApiDisplay::cleanup()
{
    f.reset();
}

// Does for a second-API device what BasicInfo() does for one on the first API. The device must
// have been added already, and its reply is handed over before ShowBasicInfo(), which takes no
// argument and works from what the form holds.
void TestSecondApiDisplay::ShowBasicInfoV2(const QString &type)
{
    f->Reply(1, FixtureV2(type, u"device.json"_s));
    f->form().ShowBasicInfo();
    f->form().Timer1->Tag = PollState::Connecting; // the first reply after a connect
}

void TestSecondApiDisplay::meters_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    // Label2, Label3, Label4, Label22, Label11, Label48
    QTest::addColumn<QStringList>("texts");

    // Label22 is the ⬇ register less the ⬆ one: 10830.511 - 0.000 = 10830.511 here, and 123.456 -
    // 78.910 = 44.546 for the kWh meters below. The last entry is a null QString, which compares
    // equal to the empty text of Label48.
    QTest::newRow("P1 meter") << u"HWE-P1"_s << u"measurement_3_phase_with_gas_with_watermeter.json"_s
                              << QStringList{Loc(u"⬆ 543.000 Watt"_s), Loc(u"⬆ 0.000 kWh"_s),
                                             Loc(u"⬇ 10830.511 kWh"_s), Loc(u"Totaal: 10830.511 kWh"_s),
                                             u"WiFi My Wi-Fi (46%) ◊"_s, QString()};
    // A single register stands in tariff 1, as on the first API.
    for (const QString &type : {u"HWE-KWH1"_s, u"HWE-KWH3"_s})
        QTest::newRow(qPrintable(type)) << type << u"measurement.json"_s
                                        << QStringList{Loc(u"⬇ 123.000 Watt"_s), Loc(u"⬆ 78.910 kWh"_s),
                                                       Loc(u"⬇ 123.456 kWh"_s), Loc(u"Totaal: 44.546 kWh"_s),
                                                       u"WiFi My Wi-Fi (46%) ◊"_s, u"50 Hz"_s};
}

void TestSecondApiDisplay::meters()
{
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(QStringList, texts);
    TMainForm &m = f->form();
    // The options follow from the type here, so the rows check the layout a device gets by
    // default.
    f->AddDevice(type, DefaultOptie(DeviceKind(type)));
    ShowBasicInfoV2(type);
    f->Data(MappedReply(type, file));
    // Comparing the six texts as one list makes a failure name the index that differs, which the
    // column comment in meters_data() turns into a label.
    QCOMPARE((QStringList{m.Label2->text(), m.Label3->text(), m.Label4->text(), m.Label22->text(),
                          m.Label11->text(), m.Label48->text()}),
             texts);
    // The battery's own box belongs to the battery page and has to stay hidden for every meter in
    // the rows.
    QVERIFY(!Shown(m.Battery.box));
}

void TestSecondApiDisplay::p1GasAndPhases()
{
    TMainForm &m = f->form();
    using namespace OptionBits;
    // Second tariff, phases and gas are all switched on, because the labels checked below show
    // those figures.
    f->AddDevice(u"HWE-P1"_s, ImportOnTop | P1Tariff2 | P1Phase1 | P1Phase2 | P1Phase3 | P1Gas);
    ShowBasicInfoV2(u"HWE-P1"_s);
    f->Data(MappedReply(u"HWE-P1"_s, u"measurement_3_phase_with_gas_with_watermeter.json"_s));
    // The phases add up to the total: 676 W ⬆ against 133 W ⬇ leaves 543 W ⬆, the figure
    // meters_data() expects in Label2 from the same recording.
    QCOMPARE(m.Label17->text(), Loc(u"⬆ 676.000 Watt"_s));
    QCOMPARE(m.Label18->text(), Loc(u"⬇ 133.000 Watt"_s));
    QCOMPARE(m.Label13->text(), Loc(u"⬇ 2948.827 kWh"_s));
    // Gas from the gas meter behind the P1 meter, not from the water meter.
    QCOMPARE(m.Label20->text(), Loc(u"2569.646 M³"_s));
    QCOMPARE(m.Label21->text(), u"14:00:00  28-06-2024"_s);
    QVERIFY(Shown(m.Battery.capacity));
    QCOMPARE(m.Battery.capacity->text(), u"Kwartier 123 W · Maandpiek 1111 W (04-06 10:11)"_s);
    QCOMPARE(m.Battery.quality->text(), u"Dips 1/1/0 · Pieken 0/0/0 · Uitval 4 (lang 5)"_s);
}

// Each row holds one flag for each of the two Data() calls in the test, telling whether the system
// reply is joined to that reading.
void TestSecondApiDisplay::figuresFollowChangingShape_data()
{
    // The system reply (WiFi) is cached apart from the readings: the first
    // reading may come without it, a later one with it, or the other way round.
    QTest::addColumn<bool>("systemFirst");
    QTest::addColumn<bool>("systemThen");
    // Either way the lines move under the labels bound to them.
    QTest::newRow("WiFi arrives later") << false << true;
    QTest::newRow("WiFi goes again") << true << false;
}

void TestSecondApiDisplay::figuresFollowChangingShape()
{
    QFETCH(bool, systemFirst);
    QFETCH(bool, systemThen);
    TMainForm &m = f->form();
    using namespace OptionBits;
    f->AddDevice(u"HWE-P1"_s, ImportOnTop | P1Tariff2 | P1Phase1 | P1Phase2 | P1Phase3 | P1Gas);
    ShowBasicInfoV2(u"HWE-P1"_s);
    const QByteArray measurement = FixtureV2(u"HWE-P1"_s, u"measurement_3_phase_with_gas_with_watermeter.json"_s);
    const QByteArray system = FixtureV2(u"HWE-P1"_s, u"system.json"_s);
    // Texts for Label2, Label4, Label13, Label17 and Label20, in that order. One list serves both
    // rounds because the measurement stays the same; Label11 is left out, as the WiFi text is the
    // part that comes and goes.
    const QStringList expected{Loc(u"⬆ 543.000 Watt"_s), Loc(u"⬇ 10830.511 kWh"_s), Loc(u"⬇ 2948.827 kWh"_s),
                               Loc(u"⬆ 676.000 Watt"_s), Loc(u"2569.646 M³"_s)};
    for (const bool withSystem : {systemFirst, systemThen}) {
        // An empty QByteArray stands for a system reply that is not there. The second round runs
        // on the same form, so labels still tied to the line positions of the first would show the
        // wrong figure.
        f->Data(ApiV2::DataReply(measurement, withSystem ? system : QByteArray()));
        QCOMPARE((QStringList{m.Label2->text(), m.Label4->text(), m.Label13->text(), m.Label17->text(),
                              m.Label20->text()}),
                 expected);
    }
}

void TestSecondApiDisplay::batteryPage()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-BAT"_s, DefaultOptie(Kind::Battery));
    ShowBasicInfoV2(u"HWE-BAT"_s);
    // Checked before any reading is fed: the name comes from the device reply alone.
    QCOMPARE(m.Label1->text(), u"Plug-in Battery"_s);
    f->Data(MappedReply(u"HWE-BAT"_s, u"measurement.json"_s));

    const TBatteryPanels &b = m.Battery;
    QVERIFY(Shown(b.box));
    QCOMPARE(b.box->title(), u"Thuisbatterij"_s);
    // The same power appears in two forms: with an arrow and three decimals in Label2, and as a
    // word with whole watts in the battery's box.
    QCOMPARE(m.Label2->text(), Loc(u"⬇ 1234.000 Watt"_s));
    QCOMPARE(b.flow->text(), u"Laden: 1234 W"_s);
    QCOMPARE(b.charge->text(), Loc(u"50.1 %"_s));
    // The bar holds whole percents, so 50.1 % becomes 50 while the text beside it keeps its
    // decimal.
    QCOMPARE(b.bar->value(), 50);
    QCOMPARE(b.cycles->text(), u"123"_s);
    QCOMPARE(b.charged->text(), Loc(u"123.456 kWh"_s));
    QCOMPARE(b.discharged->text(), Loc(u"321.654 kWh"_s));
    QCOMPARE(b.voltage->text(), Loc(u"230.1 V"_s));
    QCOMPARE(b.current->text(), Loc(u"5.68 A"_s));
    QCOMPARE(b.frequency->text(), Loc(u"50.12 Hz"_s));
    QCOMPARE(m.Label11->text(), u"WiFi My Wi-Fi (46%) ◊"_s);
    // What a battery has no readings for stays out of sight.
    for (QWidget *w : {static_cast<QWidget *>(m.GroupBox1), static_cast<QWidget *>(m.GroupBox2),
                       static_cast<QWidget *>(m.GroupBox4), static_cast<QWidget *>(m.GroupBox7),
                       static_cast<QWidget *>(m.CheckBox1), static_cast<QWidget *>(m.Label48),
                       static_cast<QWidget *>(m.Label52), static_cast<QWidget *>(b.group)})
        QVERIFY2(!Shown(w), qPrintable(w->objectName()));
    // A battery has no switch to operate, so the socket page is closed to it too.
    QVERIFY(!m.PageControl1->isTabEnabled(TMainForm::SocketPage));
}

void TestSecondApiDisplay::batteryFlow_data()
{
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("charge");
    // The sign picks the word and the size is rounded: -812.4 gives discharging at 812 W.
    QTest::newRow("discharging") << u"-812.4"_s << u"Ontladen: 812 W"_s << Loc(u"99.5 %"_s);
    // A trickle counts as rest. With 0.4 W resting here and 1 W charging in the next row, the
    // limit lies above 0.4 and no higher than 1.
    QTest::newRow("resting") << u"0.4"_s << u"In rust"_s << Loc(u"99.5 %"_s);
    QTest::newRow("just charging") << u"1"_s << u"Laden: 1 W"_s << Loc(u"99.5 %"_s);
    // The empty text makes batteryFlow() leave power_w out of the reply. An absent reading has to
    // show as a dash, not as a battery at rest.
    QTest::newRow("no power") << QString() << u"-"_s << Loc(u"99.5 %"_s);
}

void TestSecondApiDisplay::batteryFlow()
{
    QFETCH(QString, power);
    QFETCH(QString, flow);
    QFETCH(QString, charge);
    f->AddDevice(u"HWE-BAT"_s, 0);
    ShowBasicInfoV2(u"HWE-BAT"_s);
    // The object is left open here so that the power can be added; the closing brace follows in
    // the Data() call. The first row ends up as
    // {"state_of_charge_pct":99.5,"cycles":7,"power_w":-812.4}.
    QByteArray measurement = R"({"state_of_charge_pct":99.5,"cycles":7)";
    if (!power.isEmpty())
        measurement += ",\"power_w\":" + power.toLatin1();
    f->Data(ApiV2::DataReply(measurement + '}'));
    const TBatteryPanels &b = f->form().Battery;
    QCOMPARE(b.flow->text(), flow);
    QCOMPARE(b.charge->text(), charge);
    // The reply holds no energy or voltage, and a missing figure shows as a dash instead of a zero
    // that could be taken for a reading.
    QCOMPARE(b.charged->text(), u"-"_s);
    QCOMPARE(b.voltage->text(), u"-"_s);
}

// The next device gets the designed page back.
void TestSecondApiDisplay::batteryPageGivesWayToOthers()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-BAT"_s, 0);
    ShowBasicInfoV2(u"HWE-BAT"_s);
    f->Data(MappedReply(u"HWE-BAT"_s, u"measurement.json"_s));
    QVERIFY(Shown(m.Battery.box));

    // The second device speaks the first API, so it goes through BasicInfo() and an unmapped
    // data.json. It uses the same form on purpose: what the battery page hid has to come back
    // without a new window.
    f->AddDevice(u"HWE-P1"_s, DefaultOptie(Kind::P1));
    f->BasicInfo(u"HWE-P1"_s);
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data.json"_s));
    QVERIFY(!Shown(m.Battery.box));
    // These two boxes and two labels are among the widgets batteryPage() expects to be hidden.
    QVERIFY(Shown(m.GroupBox1));
    QVERIFY(Shown(m.GroupBox4));
    QVERIFY(Shown(m.Label48));
    QVERIFY(Shown(m.Label52));
    QCOMPARE(m.Label3->text(), Loc(u"⬆ 0.000 kWh"_s));
}

void TestSecondApiDisplay::batteryGroup_data()
{
    QTest::addColumn<QString>("type");
    // The column is uint, which is why the kWh row writes 0u: Qt Test stops on a value whose type
    // differs from its column's.
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("first");

    using namespace OptionBits;
    QTest::newRow("P1 meter without gas: the gas group's place")
        << u"HWE-P1"_s << (ImportOnTop | P1Tariff2 | P1Phase1) << u"batteries.json"_s << QPoint(334, 276)
        << u"Nul op de meter"_s;
    QTest::newRow("P1 meter with gas: the second tariff's place")
        << u"HWE-P1"_s << (ImportOnTop | P1Phase1 | P1Gas) << u"batteries_2_3_0.json"_s << QPoint(8, 228)
        << u"Voorspellend"_s;
    QTest::newRow("kWh meter") << u"HWE-KWH3"_s << 0u << u"batteries.json"_s << QPoint(334, 276)
                               << u"Nul op de meter"_s;
}

void TestSecondApiDisplay::batteryGroup()
{
    QFETCH(QString, type);
    QFETCH(uint, optie);
    QFETCH(QString, file);
    QFETCH(QPoint, place);
    QFETCH(QString, first);
    TMainForm &m = f->form();
    f->AddDevice(type, optie);
    ShowBasicInfoV2(type);
    // Due as soon as the basic info is shown, before a reading has come in.
    QVERIFY(m.BatteryGroupDue());
    m.ShowBatteryGroup(FixtureV2(type, file));
    const TBatteryPanels &b = m.Battery;
    QVERIFY(Shown(b.group));
    QCOMPARE(b.group->pos(), place);
    // The three lines are, in order, the mode, the batteries with their power and target, and what
    // they are permitted to do.
    QCOMPARE(b.groupLines[0]->text(), first);
    QCOMPARE(b.groupLines[1]->text(), u"2 batterijen: -404 W (doel -400 W)"_s);
    QCOMPARE(b.groupLines[2]->text(), u"Laden en ontladen toegestaan"_s);
    // The choice offers three modes, whichever one the reply reports.
    QCOMPARE(b.mode->count(), 3);

    // A meter that answers with an error has no batteries: asked no more.
    m.BatteriesMissing();
    QVERIFY(!Shown(b.group));
    QVERIFY(!m.BatteryGroupDue());
}

// A meter on the first API has no battery group to ask for, nor has the
// battery itself; a P1 meter showing everything leaves no room for it.
void TestSecondApiDisplay::batteryGroupOnlyOnSecondApi()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, DefaultOptie(Kind::P1));
    f->BasicInfo(u"HWE-P1"_s);
    // What differs from batteryGroup() is the way the device came in: BasicInfo() marks a
    // first-API meter, for which nothing is due.
    QVERIFY(!m.BatteryGroupDue());
    f->AddDevice(u"HWE-BAT"_s, 0);
    ShowBasicInfoV2(u"HWE-BAT"_s);
    QVERIFY(!m.BatteryGroupDue());

    using namespace OptionBits;
    // Gas and the second tariff together take both places where the box could stand, so even a
    // valid reply leaves it hidden. batteryGroupReachable() checks the button that replaces it.
    f->AddDevice(u"HWE-P1"_s, ImportOnTop | P1Tariff2 | P1Gas);
    ShowBasicInfoV2(u"HWE-P1"_s);
    m.ShowBatteryGroup(FixtureV2(u"HWE-P1"_s, u"batteries.json"_s));
    QVERIFY(!Shown(m.Battery.group));
}

// Every layout of a meter's live page leaves the battery group a place: its
// box where a designed group is left out, else a button that opens it in a
// dialog; neither covers anything else the page shows.
void TestSecondApiDisplay::batteryGroupReachable_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QString>("file");
    // True in just the rows that set both P1Tariff2 and P1Gas; the phase options make no
    // difference. A new row has to follow the same rule.
    QTest::addColumn<bool>("inDialog");

    using namespace OptionBits;
    const QString p1 = u"HWE-P1"_s;
    const QString p1Data = u"measurement_3_phase_with_gas_with_watermeter.json"_s;
    QTest::newRow("P1 meter, tariff 2, no gas") << p1 << (ImportOnTop | P1Tariff2 | P1Phase1) << p1Data << false;
    QTest::newRow("P1 meter, gas, no tariff 2") << p1 << (P1Phase1 | P1Gas) << p1Data << false;
    QTest::newRow("P1 meter, neither") << p1 << (P1Phase1 | P1Phase2 | P1Phase3) << p1Data << false;
    QTest::newRow("P1 meter, gas and tariff 2") << p1 << (ImportOnTop | P1Tariff2 | P1Phase1 | P1Gas) << p1Data
                                                << true;
    QTest::newRow("P1 meter, everything")
        << p1 << (ImportOnTop | P1Tariff2 | P1Phase1 | P1Phase2 | P1Phase3 | P1Gas) << p1Data << true;
    QTest::newRow("P1 meter, gas and tariff 2, no phases") << p1 << (P1Tariff2 | P1Gas) << p1Data << true;
    for (const QString &type : {u"HWE-KWH1"_s, u"HWE-KWH3"_s})
        QTest::newRow(qPrintable(u"kWh meter "_s + type)) << type << 0u << u"measurement.json"_s << false;
}

void TestSecondApiDisplay::batteryGroupReachable()
{
    QFETCH(QString, type);
    QFETCH(uint, optie);
    QFETCH(QString, file);
    QFETCH(bool, inDialog);
    TMainForm &m = f->form();
    f->AddDevice(type, optie);
    ShowBasicInfoV2(type);
    f->Data(MappedReply(type, file));
    m.ShowBatteryGroup(FixtureV2(type, u"batteries.json"_s));
    // What shows only with start readings set or a capacity tariff counts too.
    m.CheckBox1->show();
    m.Battery.capacity->show();
    m.Battery.quality->show();

    const TBatteryPanels &b = m.Battery;
    QCOMPARE(Shown(b.group), !inDialog);
    QCOMPARE(Shown(b.more), inDialog);
    // The cast gives both branches one pointer type. From here on the box and the button go
    // through the same checks.
    QWidget *control = inDialog ? static_cast<QWidget *>(b.more) : b.group;
    // Geometry is in the coordinates of the parent, so this holds for a control placed directly on
    // the Power page; anything outside its rect would be cut off.
    QVERIFY(m.Power->rect().contains(control->geometry()));
    // Direct children only: their geometries share the control's coordinates, while widgets nested
    // deeper have their own origin.
    const auto others = m.Power->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *w : others) {
        // Hidden widgets are passed over, since the box stands in the very place of a designed
        // group that is left out.
        if (w != control && Shown(w))
            QVERIFY2(!w->geometry().intersects(control->geometry()), qPrintable(w->objectName()));
    }

    const QStringList lines{u"Nul op de meter"_s, u"2 batterijen: -404 W (doel -400 W)"_s,
                            u"Laden en ontladen toegestaan"_s};
    if (!inDialog) {
        QVERIFY(!Shown(b.dialog));
        // In Qt a widget is visible only when its parents are too, so this shows that mode and
        // button can be used on the page itself.
        QVERIFY(b.mode->isVisible() && b.apply->isVisible());
        return;
    }
    // The button gives the same three lines in its tooltip, so the state can be read without
    // opening the dialog.
    for (const QString &line : lines)
        QVERIFY2(b.more->toolTip().contains(line), qPrintable(b.more->toolTip()));
    QVERIFY(!b.dialog->isVisible());
    b.more->click();
    QTRY_VERIFY(b.dialog->isVisible());
    QStringList shown;
    // The dialog's labels are found by object name and count from 1, unlike groupLines, which
    // counts from 0. The names BatteryDialogLine1 to BatteryDialogLine3 have to stay as they are.
    for (int i = 1; i <= 3; ++i)
        shown << b.dialog->findChild<QLabel *>(u"BatteryDialogLine%1"_s.arg(i))->text();
    QCOMPARE(shown, lines);
    QCOMPARE(b.dialog->modeChoice()->currentText(), lines.first());
    QCOMPARE(b.dialog->modeChoice()->count(), 3);
    QVERIFY(b.dialog->applyButton()->isEnabled());

    // A new reply reaches the open dialog; another device closes it.
    m.ShowBatteryGroup(R"({"mode":"standby","permissions":[],"battery_count":1,"power_w":0,"target_power_w":0})");
    QCOMPARE(b.dialog->findChild<QLabel *>(u"BatteryDialogLine1"_s)->text(), u"Stand-by"_s);
    QCOMPARE(b.dialog->findChild<QLabel *>(u"BatteryDialogLine3"_s)->text(), u"Laden en ontladen niet toegestaan"_s);
    // The choice stays at the mode picked before, although the reply now reports another: a
    // repeated reply must not change the selection under the user's hand.
    QCOMPARE(b.dialog->modeChoice()->currentText(), lines.first());
    f->AddDevice(u"HWE-BAT"_s, 0);
    ShowBasicInfoV2(u"HWE-BAT"_s);
    QVERIFY(!b.dialog->isVisible());
    QVERIFY(!Shown(b.more));
}

// The push link repeats the group with every change of its power: the same
// reply again still follows a change of the page's layout, and shows again
// after the group was hidden.
void TestSecondApiDisplay::batteryGroupRepeated()
{
    using namespace OptionBits;
    TMainForm &m = f->form();
    // Second tariff without gas: the gas group's place is free, so the group starts out as a box
    // on the page.
    f->AddDevice(u"HWE-P1"_s, ImportOnTop | P1Tariff2 | P1Phase1);
    ShowBasicInfoV2(u"HWE-P1"_s);
    f->Data(MappedReply(u"HWE-P1"_s, u"measurement_3_phase_with_gas_with_watermeter.json"_s));
    // The same bytes are handed over each time. Skipping a reply merely because it equals the last
    // one would fail the checks below, as the layout may have changed in between.
    const QByteArray reply = FixtureV2(u"HWE-P1"_s, u"batteries.json"_s);
    const TBatteryPanels &b = m.Battery;
    m.ShowBatteryGroup(reply);
    QVERIFY(Shown(b.group));
    const QPoint boxPlace = b.group->pos();

    m.GroupBox7->show(); // the gas reading takes the room
    m.ShowBatteryGroup(reply);
    QVERIFY(!Shown(b.group));
    QVERIFY(Shown(b.more));
    // The way back matters as well: once the room is free, the same reply brings the box back to
    // its first place and takes the button away.
    m.GroupBox7->hide();
    m.ShowBatteryGroup(reply);
    QVERIFY(Shown(b.group));
    QVERIFY(!Shown(b.more));
    QCOMPARE(b.group->pos(), boxPlace);

    m.ShowBatteryGroup("{}"); // no group
    QVERIFY(!Shown(b.group));
    m.ShowBatteryGroup(reply);
    QVERIFY(Shown(b.group));
    // Being shown again is not enough; the lines have to be filled again after the empty reply.
    QCOMPARE(b.groupLines[0]->text(), u"Nul op de meter"_s);
}

// Makes the application object that widgets need and runs the slots. The moc file is included
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestSecondApiDisplay)
#include "test_secondapi_display.moc"
