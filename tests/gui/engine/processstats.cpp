/*
 * Measures the running process from three sources: /proc/self/status for resident memory, the
 * allocator for live heap bytes and a POSIX clock for processor time. WW_ASAN, set below from
 * either compiler's way of announcing the sanitizer, picks the heap source as well as the answer
 * of UnderAddressSanitizer(), so the two agree.
 */
#include "processstats.h"

#include <QFile>

#include <ctime>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define WW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WW_ASAN 1
#endif
#endif

#ifdef WW_ASAN
// The sanitizer runtime's count of live heap bytes (its header is not
// installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace TestSupport {

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes; -1 when absent.
qint64 StatusKiloBytes(const QByteArray &name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith(QByteArray(name + ':')))
            continue;
        const QByteArray value = line.mid(name.size() + 1).trimmed();
        // Cuts off the unit and scales: "1234 kB" gives 1234 * 1024 = 1263616.
        return value.left(value.indexOf(' ')).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

qint64 ResidentBytes()
{
    return StatusKiloBytes("VmRSS");
}

qint64 PeakResidentBytes()
{
    return StatusKiloBytes("VmHWM");
}

qint64 HeapInUse()
{
#ifdef WW_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that glibc maps on their own are counted in hblkhd, not in uordblks, so both
    // are needed.
    return qint64(info.uordblks + info.hblkhd);
#endif
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

bool UnderAddressSanitizer()
{
#ifdef WW_ASAN
    return true;
#else
    return false;
#endif
}

} // namespace TestSupport
