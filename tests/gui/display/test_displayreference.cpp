// The daily reference the figures since it count from, and the mini
// display, which alone is fed while the window is minimised.
#include <QDateTime>
#include <QStandardPaths>
#include <QTest>

#include "app/monform.h"
#include "displayform.h"
#include "engine/mailbox.h"
#include "store/device.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;
using TestSupport::Loc;

namespace {

const QColor Green(0, 128, 0);

// Gives a time of the current day in the form the Offset slots hold, a double. The default is one
// second past midnight.
double Today(int h = 0, int m = 0, int s = 1)
{
    return DateTimeToSlot(QDateTime(QDate::currentDate(), QTime(h, m, s)));
}

} // namespace

// Two flags carry the reference logic. InitDagwaarde asks the next data reply to check the stored
// reference moment, and SaveParam reports that the slots were changed and need saving. The tests
// set both before a reply and read them after it, along with the slots and labels.
class TestDisplayReference : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void referenceOnFirstReply_data();
    void referenceOnFirstReply();
    void referenceKeptToday();
    void referenceRenewedAfterMidnight();
    void miniDisplayHint_data();
    void miniDisplayHint();
    void minimisedFeedsMiniDisplay_data();
    void minimisedFeedsMiniDisplay();
    void minimisedWithoutMiniDisplay();

private:
    void Minimise();
    std::unique_ptr<DisplayForm> f;
};

void TestDisplayReference::init()
{
    QStandardPaths::setTestModeEnabled(true);
    f = std::make_unique<DisplayForm>();
    QVERIFY(f->Start());
}

void TestDisplayReference::cleanup()
{
    f.reset();
}

// Returns once the mini display has appeared, which may take some rounds of the event loop. A
// failed check leaves just this helper; the calling test is marked as failed but runs on.
void TestDisplayReference::Minimise()
{
    f->form().setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(f->form().MonForm->isVisible());
    QVERIFY(f->form().IsMinimised());
}

void TestDisplayReference::referenceOnFirstReply_data()
{
    QTest::addColumn<uint>("optie");
    QTest::addColumn<double>("gasReference");

    // 7 is the value put into the gas slot beforehand. Without the gas option (32) the reply must
    // not overwrite it.
    QTest::newRow("gas hidden: its reference stays") << 0u << 7.0;
    QTest::newRow("gas shown") << 32u << 2569.646;
}

void TestDisplayReference::referenceOnFirstReply()
{
    QFETCH(uint, optie);
    QFETCH(double, gasReference);
    TMainForm &m = f->form();
    QVERIFY(m.InitDagwaarde);
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, optie);
    d->Offset[Slot::ReferenceGas] = 7;
    m.ComboBox2->setCurrentIndex(1);
    f->BasicInfo(u"HWE-P1"_s);
    // Cleared after the setup calls, so that finding it set later can only come from the data
    // reply.
    m.SaveParam = false;
    // The window is a second wider on both sides, as the moment passes through a double and may
    // come back slightly rounded.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data_minimal.json"_s));

    const QDateTime taken = SlotToDateTime(d->Offset[Slot::ReferenceMoment]);
    QVERIFY(taken >= before && taken <= QDateTime::currentDateTime().addSecs(1));
    QCOMPARE(d->Offset[Slot::ReferenceImportT1], 10830.511);
    QCOMPARE(d->Offset[Slot::ReferenceImportT2], 2948.827);
    QCOMPARE(d->Offset[Slot::ReferenceExportT1], 1285.951);
    QCOMPARE(d->Offset[Slot::ReferenceExportT2], 2876.51);
    QCOMPARE(d->Offset[Slot::ReferenceGas], gasReference);
    QVERIFY(m.SaveParam);
    QVERIFY(!m.InitDagwaarde);
    // The readings have just become the reference, so the difference is 0.
    QCOMPARE(m.Label52->text(), Loc(u"0.00 kWh"_s));
    QCOMPARE(m.Label52->toolTip(), u"Verbruikt sinds "_s + d->TimeStamp(Slot::ReferenceMoment));
    QVERIFY(Shown(m.Label52));
    QCOMPARE(Shown(m.Label47), optie == 32u);
}

