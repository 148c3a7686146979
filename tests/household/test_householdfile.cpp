// The household file: names, roles, power limits and alert settings survive
// a save and a read; hostile or damaged contents give the defaults (or drop
// the one member that is wrong) and never crash; members of a newer program
// are kept; a save replaces the file whole, moves a damaged file aside
// first, and leaves the device file beside it as it was.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "household/householdfile.h"

using namespace Household;
using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives the same empty result as an empty file. The callers compare
// with contents that are not empty, so either case fails their check.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole contents; the file is closed on return, so the code under test sees all
// bytes. A failing QVERIFY marks the test as failed but leaves only this helper, and the caller
// carries on.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Settings that exercise the format: a name with quotes that JSON has to escape, an entry without
// a name, and one with a power limit. The serials are in lower case because the reader stores them
// so; otherwise a round trip would not compare equal.
HouseholdSettings Sample()
{
    HouseholdSettings s;
    s.devices.insert(u"5c2fafabcdef"_s, {u"Zonnepanelen"_s, Role::Production, std::nullopt, {}});
    s.devices.insert(u"3c39e7aabbcc"_s,
                     {u"Wasmachine \"boven\""_s, Role::Consumption, PowerLimit{2000, 300}, {}});
    s.devices.insert(u"aabbccddeeff"_s, {QString(), Role::Battery, std::nullopt, {}});
    s.alerts.capacity = false;
    s.alerts.batteryEmptyPct = 10;
    s.alerts.capacityFloorW = 3000;
    return s;
}

} // namespace

// The first four tests work on values in memory. The last three write to disk, each in a temporary
// folder of its own that is removed afterwards, so the order of the tests does not matter.
class TestHouseholdFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void hostileContents_data();
    void hostileContents();
    void unknownMembersKept();
    void roles_data();
    void roles();
    void saveReplacesWhole();
    void damagedFileMovedAside();
    void failedSaveLeavesNoFile();
};

void TestHouseholdFile::roundTrip()
{
    const HouseholdSettings s = Sample();
    const ReadResult r = ParseHouseholdFile(FormatHouseholdFile(s));
    QCOMPARE(r.status, FileStatus::Read);
    QCOMPARE(r.settings, s);
    // Keyed by serial whatever case the caller uses.
    QCOMPARE(r.settings.Entry(u" 5C2FAFABCDEF "_s).name, u"Zonnepanelen"_s);
}

