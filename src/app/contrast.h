// Colours that stay readable whatever the desktop's palette: a designed
// colour is kept where it stands out enough against its background, and
// moved towards white (on dark backgrounds) or black (on light ones) where
// it does not.
#pragma once

#include <QColor>

namespace Contrast {

// Below this ratio a coloured text is hard to read (the figure for large or
// bold text in the web's accessibility guidelines).
constexpr double Minimum = 3.0;
// What a moved colour is brought to (the figure for normal text).
constexpr double Target = 4.5;

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double Ratio(const QColor &a, const QColor &b);

// `designed` as it is when its ratio against `background` reaches Minimum,
// else mixed with white or black until it reaches Target. An invalid colour
// comes back unchanged.
QColor ReadableOn(const QColor &designed, const QColor &background);

} // namespace Contrast
