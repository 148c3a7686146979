// One data reply on the live page: power, readings relative to the start
// readings, net use and costs per tariff and in all, gas, WiFi, frequency,
// and the next poll.
#include <QDateTime>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTest>

#include "displayform.h"
#include "engine/mailbox.h"
#include "store/device.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;
using TestSupport::Loc;

namespace {

using Members = QList<QPair<QString, QString>>;

// Negative power, meaning delivery to the grid, is drawn in green.
const QColor Green(0, 128, 0);
// Zero and null count as use, so Maroon covers everything that is not below zero.
const QColor Maroon(128, 0, 0);

// Gives today's date at the given time in the form the device's Offset slots hold. The date is
// taken when the test runs, so a reference moment set with it falls on the current day.
double Today(int h = 0, int m = 0, int s = 1)
{
    return DateTimeToSlot(QDateTime(QDate::currentDate(), QTime(h, m, s)));
}

} // namespace

// Each row works on a form of its own: a device is added with its option bits and slots, BasicInfo
// lays out the page, a data reply goes in, and the labels are compared. The order matters, because
// labels bind to reply lines on the first data reply and keep them until the next basic info
// reply.
class TestDisplayData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test does not run a slot ending in _data as a test; it supplies the rows for the slot of
    // the same name, which then runs once per row.
    void recordedReplies_data();
    void recordedReplies();
    void totalPower_data();
    void totalPower();
    void phasePowers();
    void tariffOne_data();
    void tariffOne();
    void tariffTwoAndTotals_data();
    void tariffTwoAndTotals();
    void staleOrderKeepsLines();
    void gasEveryFifthReply_data();
    void gasEveryFifthReply();
    void gasReadingShownPlain();
    void missingGasKey();
    void nextPoll_data();
    void nextPoll();

private:
    // Made in init and destroyed in cleanup, so label bindings, option state and the poll counter
    // never pass from one row to the next.
    std::unique_ptr<DisplayForm> f;
};

// Runs before each row. Test mode has to be on before the form is built, so that standard paths
// looked up by the form lead to the test locations. If Start fails here, Qt Test skips the body of
// that row.
void TestDisplayData::init()
{
    QStandardPaths::setTestModeEnabled(true);
    f = std::make_unique<DisplayForm>();
    QVERIFY(f->Start());
}

// Runs after each row, also after a failed one, and destroys the form there instead of leaving it
// to the next init.
void TestDisplayData::cleanup()
{
    f.reset();
}

// No start readings are set, so the kWh figures are the plain meter readings. Label22 is import
// minus export: for the socket 10830.511 - 2948.827 = 7881.684, and for the one-phase meters
// 122.376 - 579.813 = -457.437.
void TestDisplayData::recordedReplies_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<uint>("optie");
    // Label2, Label3, Label4, Label22, Label11, Label48
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("P1 meter")
        << u"HWE-P1"_s << 0u
        << QStringList{Loc(u"⬆ 543.000 Watt"_s), Loc(u"⬆ 0.000 kWh"_s), Loc(u"⬇ 10830.511 kWh"_s),
                       Loc(u"Totaal: 10830.511 kWh"_s), u"WiFi My Wi-Fi (100%) ◊"_s, u"50 Hz"_s};
    // The empty last text stands for a frequency label that is hidden, which the test checks apart
    // from the text.
    QTest::newRow("socket")
        << u"HWE-SKT"_s << 0u
        << QStringList{Loc(u"⬇ 123.000 Watt"_s), Loc(u"⬆ 2948.827 kWh"_s), Loc(u"⬇ 10830.511 kWh"_s),
                       Loc(u"Totaal: 7881.684 kWh"_s), u"WiFi My Wi-Fi (100%) ◊"_s, QString()};
    // Both types expect the same texts, but each row loads the fixture stored under its own type.
    for (const QString &type : {u"SDM230-wifi"_s, u"HWE-KWH1"_s})
        QTest::newRow(qPrintable(type))
            << type << 0u
            << QStringList{Loc(u"⬆ 45.252 Watt"_s), Loc(u"⬆ 579.813 kWh"_s), Loc(u"⬇ 122.376 kWh"_s),
                           Loc(u"Totaal: -457.437 kWh"_s), u"WiFi My Wi-Fi (74%) ◊"_s, u"50 Hz"_s};
    for (const QString &type : {u"SDM630-wifi"_s, u"HWE-KWH3"_s})
        QTest::newRow(qPrintable(type))
            << type << 0u
            << QStringList{Loc(u"⬇ 7100.278 Watt"_s), Loc(u"⬆ 0.000 kWh"_s), Loc(u"⬇ 2940.101 kWh"_s),
                           Loc(u"Totaal: 2940.101 kWh"_s), u"WiFi HW WiFi (84%) ◊"_s, u"49.926 Hz"_s};
}

