/*
 * Holds the process-wide platform and URL opener; the system platform is made on first use.
 */
#include "platform/platform.h"

namespace {
std::unique_ptr<TPlatform> &current()
{
    static std::unique_ptr<TPlatform> p;
    return p;
}
UrlOpener s_urlOpener = nullptr;
} // namespace

void SetUrlOpener(UrlOpener opener)
{
    s_urlOpener = opener;
}

UrlOpener CurrentUrlOpener()
{
    return s_urlOpener;
}

TPlatform &Platform()
{
    auto &p = current();
    if (!p)
        p = MakeSystemPlatform();
    return *p;
}

void SetPlatform(std::unique_ptr<TPlatform> platform)
{
    // The old platform is destroyed here, ending references from Platform(); after nullptr the
    // next call makes a new one.
    current() = std::move(platform);
}

bool FileInUse(const QString &path)
{
    return Platform().FileInUse(path);
}
