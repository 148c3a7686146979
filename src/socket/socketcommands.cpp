/*
 * Converts between the socket's JSON state and plain values, without keeping any state. The
 * request bodies are joined from fixed strings, so the position goes in as given, without a range
 * check.
 */
#include "socket/socketcommands.h"

#include <cmath>

QString SwitchCommandBody(int switchTag, bool on)
{
    const QString member = switchTag != SwitchTag::Power ? QStringLiteral("{\"switch_lock\":")
                                          : QStringLiteral("{\"power_on\":");
    return member + (on ? QStringLiteral(" true}") : QStringLiteral(" false}"));
}

QString BrightnessCommandBody(int position)
{
    return QStringLiteral("{\"brightness\": ") + QString::number(position) + QLatin1Char('}');
}

// Position 128 gives 50.2 and so 50; 255 gives 100.
int BrightnessPercent(int position)
{
    // position * 100 / 255 never ends in exactly one half.
    return int(std::lround(double(position) * 100.0 / 255.0));
}

QString BrightnessText(int position)
{
    return QStringLiteral("Satus lampje helderheid ") + QString::number(BrightnessPercent(position))
           + QStringLiteral(" %");
}

bool ReadStateFlag(const QString &value)
{
    // The comparison is exact: "True" or " true" counts as off.
    return value == QStringLiteral("true");
}

std::optional<int> ReadBrightness(const QString &value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok, 10);
    // There is no upper bound: "300" comes back as 300, so a caller that needs 0..255 must limit
    // it.
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}