void TestDisplayData::recordedReplies()
{
    QFETCH(QString, type);
    QFETCH(uint, optie);
    QFETCH(QStringList, texts);
    TMainForm &m = f->form();
    f->AddDevice(type, optie);
    f->BasicInfo(type);
    // The WiFi line is written only when the counter is above PollState::RefreshAbove. Without
    // this value Label11 could still hold its reset text after a single reply.
    m.Timer1->Tag = PollState::Connecting; // the first reply after a connect
    f->Data(TestSupport::Fixture(type, u"data.json"_s));
    QCOMPARE((QStringList{m.Label2->text(), m.Label3->text(), m.Label4->text(), m.Label22->text(),
                          m.Label11->text(), m.Label48->text()}),
             texts);
    // Comparing texts says nothing about visibility, so this ties the two together: an empty
    // expected text must go with a hidden label.
    QCOMPARE(Shown(m.Label48), !texts.last().isEmpty());
}

// The sign is shown by the arrow and not by the number: -250.4 becomes an up arrow with 250.400.
// Zero takes the down arrow.
void TestDisplayData::totalPower_data()
{
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");

    QTest::newRow("delivery") << u"-250.4"_s << Loc(u"⬆ 250.400 Watt"_s) << Green;
    QTest::newRow("zero") << u"0"_s << Loc(u"⬇ 0.000 Watt"_s) << Maroon;
    QTest::newRow("use") << u"1500.25"_s << Loc(u"⬇ 1500.250 Watt"_s) << Maroon;
    // A null value is shown as zero use, unlike an absent key, which gives the text "error".
    QTest::newRow("null") << u"null"_s << Loc(u"⬇ 0.000 Watt"_s) << Maroon;
}

void TestDisplayData::totalPower()
{
    QFETCH(QString, power);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    f->AddDevice(u"HWE-P1"_s, 0);
    f->BasicInfo(u"HWE-P1"_s);
    f->Data(Json({{u"wifi_ssid"_s, u"\"x\""_s}, {u"active_power_w"_s, power}}));
    QCOMPARE(f->form().Label2->text(), text);
    QCOMPARE(f->form().Label2->Color(), color);
    QCOMPARE(f->form().Label2->Tag, 1);
}

void TestDisplayData::phasePowers()
{
    TMainForm &m = f->form();
    // 20 is 4 + 16, the bits of phases 1 and 3 on a P1 meter.
    f->AddDevice(u"HWE-P1"_s, 20); // phases 1 and 3 shown
    f->BasicInfo(u"HWE-P1"_s);
    // The reply and the options cross on purpose: phase 2 is in the reply but not shown, while
    // phase 3 is shown but has no key in the reply.
    f->Data(Json({{u"active_power_w"_s, u"-543"_s},
                  {u"active_power_l1_w"_s, u"-676"_s},
                  {u"active_power_l2_w"_s, u"133"_s}}));
    QCOMPARE(m.Label17->text(), Loc(u"⬆ 676.000 Watt"_s));
    QCOMPARE(m.Label17->Color(), Green);
    QCOMPARE(m.Label18->text(), u"-"_s); // its group is hidden
    // A shown phase whose key is absent reports the error instead of keeping the dash.
    QCOMPARE(m.Label19->text(), u"error"_s);
}

// Traced for the first row: export 20 - 15 = 5, import 1000.5 - 1000 = 0.5, net 0.5 - 5 = -4.5.
// Revenue is written as a negative cost, 5 x 0.10 = -0.50; use costs 0.5 x 0.30 = 0.15; together
// that makes -0.35.
void TestDisplayData::tariffOne_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QStringList>("texts"); // Label3, Label4, Label22, Label43, Label45, Label39

    QTest::newRow("relative to the start readings")
        << false
        << QStringList{Loc(u"⬆ 5.000 kWh"_s), Loc(u"⬇ 0.500 kWh"_s), Loc(u"Totaal: -4.500 kWh"_s),
                       Loc(u"€ -0.50"_s), Loc(u"€ 0.15"_s), Loc(u"€ -0.35"_s)};
    // Ticking the box changes the amounts as well as the readings: 20 x 0.10 = 2.00 and 1000.5 x
    // 0.30 = 300.15, which leaves 298.15.
    QTest::newRow("plain meter readings")
        << true
        << QStringList{Loc(u"⬆ 20.000 kWh"_s), Loc(u"⬇ 1000.500 kWh"_s), Loc(u"Totaal: 980.500 kWh"_s),
                       Loc(u"€ -2.00"_s), Loc(u"€ 300.15"_s), Loc(u"€ 298.15"_s)};
}

