/*
 * Moves samples from the callers to the database on one writer thread. Record and Flush touch only
 * the queue and the flush counters, under the mutex; the connection, the store and the batch in
 * hand live inside Run. Each round drains the queue into pending, writes and prunes if it is time
 * to, and then answers the flushes it covered. A batch that cannot be written stays in pending and
 * is tried again later, with the oldest samples dropped beyond maxQueued.
 */
#include "history/recorder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>
#include <vector>

#include "history/database.h"
#include "history/store.h"

namespace History {
namespace {

// Qt knows connections by name and a second one of the same name replaces the first, so each
// recorder gets a number of its own.
std::atomic<int> connectionSerial{0};
// SQLite's own upper bound of pages.
constexpr qint64 NoPageLimit = 4294967294;

using Clock = std::chrono::steady_clock;

// What the user is told when a batch cannot be written.
QString ProblemText(Trouble trouble, const QString &path, const QString &error)
{
    switch (trouble) {
    case Trouble::NewerVersion:
        return QStringLiteral("De geschiedenis in %1 is gemaakt door een nieuwere Wattwacht. "
                              "Deze versie laat haar onaangeroerd en neemt niets op.")
            .arg(QFileInfo(path).fileName());
    case Trouble::ReadOnlyFolder:
        return QStringLiteral("De map %1 is alleen-lezen: de geschiedenis wordt niet "
                              "bijgehouden. Het opnemen begint vanzelf zodra er in de map "
                              "geschreven kan worden.")
            .arg(QFileInfo(path).absolutePath());
    default:
        return QStringLiteral("De geschiedenis kan niet worden opgeslagen (%1). De metingen gaan "
                              "door; het opslaan wordt hervat zodra het weer kan.")
            .arg(error.trimmed());
    }
}

} // namespace

Recorder::Recorder(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // The database driver is found on its first use, among the plugins; on
    // Windows that search matches file names against a pattern, and a
    // pattern matched on a thread leaves that thread an object that MinGW's
    // runtime destroys after freeing its memory when the thread ends (a
    // crash now and then). Found here, on the constructing thread, the
    // writer thread never needs the search.
    QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
    // Started last, when the options and the other members Run uses are ready.
    m_thread = std::thread([this] { Run(); });
}

Recorder::~Recorder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Waits for the final round, which tries to write even during a retry delay. It is a single
    // attempt: what fails then is not kept.
    m_thread.join();
}

void Recorder::Record(Sample sample)
{
    {
        std::lock_guard lock(m_mutex);
        // The writer is not woken here; it finds the sample when batchMs has passed or a flush or
        // stop comes, which is what makes batches.
        m_queue.push_back(std::move(sample));
        if (m_queue.size() > m_options.maxQueued)
            m_queue.pop_front();
    }
}

bool Recorder::Flush(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // Each call takes the next number and waits until a round that saw that number has finished. A
    // round already writing holds a lower one and does not release this caller.
    const quint64 ticket = ++m_flushAsked;
    m_flushWanted = true;
    m_wake.notify_all();
    const bool answered = m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [&] { return m_flushDone >= ticket; });
    return answered && m_lastFlushOk;
}

void Recorder::Report(const QString &text)
{
    // A failure that repeats at every retry is told once; the next round that succeeds clears the
    // flag.
    if (m_troubled)
        return;
    m_troubled = true;
    emit Problem(text);
}

bool Recorder::EnsureOpen(Connection &c, std::unique_ptr<Store> &store, QString *error)
{
    if (store)
        return true;
    const OpenResult r = OpenForWriting(c, m_options.path);
    // Sent directly and not through Report, so it neither hides nor is hidden by a failure to open
    // in the same round.
    if (!r.movedAside.isEmpty())
        emit Problem(QStringLiteral("De geschiedenis in %1 was beschadigd of van een ander "
                                    "programma. Het bestand is bewaard als %2; een nieuwe "
                                    "geschiedenis is begonnen.")
                         .arg(QFileInfo(m_options.path).fileName(),
                              QFileInfo(r.movedAside).fileName()));
    if (!r.ok) {
        *error = r.error;
        m_openTrouble = r.trouble;
        return false;
    }
    store = std::make_unique<Store>(c.Db());
    return true;
}

void Recorder::Run()
{
    // Made here because Qt allows a connection to be used only in the thread that created it. The
    // store is declared after it and so is destroyed before it.
    Connection connection(QStringLiteral("ww-history-writer-%1").arg(++connectionSerial));
    int pageLimit = 0;
    std::unique_ptr<Store> store;
    std::vector<Sample> pending;
    auto nextAttempt = Clock::now();
    auto nextPrune = Clock::now();
    for (;;) {
        bool stop = false;
        bool flush = false;
        quint64 ticket = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(m_options.batchMs),
                            [&] { return m_stop || m_flushWanted; });
            while (!m_queue.empty()) {
                pending.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
            stop = m_stop;
            flush = m_flushWanted;
            m_flushWanted = false;
            // Read under the same lock as the drain, so every sample queued before a flush with
            // this number or a lower one is now in pending.
            ticket = m_flushAsked;
        }
        const auto now = Clock::now();
        const bool pruneDue = now >= nextPrune;
        // A stop or flush overrides the retry delay. Pruning alone is also reason enough to open
        // the file.
        if ((!pending.empty() || pruneDue) && (now >= nextAttempt || stop || flush)) {
            QString error;
            // Cleared so that a failed write is not explained by the reason an earlier open
            // failed.
            m_openTrouble = Trouble::None;
            bool ok = EnsureOpen(connection, store, &error);
            // The limit belongs to the connection, so it is set only after opening and only when
            // it changed.
            if (ok && pageLimit != m_pageLimit.load()) {
                pageLimit = m_pageLimit.load();
                QSqlQuery q(connection.Db());
                q.exec(QStringLiteral("PRAGMA max_page_count=%1")
                           .arg(pageLimit > 0 ? pageLimit : NoPageLimit));
            }
            if (ok && !pending.empty()) {
                ok = store->Write(pending, 0, &error);
                if (ok) {
                    m_committed += qint64(pending.size());
                    pending.clear();
                    emit Committed(m_committed.load());
                }
            }
            if (ok && pruneDue) {
                const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
                // One bounded step per round: a long backlog goes over several.
                const int removed = store->Prune(nowMs, m_options.pruneLimit, &error);
                ok = removed >= 0;
                // A full step means more rows may be waiting, so pruning is due again next round:
                // 5000 removed goes on at once, 1200 waits the whole interval. A failure, being
                // negative, also waits.
                nextPrune = removed >= m_options.pruneLimit
                                ? now
                                : now + std::chrono::milliseconds(m_options.pruneEveryMs);
            }
            if (ok) {
                m_troubled = false;
            } else {
                Report(ProblemText(m_openTrouble, m_options.path, error));
                nextAttempt = now + std::chrono::milliseconds(m_options.retryMs);
            }
        }
        // The queue's own limit does not cover samples already taken from it. With 50300 pending
        // and a limit of 50000, the first 300 go, which are the oldest.
        if (pending.size() > m_options.maxQueued)
            pending.erase(pending.begin(),
                          pending.begin() + qsizetype(pending.size() - m_options.maxQueued));
        {
            std::lock_guard lock(m_mutex);
            m_flushDone = ticket;
            // Samples still pending mean the write failed; a failed prune alone does not make a
            // flush fail.
            m_lastFlushOk = pending.empty();
        }
        m_done.notify_all();
        if (stop)
            break;
    }
}

} // namespace History
