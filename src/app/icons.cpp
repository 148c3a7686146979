#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap canvas(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

namespace Icons {

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm = canvas(size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x6f, 0xb5));
        p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);
        // A lightning bolt: the power being watched.
        QPainterPath bolt;
        bolt.moveTo(s * 0.58, s * 0.10);
        bolt.lineTo(s * 0.26, s * 0.56);
        bolt.lineTo(s * 0.48, s * 0.56);
        bolt.lineTo(s * 0.40, s * 0.90);
        bolt.lineTo(s * 0.76, s * 0.42);
        bolt.lineTo(s * 0.54, s * 0.42);
        bolt.closeSubpath();
        p.setBrush(QColor(0xff, 0xd2, 0x3f));
        p.drawPath(bolt);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap PenEdit()
{
    QPixmap pm = canvas(16);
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

QPixmap Checkmark()
{
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1e, 0x9e, 0x3e), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    return pm;
}

QPixmap Add()
{
    QPixmap pm = canvas(16);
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

QPixmap Delete()
{
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc8, 0x2a, 0x2a), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    return pm;
}

} // namespace Icons
