#include "replies/numbers.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

QChar DecimalSeparator()
{
    const QString dp = QLocale().decimalPoint();
    return dp.isEmpty() ? QLatin1Char('.') : dp.at(0);
}

// Plain ASCII "[+-]digits[.digits][e[+-]digits]" read as the C locale
// does, without the cost of a locale lookup: these run for every figure of
// every reply.
static bool parseAscii(const char *begin, const char *end, double *out)
{
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && (*begin == '-' || *begin == '+'))
            return false;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

static bool parseWith(const QString &text, QChar sep, double *out)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return false;
    // Only digits, one separator, a sign and an exponent are allowed.
    std::string c;
    c.reserve(size_t(t.size()));
    bool seenSep = false;
    for (const QChar ch : t) {
        if (ch == sep) {
            if (seenSep)
                return false;
            seenSep = true;
            c.push_back('.');
        } else if ((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('-')
                   || ch == QLatin1Char('+') || ch == QLatin1Char('e') || ch == QLatin1Char('E')) {
            c.push_back(char(ch.unicode()));
        } else {
            return false;
        }
    }
    return parseAscii(c.data(), c.data() + c.size(), out);
}

bool ReadCNumber(QStringView text, double *out)
{
    std::string c;
    c.reserve(size_t(text.size()));
    for (const QChar ch : text) {
        if (ch.unicode() >= 128)
            return false;
        c.push_back(char(ch.unicode()));
    }
    return parseAscii(c.data(), c.data() + c.size(), out);
}

double ReadLocaleNumber(const QString &text, bool *ok)
{
    double v = 0;
    const bool good = parseWith(text, DecimalSeparator(), &v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

double ReadStoredNumber(const QString &text)
{
    double v = 0;
    const QChar sep = DecimalSeparator();
    if (parseWith(text, sep, &v))
        return v;
    const QChar other = sep == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    if (parseWith(text, other, &v))
        return v;
    return 0.0;
}

static double to15(double x)
{
    if (!std::isfinite(x) || x == 0)
        return x;
    // Qt's digits, not std::to_chars's: a tie at the 15th digit rounds away
    // from zero here, which RoundHalfAway relies on.
    double v = x;
    ReadCNumber(QString::number(x, 'g', 15), &v);
    return v;
}

QString FormatFixed(double x, int decimals)
{
    if (!std::isfinite(x))
        x = 0;
    double v = to15(x);
    QString s = QString::number(v, 'f', decimals);
    // No "negative zero" texts such as -0.000.
    bool allZero = true;
    for (QChar ch : s)
        if (ch.isDigit() && ch != QLatin1Char('0'))
            allZero = false;
    if (allZero && s.startsWith(QLatin1Char('-')))
        s.remove(0, 1);
    const QChar sep = DecimalSeparator();
    if (sep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), sep);
    return s;
}

QString FormatGeneral(double x)
{
    if (!std::isfinite(x))
        x = 0;
    if (x == 0)
        return QStringLiteral("0");
    QString s = QString::number(x, 'g', 15);
    s.replace(QStringLiteral("e+"), QStringLiteral("E"));
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    const QChar sep = DecimalSeparator();
    if (sep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), sep);
    return s;
}

double RoundHalfAway(double x, int decimals)
{
    const double f = std::pow(10.0, decimals);
    // Round the scaled value at 12 significant digits first, so that 0.8655
    // stored as 0.86549999... still counts as a half.
    const double scaled = to15(x * f);
    return std::round(scaled) / f;
}
