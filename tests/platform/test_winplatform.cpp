// The Windows platform layer under Wine, in a private network namespace
// (only loopback is up): the adapters' addresses, echo requests to loopback
// addresses, the neighbour table as the scan listing reads it, files held
// open by another handle and a save over one, the Run key, the shared data
// folder, which arguments take over the parent's console, and the system's
// requests to stop.
#include "platform/autostart.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/stopsignals.h"
#include "platform/winnet.h"
#include "store/devicefile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <windows.h>

using namespace Qt::StringLiterals;

class TestWinPlatform : public QObject
{
    Q_OBJECT

private slots:
    void loopbackAdapter();
    void chooseLanAddress_data();
    void chooseLanAddress();
    void echoLoopback();
    void neighbourListing();
    void fileInUse_data();
    void fileInUse();
    void saveOverHeldFile();
    void runKey_data();
    void runKey();
    void sharedFolder();
    void terminalArguments_data();
    void terminalArguments();
    void stopRequests();
};

void TestWinPlatform::loopbackAdapter()
{
    bool found = false;
    for (const WinNet::AdapterAddress &a : WinNet::AdapterAddresses())
        if (a.address == u"127.0.0.1") {
            found = true;
            QVERIFY(a.loopback);
            QCOMPARE(a.prefixLength, 8);
        }
    QVERIFY(found);
}

void TestWinPlatform::chooseLanAddress_data()
{
    QTest::addColumn<QList<WinNet::AdapterAddress>>("addresses");
    QTest::addColumn<QString>("chosen");
    const WinNet::AdapterAddress lo{u"127.0.0.1"_s, 8, true, false};
    const WinNet::AdapterAddress vpn{u"10.8.0.2"_s, 24, false, false};
    const WinNet::AdapterAddress lan{u"192.168.1.5"_s, 24, false, true};
    QTest::newRow("gateway wins") << QList{lo, vpn, lan} << u"192.168.1.5"_s;
    QTest::newRow("no gateway: first not loopback") << QList{lo, vpn} << u"10.8.0.2"_s;
    QTest::newRow("loopback only") << QList{lo} << QString();
    QTest::newRow("none") << QList<WinNet::AdapterAddress>{} << QString();
}

void TestWinPlatform::chooseLanAddress()
{
    QFETCH(QList<WinNet::AdapterAddress>, addresses);
    QFETCH(QString, chosen);
    QCOMPARE(WinNet::ChooseLanAddress(addresses).address, chosen);
}

// Every 127.x address answers on loopback; what is not an address is skipped.
// More targets than go out at once, so the batches are exercised.
void TestWinPlatform::echoLoopback()
{
    QStringList targets;
    for (int i = 1; i <= WinNet::EchoesInFlight + 8; ++i)
        targets.append(u"127.0.0.%1"_s.arg(i));
    targets.append(u"not-an-address"_s);
    const int replies = WinNet::EchoAll(targets);
    if (replies == 0)
        QSKIP("no echo replies here (Wine without ICMP sockets)");
    QCOMPARE(replies, WinNet::EchoesInFlight + 8);
    QCOMPARE(WinNet::EchoAll({}), 0);
}

// Loopback has no neighbours: the listing is the header the scan reads, with
// the forced own address.
void TestWinPlatform::neighbourListing()
{
    qputenv("WATTWACHT_LOCAL_ADDRESS", "127.0.0.1");
    const QString table = MakeSystemPlatform()->NeighbourTable();
    QVERIFY2(table.startsWith(u"Interface: 127.0.0.1 --- 0x"), qPrintable(table));
    QVERIFY(!table.contains(u"127.0.0.1   "));
}

void TestWinPlatform::fileInUse_data()
{
    QTest::addColumn<QString>("holder"); // how another handle holds the file
    QTest::addColumn<bool>("inUse");
    QTest::newRow("missing") << u"missing"_s << false;
    QTest::newRow("closed") << u"none"_s << false;
    QTest::newRow("held exclusively") << u"exclusive"_s << true;
    QTest::newRow("held for reading, shared") << u"shared"_s << false;
}

