// The date dialog of the start readings page: picking a day, cancelling,
// where it opens, its layout, and closing when the mouse stays away.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>

#include "pageform.h"
#include "gui/startreadings/kalender.h"
#include "store/device.h"
#include "testsupport.h"

namespace {

// The time of 08:00 lets a test see whether a pick keeps the slot's old time or stores another.
const double Jan10 = DateTimeToSlot(QDateTime(QDate(2020, 1, 10), QTime(8, 0)));
// A screen point well away from the window and the dialog.
const QPoint FarAway(2, 2);

// Runs `step` every 5 ms while a date label's click runs the dialog; the
// step gets the open dialog (or nullptr before it shows) and returns true
// when it is done. A dialog still open after 8 s is cancelled.
void WhileDialogRuns(TMainForm &f, TLabel *label, const std::function<bool(TKalender *)> &step,
                     bool viaMouse = false)
{
    // The click handler does not return until the dialog has closed, so the test cannot act on the
    // dialog after the call. A timer started beforehand does it from inside the dialog's own event
    // loop.
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    driver.setInterval(5);
    bool done = false;
    QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
        // Looked up again at each tick, because the form creates the dialog during the click and
        // lets go of it afterwards. A dialog that exists but is hidden counts as not there yet.
        TKalender *k = f.Kalender;
        if (k && !k->isVisible())
            k = nullptr;
        // Once the step has returned true it is not called again, but the timer goes on so that
        // the time limit below still holds.
        if (!done)
            done = step(k);
        if (clock.elapsed() > 8000 && f.Kalender)
            f.Kalender->reject();
    });
    driver.start();
    // The mouse route also tests that the label reacts to a click. The direct call goes to the
    // same handler, which serves all three date labels and tells them apart by its argument.
    if (viaMouse)
        QTest::mouseClick(label, Qt::LeftButton);
    else
        f.Label32Click(label);
}

// The mouse moves to a screen point and the dialog hears of it, as the
// window system tells the window the mouse is over (or was last over).
void MoveMouse(QWidget *dialog, const QPoint &global)
{
    // The cursor is moved before the event is sent, so the dialog finds the same position whether
    // it asks QCursor or reads the event. sendEvent() delivers at once, which is why the event can
    // live on the stack.
    QCursor::setPos(global);
    QMouseEvent move(QEvent::MouseMove, dialog->mapFromGlobal(QPointF(global)), QPointF(global),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &move);
}

} // namespace

// Opening a date label runs the dialog until it closes, so each test hands WhileDialogRuns() a
// step that works on the open dialog and copies what it needs into local variables. The checks
// follow once the dialog is gone. Two tests cover picking and cancelling, one the layout, and the
// last two the dialog's timing: it draws the cursor to the calendar, and closes when the mouse
// leaves after that.
class TestKalender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup() { m_page.reset(); }

    void pickKeepsTimeOfDay();
    void cancelOpensOnSlotDate_data();
    void cancelOpensOnSlotDate();
    void layout();
    void cursorJumpsThenLeavingCloses();
    void mouseInsideFromStart();

private:
    std::unique_ptr<PageForm> m_page;
    TAdevice *m_device = nullptr;
};

