// Numbers as the user sees them: read and written with the locale's decimal
// separator and no thousands separators.
#pragma once

#include <QString>

// The user's decimal separator ("," or ".").
QChar DecimalSeparator();

// Reads a decimal number with the user's locale settings; a text that is not
// a number gives 0 (and *ok false).
double ReadLocaleNumber(const QString &text, bool *ok = nullptr);

// Like ReadLocaleNumber, but a number written under the other decimal
// separator (a point under a comma locale or the reverse) still reads as its
// value. Used for stored values, so that a change of locale zeroes nothing.
double ReadStoredNumber(const QString &text);

// A number as the C locale writes it (ASCII digits, a point, a sign, an
// exponent), read without a locale lookup. False for anything else.
bool ReadCNumber(QStringView text, double *out);

// Fixed-point text with exactly `decimals` decimals, the locale's separator,
// no thousands separator, at most 15 significant digits.
QString FormatFixed(double x, int decimals);

// The shortest decimal text of x with at most 15 significant digits and the
// locale's separator.
QString FormatGeneral(double x);

// Rounds half away from zero to the given number of decimals.
double RoundHalfAway(double x, int decimals);
