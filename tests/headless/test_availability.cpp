// What the headless recorder's log tells of a device that fails and answers.
#include <QtTest>

#include "headless/availability.h"

using Event = Headless::Availability::Event;
Q_DECLARE_METATYPE(Event)

class TestAvailability : public QObject
{
    Q_OBJECT
private slots:
    void events_data();
    void events();
};

void TestAvailability::events_data()
{
    // A run of outcomes (1 answered, 0 failed) and the events they give.
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<QList<Event>>("events");
    const Event N = Event::None, U = Event::Unreachable, B = Event::Back;
    QTest::newRow("always answers") << QStringLiteral("111") << QList<Event>{N, N, N};
    QTest::newRow("unreachable from the start") << QStringLiteral("001")
                                                << QList<Event>{U, N, B};
    QTest::newRow("fails once and comes back") << QStringLiteral("1100011")
                                               << QList<Event>{N, N, U, N, N, B, N};
    QTest::newRow("flaps") << QStringLiteral("1010") << QList<Event>{N, U, B, U};
}

void TestAvailability::events()
{
    QFETCH(QString, outcomes);
    QFETCH(QList<Event>, events);
    Headless::Availability a;
    QList<Event> seen;
    for (const QChar c : outcomes)
        seen.append(c == u'1' ? a.Answered() : a.Failed());
    QCOMPARE(seen, events);
    QCOMPARE(a.IsDown(), outcomes.endsWith(u'0'));
}

QTEST_GUILESS_MAIN(TestAvailability)
#include "test_availability.moc"
