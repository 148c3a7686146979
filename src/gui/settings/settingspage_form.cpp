// The settings page's own controls: preparing the page, the display
// options, the poll interval, the mini display's figure and the link.
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QUrl>

#include "app/mainform.h"
#include "app/messages.h"
#include "app/monform.h"
#include "platform/autostart.h"
#include "platform/platform.h"
#include "settings/addressmask.h"
#include "settings/documentation.h"
#include "store/catalogue.h"
#include "store/device.h"

// Brings the page in line with the active device each time it is shown. ActiveKind is negative
// when there is no device, which leaves all four device buttons disabled.
void TMainForm::InstellingenShow()
{
    StopPolling();

    const int kind = ActiveKind();
    Button3->setEnabled(kind >= 0);
    Button2->setEnabled(kind == Kind::Socket);
    Button6->setEnabled(kind == Kind::P1);
    // Every device on the second API can blink its light.
    Button8->setEnabled(Button2->isEnabled() || Button6->isEnabled() || (kind >= 0 && Battery.secondApi));

    // The text goes in before the cursor, since setText moves the cursor to the end.
    const QString prefix = LocalSubnetPrefix();
    MaskEdit1->setText(MaskedAddressText(prefix));
    MaskEdit1->setCursorPosition(MaskedAddressCursor(prefix));

    // Only edits made from here on count, so NumberBox11Exit saves nothing if the interval is left
    // alone.
    NumberBox11->Modified = false;
    TrackBar2->setValue(MonForm->AlphaBlendValue());

    if (DocumentationUrl.isEmpty())
        DocumentationUrl = DocumentationUrlSetting();
    LinkLabel1->setToolTip(DocumentationUrl);

    // Setting the box from the real autostart state must not look like a change by the user.
    const QSignalBlocker quiet(CheckBoxAutostart);
    CheckBoxAutostart->setChecked(Autostart::IsEnabled());
}

void TMainForm::CheckListBox1ClickCheck()
{
    TAdevice *device = ActiveDevice();
    if (!device)
        return;
    // Item i becomes bit i: with items 0 and 2 checked the result is 1 + 4 = 5. The loop stops at
    // 32 because shifting a 32-bit value by 32 or more is undefined.
    quint32 bits = 0;
    for (int i = 0; i < CheckListBox1->count() && i < 32; ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            bits |= 1u << i;
    // An unchanged mask does not mark the parameters for saving.
    if (bits != device->Optie) {
        device->Optie = bits;
        SaveParam = true;
        KeepChanges();
    }
}

void TMainForm::NumberBox11Exit()
{
    if (NumberBox11->Modified) {
        SaveParam = true;
        KeepChanges();
    }
    NumberBox11->Modified = false;
}

void TMainForm::ComboBox2Change()
{
    InitDagwaarde = true;
}

void TMainForm::LinkLabel1LinkClick()
{
    // Repeats the lookup of InstellingenShow, so the link does not depend on that method having
    // run.
    if (DocumentationUrl.isEmpty())
        DocumentationUrl = DocumentationUrlSetting();
    Platform().OpenUrl(QUrl(DocumentationUrl));
}

void TMainForm::CheckBoxAutostartClick()
{
    // The box has already flipped when this runs, so its state is what the user wants, not what is
    // in force.
    QString error;
    const bool done = CheckBoxAutostart->isChecked()
                          ? Autostart::Enable(QCoreApplication::applicationFilePath(), &error)
                          : Autostart::Disable(&error);
    if (!done)
        Messages::ErrorReport(this, error);
    // The box shows what is on disk, whatever happened.
    const QSignalBlocker quiet(CheckBoxAutostart);
    CheckBoxAutostart->setChecked(Autostart::IsEnabled());
}
