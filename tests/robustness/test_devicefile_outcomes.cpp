// The device file when the disk is against it: a read-only data folder, a
// full disk and a file of random bytes. Each ends in a clear outcome (a
// failed save says why, a bad file reads as defaults or sane records) and
// nothing that was saved before is lost.
//
// Read-only folders and small disks are real mounts in a private mount
// namespace when the test runs as root (root ignores permission bits); a
// user without root gets a folder without write permission instead.
#include "savecontent.h"
#include "store/datafolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

std::vector<TAdevice> Copies(int n)
{
    TAdevice d;
    d.PType = QStringLiteral("HWE-P1");
    d.PName = QStringLiteral("P1 meter");
    d.IP = QStringLiteral("127.0.0.1");
    d.MAC = QStringLiteral("5c2faf0a1b2c");
    d.Optie = 7;
    for (int s = 0; s < TAdevice::SlotCount; ++s)
        d.Offset[size_t(s)] = 12345.678 + s;
    return std::vector<TAdevice>(size_t(n), d);
}

bool SaveCopies(const QString &path, int n, QString *error)
{
    const std::vector<TAdevice> devices = Copies(n);
    std::vector<const TAdevice *> list;
    for (const TAdevice &d : devices)
        list.push_back(&d);
    return SaveDeviceFile(path, 0, QStringLiteral("2000"), 0, 128, list, error);
}

QByteArray FileOfCopies(int n)
{
    return FormatDeviceFile(0, QStringLiteral("2000"), 0, 128, Copies(n));
}

bool mountsAllowed = false;

