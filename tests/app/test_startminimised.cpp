// Starting minimised with "/m". The command line is the real one: each case
// starts this test program again as a child with the argument under test;
// the child starts the main window, reports how it ended up and quits.
#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "app/monform.h"
#include "store/device.h"
#include "store/devicefile.h"
#include "startedform.h"

namespace {

const char ChildVariable[] = "WW_START_MINIMISED_CHILD";

// The child: the window starts under the command line this process got.
int RunChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int result = 1;
    {
        TMainForm form;
        form.WaitRounds = 20;
        form.NotifyTimeoutMs = 300;
        form.show();
        // The start runs right after the first paint, the minimise (if any)
        // at its end, within the same event.
        if (QTest::qWaitFor([&form] { return !form.FirstRun; }, 10000)) {
            std::printf("page=%d minimised=%d mini=%d tray=%d trayAvailable=%d label=%s\n",
                        form.PageControl1->currentIndex(), int(form.isMinimized()),
                        int(form.MonForm->isVisible()), int(form.TrayIcon1->isVisible()),
                        int(QSystemTrayIcon::isSystemTrayAvailable()),
                        qPrintable(form.MonForm->Label1->text()));
            result = 0;
        }
        form.close();
    }
    std::fflush(stdout);
    return result;
}

} // namespace

class TestStartMinimised : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
};

void TestStartMinimised::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("/m") << QStringList{QStringLiteral("/m")} << true << true;
    QTest::newRow("/m with more after it")
        << QStringList{QStringLiteral("/m"), QStringLiteral("extra")} << true << true;
    QTest::newRow("/M") << QStringList{QStringLiteral("/M")} << true << false;
    QTest::newRow("-m") << QStringList{QStringLiteral("-m")} << true << false;
    QTest::newRow("/m as second argument")
        << QStringList{QStringLiteral("x"), QStringLiteral("/m")} << true << false;
    QTest::newRow("none") << QStringList{} << true << false;
    // Without a selected device the start shows the settings page: not minimised.
    QTest::newRow("/m without a device") << QStringList{QStringLiteral("/m")} << false << false;
}

void TestStartMinimised::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, selected);
    QFETCH(bool, minimised);

    QTemporaryDir data;
    QVERIFY(data.isValid());
    qputenv("WATTWACHT_DATA_DIR", data.path().toLocal8Bit());
    // A selected device of a kind that is not polled: the live page stays in
    // front and nothing is requested.
    QVERIFY(WriteFileAtomically(
        DeviceFilePath(true),
        FormatDeviceFile(selected ? 0 : -1, QStringLiteral("2000"), 0, -1,
                         std::vector<TAdevice>{StartedForm::Device(QStringLiteral("HWE-WTR"),
                                                                   QStringLiteral("127.0.0.9"))})));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QString report = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();

    const bool trayAvailable = report.contains(QStringLiteral("trayAvailable=1"));
    const QString expected =
        QStringLiteral("page=%1 minimised=%2 mini=%2 tray=%3 trayAvailable=%4 label=Hallo")
            .arg(selected ? 0 : 3)
            .arg(int(minimised))
            .arg(int(minimised && trayAvailable))
            .arg(int(trayAvailable));
    QCOMPARE(report, expected);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(ChildVariable))
        return RunChild(argc, argv);
    QApplication app(argc, argv);
    TestStartMinimised test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startminimised.moc"
