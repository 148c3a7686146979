// The recorded device replies built into the simulator, one folder per
// product type: device.json, data*.json, state_*.json, system.json,
// identify.json and telegram.txt; for the second API device.json,
// measurement*.json, system.json, batteries*.json and telegram.txt.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Which of the devices' two local APIs a device speaks.
enum class SimApi { V1, V2 };

namespace SimFixtures {

// The product types that have recorded replies, sorted.
QStringList ProductTypes(SimApi api = SimApi::V1);
bool HasProductType(const QString &type, SimApi api = SimApi::V1);

// The file names recorded for a type, sorted.
QStringList Files(const QString &type, SimApi api = SimApi::V1);
bool Has(const QString &type, const QString &file, SimApi api = SimApi::V1);

// The bytes of one recorded reply; empty when there is none.
QByteArray Bytes(const QString &type, const QString &file, SimApi api = SimApi::V1);

// The data replies of a type ("data.json", "data_no_gas.json", ...; for the
// second API "measurement.json", "measurement_1_phase_no_gas.json", ...).
QStringList DataFiles(const QString &type, SimApi api = SimApi::V1);

} // namespace SimFixtures
