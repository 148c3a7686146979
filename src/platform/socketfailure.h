// Why a connection a library made failed, from the error number it left:
// errno on Linux; on Windows Winsock's own numbers (WSAECONNREFUSED and
// the like), which libraries such as libmosquitto put into errno there.
#pragma once

enum class SocketFailure {
    Other,
    Refused,     // nothing listens at the address and port
    Unreachable, // no answer in time, or no way to the host or its network
};

SocketFailure SocketFailureOfError(int error);
