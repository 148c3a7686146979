// The texts of the overview's tiles in the user's locale: the user's name or
// the product name and serial, the power with its direction as the live page
// writes it, today's energy by the device's part in the household, and
// "geen antwoord sinds" with the time (and the date when it was another
// day). A silent device shows no power: its last one is not current.
#include <QDateTime>
#include <QTest>

#include "household/tiles.h"
#include "plainsupport.h"

using namespace Household;
using namespace Qt::StringLiterals;

namespace {

// 2024-03-05 14:32:00 in Amsterdam.
const qint64 Now = QDateTime(QDate(2024, 3, 5), QTime(14, 32)).toMSecsSinceEpoch();

std::optional<DeviceNow> Latest(double watts)
{
    DeviceNow d;
    d.sample.v[History::Power] = watts;
    return d;
}

} // namespace

class TestTiles : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
};

void TestTiles::texts_data()
{
    QTest::addColumn<TileInput>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("power");
    QTest::addColumn<bool>("delivery");
    QTest::addColumn<QString>("today"); // "." for the decimal sign
    QTest::addColumn<QString>("state");

    QTest::newRow("P1 meter delivering")
        << TileInput{u"p1"_s, u"HWE-P1"_s, u"P1 Meter"_s, Role::Grid, Latest(-543), {Role::Grid, 6.24, 6.0}}
        << u"Meterkast"_s << u"⬆ 543 W"_s << true
        << u"Vandaag afgenomen 6.24 kWh, teruggeleverd 6.00 kWh"_s << u"online"_s;
    QTest::newRow("solar meter")
        << TileInput{u"solar"_s, u"HWE-KWH1"_s, u"kWh meter"_s, Role::Production, Latest(-3500.4),
                     {Role::Production, 0.1, 12.345}}
        << u"Zonnepanelen"_s << u"⬆ 3500 W"_s << true << u"Vandaag opgewekt 12.35 kWh"_s << u"online"_s;
    QTest::newRow("battery")
        << TileInput{u"bat"_s, u"HWE-BAT"_s, u"Plug-In Battery"_s, Role::Battery, Latest(800),
                     {Role::Battery, 2.4, 2.34}}
        << u"Plug-In Battery bat"_s << u"⬇ 800 W"_s << false
        << u"Vandaag geladen 2.40 kWh, ontladen 2.34 kWh"_s << u"online"_s;
    QTest::newRow("socket, nothing recorded today")
        << TileInput{u"skt"_s, u"HWE-SKT"_s, u"Energy Socket"_s, Role::Consumption, Latest(123), {}}
        << u"Energy Socket skt"_s << u"⬇ 123 W"_s << false << u"Vandaag -"_s << u"online"_s;
    QTest::newRow("no reading yet")
        << TileInput{u"skt"_s, u"HWE-SKT"_s, u"Energy Socket"_s, Role::None, std::nullopt,
                     {Role::None, 1.5, 0.0}}
        << u"Energy Socket skt"_s << u"-"_s << false << u"Vandaag 1.50 kWh"_s << u"online"_s;
    TileInput silent{u"p1"_s, u"HWE-P1"_s, u"P1 Meter"_s, Role::Grid, Latest(400), {}, false,
                     Now - 17 * 60 * 1000};
    QTest::newRow("silent since 14:15") << silent << u"Meterkast"_s << u"-"_s << false
                                        << u"Vandaag -"_s << u"geen antwoord sinds 14:15"_s;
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
    QCOMPARE(t.direction == PowerDirection::Delivery, delivery);
    QCOMPARE(t.today, TestSupport::Loc(today));
    QCOMPARE(t.state, state);
    QCOMPARE(t.answering, input.answering);
}

QTEST_GUILESS_MAIN(TestTiles)
#include "test_householdtiles.moc"
