// The two pictures of the socket page, 136 x 126: the light ring dark (relay
// off) and lit green (relay on).
#pragma once

#include <QPixmap>
#include <QSize>

QPixmap SocketPicture(bool on);

// The picture drawn afresh to fit `box` (proportions kept) for a screen with
// `scale` device pixels to each logical one: sharp on a scaled screen, where
// a fitted copy of the 1:1 picture would be blurred.
QPixmap SocketPictureFor(bool on, const QSize &box, qreal scale);

// The picture scaled to fit the box with its proportions kept (never larger
// than the box, smooth). A null picture stays null.
QPixmap FitPicture(const QPixmap &picture, const QSize &box);
