// What the headless recorder's log tells of a device that fails and
// answers, and of the MQTT broker's coming and going.
#include <QtTest>

#include "live/availability.h"
#include "headless/brokerfeed.h"

using Event = Live::Availability::Event;
// Registers the type with Qt's metatype system, through which the test data columns store their
// values.
Q_DECLARE_METATYPE(Event)

class TestAvailability : public QObject
{
    Q_OBJECT
private slots:
    void events_data();
    void events();
    void brokerLines_data();
    void brokerLines();
};

void TestAvailability::events_data()
{
    // A run of outcomes (1 answered, 0 failed) and the events they give.
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<QList<Event>>("events");
    const Event N = Event::None, U = Event::Unreachable, B = Event::Back;
    QTest::newRow("always answers") << QStringLiteral("111") << QList<Event>{N, N, N};
    // The first outcome is already a failure and is reported at once; no earlier answer is needed.
    // A first answer, as in the row above, gives no Back.
    QTest::newRow("unreachable from the start") << QStringLiteral("001")
                                                << QList<Event>{U, N, B};
    // Only changes give an event: the third outcome gives Unreachable, the two further failures
    // nothing, the next answer Back, and the last one nothing again.
    QTest::newRow("fails once and comes back") << QStringLiteral("1100011")
                                               << QList<Event>{N, N, U, N, N, B, N};
    QTest::newRow("flaps") << QStringLiteral("1010") << QList<Event>{N, U, B, U};
}

void TestAvailability::events()
{
    QFETCH(QString, outcomes);
    QFETCH(QList<Event>, events);
    // One object takes the whole run, since each event depends on the outcome before it.
    Live::Availability a;
    QList<Event> seen;
    for (const QChar c : outcomes)
        seen.append(c == u'1' ? a.Answered() : a.Failed());
    QCOMPARE(seen, events);
    QCOMPARE(a.IsDown(), outcomes.endsWith(u'0'));
}

void TestAvailability::brokerLines_data()
{
    // The publisher's status lines in turn, and the log lines they give
    // ("" for none).
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("lines");
    const QString connecting = QStringLiteral("MQTT: verbinden met broker:1883 …");
    const QString ok = QStringLiteral("MQTT: Verbonden met broker:1883.");
    const QString lost = QStringLiteral("MQTT: De verbinding met broker:1883 is verbroken. Nieuwe poging over 1 s.");
    const QString refused = QStringLiteral("MQTT: De verbinding met broker:1883 is geweigerd. Nieuwe poging over 2 s.");
    QTest::newRow("connects") << QStringList{connecting, ok} << QStringList{QString(), ok};
    // The loss is logged once and the refused retry after it stays silent. The second connection
    // gets the "weer bereikbaar" wording, and the repeated status after that gives nothing.
    QTest::newRow("goes away and comes back, once each")
        << QStringList{connecting, ok, lost, refused, ok, ok}
        << QStringList{QString(), ok,
                       QStringLiteral("broker onbereikbaar: De verbinding met broker:1883 is verbroken. Nieuwe poging over 1 s."),
                       QString(), QStringLiteral("broker weer bereikbaar: Verbonden met broker:1883."),
                       QString()};
    // A broker that never answered is reported at the first refusal, not only after a connection
    // was lost.
    QTest::newRow("never there")
        << QStringList{connecting, refused, refused}
        << QStringList{QString(),
                       QStringLiteral("broker onbereikbaar: De verbinding met broker:1883 is geweigerd. Nieuwe poging over 2 s."),
                       QString()};
}

void TestAvailability::brokerLines()
{
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, lines);
    Mqtt::Settings settings;
    settings.host = QStringLiteral("broker");
    Live::Availability availability;
    // Like availability, this lives outside the loop: both carry what earlier statuses showed into
    // the next call. Reset in between, a return could not be told from a first connection.
    bool everConnected = false;
    QStringList seen;
    for (const QString &status : statuses)
        seen.append(Headless::BrokerFeed::LogLineFor(status, settings, availability, &everConnected));
    QCOMPARE(seen, lines);
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestAvailability)
#include "test_availability.moc"
