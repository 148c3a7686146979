// The start readings page with a device in the list but nothing on the
// line: showing the slots, editing, saving, the number format, and a reply
// of current readings put in the mailbox.
#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include "engine/mailbox.h"
#include "pageform.h"
#include "startreadings/startslots.h"
#include "store/device.h"
#include "store/devicefile.h"
#include "testsupport.h"

using TestSupport::Loc;

namespace {

// Within a few seconds of now.
bool IsNow(double slot)
{
    // An unreadable slot gives an invalid date and so false. secsTo is signed, and qAbs accepts a
    // stamp on either side of the current time.
    const QDateTime at = SlotToDateTime(slot);
    return at.isValid() && qAbs(at.secsTo(QDateTime::currentDateTime())) <= 5;
}

const double Jan10 = DateTimeToSlot(QDateTime(QDate(2020, 1, 10), QTime(8, 0)));

} // namespace

// Qt Test runs init() and cleanup() around each data row, so a row starts with a new form and an
// empty device list. A test then adds its meter, sets which groups are visible and switches to the
// start readings page. That order matters, because the switch is what fills the boxes from the
// device.
class TestStartPage : public QObject
{
    Q_OBJECT

private slots:
    // Paths taken from QStandardPaths now point at test locations, so a device file saved through
    // them stays out of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup() { m_page.reset(); }

    void emptyDeviceList();
    void showDevice_data();
    void showDevice();
    void numberFormat_data();
    void numberFormat();
    void leavingEditedBoxStampsDate_data();
    void leavingEditedBoxStampsDate();
    void saveSkipsHiddenGroups_data();
    void saveSkipsHiddenGroups();
    void readingsReply_data();
    void readingsReply();
    void takeButtonsIdle_data();
    void takeButtonsIdle();

private:
    // A P1 meter with slot n = n + 1 for the readings and prices, tariff 1
    // dated 10 January 2020, the other dates unset.
    TAdevice *AddMeter();
    // The boxes in the order of their numbers, which is not the order of the slots: NumberBox3
    // belongs to slot 5 and NumberBox6 to slot 2.
    QList<TNumberBox *> Boxes();

    std::unique_ptr<PageForm> m_page;
};

void TestStartPage::init()
{
    m_page = std::make_unique<PageForm>();
    // When this check fails, Qt Test skips the test function, so no test runs on a form that did
    // not start.
    QVERIFY(m_page->Start());
}

