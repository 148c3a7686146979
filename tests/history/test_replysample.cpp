// A data reply as a history sample: a value that is no number or that no
// household's meter shows (a power of 1e20 W) is left out of the sample and
// noted, the rest of the sample stays; values a meter does show are kept.
// A member's number is read bit for bit as QString::toDouble reads it, for
// the edge cases and for every value of every recorded reply.
#include <QDir>
#include <QHash>
#include <QTest>

#include <bit>
#include <cmath>

#include "history/replysample.h"
#include "plainsupport.h"
#include "replies/flatten.h"
#include "store/fieldof.h"

using namespace History;
using namespace Qt::StringLiterals;

class TestReplySample : public QObject
{
    Q_OBJECT

private slots:
    void valuesOutOfBoundsLeftOut_data();
    void valuesOutOfBoundsLeftOut();
    void gasStampOutOfBounds();
    void readReplyNumber_data();
    void readReplyNumber();
    void recordedRepliesReadAsQtReads();
};

namespace {

// How a member's number was read before: Qt's reading of the trimmed text.
bool QtReads(const QString &text, double *value)
{
    bool ok = false;
    *value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(*value);
}

} // namespace

// Each row names a member, its raw text as it stands in a reply, the index of the quantity it
// fills and whether the value is kept. The rows with ordinary values guard against bounds that are
// too tight.
void TestReplySample::valuesOutOfBoundsLeftOut_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("kept");

    QTest::newRow("power 1e20 W") << u"active_power_w"_s << u"1e20"_s << int(Power) << false;
    QTest::newRow("power -1e20 W") << u"active_power_w"_s << u"-1e20"_s << int(Power) << false;
    // This text is refused because no double can hold it, but it must be noted like a number that
    // is out of bounds.
    QTest::newRow("power beyond a double") << u"active_power_w"_s << u"1e400"_s << int(Power) << false;
    // The quotes are part of the text, as a JSON string has them.
    QTest::newRow("power as text") << u"active_power_w"_s << u"\"veel\""_s << int(Power) << false;
    QTest::newRow("power 54 kW") << u"active_power_w"_s << u"54000"_s << int(Power) << true;
    // Power may be negative, when a household returns it to the grid; the counters below may not.
    QTest::newRow("power returned 3 kW") << u"active_power_w"_s << u"-3000.5"_s << int(Power) << true;
    QTest::newRow("phase power 1e15 W") << u"active_power_l2_w"_s << u"1e15"_s << int(PowerL2) << false;
    QTest::newRow("voltage 230 V") << u"active_voltage_l1_v"_s << u"230.1"_s << int(VoltageL1) << true;
    QTest::newRow("voltage 1e7 V") << u"active_voltage_l1_v"_s << u"1e7"_s << int(VoltageL1) << false;
    // The member for a single-phase meter fills the same place as the voltage of L1.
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
    // The tariff is a second, valid member that shows the rest of the sample is left alone.
    const QHash<QString, QString> reply{{member, text}, {QStringLiteral("active_tariff"), QStringLiteral("2")}};
    // Members that are not in the hash give an empty string. They count as absent and not as
    // dropped, or the exact check of the dropped bits below would fail.
    const auto lookup = [&reply](const QString &key) { return reply.value(key); };
    const Sample s = SampleFromReply(lookup, QStringLiteral("aa"), QStringLiteral("HWE-P1"), 1000);
    QCOMPARE(Has(s.v[size_t(quantity)]), kept);
    QCOMPARE(s.dropped != 0, !kept);
    // The rest of the sample stays.
    QCOMPARE(s.tariff, 2);
    if (kept)
        return;
    // Dropped values are kept as one bit per quantity, and the comparison demands that no other
    // bit is set.
    QCOMPARE(s.dropped, 1u << quantity);
    QCOMPARE(DroppedMembers(s.dropped).size(), 1);
    // Only the first 15 characters are compared, because two members can share a quantity:
    // active_voltage_v and active_voltage_l1_v both fill VoltageL1 and agree up to
    // "active_voltage_".
    QVERIFY(member.startsWith(DroppedMembers(s.dropped).constFirst().left(15)));
}

