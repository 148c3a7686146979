/*
 * Draws a wall socket with a light ring, lit or unlit, entirely with QPainter. The painting
 * helpers share one coordinate system of PictureWidth by PictureHeight units, and PaintSocket
 * stacks body, ring and face in that order. SocketPicture renders it at its natural size, while
 * SocketPictureFor scales the painter and draws afresh for a given box and pixel ratio, which
 * keeps the edges sharp. FitPicture instead resamples a pixmap that already exists.
 */
#include "gui/socket/socketpictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// The body spans 10 to 126 across and 4 to 118 down; the rest is margin, needed at the bottom for
// the shadow, which reaches 124.
constexpr int PictureWidth = 136;
constexpr int PictureHeight = 126;

void PaintBody(QPainter &p)
{
    // A soft shadow under the plug body.
    p.setPen(Qt::NoPen);
    // Each pass is one unit lower and slightly wider than the last. Where all four overlap, their
    // alpha of 14 adds up to about 20 percent black, and it fades towards the outside.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(QRectF(11 - i * 0.5, 7 + i, 116 + i, 114), 27, 27);
    }
    // Runs over exactly the height of the body, 4 to 118.
    QLinearGradient body(0, 4, 0, 118);
    body.setColorAt(0, QColor(0xfd, 0xfd, 0xfd));
    body.setColorAt(0.55, QColor(0xf1, 0xf1, 0xf1));
    body.setColorAt(1, QColor(0xd6, 0xd6, 0xd6));
    p.setBrush(body);
    p.setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1));
    p.drawRoundedRect(QRectF(10, 4, 116, 114), 26, 26);
    // A faint highlight along the upper edge.
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(12, 6, 112, 110), 24, 24);
}

// Paints from the outside in: the glow first, so that it lies under the ring, then three strokes
// on the same radius of 40, each narrower than the one before.
void PaintRing(QPainter &p, const QPointF &c, bool on)
{
    if (on) {
        // The light spilling over the body around the ring.
        QRadialGradient glow(c, 54);
        // The stops are fractions of the radius 54, so the glow fades from about 33 outwards to
        // nothing at 54. PaintFace later covers the flat middle.
        glow.setColorAt(0.62, QColor(0x3c, 0xd0, 0x4e, 170));
        glow.setColorAt(0.80, QColor(0x3c, 0xd0, 0x4e, 70));
        glow.setColorAt(1.0, QColor(0x3c, 0xd0, 0x4e, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 54, 54);
    }
    // The ring itself: a groove, the light band, and a thin bright core when lit.
    p.setBrush(Qt::NoBrush);
    // Wider than the band of 6 drawn over it, so 1.25 units of groove stay visible on either side.
    p.setPen(QPen(QColor(0x8c, 0x8c, 0x8c), 8.5));
    p.drawEllipse(c, 40, 40);
    // Starts at the top. The first and last stops have the same colour, so no seam shows there,
    // and the darkest point lies at the bottom.
    QConicalGradient band(c, 90);
    if (on) {
        band.setColorAt(0, QColor(0x5c, 0xe8, 0x6a));
        band.setColorAt(0.5, QColor(0x1f, 0xb0, 0x35));
        band.setColorAt(1, QColor(0x5c, 0xe8, 0x6a));
    } else {
        band.setColorAt(0, QColor(0x55, 0x55, 0x55));
        band.setColorAt(0.5, QColor(0x33, 0x33, 0x33));
        band.setColorAt(1, QColor(0x55, 0x55, 0x55));
    }
    p.setPen(QPen(QBrush(band), 6));
    p.drawEllipse(c, 40, 40);
    if (on) {
        p.setPen(QPen(QColor(0xd8, 0xff, 0xd8, 200), 1.4));
        p.drawEllipse(c, 40, 40);
    }
}

void PaintFace(QPainter &p, const QPointF &c)
{
    // The recessed face: darker at the top edge, as if lit from above.
    QRadialGradient face(QPointF(c.x(), c.y() + 8), 40);
    // The gradient's centre lies 8 below that of the face. The top edge is thus 43 away, past the
    // radius of 40 and fully dark, while the bottom edge is only 27 away and stays light.
    face.setColorAt(0, QColor(0xf2, 0xf2, 0xf2));
    face.setColorAt(0.8, QColor(0xd9, 0xd9, 0xd9));
    face.setColorAt(1, QColor(0xb8, 0xb8, 0xb8));
    p.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1));
    p.setBrush(face);
    p.drawEllipse(c, 35, 35);

    // The earth clips at the top and bottom.
    QLinearGradient metal(0, 0, 10, 0);
    metal.setColorAt(0, QColor(0x8a, 0x8a, 0x8a));
    metal.setColorAt(0.5, QColor(0xd0, 0xd0, 0xd0));
    metal.setColorAt(1, QColor(0x8a, 0x8a, 0x8a));
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 0.8));
    // With the centre at 61 the clips cover 27 to 35 and 87 to 95, one unit inside the face's edge
    // at 26 and 96.
    for (qreal y : {c.y() - 34.0, c.y() + 26.0}) {
        // The metal gradient starts at x = 0, so the painter is moved to each clip; restoring it
        // keeps the second move from adding to the first.
        p.save();
        p.translate(c.x() - 6, y);
        p.setBrush(metal);
        p.drawRoundedRect(QRectF(0, 0, 12, 8), 2, 2);
        p.restore();
    }

    // The two pin holes, each in a small raised collar.
    for (qreal dx : {-15.0, 15.0}) {
        const QPointF h(c.x() + dx, c.y());
        p.setPen(QPen(QColor(0xa8, 0xa8, 0xa8), 1));
        p.setBrush(QColor(0xe6, 0xe6, 0xe6));
        p.drawEllipse(h, 8, 8);
        QRadialGradient hole(QPointF(h.x(), h.y() - 1.5), 6);
        hole.setColorAt(0, QColor(0x10, 0x10, 0x10));
        hole.setColorAt(1, QColor(0x45, 0x45, 0x45));
        p.setPen(Qt::NoPen);
        p.setBrush(hole);
        p.drawEllipse(h, 5, 5);
    }
}

