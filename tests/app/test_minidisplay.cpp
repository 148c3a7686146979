// The mini display without any device traffic: the opacity taken from the
// device file and the slider, and how a click on the mini display, or
// restoring the window another way, brings the main window back.
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "app/monform.h"
#include "startedform.h"

class TestMiniDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { m_form.reset(); }

    void storedOpacity_data();
    void storedOpacity();
    void sliderSetsOpacity();
    void minimiseShowsMiniDisplay();
    void clickOnMiniDisplay_data();
    void clickOnMiniDisplay();
    void restoredAnotherWay();

private:
    // Starts with one selected device of a kind the program does not poll,
    // so the live page stays in front and nothing is requested.
    bool StartQuiet(int opacity = -1);
    bool Minimise();

    std::unique_ptr<StartedForm> m_form;
};

bool TestMiniDisplay::StartQuiet(int opacity)
{
    m_form = std::make_unique<StartedForm>();
    if (!m_form->WriteDeviceFile(0, opacity, {StartedForm::Device(QStringLiteral("HWE-WTR"),
                                                                  QStringLiteral("127.0.0.9"))}))
        return false;
    return m_form->Start() && (*m_form)->PageControl1->currentIndex() == TMainForm::LivePage;
}

bool TestMiniDisplay::Minimise()
{
    TMainForm &f = m_form->form();
    f.setWindowState(f.windowState() | Qt::WindowMinimized);
    return QTest::qWaitFor([&f] { return f.MonForm->isVisible(); }, 5000) && f.isMinimized();
}

void TestMiniDisplay::storedOpacity_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("saveParam");
    // Below the slider's range: the slider's minimum, and the file is due.
    QTest::newRow("3 shows 5") << 3 << 5 << 5 << true;
    QTest::newRow("0 shows 5") << 0 << 5 << 5 << true;
    QTest::newRow("200") << 200 << 200 << 200 << true;
    QTest::newRow("300 shows 255") << 300 << 255 << 255 << true;
    // None stored: designed slider 10, designed window 128, nothing to save.
    QTest::newRow("none stored") << -1 << 10 << 128 << false;
}

void TestMiniDisplay::storedOpacity()
{
    QFETCH(int, stored);
    QFETCH(int, slider);
    QFETCH(int, alpha);
    QFETCH(bool, saveParam);
    QVERIFY(StartQuiet(stored));
    TMainForm &f = m_form->form();
    QCOMPARE(f.TrackBar2->value(), slider);
    QCOMPARE(f.MonForm->AlphaBlendValue(), alpha);
    QCOMPARE(qRound(f.MonForm->windowOpacity() * 255), alpha);
    QCOMPARE(f.SaveParam, saveParam);

    // Preparing the settings page puts the window's opacity on the slider.
    f.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    QCOMPARE(f.TrackBar2->value(), alpha);
    QCOMPARE(f.MonForm->AlphaBlendValue(), alpha);
}

void TestMiniDisplay::sliderSetsOpacity()
{
    QVERIFY(StartQuiet());
    TMainForm &f = m_form->form();
    f.SaveParam = false;
    f.TrackBar2->setValue(77);
    QCOMPARE(f.MonForm->AlphaBlendValue(), 77);
    QCOMPARE(qRound(f.MonForm->windowOpacity() * 255), 77);
    QVERIFY(f.SaveParam);
    // The slider's range keeps the window from vanishing altogether.
    f.TrackBar2->setValue(1);
    QCOMPARE(f.MonForm->AlphaBlendValue(), 5);
}

void TestMiniDisplay::minimiseShowsMiniDisplay()
{
    QVERIFY(StartQuiet());
    TMainForm &f = m_form->form();
    QVERIFY(!f.MonForm->isVisible());
    QVERIFY(Minimise());

    const TMonForm *mini = f.MonForm;
    QCOMPARE(mini->size(), QSize(104, 47));
    QVERIFY(mini->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(mini->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(mini->frameGeometry().bottomRight(), area.bottomRight());
    // The designed texts stay until the first data reply.
    QCOMPARE(mini->Label1->text(), QStringLiteral("Hallo"));
    // Without a tray on this desktop the icon stays hidden; the mini display
    // alone brings the window back.
    QCOMPARE(f.TrayIcon1->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
}

void TestMiniDisplay::clickOnMiniDisplay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("restores");
    QTest::newRow("background click") << QString() << false << true;
    QTest::newRow("power label click") << QStringLiteral("Label1") << false << false;
    QTest::newRow("figure label click") << QStringLiteral("Label2") << false << false;
    QTest::newRow("power label double click") << QStringLiteral("Label1") << true << true;
    QTest::newRow("figure label double click") << QStringLiteral("Label2") << true << true;
}

void TestMiniDisplay::clickOnMiniDisplay()
{
    QFETCH(QString, target);
    QFETCH(bool, doubleClick);
    QFETCH(bool, restores);
    QVERIFY(StartQuiet());
    TMainForm &f = m_form->form();
    QVERIFY(Minimise());

    QWidget *w = f.MonForm;
    QPoint at(3, 24); // between and left of the labels
    if (!target.isEmpty()) {
        w = f.MonForm->findChild<QWidget *>(target);
        QVERIFY(w);
        at = QPoint(5, w->height() / 2);
    }
    QVERIFY(f.MonForm->childAt(w->mapTo(f.MonForm, at)) == (target.isEmpty() ? nullptr : w));
    if (doubleClick)
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(w, Qt::LeftButton, {}, at);

    if (!restores) {
        QVERIFY(f.MonForm->isVisible());
        QVERIFY(f.isMinimized());
        return;
    }
    QTRY_VERIFY(!f.isMinimized());
    QVERIFY(!f.MonForm->isVisible());
    QVERIFY(!f.TrayIcon1->isVisible());
    QVERIFY(f.isVisible());
    // Back in the bottom-right corner of the primary screen's work area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE(f.frameGeometry().bottomRight(), area.bottomRight());
}

void TestMiniDisplay::restoredAnotherWay()
{
    QVERIFY(StartQuiet());
    TMainForm &f = m_form->form();
    QVERIFY(Minimise());
    // As by the task-bar button: the window's next paint hides the mini display.
    f.showNormal();
    QTRY_VERIFY(!f.MonForm->isVisible());
    QVERIFY(!f.isMinimized());
}

QTEST_MAIN(TestMiniDisplay)
#include "test_minidisplay.moc"
