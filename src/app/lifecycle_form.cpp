// Start-up, the poll timer and shutdown of the main window.
#include <QApplication>
#include <QLoggingCategory>

#include "app/mainform.h"
#include "app/icons.h"
#include "app/monform.h"
#include "gui/apiv2/shownpush.h"
#include "devices/devicefinder.h"
#include "engine/mailbox.h"
#include "outlets/outlets.h"
#include "store/catalogue.h"
#include "store/device.h"

namespace {
// The same category as the other start messages.
Q_LOGGING_CATEGORY(lcStart, "wattwacht.start", QtWarningMsg)
} // namespace

void TMainForm::FormCreate()
{
    FirstRun = true;
    // The minimise event is caught in changeEvent().
}

void TMainForm::FormPaint()
{
    // Back on screen, however it was restored: the mini display goes. Some
    // platforms paint a minimised window too; that must not hide it.
    if (MonForm && MonForm->isVisible() && !isMinimized())
        MonForm->hide();
    if (!FirstRun || m_firstPaintQueued)
        return;
    // The one-time start runs right after this paint event: it waits for
    // replies and shows boxes, which must not happen inside a paint.
    m_firstPaintQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FirstRun || m_closed)
                return;
            ResetDisplay();
            FirstRun = false;
            Init();
            const QStringList args = QCoreApplication::arguments();
            if (PageControl1->currentIndex() == LivePage && args.size() > 1
                && args.at(1) == QStringLiteral("/m"))
                ApplicationEventOnMinimize();
        },
        Qt::QueuedConnection);
}

void TMainForm::Init()
{
    TrayIcon1->setIcon(Icons::AppIcon());
    BusyState = new TThreadInteger;
    ResultMailbox = new TThreadStringList;
    ClearResult();
    LastResult = 0;
    GoRun = true;
    ActieOK = true;
    SaveParam = false;

    LabelPos = {quint16(Label8->y()), quint16(Label3->y()), quint16(Label9->y()),
                quint16(Label4->y())};

    for (TLabel *l : {Label3, Label15, Label16, Label28, Label30})
        l->setToolTip(Label8->toolTip());
    for (TLabel *l : {Label4, Label13, Label14, Label29, Label31})
        l->setToolTip(Label9->toolTip());

    ReadDevices();
    qCInfo(lcStart, "started: devices listed: %d", DeviceCount());
    StartDeviceFinder();
    StartLinks();
    StartLive();
    InitDagwaarde = true;
    if (ActiveKind() >= 0)
        Label2->setText(QStringLiteral("# ") + ActiveDevice()->PType);
    // Devices on the second API need their tokens from the keyring first.
    LoadSecondApiTokens([this] { ConnectActiveDevice(RequestFlag::StartUp); });
}

void TMainForm::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    Timer1->SetEnabled(false);
    GoRun = false;
    m_outlets->StopSessions();
    StopRecording();
    m_outlets->StopBroker();
    if (SaveParam)
        SaveDevices();
    if (BusyState)
        CancelRequest();
    TimerDataAfhandel->SetEnabled(false);
    IndicatieTimer->SetEnabled(false);
    TrackBartimer->SetEnabled(false);
    while (ComboBox1->count() > 0)
        RemoveDeviceItem(ComboBox1->count() - 1);
    delete Finder;
    Finder = nullptr;
    delete ResultMailbox;
    ResultMailbox = nullptr;
    delete BusyState;
    BusyState = nullptr;
}

void TMainForm::PowerShow()
{
    if (FirstRun || Timer1->Tag == PollState::Connecting || m_closed)
        return;
    Timer1->SetEnabled(false);
    BasisInfo(0);
    Timer1Handler = PollHandler::Data;
    Timer1->Tag = PollState::Connecting;
    if (WaitUntilIdle() && ResultMailbox && ResultMailbox->Tag() == ResultCode::BasicInfo)
        Timer1Timer();
}

void TMainForm::Timer1Timer()
{
    Timer1->SetEnabled(false);
    if (ActiveKind() >= 0 && GoRun) {
        if (LivePush->pollTick())
            return;
        const QString url = ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/data");
        Timer1->SetEnabled(GetInfo(url, CallType::Data, 0));
    }
}

void TMainForm::UpdatePollTimer()
{
    const int page = PageControl1->currentIndex();
    const int kind = ActiveKind();
    // The history page keeps the live readings coming for its live chart.
    const bool on = GoRun
                    && ((page == LivePage && kind >= 0) || (page == SocketPage && kind == Kind::Socket)
                        || (page == HistoryPage && kind >= 0));
    Timer1->SetEnabled(on);
    UpdateLiveShown();
}

void TMainForm::StopPolling()
{
    Timer1->SetEnabled(false);
    Timer1->Tag = PollState::Stopped;
    MarkFreshness(false);
    CancelRequest();
    SetActivity(false);
    UpdateLiveShown();
}

void TMainForm::WMUser(quint32 wParam, UserMessage kind)
{
    if (m_closed)
        return;
    switch (kind) {
    case UserMessage::DateDialogClosed:
        DateDialogClosed(wParam);
        break;
    case UserMessage::StartPolling:
        Pause(10);
        Timer1Timer();
        break;
    case UserMessage::OfferRelocation:
        HerBasis(qint32(wParam));
        break;
    }
}
