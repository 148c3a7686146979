// The date of each start-readings group: shown under the group, stamped when
// its values change, and edited in the calendar dialog.
#include "app/mainform.h"
#include "gui/startreadings/datelabels.h"
#include "gui/startreadings/kalender.h"
#include "startreadings/startslots.h"
#include "store/device.h"

void TMainForm::ShowSlotDate(TLabel *label)
{
    if (!label)
        return;
    const TAdevice *device = ActiveDevice();
    const QString text = device ? device->TimeStamp(label->Tag) : QString();
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void TMainForm::StampSlotDate(TLabel *label)
{
    TAdevice *device = ActiveDevice();
    if (!label || !device || label->Tag < 0 || label->Tag >= TAdevice::SlotCount)
        return;
    device->Offset[size_t(label->Tag)] = DateTimeToSlot(QDateTime::currentDateTime());
    ShowSlotDate(label);
}

void TMainForm::Label32Click(TLabel *sender)
{
    if (!sender || Kalender)
        return;
    Kalender = new TKalender(this);
    // The label's index among the three date labels travels to the dialog's
    // report instead of a component index (see datelabels.h).
    Kalender->Open(sender->Tag, DateLabelIndex(*this, sender), DateDialogCaption(sender->Tag));
}

void TMainForm::DateDialogClosed(quint32 compIndex)
{
    if (compIndex != 0) {
        ShowSlotDate(DateLabelAt(*this, compIndex));
        SaveParam = true;
        KeepChanges();
    }
    Pause(50);
    TKalender *dialog = Kalender;
    Kalender.clear();
    if (dialog)
        dialog->deleteLater();
}
