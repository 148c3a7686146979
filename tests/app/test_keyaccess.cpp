// Keys and names beside the designed texts: Alt with a letter opens each
// page and presses the main buttons, no two controls in view share a key,
// and every button, switch and slider has a name a screen reader can say.
#include <QAbstractButton>
#include <QAccessible>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

#include "gui/history/chartwindow_ui.h"
#include "gui/history/historyview_ui.h"
#include "startedform.h"

using namespace Qt::StringLiterals;

namespace {

QKeySequence AltKey(Qt::Key key)
{
    return QKeySequence(QKeyCombination(Qt::AltModifier, key));
}

// What assistive technology hears for a control.
QString SpokenName(QWidget *widget)
{
    // A widget without an accessible interface gives an empty name, which HasLetter refuses, so it
    // counts as unnamed instead of crashing the test.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// A name made only of signs or digits does not count: "…" and "12" give false, "Power" gives true,
// and an empty text gives false because there is nothing to look at.
bool HasLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

// All tests share the one form started in initTestCase, so the page in front, the enabled tabs and
// the active window carry over from one test to the next. A test that depends on the page in front
// sets it first, and one that closes a tab or loses the active window puts that right before it
// goes on.
class TestKeyAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_form.reset(); }

    void pageKeys_data();
    void pageKeys();
    void closedPageStaysClosed();
    void buttonKeyPresses();
    void noClashInView_data();
    void noClashInView();
    void everyControlNamed();

private:
    std::unique_ptr<StartedForm> m_form;
};

void TestKeyAccess::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_form = std::make_unique<StartedForm>();
    // A device of a kind that is not polled: nothing is asked of the network.
    QVERIFY(m_form->WriteDeviceFile(
        0, -1, {StartedForm::Device(u"HWE-WTR"_s, u"127.0.0.9"_s)}));
    QVERIFY(m_form->Start());
    TMainForm &f = m_form->form();
    f.activateWindow();
    // Qt lets a window's shortcuts answer only while that window is active; a key sent earlier
    // would be lost and the page tests would fail at random.
    QVERIFY(QTest::qWaitForWindowActive(&f));
}

void TestKeyAccess::pageKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("page");
    // The casts to int are needed: QTest requires the type of each value to match the type its
    // column was added with.
    QTest::newRow("Actueel verbruik") << int(Qt::Key_A) << int(TMainForm::LivePage);
    QTest::newRow("Switch Status") << int(Qt::Key_S) << int(TMainForm::SocketPage);
    QTest::newRow("Start meterstanden") << int(Qt::Key_M) << int(TMainForm::StartReadingsPage);
    QTest::newRow("Instellingen") << int(Qt::Key_I) << int(TMainForm::SettingsPage);
    QTest::newRow("Geschiedenis") << int(Qt::Key_G) << int(TMainForm::HistoryPage);
    QTest::newRow("Overzicht") << int(Qt::Key_O) << int(TMainForm::OverviewPage);
}

void TestKeyAccess::pageKeys()
{
    QFETCH(int, key);
    QFETCH(int, page);
    TMainForm &f = m_form->form();
    // Whether the form has this page open for the present device must not decide the result, as a
    // closed page does not answer its key.
    f.PageControl1->setTabEnabled(page, true);
    // From another page, so that the key is what brings this one forward.
    f.PageControl1->setCurrentIndex(page == TMainForm::HistoryPage ? TMainForm::LivePage
                                                                   : TMainForm::HistoryPage);
    QTest::keyClick(&f, Qt::Key(key), Qt::AltModifier);
    QTRY_COMPARE(f.PageControl1->currentIndex(), page);
    // The tab's title stays as designed.
    QVERIFY(!f.PageControl1->tabText(page).contains(u'&'));
}

void TestKeyAccess::closedPageStaysClosed()
{
    TMainForm &f = m_form->form();
    // The live page goes in front before the socket page is closed, because QTabWidget moves to
    // another tab by itself when the current one is disabled.
    f.PageControl1->setCurrentIndex(TMainForm::LivePage);
    f.PageControl1->setTabEnabled(TMainForm::SocketPage, false);
    QTest::keyClick(&f, Qt::Key_S, Qt::AltModifier);
    // There is no change to wait for here, so pending events are handled once to give a wrong page
    // switch the chance to show.
    QCoreApplication::processEvents();
    QCOMPARE(f.PageControl1->currentIndex(), int(TMainForm::LivePage));
    f.PageControl1->setTabEnabled(TMainForm::SocketPage, true);
}

