// Flattening of the recorded device replies, and the fast member walk held
// against a literal, one-piece-at-a-time reading of the same rules.
#include "replies/flatten.h"
#include "engine/requests.h"
#include "store/fieldof.h"

#include "cleanup_pairs.h"
#include "plainsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {


// The clean-up done with the toolkit's own replace, one pass per rule.
QString literalClean(QString s)
{
    if (s.startsWith(u'{'))
        s.remove(0, 1);
    if (s.endsWith(u'}'))
        s.chop(1);
    s.replace(u"\r\n"_s, QString());
    // This must follow the CR LF pass: a blank, CR LF and two blanks close up to three blanks,
    // which then go.
    s.replace(u"   "_s, QString());
    static const QList<CleanupPairsTest::Pair> pairs = CleanupPairsTest::Pairs();
    // Each pass ends before the next begins, so one can build the text that a later one finds: a
    // bold tag inside a break tag goes first, the rest closes up, and the break tag so formed
    // becomes a blank. The order of the table is thus part of the result.
    for (const CleanupPairsTest::Pair &p : pairs)
        s.replace(p.find, p.with);
    return s;
}

// The member walk done the slow, obvious way: cut the first piece off the
// front of the text, again and again.
QStringList literalFlatten(QString text)
{
    if (text.endsWith(u"\r\n"_s))
        text.chop(2);
    const bool json = text.contains(u'{') && text.contains(u'}') && text.contains(u"\":"_s);
    if (!json) {
        if (text.isEmpty())
            return {};
        // The pair stands first in the pattern so that CR LF counts as one break. A break at the
        // end yields an empty last part, which is dropped below.
        QStringList parts = text.split(QRegularExpression(u"\r\n|\r|\n"_s));
        if (text.endsWith(u'\n') || text.endsWith(u'\r'))
            parts.removeLast();
        return parts;
    }
    text = literalClean(text);
    QStringList lines;
    while (true) {
        qsizetype p = text.indexOf(u",\""_s) + 1; // 1-based, 0 when absent
        // Without a separator the position is set one past the end: the item is then the whole
        // text, and the removal below empties it, which ends the loop.
        if (p == 0)
            p = text.size() + 1;
        const QString item = text.left(p - 1);
        // The comma goes too, but the quote behind it stays as the opening quote of the next key.
        text.remove(0, p);
        const qsizetype q = item.indexOf(u"\":"_s) + 1;
        // q is the 1-based place of the key's closing quote. In "a":1 it is 3: left(3) is the key
        // with both quotes, and mid(4) starts behind the colon and gives 1. At q = 1 nothing
        // stands before that quote, so no line is made.
        if (q > 1)
            lines << Unquote(item.left(q)) + u';' + Unquote(item.mid(q + 1));
        if (text.isEmpty() || p == 1 || q <= 1)
            break;
    }
    return lines;
}

QString visible(const QString &text)
{
    QString s = text;
    s.replace(u"\r"_s, u"<CR>"_s).replace(u"\n"_s, u"<LF>"_s);
    return s;
}

} // namespace

class TestFlattenFixtures : public QObject
{
    Q_OBJECT

private slots:
    void deviceReplies_data();
    void deviceReplies();
    void sameAsLiteralWalk();
    void largeReply();
};

void TestFlattenFixtures::deviceReplies_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("ending");
    const QDir root(TestSupport::FixtureDir());
    const QStringList types = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // A wrong fixture folder fails here instead of quietly yielding few rows or none.
    QVERIFY(types.size() >= 7);
    for (const QString &type : types) {
        const QStringList files = QDir(root.filePath(type)).entryList({u"*.json"_s}, QDir::Files);
        for (const QString &file : files) {
            QTest::addRow("%s/%s", qPrintable(type), qPrintable(file)) << type << file << QString();
            QTest::addRow("%s/%s + CR LF", qPrintable(type), qPrintable(file))
                << type << file << u"\r\n"_s;
        }
    }
}

