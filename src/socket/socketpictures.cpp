/*
 * Paints the socket into a transparent pixmap from back to front: shadow, body, glow, ring, face,
 * pin holes and clips. Later shapes cover parts of earlier ones, so the order of the calls
 * matters. The relay state changes the ring's colour and whether there is a glow; the rest is the
 * same in both pictures.
 */
#include "socket/socketpictures.h"

#include <QPainter>
#include <QRadialGradient>

QPixmap SocketPicture(bool on)
{
    QPixmap pm(136, 126);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    // The plug body: a rounded white square with a soft shadow.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The same size as the body but 3 pixels to the right and 4 down, so it shows along the right
    // and bottom edges.
    p.drawRoundedRect(QRectF(12, 8, 116, 114), 26, 26);
    QLinearGradient body(0, 4, 0, 118);
    body.setColorAt(0, QColor(0xfb, 0xfb, 0xfb));
    body.setColorAt(1, QColor(0xdc, 0xdc, 0xdc));
    p.setBrush(body);
    p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1));
    p.drawRoundedRect(QRectF(9, 4, 116, 114), 26, 26);

    // The light ring around the socket face.
    const QPointF c(67, 61);
    const QColor ring = on ? QColor(0x2e, 0xcc, 0x40) : QColor(0x4a, 0x4a, 0x4a);
    if (on) {
        QRadialGradient glow(c, 52);
        // Stops are fractions of the radius 52: the glow starts to fade at about 36 and is fully
        // transparent at the rim, which avoids a hard edge.
        glow.setColorAt(0.70, QColor(0x2e, 0xcc, 0x40, 150));
        glow.setColorAt(1.0, QColor(0x2e, 0xcc, 0x40, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 52, 52);
    }
    // A pen 6 wide on radius 40 covers radii 37 to 43, just outside the face of radius 35. NoBrush
    // keeps the inside from being filled.
    p.setPen(QPen(ring, 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 40, 40);

    // The recessed face with two pin holes and the earth clips.
    QRadialGradient face(c, 36);
    face.setColorAt(0, QColor(0xee, 0xee, 0xee));
    face.setColorAt(1, QColor(0xc8, 0xc8, 0xc8));
    p.setPen(QPen(QColor(0xa8, 0xa8, 0xa8), 1));
    p.setBrush(face);
    p.drawEllipse(c, 35, 35);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QPointF(c.x() - 14, c.y()), 5, 5);
    p.drawEllipse(QPointF(c.x() + 14, c.y()), 5, 5);
    p.setBrush(QColor(0x9a, 0x9a, 0x9a));
    // The clips span y 27 to 35 and 87 to 95, each reaching 34 from the centre at 61.
    p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 34, 10, 8), 2, 2);
    p.drawRoundedRect(QRectF(c.x() - 5, c.y() + 26, 10, 8), 2, 2);
    return pm;
}
