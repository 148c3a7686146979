#include "platform/platform.h"

namespace {
std::unique_ptr<TPlatform> &current()
{
    static std::unique_ptr<TPlatform> p;
    return p;
}
} // namespace

TPlatform &Platform()
{
    auto &p = current();
    if (!p)
        p = MakeSystemPlatform();
    return *p;
}

void SetPlatform(std::unique_ptr<TPlatform> platform)
{
    current() = std::move(platform);
}

bool FileInUse(const QString &path)
{
    return Platform().FileInUse(path);
}
