#include "engine/worker.h"

#include "engine/httpclient.h"
#include "engine/mailbox.h"
#include "engine/requests.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QPointer>

#include <exception>

// How a worker's life meets the UI thread
// ----------------------------------------
// * The worker is created on the UI thread (BusyState := 3) and starts at
//   once. Its finished() signal is connected to deleteLater(), so the object
//   is released on the UI thread after its thread has ended; ~QThread joins
//   the thread. Never delete a worker directly.
//
// * The mailbox, the busy state and the UI object of TEngineLinks must
//   outlive the worker: cancel a running worker before releasing them.
//
// * How the coordinator can tell that a worker has ended by itself: it keeps
//   the worker in a QPointer. After the thread has ended the worker is
//   deleted by deleteLater and the pointer reads null; between the end and
//   that deletion isFinished() is already true. Both are read on the UI
//   thread, the only thread that deletes workers, so the object cannot go
//   away between the test and its use. Hence
//       if (TheHttp && !TheHttp->isFinished()) TheHttp->Cancel();
//   never touches a worker that has ended, and a worker that ends just after
//   the test is still safe to Cancel(): Cancel() copes with a thread that
//   ends while it runs.
//
// * BusyState 2 lands before the UI thread's reset to 0 for the same request.
//   The UI thread resets the busy state only when it handles the result,
//   which the hand-over step schedules. So the write of 2 is made inside the
//   hand-over, on the UI thread, right after the step has run: program order
//   on the UI thread then puts it before anything that step schedules.
//   After the hand-over the worker only releases its client and returns; it
//   touches nothing shared any more, so that write is its last action.
//   Without a hand-over (a URL of 3 characters or fewer, or a UI object that
//   went away) the worker writes 2 itself as it ends; nothing is scheduled
//   then, and the coordinator's other resets (CancelRequest, the give-up in
//   WaitUntilIdle) first cancel a worker that still runs, and Cancel() waits
//   for the thread to end before it writes 2 in its turn. The order is
//   guaranteed by these steps, not by the result timer's 10 ms delay.

namespace {
std::atomic<int> s_liveWorkers{0};
std::atomic<int> s_existingWorkers{0};
} // namespace

quint32 HelperBits(quint32 misc)
{
    return (misc & RequestFlag::SmallMiscMask) != 0 ? misc << RequestFlag::GroupShift : misc;
}

int TTheNet::LiveWorkers()
{
    return s_liveWorkers.load();
}

int TTheNet::ExistingWorkers()
{
    return s_existingWorkers.load();
}

TTheNet::TTheNet(const QString &url, quint32 callType, quint32 misc, const TEngineLinks &links)
    : m_url(url)
    , m_hlpB(HelperBits(misc))
    , m_callT(callType)
    , m_links(links)
{
    if (m_links.busy)
        m_links.busy->SetValue(3);
    ++s_existingWorkers;
    ++s_liveWorkers;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

TTheNet::~TTheNet()
{
    // Reached through deleteLater after finished(): the thread has ended or
    // is leaving its last function.
    wait();
    --s_existingWorkers;
}

void TTheNet::run()
{
    if (m_url.size() > 3) {
        try {
            Fetch();
        } catch (const std::exception &e) {
            const QString text = QString::fromLocal8Bit(e.what());
            HandOver([this, text] { MeldError(text); });
        } catch (...) {
            // Anything else ends the worker silently.
        }
    }
    --s_liveWorkers;
    if (!m_busyWritten && m_links.busy)
        m_links.busy->SetValue(2);
}

void TTheNet::Fetch()
{
    THttpResult reply;
    QByteArray companion;
    {
        THttpClient client;
        client.SetMaxReplyBytes(MaxReplyBytes);
        client.SetAddressesOnly(true); // devices are reached by address only
        if (m_links.access.valid())
            client.SetSecureAccess(m_links.access);
        {
            QMutexLocker lock(&m_clientLock);
            m_client.store(&client);
        }
        // A Cancel() before the client existed found nothing to abort.
        if (m_cancelled.load())
            client.Abort();
        reply = client.Get(m_url);
        if (reply.ok && reply.status == 200 && !m_links.companionUrl.isEmpty()) {
            const THttpResult second = client.Get(m_links.companionUrl);
            if (second.ok && second.status == 200)
                companion = second.body;
        }
        QMutexLocker lock(&m_clientLock);
        m_client.store(nullptr);
    }

    if (!reply.ok) {
        const QString text = reply.error;
        HandOver([this, text] { MeldError(text); });
        return;
    }

    if (reply.status == 200 && m_links.translate)
        reply.body = m_links.translate(m_callT, reply.body, companion);

    // The raw reply goes into the mailbox before the status is looked at.
    if (TThreadStringList *mailbox = m_links.mailbox) {
        mailbox->Clear();
        // JSON and telegrams are UTF-8 whatever the system's own encoding.
        mailbox->SetText(QString::fromUtf8(reply.body));
        mailbox->SetTag(ResultCode::RawReply + int(m_callT));
    }
    reply.body.clear();

    if (reply.status == 200) {
        HandOver([this] { CallBack(); });
    } else {
        const int status = reply.status;
        HandOver([this, status] { BadRequest(status); });
    }
}

void TTheNet::HandOver(const std::function<void()> &step)
{
    QObject *ui = m_links.ui;
    if (!ui)
        return;
    m_handingOver.store(true);
    TThreadInteger *busy = m_links.busy;
    bool ran = false;
    // Runs on the UI thread while this thread waits. If the UI object is
    // destroyed first, the call is dropped and the wait ends as well.
    QMetaObject::invokeMethod(
        ui,
        [&] {
            m_inStep = true;
            step();
            m_inStep = false;
            if (busy)
                busy->SetValue(2);
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    m_busyWritten = ran;
    m_handingOver.store(false);
}

void TTheNet::CallBack()
{
    if (m_links.scheduleResult)
        m_links.scheduleResult(qint32(m_hlpB));
}

void TTheNet::BadRequest(int error)
{
    if (TThreadStringList *mailbox = m_links.mailbox) {
        mailbox->SetText(QString::number(error));
        mailbox->SetTag(ResultCode::HttpFailure);
    }
    if (m_links.scheduleResult)
        m_links.scheduleResult(qint32(m_callT | m_hlpB));
}

void TTheNet::MeldError(const QString &Tekst)
{
    if (TThreadStringList *mailbox = m_links.mailbox)
        mailbox->SetTag(ResultCode::NoAnswer);
    if (m_links.parseResponse)
        m_links.parseResponse(Tekst);
    if (m_links.scheduleResult)
        m_links.scheduleResult(qint32(m_callT | m_hlpB));
}

void TTheNet::Cancel()
{
    m_cancelled.store(true);
    {
        QMutexLocker lock(&m_clientLock);
        if (auto *client = static_cast<THttpClient *>(m_client.load()))
            client->Abort();
    }

    // Called from inside this worker's own hand-over step: the worker waits
    // for that step, so waiting for the worker here would never end. It ends
    // by itself as soon as the step returns, and the hand-over writes 2.
    if (m_inStep) {
        qWarning("TTheNet::Cancel called from the worker's own hand-over step");
        return;
    }

    // Wait for the thread while the UI thread goes on with its posted events,
    // so that a hand-over step the worker is blocked in can run. The worker
    // may be released by deleteLater during this wait: from here on only
    // locals are used, and the object only through the guard.
    TThreadInteger *busy = m_links.busy;
    QPointer<TTheNet> self(this);
    while (self && !self->wait(QDeadlineTimer(5)))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (busy)
        busy->SetValue(2);
}
