// Where the device file lives: the program's folder when it already holds one
// and can be written, else "WW_Data" under the user's application-data folder.
#include "platform/platform.h"
#include "store/datafolder.h"
#include "store/devicefile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void probeLeavesNothing();
    void probeRefuses_data();
    void probeRefuses();
    void probeNameLength();
    void writableProgramFolder_data();
    void writableProgramFolder();
    void unwritableProgramFolder_data();
    void unwritableProgramFolder();
    void defaultSharedFolder();
    void environmentOverride();

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_program, m_shared;
};

void TestDataFolder::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestDataFolder::init()
{
    qunsetenv("WATTWACHT_DATA_DIR");
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_program = m_dir->filePath(u"program"_s);
    m_shared = m_dir->filePath(u"shared"_s);
    QVERIFY(QDir().mkpath(m_program));
    SetProgramFolderOverride(m_program);
    SetSharedFolderOverride(m_shared);
}

void TestDataFolder::cleanup()
{
    SetProgramFolderOverride(QString());
    SetSharedFolderOverride(QString());
    qunsetenv("WATTWACHT_DATA_DIR");
    delete m_dir;
    m_dir = nullptr;
}

void TestDataFolder::probeLeavesNothing()
{
    QVERIFY(IsFolderWritable(m_program));
    QVERIFY(IsFolderWritable(m_program + u"/"_s));
    QVERIFY(QDir(m_program).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestDataFolder::probeRefuses_data()
{
    QTest::addColumn<QString>("relative");
    // Root may write anywhere, so the folders are made impossible instead.
    QTest::newRow("missing folder") << u"program/missing"_s;
    QTest::newRow("folder is a file") << u"program/file.txt"_s;
    QTest::newRow("under a file") << u"program/file.txt/sub"_s;
}

void TestDataFolder::probeRefuses()
{
    QFETCH(QString, relative);
    QFile f(m_dir->filePath(u"program/file.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!IsFolderWritable(m_dir->filePath(relative)));
    QVERIFY(!IsFolderWritable(QString()));
}

void TestDataFolder::probeNameLength()
{
    // The probe's name is 250 characters; a folder that already takes that
    // many with its delimiter leaves no room and counts as not writable.
    const QString base = m_dir->path();
    QString folder;
    // Adds folders of at most 100 characters until the path with its
    // delimiter is `target` characters long.
    auto grow = [&folder, &base](qsizetype target) {
        folder = base;
        qsizetype remaining = target - 1 - folder.size();
        while (remaining > 1) {
            qsizetype part = std::min<qsizetype>(100, remaining);
            if (remaining - part == 1)
                --part;
            folder += u"/"_s + QString(part - 1, QLatin1Char('d'));
            remaining -= part;
        }
        return remaining == 0 && QDir().mkpath(folder);
    };
    QVERIFY(grow(249));
    QCOMPARE(folder.size() + 1, 249);
    QVERIFY(IsFolderWritable(folder)); // room for one letter
    QVERIFY(QDir(folder).isEmpty(QDir::Files | QDir::Hidden));
    QVERIFY(grow(250));
    QCOMPARE(folder.size() + 1, 250);
    QVERIFY(!IsFolderWritable(folder));
    QVERIFY(grow(260));
    QVERIFY(!IsFolderWritable(folder));
}

void TestDataFolder::writableProgramFolder_data()
{
    QTest::addColumn<bool>("holdsDeviceFile");
    // A copy that keeps its devices beside it goes on doing so.
    QTest::newRow("holds a device file") << true;
    // A build folder or an installed program: the user's folder, so that
    // `make clean` or an update takes nothing with it.
    QTest::newRow("holds none") << false;
}

void TestDataFolder::writableProgramFolder()
{
    QFETCH(bool, holdsDeviceFile);
    if (holdsDeviceFile)
        QVERIFY(WriteFileAtomically(m_program + u"/wwdevices.cfg"_s, "0;4;2000;0;-1\r\n"));
    const QString expected = holdsDeviceFile ? m_program + u"/"_s : m_shared + u"/WW_Data/"_s;
    QCOMPARE(DataFolder(false), expected);
    QVERIFY(!QFileInfo::exists(m_shared));
    QCOMPARE(DataFolder(true), expected);
    QCOMPARE(DeviceFilePath(true), expected + u"wwdevices.cfg"_s);
    QCOMPARE(QFileInfo::exists(m_shared + u"/WW_Data"_s), !holdsDeviceFile);
    // Nothing is left in the program's folder but what was there.
    const QStringList left
        = QDir(m_program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left, holdsDeviceFile ? QStringList{u"wwdevices.cfg"_s} : QStringList());
}

void TestDataFolder::unwritableProgramFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("missing") << u"program/gone"_s;
    QTest::newRow("under a file") << u"program/file.txt/sub"_s;
}

void TestDataFolder::unwritableProgramFolder()
{
    QFETCH(QString, program);
    QFile f(m_dir->filePath(u"program/file.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    SetProgramFolderOverride(m_dir->filePath(program));
    const QString expected = m_shared + u"/WW_Data/"_s;

    // Reading looks there without making the folder.
    QCOMPARE(DataFolder(false), expected);
    QVERIFY(!QFileInfo::exists(m_shared));
    // Writing makes it, parents included.
    QCOMPARE(DataFolder(true), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(DeviceFilePath(true), expected + u"wwdevices.cfg"_s);
    QVERIFY(WriteFileAtomically(DeviceFilePath(true), "0;4;2000;0;-1\r\n"));
    QVERIFY(QFileInfo::exists(expected + u"wwdevices.cfg"_s));
}

void TestDataFolder::defaultSharedFolder()
{
    SetProgramFolderOverride(m_dir->filePath(u"program/gone"_s));
    SetSharedFolderOverride(QString());
    // The system's shared folder: %ProgramData% on Windows.
    const QString base = SharedAppDataFolder();
    QVERIFY(!base.isEmpty());
    QCOMPARE(DataFolder(false), base + u"/WW_Data/"_s);
}

void TestDataFolder::environmentOverride()
{
    const QString folder = m_dir->filePath(u"throwaway/data"_s);
    qputenv("WATTWACHT_DATA_DIR", QFile::encodeName(folder));
    QCOMPARE(DataFolder(false), folder + u"/"_s);
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(DeviceFilePath(true), folder + u"/wwdevices.cfg"_s);
    QVERIFY(QFileInfo(folder).isDir());
    // A trailing delimiter is not doubled; an empty value is no override.
    qputenv("WATTWACHT_DATA_DIR", QFile::encodeName(folder + u"/"_s));
    QCOMPARE(DataFolder(false), folder + u"/"_s);
    qputenv("WATTWACHT_DATA_DIR", QByteArray());
    QCOMPARE(DataFolder(false), m_shared + u"/WW_Data/"_s);
    QVERIFY(!QFileInfo::exists(m_shared));
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "test_datafolder.moc"
