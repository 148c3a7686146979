// The result timer's handler: hands a finished request's result to the part
// of the window that asked for it, and the failure path.
#include <QDeadlineTimer>

#include "app/mainform.h"
#include "engine/mailbox.h"
#include "engine/worker.h"
#include "store/fieldof.h"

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
        if (raw > 100 && raw < 200)
            ParseResponse(ResultMailbox->Text());
        const int tag = ResultMailbox->Tag();
        LastResult = quint32(tag);
        if ((flags & RequestFlag::Diagnostic) && tag < 50) {
            WriteDiagnostic(tag);
            ClearResult();
        } else {
            switch (tag) {
            case 1:
                ShowBasicInfo();
                if (flags & RequestFlag::StartUp) {
                    if (BusyState)
                        BusyState->SetValue(0);
                    InstellingenShow();
                    Timer1->Tag = 30;
                    PostWMUser(0, 1);
                }
                break;
            case 2:
                DisplayData();
                break;
            case 3:
                ShowPhaseDetails();
                // The telegram follows a data reply: polling goes on from here.
                UpdatePollTimer();
                break;
            case 4:
                ShowSocketState();
                break;
            case 6:
                TakeCurrentReadings(int((flags >> 16) & 0xFF));
                break;
            case 9:
                AddFoundDevice();
                break;
            case 50:
                // A failed request for the current readings (call type 6)
                // hands the start readings page back to the user.
                if ((flags & 0xFFFF) == 6)
                    ActieOK = true;
                RecoverAfterError(qint32(flags));
                break;
            case 51: {
                const quint32 callType = flags & 0xFFFF;
                if (callType == 6) // as for 50: the current readings failed
                    ActieOK = true;
                if (callType == 1 && (flags & RequestFlag::StartUp)) {
                    if ((flags & RequestFlag::Relocated) == RequestFlag::StartUp) {
                        PostWMUser(flags, 2);
                    } else {
                        Notify(QStringLiteral("Geen connectie kunnen maken .."), 0);
                        Label2->setText(QStringLiteral("-"));
                        PageControl1->setCurrentIndex(3);
                    }
                } else if (callType == 9) {
                    Notify(QStringLiteral("IP adres is geen HomeWizard apparaat, of API niet actief!"), 0);
                } else if (callType == 2) {
                    MarkFreshness(false);
                }
                if (ResultMailbox) {
                    ResultMailbox->SetTag(int(callType));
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
    if (!(ActiveKind() >= 0 && code <= 4 && GoRun && (page == 0 || page == 1)))
        return;
    Pause(10);
    if (m_closed)
        return;
    ClearResult();
    BusyState->SetValue(0);
    if (Label1->text() != QStringLiteral("?") || Timer1->Tag == 30) {
        Timer1->Tag = 10;
        Timer1->SetInterval(20000);
        if (GoRun)
            Timer1->SetEnabled(true);
    } else {
        Pause(100);
        if (m_closed)
            return;
        if (PageControl1->currentIndex() == 0)
            PowerShow();
        else if (PageControl1->currentIndex() == 1)
            TabSheet1Show();
    }
}
