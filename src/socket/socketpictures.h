// The two pictures of the socket page, 136 x 126: the light ring dark (relay
// off) and lit green (relay on).
#pragma once

#include <QPixmap>
#include <QSize>

QPixmap SocketPicture(bool on);

// The picture scaled to fit the box with its proportions kept (never larger
// than the box, smooth). A null picture stays null.
QPixmap FitPicture(const QPixmap &picture, const QSize &box);
