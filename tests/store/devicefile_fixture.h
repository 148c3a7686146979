// Small helpers shared by the device file tests.
#pragma once

#include "store/device.h"

#include <QByteArray>
#include <QStringList>

// Lines as the program writes them: each one ended by CR LF, 8-bit text.
inline QByteArray CrlfFile(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toLocal8Bit() + "\r\n";
    return out;
}

// A P1 meter with its start readings, prices and a date at noon.
inline TAdevice SampleMeter()
{
    TAdevice d;
    d.PType = QStringLiteral("HWE-P1");
    d.PName = QStringLiteral("P1 meter");
    d.IP = QStringLiteral("192.168.1.40");
    d.MAC = QStringLiteral("5c2faf0a1b2c");
    d.Optie = 7;
    d.Offset[Slot::ExportStartT1] = 812.5;
    d.Offset[Slot::ImportStartT1] = 990.25;
    d.Offset[Slot::ExportPriceT1] = 0.08;
    d.Offset[Slot::ImportPriceT1] = 0.29;
    d.Offset[Slot::DateT1] = 45292.5;
    return d;
}

// Runs the tests of the mended faults (test_devicefile_faults.cpp).
int RunDeviceFileFaultTests(int argc, char **argv);
