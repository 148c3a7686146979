// The window-free rules of the live display: line order, layouts per kind,
// the poll interval check, power and gas texts, the mini display's figure,
// the daily reference and the power factor.
#include <QDateTime>
#include <QTest>

#include <cmath>

#include "display/layoutrules.h"
#include "gui/display/powercolor.h"
#include "display/powerfactor.h"
#include "display/readingtexts.h"
#include "store/catalogue.h"
#include "store/device.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;
using TestSupport::Loc;

using Slots = std::array<double, 19>;
// QFETCH carries both types through QVariant, so the meta-type system has to know them. The alias
// is needed because the comma in std::array<double, 19> would split the macro's argument in two.
Q_DECLARE_METATYPE(Slots)
Q_DECLARE_METATYPE(MeterReadings)

class TestDisplayRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name: the _data slot fills a table, then the
    // test slot runs once per row. Rename both together, or QFETCH finds no table.
    void tariffLines_data();
    void tariffLines();
    void kindLayout_data();
    void kindLayout();
    void pollInterval_data();
    void pollInterval();
    void powerText_data();
    void powerText();
    void money_data();
    void money();
    void gasTime_data();
    void gasTime();
    void freshnessMark_data();
    void freshnessMark();
    void miniFigure_data();
    void miniFigure();
    void referenceDue_data();
    void referenceDue();
    void readQuantity_data();
    void readQuantity();
    void powerFactor_data();
    void powerFactor();
    void telegramPower_data();
    void telegramPower();
    void idleCurrent_data();
    void idleCurrent();
};

void TestDisplayRules::tariffLines_data()
{
    QTest::addColumn<bool>("importOnTop");
    QTest::addColumn<QList<int>>("tops"); // export caption, export, import caption, import

    // Export on top keeps the four heights as handed in. Import on top swaps caption with caption
    // and reading with reading: the export pair moves from 16 and 28 to 60 and 73, the import pair
    // the other way.
    QTest::newRow("export on top") << false << QList<int>{16, 28, 60, 73};
    QTest::newRow("import on top") << true << QList<int>{60, 73, 16, 28};
}

void TestDisplayRules::tariffLines()
{
    QFETCH(bool, importOnTop);
    QFETCH(QList<int>, tops);
    // Both rows start from the same four heights, so the expected lists show what the flag alone
    // changes.
    const TariffTops t = ArrangeTariffLines({16, 28, 60, 73}, importOnTop);
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    QCOMPARE((QList<int>{t.exportCaption, t.exportReading, t.importCaption, t.importReading}), tops);
}

void TestDisplayRules::kindLayout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("socketPage");
    QTest::addColumn<QList<bool>>("voltage");

    const QString p1 = u"Vermogen Fase 1 in Watt"_s;
    const QString p2 = u"Vermogen Fase 2 in Watt"_s;
    const QString p3 = u"Vermogen Fase 3 in Watt"_s;
    // Only the P1 row offers a second tariff and the gas reading, and only it has voltage for
    // three phases; the socket has it for the first phase alone. The order of the options counts,
    // as the lists are compared element by element.
    QTest::newRow("P1 meter") << Kind::P1 << true << u"Meterstand Tarief 1"_s
                              << QStringList{u"Meterstand Tarief 2"_s, p1, p2, p3, u"Gasmeter stand"_s}
                              << false << QList<bool>{true, true, true};
    QTest::newRow("socket") << Kind::Socket << true << u"Gebruikt"_s << QStringList{p1} << true
                            << QList<bool>{true, false, false};
    QTest::newRow("SDM230") << Kind::SDM230 << true << u"Meterstand"_s << QStringList{p1} << false
                            << QList<bool>{false, false, false};
    QTest::newRow("SDM630") << Kind::SDM630 << true << u"Meterstand"_s << QStringList{p1, p2, p3}
                            << false << QList<bool>{false, false, false};
    // The kWh1 and kWh3 answer with the SDM230's and SDM630's fields.
    QTest::newRow("kWh1") << Kind::KWH1 << true << u"Meterstand"_s << QStringList{p1} << false
                          << QList<bool>{false, false, false};
    QTest::newRow("kWh3") << Kind::KWH3 << true << u"Meterstand"_s << QStringList{p1, p2, p3}
                          << false << QList<bool>{false, false, false};
    // Without a kind, known is false and the other fields are empty, so known is what tells a
    // caller that there is no layout to apply.
    QTest::newRow("no kind keeps the layout")
        << int(Kind::None) << false << QString() << QStringList() << false << QList<bool>{false, false, false};
}

