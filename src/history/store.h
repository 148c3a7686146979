// Writes batches of samples with their roll-up into an open history
// database, and prunes what has outlived its resolution. Used by one thread.
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

#include <array>
#include <memory>
#include <vector>

#include "history/rollup.h"
#include "history/sample.h"

namespace History {

class Store
{
public:
    explicit Store(QSqlDatabase db);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Writes the samples, their minute, quarter and hour rows and the
    // devices' counter state in one transaction. Samples older than
    // keepSamplesSinceMs only go into the rows (generated history). On
    // failure nothing of the batch is written.
    bool Write(const std::vector<Sample> &batch, qint64 keepSamplesSinceMs, QString *error);

    // Removes samples older than 48 hours and minute rows older than 400 days
    // before nowMs, at most limit rows of each per call. Returns how many
    // rows went, or -1 on failure.
    int Prune(qint64 nowMs, int limit, QString *error);

private:
    struct DeviceState
    {
        qint64 id = 0;
        CounterState counters;
    };
    bool LoadDevice(const Sample &s, DeviceState *state, QString *error);

    enum Statement : int { Insert, Minute, Quarter, Hour, DeviceCounters, StatementCount };
    QSqlQuery *Prepared(Statement which, QString *error);
    void FinishStatements();

    QSqlDatabase m_db;
    QHash<QString, DeviceState> m_devices; // as committed
    std::array<std::unique_ptr<QSqlQuery>, StatementCount> m_statements;
};

} // namespace History
