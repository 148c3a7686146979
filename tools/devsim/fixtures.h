// The recorded device replies built into the simulator, one folder per
// product type: device.json, data*.json, state_*.json, system.json,
// identify.json and telegram.txt.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SimFixtures {

// The product types that have recorded replies, sorted.
QStringList ProductTypes();
bool HasProductType(const QString &type);

// The file names recorded for a type, sorted.
QStringList Files(const QString &type);
bool Has(const QString &type, const QString &file);

// The bytes of one recorded reply; empty when there is none.
QByteArray Bytes(const QString &type, const QString &file);

// The data replies of a type ("data.json", "data_no_gas.json", ...).
QStringList DataFiles(const QString &type);

} // namespace SimFixtures
