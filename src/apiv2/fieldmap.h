// The second device API names its readings differently from the first. The
// pages, the costs, the start readings, the dumps and the history all read
// the first API's data reply, so a second-API measurement is turned into one
// here, through one table of names.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

#include <span>

namespace ApiV2 {

struct FieldName
{
    QLatin1String secondApi; // member of /api/measurement
    QLatin1String firstApi;  // member of /api/v1/data that carries the same reading
};

// Every measurement member that has a place in a data reply, in the order the
// data reply lists them.
std::span<const FieldName> FieldNames();

// The first API's name of a measurement member; empty when it has none.
QLatin1String FirstApiName(QLatin1String secondApiName);

// The external meter types a P1 meter may report; others are ignored.
enum class ExternalType { Gas, Heat, WarmWater, Water, InletHeat };
bool ExternalTypeOf(const QString &text, ExternalType *type);

// WiFi signal in dBm as the first API's strength in percent (-100 dBm or
// less is 0 %, -50 dBm or more is 100 %).
int WifiStrengthPercent(double rssiDb);

// A device time stamp ("2024-06-28T14:12:34", local time) in the first API's
// form "240628141234"; empty for a text that is no such time.
QString CompactTimestamp(const QString &iso);

// An identifier of only zeros is what a meter reports when it has none.
bool IsPlaceholderId(const QString &uniqueId);

// The data reply (compact JSON with the first API's names) for a measurement
// and the device's system reply (either may be empty). Members that are
// missing or null stay out; the gas reading comes from the first valid
// `external` entry of type gas_meter, with its time stamp. A meter that
// reports only its import or export total (no tariffs) gets it as tariff 1
// as well, as the first API gave it.
QByteArray DataReply(const QJsonObject &measurement, const QJsonObject &system = {});
// The same from the replies' texts; a text that is no JSON object counts as
// an empty reply.
QByteArray DataReply(const QByteArray &measurement, const QByteArray &system = {});

} // namespace ApiV2
