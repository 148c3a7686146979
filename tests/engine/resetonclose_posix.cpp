/*
 * Turns on SO_LINGER with zero seconds through the POSIX socket call.
 */
#include "resetonclose.h"

#include <sys/socket.h>

void SetResetOnClose(qintptr socket)
{
    linger lg{1, 0};
    ::setsockopt(int(socket), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}
