// Windows has no Avahi. The tests that browse through it run on Linux only
// (tests/windows.cmake); the shared test windows still name it.
#include "platform/servicebrowser.h"

std::unique_ptr<TServiceBrowser> MakeAvahiServiceBrowser()
{
    return nullptr;
}
