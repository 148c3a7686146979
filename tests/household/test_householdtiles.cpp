// The texts of the overview's tiles in the user's locale: the user's name or
// the product name and serial, the power with its direction as the live page
// writes it, today's energy by the device's part in the household, and
// "geen antwoord sinds" with the time (and the date when it was another
// day). A silent device shows no power: its last one is not current. The
// balance beside the tiles shows the figures that are known and no others.
#include <QDateTime>
#include <QTest>

#include "household/tiles.h"
#include "plainsupport.h"

using namespace Household;
using namespace Qt::StringLiterals;

namespace {

// 2024-03-05 14:32:00 in Amsterdam.
const qint64 Now = QDateTime(QDate(2024, 3, 5), QTime(14, 32)).toMSecsSinceEpoch();

// Only the power is set here; the rest of DeviceNow keeps its defaults. The sign carries the
// direction: -543 must come out as "⬆ 543 W" and as delivery, 800 as "⬇ 800 W".
std::optional<DeviceNow> Latest(double watts)
{
    DeviceNow d;
    d.sample.v[History::Power] = watts;
    return d;
}

} // namespace

// Qt Test pairs the slots by name: each _data slot fills a table, and the slot without the suffix
// runs once for every row. The column names and types must match the QFETCH lines exactly.
class TestTiles : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void balanceTexts_data();
    void balanceTexts();
};

void TestTiles::texts_data()
{
    QTest::addColumn<TileInput>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("power");
    QTest::addColumn<bool>("delivery");
    QTest::addColumn<QString>("today"); // "." for the decimal sign
    QTest::addColumn<QString>("state");

    // The name "Meterkast" comes from the settings that texts() builds under the serial p1, not
    // from this row. A serial without an entry there, such as bat or skt, falls back to product
    // name and serial.
    QTest::newRow("P1 meter delivering")
        << TileInput{u"p1"_s, u"HWE-P1"_s, u"P1 Meter"_s, Role::Grid, Latest(-543), {Role::Grid, 6.24, 6.0}}
        << u"Meterkast"_s << u"⬆ 543 W"_s << true
        << u"Vandaag afgenomen 6.24 kWh, teruggeleverd 6.00 kWh"_s << u"online"_s;
    // A production device shows only the second energy figure: 12.345 becomes 12.35 kWh, and the
    // 0.1 the meter drew itself is not mentioned. The power is rounded to whole watts, 3500.4 to
    // 3500.
    QTest::newRow("solar meter")
        << TileInput{u"solar"_s, u"HWE-KWH1"_s, u"kWh meter"_s, Role::Production, Latest(-3500.4),
                     {Role::Production, 0.1, 12.345}}
        << u"Zonnepanelen"_s << u"⬆ 3500 W"_s << true << u"Vandaag opgewekt 12.35 kWh"_s << u"online"_s;
    QTest::newRow("battery")
        << TileInput{u"bat"_s, u"HWE-BAT"_s, u"Plug-In Battery"_s, Role::Battery, Latest(800),
                     {Role::Battery, 2.4, 2.34}}
        << u"Plug-In Battery bat"_s << u"⬇ 800 W"_s << false
        << u"Vandaag geladen 2.40 kWh, ontladen 2.34 kWh"_s << u"online"_s;
    // Empty energy figures must give a dash, not 0.00 kWh: nothing recorded is different from
    // nothing used.
    QTest::newRow("socket, nothing recorded today")
        << TileInput{u"skt"_s, u"HWE-SKT"_s, u"Energy Socket"_s, Role::Consumption, Latest(123), {}}
        << u"Energy Socket skt"_s << u"⬇ 123 W"_s << false << u"Vandaag -"_s << u"online"_s;
    QTest::newRow("no reading yet")
        << TileInput{u"skt"_s, u"HWE-SKT"_s, u"Energy Socket"_s, Role::None, std::nullopt,
                     {Role::None, 1.5, 0.0}}
        << u"Energy Socket skt"_s << u"-"_s << false << u"Vandaag 1.50 kWh"_s << u"online"_s;
    // The reading of 400 W is there on purpose: the dash expected for the power must come from the
    // silence, not from a missing reading. 14:32 less 17 minutes gives the 14:15 in the state.
    TileInput silent{u"p1"_s, u"HWE-P1"_s, u"P1 Meter"_s, Role::Grid, Latest(400), {}, false,
                     Now - 17 * 60 * 1000};
    QTest::newRow("silent since 14:15") << silent << u"Meterkast"_s << u"-"_s << false
                                        << u"Vandaag -"_s << u"geen antwoord sinds 14:15"_s;
    // The row above already holds its own copy of the input, so changing it here affects only the
    // next row.
    silent.lastAnswerMs = QDateTime(QDate(2024, 3, 4), QTime(23, 50)).toMSecsSinceEpoch();
    QTest::newRow("silent since yesterday")
        << silent << u"Meterkast"_s << u"-"_s << false << u"Vandaag -"_s
        << u"geen antwoord sinds %1 23:50"_s.arg(QLocale().toString(QDate(2024, 3, 4), QLocale::ShortFormat));
}