void TestDisplayRules::kindLayout()
{
    QFETCH(int, kind);
    QFETCH(bool, known);
    QFETCH(QString, caption);
    QFETCH(QStringList, options);
    QFETCH(bool, socketPage);
    QFETCH(QList<bool>, voltage);

    const KindLayout l = LayoutForKind(kind);
    QCOMPARE(l.known, known);
    QCOMPARE(l.group1Caption, caption);
    // The roles are turned into captions before the comparison, so a wrong role or a changed order
    // shows up as readable text. The second tariff's caption is an argument of OptionCaption and
    // not a fixed text there.
    QStringList captions;
    for (OptionRole r : l.options)
        captions << OptionCaption(r, u"Meterstand Tarief 2"_s);
    QCOMPARE(captions, options);
    QCOMPARE(l.socketPage, socketPage);
    QCOMPARE((QList<bool>{l.phaseVoltage[0], l.phaseVoltage[1], l.phaseVoltage[2]}), voltage);
}

void TestDisplayRules::pollInterval_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("interval");

    // Values from 500 up to and including 100000 pass unchanged. Outside that range the result is
    // the default of 2000, not the nearer limit: 499 gives 2000 and not 500, 100001 gives 2000 and
    // not 100000.
    QTest::newRow("499") << 499.0 << 2000;
    QTest::newRow("500") << 500.0 << 500;
    QTest::newRow("2000") << 2000.0 << 2000;
    QTest::newRow("100000") << 100000.0 << 100000;
    QTest::newRow("100001") << 100001.0 << 2000;
    QTest::newRow("0") << 0.0 << 2000;
    // Ordered comparisons with NaN are false, so a check written as "too low or too high" would
    // let it through; this row demands the default.
    QTest::newRow("not a number") << std::nan("") << 2000;
}

void TestDisplayRules::pollInterval()
{
    QFETCH(double, value);
    QFETCH(int, interval);
    QCOMPARE(CheckedPollInterval(value), interval);
}

void TestDisplayRules::powerText_data()
{
    QTest::addColumn<double>("watts");
    QTest::addColumn<bool>("mainForm");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");

    const QColor green(0, 128, 0);
    const QColor maroon(128, 0, 0);
    // The sign goes into the arrow and the colour, not into the number: -250.4 becomes 250.400
    // with an upward arrow. The main form has three decimals and "Watt", the mini form whole watts
    // and "W".
    QTest::newRow("delivery, main") << -250.4 << true << Loc(u"⬆ 250.400 Watt"_s) << green;
    QTest::newRow("delivery, mini") << -250.4 << false << u"⬆ 250 W"_s << green;
    // Zero counts as use, with the downward arrow and maroon; there is no third look for no power
    // at all.
    QTest::newRow("zero, main") << 0.0 << true << Loc(u"⬇ 0.000 Watt"_s) << maroon;
    QTest::newRow("zero, mini") << 0.0 << false << u"⬇ 0 W"_s << maroon;
    // The fourth decimal makes this row tell rounding from cutting off: 1500.2506 gives 1500.251,
    // where cutting off would give 1500.250.
    QTest::newRow("use, main") << 1500.2506 << true << Loc(u"⬇ 1500.251 Watt"_s) << maroon;
    // 1500.5 lies exactly halfway and has to go up; rounding halves to the even number would give
    // 1500.
    QTest::newRow("use, mini rounds") << 1500.5 << false << u"⬇ 1501 W"_s << maroon;
}