// The gas time is a whole number and not one of the measured quantities. 1e20 is more than a
// 64-bit integer can hold and must give 0, which stands for no time.
void TestReplySample::gasStampOutOfBounds()
{
    QHash<QString, QString> reply{{QStringLiteral("total_gas_m3"), QStringLiteral("2569.646")},
                                  {QStringLiteral("gas_timestamp"), QStringLiteral("1e20")}};
    const auto lookup = [&reply](const QString &key) { return reply.value(key); };
    QCOMPARE(SampleFromReply(lookup, QStringLiteral("aa"), QString(), 0).gasStamp, 0);
    // The lookup refers to the hash itself, so it sees the changed value at the next call.
    reply[QStringLiteral("gas_timestamp")] = QStringLiteral("240315101500");
    QCOMPARE(SampleFromReply(lookup, QStringLiteral("aa"), QString(), 0).gasStamp, 240315101500LL);
}

// Gives the text, whether it counts as a number, and the value it must have. Where it is no number
// the value column is only a filler that is not compared.
void TestReplySample::readReplyNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << u"2569"_s << true << 2569.0;
    QTest::newRow("negative") << u"-543"_s << true << -543.0;
    QTest::newRow("zero") << u"0"_s << true << 0.0;
    // Zero and negative zero are equal as doubles; only the comparison by bits tells them apart.
    QTest::newRow("negative zero keeps its sign") << u"-0"_s << true << -0.0;
    QTest::newRow("fraction") << u"13779.338"_s << true << 13779.338;
    QTest::newRow("leading zeros") << u"0049.5"_s << true << 49.5;
    QTest::newRow("no digit before the point") << u".5"_s << true << 0.5;
    QTest::newRow("no digit after the point") << u"5."_s << true << 5.0;
    QTest::newRow("exponent") << u"1e3"_s << true << 1000.0;
    QTest::newRow("capital exponent with sign") << u"2.5E+2"_s << true << 250.0;
    QTest::newRow("negative exponent") << u"123.456e-2"_s << true << 1.23456;
    QTest::newRow("leading plus") << u"+7.25"_s << true << 7.25;
    QTest::newRow("blanks around") << u" \t42.5 "_s << true << 42.5;
    // More digits than a double holds: rounded to the nearest, ties to even.
    QTest::newRow("many digits") << u"123456789012345678901234567890"_s << true << 1.2345678901234568e29;
    // This is 2^53 + 1, exactly halfway between the doubles ending in 992 and 994. The tie goes to
    // the one with the even last bit, 992.
    QTest::newRow("tie to even") << u"9007199254740993"_s << true << 9007199254740992.0;
    QTest::newRow("17 digits") << u"0.30000000000000004"_s << true << 0.30000000000000004;
    QTest::newRow("long fraction") << u"0.000000000000000000000000000000000000000001"_s << true << 1e-42;
    QTest::newRow("largest double") << u"1.7976931348623157e308"_s << true << 1.7976931348623157e308;
    // The smallest double above zero: a reader that flushed tiny values to 0 would fail here.
    QTest::newRow("subnormal") << u"5e-324"_s << true << 5e-324;
    QTest::newRow("beyond a double") << u"1e400"_s << false << 0.0;
    // A number too small for a double is refused, not rounded to 0.
    QTest::newRow("below the smallest") << u"1e-400"_s << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("blank") << u"  "_s << false << 0.0;
    QTest::newRow("null") << u"null"_s << false << 0.0;
    QTest::newRow("text") << u"\"veel\""_s << false << 0.0;
    QTest::newRow("number as text") << u"\"5\""_s << false << 0.0;
    QTest::newRow("true") << u"true"_s << false << 0.0;
    QTest::newRow("not a number") << u"nan"_s << false << 0.0;
    QTest::newRow("infinite") << u"-inf"_s << false << 0.0;
    QTest::newRow("decimal comma") << u"1,5"_s << false << 0.0;
    QTest::newRow("two points") << u"1.2.3"_s << false << 0.0;
    QTest::newRow("exponent without digits") << u"1e"_s << false << 0.0;
    QTest::newRow("two signs") << u"+-1"_s << false << 0.0;
    // Blanks are dropped at the ends of the text only, not inside it.
    QTest::newRow("blank after the sign") << u"- 1"_s << false << 0.0;
    QTest::newRow("hexadecimal") << u"0x10"_s << false << 0.0;
    QTest::newRow("trailing unit") << u"230 V"_s << false << 0.0;
    // These are digits to Unicode, but only 0 to 9 may count in a reply.
    QTest::newRow("digits of another script") << u"\u0661\u0662"_s << false << 0.0;
    QTest::newRow("nested object") << u"{\"value\":1}"_s << false << 0.0;
}

