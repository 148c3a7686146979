// The colours of the power figures: delivery to the grid in green, use in
// maroon.
#pragma once

#include <QColor>

#include "display/readingtexts.h"

inline const QColor clGreen{0, 128, 0};
inline const QColor clMaroon{128, 0, 0};

inline QColor PowerColor(PowerDirection direction)
{
    return direction == PowerDirection::Delivery ? clGreen : clMaroon;
}
