/*
 * Each builder creates its control as a child of the given parent, which then owns it, and places
 * it in that parent's coordinates.
 */
#include "app/formkit.h"

namespace FormKit {

QFont UiFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                   QStringLiteral("DejaVu Sans")});
    // Pixels, not points, match the controls' fixed pixel coordinates.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

TLabel *Label(QWidget *parent, const QString &name, const QString &caption, int x, int y, int w,
              int h)
{
    auto *l = new TLabel(name, parent);
    l->setText(caption);
    // One negative size is enough to drop both: the label then fits its caption, which must be set
    // by now.
    if (w < 0 || h < 0) {
        l->adjustSize();
        l->move(x, y);
    } else {
        l->setGeometry(x, y, w, h);
    }
    return l;
}

QGroupBox *Group(QWidget *parent, const QString &name, const QString &caption, int x, int y,
                 int w, int h)
{
    auto *g = new TGroupBox(caption, parent);
    g->setObjectName(name);
    g->setGeometry(x, y, w, h);
    return g;
}

QPushButton *Button(QWidget *parent, const QString &name, const QString &caption, int x, int y,
                    int w, int h)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    return b;
}

} // namespace FormKit
