// What the test process itself uses: resident memory, the heap in use and
// processor time. Under AddressSanitizer the heap figure is the sanitizer's
// count of live allocations (freed blocks held in its quarantine excluded).
#pragma once

#include <QtGlobal>

namespace TestSupport {

// Resident set size now, and its high-water mark, in bytes.
qint64 ResidentBytes();
qint64 PeakResidentBytes();
// Bytes of heap allocated and not yet freed.
qint64 HeapInUse();
// Processor time (user + system) of the whole process so far, in ms.
double ProcessCpuMs();
// True when built with AddressSanitizer.
bool UnderAddressSanitizer();

} // namespace TestSupport