void TestWinPlatform::fileInUse()
{
    QFETCH(QString, holder);
    QFETCH(bool, inUse);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wwdevices.cfg"_s);
    if (holder != u"missing") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Apparaten]\n");
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (holder == u"exclusive" || holder == u"shared") {
        const DWORD share = holder == u"shared" ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
        held = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                           GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
    }
    QCOMPARE(MakeSystemPlatform()->FileInUse(path), inUse);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    QVERIFY(!MakeSystemPlatform()->FileInUse(path));
}

// Another program holds the device file (an editor, a virus scanner): the
// save fails, says so, and leaves the file as it was.
void TestWinPlatform::saveOverHeldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wwdevices.cfg"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    const HANDLE held =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    QString error;
    const bool written = WriteFileAtomically(path, "new\r\n", &error);
    CloseHandle(held);
    QVERIFY(!written);
    QVERIFY2(error.startsWith(u"Een ander programma heeft het bestand in gebruik.\n("_s), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old\r\n"));
}

void TestWinPlatform::runKey_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("value");
    QTest::newRow("with a space") << u"C:/Program Files/Wattwacht/wattwacht.exe"_s
                                  << uR"("C:\Program Files\Wattwacht\wattwacht.exe" /m)"_s;
    QTest::newRow("without") << u"C:/Users/anna/AppData/Local/Programs/Wattwacht/wattwacht.exe"_s
                             << uR"("C:\Users\anna\AppData\Local\Programs\Wattwacht\wattwacht.exe" /m)"_s;
}

// The same value the installer's "Start bij aanmelden" writes.
void TestWinPlatform::runKey()
{
    QFETCH(QString, program);
    QFETCH(QString, value);
    QVERIFY(Autostart::Disable());
    QVERIFY(!Autostart::IsEnabled());
    QVERIFY(Autostart::Enable(program));
    QVERIFY(Autostart::IsEnabled());
    QSettings run(u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
                  QSettings::NativeFormat);
    QCOMPARE(run.value(u"Wattwacht"_s).toString(), value);
    QVERIFY(Autostart::Disable());
    QVERIFY(!Autostart::IsEnabled());
    QVERIFY(Autostart::Disable()); // removing a missing value succeeds
}

void TestWinPlatform::sharedFolder()
{
    const QString folder = SharedAppDataFolder();
    QVERIFY2(folder.endsWith(u"/ProgramData", Qt::CaseInsensitive), qPrintable(folder));
}

void TestWinPlatform::terminalArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("window") << QStringList{u"wattwacht"_s} << false;
    QTest::newRow("minimised") << QStringList{u"wattwacht"_s, u"/m"_s} << false;
    QTest::newRow("headless") << QStringList{u"wattwacht"_s, u"--headless"_s} << true;
    QTest::newRow("export") << QStringList{u"wattwacht"_s, u"--export-csv"_s, u"--from"_s} << true;
}

void TestWinPlatform::terminalArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, terminal);
    std::vector<QByteArray> bytes;
    std::vector<char *> argv;
    for (const QString &a : arguments)
        bytes.push_back(a.toLocal8Bit());
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    QCOMPARE(Console::WantsTerminal(int(argv.size()), argv.data()), terminal);
}

// A WM_CLOSE posted to the main thread (taskkill without /F) asks as a closed
// console does, and Ctrl-C in the program's console as Ctrl-C. Each reaches
// the event loop as one stop request.
void TestWinPlatform::stopRequests()
{
    TStopSignals stops;
    QVERIFY(stops.IsInstalled());
    QSignalSpy requests(&stops, &TStopSignals::StopRequested);

    QVERIFY(PostThreadMessageW(GetCurrentThreadId(), WM_CLOSE, 0, 0));
    QVERIFY(requests.wait(10000));
    QCOMPARE(requests.takeFirst().at(0).toInt(), SIGTERM);

    // A console of the test's own, so that the event reaches no other program.
    FreeConsole();
    QVERIFY(AllocConsole());
    // Ctrl-C handled, even if whoever started the test had it ignored.
    QVERIFY(SetConsoleCtrlHandler(nullptr, FALSE));
    QVERIFY(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    QVERIFY(requests.wait(10000));
    QCOMPARE(requests.takeFirst().at(0).toInt(), SIGINT);
    QCOMPARE(TStopSignals::RequestName(SIGINT), u"Ctrl-C"_s);
    QVERIFY(requests.isEmpty());
}

QTEST_GUILESS_MAIN(TestWinPlatform)
#include "test_winplatform.moc"
