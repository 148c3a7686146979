// The power factor of a phase from its power, voltage and current, read
// alike whichever way they come: from a data reply (W, V, A with a decimal
// point), from a P1 telegram (kW, V, A with units) or from a shown label
// (the user's decimal separator).
#pragma once

#include <QString>

#include <optional>

// A number text with an optional unit after it: "230.1", "230,1", "230.1 V",
// "00.676 kW", "-676". Either "." or "," is taken as the decimal separator
// (one at most; the program writes no thousands separators). A unit that
// begins with "k" multiplies by 1000, so power comes out in W. A text that
// is no number reads as 0.
double ReadQuantity(const QString &text);

// |P / (U × I)| rounded to 3 decimals (halves away from zero), times 100;
// none when P, U or I is 0, and none when it comes out above 100 (a P1
// meter gives its currents in whole amperes, so at a low load the computed
// factor can be impossible).
std::optional<double> PowerFactorPercent(double watts, double volts, double amps);

// The percentage as shown: general form with the user's separator and " %".
QString PowerFactorText(double percent);

// A phase's power in W from the telegram's import and export values (their
// texts with units, e.g. "00.123 kW"): the import when above 0, otherwise
// the export negated.
double TelegramPhasePower(const QString &importText, const QString &exportText);

// The current as shown beside a phase's power: a current below 0.145 A in
// size shows as "0" while the shown power (its number part, shownPower)
// reads as 0, so an idle phase shows no stray current. Both are read as
// ReadQuantity reads, whatever the user's decimal separator; an empty
// shownPower leaves the current as it is.
QString IdleCurrentText(const QString &current, const QString &shownPower);
