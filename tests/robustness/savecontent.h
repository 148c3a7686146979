// The device files that the kill test saves one after another: save number k
// has its own number of devices and values, and carries k in the first
// device's reference-moment slot, so that a file read back tells which save
// made it and what exactly it must hold.
#pragma once

#include "store/devicefile.h"

#include <QString>

#include <vector>

inline std::vector<TAdevice> DevicesOfSave(qint64 k)
{
    std::vector<TAdevice> list(size_t(1 + (k * 7919) % 60));
    for (size_t i = 0; i < list.size(); ++i) {
        TAdevice &d = list[i];
        d.PType = i % 2 ? QStringLiteral("HWE-SKT") : QStringLiteral("HWE-P1");
        d.PName = QStringLiteral("Meter %1 van save %2").arg(i).arg(k);
        d.IP = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(1 + i % 250);
        d.MAC = QStringLiteral("5c2faf%1").arg(qint64(i) + k, 6, 16, QLatin1Char('0')).right(12);
        d.Optie = quint32((k + qint64(i)) % 64);
        for (int s = 0; s < TAdevice::SlotCount; ++s)
            d.Offset[size_t(s)] = double(k % 1000) + s * 0.25 + double(i) / 8;
    }
    list.front().Offset[Slot::ReferenceMoment] = double(k);
    return list;
}

// Reads k back from a file's first device; -1 when there is none.
inline qint64 SaveNumberOf(const DeviceFileData &data)
{
    return data.devices.empty() ? -1 : qint64(data.devices.front().Offset[Slot::ReferenceMoment]);
}

inline int IntervalOfSave(qint64 k)
{
    return 500 + int(k % 1000) * 10;
}

inline QByteArray FileOfSave(qint64 k)
{
    return FormatDeviceFile(0, QString::number(IntervalOfSave(k)), int(k % 4), 5 + int(k % 250),
                            DevicesOfSave(k));
}

inline bool WriteSave(const QString &path, qint64 k, QString *error)
{
    const std::vector<TAdevice> devices = DevicesOfSave(k);
    std::vector<const TAdevice *> list;
    for (const TAdevice &d : devices)
        list.push_back(&d);
    return SaveDeviceFile(path, 0, QString::number(IntervalOfSave(k)), int(k % 4),
                          5 + int(k % 250), list, error);
}