void TestDisplayRules::powerText()
{
    QFETCH(double, watts);
    QFETCH(bool, mainForm);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    // FormatPower reports a direction and PowerColor turns it into a colour, so a row also fails
    // when the two disagree about the meaning of a sign.
    const PowerText p = FormatPower(watts, mainForm);
    QCOMPARE(p.text, text);
    QCOMPARE(PowerColor(p.direction), color);
}

void TestDisplayRules::money_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");

    QTest::newRow("cost") << 0.15 << Loc(u"€ 0.15"_s);
    // The minus sign stands between the euro sign and the number, not in front of both.
    QTest::newRow("revenue") << -0.5 << Loc(u"€ -0.50"_s);
    // 0.15 and 0.35 have no exact binary form; rounding to two decimals absorbs any tiny
    // difference left by the subtraction.
    QTest::newRow("net") << 0.15 - 0.5 << Loc(u"€ -0.35"_s);
    // -0.001 rounds to zero but keeps its sign in floating point, so plain formatting would give
    // -0.00. The sign has to go once the rounded amount is zero.
    QTest::newRow("no negative zero") << -0.001 << Loc(u"€ 0.00"_s);
}

void TestDisplayRules::money()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(MoneyText(amount), text);
}

void TestDisplayRules::gasTime_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("text");

    // The stamp is read in pairs: year, month, day, hour, minute, second. The year gets 20 in
    // front, so 23 becomes 2023.
    QTest::newRow("full") << u"230815143000"_s << u"14:30:00  15-08-2023"_s;
    QTest::newRow("fixture") << u"210606140010"_s << u"14:00:10  06-06-2021"_s;
    // A stamp that is too short is not refused: missing pairs become empty text while the
    // separators stay. Here the whole time is missing, which leaves two colons before the date.
    QTest::newRow("date only") << u"230815"_s << u"::  15-08-2023"_s;
    // The seventh character is half of the hour pair and is shown as it stands.
    QTest::newRow("cut inside a pair") << u"2308151"_s << u"1::  15-08-2023"_s;
    QTest::newRow("short") << u"2308"_s << u"::  -08-2023"_s;
    // An empty stamp gives the bare separators and the century, not an empty text; empty text is
    // kept for stamps that cannot be a moment.
    QTest::newRow("empty") << QString() << u"::  --20"_s;
    // Accepted because 2024 is a leap year; the same day in 2023 is refused below.
    QTest::newRow("leap day") << u"240229235959"_s << u"23:59:59  29-02-2024"_s;
    // No date and time at all: nothing is shown.
    QTest::newRow("all nines") << u"999999999999"_s << QString();
    QTest::newRow("month 13") << u"231315143000"_s << QString();
    QTest::newRow("month 0") << u"230015143000"_s << QString();
    QTest::newRow("day 0") << u"230800143000"_s << QString();
    // The day is checked against its own month and year, not just against 31.
    QTest::newRow("30 February") << u"230230120000"_s << QString();
    QTest::newRow("29 February, no leap year") << u"230229120000"_s << QString();
    // The hour, minute and second are each tried at the first value past their range: 24, 60 and
    // 60. A leap second is therefore refused as well.
    QTest::newRow("hour 24") << u"230815240000"_s << QString();
    QTest::newRow("minute 60") << u"230815146000"_s << QString();
    QTest::newRow("second 60") << u"230815143060"_s << QString();
    // One character that is no digit spoils the whole stamp, even in the last pair.
    QTest::newRow("letter") << u"2308151430x0"_s << QString();
    // The pairs that a short stamp does have are still checked: 2308 above gives a text, 2313
    // gives none.
    QTest::newRow("short, month 13") << u"2313"_s << QString();
}

void TestDisplayRules::gasTime()
{
    QFETCH(QString, stamp);
    QFETCH(QString, text);
    QCOMPARE(GasTimeText(stamp), text);
}