void TestDisplayReference::referenceKeptToday()
{
    TMainForm &m = f->form();
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, 0);
    // A moment within today makes the reference valid, so the check asked for by InitDagwaarde
    // clears the flag but leaves slots and SaveParam alone.
    d->Offset[Slot::ReferenceMoment] = Today(0, 0, 1);
    d->Offset[Slot::ReferenceImportT1] = 10830;
    d->Offset[Slot::ReferenceImportT2] = 2948;
    d->Offset[Slot::ReferenceExportT1] = 1285;
    d->Offset[Slot::ReferenceExportT2] = 2876;
    f->BasicInfo(u"HWE-P1"_s);
    m.SaveParam = false;
    m.InitDagwaarde = true;
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data_minimal.json"_s));
    QCOMPARE(d->Offset[Slot::ReferenceMoment], Today(0, 0, 1));
    QCOMPARE(d->Offset[Slot::ReferenceImportT1], 10830.0);
    QVERIFY(!m.SaveParam);
    QVERIFY(!m.InitDagwaarde);
    // 0.511 + 0.827 - 0.951 - 0.51
    QCOMPARE(m.Label52->text(), Loc(u"-0.12 kWh"_s));
    QCOMPARE(m.Label52->toolTip(), u"Verbruikt sinds "_s + d->TimeStamp(Slot::ReferenceMoment));
}

void TestDisplayReference::referenceRenewedAfterMidnight()
{
    TMainForm &m = f->form();
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, 0);
    // Ten seconds before midnight: it is the change of date that counts, not a full day gone by.
    const double yesterday =
        DateTimeToSlot(QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 50)));
    d->Offset[Slot::ReferenceMoment] = yesterday;
    d->Offset[Slot::ReferenceImportT1] = 10830;
    d->Offset[Slot::ReferenceImportT2] = 2948;
    d->Offset[Slot::ReferenceExportT1] = 1285;
    d->Offset[Slot::ReferenceExportT2] = 2876;
    f->BasicInfo(u"HWE-P1"_s);
    m.InitDagwaarde = false; // checked at start, before midnight
    m.SaveParam = false;

    // The first reply of the new day only notices it.
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data_minimal.json"_s));
    // With InitDagwaarde false the reply finds the old date and merely sets the flag. The figure
    // is still counted from yesterday's readings, and nothing is marked for saving yet.
    QCOMPARE(d->Offset[Slot::ReferenceMoment], yesterday);
    QVERIFY(m.InitDagwaarde);
    QVERIFY(!m.SaveParam);
    QCOMPARE(m.Label52->text(), Loc(u"-0.12 kWh"_s));

    // The second renews the reference.
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data_minimal.json"_s));
    // Now the flag is set and the date is old, so this reply's readings become the reference and
    // the figure drops to 0.
    QCOMPARE(SlotToDateTime(d->Offset[Slot::ReferenceMoment]).date(), QDate::currentDate());
    QCOMPARE(d->Offset[Slot::ReferenceImportT1], 10830.511);
    QVERIFY(m.SaveParam);
    QVERIFY(!m.InitDagwaarde);
    QCOMPARE(m.Label52->text(), Loc(u"0.00 kWh"_s));
}

void TestDisplayReference::miniDisplayHint_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("hint"); // "%1" stands for the reference moment

    QTest::newRow("no selection") << -1 << QString();
    QTest::newRow("total") << 0 << u"Totaal verbruik kWh"_s;
    QTest::newRow("since the reference") << 1 << u"kWh sinds programma start (%1)"_s;
    QTest::newRow("export since the reference") << 2 << u"kWh Export sinds programma start (%1)"_s;
    QTest::newRow("import since the reference") << 3 << u"kWh Import sinds programma start (%1)"_s;
}

