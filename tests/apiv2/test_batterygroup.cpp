// The battery group of a meter: the recorded /api/batteries replies of every
// firmware version, worded for the live page, and the mode change's body.
#include "apiv2/batterygroup.h"

#include "plainsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using ApiV2::BatteryMode;

// Registers the enum with Qt's metatype system, through which a data table stores a BatteryMode
// column and QFETCH reads it back. The macro specialises a template, so it stands at global scope,
// ahead of the tables that use the type.
Q_DECLARE_METATYPE(ApiV2::BatteryMode)

class TestBatteryGroup : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs a slot once for every row of the slot with the same name plus _data, so the two
    // names must change together.
    void recordedReplies_data();
    void recordedReplies();
    void permissions_data();
    void permissions();
    void notAGroup_data();
    void notAGroup();
    void modes();
};

void TestBatteryGroup::recordedReplies_data()
{
    // Each row streams its values in this column order and with exactly these types; QtTest aborts
    // on a mismatch.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<BatteryMode>("mode");
    QTest::addColumn<QStringList>("lines");

    // The three entries are the mode, the count with power and target, and the permissions. All
    // three product types must give this same text.
    const QStringList current{u"Nul op de meter"_s, u"2 batterijen: -404 W (doel -400 W)"_s,
                              u"Laden en ontladen toegestaan"_s};
    QTest::newRow("P1 meter") << u"HWE-P1"_s << u"batteries.json"_s << BatteryMode::Zero << current;
    QTest::newRow("kWh meter 1 phase") << u"HWE-KWH1"_s << u"batteries.json"_s << BatteryMode::Zero << current;
    QTest::newRow("kWh meter 3 phases") << u"HWE-KWH3"_s << u"batteries.json"_s << BatteryMode::Zero << current;
    // Older firmware tells neither permissions nor the count.
    QTest::newRow("firmware 2.1")
        << u"HWE-P1"_s << u"batteries_2_1_0.json"_s << BatteryMode::Zero
        << QStringList{u"Nul op de meter"_s, u"-404 W (doel -400 W)"_s, QString()};
    // Predictive must be read and worded, although modes() shows that it is not among the modes a
    // user can choose.
    QTest::newRow("firmware 2.3 predicts")
        << u"HWE-P1"_s << u"batteries_2_3_0.json"_s << BatteryMode::Predictive
        << QStringList{u"Voorspellend"_s, u"2 batterijen: -404 W (doel -400 W)"_s,
                       u"Laden en ontladen toegestaan"_s};
}

void TestBatteryGroup::recordedReplies()
{
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(BatteryMode, mode);
    QFETCH(QStringList, lines);
    const ApiV2::BatteryGroup group = ApiV2::ParseBatteryGroup(TestSupport::FixtureV2(type, file));
    // Checked first, since the mode and the lines of an unreadable reply would say nothing about
    // the fixture.
    QVERIFY(group.valid);
    QCOMPARE(group.mode, mode);
    QCOMPARE(QStringList(ApiV2::BatteryGroupLines(group)), lines);
}

void TestBatteryGroup::permissions_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("charge only") << QByteArray(R"({"mode":"zero","permissions":["charge_allowed"]})")
                                 << u"Alleen laden toegestaan"_s;
    QTest::newRow("discharge only") << QByteArray(R"({"mode":"zero","permissions":["discharge_allowed"]})")
                                    << u"Alleen ontladen toegestaan"_s;
    // An empty list forbids both directions. That differs from a reply without the member, which
    // gives an empty line, as in the firmware 2.1 row.
    QTest::newRow("none") << QByteArray(R"({"mode":"standby","permissions":[]})")
                          << u"Laden en ontladen niet toegestaan"_s;
    // Both an unknown text and an entry that is not a text are passed over, so only charge_allowed
    // counts.
    QTest::newRow("unknown ones ignored")
        << QByteArray(R"({"mode":"zero","permissions":["fly","charge_allowed",7]})") << u"Alleen laden toegestaan"_s;
}

void TestBatteryGroup::permissions()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QCOMPARE(ApiV2::BatteryPermissionsText(ApiV2::ParseBatteryGroup(reply)), text);
}

void TestBatteryGroup::notAGroup_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Valid JSON is not enough: without a mode that is a text, the reply is no group.
    QTest::newRow("error body") << QByteArray(R"({"error":"request:not-found"})");
    QTest::newRow("mode of wrong type") << QByteArray(R"({"mode":3})");
    QTest::newRow("garbage") << QByteArray("<html>");
    QTest::newRow("empty") << QByteArray();
}

void TestBatteryGroup::notAGroup()
{
    QFETCH(QByteArray, reply);
    const ApiV2::BatteryGroup group = ApiV2::ParseBatteryGroup(reply);
    QVERIFY(!group.valid);
    // Formatting an invalid group still gives three entries, a dash and two empty ones.
    QCOMPARE(QStringList(ApiV2::BatteryGroupLines(group)), (QStringList{u"-"_s, QString(), QString()}));
}

// An unknown mode from newer firmware is shown by its own name; the user
// chooses among zero, to full and standby only.
void TestBatteryGroup::modes()
{
    // The count of 1 takes the singular word, and with no power in the reply only the target
    // follows it, in brackets.
    const ApiV2::BatteryGroup future =
        ApiV2::ParseBatteryGroup(R"({"mode":"night_charge","battery_count":1,"target_power_w":5})");
    QCOMPARE(future.mode, BatteryMode::Unknown);
    QCOMPARE(QStringList(ApiV2::BatteryGroupLines(future)),
             (QStringList{u"night_charge"_s, u"1 batterij (doel 5 W)"_s, QString()}));
    // With neither count nor power the target stands without brackets, and a target of 0 is shown
    // as a value, not taken as missing.
    QCOMPARE(ApiV2::BatteryGroupLines(ApiV2::ParseBatteryGroup(R"({"mode":"zero","target_power_w":0})")).value(1),
             u"doel 0 W"_s);
    QCOMPARE(ApiV2::ChoosableBatteryModes(),
             (QList<BatteryMode>{BatteryMode::Zero, BatteryMode::ToFull, BatteryMode::Standby}));
    QCOMPARE(ApiV2::BatteryModeBody(BatteryMode::ToFull), QByteArray(R"({"mode":"to_full"})"));
    QCOMPARE(ApiV2::BatteryModeBody(BatteryMode::Standby), QByteArray(R"({"mode":"standby"})"));
    // Every choosable mode must survive the way to its name and back, so a mode added to the list
    // needs both directions.
    for (const BatteryMode mode : ApiV2::ChoosableBatteryModes())
        QCOMPARE(ApiV2::BatteryModeOf(QString::fromLatin1(ApiV2::BatteryModeName(mode))), mode);
}

QTEST_GUILESS_MAIN(TestBatteryGroup)
#include "test_batterygroup.moc"
