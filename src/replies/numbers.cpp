#include "replies/numbers.h"

#include <QLocale>

#include <cmath>

QChar DecimalSeparator()
{
    const QString dp = QLocale().decimalPoint();
    return dp.isEmpty() ? QLatin1Char('.') : dp.at(0);
}

static bool parseWith(const QString &text, QChar sep, double *out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Only digits, one separator, a sign and an exponent are allowed.
    QString c;
    c.reserve(t.size());
    bool seenSep = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        if (ch == sep) {
            if (seenSep)
                return false;
            seenSep = true;
            c.append(QLatin1Char('.'));
        } else if (ch.isDigit() && ch.unicode() < 128) {
            c.append(ch);
        } else if (ch == QLatin1Char('-') || ch == QLatin1Char('+') || ch == QLatin1Char('e')
                   || ch == QLatin1Char('E')) {
            c.append(ch);
        } else {
            return false;
        }
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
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
    return QLocale::c().toDouble(QString::number(x, 'g', 15));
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