TAdevice *TestStartPage::AddMeter()
{
    TAdevice *d = m_page->AddDevice(QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.9"));
    // Slots 4, 9 and 12 are left out because they hold dates. The values all differ, so a box
    // filled from the wrong slot shows up: NumberBox6 must read 3, from slot 2.
    for (int slot : {0, 1, 2, 3, 5, 6, 7, 8, 10, 11})
        d->Offset[size_t(slot)] = slot + 1;
    d->Offset[Slot::DateT1] = Jan10;
    return d;
}

QList<TNumberBox *> TestStartPage::Boxes()
{
    TMainForm &f = m_page->form();
    return {f.NumberBox1, f.NumberBox2, f.NumberBox3, f.NumberBox4, f.NumberBox5,
            f.NumberBox6, f.NumberBox7, f.NumberBox8, f.NumberBox9, f.NumberBox10};
}

void TestStartPage::emptyDeviceList()
{
    TMainForm &f = m_page->form();
    // Boxes and labels are first put in the opposite state of what is expected. The zeros and
    // hidden labels checked below can then only come from opening the page.
    for (TNumberBox *b : Boxes()) {
        b->SetValue(5);
        b->Modified = true;
    }
    for (TLabel *l : {f.Label32, f.Label33, f.Label34})
        l->show();

    // Changing the tab is the only trigger the test gives. The page has to clear itself in
    // response.
    f.PageControl1->setCurrentIndex(TMainForm::StartReadingsPage);

    QVERIFY(!f.TabSheet2->isEnabled());
    for (TNumberBox *b : Boxes()) {
        QCOMPARE(b->Value(), 0.0);
        QVERIFY(!b->Modified);
    }
    for (TLabel *l : {f.Label32, f.Label33, f.Label34})
        QVERIFY(!Shown(l));
    QVERIFY(!f.Button7->isEnabled());
}

void TestStartPage::showDevice_data()
{
    QTest::addColumn<bool>("tariff2");
    QTest::addColumn<bool>("gas");
    QTest::newRow("tariff 1 only") << false << false;
    QTest::newRow("both tariffs") << true << false;
    QTest::newRow("tariffs and gas") << true << true;
}

void TestStartPage::showDevice()
{
    QFETCH(bool, tariff2);
    QFETCH(bool, gas);
    TMainForm &f = m_page->form();
    TAdevice *d = AddMeter();
    // The gas date is set in every row. Without the gas group Label34 must therefore stay hidden
    // because the group is hidden, not for want of a date.
    d->Offset[Slot::GasDate] = Jan10 + 1;
    // Visibility has to be settled before the page opens, since filling looks at it to decide
    // which boxes get their slot value.
    f.GroupBox9->setVisible(tariff2);
    f.GroupBox10->setVisible(gas);
    // Disabled by hand, so that the check after the switch proves that opening the page with a
    // device enables it.
    f.TabSheet2->setEnabled(false);

    f.PageControl1->setCurrentIndex(TMainForm::StartReadingsPage);

    QVERIFY(f.TabSheet2->isEnabled());
    const QList<std::pair<TNumberBox *, int>> shown{{f.NumberBox1, 0}, {f.NumberBox2, 1},
                                                    {f.NumberBox6, 2}, {f.NumberBox7, 3}};
    for (const auto &[box, slot] : shown)
        QCOMPARE(box->Value(), double(slot + 1));
    const QList<std::pair<TNumberBox *, int>> t2{{f.NumberBox3, 5}, {f.NumberBox4, 6},
                                                 {f.NumberBox8, 7}, {f.NumberBox9, 8}};
    // A hidden group shows 0 although its slots are filled: NumberBox3 reads 6 from slot 5 when
    // tariff 2 is visible, and 0 when it is not.
    for (const auto &[box, slot] : t2)
        QCOMPARE(box->Value(), tariff2 ? double(slot + 1) : 0.0);
    QCOMPARE(f.NumberBox5->Value(), gas ? 11.0 : 0.0);
    QCOMPARE(f.NumberBox10->Value(), gas ? 12.0 : 0.0);

    QVERIFY(Shown(f.Label32));
    QCOMPARE(f.Label32->text(), d->TimeStamp(Slot::DateT1));
    QVERIFY(!Shown(f.Label33)); // slot 9 holds no date
    QCOMPARE(Shown(f.Label34), gas);
    if (gas)
        QCOMPARE(f.Label34->text(), d->TimeStamp(Slot::GasDate));
    // Filling the boxes is no edit.
    QVERIFY(!f.Button7->isEnabled());
    for (TNumberBox *b : Boxes())
        QVERIFY(!b->Modified);
}

void TestStartPage::numberFormat_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Readings take three decimals and prices five, padded with zeros and without a thousands
    // separator: 42 becomes 42.000 and -1234.5 becomes -1234.50000.
    QTest::newRow("reading") << QStringLiteral("NumberBox1") << 1234567.891 << QStringLiteral("1234567.891");
    QTest::newRow("reading, whole") << QStringLiteral("NumberBox5") << 42.0 << QStringLiteral("42.000");
    QTest::newRow("price") << QStringLiteral("NumberBox6") << 0.12345 << QStringLiteral("0.12345");
    QTest::newRow("negative price") << QStringLiteral("NumberBox10") << -1234.5 << QStringLiteral("-1234.50000");
}

void TestStartPage::numberFormat()
{
    QFETCH(QString, box);
    QFETCH(double, value);
    QFETCH(QString, text);
    // The lookup goes by object name and gives null for an unknown one, hence the check before b
    // is used.
    auto *b = m_page->form().findChild<TNumberBox *>(box);
    QVERIFY(b);
    b->SetValue(value);
    QCOMPARE(b->text(), Loc(text));
}

