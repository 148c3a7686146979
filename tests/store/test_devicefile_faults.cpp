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

// The "<missing>" marker keeps an absent or unreadable file apart from an empty one, so a
// comparison with expected bytes fails with a telling text.
QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The checks in here return from Put alone, not from the test that called it: a failure marks that
// test as failed, but its next lines still run. The file is closed, and so flushed, when f goes
// out of scope, so the caller finds the bytes on disk.
void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

using DeviceList = std::vector<TAdevice>;
// QTest keeps column values by meta type, which addColumn<DeviceList> and QFETCH rely on. The
// macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(DeviceList)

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
    void writeErrorReason_data();
    void writeErrorReason();
    void failedWriteSaysWhy_data();
    void failedWriteSaysWhy();
    void staleSaveFilesRemoved();
    void devicesAddedElsewhere_data();
    void devicesAddedElsewhere();
};

void TestDeviceFileFaults::otherSeparatorReadsBack()
{
    // Written before the user switched between a comma and a point locale.
    QString slotLine = Loc(u"812.5;990.25;0.08;0.29;45292.5;"_s);
    // Swaps the current decimal separator for the other one: under a comma locale "812,5;" becomes
    // "812.5;", under a point locale the reverse. The semicolons between the fields are not
    // touched.
    slotLine.replace(CommaLocale() ? QLatin1Char(',') : QLatin1Char('.'),
                  CommaLocale() ? QLatin1Char('.') : QLatin1Char(','));
    // The second header field, 4, is the number of lines per record and matches the four lines
    // that follow. The third, 3000, comes back as the interval checked below.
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

// A record counts once its first four lines are there. With five lines a record, three kept lines
// give one device, but four give two: the fifth line may be missing at the end of the file.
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
    // The header tells the parser how many lines to step from one record to the next. The first
    // record is complete in every row, so it has to survive however short the second one is.
    QStringList lines = {QString::number(0) + u";"_s + QString::number(linesPerRecord) + u";2000;0;-1"_s,
                         u"HWE-P1;P1 meter"_s, u"192.168.1.40;5c2faf0a1b2c"_s, u"7"_s, Loc(u"812.5;"_s)};
    // Fills the first record up to five lines. Without it the second record would start one line
    // before the place the header promises.
    if (linesPerRecord == 5)
        lines << u"extra"_s;
    const QStringList last = {u"HWE-SKT;Energy Socket"_s, u"192.168.1.41;5c2faf0a1b2d"_s, u"2"_s,
                              Loc(u"1.5;"_s)};
    // The last record has four lines at most here, so "five a record" with four kept leaves out
    // just the extra line. With keptLines 1, only "HWE-SKT;Energy Socket" follows the first
    // record.
    lines << last.mid(0, keptLines);
    const DeviceFileData d = ParseDeviceFile(CrlfFile(lines));
    QCOMPARE(int(d.devices.size()), devices);
    QCOMPARE(d.devices.front().PType, u"HWE-P1"_s);
    QCOMPARE(d.devices.front().Offset[Slot::ExportStartT1], 812.5);
    // The offset stands on the fourth line of the record, so reading 1.5 shows that the record was
    // taken up to its last needed line.
    if (devices == 2)
        QCOMPARE(d.devices.back().Offset[Slot::ExportStartT1], 1.5);
}