void TestDisplayData::tariffOne()
{
    QFETCH(bool, plain);
    QFETCH(QStringList, texts);
    TMainForm &m = f->form();
    // The slots are filled before BasicInfo, because that step decides from them whether the start
    // readings box and the price labels are shown.
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, 0);
    d->Offset[Slot::ExportStartT1] = 15;
    d->Offset[Slot::ImportStartT1] = 1000;
    d->Offset[Slot::ExportPriceT1] = 0.10;
    d->Offset[Slot::ImportPriceT1] = 0.30;
    f->BasicInfo(u"HWE-P1"_s);
    // The box appears because at least one start reading is not zero; without it the user could
    // not switch to plain readings.
    QVERIFY(Shown(m.CheckBox1));
    m.CheckBox1->setChecked(plain);
    f->Data(Json({{u"total_power_import_t1_kwh"_s, u"1000.5"_s},
                  {u"total_power_export_t1_kwh"_s, u"20"_s},
                  {u"active_power_w"_s, u"10"_s}}));
    QCOMPARE((QStringList{m.Label3->text(), m.Label4->text(), m.Label22->text(), m.Label43->text(),
                          m.Label45->text(), m.Label39->text()}),
             texts);
}

void TestDisplayData::tariffTwoAndTotals_data()
{
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QStringList>("texts"); // Label15, Label13, Label23, Label24, Label38, Label44, Label46
    QTest::addColumn<QString>("total");     // Label41, empty when hidden

    QTest::newRow("tariff 2 shown")
        << 2u
        << QStringList{Loc(u"⬆ 2.000 kWh"_s), Loc(u"⬇ 10.000 kWh"_s), Loc(u"Totaal: 8.000 kWh"_s),
                       Loc(u"Totaal: 3.500 kWh"_s), Loc(u"€ 1.90"_s), Loc(u"€ -0.10"_s),
                       Loc(u"€ 2.00"_s)}
        << Loc(u"€ 1.55"_s);
    // Hidden tariff 2: its labels keep the reset's texts and the total cost
    // stays hidden rather than showing a figure nobody fills.
    QTest::newRow("tariff 2 hidden")
        << 0u << QStringList{u"-"_s, u"-"_s, u"0"_s, u"-"_s, u"€ 0,00"_s, u"€ 0,00"_s, u"€ 0,00"_s}
        << QString();
}

// Both rows use the same slots and the same reply and differ in one option bit, so a difference in
// the labels can come from nothing but that option.
void TestDisplayData::tariffTwoAndTotals()
{
    QFETCH(uint, optie);
    QFETCH(QStringList, texts);
    QFETCH(QString, total);
    TMainForm &m = f->form();
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, optie);
    d->Offset[Slot::ExportStartT1] = 15;
    d->Offset[Slot::ImportStartT1] = 1000;
    d->Offset[Slot::ExportPriceT1] = 0.10;
    d->Offset[Slot::ImportPriceT1] = 0.30;
    d->Offset[Slot::ExportStartT2] = 2;
    d->Offset[Slot::ImportStartT2] = 500;
    d->Offset[Slot::ExportPriceT2] = 0.05;
    d->Offset[Slot::ImportPriceT2] = 0.20;
    f->BasicInfo(u"HWE-P1"_s);
    // The tariff 2 keys are in the reply even when the tariff is hidden, so the dashes in that row
    // do not come from missing keys.
    f->Data(Json({{u"total_power_import_t1_kwh"_s, u"1000.5"_s},
                  {u"total_power_import_t2_kwh"_s, u"510"_s},
                  {u"total_power_export_t1_kwh"_s, u"20"_s},
                  {u"total_power_export_t2_kwh"_s, u"4"_s},
                  {u"active_power_w"_s, u"10"_s}}));
    QCOMPARE((QStringList{m.Label15->text(), m.Label13->text(), m.Label23->text(), m.Label24->text(),
                          m.Label38->text(), m.Label44->text(), m.Label46->text()}),
             texts);
    // Visibility is checked in both rows, the text only where the label is shown.
    QCOMPARE(Shown(m.Label41), !total.isEmpty());
    if (!total.isEmpty())
        QCOMPARE(m.Label41->text(), total);
}