void TestDisplayRules::freshnessMark_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<QString>("marked");

    // A line without a mark gets one behind a blank. A line that already has one gets it replaced,
    // so marking the same line at every reading does not pile up signs.
    QTest::newRow("strength, first mark") << u"WiFi Zolder (62%)"_s << true << u"WiFi Zolder (62%) ◊"_s;
    QTest::newRow("strength, fresh to stale")
        << u"WiFi Zolder (62%) ◊"_s << false << u"WiFi Zolder (62%) ⨻"_s;
    // Without a strength nothing but the mark may go.
    QTest::newRow("no strength, first mark") << u"WiFi Zolder"_s << true << u"WiFi Zolder ◊"_s;
    QTest::newRow("no strength, marked again") << u"WiFi Zolder ◊"_s << true << u"WiFi Zolder ◊"_s;
    QTest::newRow("no strength, stale to fresh") << u"WiFi Zolder ⨻"_s << true << u"WiFi Zolder ◊"_s;
    // Only a sign with a blank before it counts as the mark. Here it is glued to the name, so it
    // stays and the stale mark is added behind it.
    QTest::newRow("name ends in the mark's sign") << u"WiFi Zolder◊"_s << false << u"WiFi Zolder◊ ⨻"_s;
}

void TestDisplayRules::freshnessMark()
{
    QFETCH(QString, line);
    QFETCH(bool, fresh);
    QFETCH(QString, marked);
    QCOMPARE(WithFreshnessMark(line, fresh), marked);
}

void TestDisplayRules::miniFigure_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<MeterReadings>("raw");
    QTest::addColumn<MeterReadings>("relative");
    QTest::addColumn<Slots>("offsets");
    QTest::addColumn<double>("value");

    // The first two readings are import, the last two export.
    const MeterReadings raw{110, 220, 15, 25};
    const MeterReadings relative{10, 20, 5, 4};
    // The braces set every slot to zero. Slots 14 to 17 then hold the reference, in the same order
    // as the readings: 110 - 100 = 10, 220 - 200 = 20, 15 - 10 = 5, 25 - 20 = 5.
    Slots s{};
    s[14] = 100;
    s[15] = 200;
    s[16] = 10;
    s[17] = 20;
    // Since the reference: import 10 + 20, export 5 + 5.
    QTest::newRow("0: relative net") << 0 << raw << relative << s << 21.0;
    // Selections outside 0 to 3 give the relative net as well; both a negative and a too large one
    // are tried.
    QTest::newRow("none (-1) as 0") << -1 << raw << relative << s << 21.0;
    QTest::newRow("unknown as 0") << 7 << raw << relative << s << 21.0;
    // 30 imported - 10 exported = 20; the two rows below check these parts on their own.
    QTest::newRow("1: net since reference") << 1 << raw << relative << s << 20.0;
    QTest::newRow("2: export since reference") << 2 << raw << relative << s << 10.0;
    QTest::newRow("3: import since reference") << 3 << raw << relative << s << 30.0;
    // Slots 14 to 17 equal the raw readings, so the differences are zero, although the relative
    // readings are not.
    QTest::newRow("reference just taken") << 1 << raw << relative
                                          << Slots{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 110, 220, 15, 25, 0}
                                          << 0.0;
}

void TestDisplayRules::miniFigure()
{
    QFETCH(int, selection);
    QFETCH(MeterReadings, raw);
    QFETCH(MeterReadings, relative);
    QFETCH(Slots, offsets);
    QFETCH(double, value);
    QCOMPARE(MiniFigure(selection, raw, relative, offsets), value);
}

void TestDisplayRules::referenceDue_data()
{
    QTest::addColumn<double>("slot");
    QTest::addColumn<bool>("due");

    // The rows are built from one reading of the clock, so they agree on what today is even if
    // midnight passes while they are added.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // Zero or a negative number in the slot stands for no reference, so one has to be taken.
    QTest::newRow("none taken") << 0.0 << true;
    QTest::newRow("negative") << -5.0 << true;
    // The calendar day decides, not the hours passed: both ends of today are fine, while yesterday
    // at 23:59:59 is due even if that was a minute ago.
    QTest::newRow("today, start of day") << DateTimeToSlot(QDateTime(today, QTime(0, 0))) << false;
    QTest::newRow("today, end of day") << DateTimeToSlot(QDateTime(today, QTime(23, 59, 59))) << false;
    QTest::newRow("yesterday, late") << DateTimeToSlot(QDateTime(today.addDays(-1), QTime(23, 59, 59)))
                                     << true;
    // A reference dated ahead is due too. A check for "older than today" would keep it until the
    // clock had caught up.
    QTest::newRow("tomorrow (clock put back)")
        << DateTimeToSlot(QDateTime(today.addDays(1), QTime(0, 0, 1))) << true;
}