void TestDeviceFileFaults::writeReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(DeviceFileBaseName());
    // Were the new bytes written over the old ones without cutting the file, a tail of x would
    // remain and the comparison of contents would fail.
    Put(path, QByteArray(4096, 'x')); // longer than what replaces it
    const QByteArray bytes = FormatDeviceFile(0, u"2000"_s, 1, 128, {SampleMeter()});
    QString error;
    QVERIFY2(WriteFileAtomically(path, bytes, &error), qPrintable(error));
    QCOMPARE(Contents(path), bytes);
    // The device file must be the only file left, hidden ones included: a temporary file used for
    // the save may not stay behind after success.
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
    // Made for both rows. In the first it is the "folder" of the path, and its contents must come
    // through the failed write unchanged.
    Put(dir.filePath(u"plain.txt"_s), "old");
    QString error;
    QVERIFY(!WriteFileAtomically(dir.filePath(relative), "new\r\n", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(Contents(dir.filePath(u"plain.txt"_s)), QByteArray("old"));
    // A failed write does not create the folder it lacks.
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
    // More than twice the 8192 bytes allowed below, so the limit is reached with a good part of
    // the data still to write. The old file holds a single device, which makes the two easy to
    // tell apart.
    const QByteArray bigger = FormatDeviceFile(0, u"2000"_s, 1, 128, many);
    QVERIFY(bigger.size() > 16384);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // an error instead, which is what the code under test has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down. A process without special rights may raise that again up to
    // the hard limit, whereas a lowered hard limit could not be undone.
    small.rlim_cur = 8192;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = WriteFileAtomically(path, bigger, &error);
    // Limit and signal handler are put back before the checks, because a failing QVERIFY returns
    // at once. Both hold for the whole process, so later tests would otherwise run with an 8192
    // byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    // The failed save may change neither the old bytes nor the list of files in the folder: a
    // half-written temporary file has to be cleaned up too.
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
    // The list holds pointers, so meter has to outlive the call. The interval of 1500 differs from
    // the default of 2000, which lets the checks below tell a stored value from an initial one.
    QVERIFY(SaveDeviceFile(path, 0, u"1500"_s, 2, 64, {&meter}, &error));
    QCOMPARE(ParseDeviceFile(Contents(path)).interval, 1500);

    // An empty device list removes the file instead of writing a header without records, so the
    // 1500 passed here is not kept either.
    QVERIFY(SaveDeviceFile(path, -1, u"1500"_s, 2, 64, {}, &error));
    QVERIFY(!QFile::exists(path));
    // The next start has the initial settings.
    const DeviceFileData d = ReadDeviceFile(path);
    // With no file there is no header to read, and headerRead stays false. That tells initial
    // settings from a file that happens to store the same values.
    QVERIFY(!d.headerRead);
    QCOMPARE(d.interval, 2000);
    QCOMPARE(d.miniChoice, 0);
    QCOMPARE(d.opacity, -1);
    QVERIFY(RemoveDeviceFile(path)); // nothing there: still fine
}

// A missing file is no error for the reader: it yields a usable result with nothing selected (-1)
// and no devices.
void TestDeviceFileFaults::missingFileReadsDefaults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const DeviceFileData d = ReadDeviceFile(dir.filePath(u"absent.cfg"_s));
    QVERIFY(!d.headerRead);
    QCOMPARE(d.selected, -1);
    QVERIFY(d.devices.empty());
}

void TestDeviceFileFaults::writeErrorReason_data()
{
    QTest::addColumn<FileFailure>("cause");
    // Holds a QFileDevice::FileError as int; the test casts it back before the call.
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("reason");

    // QTest wants each value in the exact type of its column, so the enum value becomes an int
    // here and the other rows write int(...).
    const int write = QFileDevice::WriteError;
    QTest::newRow("full disk") << FileFailure::DiskFull << write << u"De schijf is vol."_s;
    QTest::newRow("quota used up") << FileFailure::QuotaUsedUp << write
                                   << u"De schijfruimte die u toegewezen is, is op."_s;
    // A known cause outranks the step: this row and the next fail at opening and at renaming, yet
    // expect the same sentence.
    QTest::newRow("no permission") << FileFailure::NoPermission << int(QFileDevice::OpenError)
                                   << u"Geen toestemming om in de gegevensmap te schrijven."_s;
    QTest::newRow("not permitted") << FileFailure::NoPermission << int(QFileDevice::RenameError)
                                   << u"Geen toestemming om in de gegevensmap te schrijven."_s;
    QTest::newRow("read-only disk")
        << FileFailure::ReadOnlyDisk << int(QFileDevice::OpenError)
        << u"De gegevensmap staat op een schijf die alleen gelezen kan worden."_s;
    QTest::newRow("disk fault") << FileFailure::DiskFault << write
                                << u"De schijf meldt een lees- of schrijffout."_s;
    QTest::newRow("held by another program")
        << FileFailure::InUse << int(QFileDevice::RenameError)
        << u"Een ander programma heeft het bestand in gebruik."_s;
    // Without a known cause, the step that failed says what it can.
    QTest::newRow("unknown, open") << FileFailure::Unknown << int(QFileDevice::OpenError)
                                   << u"Het bestand kon niet aangemaakt worden."_s;
    QTest::newRow("unknown, write") << FileFailure::Unknown << write
                                    << u"Het bestand kon niet geschreven worden."_s;
    QTest::newRow("unknown, rename") << FileFailure::Unknown << int(QFileDevice::RenameError)
                                     << u"Het oude bestand kon niet vervangen worden."_s;
}

void TestDeviceFileFaults::writeErrorReason()
{
    QFETCH(FileFailure, cause);
    QFETCH(int, step);
    QFETCH(QString, reason);
    QCOMPARE(WriteErrorReason(cause, QFileDevice::FileError(step)), reason);
}