void TestTiles::texts()
{
    QFETCH(TileInput, input);
    QFETCH(QString, name);
    QFETCH(QString, power);
    QFETCH(bool, delivery);
    QFETCH(QString, today);
    QFETCH(QString, state);
    HouseholdSettings settings;
    settings.devices.insert(u"p1"_s, {u"Meterkast"_s, Role::None, std::nullopt, {}});
    settings.devices.insert(u"solar"_s, {u"Zonnepanelen"_s, Role::Production, std::nullopt, {}});
    const TileTexts t = TileTextsOf(input, settings, Now);
    QCOMPARE(t.name, name);
    QCOMPARE(t.power, power);
    // The column tells delivery from everything else, so false covers both drawing power and
    // showing none; the arrow or dash in the power text separates those two.
    QCOMPARE(t.direction == PowerDirection::Delivery, delivery);
    QCOMPARE(t.today, TestSupport::Loc(today));
    QCOMPARE(t.state, state);
    QCOMPARE(t.answering, input.answering);
}

void TestTiles::balanceTexts_data()
{
    QTest::addColumn<Figures>("figures");
    QTest::addColumn<QStringList>("texts"); // "name: text", "." for the decimal sign

    // The figures agree with each other: 3000.4 from the grid plus 1000 produced less 500 into the
    // battery is 3500.4 for the house. Of today's figures the battery's 2 and 1 kWh get no line of
    // their own, and the shares become percentages, 0.612 to 61 %.
    Figures house;
    house.now = {3000.4, 0, 1000, 500, 0, 3500.4, 60, u"p1"_s};
    house.today = {6.24, 1.5, 12.345, 2, 1, 16.1, 0.612, 0.8785};
    house.capacityProjectedW = 3000;
    house.capacityPeak = QuarterPeak{0, 2800};
    QTest::newRow("every figure")
        << house
        << QStringList{u"Net: afname 3000 W"_s, u"Opwek: 1000 W"_s, u"Batterij: laadt 500 W, 60 %"_s,
                       u"Huis: 3500 W"_s, u"Kwartier: verwacht 3000 W, piek 2800 W"_s,
                       u"Verbruikt: 16.10 kWh"_s, u"Opgewekt: 12.35 kWh"_s, u"Afgenomen: 6.24 kWh"_s,
                       u"Teruggeleverd: 1.50 kWh"_s, u"Zelfvoorzienend: 61 %"_s, u"Eigen gebruik: 88 %"_s};
    Figures delivering;
    // An empty brace means unknown, and an unknown figure drops its line: no "Opwek", no "Huis",
    // no battery percentage. The projected 0 W is a known figure and is therefore shown.
    delivering.now = {0, 543, {}, 0.4, 300, {}, {}, u"p1"_s};
    delivering.capacityProjectedW = 0;
    QTest::newRow("delivering, no production meter: no guesses")
        << delivering
        << QStringList{u"Net: teruglevering 543 W"_s, u"Batterij: ontlaadt 300 W"_s,
                       u"Kwartier: verwacht 0 W"_s};
    Figures rest;
    // Both grid directions stay below a watt, so the line has neither "afname" nor
    // "teruglevering". The battery is unknown here, not idle, and gets no line.
    rest.now = {0.5, 0.2, 0, std::nullopt, std::nullopt, 0.3, std::nullopt, u"p1"_s};
    QTest::newRow("below a watt: nothing flows")
        << rest << QStringList{u"Net: 0 W"_s, u"Opwek: 0 W"_s, u"Huis: 0 W"_s};
    QTest::newRow("nothing known") << Figures{} << QStringList{};
}

void TestTiles::balanceTexts()
{
    QFETCH(Figures, figures);
    QFETCH(QStringList, texts);
    QStringList shown;
    for (const FigureText &f : BalanceTextsOf(figures))
        shown.append(f.name + u": "_s + f.text);
    QStringList expected;
    for (const QString &t : texts)
        expected.append(TestSupport::Loc(t));
    // Comparing the whole lists also catches a line too many and a line out of order.
    QCOMPARE(shown, expected);
}

QTEST_GUILESS_MAIN(TestTiles)
#include "test_householdtiles.moc"