void TestDisplayRules::referenceDue()
{
    QFETCH(double, slot);
    QFETCH(bool, due);
    QCOMPARE(ReferenceDue(slot, QDate::currentDate()), due);
}

void TestDisplayRules::readQuantity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("device number") << u"231.2"_s << 231.2;
    // Point and comma are both taken as the decimal separator, within the same run and so whatever
    // the locale is.
    QTest::newRow("comma number") << u"231,2"_s << 231.2;
    QTest::newRow("with unit") << u"230.1 V"_s << 230.1;
    QTest::newRow("telegram digits") << u"002 A"_s << 2.0;
    // kW scales the number by 1000, so 00.676 becomes 676; V and A leave it as it is. Leading
    // zeros do no harm.
    QTest::newRow("kilowatt to watt") << u"00.676 kW"_s << 676.0;
    QTest::newRow("negative") << u"-676"_s << -676.0;
    // The comma is never a thousands separator here: 115,000 is 115.
    QTest::newRow("shown power, comma") << u"115,000"_s << 115.0;
    QTest::newRow("blanks around") << u"  1.5  "_s << 1.5;
    // Text without a number gives 0 and no error, so a caller cannot tell it from a real zero by
    // the result.
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("minus alone") << u"-"_s << 0.0;
    QTest::newRow("word") << u"error"_s << 0.0;
    QTest::newRow("null") << u"null"_s << 0.0;
    // With two separators the text is refused as a whole; the result is 0, not 1234.5 and not 1.
    QTest::newRow("two separators") << u"1,234.5"_s << 0.0;
    // A unit may follow the number, but nothing after that. The 12 in front is not saved.
    QTest::newRow("trailing garbage") << u"12 V 3"_s << 0.0;
}

void TestDisplayRules::readQuantity()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE allows doubles a small relative difference, so a product such as 0.676 * 1000 need
    // not match to the last bit.
    QCOMPARE(ReadQuantity(text), value);
}

void TestDisplayRules::powerFactor_data()
{
    QTest::addColumn<double>("watts");
    QTest::addColumn<double>("volts");
    QTest::addColumn<double>("amps");
    QTest::addColumn<QString>("text"); // empty: no figure

    // The factor is power over voltage times current: 231.2 * 1.5 = 346.8 and 300 / 346.8 =
    // 0.86505, which is 86.5 percent at one decimal.
    QTest::newRow("0.86505 rounds to 86.5") << 300.0 << 231.2 << 1.5 << Loc(u"86.5 %"_s);
    // 230 * 0.5 = 115, so the factor is exactly 1; a full 100 is written without a decimal.
    QTest::newRow("socket, exactly 1") << 115.0 << 230.0 << 0.5 << u"100 %"_s;
    QTest::newRow("delivery counts as its size") << -300.0 << 231.2 << 1.5 << Loc(u"86.5 %"_s);
    QTest::newRow("half rounds away from zero") << 0.8655 << 1.0 << 1.0 << Loc(u"86.6 %"_s);
    // Whole amperes from a P1 meter make impossible factors at low loads.
    QTest::newRow("above 1: none") << 676.0 << 236.0 << 2.0 << QString();
    // The limit applies to the rounded figure. 100.05 percent rounds to 100.1 and gives none,
    // while 100.04 in the next row rounds to 100.0 and stays.
    QTest::newRow("rounds to just above 1: none") << 100.05 << 100.0 << 1.0 << QString();
    QTest::newRow("rounds down to exactly 1") << 100.04 << 100.0 << 1.0 << u"100 %"_s;
    // Without voltage or current there is nothing to divide by. Zero power gives no figure either,
    // instead of 0 %.
    QTest::newRow("no power") << 0.0 << 230.0 << 1.0 << QString();
    QTest::newRow("no voltage") << 100.0 << 0.0 << 1.0 << QString();
    QTest::newRow("no current") << 100.0 << 230.0 << 0.0 << QString();
}

