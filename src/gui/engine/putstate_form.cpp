// The few PUT requests (socket commands, identify): synchronous for their
// caller, after the engine has become idle. The request itself runs on a
// thread of its own while the window goes on handling its events, so a
// device that does not answer never freezes the window.
#include <QEventLoop>
#include <QThread>

#include "app/mainform.h"
#include "app/messages.h"
#include "engine/httpclient.h"
#include "engine/mailbox.h"
#include "engine/worker.h"
#include "replies/flatten.h"
#include "gui/settings/memolines.h"

#include <memory>

namespace {

// What the waiting side and the request's thread share; it lives on as long
// as either of them needs it.
struct TPutWait
{
    THttpResult reply; // written by the thread, read after it has ended
    QEventLoop *loop = nullptr; // set while the window waits
};

} // namespace

bool TMainForm::Putstate(const QString &url, const QString &data, bool report,
                         const std::function<void()> &failed, QByteArray *answer)
{
    const auto fail = [&failed] {
        if (failed)
            failed();
        return false;
    };
    // One command at a time: the window keeps running while one waits.
    if (m_commandWaiting || !WaitUntilIdle())
        return fail();
    BusyState->SetValue(3);

    auto wait = std::make_shared<TPutWait>();
    const QByteArray body = data.toUtf8(); // JSON, whatever the system's encoding
    const int timeoutMs = CommandTimeoutMs;
    QString target = url;
    TEngineLinks secure;
    PrepareSecondApiRequest(&target, 0, &secure);
    const SecondApi::TAccess access = secure.access;
    std::unique_ptr<QThread> thread(QThread::create([wait, target, body, timeoutMs, access] {
        THttpClient client;
        client.SetAddressesOnly(true);
        client.SetPutTimeout(timeoutMs);
        if (access.valid())
            client.SetSecureAccess(access);
        wait->reply = client.Put(target, body);
    }));
    const auto idleAgain = [this] {
        // A request that a handler started meanwhile keeps its busy state.
        if (BusyState && !(TheHttp && TheHttp->isRunning()))
            BusyState->SetValue(0);
    };
    connect(thread.get(), &QThread::finished, this, [wait, idleAgain] {
        if (!wait->loop)
            return;
        // The engine is free at once: a wait that a handler started inside
        // this one (a page shown meanwhile) need not wait for it to unwind.
        idleAgain();
        wait->loop->quit();
    });

    QEventLoop loop;
    wait->loop = &loop;
    m_commandWaiting = true;
    thread->start();
    loop.exec(QEventLoop::AllEvents);
    wait->loop = nullptr;
    thread->wait(); // ends by itself within the time limit
    m_commandWaiting = false;
    const THttpResult reply = wait->reply;
    idleAgain();

    if (!reply.ok) {
        // The exchange itself failed: the user gets the error's message and
        // the caller's own notice follows.
        fail();
        Messages::ErrorReport(this, reply.error);
        return false;
    }
    // The second API confirms some commands with 204 and no body.
    if (reply.status < 200 || reply.status > 299)
        return fail();
    if (answer)
        *answer = reply.body;
    if (report) {
        AppendMemoLines(Memo1, {QString(), reply.statusText, QString(),
                                CleanJsonText(QString::fromUtf8(reply.body))});
    }
    return true;
}