#ifdef Q_OS_LINUX
// A mount in this process's own mount namespace, undone when it goes.
class Mount
{
public:
    // folder read-only, with what it holds
    static bool ReadOnly(const QString &folder)
    {
        const QByteArray f = QFile::encodeName(folder);
        if (mount(f.constData(), f.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        const unsigned long readOnly = MS_BIND | MS_REMOUNT | MS_RDONLY;
        if (mount(nullptr, f.constData(), nullptr, readOnly, nullptr) != 0) {
            umount2(f.constData(), MNT_DETACH);
            return false;
        }
        return true;
    }
    // an empty disk of the given size on folder
    static bool SmallDisk(const QString &folder, int kib)
    {
        const QByteArray f = QFile::encodeName(folder);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        return mount("tmpfs", f.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    static void Undo(const QString &folder)
    {
        umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
};
#endif

} // namespace

class TestDeviceFileOutcomes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readOnlyFolder();
    void fullDisk_data();
    void fullDisk();
    void randomBytes_data();
    void randomBytes();
};

void TestDeviceFileOutcomes::initTestCase()
{
#ifdef Q_OS_LINUX
    // Mounts made from here on stay inside this process.
    mountsAllowed = geteuid() == 0 && unshare(CLONE_NEWNS) == 0
                    && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
#endif
    qInfo("mount namespace: %s", mountsAllowed ? "yes" : "no");
    qunsetenv("WATTWACHT_DATA_DIR");
}

void TestDeviceFileOutcomes::readOnlyFolder()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(DeviceFileBaseName());
    QString error;
    QVERIFY2(WriteSave(path, 1, &error), qPrintable(error));

    bool viaMount = false;
#ifdef Q_OS_LINUX
    if (mountsAllowed) {
        QVERIFY(Mount::ReadOnly(folder));
        viaMount = true;
    } else if (geteuid() == 0) {
        QSKIP("root without a mount namespace: no folder is read-only to it");
    }
#endif
    if (!viaMount)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    auto undo = qScopeGuard([&] {
#ifdef Q_OS_LINUX
        if (viaMount)
            Mount::Undo(folder);
#endif
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetProgramFolderOverride({});
        SetSharedFolderOverride({});
    });

    // Saving and deleting both fail, and say so; the old file stays whole.
    QVERIFY(!WriteSave(path, 2, &error));
    QVERIFY(!error.isEmpty());
    qInfo("save into a read-only folder: %s", qPrintable(error));
    error.clear();
    QVERIFY(!SaveDeviceFile(path, -1, QStringLiteral("2000"), 0, 128, {}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(Contents(path) == FileOfSave(1));
    QCOMPARE(FilesIn(folder), QStringList{DeviceFileBaseName()});
    QCOMPARE(SaveNumberOf(ReadDeviceFile(path)), qint64(1));

    // A read-only program folder sends the data to the shared folder.
    QVERIFY(!IsFolderWritable(folder));
    QCOMPARE(FilesIn(folder), QStringList{DeviceFileBaseName()});
    SetProgramFolderOverride(folder);
    SetSharedFolderOverride(base.filePath(QStringLiteral("shared")));
    QCOMPARE(DataFolder(true), base.filePath(QStringLiteral("shared/WW_Data/")));
    QVERIFY(WriteSave(DataFolder(true) + DeviceFileBaseName(), 2, &error));
    QCOMPARE(SaveNumberOf(ReadDeviceFile(DataFolder(false) + DeviceFileBaseName())), qint64(2));
}

void TestDeviceFileOutcomes::fullDisk_data()
{
    QTest::addColumn<int>("oldDevices");
    QTest::addColumn<int>("newDevices");
    QTest::addColumn<bool>("fillDisk"); // another file takes the rest first
    // A disk of 64 KiB; tmpfs counts whole 4 KiB pages.
    QTest::newRow("new file larger than the disk") << 1 << 400 << false;
    QTest::newRow("old and new together too large") << 150 << 160 << false;
    // The usual file: a few hundred bytes, all in one write buffer.
    QTest::newRow("small file onto a full disk") << 1 << 2 << true;
}

void TestDeviceFileOutcomes::fullDisk()
{
    if (!mountsAllowed)
        QSKIP("needs root and a mount namespace (test_devicefile_faults covers a file size limit)");
#ifdef Q_OS_LINUX
    QFETCH(int, oldDevices);
    QFETCH(int, newDevices);
    QFETCH(bool, fillDisk);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Mount::SmallDisk(folder, 64));
    auto undo = qScopeGuard([&] { Mount::Undo(folder); });
    const QString path = QDir(folder).filePath(DeviceFileBaseName());
    if (oldDevices > 1) // each fits alone, not both at once
        QVERIFY(FileOfCopies(newDevices).size() < 65536 - 8192
                && FileOfCopies(oldDevices).size() + FileOfCopies(newDevices).size() > 65536);

    QString error;
    QVERIFY2(SaveCopies(path, oldDevices, &error), qPrintable(error));
    QStringList files{DeviceFileBaseName()};
    const QString filler = QDir(folder).filePath(QStringLiteral("filler"));
    if (fillDisk) {
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (f.write(QByteArray(4096, '\0')) == 4096) {
        }
        files.prepend(QStringLiteral("filler"));
    }

    QVERIFY(!SaveCopies(path, newDevices, &error));
    QVERIFY(!error.isEmpty());
    const QString failure = error;
    QVERIFY(Contents(path) == FileOfCopies(oldDevices));
    QCOMPARE(FilesIn(folder), files);

    // The failed save gave its space back: a save that fits goes through.
    QFile::remove(filler);
    QVERIFY2(SaveCopies(path, 20, &error), qPrintable(error));
    QVERIFY(Contents(path) == FileOfCopies(20));
    QCOMPARE(FilesIn(folder), QStringList{DeviceFileBaseName()});

    // And the user learns why the save failed: the disk is full.
    QVERIFY2(failure.contains(qt_error_string(ENOSPC)), qPrintable(failure));
#endif
}

void TestDeviceFileOutcomes::randomBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("records");

    QRandomGenerator random(20240601);
    QByteArray noise(4096, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.bounded(256));
    QTest::newRow("random bytes") << noise << false;
    QTest::newRow("random bytes after a good header")
        << QByteArray("0;4;2000;0;128\r\n") + noise << true;
    QTest::newRow("NUL bytes") << QByteArray(4096, '\0') << false;
    const QString wide = QString::fromLocal8Bit(FileOfSave(3));
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    QTest::newRow("UTF-16 with byte order mark") << utf16 << false;
}

void TestDeviceFileOutcomes::randomBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, records);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(DeviceFileBaseName());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();

    // Read: the defaults, or records without line breaks or odd numbers.
    const DeviceFileData d = ReadDeviceFile(path);
    QCOMPARE(!d.devices.empty(), records);
    if (!records) {
        QCOMPARE(d.interval, 2000);
        QCOMPARE(SelectionInList(d), -1);
    }
    for (const TAdevice &dev : d.devices) {
        for (const QString &field : {dev.PType, dev.PName, dev.IP, dev.MAC})
            QVERIFY(!field.contains(QLatin1Char('\r')) && !field.contains(QLatin1Char('\n')));
        for (const double v : dev.Offset)
            QVERIFY(std::isfinite(v));
    }

    // The next save replaces it cleanly.
    QString error;
    QVERIFY2(WriteSave(path, 4, &error), qPrintable(error));
    QVERIFY(Contents(path) == FileOfSave(4));
    QCOMPARE(FilesIn(dir.path()), QStringList{DeviceFileBaseName()});
}

QTEST_GUILESS_MAIN(TestDeviceFileOutcomes)
#include "test_devicefile_outcomes.moc"
