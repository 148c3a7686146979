// Records samples without holding up the caller: Record() only queues; a
// writer thread of its own opens the database, commits the queue in batches
// and prunes. Trouble (a damaged file moved aside, a folder that cannot be
// written, a full disk) is reported once through Problem(); recording goes on
// by itself once writing works again.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <memory>
#include <thread>

#include "history/database.h"
#include "history/sample.h"

namespace History {

class Recorder : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString path;
        int batchMs = 5000;       // at most this long between commits
        int retryMs = 10000;      // after a failure, tried again this much later
        int pruneEveryMs = 600000;
        int pruneLimit = 5000;    // rows per prune step
        size_t maxQueued = 50000; // older samples go when writing fails this long
    };
    explicit Recorder(Options options, QObject *parent = nullptr);
    // Writes what is queued, then ends the writer thread.
    ~Recorder() override;

    void Record(Sample sample);
    // Blocks until everything queued so far is committed (or writing has
    // failed); true when it was committed. For the command line and tests.
    bool Flush(int timeoutMs = 30000);

    // Caps the file at that many pages (0: no cap) from the next batch on,
    // as a size limit or to stand in for a full disk.
    void SetPageLimit(int pages) { m_pageLimit = pages; }

    QString Path() const { return m_options.path; }
    qint64 CommittedCount() const { return m_committed.load(); }

signals:
    // Emitted from the writer thread: connect queued to a window.
    void Problem(const QString &text);
    void Committed(qint64 total);

private:
    void Run();
    bool EnsureOpen(class Connection &c, std::unique_ptr<class Store> &store, QString *error);
    void Report(const QString &text);

    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Sample> m_queue;
    bool m_stop = false;
    bool m_flushWanted = false;
    quint64 m_flushAsked = 0; // flush requests made
    quint64 m_flushDone = 0;  // flush requests answered
    bool m_lastFlushOk = true;
    bool m_troubled = false; // a problem was reported and has not cleared
    Trouble m_openTrouble = Trouble::None; // why the file could not be opened
    std::atomic<qint64> m_committed{0};
    std::atomic<int> m_pageLimit{0};
    std::thread m_thread;
};

} // namespace History
