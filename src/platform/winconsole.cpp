#include "platform/console.h"

#include <cstdio>
#include <cstring>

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

} // namespace

void AttachForArguments(int argc, char *argv[])
{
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
}

} // namespace Console
