/*
 * Finds one device's record in the device file, replaces its address and serial, and writes the
 * whole file back; every failure returns false, and error must not be null.
 */
#include "live/devicefileupdate.h"

#include <QFile>

#include "store/devicefile.h"
#include "store/fieldof.h"

namespace Live {

bool UpdateDeviceRecord(const QString &path, const QString &serial, const QString &address,
                        const QString &newAddress, const QString &newSerial, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 kan niet worden gelezen").arg(path);
        return false;
    }
    const QString text = QString::fromLocal8Bit(file.readAll());
    file.close();
    // As written by the program; a file edited by hand may end its lines in LF.
    const QString lineEnd = text.contains(QLatin1Char('\r')) ? QStringLiteral("\r\n")
                                                              : QStringLiteral("\n");
    QStringList lines = text.split(lineEnd);
    const DeviceFileData data = ParseDeviceFile(text.toLocal8Bit());
    if (data.linesPerRecord > 3) {
        for (qsizetype first = 1; first + 3 < lines.size(); first += data.linesPerRecord) {
            const QString &where = lines.at(first + 1);
            const QString mac = FieldOf(where, 2, true);
            // Without a serial, only a record that has none either can match, by its exact
            // address; with one, the address plays no part.
            const bool match = serial.isEmpty()
                                   ? mac.isEmpty() && FieldOf(where, 1, true) == address
                                   : mac.compare(serial, Qt::CaseInsensitive) == 0;
            if (!match)
                continue;
            lines[first + 1] = newAddress + QLatin1Char(';') + newSerial;
            return WriteFileAtomically(path, lines.join(lineEnd).toLocal8Bit(), error);
        }
    }
    *error = QStringLiteral("%1 noemt het apparaat niet meer").arg(path);
    return false;
}

} // namespace Live