void PaintSocket(QPainter &p, bool on)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The middle of the body: 10 + 116 / 2 = 68 and 4 + 114 / 2 = 61.
    const QPointF c(68, 61);
    PaintBody(p);
    PaintRing(p, c, on);
    PaintFace(p, c);
}

} // namespace

QPixmap SocketPicture(bool on)
{
    QPixmap pm(PictureWidth, PictureHeight);
    // A new pixmap has undefined content, and the corners around the body are never painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    PaintSocket(p, on);
    return pm;
}

// Draws the largest picture that fits the box in its own proportions; an empty box means the
// natural size. For a box of 68 by 100 at scale 2, fitted is 68 by 63 and the pixmap gets 136 by
// 126 pixels.
QPixmap SocketPictureFor(bool on, const QSize &box, qreal scale)
{
    const QSize picture(PictureWidth, PictureHeight);
    const QSize fitted = box.isEmpty() ? picture : picture.scaled(box, Qt::KeepAspectRatio);
    QPixmap pm(qRound(fitted.width() * scale), qRound(fitted.height() * scale));
    // Must be set before the painter is opened, so that it works in logical units; the scaling
    // below then only maps picture units to the fitted size.
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.scale(qreal(fitted.width()) / PictureWidth, qreal(fitted.height()) / PictureHeight);
    PaintSocket(p, on);
    return pm;
}

// Enlarges as well as shrinks: a picture of 136 by 126 in a box of 185 by 158 becomes 170 by 158.
// A null picture or an empty box returns the picture unchanged.
QPixmap FitPicture(const QPixmap &picture, const QSize &box)
{
    if (picture.isNull() || box.isEmpty())
        return picture;
    const QSize fitted = picture.size().scaled(box, Qt::KeepAspectRatio);
    // A picture that already fits is spared a needless resampling.
    if (fitted == picture.size())
        return picture;
    return picture.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
