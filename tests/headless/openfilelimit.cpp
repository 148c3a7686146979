// The recorder's limit of open files, for the flood test: a soft limit set
// in the child before it starts (Linux only, like that test).
#include "headlessprocess.h"

#include <sys/resource.h>

void HeadlessProcess::LimitOpenFiles(int count)
{
    m_process.setChildProcessModifier([count] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = rlim_t(count);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}
