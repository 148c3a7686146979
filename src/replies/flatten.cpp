#include "replies/flatten.h"

#include "engine/requests.h"
#include "replies/numbers.h"
#include "replies/textlines.h"
#include "store/fieldof.h"

#include <QStringView>

#include <array>
#include <cmath>

namespace {

// UTF-8 bytes of typographic characters as Windows-1252 shows them. The
// third byte of the closing double quote (0x9D) has no Windows-1252 glyph
// and stays the control character U+009D.
constexpr char16_t kEnDash[] = {0x00E2, 0x20AC, 0x201C};
constexpr char16_t kLowQuote[] = {0x00E2, 0x20AC, 0x0161};
constexpr char16_t kOrdinal[] = {0x00C2, 0x00BA};
constexpr char16_t kRightSingle[] = {0x00E2, 0x20AC, 0x2122};
constexpr char16_t kLeftSingle[] = {0x00E2, 0x20AC, 0x02DC};
constexpr char16_t kEmDash[] = {0x00E2, 0x20AC, 0x201D};
constexpr char16_t kLeftDouble[] = {0x00E2, 0x20AC, 0x0153};
constexpr char16_t kRightDouble[] = {0x00E2, 0x20AC, 0x009D};
constexpr char16_t kDegree[] = {0x00B0};

struct Replacement
{
    QStringView find;
    QStringView with;
};

// Applied in this order; every occurrence, case-sensitive.
constexpr std::array<Replacement, 18> kCleanup{{
    {u"\\r\\n\\r\\n", u""},
    {u"<b>", u""},
    {u"</b>", u""},
    {u"<u>", u""},
    {u"</u>", u""},
    {u"<br><br>", u""},
    {u"\\\"", u"<q>"},
    {u"<br>", u" "},
    {u"\\n", u""},
    {u"\\r", u""},
    {QStringView(kEnDash, 3), u"-"},
    {QStringView(kLowQuote, 3), u","},
    {QStringView(kOrdinal, 2), QStringView(kDegree, 1)},
    {QStringView(kRightSingle, 3), u"'"},
    {QStringView(kLeftSingle, 3), u"'"},
    {QStringView(kEmDash, 3), u"-"},
    {QStringView(kLeftDouble, 3), u"<q>"},
    {QStringView(kRightDouble, 3), u"</q>"},
}};

// Index of the first occurrence of find in text at or after from, -1 when
// there is none. Looks for the first character with a fast one-character
// search and compares the rest only there.
qsizetype findFrom(QStringView text, QStringView find, qsizetype from)
{
    const QChar first = find.front();
    qsizetype at = text.indexOf(first, from);
    while (at >= 0 && !text.sliced(at).startsWith(find))
        at = text.indexOf(first, at + 1);
    return at;
}

// Every occurrence, scanning from the left without overlap.
void replaceAll(QString &text, QStringView find, QStringView with)
{
    qsizetype at = findFrom(text, find, 0);
    if (at < 0)
        return;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype from = 0;
    while (at >= 0) {
        out.append(QStringView(text).sliced(from, at - from));
        out.append(with);
        from = at + find.size();
        at = findFrom(text, find, from);
    }
    out.append(QStringView(text).sliced(from));
    text = std::move(out);
}

QStringView trimControls(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.sliced(b, e - b);
}

QStringView unquoteView(QStringView s)
{
    if (!s.isEmpty() && s.front() == u'"' && s.back() == u'"')
        return s.size() < 2 ? QStringView() : s.sliced(1, s.size() - 2);
    return trimControls(s);
}

bool looksLikeJson(QStringView text)
{
    return text.contains(u'{') && text.contains(u'}') && text.contains(u"\":");
}

// Cuts the cleaned text at every comma followed by a quote; each piece with a
// quote-colon pair after its first character becomes key;value. The first
// piece without one ends the walk and the rest is dropped.
QStringList splitMembers(QStringView text)
{
    QStringList lines;
    const qsizetype len = text.size();
    qsizetype pos = 0;
    while (true) {
        const qsizetype comma = findFrom(text, u",\"", pos);
        const qsizetype end = comma < 0 ? len : comma;
        const QStringView item = text.sliced(pos, end - pos);
        const qsizetype q = findFrom(item, u"\":", 0);
        if (q >= 1) {
            const QStringView key = unquoteView(item.first(q + 1));
            const QStringView value = unquoteView(item.sliced(q + 2));
            QString line;
            line.reserve(key.size() + 1 + value.size());
            line.append(key);
            line.append(u';');
            line.append(value);
            lines.append(std::move(line));
        }
        if (comma < 0 || q < 1) // an empty piece has no quote-colon either
            break;
        pos = comma + 1; // the quote after the comma opens the next piece
    }
    return lines;
}

} // namespace

QString CleanJsonText(const QString &text)
{
    QString s = text;
    if (s.startsWith(u'{'))
        s.remove(0, 1);
    if (s.endsWith(u'}'))
        s.chop(1);
    replaceAll(s, u"\r\n", u"");
    replaceAll(s, u"   ", u"");
    for (const Replacement &r : kCleanup)
        replaceAll(s, r.find, r.with);
    return s;
}

QString Unquote(const QString &text)
{
    return unquoteView(text).toString();
}

FlatReply FlattenReply(const QString &text, int tagBefore)
{
    FlatReply out;
    const bool raw = tagBefore > ResultCode::RawReply && tagBefore < ResultCode::RawReplyEnd;
    out.tag = raw ? tagBefore - ResultCode::RawReply : tagBefore;
    QStringView body(text);
    if (body.endsWith(u"\r\n"))
        body.chop(2);
    if (looksLikeJson(body))
        out.lines = splitMembers(CleanJsonText(body.size() == text.size() ? text : body.toString()));
    else
        out.lines = SplitLines(body);
    return out;
}

int FindField(const QStringList &lines, const QString &key)
{
    // A line that is shorter than the key or lacks the key's last character
    // in its place cannot begin with it: most lines are passed over on that
    // alone (a data reply's lookups went through some forty lines each).
    const qsizetype n = key.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (n > 0 && (line.size() < n || line.at(n - 1) != key.at(n - 1)))
            continue;
        if (line.startsWith(key))
            return int(i);
    }
    return -1;
}

QStringList FieldNames(const QStringList &lines)
{
    QStringList names;
    names.reserve(lines.size());
    for (const QString &line : lines)
        names.append(line.left(line.indexOf(QLatin1Char(';'))));
    return names;
}

QString FieldValue(const QStringList &lines, const QString &key, const QString &reference)
{
    const int i = FindField(lines, key);
    if (i < 0)
        return {};
    const QString value = FieldOf(lines.at(i), 2);
    if (!reference.isEmpty() && ReadLocaleNumber(reference) == 0.0
        && std::fabs(ReadLocaleNumber(value)) < 0.145)
        return QStringLiteral("0");
    return value;
}

QString LocalDecimal(const QString &text)
{
    QString s = text;
    if (DecimalSeparator() == u',') {
        const qsizetype p = s.indexOf(u'.');
        if (p >= 0)
            s[p] = u',';
    }
    return s;
}

QString NumericPart(const QString &text)
{
    const QChar sep = DecimalSeparator();
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() > 255)
            continue;
        if ((ch >= u'0' && ch <= u'9') || ch == u'-' || ch == sep)
            out.append(ch);
    }
    return out;
}
