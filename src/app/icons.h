// The program's pictures: the application icon (from the resources) and the
// four small button pictures, drawn in code.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace Icons {
QIcon AppIcon();     // window, tray and mini display
// The button pictures, 16 x 16 logical pixels, drawn for a screen with
// `scale` device pixels to each.
QPixmap PenEdit(qreal scale = 1.0);   // "Pen_edit": take the current reading
QPixmap Checkmark(qreal scale = 1.0); // "checkmark2": save
QPixmap Add(qreal scale = 1.0);       // "add_16x16": add a device
QPixmap Delete(qreal scale = 1.0);    // "delete_x16_h": remove a device
// A button's icon with `picture` drawn at every scale, sharp on any screen.
QIcon Sharp(QPixmap (*picture)(qreal));
} // namespace Icons