void TestDisplayReference::miniDisplayHint()
{
    QFETCH(int, selection);
    QFETCH(QString, hint);
    TMainForm &m = f->form();
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, 0);
    f->BasicInfo(u"HWE-P1"_s);
    m.ComboBox2->setCurrentIndex(selection);
    m.InitDagwaarde = true;
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data_minimal.json"_s));
    // The device has no reference moment of its own, so the reply sets one; that is why the time
    // stamp is read after Data(). Hints without a placeholder skip arg(), which would print a
    // warning for them.
    QCOMPARE(m.MonForm->Label2->toolTip(), hint.contains(u"%1"_s) ? hint.arg(d->TimeStamp(Slot::ReferenceMoment)) : hint);
}

void TestDisplayReference::minimisedFeedsMiniDisplay_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("figure");

    // Start readings 0: the total is the meter's own net figure.
    QTest::newRow("no selection, as total") << -1 << Loc(u"9616.9 kWh"_s);
    QTest::newRow("total") << 0 << Loc(u"9616.9 kWh"_s);
    // Import less export since the reference: 1.338 - 1.461 = -0.123. The next two rows show the
    // parts: export 0.951 + 0.51 = 1.461 and import 0.511 + 0.827 = 1.338.
    QTest::newRow("since the reference") << 1 << Loc(u"-0.1 kWh"_s);
    QTest::newRow("export since the reference") << 2 << Loc(u"1.5 kWh"_s);
    QTest::newRow("import since the reference") << 3 << Loc(u"1.3 kWh"_s);
}

void TestDisplayReference::minimisedFeedsMiniDisplay()
{
    QFETCH(int, selection);
    QFETCH(QString, figure);
    TMainForm &m = f->form();
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, 2);
    d->Offset[Slot::ReferenceMoment] = Today(0, 0, 1);
    d->Offset[Slot::ReferenceImportT1] = 10830;
    d->Offset[Slot::ReferenceImportT2] = 2948;
    d->Offset[Slot::ReferenceExportT1] = 1285;
    d->Offset[Slot::ReferenceExportT2] = 2876;
    f->BasicInfo(u"HWE-P1"_s);
    m.ComboBox2->setCurrentIndex(selection);
    // A known starting value, so that the step of one can be checked at the end.
    m.Timer1->Tag = PollState::Stopped;
    Minimise();
    // Struck out on purpose, so that the plain font found afterwards proves that the reply has
    // restored it.
    m.MonForm->StrikeOut();

    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data_minimal.json"_s));
    QCOMPARE(m.MonForm->Label1->text(), u"⬆ 543 W"_s);
    QCOMPARE(m.MonForm->Label1->Color(), Green);
    QVERIFY(!m.MonForm->Label1->font().strikeOut());
    QVERIFY(m.MonForm->Label1->font().bold());
    QCOMPARE(m.MonForm->Label2->text(), figure);
    // The main page is left alone; the counter still advances.
    for (TLabel *l : {m.Label2, m.Label3, m.Label4, m.Label13, m.Label15, m.Label17})
        QCOMPARE(l->text(), u"-"_s);
    QCOMPARE(m.Label11->text(), u"?"_s);
    QCOMPARE(m.Timer1->Tag, PollState::Stopped + 1);
}

void TestDisplayReference::minimisedWithoutMiniDisplay()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, 0);
    f->BasicInfo(u"HWE-P1"_s);
    Minimise();
    // Minimising brings the mini display up, so it has to be hidden again afterwards. The reply
    // then has no place to show its figures: both windows keep their initial texts.
    m.MonForm->hide();
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data_minimal.json"_s));
    QCOMPARE(m.MonForm->Label1->text(), u"Hallo"_s);
    QCOMPARE(m.Label2->text(), u"-"_s);
    QVERIFY(!m.InitDagwaarde); // the reference step still ran
}
// The moc include has to follow here, as this class too is declared in the source file.
QTEST_MAIN(TestDisplayReference)
#include "test_displayreference.moc"
