// The two pictures of the socket page, 136 x 126: the light ring dark (relay
// off) and lit green (relay on).
#pragma once

#include <QPixmap>

QPixmap SocketPicture(bool on);