// The rows show two degrees of harm. Bytes that are not one JSON object within the limits make the
// file Damaged; a proper object with a wrong member is still Read, and only that member or entry
// is dropped.
void TestHouseholdFile::hostileContents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileStatus>("status");
    QTest::addColumn<QString>("serial"); // the one device expected, or empty for none
    QTest::addColumn<QString>("name");
    QTest::addColumn<Role>("role");
    QTest::addColumn<bool>("limit");

    // Short for the Damaged status, not for "no device": some rows below are Read and still expect
    // no device.
    const auto none = FileStatus::Damaged;
    QTest::newRow("empty") << QByteArray() << none << QString() << QString() << Role::None << false;
    QTest::newRow("not JSON") << "\x01\xff\xfe garbage {"_ba << none << QString() << QString()
                              << Role::None << false;
    // Well-formed JSON, but the top level has to be an object, so this counts as damaged.
    QTest::newRow("a list") << "[1,2,3]"_ba << none << QString() << QString() << Role::None << false;
    QTest::newRow("cut off") << R"({"devices":{"aa":{"name":"Zon)"_ba << none << QString()
                             << QString() << Role::None << false;
    QTest::newRow("devices a list") << R"({"devices":[{"name":"x"}]})"_ba << FileStatus::Read
                                    << QString() << QString() << Role::None << false;
    QTest::newRow("entry a number") << R"({"devices":{"aa":5}})"_ba << FileStatus::Read
                                    << QString() << QString() << Role::None << false;
    // The serial is trimmed before use, which leaves nothing to key the entry by, so the whole
    // entry goes.
    QTest::newRow("empty serial") << R"({"devices":{" ":{"name":"x"}}})"_ba << FileStatus::Read
                                  << QString() << QString() << Role::None << false;
    // Two rules in one row: the serial AB12 is stored as ab12, and the word "Solar" is read as
    // Production.
    QTest::newRow("upper-case serial") << R"({"devices":{"AB12":{"name":"Zon","role":"Solar"}}})"_ba
                                       << FileStatus::Read << u"ab12"_s << u"Zon"_s
                                       << Role::Production << false;
    // Only the bad name is lost; the role beside it is kept.
    QTest::newRow("name a number") << R"({"devices":{"aa":{"name":12,"role":"battery"}}})"_ba
                                   << FileStatus::Read << u"aa"_s << QString() << Role::Battery
                                   << false;
    // The doubled backslashes hand the escapes on to the JSON parser, which makes real control
    // characters of them. These are then removed, so "Was", "ma" and "chine" join up to
    // Wasmachine.
    QTest::newRow("control characters in name")
        << "{\"devices\":{\"aa\":{\"name\":\"Was\\u0000ma\\u001bchine\\n\"}}}"_ba
        << FileStatus::Read << u"aa"_s << u"Wasmachine"_s << Role::None << false;
    QTest::newRow("long name cut") << ("{\"devices\":{\"aa\":{\"name\":\"" + QByteArray(500, 'x')
                                       + "\"}}}")
                                   << FileStatus::Read << u"aa"_s << QString(MaxNameLength, u'x')
                                   << Role::None << false;
    // The grid role cannot be chosen in the file. The entry itself stays, with no role.
    QTest::newRow("unknown role") << R"({"devices":{"aa":{"role":"grid"}}})"_ba
                                  << FileStatus::Read << u"aa"_s << QString() << Role::None << false;
    QTest::newRow("negative limit") << R"({"devices":{"aa":{"power_limit_w":-5,"power_limit_s":60}}})"_ba
                                    << FileStatus::Read << u"aa"_s << QString() << Role::None << false;
    QTest::newRow("limit as text") << R"({"devices":{"aa":{"power_limit_w":"2000","power_limit_s":60}}})"_ba
                                   << FileStatus::Read << u"aa"_s << QString() << Role::None << false;
    // A limit out of range is dropped as a whole and not cut down to the longest time allowed.
    QTest::newRow("limit beyond a day") << R"({"devices":{"aa":{"power_limit_w":2000,"power_limit_s":1e12}}})"_ba
                                        << FileStatus::Read << u"aa"_s << QString() << Role::None << false;
    // Zero seconds is a valid time, so this limit is kept, unlike the negative power above.
    QTest::newRow("limit") << R"({"devices":{"aa":{"power_limit_w":2000,"power_limit_s":0}}})"_ba
                           << FileStatus::Read << u"aa"_s << QString() << Role::None << true;
    // Sound JSON that is damaged by its size alone: the 8 bytes around the filler bring it to
    // MaxFileBytes + 8.
    QTest::newRow("too large") << ("{\"x\":\"" + QByteArray(MaxFileBytes, 'x') + "\"}") << none
                               << QString() << QString() << Role::None << false;
    // A list at the top is damaged anyway; the point here is that 100000 levels of nesting end in
    // a status and not in an exhausted stack.
    QTest::newRow("deeply nested") << (QByteArray(100000, '[') + QByteArray(100000, ']')) << none
                                   << QString() << QString() << Role::None << false;
}

void TestHouseholdFile::hostileContents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FileStatus, status);
    QFETCH(QString, serial);
    QFETCH(QString, name);
    QFETCH(Role, role);
    QFETCH(bool, limit);
    const ReadResult r = ParseHouseholdFile(bytes);
    QCOMPARE(r.status, status);
    // No row holds an "alerts" member, so the defaults must come out of each of them, damaged or
    // not.
    QCOMPARE(r.settings.alerts, AlertSettings());
    if (serial.isEmpty()) {
        QVERIFY(r.settings.devices.isEmpty());
        return;
    }
    QCOMPARE(r.settings.devices.keys(), QList<QString>{serial});
    const DeviceEntry e = r.settings.Entry(serial);
    QCOMPARE(e.name, name);
    QCOMPARE(e.role, role);
    // Only whether there is a limit is checked here; its values are covered by the round trip of
    // Sample.
    QCOMPARE(e.powerLimit.has_value(), limit);
}

// Puts a member the program does not know at each of three levels: the file, a device and the
// alerts. Each level keeps its own in "unknown", from where they are written out again.
void TestHouseholdFile::unknownMembersKept()
{
    const QByteArray newer = R"({"version":3,"theme":{"tiles":4},
        "devices":{"aa":{"name":"Zon","role":"production","colour":"#ffcc00"}},
        "alerts":{"capacity":false,"battery_full_pct":"veel","sound":"bel"}})"_ba;
    const ReadResult r = ParseHouseholdFile(newer);
    QCOMPARE(r.status, FileStatus::Read);
    QCOMPARE(r.settings.Entry(u"aa"_s).role, Role::Production);
    QCOMPARE(r.settings.alerts.capacity, false);
    // A value of the wrong type keeps the default.
    QCOMPARE(r.settings.alerts.batteryFullPct, DefaultBatteryFullPct);
    // Writing and reading once more is the real check: members that were only held in memory would
    // be gone from the second result.
    const ReadResult again = ParseHouseholdFile(FormatHouseholdFile(r.settings));
    QCOMPARE(again.settings, r.settings);
    QCOMPARE(again.settings.unknown.value(u"theme"_s).toObject().value(u"tiles"_s).toInt(), 4);
    QCOMPARE(again.settings.Entry(u"aa"_s).unknown.value(u"colour"_s).toString(), u"#ffcc00"_s);
    QCOMPARE(again.settings.alerts.unknown.value(u"sound"_s).toString(), u"bel"_s);
}

