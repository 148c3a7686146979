// Which of the user's devices are reached over the second API, and by which
// certificate name: the file "wwapiv2.cfg" beside the device file, one line
// "serial;name" per device. It holds no secrets: the tokens are in the
// keyring. The device file itself stays as it is.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace SecondApi {

// serial (lower case) -> certificate name "appliance/<type>/<serial>"
using TDeviceNames = QHash<QString, QString>;

QString DeviceListBaseName();
// In the data folder; `create` makes a missing shared data folder.
QString DeviceListPath(bool create);

// Lines whose name is not of the device form, or does not end in its
// serial, are skipped.
TDeviceNames ParseDeviceList(const QByteArray &bytes);
TDeviceNames ReadDeviceList(const QString &path);
// Sorted by serial, CR LF after every line.
QByteArray FormatDeviceList(const TDeviceNames &devices);
// Replaces the file (atomically); with no devices it is deleted.
bool SaveDeviceList(const QString &path, const TDeviceNames &devices, QString *error = nullptr);

} // namespace SecondApi