void TestKalender::init()
{
    m_page = std::make_unique<PageForm>();
    QVERIFY(m_page->Start());
    m_device = m_page->AddDevice(QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.9"));
    // Set before the page is opened, so that the tariff 1 label is visible and can be clicked.
    m_device->Offset[Slot::DateT1] = Jan10;
    TMainForm &f = m_page->form();
    f.GroupBox9->show();
    f.GroupBox10->show();
    f.PageControl1->setCurrentIndex(TMainForm::StartReadingsPage);
    // The dialog behaves differently when the mouse starts inside it, so the cursor is parked
    // outside; mouseInsideFromStart() moves it in again.
    QCursor::setPos(FarAway);
}

void TestKalender::pickKeepsTimeOfDay()
{
    TMainForm &f = m_page->form();
    QVERIFY(Shown(f.Label32));
    const QDate march3(QDate::currentDate().year(), 3, 3);
    QDate openedOn;
    // Becomes null by itself when the dialog is deleted, which is how the end of the test sees
    // that it was freed.
    QPointer<TKalender> dialog;

    WhileDialogRuns(
        f, f.Label32,
        [&](TKalender *k) {
            if (!k)
                return false;
            dialog = k;
            // Read before the new date is set, as it would otherwise give March 3 instead of the
            // day the dialog opened on.
            openedOn = k->MonthCalendar1->selectedDate();
            k->MonthCalendar1->setSelectedDate(march3);
            QTest::mouseClick(k->Button1, Qt::LeftButton);
            return true;
        },
        true);

    QCOMPARE(openedOn, QDate(2020, 1, 10));
    const QDateTime picked = SlotToDateTime(m_device->Offset[Slot::DateT1]);
    QCOMPARE(picked.date(), march3);
    // The time stored is the one at the moment of picking: a pick at 14:30 gives 14:30, not the
    // 08:00 the slot had before.
    QVERIFY(qAbs(picked.time().secsTo(QTime::currentTime())) <= 5);
    QCOMPARE(f.Label32->text(), m_device->TimeStamp(Slot::DateT1));
    QVERIFY(Shown(f.Label32));
    QVERIFY(f.SaveParam);
    // The window let go of the dialog and freed it.
    QVERIFY(f.Kalender.isNull());
    // Deletion may be left to the event loop, so this waits, while the form's own pointer has to
    // be null already.
    QTRY_VERIFY(dialog.isNull());
}

void TestKalender::cancelOpensOnSlotDate_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("slot");
    QTest::addColumn<double>("value");
    QTest::addColumn<QDate>("opensOn");
    QTest::addColumn<QString>("caption");
    QTest::newRow("tariff 1 dated") << QStringLiteral("Label32") << Slot::DateT1 << Jan10 << QDate(2020, 1, 10)
                                    << QStringLiteral("Bewerk datum Tarief 1");
    // A slot value of 0 means no date, and the dialog then opens on today.
    QTest::newRow("tariff 2 without date") << QStringLiteral("Label33") << Slot::DateT2 << 0.0
                                           << QDate::currentDate() << QStringLiteral("Bewerk datum Tarief 2");
    QTest::newRow("gas without date") << QStringLiteral("Label34") << Slot::GasDate << 0.0 << QDate::currentDate()
                                      << QStringLiteral("Bewerk datum Gasmeter");
}

void TestKalender::cancelOpensOnSlotDate()
{
    QFETCH(QString, label);
    QFETCH(int, slot);
    QFETCH(double, value);
    QFETCH(QDate, opensOn);
    QFETCH(QString, caption);
    TMainForm &f = m_page->form();
    auto *l = f.findChild<TLabel *>(label);
    QVERIFY(l);
    m_device->Offset[size_t(slot)] = value;
    // The slot was changed behind the page's back, so the label has to be refreshed before its
    // text is taken as the one to keep.
    f.ShowSlotDate(l);
    const QString textBefore = l->text();
    QDate openedOn;
    QString title;

    WhileDialogRuns(f, l, [&](TKalender *k) {
        if (!k)
            return false;
        openedOn = k->MonthCalendar1->selectedDate();
        title = k->windowTitle();
        // Another day is selected before cancelling, so a dialog that stored its selection anyway
        // would be noticed.
        k->MonthCalendar1->setSelectedDate(QDate(2022, 3, 3));
        QTest::mouseClick(k->Button2, Qt::LeftButton);
        return true;
    });

    QCOMPARE(openedOn, opensOn);
    QCOMPARE(title, caption);
    QCOMPARE(m_device->Offset[size_t(slot)], value);
    QCOMPARE(l->text(), textBefore);
    QVERIFY(!f.SaveParam);
    QVERIFY(f.Kalender.isNull());
}

