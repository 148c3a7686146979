// The result timer's handler: hands a finished request's result to the part
// of the window that asked for it, and the failure path.
#include <QDeadlineTimer>

#include "apiv2/devicelinks.h"
#include "app/mainform.h"
#include "engine/httpclient.h"
#include "engine/mailbox.h"
#include "engine/requests.h"
#include "engine/worker.h"
#include "live/devicesessions.h"
#include "store/device.h"
#include "store/fieldof.h"

namespace {

// Whoever answers after a failed request to the shown device may be another
// device: its session asks before a reading counts again.
void DoubtShownDevice(Live::DeviceSessions *live, int callType)
{
    if (live
        && (callType == CallType::Data || callType == CallType::Telegram || callType == CallType::SocketState))
        live->DoubtShown();
}

} // namespace

void TMainForm::TimerDataAfhandelTimer()
{
    Timer1->SetEnabled(false);
    SetActivity(false);
    if (m_stallTimer)
        m_stallTimer->stop();
    if (!ResultMailbox || m_closed)
        return;
    const quint32 flags = quint32(TimerDataAfhandel->Tag);
    const quint64 delivering = m_workerSerial;
    if (GoRun) {
        const int raw = ResultMailbox->Tag();
        // The battery group's reply holds a list, which the flattened lines
        // cut off: it is read as it came.
        const QByteArray batteries =
            raw == ResultCode::RawReply + CallType::Batteries ? ResultMailbox->Text().toUtf8() : QByteArray();
        if (raw > ResultCode::RawReply && raw < ResultCode::RawReplyEnd)
            ParseResponse(ResultMailbox->Text());
        const int tag = ResultMailbox->Tag();
        LastResult = quint32(tag);
        if ((flags & RequestFlag::Diagnostic) && tag < ResultCode::HttpFailure) {
            WriteDiagnostic(tag);
            ClearResult();
        } else {
            switch (tag) {
            case ResultCode::BasicInfo:
                ShowBasicInfo();
                if (flags & RequestFlag::StartUp) {
                    if (BusyState)
                        BusyState->SetValue(0);
                    InstellingenShow();
                    Timer1->Tag = PollState::Connecting;
                    PostWMUser(0, UserMessage::StartPolling);
                }
                break;
            case ResultCode::Data:
                if (IsSecondApiDevice(ActiveDevice()))
                    SecondApiDevices().authorisedReply(ActiveDevice()->MAC);
                DisplayData();
                break;
            case ResultCode::Telegram:
                ShowPhaseDetails();
                QueueBatteryGroup();
                // The telegram follows a data reply: polling goes on from here.
                UpdatePollTimer();
                break;
            case ResultCode::SocketState:
                ShowSocketState();
                break;
            case ResultCode::CurrentReadings:
                TakeCurrentReadings(int((flags >> RequestFlag::GroupShift) & RequestFlag::GroupMask));
                break;
            case ResultCode::AddDevice:
                AddFoundDevice();
                break;
            case ResultCode::Batteries:
                ShowBatteryGroup(batteries);
                UpdatePollTimer();
                break;
            case ResultCode::HttpFailure:
                DoubtShownDevice(LiveSessions(), int(flags & CallType::Mask));
                // A meter without batteries answers their path with an error.
                if ((flags & CallType::Mask) == CallType::Batteries)
                    BatteriesMissing();
                // A failed request for the current readings hands the start
                // readings page back to the user.
                if ((flags & CallType::Mask) == CallType::CurrentReadings)
                    ActieOK = true;
                if (SecondApiRefused(flags))
                    break;
                RecoverAfterError(qint32(flags));
                break;
            case ResultCode::NoAnswer: {
                const int callType = int(flags & CallType::Mask);
                DoubtShownDevice(LiveSessions(), callType);
                if (callType == CallType::CurrentReadings) // as for an HTTP failure
                    ActieOK = true;
                if (callType == CallType::BasicInfo && (flags & RequestFlag::StartUp)) {
                    if ((flags & RequestFlag::Relocated) == RequestFlag::StartUp) {
                        PostWMUser(flags, UserMessage::OfferRelocation);
                    } else {
                        Notify(QStringLiteral("Geen connectie kunnen maken .."), 0);
                        Label2->setText(QStringLiteral("-"));
                        PageControl1->setCurrentIndex(SettingsPage);
                    }
                } else if (callType == CallType::AddDevice) {
                    // Perhaps it speaks the second API only.
                    const QString ip = PendingAddIp;
                    const THttpResult probe = ProbeSecondApi(ip);
                    if (probe.ok || probe.certificateRefused) {
                        // The first API's failure is no news then.
                        QMetaObject::invokeMethod(
                            this, [this, ip, probe] { PairSecondApiDevice(ip, probe); }, Qt::QueuedConnection);
                        ClearResult();
                        break;
                    } else {
                        Notify(QStringLiteral("IP adres is geen HomeWizard apparaat, of API niet actief!"), 0);
                    }
                } else if (callType == CallType::Data) {
                    MarkFreshness(false);
                }
                if (ResultMailbox) {
                    ResultMailbox->SetTag(callType);
                    ReportFailure(1);
                }
                break;
            }
            default:
                break;
            }
        }
    }
    // The worker that delivered this result has handed over and is ending
    // (no other can have started meanwhile: every start waits for idle). Its
    // write of 2 to the busy state must land before the reset below.
    // A handler may have started the next request itself (a retry showing
    // the socket page, say): that one is under way and keeps its state.
    const bool newRequest = m_workerSerial != delivering && TheHttp && TheHttp->isRunning();
    if (!newRequest) {
        if (TheHttp && TheHttp->isRunning())
            TheHttp->wait(QDeadlineTimer(2000));
        if (BusyState)
            BusyState->SetValue(0);
    }
    RunFollowUp();
}