// Checks a row three ways: against the expected value, against Qt's own reading, and through a
// whole sample.
void TestReplySample::readReplyNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double read = 0;
    QCOMPARE(ReadReplyNumber(text, &read), ok);
    // QCOMPARE on two doubles allows a small difference; comparing the bits as integers does not.
    if (ok)
        QCOMPARE(std::bit_cast<quint64>(read), std::bit_cast<quint64>(value));
    double before = 0;
    // Qt has to agree with the table as well, so a wrong expectation in a row shows up here.
    QCOMPARE(QtReads(text, &before), ok);
    if (ok)
        QCOMPARE(std::bit_cast<quint64>(read), std::bit_cast<quint64>(before));
    // In a reply's member it is the same: a number, or left out.
    const QHash<QString, QString> reply{{u"active_frequency_hz"_s, text}};
    const auto lookup = [&reply](const QString &key) { return reply.value(key); };
    const Sample s = SampleFromReply(lookup, u"aa"_s, u"HWE-P1"_s, 0);
    // A good number can still be out of bounds for a frequency, which has to lie from 0 to 100. So
    // 42.5 is kept, while 2569 and -543 are read well and then left out. Negative zero passes, as
    // -0.0 >= 0 holds, and keeps its sign.
    QCOMPARE(Has(s.v[Frequency]), ok && value >= 0 && value <= 100);
    if (Has(s.v[Frequency]))
        QCOMPARE(std::bit_cast<quint64>(s.v[Frequency]), std::bit_cast<quint64>(value));
}

// Goes through the folders of recorded replies, one subfolder per device type, flattens each JSON
// file into lines and reads the value of each line in both ways.
void TestReplySample::recordedRepliesReadAsQtReads()
{
    // Every value of every recorded reply of both APIs (the simulator serves
    // these), as the reply's lines hold it.
    int values = 0;
    const QString roots[] = {TestSupport::FixtureDir(), TestSupport::FixtureDir() + u"/../fixtures-v2"_s};
    for (const QString &root : roots) {
        QDir dir(root);
        // A missing folder must fail the test, as listing it would just give no files.
        QVERIFY2(dir.exists(), qPrintable(root));
        for (const QString &type : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir typeDir(dir.filePath(type));
            for (const QString &file : typeDir.entryList({u"*.json"_s}, QDir::Files)) {
                QFile f(typeDir.filePath(file));
                QVERIFY(f.open(QIODevice::ReadOnly));
                const FlatReply flat = FlattenReply(QString::fromUtf8(f.readAll()), 0);
                for (const QString &line : flat.lines) {
                    const QString text = FieldOf(line, 2);
                    double read = 0;
                    double before = 0;
                    const bool ok = ReadReplyNumber(text, &read);
                    // Values that are no number take part too: both readers must refuse the same
                    // texts. The message names the file and line, since one test covers them all.
                    QVERIFY2(ok == QtReads(text, &before), qPrintable(type + u'/' + file + u": "_s + line));
                    if (ok) {
                        QVERIFY2(std::bit_cast<quint64>(read) == std::bit_cast<quint64>(before),
                                 qPrintable(type + u'/' + file + u": "_s + line));
                        ++values;
                    }
                }
            }
        }
    }
    // Without this the test would pass on folders without a single number in them.
    QVERIFY(values > 0);
}

// No window is needed here, so the tests run on a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestReplySample)
#include "test_replysample.moc"
