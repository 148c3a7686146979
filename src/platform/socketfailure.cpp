/*
 * Sorts the error number it is given into refused, unreachable or other, without reading errno
 * itself.
 */
#include "platform/socketfailure.h"

#include <QtGlobal>

#include <cerrno>

#ifdef Q_OS_WIN
#include <winsock2.h>
#endif

SocketFailure SocketFailureOfError(int error)
{
    switch (error) {
    case ECONNREFUSED:
#ifdef Q_OS_WIN
    // Winsock's numbers differ from the errno constants, so both sets are listed.
    case WSAECONNREFUSED:
#endif
        return SocketFailure::Refused;
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
#ifdef Q_OS_WIN
    case WSAETIMEDOUT:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
#endif
        return SocketFailure::Unreachable;
    default:
        return SocketFailure::Other;
    }
}
