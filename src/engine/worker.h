// One GET on a short-lived worker thread. The worker leaves the reply (or the
// failure) in the mailbox, hands over to the UI thread with one synchronous
// step, and ends.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include "apiv2/deviceaccess.h"

#include <atomic>
#include <functional>

class TThreadStringList;
class TThreadInteger;

// What a worker needs of the UI side: the shared objects and the two
// operations its hand-over steps run.
struct TEngineLinks
{
    TThreadStringList *mailbox = nullptr;
    TThreadInteger *busy = nullptr;
    QObject *ui = nullptr; // an object of the UI thread; the steps run there
    std::function<void(qint32)> scheduleResult;
    std::function<void(const QString &)> parseResponse;
    // A device on the second API: its name and token for HTTPS, and how its
    // replies turn into the first API's (called on the worker's thread with
    // the call type, a reply of status 200 and, when companionUrl is set,
    // the reply from there: fetched after the first one, over the same
    // client, empty when it failed).
    SecondApi::TAccess access;
    QString companionUrl;
    std::function<QByteArray(quint32, const QByteArray &, const QByteArray &)> translate;
};

// The flags of a request: a small Misc moves into bits 16 to 23.
quint32 HelperBits(quint32 misc);

class TTheNet : public QThread
{
    Q_OBJECT
public:
    // Builds the worker and starts it at once; BusyState := 3 first.
    TTheNet(const QString &url, quint32 callType, quint32 misc, const TEngineLinks &links);
    ~TTheNet() override;

    // Ends a running worker from the UI thread: closes its connection so a
    // GET under way fails at once, then waits for the thread while the UI
    // keeps processing events (its hand-over step may still run), and sets
    // BusyState to 2. The worker deletes itself afterwards.
    // Keep workers in a QPointer and cancel only one that has not ended:
    //     if (TheHttp && !TheHttp->isFinished()) TheHttp->Cancel();
    // A worker that has ended is deleted on the UI thread (the pointer then
    // reads null) and reports isFinished() until then.
    void Cancel();

    quint32 hlpB() const { return m_hlpB; }
    quint32 CallT() const { return m_callT; }
    QString Url() const { return m_url; }

    // Replies larger than this fail with a clear message.
    static constexpr qint64 MaxReplyBytes = 1024 * 1024;

    // Workers whose thread has not yet ended (never more than one), and
    // worker objects not yet released; both go back to 0 when all is done.
    static int LiveWorkers();
    static int ExistingWorkers();

    // True while the worker waits for its hand-over step on the UI thread.
    bool HandingOver() const { return m_handingOver.load(); }

protected:
    void run() override;

private:
    void Fetch();
    // Runs a step on the UI thread and waits for it; writes BusyState 2
    // there right after the step (see worker.cpp for why).
    void HandOver(const std::function<void()> &step);
    // The hand-over steps.
    void CallBack();
    void BadRequest(int error);
    void MeldError(const QString &Tekst);

    QString m_url;
    quint32 m_hlpB = 0;
    quint32 m_callT = 0;
    TEngineLinks m_links;
    std::atomic<bool> m_cancelled{false};
    std::atomic<QObject *> m_client{nullptr}; // the THttpClient while a GET runs
    QMutex m_clientLock; // held while m_client is set, cleared or aborted
    std::atomic<bool> m_handingOver{false};
    bool m_inStep = false; // UI thread only: a hand-over step is running
    bool m_busyWritten = false; // worker thread only: the hand-over wrote 2
};
