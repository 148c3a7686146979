/*
 * Reads and writes the list of devices as text lines, checking each line on the way in and sorting
 * them on the way out so that the same devices give the same bytes.
 */
#include "apiv2/devicelist.h"

#include "apiv2/deviceaccess.h"
#include "store/datafolder.h"
#include "store/devicefile.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace SecondApi {

QString DeviceListBaseName()
{
    return QStringLiteral("wwapiv2.cfg");
}

QString DeviceListPath(bool create)
{
    // The parts are joined as they are, so DataFolder has to end in a separator.
    return DataFolder(create) + DeviceListBaseName();
}

TDeviceNames ParseDeviceList(const QByteArray &bytes)
{
    TDeviceNames devices;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        const qsizetype semicolon = line.indexOf(u';');
        if (semicolon <= 0)
            continue;
        const QString serial = line.left(semicolon).toLower();
        const QString name = line.mid(semicolon + 1);
        // A name of another form gives an empty serial, which never equals this one because the
        // semicolon test above ruled out an empty one.
        if (SerialOfCertificateName(name).toLower() != serial)
            continue;
        devices.insert(serial, name);
    }
    return devices;
}

TDeviceNames ReadDeviceList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 64 KiB; a line cut off there fails the checks in ParseDeviceList.
    return ParseDeviceList(file.read(64 * 1024));
}

QByteArray FormatDeviceList(const TDeviceNames &devices)
{
    QStringList serials = devices.keys();
    std::sort(serials.begin(), serials.end());
    QByteArray out;
    for (const QString &serial : std::as_const(serials))
        out += serial.toLatin1() + ';' + devices.value(serial).toLatin1() + "\r\n";
    return out;
}

bool SaveDeviceList(const QString &path, const TDeviceNames &devices, QString *error)
{
    // A file that is already absent counts as success.
    if (devices.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    return WriteFileAtomically(path, FormatDeviceList(devices), error);
}

} // namespace SecondApi