// The type comes before the choice. A P1 meter and a Plug-In Battery have a fixed role, kWh meters
// and sockets follow what is chosen, and a choice that does not suit the type gives None.
void TestHouseholdFile::roles_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<Role>("chosen");
    QTest::addColumn<Role>("effective");
    QTest::newRow("P1 is the grid whatever is chosen") << u"HWE-P1"_s << Role::Production << Role::Grid;
    QTest::newRow("Plug-In Battery") << u"HWE-BAT"_s << Role::None << Role::Battery;
    QTest::newRow("kWh1 on solar") << u"HWE-KWH1"_s << Role::Production << Role::Production;
    QTest::newRow("kWh3 battery") << u"HWE-KWH3"_s << Role::Battery << Role::Battery;
    QTest::newRow("SDM230 consumer") << u"SDM230-wifi"_s << Role::Consumption << Role::Consumption;
    QTest::newRow("socket on solar") << u"HWE-SKT"_s << Role::Production << Role::Production;
    QTest::newRow("socket cannot be the grid") << u"HWE-SKT"_s << Role::Grid << Role::None;
    QTest::newRow("water meter has none") << u"HWE-WTR"_s << Role::Production << Role::None;
}

void TestHouseholdFile::roles()
{
    QFETCH(QString, type);
    QFETCH(Role, chosen);
    QFETCH(Role, effective);
    QCOMPARE(EffectiveRole(type, chosen), effective);
}

void TestHouseholdFile::saveReplacesWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(HouseholdFileName));
    const QString devices = dir.filePath(u"wwdevices.cfg"_s);
    // The line ends are CR LF, and both helpers open files without text translation, so the
    // comparison below is byte for byte.
    const QByteArray deviceBytes = "0;4;2000;0;255\r\nHWE-P1;P1 Meter\r\n"_ba;
    Write(devices, deviceBytes);
    HouseholdSettings s = Sample();
    QString error;
    QVERIFY2(SaveHouseholdFile(path, s, &error), qPrintable(error));
    // The second save has less to write than the first. Leftover bytes of the longer file, or a
    // removed device merged back in, would show up when it is read again.
    s.devices.remove(u"aabbccddeeff"_s);
    QVERIFY2(SaveHouseholdFile(path, s, &error), qPrintable(error));
    const ReadResult r = ReadHouseholdFile(path);
    QCOMPARE(r.status, FileStatus::Read);
    QCOMPARE(r.settings, s);
    QCOMPARE(ReadAll(devices), deviceBytes);
    // Nothing but the two files: no temporary file left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestHouseholdFile::damagedFileMovedAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(HouseholdFileName));
    const QByteArray handWritten = "{\"devices\":{\"aa\":{\"name\":\"Zon\",}}"_ba; // a stray comma
    Write(path, handWritten);
    QCOMPARE(ReadHouseholdFile(path).status, FileStatus::Damaged);
    QVERIFY(SaveHouseholdFile(path, Sample()));
    QCOMPARE(ReadHouseholdFile(path).settings, Sample());
    // The end of the name varies, so the copy is found by pattern. There must be exactly one, with
    // the bytes as they were, so that what was typed by hand can be recovered.
    const QStringList aside = QDir(dir.path()).entryList({u"wwhousehold.json.damaged-*"_s});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(ReadAll(dir.filePath(aside.first())), handWritten);
}

void TestHouseholdFile::failedSaveLeavesNoFile()
{
    QTemporaryDir dir;
    // The folder is gone: nothing can be written, and the caller hears why.
    const QString path = dir.filePath(u"weg/"_s + QLatin1String(HouseholdFileName));
    QString error;
    QVERIFY(!SaveHouseholdFile(path, Sample(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(path));
    // No file is told apart from an unreadable one: Missing here, Damaged for contents that cannot
    // be parsed.
    QCOMPARE(ReadHouseholdFile(path).status, FileStatus::Missing);
    // A folder where the file should be is left as it is.
    const QString taken = dir.filePath(QLatin1String(HouseholdFileName));
    QVERIFY(QDir(dir.path()).mkdir(QLatin1String(HouseholdFileName)));
    QVERIFY(!SaveHouseholdFile(taken, Sample(), &error));
    QVERIFY(QFileInfo(taken).isDir());
    // The one entry is the folder made above. A leftover temporary file, hidden or not, a copy
    // moved aside or a newly made "weg" folder would raise the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(TestHouseholdFile)
#include "test_householdfile.moc"
