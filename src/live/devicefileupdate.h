// Writing what the recorder learns about a device into the device file, as
// the window would: the serial of a line that had none, the address a device
// was found at. Only that record's address line changes; every other byte of
// the file stays as it was, and the file is replaced safely.
#pragma once

#include <QString>

namespace Live {

// The record whose serial is `serial` (any letter case), or, with an empty
// serial, the one at `address` without a serial, gets `newAddress;newSerial`
// as its address line. False, with *error in Dutch, when the file cannot be
// read or written or holds no such record.
bool UpdateDeviceRecord(const QString &path, const QString &serial, const QString &address,
                        const QString &newAddress, const QString &newSerial, QString *error);

} // namespace Live