// Real failures: the Dutch reason comes first, the system's words follow.
void TestDeviceFileFaults::failedWriteSaysWhy_data()
{
    QTest::addColumn<QString>("relative");
    // Values for this column are written as qint64(0), since a plain 0 is an int and does not
    // match the column type.
    QTest::addColumn<qint64>("sizeLimit"); // 0: none
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder missing") << u"nowhere/wwdevices.cfg"_s << qint64(0)
                                    << u"De gegevensmap bestaat niet."_s;
    QTest::newRow("folder is a file") << u"plain.txt/wwdevices.cfg"_s << qint64(0)
                                      << u"De gegevensmap is geen map."_s;
    // The folder sub is missing both here and in the next row, and what stands above it decides
    // the reason: a plain file gives "is geen map", nothing at all gives "bestaat niet".
    QTest::newRow("file on the way") << u"plain.txt/sub/wwdevices.cfg"_s << qint64(0)
                                     << u"De gegevensmap is geen map."_s;
    QTest::newRow("missing further up") << u"nowhere/sub/wwdevices.cfg"_s << qint64(0)
                                        << u"De gegevensmap bestaat niet."_s;
    QTest::newRow("folder in the file's place") << u"taken/wwdevices.cfg"_s << qint64(0)
                                                << u"Op de plaats van het bestand staat een map."_s;
#ifdef Q_OS_UNIX
    // The 400 devices the test writes do not fit in 8192 bytes. The path itself is fine, so the
    // limit is the sole cause of this failure.
    QTest::newRow("file size limit") << u"wwdevices.cfg"_s << qint64(8192)
                                     << u"Het bestand wordt groter dan hier toegestaan is."_s;
#endif
}

void TestDeviceFileFaults::failedWriteSaysWhy()
{
    QFETCH(QString, relative);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Put(dir.filePath(u"plain.txt"_s), "old");
    // Makes a folder with the name of the device file, for the row in which the target itself is
    // taken.
    QVERIFY(QDir(dir.path()).mkpath(u"taken/wwdevices.cfg"_s));
    std::vector<TAdevice> many(400, SampleMeter());
    const QByteArray bytes = FormatDeviceFile(0, u"2000"_s, 1, 128, many);
    QString error;
    bool written = false;
#ifdef Q_OS_UNIX
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignored in every row, though it matters only where a limit is set; without that the signal
    // would end the test program.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (sizeLimit > 0) {
        rlimit small = saved;
        small.rlim_cur = rlim_t(sizeLimit);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    written = WriteFileAtomically(dir.filePath(relative), bytes, &error);
    // Runs in every row and before the checks, so that no failing check leaves the limit in force.
    // Without a limit it just sets the same values again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
#else
    Q_UNUSED(sizeLimit);
    written = WriteFileAtomically(dir.filePath(relative), bytes, &error);
#endif
    QVERIFY(!written);
    // Only the start is compared: the system's own words after the "(" vary with platform and
    // language.
    QVERIFY2(error.startsWith(reason + u"\n("_s), qPrintable(error));
}

// A kill in the middle of a save leaves its temporary file beside the
// device file; the next start clears those, and only those.
void TestDeviceFileFaults::staleSaveFilesRemoved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A leftover is named after the device file plus a dot and exactly six letters or digits.
    const QStringList stale{u"wwdevices.cfg.aB3xY9"_s, u"wwdevices.cfg.ZZZZZZ"_s};
    // Each name misses that pattern in one way: no suffix, three characters, seven characters, a
    // dash among the six, another base name, and something in front of the name.
    const QStringList kept{u"wwdevices.cfg"_s,         u"wwdevices.cfg.bak"_s,
                           u"wwdevices.cfg.aB3xY9z"_s, u"wwdevices.cfg.aB3-Y9"_s,
                           u"other.cfg.aB3xY9"_s,      u"xwwdevices.cfg.aB3xY9"_s};
    for (const QString &name : stale + kept)
        Put(dir.filePath(name), "x");
    // "Folder" has six letters and so fits the pattern; it stays because it is a folder. "Linked"
    // below does the same for a symbolic link.
    QVERIFY(QDir(dir.path()).mkdir(u"wwdevices.cfg.Folder"_s));
    QStringList untouched{u"wwdevices.cfg.Folder"_s};
