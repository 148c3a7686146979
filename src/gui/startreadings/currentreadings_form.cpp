// Taking a group's start readings from the meter's current readings: one GET
// of the data resource, whose reply fills the group's boxes.
#include "app/cursor.h"
#include "app/mainform.h"
#include "app/messages.h"
#include "engine/mailbox.h"
#include "gui/startreadings/datelabels.h"
#include "startreadings/startslots.h"
#include "store/device.h"

namespace {

// The boxes of a meter index, in the order of CurrentReadingKeys.
QList<TNumberBox *> ReadingBoxes(const TMainForm &f, int meterIndex)
{
    switch (meterIndex) {
    case StartGroup::Tariff1:
        return {f.NumberBox1, f.NumberBox2};
    case StartGroup::Tariff2:
        return {f.NumberBox3, f.NumberBox4};
    case StartGroup::Gas:
        return {f.NumberBox5};
    default:
        return {};
    }
}

} // namespace

void TMainForm::SpeedButton1Click(TSpeedButton *sender)
{
    if (!sender || DeviceCount() == 0 || !ActieOK)
        return;
    if (!Messages::AskYesNo(this, QStringLiteral("Begin stand meter instellen"),
                            QStringLiteral("Gebruik huidige meterstand ?")))
        return;
    const TAdevice *device = ActiveDevice();
    if (!device)
        return;
    ActieOK = false;
    ShowWaitCursor();
    const QString url = device->HTTP_IP() + QStringLiteral("api/v1/data");
    if (GetInfo(url, CallType::CurrentReadings, quint32(sender->Tag))) {
        // No request was started (engine busy or stopping): no reply will
        // come to hand the page back, so do it here.
        ShowNormalCursor();
        ActieOK = true;
    }
}

void TMainForm::TakeCurrentReadings(int meterIndex)
{
    ShowNormalCursor();
    if (ResultMailbox && ResultMailbox->Tag() == ResultCode::CurrentReadings) {
        const QStringList keys = CurrentReadingKeys(meterIndex);
        const QList<TNumberBox *> boxes = ReadingBoxes(*this, meterIndex);
        for (qsizetype i = 0; i < keys.size() && i < boxes.size(); ++i) {
            // No start reading is subtracted; a missing member reads as 0.
            boxes[i]->SetValue(FieldNumber(FindField(keys[i]), -1));
        }
        if (TLabel *date = GroupDateLabel(*this, meterIndex)) {
            StampSlotDate(date);
            SaveParam = true;
            KeepChanges();
        }
    }
    ActieOK = true;
}
