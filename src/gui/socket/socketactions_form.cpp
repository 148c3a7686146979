// Commands to the socket: the two switches are sent at once, the brightness
// once the slider has been at rest for the debounce interval.
#include "app/cursor.h"
#include "app/mainform.h"
#include "socket/socketcommands.h"
#include "store/catalogue.h"
#include "store/device.h"

void TMainForm::ToggleSwitch1Click(TToggleSwitch *sender)
{
    if (!sender)
        return;
    if (!ActieOK || ActiveKind() != Kind::Socket) {
        // Nothing is sent: the switch goes back to the state it showed.
        sender->SetOn(!sender->IsOn());
        return;
    }
    Timer1->SetEnabled(false);
    ActieOK = false;
    ShowWaitCursor();
    // The click has moved the switch; before it, it showed the socket's state.
    const bool known = !sender->IsOn();
    const QString body = SwitchCommandBody(sender->Tag, sender->IsOn());
    const QString url = ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/state");
    // Refused or failed: the socket is as it was, and the switch says so at
    // once, before any notice.
    if (Putstate(url, body, false, [sender, known] { sender->SetOn(known); })) {
        Pause(200);
        if (PageControl1->currentIndex() == SocketPage) // the user may have left it meanwhile
            TabSheet1Show();                            // read the state back
    } else {
        Notify(QStringLiteral("Schakel opdracht mislukt!"), 0);
    }
    ShowNormalCursor();
    ActieOK = true;
    UpdatePollTimer();
}

void TMainForm::TrackBar1Change()
{
    // Every movement restarts the countdown.
    TrackBartimer->SetEnabled(false);
    ShowBrightness();
    TrackBartimer->SetEnabled(true);
}

void TMainForm::TrackBartimerTimer()
{
    TrackBartimer->SetEnabled(false);
    if (!ActieOK || ActiveKind() != Kind::Socket)
        return;
    ActieOK = false;
    const QString url = ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/state");
    if (Putstate(url, BrightnessCommandBody(TrackBar1->sliderPosition()), false)) {
        Pause(200);
        if (PageControl1->currentIndex() == SocketPage)
            TabSheet1Show();
    } else {
        Notify(QStringLiteral("Opdracht mislukt!"), 0);
    }
    ActieOK = true;
    UpdatePollTimer();
}

void TMainForm::ShowBrightness()
{
    // The slider's position: while it is dragged its value follows only
    // after the movement has been reported.
    Label7->setText(BrightnessText(TrackBar1->sliderPosition()));
}
