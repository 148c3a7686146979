// The household's alerts with a clock the test steps: each event once, at
// the moment it falls due. A device silent for two minutes and its return;
// several that stop together as one outage (and one return), however their
// last answers spread within the window; a power above the user's limit for
// the user's duration; a battery full or empty, without flapping at the
// mark; the quarter-hour projected above the month's peak once a quarter;
// alerts switched off tell nothing. Then the Dutch notices, with numbers in
// the user's locale.
#include <QDateTime>
#include <QTest>

#include "household/alerts.h"
#include "household/eventtext.h"

using namespace Household;
using namespace Qt::StringLiterals;

namespace {

// The rules take their times in milliseconds, so the tests count in whole seconds from T0 and
// multiply by this.
constexpr qint64 Sec = 1000;
// 2024-03-05 12:00:00 UTC, 13:00 in Amsterdam.
constexpr qint64 T0 = 1709640000000;
// The order matters: a device's place here is its place in the stops and returns of RunSilence,
// and events list their devices in this order too.
const QStringList Serials{u"a"_s, u"b"_s, u"c"_s};

QString KindText(EventKind k)
{
    // There is no default, so a compiler that checks switches can point out a kind added to
    // EventKind and left out here. Such a kind would give an empty word.
    switch (k) {
    case EventKind::DeviceSilent: return u"silent"_s;
    case EventKind::DeviceBack: return u"back"_s;
    case EventKind::NetworkDown: return u"down"_s;
    case EventKind::NetworkBack: return u"up"_s;
    case EventKind::CapacityAbovePeak: return u"capacity"_s;
    case EventKind::PowerAboveLimit: return u"power"_s;
    case EventKind::BatteryFull: return u"full"_s;
    case EventKind::BatteryEmpty: return u"empty"_s;
    }
    return {};
}

// "219 down a,b,c": the second the event fell due, its kind and devices.
QStringList Lines(const std::vector<Event> &events)
{
    QStringList lines;
    // The two texts go into one arg call, so a percent sign in a serial could not be taken for a
    // marker. Trimming removes the space left by an event without devices, as in "2 capacity".
    for (const Event &e : events)
        lines.append(u"%1 %2 %3"_s.arg((e.utcMs - T0) / Sec).arg(KindText(e.kind), e.serials.join(u',')).trimmed());
    return lines;
}

// Three devices answer every second; device i stops at stops[i] (its last
// answer a second before) and answers again from returns[i] (-1: never).
// The rules are asked every second until end.
QStringList RunSilence(const QList<int> &stops, const QList<int> &returns, int end,
                       const HouseholdSettings &settings = {})
{
    AlertRules rules(settings);
    // Being listed counts as an answer, so the two minutes run from T0 even for a device that
    // never answers.
    rules.SetDevices(Serials, T0);
    QStringList lines;
    for (int t = 0; t <= end; ++t) {
        for (int i = 0; i < Serials.size(); ++i) {
            // Both lists may be shorter than the three devices. A missing stop means the device
            // answers throughout, a missing return that it stays away once stopped.
            const int stop = stops.value(i, -1);
            const int back = returns.value(i, -1);
            const bool up = stop < 0 || t < stop || (back >= 0 && t >= back);
            if (up)
                rules.Answered(Serials[i], T0 + t * Sec);
        }
        // The rules are asked after the answers of the same second. A return at 300 is therefore
        // told at 300, and an answer at 219 still prevents the silence that would fall due in that
        // second.
        lines += Lines(rules.TakeEvents(T0 + t * Sec));
    }
    return lines;
}

// Only the power is filled in. A battery's charge is not part of the sample here: the tests hand
// it to Reading as a value of its own.
History::Sample PowerSample(double watts)
{
    History::Sample s;
    s.v[History::Power] = watts;
    return s;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each test once per row of the
// slot with the same name and _data at its end. Each test builds its own AlertRules, so no alert
// state passes from one row to the next.
class TestAlerts : public QObject
{
    Q_OBJECT

private slots:
    void silence_data();
    void silence();
    void silenceSwitchedOff();
    void removedWhileSilent();
    void powerLimit_data();
    void powerLimit();
    void battery_data();
    void battery();
    void capacity();
    void texts_data();
    void texts();
};

// Stops, returns and the end are seconds after T0. Each row expects the complete list of events,
// so an event too many fails just as a missing one does.
void TestAlerts::silence_data()
{
    QTest::addColumn<QList<int>>("stops");
    QTest::addColumn<QList<int>>("returns");
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("events");
    // A device that stops at 100 last answered at 99: silent from 219.
    QTest::newRow("one device silent, and back") << QList<int>{100} << QList<int>{300} << 400
                                                 << QStringList{u"219 silent a"_s, u"300 back a"_s};
    // The return at 219 is the edge: the last answer was at 99, and 99 + 120 = 219 is when the
    // silence would be told. The answer of that second comes first, so nothing is told, not even a
    // return.
    QTest::newRow("silent for less than two minutes") << QList<int>{100} << QList<int>{219} << 400
                                                      << QStringList{};
    QTest::newRow("outage of three at once") << QList<int>{100, 100, 100} << QList<int>{} << 400
                                             << QStringList{u"219 down a,b,c"_s};
    // The last answers are at 99, 109 and 124. The event falls due with the first device at 219
    // and already names the other two, which are then silent for only 110 and 95 seconds.
    QTest::newRow("outage spread within the window")
        << QList<int>{100, 110, 125} << QList<int>{} << 400 << QStringList{u"219 down a,b,c"_s};
    // The last answer of c is at 149, 50 seconds after that of a, too late to be named at 219. It
    // reaches two minutes at 269, but the outage has been told by then and no second event
    // follows.
    QTest::newRow("a later stop joins the outage untold")
        << QList<int>{100, 125, 150} << QList<int>{} << 400 << QStringList{u"219 down a,b"_s};
    // Here b last answers at 299, when a has long been told. It does not join a's silence as an
    // outage but gets an event of its own at 299 + 120 = 419.
    QTest::newRow("two stops far apart are two events")
        << QList<int>{100, 300} << QList<int>{} << 500
        << QStringList{u"219 silent a"_s, u"419 silent b"_s};
    // The return is held back until the last of the three answers at 410, so that one notice
    // covers them all.
    QTest::newRow("outage over: one return for all")
        << QList<int>{100, 100, 100} << QList<int>{400, 405, 410} << 600
        << QStringList{u"219 down a,b,c"_s, u"410 up a,b,c"_s};
    // The wait for the others ends 30 seconds after the first return: 400 + 30 = 430. What is back
    // by then is told together, and c gets its own event when it answers at 600.
    QTest::newRow("outage over, a straggler told alone")
        << QList<int>{100, 100, 100} << QList<int>{400, 405, 600} << 700
        << QStringList{u"219 down a,b,c"_s, u"430 up a,b"_s, u"600 back c"_s};
    // The same 30 seconds pass before a is told. A single device is told as back, not as the
    // network being up, even though its silence was part of an outage. Device c answers
    // throughout, so an outage does not need every device to stop.
    QTest::newRow("outage over for one only")
        << QList<int>{100, 100} << QList<int>{400} << 500
        << QStringList{u"219 down a,b"_s, u"430 back a"_s};
}

void TestAlerts::silence()
{
    QFETCH(QList<int>, stops);
    QFETCH(QList<int>, returns);
    QFETCH(int, end);
    QFETCH(QStringList, events);
    QCOMPARE(RunSilence(stops, returns, end), events);
}

void TestAlerts::silenceSwitchedOff()
{
    HouseholdSettings off;
    off.alerts.deviceSilent = false;
    QCOMPARE(RunSilence({100}, {300}, 400, off), QStringList());
    // The second run covers the outage and its return, which hang on the same switch as the
    // silence of a single device.
    QCOMPARE(RunSilence({100, 100}, {300, 300}, 400, off), QStringList());
    // Switched on while the device is silent: its return was never announced
    // as a silence, so it is not told either.
    AlertRules rules(off);
    rules.SetDevices({u"a"_s}, T0);
    // Asking at 200 lets the two minutes pass while the alert is off. Without this call the
    // silence would not have come up before the switch, and the test would not cover the case.
    QVERIFY(rules.TakeEvents(T0 + 200 * Sec).empty());
    // Default settings have the alert on. The rules object stays the same, so what it knows about
    // the silent device is kept across the change.
    rules.SetSettings({});
    rules.Answered(u"a"_s, T0 + 300 * Sec);
    QVERIFY(rules.TakeEvents(T0 + 300 * Sec).empty());
}

void TestAlerts::removedWhileSilent()
{
    AlertRules rules;
    rules.SetDevices({u"a"_s, u"b"_s}, T0);
    // This answer keeps b out of the event. Device a has been silent since T0 and past its two
    // minutes since 120, but the rules are first asked at 150, and that is the time the event
    // carries.
    rules.Answered(u"b"_s, T0 + 150 * Sec);
    QCOMPARE(Lines(rules.TakeEvents(T0 + 150 * Sec)), QStringList{u"150 silent a"_s});
    // The new list replaces the old one. After it an answer from a is ignored: its silence was
    // told, yet no return may follow for a device that is no longer listed.
    rules.SetDevices({u"b"_s}, T0 + 160 * Sec);
    rules.Answered(u"a"_s, T0 + 170 * Sec);
    rules.Answered(u"b"_s, T0 + 170 * Sec);
    QVERIFY(rules.TakeEvents(T0 + 170 * Sec).empty());
    // Added again: it counts as answered from then on.
    rules.SetDevices({u"a"_s, u"b"_s}, T0 + 180 * Sec);
    // Without this answer b, last heard at 170, would be due at 290 and spoil the check. Device a
    // counts from 180 and would be due at 300, so 299 is the last second without an event.
    rules.Answered(u"b"_s, T0 + 299 * Sec);
    QVERIFY(rules.TakeEvents(T0 + 299 * Sec).empty());
}

void TestAlerts::powerLimit_data()
{
    // Stretches of readings, one a second: {from, to (inclusive), watts};
    // the limit is 2000 W for 60 s (NaN: a reading without a power).
    QTest::addColumn<QList<QList<double>>>("stretches");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("events");
    const double none = History::Missing;
    // The stretch holds 60 readings, but only 59 seconds lie between the first and the last. The
    // duration is measured between readings, not by counting them.
    QTest::newRow("above for 59 s") << QList<QList<double>>{{0, 59, 2500}, {60, 120, 100}} << 60
                                    << QStringList{};
    QTest::newRow("above for 60 s, told once")
        << QList<QList<double>>{{0, 300, 2500}} << 60 << QStringList{u"60 power a"_s};
    QTest::newRow("at the limit is not above") << QList<QList<double>>{{0, 300, 2000}} << 60
                                               << QStringList{};
    // The reading at 71 ends the first stretch, which was told at 60. The next one starts at 72
    // and is told at 72 + 60 = 132; without the dip there would be one event only.
    QTest::newRow("a dip below starts anew")
        << QList<QList<double>>{{0, 70, 2500}, {71, 71, 100}, {72, 140, 2500}} << 60
        << QStringList{u"60 power a"_s, u"132 power a"_s};
    // An unknown power cannot prove that the limit was exceeded all the time, so the 31 seconds
    // before it do not count: 32 + 60 = 92.
    QTest::newRow("a reading without a power starts anew")
        << QList<QList<double>>{{0, 30, 2500}, {31, 31, none}, {32, 100, 2500}} << 60
        << QStringList{u"92 power a"_s};
    // With a duration of 0 the first reading above the limit is enough, here the one at second 5.
    QTest::newRow("no duration: at once") << QList<QList<double>>{{5, 10, 2001}} << 0
                                          << QStringList{u"5 power a"_s};
}

void TestAlerts::powerLimit()
{
    QFETCH(QList<QList<double>>, stretches);
    QFETCH(int, seconds);
    QFETCH(QStringList, events);
    HouseholdSettings settings;
    settings.devices.insert(u"a"_s, {u"Wasmachine"_s, Role::Consumption, PowerLimit{2000, seconds}, {}});
    AlertRules rules(settings);
    rules.SetDevices({u"a"_s}, T0);
    QStringList lines;
    for (const QList<double> &s : stretches)
        for (int t = int(s[0]); t <= int(s[1]); ++t) {
            // The charge is given as missing, so that the battery alerts have nothing to go by.
            rules.Reading(u"a"_s, PowerSample(s[2]), History::Missing, T0 + t * Sec);
            lines += Lines(rules.TakeEvents(T0 + t * Sec));
        }
    QCOMPARE(lines, events);
    // Switched off: nothing.
    settings.alerts.powerLimit = false;
    // New rules are built from the changed settings, with no stretch carried over. The 300 seconds
    // at 9000 W exceed the limit and duration of every row, so only the switch can keep them
    // quiet.
    AlertRules quiet(settings);
    quiet.SetDevices({u"a"_s}, T0);
    for (int t = 0; t <= 300; ++t)
        quiet.Reading(u"a"_s, PowerSample(9000), History::Missing, T0 + t * Sec);
    QVERIFY(quiet.TakeEvents(T0 + 300 * Sec).empty());
}

void TestAlerts::battery_data()
{
    // The state of charge, one reading a second from second 0.
    QTest::addColumn<QList<double>>("charge");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QStringList>("events");
    // The first reading only sets where the battery stands. A program started beside a full
    // battery must not announce it as news.
    QTest::newRow("full at the start: no event") << QList<double>{100, 100} << true << QStringList{};
    QTest::newRow("charged to full") << QList<double>{90, 95, 99, 100, 100} << true
                                     << QStringList{u"3 full a"_s};
    // Falling to 99 or 99.5 is not enough to make the alert ready again, so the later readings of
    // 100 are not told.
    QTest::newRow("wavering at the mark: once") << QList<double>{98, 100, 99, 100, 99.5, 100} << true
                                                << QStringList{u"1 full a"_s};
    QTest::newRow("again after falling 5 below") << QList<double>{98, 100, 94, 100} << true
                                                 << QStringList{u"1 full a"_s, u"3 full a"_s};
    // The same holds at the bottom: a rise to 3 is too small for the second 0 to be told.
    QTest::newRow("discharged to empty") << QList<double>{10, 2, 0, 0, 3, 0} << true
                                         << QStringList{u"2 empty a"_s};
    QTest::newRow("switched off") << QList<double>{90, 100, 50, 0} << false << QStringList{};
}

void TestAlerts::battery()
{
    QFETCH(QList<double>, charge);
    QFETCH(bool, on);
    QFETCH(QStringList, events);
    HouseholdSettings settings;
    settings.alerts.battery = on;
    AlertRules rules(settings);
    rules.SetDevices({u"a"_s}, T0);
    QStringList lines;
    for (int t = 0; t < charge.size(); ++t) {
        // The device has no power limit in these settings, so the steady 100 W cannot add an
        // event.
        rules.Reading(u"a"_s, PowerSample(100), charge[t], T0 + t * Sec);
        lines += Lines(rules.TakeEvents(T0 + t * Sec));
    }
    QCOMPARE(lines, events);
}

void TestAlerts::capacity()
{
    AlertRules rules;
    // T0 is a full hour, so both values are true starts of a quarter.
    const qint64 q1 = T0, q2 = T0 + 15 * 60 * Sec;
    // Feeds one projection and asks at once, so each result belongs to that call alone. The text
    // holds the event's value and limit, and is empty when nothing was told.
    const auto at = [&](double projected, std::optional<double> peak, qint64 quarter, int s) {
        rules.Capacity(projected, peak, quarter, quarter + s * Sec);
        const std::vector<Event> e = rules.TakeEvents(quarter + s * Sec);
        return e.empty() ? QString() : u"%1 %2"_s.arg(e.front().value).arg(e.front().limit);
    };
    QCOMPARE(at(2900, 3000, q1, 10), QString());
    QCOMPARE(at(3100, 3000, q1, 20), u"3100 3000"_s);
    QCOMPARE(at(3500, 3000, q1, 30), QString()); // once a quarter
    // A new quarter is told again, even though 3050 is lower than the 3500 of the quarter before.
    QCOMPARE(at(3050, 3000, q2, 5), u"3050 3000"_s);
    // Early in the month the peak is low: below the floor nothing is told.
    AlertRules early;
    // 2400 is far above the peak of 800, and 2450 has no peak to compare with, yet both stay
    // untold because of the floor.
    early.Capacity(2400, 800, q1, q1);
    early.Capacity(2450, std::nullopt, q1, q1 + Sec);
    QVERIFY(early.TakeEvents(q1 + Sec).empty());
    // The same quarter is still open to an alert: the values held back by the floor did not use up
    // its one event. Without a known peak, passing the floor is enough.
    early.Capacity(2600, std::nullopt, q1, q1 + 2 * Sec);
    QCOMPARE(Lines(early.TakeEvents(q1 + 2 * Sec)), QStringList{u"2 capacity"_s});
    // No projection (the quarter's start unknown): nothing.
    early.Capacity(std::nullopt, 100, q2, q2);
    QVERIFY(early.TakeEvents(q2).empty());
    HouseholdSettings off;
    off.alerts.capacity = false;
    AlertRules quiet(off);
    // The figures would be told with the alert on, as they are well above both the floor and the
    // peak.
    quiet.Capacity(9000, 3000, q1, q1);
    QVERIFY(quiet.TakeEvents(q1).empty());
}

void TestAlerts::texts_data()
{
    QTest::addColumn<Event>("event");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("numbers"); // %1, %2 of body as a point locale writes them
    const qint64 at = T0 + 3 * 60 * Sec; // 13:03 in Amsterdam
    // The last time in the event is the start of the silence: 28 minutes before 13:00 is 12:32.
    // The notice gives that moment, not the 13:03 at which the event fell due.
    QTest::newRow("silent") << Event{EventKind::DeviceSilent, at, {u"a"_s}, T0 - 28 * 60 * Sec}
                            << u"Geen antwoord: Zonnepanelen"_s
                            << u"Zonnepanelen geeft geen antwoord sinds 12:32."_s << QStringList{};
    // The names in the test leave out c, so the notice falls back on the serial.
    QTest::newRow("back, unnamed") << Event{EventKind::DeviceBack, at, {u"c"_s}, T0}
                                   << u"Weer bereikbaar: c"_s
                                   << u"c antwoordt weer (geen antwoord sinds 13:00)."_s
                                   << QStringList{};
    QTest::newRow("outage") << Event{EventKind::NetworkDown, at, {u"a"_s, u"b"_s, u"c"_s}, T0}
                            << u"Netwerkstoring"_s
                            << u"3 apparaten geven geen antwoord sinds 13:00: Zonnepanelen, Wasmachine, c."_s
                            << QStringList{};
    QTest::newRow("outage over") << Event{EventKind::NetworkBack, at, {u"a"_s, u"b"_s}, T0}
                                 << u"Netwerk weer in orde"_s
                                 << u"2 apparaten antwoorden weer: Zonnepanelen, Wasmachine."_s
                                 << QStringList{};
    // The event holds watts and the notice kilowatts with two decimals: 3456.7 W becomes 3.46.
    QTest::newRow("capacity") << Event{EventKind::CapacityAbovePeak, at, {}, 0, 3456.7, 3000}
                              << u"Capaciteitstarief"_s
                              << u"Dit kwartier komt uit op %1 kW gemiddeld, boven de maandpiek van %2 kW."_s
                              << QStringList{u"3.46"_s, u"3.00"_s};
    // Watts are rounded to whole numbers, 2345.6 to 2346.
    QTest::newRow("power") << Event{EventKind::PowerAboveLimit, at, {u"b"_s}, T0, 2345.6, 2000}
                           << u"Hoog vermogen: Wasmachine"_s
                           << u"Wasmachine neemt %1 W, boven de grens van %2 W, sinds 13:00."_s
                           << QStringList{u"2346"_s, u"2000"_s};
    QTest::newRow("full") << Event{EventKind::BatteryFull, at, {u"a"_s}, 0, 100, 100}
                          << u"Batterij vol: Zonnepanelen"_s << u"Zonnepanelen is vol geladen (100 %)."_s
                          << QStringList{};
    // The charge is rounded as well: 0.4 is shown as 0 %.
    QTest::newRow("empty") << Event{EventKind::BatteryEmpty, at, {u"a"_s}, 0, 0.4, 0}
                           << u"Batterij leeg: Zonnepanelen"_s << u"Zonnepanelen is leeg (0 %)."_s
                           << QStringList{};
    // A start on another day needs its date, or 13:00 would read as today. The short date differs
    // per locale, so it is filled in through numbers.
    QTest::newRow("silent since yesterday")
        << Event{EventKind::DeviceSilent, at, {u"a"_s}, T0 - 24 * 3600 * Sec}
        << u"Geen antwoord: Zonnepanelen"_s << u"Zonnepanelen geeft geen antwoord sinds %1 13:00."_s
        << QStringList{QLocale().toString(QDate(2024, 3, 4), QLocale::ShortFormat)};
}

void TestAlerts::texts()
{
    QFETCH(Event, event);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QStringList, numbers);
    const bool comma = QLocale().decimalPoint() == u","_s;
    for (QString n : numbers) {
        // The first separator is parked on a control character, otherwise the second replacement
        // would turn it back. So 3.46 becomes 3,46.
        if (comma) // the comma locale swaps the separators
            n.replace(u'.', u'\x01').replace(u',', u'.').replace(u'\x01', u',');
        // Each call fills the lowest marker still present, so numbers must be in the order of %1
        // and %2.
        body = body.arg(n);
    }
    const QHash<QString, QString> names{{u"a"_s, u"Zonnepanelen"_s}, {u"b"_s, u"Wasmachine"_s}};
    const EventText text = TextOf(event, names);
    QCOMPARE(text.title, title);
    QCOMPARE(text.body, body);
}

// No window is needed, so the test runs on a core application. The moc file is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestAlerts)
#include "test_householdalerts.moc"
