// Small helpers for building the forms in code: every control gets its
// name, caption and place in one call.
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "app/controls.h"

namespace FormKit {

// The window font: "Segoe UI" where it exists, else a close sans face.
QFont UiFont(int pixelSize, bool bold = false);

TLabel *Label(QWidget *parent, const QString &name, const QString &caption, int x, int y,
              int w = -1, int h = -1);
QGroupBox *Group(QWidget *parent, const QString &name, const QString &caption, int x, int y,
                 int w, int h);
QPushButton *Button(QWidget *parent, const QString &name, const QString &caption, int x, int y,
                    int w, int h);

} // namespace FormKit
