// Values read out of a P1 telegram: the smart meter's raw DSMR text, kept in
// the mailbox line by line. Each quantity is an OBIS code followed by groups
// in parentheses, e.g. 1-0:32.7.0(230.1*V).
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <array>

namespace Obis {

// Identifiers, written as hexadecimal digit pairs.
inline constexpr QLatin1String MeterId{"0-0:96.1.1"};
inline constexpr QLatin1String GasMeterId{"0-1:96.1.0"};
inline constexpr QLatin1String TextMessage{"0-0:96.13.0"};

// Per phase 1 to 3, at index phase - 1.
inline constexpr std::array<QLatin1String, 3> Voltage{
    QLatin1String("1-0:32.7.0"), QLatin1String("1-0:52.7.0"), QLatin1String("1-0:72.7.0")};
inline constexpr std::array<QLatin1String, 3> Current{
    QLatin1String("1-0:31.7.0"), QLatin1String("1-0:51.7.0"), QLatin1String("1-0:71.7.0")};
// Active power taken from the grid (kW).
inline constexpr std::array<QLatin1String, 3> ImportPower{
    QLatin1String("1-0:21.7.0"), QLatin1String("1-0:41.7.0"), QLatin1String("1-0:61.7.0")};
// Active power fed into the grid (kW).
inline constexpr std::array<QLatin1String, 3> ExportPower{
    QLatin1String("1-0:22.7.0"), QLatin1String("1-0:42.7.0"), QLatin1String("1-0:62.7.0")};

} // namespace Obis

// The first group of the first line that begins with code, its first "*"
// turned into a blank ("230.1 V"); with numericOnly only the digits, "-" and
// the user's decimal separator remain. Empty when no line begins with code
// or the line has no complete group.
QString ObisValue(const QStringList &lines, const QString &code, bool numericOnly);

// Active power of phase 1 to 3 in kW as a number text: the import when above
// 0, otherwise the negated export. "0" when the lines are no telegram
// (mailboxTag other than 3) or the phase is out of range.
QString ObisPhasePower(const QStringList &lines, int mailboxTag, int phase);

// Hexadecimal digit pairs decoded to characters 0 to 255; a pair that is no
// hexadecimal number gives a blank. An odd or too short text gives "".
QString HexToText(const QString &hex);
