/*
 * Measures contrast from relative luminance and, where a colour stands out too little, mixes in
 * growing shares of white or black until it does.
 */
#include "app/contrast.h"

#include <QtMath>

namespace {

// The share of the other colour added per step while moving a colour.
constexpr double MixStep = 0.05;

double Channel(double c)
{
    // Undoes the sRGB curve, since luminance adds up linear light.
    return c <= 0.04045 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &c)
{
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

QColor Mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share), a.alphaF());
}

} // namespace

namespace Contrast {

double Ratio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Lighter over darker, so argument order does not matter; 0.05 keeps black from dividing by
    // zero.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor ReadableOn(const QColor &designed, const QColor &background)
{
    if (!designed.isValid() || !background.isValid() || Ratio(designed, background) >= Minimum)
        return designed;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // The two ratios multiply to 21, so the better one is at least 4.58, above Target.
    const QColor towards = Ratio(white, background) >= Ratio(black, background) ? white : black;
    QColor moved = designed;
    // Mixing restarts from designed each time, so shares do not compound.
    for (double share = MixStep; share < 1.0 && Ratio(moved, background) < Target; share += MixStep)
        moved = Mix(designed, towards, share);
    return Ratio(moved, background) < Target ? towards : moved.toRgb();
}

} // namespace Contrast
