// The page "Start meterstanden": the boxes show and edit the start readings,
// prices and dates of the active device; a group's date is set to now as soon as one of its values
// has been edited.
#include "app/mainform.h"
#include "gui/startreadings/datelabels.h"
#include "store/device.h"

#include <vector>

namespace {

struct BoxSlot
{
    TNumberBox *box;
    int slot;
};

// The boxes of the groups that are shown, with their slots. Tariff 2 and gas
// follow the live page's layout; tariff 1 is always there.
std::vector<BoxSlot> ShownBoxes(const TMainForm &f)
{
    std::vector<BoxSlot> boxes{{f.NumberBox1, Slot::ExportStartT1},
                               {f.NumberBox2, Slot::ImportStartT1},
                               {f.NumberBox6, Slot::ExportPriceT1},
                               {f.NumberBox7, Slot::ImportPriceT1}};
    if (Shown(f.GroupBox9))
        boxes.insert(boxes.end(), {{f.NumberBox3, Slot::ExportStartT2},
                                   {f.NumberBox4, Slot::ImportStartT2},
                                   {f.NumberBox8, Slot::ExportPriceT2},
                                   {f.NumberBox9, Slot::ImportPriceT2}});
    if (Shown(f.GroupBox10))
        boxes.insert(boxes.end(), {{f.NumberBox5, Slot::GasStart}, {f.NumberBox10, Slot::GasPrice}});
    return boxes;
}

} // namespace

void TMainForm::TabSheet2Show()
{
    StopPolling();
    const QList<TNumberBox *> all{NumberBox1, NumberBox2, NumberBox3, NumberBox4, NumberBox5,
                                  NumberBox6, NumberBox7, NumberBox8, NumberBox9, NumberBox10};
    if (const TAdevice *device = ActiveDevice()) {
        TabSheet2->setEnabled(true);
        for (const BoxSlot &b : ShownBoxes(*this))
            b.box->SetValue(device->Offset[size_t(b.slot)]);
        ShowSlotDate(Label32);
        if (Shown(GroupBox9))
            ShowSlotDate(Label33);
        if (Shown(GroupBox10))
            ShowSlotDate(Label34);
    } else {
        TabSheet2->setEnabled(false);
        for (TNumberBox *b : all)
            b->SetValue(0);
        for (TLabel *l : {Label32, Label33, Label34})
            l->hide();
    }
    for (TNumberBox *b : all)
        b->Modified = false;
    Button7->setEnabled(false);
}

void TMainForm::NumberBox1ChangeValue()
{
    Button7->setEnabled(true);
}

void TMainForm::NumberBox1Exit(TNumberBox *sender)
{
    if (!sender || !sender->Modified)
        return;
    // The date changes at once, before anything is saved.
    if (TLabel *date = GroupDateLabel(*this, sender->Tag))
        StampSlotDate(date);
    sender->Modified = false;
}

void TMainForm::Button7Click()
{
    if (TAdevice *device = ActiveDevice()) {
        for (const BoxSlot &b : ShownBoxes(*this))
            device->Offset[size_t(b.slot)] = b.box->Value();
    }
    Button7->setEnabled(false);
    SaveParam = true;
    KeepChanges();
}
