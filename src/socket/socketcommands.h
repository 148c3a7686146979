// The socket's state resource: the command bodies sent to it and the members
// read from its reply. No window needed.
#pragma once

#include <QString>

#include <optional>

// The Tag of the page's two toggle switches.
namespace SwitchTag {
constexpr int Power = 0;
constexpr int Lock = 1;
} // namespace SwitchTag

// {"power_on": true} for SwitchTag::Power, {"switch_lock": ...} for any other
// tag; exactly one blank after the colon.
QString SwitchCommandBody(int switchTag, bool on);

// {"brightness": N} with N in decimal.
QString BrightnessCommandBody(int position);

// The slider position (0..255) as a whole percentage, rounded to nearest.
int BrightnessPercent(int position);

// "Satus lampje helderheid " + percentage + " %".
QString BrightnessText(int position);

// A state member that holds a switch: only the text "true" counts as on.
bool ReadStateFlag(const QString &value);

// The brightness member as a whole number; empty when it is missing, not a
// whole number or negative.
std::optional<int> ReadBrightness(const QString &value);
