// The program's pictures, drawn in code: the application icon and the four
// small button pictures.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace Icons {
QIcon AppIcon();
QPixmap PenEdit();      // "Pen_edit": take the current reading
QPixmap Checkmark();    // "checkmark2": save
QPixmap Add();          // "add_16x16": add a device
QPixmap Delete();       // "delete_x16_h": remove a device
} // namespace Icons
