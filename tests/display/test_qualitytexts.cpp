// The capacity and quality lines of the live page from data replies of both
// APIs: which members make which part, and what is left out.
#include "apiv2/fieldmap.h"
#include "display/qualitytexts.h"
#include "replies/flatten.h"

#include "plainsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using TestSupport::Loc;

// Replies of the second API first pass through ApiV2::DataReply; from there on both kinds take the
// same path, so one table with the same expected texts serves both.
class TestQualityTexts : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void peakMoment_data();
    void peakMoment();
    void peakMomentInTurn();
};

void TestQualityTexts::lines_data()
{
    QTest::addColumn<QByteArray>("reply"); // a data reply
    QTest::addColumn<QString>("capacity");
    QTest::addColumn<QString>("quality");

    QTest::newRow("P1 meter, first API")
        << TestSupport::Fixture(u"HWE-P1"_s, u"data.json"_s) << u"Kwartier 123 W · Maandpiek 1111 W (01-01 08:00)"_s
        << u"Dips 1/1/0 · Pieken 0/0/0 · Uitval 4 (lang 5)"_s;
    QTest::newRow("P1 meter, second API")
        << ApiV2::DataReply(TestSupport::FixtureV2(u"HWE-P1"_s, u"measurement_3_phase_with_gas_with_watermeter.json"_s))
        << u"Kwartier 123 W · Maandpiek 1111 W (04-06 10:11)"_s << u"Dips 1/1/0 · Pieken 0/0/0 · Uitval 4 (lang 5)"_s;
    QTest::newRow("kWh meter's power factor")
        << ApiV2::DataReply(TestSupport::FixtureV2(u"HWE-KWH1"_s, u"measurement.json"_s)) << QString()
        << Loc(u"Cos φ 0.95"_s);
    // A count for one phase stands alone, without slashes. The absent short failure count becomes
    // "-" while the long one stays in brackets, 2500.5 rounds up to 2501, and a timestamp that is
    // no moment only costs the peak its bracketed part.
    QTest::newRow("one phase, peak without moment")
        << QByteArray(R"({"voltage_sag_l1_count":2,"voltage_swell_l1_count":3,"long_power_fail_count":1,)"
                      R"("montly_power_peak_w":2500.5,"montly_power_peak_timestamp":"gisteren"})")
        << u"Maandpiek 2501 W"_s << u"Dips 2 · Pieken 3 · Uitval - (lang 1)"_s;
    // A reply without these members gives two empty texts, not lines full of dashes.
    QTest::newRow("none of them") << TestSupport::Fixture(u"HWE-SKT"_s, u"data.json"_s) << QString() << QString();
}

void TestQualityTexts::lines()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, capacity);
    QFETCH(QString, quality);
    // FlattenReply turns the JSON text into lines, and QualityLines picks its members from those.
    const QualityTexts t = QualityLines(FlattenReply(QString::fromUtf8(reply), 0).lines);
    QCOMPARE(t.capacity, capacity);
    QCOMPARE(t.quality, quality);
}

void TestQualityTexts::peakMoment_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("text");
    // The stamp holds pairs from year to second; the year and the seconds are checked for but not
    // shown.
    QTest::newRow("moment") << u"240604101122"_s << u"04-06 10:11"_s;
    QTest::newRow("month 13") << u"241304101122"_s << QString();
    // Refused although all the pairs to be shown are present; GasTimeText, by contrast, accepts
    // short stamps.
    QTest::newRow("short") << u"2406041011"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestQualityTexts::peakMoment()
{
    QFETCH(QString, stamp);
    QFETCH(QString, text);
    QCOMPARE(PeakMomentText(stamp), text);
}

// Every reading brings the peak's moment again; another one replaces it.
void TestQualityTexts::peakMomentInTurn()
{
    // The calls follow each other within one run, so a result kept from an earlier stamp would
    // show. A bad or empty stamp must neither repeat the old text nor spoil the next good one.
    const QList<std::pair<QString, QString>> turns{
        {u"240604101122"_s, u"04-06 10:11"_s}, {u"240604101122"_s, u"04-06 10:11"_s},
        {u"241304101122"_s, QString()},        {u"240604101122"_s, u"04-06 10:11"_s},
        {u"240701000500"_s, u"01-07 00:05"_s}, {QString(), QString()},
        {u"240701000500"_s, u"01-07 00:05"_s},
    };
    for (const auto &[stamp, text] : turns)
        QCOMPARE(PeakMomentText(stamp), text);
}

QTEST_GUILESS_MAIN(TestQualityTexts)
#include "test_qualitytexts.moc"
