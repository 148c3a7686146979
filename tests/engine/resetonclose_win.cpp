/*
 * Sets SO_LINGER through Winsock, which wants a SOCKET and a char pointer.
 */
#include "resetonclose.h"

#include <winsock2.h>

void SetResetOnClose(qintptr socket)
{
    linger lg{1, 0};
    ::setsockopt(SOCKET(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&lg),
                 sizeof lg);
}
