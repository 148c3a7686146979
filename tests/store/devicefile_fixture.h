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
    d.Offset[0] = 812.5;
    d.Offset[1] = 990.25;
    d.Offset[2] = 0.08;
    d.Offset[3] = 0.29;
    d.Offset[4] = 45292.5;
    return d;
}

// Runs the tests of the mended faults (test_devicefile_faults.cpp).
int RunDeviceFileFaultTests(int argc, char **argv);