void TMainForm::QueueFollowUp(const QString &url, int mode, quint32 misc)
{
    m_followUp = FollowUp{url, mode, misc};
}

void TMainForm::RunFollowUp()
{
    if (!m_followUp)
        return;
    const FollowUp next = *m_followUp;
    m_followUp.reset();
    // Started once this event has ended, so the engine is idle by then.
    QMetaObject::invokeMethod(
        this,
        [this, next] {
            if (GoRun && !m_closed && GetInfo(next.url, next.mode, next.misc))
                UpdatePollTimer();
        },
        Qt::QueuedConnection);
}

void TMainForm::ReportFailure(qint32 mode)
{
    Timer1->SetEnabled(false);
    SetActivity(false);
    if (!ResultMailbox)
        return;
    if (GoRun) {
        const int line = FindField(QStringLiteral("description"));
        if (line >= 0) {
            Notify(FieldOf(MailboxLine(line), 2), mode);
        } else {
            QString text = ResultMailbox->Text();
            while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            Notify(text.isEmpty() ? QStringLiteral("HTTP/1.1 400 Bad Request") : text, mode);
        }
    }
    if (ResultMailbox)
        RecoverAfterError(ResultMailbox->Tag());
}

void TMainForm::RecoverAfterError(qint32 code)
{
    const int page = PageControl1->currentIndex();
    if (!(ActiveKind() >= 0 && code <= CallType::SocketState && GoRun
          && (page == LivePage || page == SocketPage)))
        return;
    Pause(10);
    if (m_closed)
        return;
    ClearResult();
    BusyState->SetValue(0);
    if (Label1->text() != QStringLiteral("?") || Timer1->Tag == PollState::Connecting) {
        Timer1->Tag = PollState::Stopped;
        Timer1->SetInterval(20000);
        if (GoRun)
            Timer1->SetEnabled(true);
    } else {
        Pause(100);
        if (m_closed)
            return;
        if (PageControl1->currentIndex() == LivePage)
            PowerShow();
        else if (PageControl1->currentIndex() == SocketPage)
            TabSheet1Show();
    }
}
