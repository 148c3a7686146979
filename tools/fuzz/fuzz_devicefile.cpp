// The device file reader on any bytes. Besides not crashing: what it reads is
// sane (finite slots, a selection inside the list or -1, no line breaks in a
// field), and writing what it read and reading that again is a fixed point,
// so a save after a bad start never drifts or grows.
#include "fuzzinput.h"
#include "store/devicefile.h"

#include <cmath>

namespace {

QByteArray Written(const DeviceFileData &d)
{
    return FormatDeviceFile(d.selected, QString::number(d.interval), d.miniChoice, d.opacity,
                            d.devices);
}

bool HasBreak(const QString &s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in = DecodeFuzzInput(data, size);
    const DeviceFileData d = ParseDeviceFile(in.bytes);

    if (!d.headerRead)
        FUZZ_CHECK(d.devices.empty() && d.selected == -1 && d.interval == 2000);
    if (d.linesPerRecord <= 3)
        FUZZ_CHECK(d.devices.empty());
    const int selection = SelectionInList(d);
    FUZZ_CHECK(selection == -1
               || (selection == d.selected && size_t(selection) < d.devices.size()));
    for (const TAdevice &dev : d.devices) {
        FUZZ_CHECK(!HasBreak(dev.PType) && !HasBreak(dev.PName) && !HasBreak(dev.IP)
                   && !HasBreak(dev.MAC));
        for (const double v : dev.Offset)
            FUZZ_CHECK(std::isfinite(v));
        (void)LoadedEntryText(dev);
    }

    if (d.devices.empty())
        return 0; // a header alone is not a file the program writes
    const QByteArray once = Written(d);
    const DeviceFileData again = ParseDeviceFile(once);
    FUZZ_CHECK(again.devices.size() == d.devices.size());
    FUZZ_CHECK(again.selected == d.selected && again.interval == d.interval
               && again.miniChoice == d.miniChoice && again.opacity == d.opacity);
    FUZZ_CHECK(Written(again) == once);
    return 0;
}