// Every top-level member with a plain value comes out as an exact key;value
// line that FindField reaches under its own key, in the order of the reply.
void TestFlattenFixtures::deviceReplies()
{
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(QString, ending);
    const QByteArray bytes = TestSupport::Fixture(type, file);
    const QString text = QString::fromUtf8(bytes);
    QJsonParseError error{};
    const QJsonObject obj = QJsonDocument::fromJson(bytes, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(!obj.isEmpty());

    const FlatReply reply = FlattenReply(text + ending, ResultCode::RawReply + CallType::Data);
    QCOMPARE(reply.tag, ResultCode::Data);

    bool nested = false;
    QList<std::pair<qsizetype, QString>> order;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        // An object or array may hold separators of its own and so be spread over several lines.
        // Such members are not compared, and one of them switches off the count and order check at
        // the end.
        if (v.isObject() || v.isArray()) {
            nested = true;
            continue;
        }
        // QJsonObject walks its members sorted by key, so the place in the text is kept to restore
        // the order of the reply.
        order.append({text.indexOf(u'"' + key + u"\":"_s), key});
        const int i = FindField(reply.lines, key);
        QVERIFY2(i >= 0, qPrintable(key));
        const QString &line = reply.lines.at(i);
        // FindField accepts a line that merely begins with the key; checking the separator as well
        // catches a hit on a longer key.
        QVERIFY2(line.startsWith(key + u';'), qPrintable(key + u" -> "_s + line));
        const QString value = line.mid(key.size() + 1);
        switch (v.type()) {
        case QJsonValue::String:
            QCOMPARE(value, v.toString());
            break;
        case QJsonValue::Bool:
            QCOMPARE(value, v.toBool() ? u"true"_s : u"false"_s);
            break;
        case QJsonValue::Null:
            QCOMPARE(value, u"null"_s);
            break;
        default: {
            bool ok = false;
            // Numbers are compared by value, since 1.50 and 1.5 are the same number in JSON. The C
            // locale reads the point whatever the running locale is.
            const double d = QLocale::c().toDouble(value, &ok);
            QVERIFY2(ok, qPrintable(key + u" -> "_s + line));
            QCOMPARE(d, v.toDouble());
        }
        }
        QCOMPARE(FieldValue(reply.lines, key), value);
    }

    if (!nested) {
        std::sort(order.begin(), order.end());
        QCOMPARE(reply.lines.size(), order.size());
        for (qsizetype i = 0; i < order.size(); ++i)
            QCOMPARE(FieldOf(reply.lines.at(i), 1), order.at(i).second);
    }
}

// Random texts built from the pieces the rules react to: the clean-up and
// the walk must agree with the literal versions on every one.
void TestFlattenFixtures::sameAsLiteralWalk()
{
    QStringList pieces{
        u"{"_s,   u"}"_s,     u"\""_s,  u":"_s,    u","_s,      u",\""_s,  u"\":"_s, u" "_s,
        u"   "_s, u"\r\n"_s,  u"\n"_s,  u"\r"_s,   u"a"_s,      u"b1"_s,    u"\\"_s, u"\\\""_s,
        u"["_s,   u"]"_s,     u";"_s,   u"<br>"_s, u"\\r\\n"_s, u"-4.5"_s,  u"\t"_s,  u"<b>"_s,
        u"</u>"_s, u"\\n"_s,   u"<"_s,   u"/"_s};
    // Single characters of the typographic sequences let broken ones arise; the whole find texts
    // added next make complete ones likely too.
    for (char16_t c : {0x00E2, 0x20AC, 0x009D, 0x201C, 0x00C2, 0x00BA})
        pieces << QString(QChar(c));
    for (const CleanupPairsTest::Pair &p : CleanupPairsTest::Pairs())
        pieces << p.find;
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator gen(20240611);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int n = int(gen.bounded(24));
        for (int i = 0; i < n; ++i)
            text += pieces.at(gen.bounded(pieces.size()));
        // About half the texts get outer braces, because a text without both braces is split into
        // plain lines and does not reach the member walk.
        if (gen.bounded(2))
            text = u'{' + text + u'}';
        if (gen.bounded(4) == 0)
            text += u"\r\n"_s;
        // The clean-up is compared first, so that a difference there is not reported as one of the
        // walk.
        const QString cleaned = CleanJsonText(text);
        if (cleaned != literalClean(text))
            QFAIL(qPrintable(u"clean-up of "_s + visible(text) + u" gives "_s + visible(cleaned)));
        const QStringList expected = literalFlatten(text);
        const QStringList actual = FlattenReply(text, ResultCode::RawReply + CallType::BasicInfo).lines;
        if (actual != expected)
            QFAIL(qPrintable(u"text "_s + visible(text) + u"\n  got "_s
                             + visible(actual.join(u" | "_s)) + u"\n  want "_s
                             + visible(expected.join(u" | "_s))));
    }
}

// A long reply flattens in one pass: cutting pieces off the front of the
// text one at a time would take minutes here.
void TestFlattenFixtures::largeReply()
{
    const int members = 200000;
    QString text = u"{"_s;
    for (int i = 0; i < members; ++i) {
        if (i > 0)
            text += u',';
        text += u"\"key_"_s + QString::number(i) + u"\":"_s + QString::number(i);
    }
    text += u"}\r\n"_s;
    const FlatReply reply = FlattenReply(text, ResultCode::RawReply + CallType::Data);
    QCOMPARE(reply.lines.size(), members);
    QCOMPARE(reply.lines.first(), u"key_0;0"_s);
    // Key number and line number are equal, so a lost or doubled line before this one shows up as
    // a shift.
    QCOMPARE(reply.lines.at(12345), u"key_12345;12345"_s);
    QCOMPARE(reply.lines.last(), u"key_199999;199999"_s);
}

QTEST_GUILESS_MAIN(TestFlattenFixtures)
#include "test_flatten_fixtures.moc"
