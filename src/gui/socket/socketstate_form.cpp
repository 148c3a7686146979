// The page "Switch Status": reading the socket's state every few seconds and
// showing it on the switches, the slider and the picture.
#include "app/cursor.h"
#include "app/mainform.h"
#include "engine/mailbox.h"
#include "socket/socketcommands.h"
#include "gui/socket/socketpictures.h"
#include "store/catalogue.h"
#include "store/device.h"

void TMainForm::TabSheet1Show()
{
    StopPolling();
    if (ActiveKind() != Kind::Socket)
        return;
    ShowWaitCursor();
    Timer1Handler = PollHandler::State;
    Timer1->SetInterval(500);
    Image1->Tag = -1; // the next picture is drawn whatever it is
    TimerState();
}

void TMainForm::TimerState()
{
    Timer1->SetEnabled(false);
    if (ActiveKind() >= 0 && GoRun) {
        const QString url = ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/state");
        // Started: the reply re-arms polling. Not started: try again next tick.
        const bool notStarted = GetInfo(url, CallType::SocketState, 0);
        Timer1->SetEnabled(notStarted && GoRun);
    }
}

void TMainForm::ShowSocketState()
{
    ActieOK = false; // the controls set below must not send commands
    if (ActiveKind() == Kind::Socket && ResultMailbox && ResultMailbox->Tag() == ResultCode::SocketState) {
        const QColor windowText = palette().color(QPalette::WindowText);
        ToggleSwitch2->setEnabled(true);

        const bool on = ReadStateFlag(FieldValue(QStringLiteral("power_on")));
        ToggleSwitch1->SetOn(on);
        ToggleSwitch1->SetFrameColor(on ? QColor(0, 128, 0) : windowText);

        const bool locked = ReadStateFlag(FieldValue(QStringLiteral("switch_lock")));
        ToggleSwitch2->SetOn(locked);
        ToggleSwitch2->SetFrameColor(locked ? QColor(255, 0, 0) : windowText);
        ToggleSwitch1->setEnabled(!locked); // a locked socket is not switched from here

        if (const std::optional<int> level = ReadBrightness(FieldValue(QStringLiteral("brightness")))) {
            TrackBar1->setEnabled(true);
            TrackBar1->setValue(*level);
            ShowBrightness();
        } else {
            TrackBar1->setValue(127);
            TrackBar1->setEnabled(false);
        }
    }
    UpdateSocketImage();
    Timer1->SetInterval(5000);
    UpdatePollTimer();
    ActieOK = !m_commandWaiting; // a command that waits keeps the controls locked
}

void TMainForm::UpdateSocketImage()
{
    const int index = ToggleSwitch1->IsOn() ? 1 : 0;
    if (index == Image1->Tag)
        return;
    Image1->Tag = index;
    if (index < ImageList1.size() && !ImageList1.at(index).isNull()) {
        const qreal scale = Image1->devicePixelRatioF();
        Image1->setPixmap(scale > 1.0 ? SocketPictureFor(index == 1, Image1->size(), scale)
                                      : FitPicture(ImageList1.at(index), Image1->size()));
        Image1->update();
    }
}