void TestKeyAccess::buttonKeyPresses()
{
    TMainForm &f = m_form->form();
    f.PageControl1->setCurrentIndex(TMainForm::HistoryPage);
    QSignalSpy enlarge(f.HistoryView, &History::THistoryView::EnlargeRequested);
    QTest::keyClick(&f, Qt::Key_V, Qt::AltModifier);
    QTRY_COMPARE(enlarge.count(), 1);
    QCOMPARE(f.HistoryView->EnlargeButton->text(), u"Vergroot…"_s);
    // The key may have opened the chart window, which then holds the activation. Without closing
    // it and activating the main window again, the second key press below would go unanswered for
    // that reason and prove nothing about the page.
    if (f.ChartWindow)
        f.ChartWindow->close();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));

    // A button whose page is not in front does not answer its key.
    f.PageControl1->setCurrentIndex(TMainForm::LivePage);
    QTest::keyClick(&f, Qt::Key_V, Qt::AltModifier);
    QCoreApplication::processEvents();
    // The spy counts from its creation, so the count must still be the 1 of the first press.
    QCOMPARE(enlarge.count(), 1);
}

void TestKeyAccess::noClashInView_data()
{
    QTest::addColumn<int>("page");
    for (int page = TMainForm::LivePage; page <= TMainForm::HistoryPage; ++page)
        QTest::newRow(qPrintable(QString::number(page))) << page;
}

void TestKeyAccess::noClashInView()
{
    QFETCH(int, page);
    TMainForm &f = m_form->form();
    f.PageControl1->setCurrentIndex(page);
    // Every key that answers now, with who answers it.
    QList<std::pair<QKeySequence, QString>> keys;
    // Shortcut objects count whichever page is in front, but buttons only while visible. Two
    // buttons on different pages may therefore share a letter, while a button may not take the
    // letter of a page. A QShortcut without a key is not skipped, so two of those would be
    // reported as a clash.
    for (QShortcut *s : f.findChildren<QShortcut *>())
        keys.append({s->key(), s->objectName()});
    for (QAbstractButton *b : f.findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->shortcut().isEmpty())
            keys.append({b->shortcut(), b->objectName()});
    QMap<QKeySequence, QString> taken;
    for (const auto &[key, who] : keys) {
        QVERIFY2(!taken.contains(key), qPrintable(key.toString() + u": "_s + taken.value(key)
                                                  + u" and "_s + who));
        taken.insert(key, who);
    }
    // Guards the search itself: with no keys found at all, the loop above would pass without
    // having compared anything.
    QVERIFY(taken.contains(AltKey(Qt::Key_A)));
}

// Gathers the unnamed controls of all pages before failing, so that one run reports the whole
// list. No page needs to come to the front, since findChildren also returns hidden widgets.
void TestKeyAccess::everyControlNamed()
{
    TMainForm &f = m_form->form();
    QStringList silent;
    for (int page = TMainForm::LivePage; page <= TMainForm::HistoryPage; ++page) {
        QWidget *sheet = f.PageControl1->widget(page);
        QList<QWidget *> controls;
        for (QAbstractButton *b : sheet->findChildren<QAbstractButton *>())
            controls << b;
        for (QSlider *s : sheet->findChildren<QSlider *>())
            controls << s;
        for (QWidget *w : controls)
            if (!HasLetter(SpokenName(w)))
                silent << QString::fromLatin1(w->metaObject()->className()) + u"/"_s
                              + w->parentWidget()->objectName() + u"/"_s + w->objectName() + u" \""_s
                              + SpokenName(w) + u'"';
    }
    QVERIFY2(silent.isEmpty(), qPrintable(silent.join(u", "_s)));
    // A letter alone is not enough for the two switches; their names are fixed exactly.
    QCOMPARE(SpokenName(f.ToggleSwitch1), u"Power"_s);
    QCOMPARE(SpokenName(f.ToggleSwitch2), u"Schakelslot"_s);
}

QTEST_MAIN(TestKeyAccess)
#include "test_keyaccess.moc"