// A label finds its line by key once and then reads by position. This test pins down both halves:
// what a changed member order does within a connection, and that a new basic info reply clears the
// binding.
void TestDisplayData::staleOrderKeepsLines()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, 0);
    f->BasicInfo(u"HWE-P1"_s);
    const Members first{{u"active_power_w"_s, u"-100"_s},
                        {u"total_power_import_t1_kwh"_s, u"10"_s},
                        {u"total_power_export_t1_kwh"_s, u"2"_s}};
    const Members second{{u"active_power_w"_s, u"-200"_s},
                         {u"total_power_import_t1_kwh"_s, u"11"_s},
                         {u"total_power_export_t1_kwh"_s, u"3"_s}};
    f->Data(Json(first));
    QCOMPARE(m.Label2->text(), Loc(u"⬆ 100.000 Watt"_s));

    // The same members in reverse order are read at the lines bound first.
    f->Data(ReversedJson(second));
    QCOMPARE(m.Label2->Tag, 0);
    QCOMPARE(m.Label2->text(), Loc(u"⬇ 3.000 Watt"_s));
    QCOMPARE(m.Label4->text(), Loc(u"⬇ 11.000 kWh"_s));
    QCOMPARE(m.Label3->text(), Loc(u"⬆ -200.000 kWh"_s));

    // The next connect binds afresh.
    f->BasicInfo(u"HWE-P1"_s);
    f->Data(ReversedJson(second));
    QCOMPARE(m.Label2->text(), Loc(u"⬆ 200.000 Watt"_s));
    QCOMPARE(m.Label3->text(), Loc(u"⬆ 3.000 kWh"_s));
}

// A counter up to RefreshAbove just goes up by one. Above it, gas and WiFi are refreshed and the
// counter restarts at CountStart + 1, as the refreshing reply counts as the first of the new
// round. Starting from 1, the replies at 1 to 4 pass and the one at 5 refreshes.
void TestDisplayData::gasEveryFifthReply_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<int>("counterAfter");

    const int start = PollState::CountStart;
    const int last = PollState::RefreshAbove;
    QTest::newRow("0") << start << false << start + 1;
    QTest::newRow("4") << last << false << last + 1;
    QTest::newRow("5") << last + 1 << true << start + 1;
    // Stopped and Connecting both lie above the limit, so the first reply after a stop or a
    // connect fills the gas and WiFi labels at once.
    QTest::newRow("after a stop (10)") << PollState::Stopped << true << start + 1;
    QTest::newRow("after a connect (30)") << PollState::Connecting << true << start + 1;
}

void TestDisplayData::gasEveryFifthReply()
{
    QFETCH(int, counter);
    QFETCH(bool, refreshed);
    QFETCH(int, counterAfter);
    TMainForm &m = f->form();
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, 32);
    // The fixture's reading is 2569.646. Less the start of 2500 that is 69.646, which costs 69.646
    // x 1.25 = 87.06, and less the reference of 2560 it is 9.646.
    d->Offset[Slot::GasStart] = 2500;
    d->Offset[Slot::GasPrice] = 1.25;
    d->Offset[Slot::ReferenceMoment] = Today();
    d->Offset[Slot::ReferenceGas] = 2560;
    f->BasicInfo(u"HWE-P1"_s);
    m.Timer1->Tag = counter;
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data.json"_s));

    const QStringList texts{m.Label20->text(), m.Label21->text(), m.Label40->text(), m.Label47->text()};
    // Without a refresh the gas labels keep their earlier texts, although the reply holds a gas
    // reading.
    if (refreshed)
        QCOMPARE(texts, (QStringList{Loc(u"69.646 M³"_s), u"14:00:10  06-06-2021"_s,
                                     Loc(u"€ 87.06"_s), Loc(u"9.646 M³"_s)}));
    else
        QCOMPARE(texts, (QStringList{u"-"_s, u"-"_s, u"€ 0,00"_s, QString()}));
    // The WiFi line follows the same counter as the gas labels.
    QCOMPARE(m.Label11->text().startsWith(u"WiFi My Wi-Fi (100%)"_s), refreshed);
    QCOMPARE(m.Timer1->Tag, counterAfter);
}

