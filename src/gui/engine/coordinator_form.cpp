// Starting requests one at a time, waiting for the engine to be idle,
// cancelling, and the small status helpers around them.
#include <QApplication>

#include "app/cursor.h"
#include "app/mainform.h"
#include "app/messages.h"
#include "app/monform.h"
#include "display/readingtexts.h"
#include "engine/mailbox.h"
#include "engine/worker.h"

// Runs one request at a time: GetInfo waits for the engine to be idle, clears away what is left,
// marks the engine busy and starts a worker. The outcome comes back through ScheduleResult, which
// arms the timer whose handler reads the mailbox. BusyState is the shared sign of activity, with 0
// for idle, and the stall timer steps in when no answer comes. The window may close during a
// Pause, so m_closed and the pointers are checked again after it.
bool TMainForm::GetInfo(const QString &url, int mode, quint32 misc)
{
    // True means that nothing was started. WaitUntilIdle has stopped Timer1 by then, so a caller
    // that wants polling to go on must restart it, as RunFollowUp does.
    if (!WaitUntilIdle() || !GoRun || m_closed)
        return true;
    CancelRequest();
    SetActivity(false);
    LastResult = 0;
    // Must follow CancelRequest, which sets the state back to 0.
    BusyState->OrBit(4);
    StartWorker(url, quint32(mode), misc);
    IndicatieTimer->SetEnabled(LastUrlPart(url) == QStringLiteral("data") && misc == 0);
    return false;
}

void TMainForm::StartWorker(const QString &url, quint32 callType, quint32 misc)
{
    TEngineLinks links;
    links.mailbox = ResultMailbox;
    links.busy = BusyState;
    links.ui = this;
    links.scheduleResult = [this](qint32 code) { ScheduleResult(code); };
    links.parseResponse = [this](const QString &text) { ParseResponse(text); };
    QString target = url;
    // Gets pointers to the target and the links and may change both, so it has to run before the
    // worker is built from them.
    PrepareSecondApiRequest(&target, callType, &links);
    // The result handler compares this number before and after its work to see whether a new
    // request was started meanwhile.
    ++m_workerSerial;
    TheHttp = new TTheNet(target, callType, misc, links);
    if (!m_stallTimer) {
        m_stallTimer = new QTimer(this);
        m_stallTimer->setSingleShot(true);
        connect(m_stallTimer, &QTimer::timeout, this, &TMainForm::RequestStalled);
    }
    // As long as WaitUntilIdle waits at most, its last pause of 10 ms included: 100 rounds of 50
    // ms would give 5010 ms.
    m_stallTimer->start(qMax(1, WaitRounds * WaitRoundMs + 10));
}

void TMainForm::RequestStalled()
{
    // A device that accepts the connection and never answers would keep the
    // engine busy for good: nothing else waits for it while polling is off.
    if (!TheHttp || !TheHttp->isRunning() || !GoRun || m_closed)
        return;
    TTheNet *worker = TheHttp;
    // Taken before the worker is cancelled, because the result handler needs the call type to
    // choose its failure path.
    const quint32 flags = worker->CallT() | worker->hlpB();
    TheHttp.clear();
    worker->Cancel();
    if (m_closed || !ResultMailbox)
        return;
    if (TimerDataAfhandel->Enabled() && ResultMailbox->Tag() != ResultCode::NoAnswer)
        return; // it answered after all while it was being ended
    TimerDataAfhandel->SetEnabled(false);
    ResultMailbox->SetTag(ResultCode::NoAnswer);
    ParseResponse(QStringLiteral("Geen antwoord van het apparaat"));
    ScheduleResult(qint32(flags));
}

bool TMainForm::WaitUntilIdle()
{
    Timer1->SetEnabled(false);
    // Starts as busy, so that the engine counts as idle only after a real look at its state.
    quint32 last = 1;
    for (int round = 0; round < WaitRounds; ++round) {
        Pause(quint32(WaitRoundMs));
        if (m_closed || !BusyState)
            return false;
        last = BusyState->Value();
        if (last == 0)
            break;
    }
    Pause(10);
    if (m_closed || !BusyState)
        return false;
    // Time is up: the old request is ended and the state reset, yet the result is still false.
    // This caller gives up, and the next one can find the engine idle.
    if (last != 0) {
        CancelRequest();
        ClearResult();
        BusyState->SetValue(0);
        SetActivity(false);
    }
    return last == 0;
}

void TMainForm::CancelRequest()
{
    if (!BusyState)
        return;
    if (m_stallTimer)
        m_stallTimer->stop();
    const bool wasRunning = GoRun;
    // Keeps the result handler from processing a reply that comes in during the pause; the old
    // value is put back at the end unless the window has closed.
    GoRun = false;
    Pause(10);
    if (TheHttp && TheHttp->isRunning()) {
        ShowWaitCursor();
        TTheNet *worker = TheHttp;
        // A request for the current readings that is abandoned unlocks the
        // user's commands again, as its reply would have.
        if (worker->CallT() == CallType::CurrentReadings)
            ActieOK = true;
        TheHttp.clear();
        worker->Cancel();
    }
    TheHttp.clear();
    if (BusyState)
        BusyState->SetValue(0);
    GoRun = wasRunning && !m_closed;
}

void TMainForm::SetActivity(bool active)
{
    // This also drops a result that is scheduled but not yet handled, so GetInfo calls it before
    // starting the worker.
    if (!active)
        TimerDataAfhandel->SetEnabled(false);
    // If the request has ended before the indicator timer fires, the state is 0 and nothing is
    // animated.
    const bool animate = active && BusyState && (BusyState->Value() & 1u);
    ActivityIndicator1->SetAnimate(animate);
    ActivityIndicator1->setToolTip(animate ? QStringLiteral("Connectie maken ...") : QString());
    ShowNormalCursor();
}

void TMainForm::IndicatieTimerTimer()
{
    IndicatieTimer->SetEnabled(false);
    SetActivity(true);
}

void TMainForm::MarkFreshness(bool fresh)
{
    const QString text = Label11->text();
    if (text.size() <= 6)
        return;
    Label11->setText(WithFreshnessMark(text, fresh));
    Label11->setToolTip(fresh ? QStringLiteral("Data up to date")
                              : QStringLiteral("Data out of date"));
}

QString TMainForm::LastUrlPart(const QString &text)
{
    const qsizetype p = text.lastIndexOf(QLatin1Char('/'));
    // Text without a slash, or with its only slash in front, gives an empty result: "a/b/data"
    // gives "data", but "/data" gives nothing.
    if (p <= 0)
        return {};
    return text.mid(p + 1);
}

void TMainForm::ScheduleResult(qint32 code)
{
    // There is room for one code only: a second call before the timer fires replaces the first.
    TimerDataAfhandel->Tag = code;
    TimerDataAfhandel->SetEnabled(true);
}

void TMainForm::ClearResult()
{
    if (!ResultMailbox)
        return;
    ResultMailbox->Clear();
    ResultMailbox->SetTag(ResultCode::None);
}

void TMainForm::Notify(const QString &text, qint32 mode)
{
    // Mode 0 gives a notice even when minimized. Otherwise a minimized window shows none: a
    // positive mode strikes out the visible MonForm, and a negative one does nothing.
    if (!isMinimized() || mode == 0) {
        Messages::TimedNotice(this, text, NotifyTimeoutMs);
    } else if (mode > 0) {
        if (MonForm && MonForm->isVisible())
            MonForm->StrikeOut();
    }
}
