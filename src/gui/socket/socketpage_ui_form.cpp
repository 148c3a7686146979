// The page "Switch Status": relay, switch lock and status-light brightness.
#include "app/formkit.h"
#include "app/mainform.h"
#include "socket/socketcommands.h"
#include "gui/socket/socketpictures.h"

using namespace FormKit;

// Builds the page with its switches and slider disabled, since no state of a socket is known yet.
void TMainForm::BuildSocketPage()
{
    QWidget *p = TabSheet1;
    QGroupBox *box = Group(p, QStringLiteral("GroupBox12"), QStringLiteral("Energy Socket"), 16, 16,
                           330, 200);
    Label5 = Label(box, QStringLiteral("Label5"), QStringLiteral("Power"), 20, 34, 100, 20);
    ToggleSwitch1 = new TToggleSwitch(QStringLiteral("ToggleSwitch1"), box);
    ToggleSwitch1->setGeometry(140, 30, 110, 28);
    // ToggleSwitch1Click passes the sender's Tag to SwitchCommandBody, so the tag decides which
    // setting a switch commands. A wrong tag would send the command for the other one.
    ToggleSwitch1->Tag = SwitchTag::Power;
    ToggleSwitch1->setEnabled(false);
    Label6 = Label(box, QStringLiteral("Label6"), QStringLiteral("Schakelslot"), 20, 78, 100, 20);
    ToggleSwitch2 = new TToggleSwitch(QStringLiteral("ToggleSwitch2"), box);
    ToggleSwitch2->setGeometry(140, 74, 110, 28);
    ToggleSwitch2->Tag = SwitchTag::Lock;
    ToggleSwitch2->setEnabled(false);
    // This caption is temporary: ShowBrightness replaces it with the text for the slider's
    // position.
    Label7 = Label(box, QStringLiteral("Label7"), QStringLiteral("Satus lampje helderheid"), 20, 122,
                   290, 20);
    TrackBar1 = new QSlider(Qt::Horizontal, box);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setGeometry(16, 146, 296, 32);
    TrackBar1->setRange(0, 255);
    TrackBar1->setTickInterval(16);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setEnabled(false);

    Image1 = new TImage(QStringLiteral("Image1"), p);
    Image1->setGeometry(380, 36, 185, 158);
    // Matches neither index of ImageList1.
    Image1->Tag = -1;
    // The off picture is at index 0 and the on picture at index 1, so the order must stay.
    ImageList1 = {SocketPicture(false), SocketPicture(true)};
}
