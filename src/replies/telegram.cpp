/*
 * Picks values out of telegram lines by way of FindField: ObisValue cuts out the text between the
 * parentheses, and ObisPhasePower reads that text as a number, once for import and once for
 * export. HexToText works on its own.
 */
#include "replies/telegram.h"

#include "engine/requests.h"
#include "replies/flatten.h"
#include "replies/numbers.h"

namespace {

int hexDigit(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

QString ObisValue(const QStringList &lines, const QString &code, bool numericOnly)
{
    const int i = FindField(lines, code);
    if (i < 0)
        return {};
    const QString &line = lines.at(i);
    const qsizetype open = line.indexOf(u'(');
    const qsizetype close = line.indexOf(u')');
    // A missing ")" gives -1, which is below open, so the same test catches it.
    if (open < 0 || close < open)
        return {};
    QString value = line.mid(open + 1, close - open - 1);
    const qsizetype star = value.indexOf(u'*');
    if (star >= 0)
        value[star] = u' ';
    return numericOnly ? NumericPart(value) : value;
}

QString ObisPhasePower(const QStringList &lines, int mailboxTag, int phase)
{
    if (mailboxTag != ResultCode::Telegram || phase < 1 || phase > 3)
        return QStringLiteral("0");
    const auto n = std::size_t(phase - 1);
    const double imported = ReadLocaleNumber(ObisValue(lines, Obis::ImportPower[n], true));
    const double exported = ReadLocaleNumber(ObisValue(lines, Obis::ExportPower[n], true));
    // A missing or unreadable import reads as 0 and so falls to the export. With both 0 the
    // negated zero still comes out as "0", because FormatGeneral tests for zero first.
    return FormatGeneral(imported > 0 ? imported : -exported);
}

QString HexToText(const QString &hex)
{
    if (hex.size() < 2 || hex.size() % 2 != 0)
        return {};
    QString out;
    out.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex.at(i));
        const int lo = hexDigit(hex.at(i + 1));
        // The pair "41" gives 4 * 16 + 1 = 65, the letter A.
        out.append(hi < 0 || lo < 0 ? QChar(u' ') : QChar(char16_t(hi * 16 + lo)));
    }
    return out;
}