void TestStartPage::leavingEditedBoxStampsDate_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("dateLabel");
    QTest::addColumn<int>("dateSlot");
    QTest::addColumn<bool>("typed");
    // One box from each group, paired with the label and date slot of that group. The last row
    // enters and leaves a box without typing, which must not count as an edit.
    QTest::newRow("tariff 1 export typed") << QStringLiteral("NumberBox1") << QStringLiteral("Label32") << Slot::DateT1 << true;
    QTest::newRow("tariff 2 price typed") << QStringLiteral("NumberBox9") << QStringLiteral("Label33") << Slot::DateT2 << true;
    QTest::newRow("gas typed") << QStringLiteral("NumberBox5") << QStringLiteral("Label34") << Slot::GasDate << true;
    QTest::newRow("tariff 1 export only visited") << QStringLiteral("NumberBox1") << QStringLiteral("Label32") << Slot::DateT1 << false;
}

void TestStartPage::leavingEditedBoxStampsDate()
{
    QFETCH(QString, box);
    QFETCH(QString, dateLabel);
    QFETCH(int, dateSlot);
    QFETCH(bool, typed);
    TMainForm &f = m_page->form();
    // Not AddMeter(): the slots have to start at 0 here, so that the date label begins hidden and
    // any stamp or early save is visible.
    TAdevice *d = m_page->AddDevice(QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.9"));
    // A widget inside a hidden group cannot take the focus, so both groups are shown for the rows
    // that use them.
    f.GroupBox9->show();
    f.GroupBox10->show();
    f.PageControl1->setCurrentIndex(TMainForm::StartReadingsPage);
    f.activateWindow();
    // Keyboard focus is only given to widgets of the active window. Without this wait hasFocus()
    // below could stay false.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    auto *b = f.findChild<TNumberBox *>(box);
    auto *label = f.findChild<TLabel *>(dateLabel);
    QVERIFY(b && label);
    QVERIFY(!Shown(label));

    b->setFocus();
    QTRY_VERIFY(b->hasFocus());
    if (typed) {
        // The typed text has to replace what the box shows; otherwise 12.5 would be inserted into
        // the existing number.
        b->selectAll();
        QTest::keyClicks(b, Loc(QStringLiteral("12.5")));
        // The value follows the typing, before the box is left. Only the date waits for the focus
        // to go.
        QCOMPARE(b->Value(), 12.5);
        QVERIFY(f.Button7->isEnabled());
    }
    // Focus moves on to the next control.
    f.Button7->setEnabled(true);
    // A disabled button refuses the focus. In the row without typing nothing has enabled it, so
    // the line above does that first.
    f.Button7->setFocus();
    QTRY_VERIFY(!b->hasFocus());

    if (typed) {
        QVERIFY(IsNow(d->Offset[size_t(dateSlot)]));
        QVERIFY(Shown(label));
        QCOMPARE(label->text(), d->TimeStamp(dateSlot));
        // Leaving the box uses up the edit: with Modified cleared, the date already stands in the
        // device while the reading is still only in the box.
        QVERIFY(!b->Modified);
    } else {
        QCOMPARE(d->Offset[size_t(dateSlot)], 0.0);
        QVERIFY(!Shown(label));
    }
    // The readings themselves wait for "Bewaar Gegevens".
    for (int slot : {0, 1, 2, 3, 5, 6, 7, 8, 10, 11})
        QCOMPARE(d->Offset[size_t(slot)], 0.0);
}

void TestStartPage::saveSkipsHiddenGroups_data()
{
    QTest::addColumn<bool>("tariff2");
    QTest::addColumn<bool>("gas");
    QTest::newRow("tariff 2 hidden") << false << true;
    QTest::newRow("gas hidden") << true << false;
    QTest::newRow("all shown") << true << true;
}

void TestStartPage::saveSkipsHiddenGroups()
{
    QFETCH(bool, tariff2);
    QFETCH(bool, gas);
    TMainForm &f = m_page->form();
    TAdevice *d = AddMeter();
    f.GroupBox9->setVisible(tariff2);
    f.GroupBox10->setVisible(gas);
    // The page is opened before the boxes get their values, because filling it would overwrite
    // them.
    f.PageControl1->setCurrentIndex(TMainForm::StartReadingsPage);
    // Every box, hidden or not, now holds 100 + its slot.
    const QList<std::pair<TNumberBox *, int>> all{
        {f.NumberBox1, 0}, {f.NumberBox2, 1}, {f.NumberBox6, 2}, {f.NumberBox7, 3},
        {f.NumberBox3, 5}, {f.NumberBox4, 6}, {f.NumberBox8, 7}, {f.NumberBox9, 8},
        {f.NumberBox5, 10}, {f.NumberBox10, 11}};
    for (const auto &[box, slot] : all)
        box->SetValue(100 + slot);
    // Setting a value after the page was filled counts as an edit and enables the button, but
    // SaveParam stays false until the click.
    QVERIFY(f.Button7->isEnabled());
    QVERIFY(!f.SaveParam);

    QTest::mouseClick(f.Button7, Qt::LeftButton);

    for (const auto &[box, slot] : all) {
        // Slots 0 to 3 are tariff 1 and are saved in every row; 5 to 8 and 10 to 11 depend on
        // their group. With tariff 2 hidden and gas shown, slot 6 keeps 7 while slot 11 becomes
        // 111.
        const bool saved = slot <= 3 || (slot <= 8 && tariff2) || (slot >= 10 && gas);
        QCOMPARE(d->Offset[size_t(slot)], saved ? 100.0 + slot : slot + 1.0);
    }
    QCOMPARE(d->Offset[Slot::DateT1], Jan10); // dates are not saved by the button
    QVERIFY(!f.Button7->isEnabled());
    QVERIFY(f.SaveParam);
    // Written at once, not only at close.
    const DeviceFileData kept = ReadDeviceFile(DeviceFilePath(false));
    // This also guards the next line: a failed QCOMPARE returns from the test, so front() is never
    // called on an empty list.
    QCOMPARE(kept.devices.size(), size_t(1));
    QCOMPARE(kept.devices.front().Offset[0], 100.0);
}

void TestStartPage::readingsReply_data()
{
    // A reply has one "name;value" pair per line. The overall import of 100.5 appears in no
    // expected result, so a mix-up with the tariff 1 or 2 import would be noticed.
    const QStringList full{QStringLiteral("total_power_import_kwh;100.5"),
                           QStringLiteral("total_power_import_t1_kwh;10830.511"),
                           QStringLiteral("total_power_import_t2_kwh;2948.827"),
                           QStringLiteral("total_power_export_t1_kwh;1.5"),
                           QStringLiteral("total_power_export_t2_kwh;0.25"),
                           QStringLiteral("total_gas_m3;2569.646")};
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("meter");
    // Expected values of NumberBox1..5; NaN: the box keeps its slot value.
    QTest::addColumn<QList<double>>("boxes");
    QTest::addColumn<int>("stampedSlot"); // -1: no date changes
    const double keep = qQNaN();

    const int readings = ResultCode::CurrentReadings;
    // Export goes to the first box of a tariff and import to the second, so 1.5 lands in
    // NumberBox1 and 10830.511 in NumberBox2. The other groups stay as they are, although the
    // reply has values for them too.
    QTest::newRow("tariff 1") << full << readings << StartGroup::Tariff1
                              << QList<double>{1.5, 10830.511, keep, keep, keep} << Slot::DateT1;
    QTest::newRow("tariff 2") << full << readings << StartGroup::Tariff2
                              << QList<double>{keep, keep, 0.25, 2948.827, keep} << Slot::DateT2;
    QTest::newRow("gas") << full << readings << StartGroup::Gas
                         << QList<double>{keep, keep, keep, keep, 2569.646} << Slot::GasDate;
    // The export line is absent, and its box becomes 0 instead of keeping the 1 from slot 0. The
    // date is stamped all the same.
    QTest::newRow("member missing")
        << QStringList{QStringLiteral("total_power_import_t1_kwh;7.5")} << readings << StartGroup::Tariff1
        << QList<double>{0, 7.5, keep, keep, keep} << Slot::DateT1;
    QTest::newRow("not a readings reply") << full << ResultCode::None << StartGroup::Tariff1
                                          << QList<double>{keep, keep, keep, keep, keep} << -1;
}

void TestStartPage::readingsReply()
{
    QFETCH(QStringList, lines);
    QFETCH(int, tag);
    QFETCH(int, meter);
    QFETCH(QList<double>, boxes);
    QFETCH(int, stampedSlot);
    TMainForm &f = m_page->form();
    TAdevice *d = AddMeter();
    f.GroupBox9->show();
    f.GroupBox10->show();
    f.PageControl1->setCurrentIndex(TMainForm::StartReadingsPage);
    // A copy, not a reference, so it still holds the old slots after the call below has changed
    // the device.
    const auto before = d->Offset;
    f.ActieOK = false; // as after the question was answered
    // The mailbox is filled by hand in place of a device's answer. Lines and tag must both be
    // there before TakeCurrentReadings(), which goes by them.
    f.ResultMailbox->SetLines(lines);
    f.ResultMailbox->SetTag(tag);

    f.TakeCurrentReadings(meter);

    const QList<TNumberBox *> readingBoxes{f.NumberBox1, f.NumberBox2, f.NumberBox3, f.NumberBox4,
                                           f.NumberBox5};
    const QList<int> readingSlots{0, 1, 5, 6, 10};
    for (qsizetype i = 0; i < readingBoxes.size(); ++i) {
        // NaN is unequal to everything, itself included, so it has to be tested with qIsNaN. In
        // the tariff 1 row NumberBox3 is expected to show 6, the old value of slot 5.
        const double expected = qIsNaN(boxes[i]) ? before[size_t(readingSlots[i])] : boxes[i];
        QCOMPARE(readingBoxes[i]->Value(), expected);
    }
    // Only the date goes straight into the device. The new readings stay in the boxes until they
    // are saved, so the other slots must equal the copy.
    for (int slot = 0; slot < TAdevice::SlotCount; ++slot) {
        if (slot == stampedSlot)
            QVERIFY(IsNow(d->Offset[size_t(slot)]));
        else
            QCOMPARE(d->Offset[size_t(slot)], before[size_t(slot)]);
    }
    const QList<std::pair<TLabel *, int>> dates{{f.Label32, 4}, {f.Label33, 9}, {f.Label34, 12}};
    for (const auto &[label, slot] : dates) {
        // Label32 shows in every row because AddMeter() dated tariff 1. The other two appear only
        // when their own group was stamped.
        QCOMPARE(Shown(label), d->Offset[size_t(slot)] > 0);
        if (Shown(label))
            QCOMPARE(label->text(), d->TimeStamp(slot));
    }
    QCOMPARE(f.SaveParam, stampedSlot >= 0);
    QCOMPARE(f.Button7->isEnabled(), stampedSlot >= 0);
    // Released in every row, also when the tag was not that of a readings reply; left false, it
    // would keep the take buttons idle.
    QVERIFY(f.ActieOK);
}

void TestStartPage::takeButtonsIdle_data()
{
    QTest::addColumn<bool>("withDevice");
    QTest::addColumn<bool>("busy");
    QTest::newRow("no device in the list") << false << false;
    QTest::newRow("another command under way") << true << true;
}

void TestStartPage::takeButtonsIdle()
{
    QFETCH(bool, withDevice);
    QFETCH(bool, busy);
    TMainForm &f = m_page->form();
    if (withDevice)
        AddMeter();
    f.PageControl1->setCurrentIndex(TMainForm::StartReadingsPage);
    // Enabled by hand, since opening the page with an empty list disables it. The handler itself
    // then has to decide to do nothing.
    f.TabSheet2->setEnabled(true);
    f.ActieOK = !busy;
    // Set up before the click, because a modal question would otherwise block the test. An empty
    // Texts() afterwards means that nothing was asked.
    TestSupport::ModalAnswerer answerer({QMessageBox::Yes});

    f.SpeedButton1Click(f.SpeedButton1);

    QVERIFY(answerer.Texts().isEmpty());
    QCOMPARE(f.ActieOK, !busy);
    QCOMPARE(f.LastResult, quint32(ResultCode::None));
}

// The form consists of widgets, so the test needs the QApplication this macro creates. The moc
// file is included below it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestStartPage)
#include "test_startpage.moc"
