#include "app/icons.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace {

// A transparent square of `size` logical pixels with `scale` device pixels to
// each: a painter on it draws in logical pixels.
QPixmap canvas(int size, qreal scale)
{
    QPixmap pm(qRound(size * scale), qRound(size * scale));
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    return pm;
}

// The scales a button picture is drawn at: the icon takes the nearest one
// for the screen it is on.
constexpr qreal PictureScales[] = {1.0, 1.5, 2.0, 3.0};

} // namespace

namespace Icons {

QIcon AppIcon()
{
    // The build renders the program's icon into the resources in every size
    // the desktop asks for.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/appicon"));
    for (const QString &name : sizes.entryList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(sizes.filePath(name));
    return icon;
}

QIcon Sharp(QPixmap (*picture)(qreal))
{
    QIcon icon;
    for (const qreal scale : PictureScales)
        icon.addPixmap(picture(scale));
    return icon;
}

QPixmap PenEdit(qreal scale)
{
    QPixmap pm = canvas(16, scale);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(8, 8);
    p.rotate(45);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.8));
    p.setBrush(QColor(0xf0, 0xb0, 0x30));
    p.drawRect(QRectF(-2, -7, 4, 10));
    p.setBrush(QColor(0xe0, 0x80, 0x80));
    p.drawRect(QRectF(-2, -8, 4, 2));
    QPainterPath tip;
    tip.moveTo(-2, 3);
    tip.lineTo(2, 3);
    tip.lineTo(0, 7);
    tip.closeSubpath();
    p.setBrush(QColor(0x50, 0x50, 0x50));
    p.drawPath(tip);
    return pm;
}

QPixmap Checkmark(qreal scale)
{
    QPixmap pm = canvas(16, scale);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1e, 0x9e, 0x3e), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    return pm;
}

QPixmap Add(qreal scale)
{
    QPixmap pm = canvas(16, scale);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x9d, 0x4a));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 4.5), QPointF(8, 11.5));
    p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
    return pm;
}

QPixmap Delete(qreal scale)
{
    QPixmap pm = canvas(16, scale);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc8, 0x2a, 0x2a), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    return pm;
}

} // namespace Icons
