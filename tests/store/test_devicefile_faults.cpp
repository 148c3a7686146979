// The device file's weak spots, mended: a write that fails leaves the old
// file whole, a locale change does not zero the stored numbers, and a record
// cut off at the end of the file does not spoil those before it.
#include "devicefile_fixture.h"
#include "store/devicefile.h"
#include "plainsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;
using TestSupport::CommaLocale;
using TestSupport::Loc;

namespace {

QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestDeviceFileFaults : public QObject
{
    Q_OBJECT

private slots:
    void otherSeparatorReadsBack();
    void truncatedLastRecord_data();
    void truncatedLastRecord();
    void writeReplacesWholeFile();
    void writeFailsWithoutFolder_data();
    void writeFailsWithoutFolder();
    void failureMidWriteKeepsOldFile();
    void saveWithoutDevicesDeletes();
    void missingFileReadsDefaults();
};

void TestDeviceFileFaults::otherSeparatorReadsBack()
{
    // Written before the user switched between a comma and a point locale.
    QString slotLine = Loc(u"812.5;990.25;0.08;0.29;45292.5;"_s);
    slotLine.replace(CommaLocale() ? QLatin1Char(',') : QLatin1Char('.'),
                  CommaLocale() ? QLatin1Char('.') : QLatin1Char(','));
    const DeviceFileData d = ParseDeviceFile(CrlfFile(
        {u"0;4;3000;1;128"_s, u"HWE-P1;P1 meter"_s, u"192.168.1.40;5c2faf0a1b2c"_s, u"7"_s, slotLine}));
    QCOMPARE(d.devices.size(), size_t(1));
    const auto &o = d.devices.front().Offset;
    QCOMPARE(o[0], 812.5);
    QCOMPARE(o[1], 990.25);
    QCOMPARE(o[2], 0.08);
    QCOMPARE(o[3], 0.29);
    QCOMPARE(o[4], 45292.5);
    QCOMPARE(d.interval, 3000);
    // Written again, the values take the current separator.
    QVERIFY(FormatDeviceFile(0, u"3000"_s, 1, 128, d.devices)
                .contains(Loc(u"812.5;990.25;"_s).toLocal8Bit()));
}

void TestDeviceFileFaults::truncatedLastRecord_data()
{
    QTest::addColumn<int>("linesPerRecord");
    QTest::addColumn<int>("keptLines"); // lines of the last record left in the file
    QTest::addColumn<int>("devices");
    QTest::newRow("first line only") << 4 << 1 << 1;
    QTest::newRow("two lines") << 4 << 2 << 1;
    QTest::newRow("three lines") << 4 << 3 << 1;
    QTest::newRow("whole") << 4 << 4 << 2;
    QTest::newRow("five a record, three kept") << 5 << 3 << 1;
    QTest::newRow("five a record, extra line missing") << 5 << 4 << 2;
}

void TestDeviceFileFaults::truncatedLastRecord()
{
    QFETCH(int, linesPerRecord);
    QFETCH(int, keptLines);
    QFETCH(int, devices);
    QStringList lines = {QString::number(0) + u";"_s + QString::number(linesPerRecord) + u";2000;0;-1"_s,
                         u"HWE-P1;P1 meter"_s, u"192.168.1.40;5c2faf0a1b2c"_s, u"7"_s, Loc(u"812.5;"_s)};
    if (linesPerRecord == 5)
        lines << u"extra"_s;
    const QStringList last = {u"HWE-SKT;Energy Socket"_s, u"192.168.1.41;5c2faf0a1b2d"_s, u"2"_s,
                              Loc(u"1.5;"_s)};
    lines << last.mid(0, keptLines);
    const DeviceFileData d = ParseDeviceFile(CrlfFile(lines));
    QCOMPARE(int(d.devices.size()), devices);
    QCOMPARE(d.devices.front().PType, u"HWE-P1"_s);
    QCOMPARE(d.devices.front().Offset[Slot::ExportStartT1], 812.5);
    if (devices == 2)
        QCOMPARE(d.devices.back().Offset[Slot::ExportStartT1], 1.5);
}

void TestDeviceFileFaults::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(DeviceFileBaseName());
    Put(path, QByteArray(4096, 'x')); // longer than what replaces it
    const QByteArray bytes = FormatDeviceFile(0, u"2000"_s, 1, 128, {SampleMeter()});
    QString error;
    QVERIFY2(WriteFileAtomically(path, bytes, &error), qPrintable(error));
    QCOMPARE(Contents(path), bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{DeviceFileBaseName()});
}

void TestDeviceFileFaults::writeFailsWithoutFolder_data()
{
    QTest::addColumn<QString>("relative");
    // Root ignores permission bits, so make the folder impossible instead.
    QTest::newRow("folder is a file") << u"plain.txt/wwdevices.cfg"_s;
    QTest::newRow("folder missing") << u"nowhere/wwdevices.cfg"_s;
}

void TestDeviceFileFaults::writeFailsWithoutFolder()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Put(dir.filePath(u"plain.txt"_s), "old");
    QString error;
    QVERIFY(!WriteFileAtomically(dir.filePath(relative), "new\r\n", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(Contents(dir.filePath(u"plain.txt"_s)), QByteArray("old"));
    QVERIFY(!QFile::exists(dir.filePath(u"nowhere"_s)));
}

void TestDeviceFileFaults::failureMidWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(DeviceFileBaseName());
    const QByteArray old = FormatDeviceFile(0, u"2000"_s, 1, 128, {SampleMeter()});
    Put(path, old);

    // A file size limit makes the disk "full" part way through the write.
    std::vector<TAdevice> many(400, SampleMeter());
    const QByteArray bigger = FormatDeviceFile(0, u"2000"_s, 1, 128, many);
    QVERIFY(bigger.size() > 16384);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8192;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = WriteFileAtomically(path, bigger, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QCOMPARE(Contents(path), old);
    QCOMPARE(ParseDeviceFile(Contents(path)).devices.size(), size_t(1));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{DeviceFileBaseName()});
#else
    QSKIP("needs a file size limit");
#endif
}

void TestDeviceFileFaults::saveWithoutDevicesDeletes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(DeviceFileBaseName());
    const TAdevice meter = SampleMeter();
    QString error;
    QVERIFY(SaveDeviceFile(path, 0, u"1500"_s, 2, 64, {&meter}, &error));
    QCOMPARE(ParseDeviceFile(Contents(path)).interval, 1500);

    QVERIFY(SaveDeviceFile(path, -1, u"1500"_s, 2, 64, {}, &error));
    QVERIFY(!QFile::exists(path));
    // The next start has the initial settings.
    const DeviceFileData d = ReadDeviceFile(path);
    QVERIFY(!d.headerRead);
    QCOMPARE(d.interval, 2000);
    QCOMPARE(d.miniChoice, 0);
    QCOMPARE(d.opacity, -1);
    QVERIFY(RemoveDeviceFile(path)); // nothing there: still fine
}

void TestDeviceFileFaults::missingFileReadsDefaults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const DeviceFileData d = ReadDeviceFile(dir.filePath(u"absent.cfg"_s));
    QVERIFY(!d.headerRead);
    QCOMPARE(d.selected, -1);
    QVERIFY(d.devices.empty());
}

int RunDeviceFileFaultTests(int argc, char **argv)
{
    TestDeviceFileFaults t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_devicefile_faults.moc"
