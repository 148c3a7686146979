/*
 * Maps fault values to lower-case names and back through one table, and decides which faults
 * replace the reply outright and which ones a random draw may pick by default.
 */
#include "simfault.h"

#include <array>
#include <utility>

namespace {

// The size is written out and has to grow with the list: a slot without an entry would silently
// hold None with a null name.
constexpr std::array<std::pair<SimFault, const char *>, 11> kNames{{
    {SimFault::None, "none"},
    {SimFault::Refuse, "refuse"},
    {SimFault::Hang, "hang"},
    {SimFault::Slow, "slow"},
    {SimFault::Http500, "http500"},
    {SimFault::Http503, "http503"},
    {SimFault::Garbage, "garbage"},
    {SimFault::Cutoff, "cutoff"},
    {SimFault::Empty, "empty"},
    {SimFault::Reorder, "reorder"},
    {SimFault::Huge, "huge"},
}};

} // namespace

QString SimFaultName(SimFault fault)
{
    for (const auto &[value, name] : kNames) {
        if (value == fault)
            return QString::fromLatin1(name);
    }
    return QString();
}

bool SimFaultFromName(const QString &name, SimFault *fault)
{
    // " Slow " becomes "slow" and matches; an unknown name leaves *fault untouched.
    const QString wanted = name.trimmed().toLower();
    for (const auto &[value, text] : kNames) {
        if (wanted == QLatin1String(text)) {
            *fault = value;
            return true;
        }
    }
    return false;
}

QStringList SimFaultNames()
{
    QStringList names;
    for (const auto &entry : kNames)
        names << QString::fromLatin1(entry.second);
    return names;
}

bool SimFaultSkipsAction(SimFault fault)
{
    switch (fault) {
    case SimFault::Hang:
    case SimFault::Http500:
    case SimFault::Http503:
    case SimFault::Garbage:
    case SimFault::Empty:
    case SimFault::Huge:
        return true;
    // Slow, Cutoff and Reorder land here with None and Refuse: they delay, shorten or rearrange a
    // real reply, so the request still has to be acted on.
    default:
        return false;
    }
}

QList<SimFault> DefaultRandomFaults()
{
    return {SimFault::Slow,    SimFault::Http500, SimFault::Http503, SimFault::Garbage,
            SimFault::Cutoff,  SimFault::Empty,   SimFault::Reorder};
}
