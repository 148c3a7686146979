// A data reply as a history sample: a value that is no number or that no
// household's meter shows (a power of 1e20 W) is left out of the sample and
// noted, the rest of the sample stays; values a meter does show are kept.
#include <QHash>
#include <QTest>

#include "history/replysample.h"

using namespace History;
using namespace Qt::StringLiterals;

class TestReplySample : public QObject
{
    Q_OBJECT

private slots:
    void valuesOutOfBoundsLeftOut_data();
    void valuesOutOfBoundsLeftOut();
    void gasStampOutOfBounds();
};

void TestReplySample::valuesOutOfBoundsLeftOut_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("kept");

    QTest::newRow("power 1e20 W") << u"active_power_w"_s << u"1e20"_s << int(Power) << false;
    QTest::newRow("power -1e20 W") << u"active_power_w"_s << u"-1e20"_s << int(Power) << false;
    QTest::newRow("power beyond a double") << u"active_power_w"_s << u"1e400"_s << int(Power) << false;
    QTest::newRow("power as text") << u"active_power_w"_s << u"\"veel\""_s << int(Power) << false;
    QTest::newRow("power 54 kW") << u"active_power_w"_s << u"54000"_s << int(Power) << true;
    QTest::newRow("power returned 3 kW") << u"active_power_w"_s << u"-3000.5"_s << int(Power) << true;
    QTest::newRow("phase power 1e15 W") << u"active_power_l2_w"_s << u"1e15"_s << int(PowerL2) << false;
    QTest::newRow("voltage 230 V") << u"active_voltage_l1_v"_s << u"230.1"_s << int(VoltageL1) << true;
    QTest::newRow("voltage 1e7 V") << u"active_voltage_l1_v"_s << u"1e7"_s << int(VoltageL1) << false;
    QTest::newRow("single-phase voltage 1e7 V") << u"active_voltage_v"_s << u"1e7"_s << int(VoltageL1) << false;
    QTest::newRow("current 1e9 A") << u"active_current_l3_a"_s << u"1e9"_s << int(CurrentL3) << false;
    QTest::newRow("power factor 0.611") << u"active_power_factor"_s << u"0.611"_s << int(PowerFactor) << true;
    QTest::newRow("power factor 80") << u"active_power_factor"_s << u"80"_s << int(PowerFactor) << false;
    QTest::newRow("frequency 49.9 Hz") << u"active_frequency_hz"_s << u"49.9"_s << int(Frequency) << true;
    QTest::newRow("frequency 1e6 Hz") << u"active_frequency_hz"_s << u"1e6"_s << int(Frequency) << false;
    QTest::newRow("import 49,605 kWh") << u"total_power_import_t1_kwh"_s << u"49605.616"_s << int(ImportT1)
                                       << true;
    QTest::newRow("import 1e19 kWh") << u"total_power_import_kwh"_s << u"1e19"_s << int(ImportTotal) << false;
    QTest::newRow("export below zero") << u"total_power_export_kwh"_s << u"-5"_s << int(ExportTotal) << false;
    QTest::newRow("gas 1e30 m3") << u"total_gas_m3"_s << u"1e30"_s << int(Gas) << false;
    QTest::newRow("gas 2,569 m3") << u"total_gas_m3"_s << u"2569.646"_s << int(Gas) << true;
}

void TestReplySample::valuesOutOfBoundsLeftOut()
{
    QFETCH(QString, member);
    QFETCH(QString, text);
    QFETCH(int, quantity);
    QFETCH(bool, kept);
    const QHash<QString, QString> reply{{member, text}, {QStringLiteral("active_tariff"), QStringLiteral("2")}};
    const auto lookup = [&reply](const QString &key) { return reply.value(key); };
    const Sample s = SampleFromReply(lookup, QStringLiteral("aa"), QStringLiteral("HWE-P1"), 1000);
    QCOMPARE(Has(s.v[size_t(quantity)]), kept);
    QCOMPARE(s.dropped != 0, !kept);
    // The rest of the sample stays.
    QCOMPARE(s.tariff, 2);
    if (kept)
        return;
    QCOMPARE(s.dropped, 1u << quantity);
    QCOMPARE(DroppedMembers(s.dropped).size(), 1);
    QVERIFY(member.startsWith(DroppedMembers(s.dropped).constFirst().left(15)));
}

void TestReplySample::gasStampOutOfBounds()
{
    QHash<QString, QString> reply{{QStringLiteral("total_gas_m3"), QStringLiteral("2569.646")},
                                  {QStringLiteral("gas_timestamp"), QStringLiteral("1e20")}};
    const auto lookup = [&reply](const QString &key) { return reply.value(key); };
    QCOMPARE(SampleFromReply(lookup, QStringLiteral("aa"), QString(), 0).gasStamp, 0);
    reply[QStringLiteral("gas_timestamp")] = QStringLiteral("240315101500");
    QCOMPARE(SampleFromReply(lookup, QStringLiteral("aa"), QString(), 0).gasStamp, 240315101500LL);
}

QTEST_GUILESS_MAIN(TestReplySample)
#include "test_replysample.moc"