void TestDisplayRules::powerFactor()
{
    QFETCH(double, watts);
    QFETCH(double, volts);
    QFETCH(double, amps);
    QFETCH(QString, text);
    const std::optional<double> pf = PowerFactorPercent(watts, volts, amps);
    // An empty expected text stands for "no value". The text is compared only when there is one,
    // because reading an empty optional is undefined.
    QCOMPARE(pf.has_value(), !text.isEmpty());
    if (pf)
        QCOMPARE(PowerFactorText(*pf), text);
}

void TestDisplayRules::telegramPower_data()
{
    QTest::addColumn<QString>("imported");
    QTest::addColumn<QString>("exported");
    QTest::addColumn<double>("watts");

    QTest::newRow("import") << u"00.123 kW"_s << u"00.000 kW"_s << 123.0;
    // Exported power comes back negative, the same sign convention that FormatPower reads.
    QTest::newRow("export") << u"00.000 kW"_s << u"00.456 kW"_s << -456.0;
    // When both lines hold power, the import line is taken alone and nothing is subtracted: 1500,
    // not 1500 - 456 = 1044.
    QTest::newRow("import wins") << u"01.500 kW"_s << u"00.456 kW"_s << 1500.0;
    QTest::newRow("lines missing") << QString() << QString() << 0.0;
}

void TestDisplayRules::telegramPower()
{
    QFETCH(QString, imported);
    QFETCH(QString, exported);
    QFETCH(double, watts);
    const double p = TelegramPhasePower(imported, exported);
    // This compares exactly, without QCOMPARE's tolerance: 00.123 kW has to become precisely 123.
    // The message adds the value, which a failing QVERIFY would not show.
    QVERIFY2(p == watts, qPrintable(QString::number(p)));
}

void TestDisplayRules::idleCurrent_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("shownPower");
    QTest::addColumn<QString>("text");

    // While no power flows, a current smaller than 0.145 is shown as 0. The shown power may carry
    // a point or a comma, so both spellings of zero are tried.
    QTest::newRow("idle, point") << u"0.1"_s << u"0.000"_s << u"0"_s;
    QTest::newRow("idle, comma") << u"0.1"_s << u"0,000"_s << u"0"_s;
    // The size of the current counts, not its sign: 0.144 is below the limit.
    QTest::newRow("idle, negative") << u"-0.144"_s << u"0"_s << u"0"_s;
    // The limit itself is no longer small: 0.145 stays, with its text untouched.
    QTest::newRow("idle, at the limit") << u"0.145"_s << u"0"_s << u"0.145"_s;
    QTest::newRow("idle, real current") << u"0.5"_s << u"0,000"_s << u"0.5"_s;
    // A lone minus sign counts as no power, in line with ReadQuantity, which reads it as 0.
    QTest::newRow("power unknown (-)") << u"0.1"_s << u"-"_s << u"0"_s;
    QTest::newRow("power unknown (-), real current") << u"0.5"_s << u"-"_s << u"0.5"_s;
    // An empty power text is not the same as zero: nothing is known to be idle, so the small
    // current stays.
    QTest::newRow("power not shown") << u"0.1"_s << QString() << u"0.1"_s;
    QTest::newRow("power flows") << u"0.1"_s << u"115,000"_s << u"0.1"_s;
    // An absent current comes out as 0 here, not as an empty text.
    QTest::newRow("current missing") << QString() << u"0"_s << u"0"_s;
}

void TestDisplayRules::idleCurrent()
{
    QFETCH(QString, current);
    QFETCH(QString, shownPower);
    QFETCH(QString, text);
    QCOMPARE(IdleCurrentText(current, shownPower), text);
}

// The class is declared in a .cpp file, so moc's output is included below it, where the class is
// already known.
QTEST_MAIN(TestDisplayRules)
#include "test_displayrules.moc"