#ifdef Q_OS_UNIX
    // (On Windows QFile::link makes a shortcut, a plain file like any other.)
    QVERIFY(QFile::link(dir.filePath(u"plain.txt"_s), dir.filePath(u"wwdevices.cfg.Linked"_s)));
    untouched << u"wwdevices.cfg.Linked"_s;
#endif

    // The result is the number of files removed, 2 here.
    QCOMPARE(RemoveStaleSaveFiles(dir.path()), int(stale.size()));

    // QDir::System is needed for the link: its target plain.txt is not made in this test, and QDir
    // lists a broken link only as a system entry.
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                  | QDir::Hidden | QDir::System);
    QStringList expected = kept + untouched;
    // entryList has a sort order of its own, so both lists are sorted the same way before they are
    // compared.
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
}

namespace {

// Devices made here differ in serial and address only, so nothing else can decide whether two of
// them match. The serial goes into MAC.
TAdevice Listed(const QString &serial, const QString &ip)
{
    TAdevice d = SampleMeter();
    d.MAC = serial;
    d.IP = ip;
    return d;
}

// Reduces devices to serials, which QCOMPARE can print when a row fails. Order and repeats count
// in that comparison.
QStringList SerialsOf(const std::vector<TAdevice> &devices)
{
    QStringList out;
    for (const TAdevice &d : devices)
        out << d.MAC;
    return out;
}

} // namespace

// The file changed behind the window's back: what it never saw is kept, what
// the user removed stays removed.
void TestDeviceFileFaults::devicesAddedElsewhere_data()
{
    // The result is what stands in onDisk but in neither ours (the list now) nor known (what was
    // seen in the file before).
    QTest::addColumn<DeviceList>("onDisk");
    QTest::addColumn<DeviceList>("ours");
    QTest::addColumn<DeviceList>("known");
    QTest::addColumn<QStringList>("added");

    const TAdevice a = Listed(u"5c2faf00000a"_s, u"192.168.1.10"_s);
    const TAdevice b = Listed(u"5c2faf00000b"_s, u"192.168.1.11"_s);
    const TAdevice c = Listed(u"5c2faf00000c"_s, u"192.168.1.12"_s);

    // Traced: a is in ours and drops out, b is in neither ours nor known, so b is added.
    QTest::newRow("added by another copy") << DeviceList{a, b} << DeviceList{a} << DeviceList{a}
                                           << QStringList{b.MAC};
    QTest::newRow("file was absent at the start")
        << DeviceList{b} << DeviceList{} << DeviceList{} << QStringList{b.MAC};
    // b is known but no longer in ours, which means it was removed here; its presence on disk does
    // not bring it back.
    QTest::newRow("removed here: stays removed")
        << DeviceList{a, b} << DeviceList{a} << DeviceList{a, b} << QStringList{};
    // c is only in ours and is not reported, as the result is drawn from the disk's list alone.
    QTest::newRow("nothing new") << DeviceList{a} << DeviceList{a, c} << DeviceList{a}
                                 << QStringList{};
    // The addresses differ (.99 and .11), so only a comparison of serials that ignores letter case
    // can match these two.
    QTest::newRow("same serial, other letter case")
        << DeviceList{Listed(u"5C2FAF00000B"_s, u"192.168.1.99"_s)} << DeviceList{b} << DeviceList{}
        << QStringList{};
    // With an empty serial on disk the address has to make the match, or the same device would be
    // listed twice.
    QTest::newRow("same address, no serial")
        << DeviceList{Listed(QString(), b.IP)} << DeviceList{b} << DeviceList{} << QStringList{};
    QTest::newRow("listed twice elsewhere: kept once")
        << DeviceList{c, c} << DeviceList{a} << DeviceList{a} << QStringList{c.MAC};
}

void TestDeviceFileFaults::devicesAddedElsewhere()
{
    QFETCH(DeviceList, onDisk);
    QFETCH(DeviceList, ours);
    QFETCH(DeviceList, known);
    QFETCH(QStringList, added);
    // Holds pointers into ours, so ours may not change while the list is in use. The loop takes
    // each device by reference for that reason: the address of a loop copy would not stay valid.
    std::vector<const TAdevice *> ourList;
    for (const TAdevice &d : ours)
        ourList.push_back(&d);
    QCOMPARE(SerialsOf(DevicesAddedElsewhere(onDisk, ourList, known)), added);
}

// Passes the arguments on, so the usual QTest options work, and returns qExec's result: 0 when all
// tests pass, otherwise nonzero.
int RunDeviceFileFaultTests(int argc, char **argv)
{
    TestDeviceFileFaults t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_devicefile_faults.moc"