void TestKalender::layout()
{
    TMainForm &f = m_page->form();
    QRect frame;
    QPoint button1, button2;
    QSize client, buttonSize, calendar;
    bool weekNumbers = false;

    WhileDialogRuns(f, f.Label32, [&](TKalender *k) {
        if (!k)
            return false;
        // The frame includes the window's border and title and serves to check the centring;
        // size() is the inner area that the fixed measures refer to.
        frame = k->frameGeometry();
        client = k->size();
        calendar = k->MonthCalendar1->geometry().size();
        weekNumbers = k->MonthCalendar1->verticalHeaderFormat() == QCalendarWidget::ISOWeekNumbers;
        button1 = k->Button1->pos();
        button2 = k->Button2->pos();
        buttonSize = k->Button1->size();
        k->reject();
        return true;
    });

    QCOMPARE(client, QSize(233, 234));
    QCOMPARE(calendar, QSize(233, 205));
    QVERIFY(weekNumbers);
    QCOMPARE(buttonSize, QSize(80, 20));
    // Both buttons under the calendar, centred with a 2-pixel gap.
    QCOMPARE(button1, QPoint((233 - 162) / 2, 206));
    // Two buttons of 80 with a gap of 2 make 162. The 71 pixels left over are halved to 35, so the
    // first button starts at 35 and the second at 117.
    QCOMPARE(button2, QPoint((233 - 162) / 2 + 82, 206));
    const QPoint offset = frame.center() - f.frameGeometry().center();
    // Centres of even and odd sizes cannot coincide exactly, hence one pixel of tolerance each
    // way.
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestKalender::cursorJumpsThenLeavingCloses()
{
    TMainForm &f = m_page->form();
    QElapsedTimer clock;
    qint64 jumpedAt = -1, leftAt = -1;
    QPoint centre;
    bool openWhileInside = false;

    clock.start();
    WhileDialogRuns(f, f.Label32, [&](TKalender *k) {
        if (!k)
            return false;
        if (jumpedAt < 0) {
            centre = k->MonthCalendar1->mapToGlobal(k->MonthCalendar1->rect().center());
            // The step does nothing until the dialog itself has moved the cursor from the far
            // corner to the middle of the calendar.
            if ((QCursor::pos() - centre).manhattanLength() <= 1) {
                jumpedAt = clock.elapsed();
                // The cursor is there already; this call is for the event, which tells the dialog
                // that the mouse is now inside.
                MoveMouse(k, centre);
            }
            return false;
        }
        // The mouse rests on the calendar well beyond 700 ms: the dialog stays.
        if (clock.elapsed() - jumpedAt < 1000)
            return false;
        openWhileInside = true;
        // From here on the step is finished and does nothing more: the dialog has to close on its
        // own.
        MoveMouse(k, FarAway);
        leftAt = clock.elapsed();
        return true;
    });
    // WhileDialogRuns() returns when the dialog has closed, so this is the closing time.
    const qint64 closedAt = clock.elapsed();

    // The jump is due about 200 ms after opening. The upper limit is wide because the clock also
    // covers building and showing the dialog.
    QVERIFY2(jumpedAt >= 195 && jumpedAt < 1500, qPrintable(QString::number(jumpedAt)));
    QVERIFY(openWhileInside);
    const qint64 outside = closedAt - leftAt;
    // About 700 ms outside should close it. The upper limit also rules out the 8 s guard: the
    // mouse leaves after at most some 2.5 s, so a close by the guard would come more than 5 s
    // later.
    QVERIFY2(outside >= 690 && outside < 3000, qPrintable(QString::number(outside)));
    // Closed as cancelled.
    QCOMPARE(m_device->Offset[Slot::DateT1], Jan10);
    QVERIFY(!f.SaveParam);
    QVERIFY(f.Kalender.isNull());
}

void TestKalender::mouseInsideFromStart()
{
    TMainForm &f = m_page->form();
    // The dialog comes up centred on the window: the window's centre lies
    // inside it, off the calendar's centre.
    const QPoint inside = f.frameGeometry().center() + QPoint(40, 70);
    // The dialog is 233 x 234, so it reaches about 116 pixels from its centre, and 40 to the right
    // and 70 down is still within it.
    QCursor::setPos(inside);
    QElapsedTimer clock;
    qint64 shownAt = -1, leftAt = -1, jumpedAt = -1;
    bool stayedPut = false;
    bool pointInside = false;

    clock.start();
    WhileDialogRuns(f, f.Label32, [&](TKalender *k) {
        if (!k)
            return false;
        if (shownAt < 0)
            shownAt = clock.elapsed();
        if (leftAt < 0) {
            pointInside = k->frameGeometry().contains(inside);
            // 600 ms is three times the delay of the jump, long enough to show that the cursor is
            // left alone while it is inside.
            if (clock.elapsed() - shownAt < 600)
                return false;
            // Taken just before the mouse is moved out, since afterwards the position says nothing
            // about the wait.
            stayedPut = QCursor::pos() == inside;
            MoveMouse(k, FarAway);
            leftAt = clock.elapsed();
            return false;
        }
        const QPoint centre = k->MonthCalendar1->mapToGlobal(k->MonthCalendar1->rect().center());
        // The mouse has not been on the calendar by way of a jump yet, so leaving brings the
        // cursor to its middle first instead of closing the dialog.
        if (jumpedAt < 0 && (QCursor::pos() - centre).manhattanLength() <= 1)
            jumpedAt = clock.elapsed();
        if (jumpedAt < 0)
            return false;
        k->reject();
        return true;
    });

    // Checked first: if the dialog came up elsewhere or smaller, the timing below would be about
    // another case.
    QVERIFY2(pointInside, "the test point is not inside the dialog");
    QVERIFY(stayedPut);
    QVERIFY(jumpedAt > 0);
    const qint64 outside = jumpedAt - leftAt;
    // The delay counts from the moment the mouse left, not from the opening, which was more than
    // 600 ms earlier.
    QVERIFY2(outside >= 195 && outside < 2000, qPrintable(QString::number(outside)));
}

QTEST_MAIN(TestKalender)
#include "test_kalender.moc"