void TestDisplayData::gasReadingShownPlain()
{
    TMainForm &m = f->form();
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, 32);
    d->Offset[Slot::GasStart] = 2500;
    d->Offset[Slot::GasPrice] = 1.25;
    d->Offset[Slot::ReferenceMoment] = Today();
    d->Offset[Slot::ReferenceGas] = 2560;
    f->BasicInfo(u"HWE-P1"_s);
    // Ticked after BasicInfo, because ResetDisplay clears this box. Reading and cost then use the
    // full 2569.646, so 2569.646 x 1.25 = 3212.06, while Label47 still counts from the reference.
    m.CheckBox1->setChecked(true);
    m.Timer1->Tag = PollState::Stopped;
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data.json"_s));
    QCOMPARE(m.Label20->text(), Loc(u"2569.646 M³"_s));
    QCOMPARE(m.Label40->text(), Loc(u"€ 3212.06"_s));
    QCOMPARE(m.Label47->text(), Loc(u"9.646 M³"_s));
}

// Without the gas reading its time is not shown either, even though the timestamp is in the reply.
// The Tag stays -1, so the label is still unbound and the key is looked up again at the next
// refresh.
void TestDisplayData::missingGasKey()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, 32);
    f->BasicInfo(u"HWE-P1"_s);
    m.Timer1->Tag = PollState::Stopped;
    f->Data(Json({{u"active_power_w"_s, u"5"_s}, {u"gas_timestamp"_s, u"230815143000"_s}}));
    QCOMPARE(m.Label20->text(), u"error"_s);
    QCOMPARE(m.Label21->text(), u"-"_s);
    QCOMPARE(m.Label20->Tag, -1);

    // The key turns up in a later reply: the labels bind.
    m.Timer1->Tag = PollState::Stopped;
    f->Data(Json({{u"active_power_w"_s, u"5"_s},
                  {u"gas_timestamp"_s, u"230815143000"_s},
                  {u"total_gas_m3"_s, u"12.5"_s}}));
    QCOMPARE(m.Label20->text(), Loc(u"12.500 M³"_s));
    // The timestamp is read as year, month, day, hour, minute and second, two digits each:
    // 230815143000 is 14:30:00 on 15-08-2023.
    QCOMPARE(m.Label21->text(), u"14:30:00  15-08-2023"_s);
}

void TestDisplayData::nextPoll_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QString>("label2");

    QTest::newRow("data reply") << 2 << 0 << true << u"⬇ 0.000 Watt"_s;
    // Another result code leaves the readings alone, so Label2 keeps its dash, yet the next poll
    // is still set up.
    QTest::newRow("other result: only the poll") << 4 << 0 << true << u"-"_s;
    // The reply is still shown and counted here; the timer is the one thing that stays off.
    QTest::newRow("settings page shown: no poll") << 2 << 3 << false << u"⬇ 0.000 Watt"_s;
}

void TestDisplayData::nextPoll()
{
    QFETCH(int, code);
    QFETCH(int, page);
    QFETCH(bool, armed);
    QFETCH(QString, label2);
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, 0);
    f->BasicInfo(u"HWE-P1"_s);
    {
        // Blocks the signals of the page change, so the handlers connected to it do not run and
        // cannot touch the timer. The block ends with this scope, before the reply arrives.
        const QSignalBlocker quiet(m.PageControl1);
        m.PageControl1->setCurrentIndex(page);
    }
    m.NumberBox11->SetValue(750);
    m.Timer1->Tag = PollState::CountStart + 2;
    // The reply is put in place and DisplayData called by hand, so that the row can choose the
    // result code.
    f->Reply(code, Json({{u"active_power_w"_s, u"0"_s}}));
    m.DisplayData();
    QCOMPARE(m.Timer1->Enabled(), armed);
    // Stopped as soon as it has been checked, so no real poll can go off during the remaining
    // checks.
    m.Timer1->SetEnabled(false);
    QCOMPARE(m.Timer1->interval(), 750);
    // The counter goes up in all three rows, also for the other result and when the timer is not
    // armed.
    QCOMPARE(m.Timer1->Tag, PollState::CountStart + 3);
    QCOMPARE(m.Label2->text(), Loc(label2));
}
// Creates the application object that widgets need before the test class is run. The test slots
// run in the order of their declaration.
QTEST_MAIN(TestDisplayData)
#include "test_displaydata.moc"
