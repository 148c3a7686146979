#include "platform/console.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Console {

bool WantsTerminal(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0 || std::strcmp(argv[i], "--export-csv") == 0)
            return true;
    return false;
}

namespace {

// A stream that already goes somewhere (a file, a pipe, a console a parent
// handed down) stays where it is.
bool Redirected(DWORD which)
{
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// The bytes the program writes, as written: the CSV's own "\r\n" must not
// become "\r\r\n", and a line of text ends in '\n' as on Linux (the console
// starts a new line on it all the same).
void WriteAsWritten()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace

void AttachForArguments(int argc, char *argv[])
{
    WriteAsWritten();
    if (!WantsTerminal(argc, argv))
        return;
    const bool out = Redirected(STD_OUTPUT_HANDLE);
    const bool err = Redirected(STD_ERROR_HANDLE);
    if (out && err)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from the desktop: there is no console to write to
    if (!out)
        std::freopen("CONOUT$", "w", stdout);
    if (!err)
        std::freopen("CONOUT$", "w", stderr);
    WriteAsWritten();
}

} // namespace Console
