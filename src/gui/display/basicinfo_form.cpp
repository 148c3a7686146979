// The live page's empty state, its layout per device kind from the basic
// info reply, and the binding of reading labels to reply lines.
#include <QListWidgetItem>
#include <QSignalBlocker>

#include "app/mainform.h"
#include "app/monform.h"
#include "app/traytip.h"
#include "display/fieldkeys.h"
#include "display/layoutrules.h"
#include "engine/mailbox.h"
#include "history/replysample.h"
#include "replies/flatten.h"
#include "store/catalogue.h"
#include "store/device.h"
#include "store/fieldof.h"

namespace {

// Creating the item with the list as its parent appends the row and hands ownership to the list,
// so the clear() in ResetDisplay also deletes it. Setting the flags and the check state makes the
// list emit itemChanged, so the caller must hold a QSignalBlocker on the list, as ShowBasicInfo
// does.
void AddOption(QListWidget *list, const QString &caption, bool checked)
{
    auto *item = new QListWidgetItem(caption, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // Rows of 17 pixels, so that the list shows its options without scrolling.
    item->setSizeHint(QSize(list->fontMetrics().horizontalAdvance(caption) + 2 * list->fontMetrics().height(), 17));
}

// Moves vertically only; the x of the design is kept.
void PlaceTop(QWidget *w, int top)
{
    w->move(w->x(), top);
}

} // namespace

void TMainForm::ResetDisplay()
{
    for (TLabel *l : {Label2, Label3, Label4, Label13, Label15, Label17, Label18, Label19,
                      Label20, Label21, Label22})
        l->setText(QStringLiteral("-"));
    Label1->setText(QStringLiteral("?"));
    Label11->setText(QStringLiteral("?"));
    Label23->setText(QStringLiteral("0"));

    // Hiding is more than looks: DisplayData tests these groups and labels with Shown() and skips
    // the readings and costs of hidden ones, so they stay unfilled until ShowBasicInfo shows them
    // again.
    for (QWidget *w : {static_cast<QWidget *>(GroupBox5), static_cast<QWidget *>(GroupBox6),
                       static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(GroupBox7),
                       static_cast<QWidget *>(GroupBox9), static_cast<QWidget *>(GroupBox10)})
        w->hide();
    for (TLabel *l : {Label24, Label25, Label26, Label27, Label38, Label39, Label40, Label41,
                      Label43, Label45, Label44, Label46, Label47})
        l->hide();

    // The Tags are line numbers in the previous reply. Another device may send its fields in
    // another order, so each label must look up its line afresh.
    ReleaseBoundLabels();
    // No power is known for the device until its next data reply.
    const TAdevice *device = ActiveDevice();
    TrayIcon1->setToolTip(TrayToolTipText(device ? device->PName : QString(), QString()));

    PageControl1->setTabEnabled(PageControl1->indexOf(TabSheet1), false);
    {
        // Filling the option list is no user's check.
        const QSignalBlocker quiet(CheckListBox1);
        CheckListBox1->clear();
    }
    CheckBox1->setChecked(false);
    SpeedButton4->setEnabled(ComboBox1->currentIndex() >= 0);

    // The box is written back only when the checked interval differs from what it holds, while the
    // timer takes the checked value in both cases.
    if (!FirstRun) {
        const int interval = CheckedPollInterval(NumberBox11->Value());
        if (interval != int(NumberBox11->Value()))
            NumberBox11->SetValue(interval);
        Timer1->SetInterval(interval);
    }
}

void TMainForm::ShowBasicInfo()
{
    // Without a basic info reply in the mailbox the page stays exactly as it was; nothing has been
    // reset yet at this point.
    if (!ResultMailbox || ResultMailbox->Tag() != ResultCode::BasicInfo)
        return;
    SetActivity(false);
    // This must precede everything below: AddOption only appends, so the rows of the previous
    // device would otherwise stay in the list, and the early return further down relies on the
    // groups being hidden already.
    ResetDisplay();

    const TAdevice *device = ActiveDevice();
    const quint32 optie = device ? device->Optie : 0;
    if (device) {
        DeviceFirmware.insert(History::DeviceKey(device->MAC, device->IP),
                              FieldValue(QStringLiteral("firmware_version")));
        NoteAnsweringDevice(*device, FieldValue(QStringLiteral("serial")));
    }
    // Passing the same slot twice asks about that slot alone. Without an active device the answer
    // is false, which keeps the price labels hidden.
    const auto price = [device](int a, int b) { return device && device->Prijs(a, b); };
    // Held until the method returns, so it covers the AddOption calls here and in the loop below.
    const QSignalBlocker quiet(CheckListBox1);

    const bool importOnTop = (optie & OptionBits::ImportOnTop) != 0;
    // This option is row 0 for every kind; the options of the kind follow from row 1.
    AddOption(CheckListBox1, ImportOnTopCaption(), importOnTop);

    const TariffTops tops = ArrangeTariffLines(LabelPos, importOnTop);
    for (TLabel *l : {Label8, Label43, Label16, Label44})
        PlaceTop(l, tops.exportCaption);
    for (TLabel *l : {Label3, Label15})
        PlaceTop(l, tops.exportReading);
    for (TLabel *l : {Label9, Label45, Label14, Label46})
        PlaceTop(l, tops.importCaption);
    for (TLabel *l : {Label4, Label13})
        PlaceTop(l, tops.importReading);

    // The reply's second member: the product name for a device that
    // answers in the usual order.
    Label1->setText(FieldOf(MailboxLine(1), 2));

    // A visible Label39 is also what makes DisplayData work out the costs of tariff 1.
    Label39->setVisible(price(Slot::ExportPriceT1, Slot::ImportPriceT1));
    Label43->setVisible(price(Slot::ExportPriceT1, Slot::ExportPriceT1));
    Label45->setVisible(price(Slot::ImportPriceT1, Slot::ImportPriceT1));

    bool anyStart = false;
    for (int slot : {Slot::ExportStartT1, Slot::ImportStartT1, Slot::ExportStartT2,
                     Slot::ImportStartT2, Slot::GasStart})
        anyStart = anyStart || price(slot, slot);
    CheckBox1->setVisible(anyStart);

    const int kind = DeviceKind(FieldValue(QStringLiteral("product_type")));
    // Called after the name and CheckBox1 have been set because it may overrule both: it hides
    // CheckBox1 for a battery, and on the second API it replaces the text of Label1 by the
    // product_name field.
    ArrangeExtraPanels(kind, FieldValue(QStringLiteral("api_version")));
    const KindLayout layout = LayoutForKind(kind);
    // An unknown kind keeps the state left by ResetDisplay: no second tariff, no gas, and the
    // TabSheet1 tab disabled.
    if (!layout.known)
        return;
    GroupBox1->setTitle(layout.group1Caption);
    bool tariff2 = false;
    bool gas = false;
    // The position in layout.options decides both the bit in Optie and the row in the list: i = 2
    // reads bit FirstKindBit + 2 and becomes row 3. Reordering the options of a kind would
    // therefore change what the stored bits mean.
    for (int i = 0; i < layout.options.size(); ++i) {
        const OptionRole role = layout.options.at(i);
        const bool on = OptionBit(optie, OptionBits::FirstKindBit + i);
        AddOption(CheckListBox1, OptionCaption(role, GroupBox2->title()), on);
        switch (role) {
        // Tariff 2 and gas are kept in locals because each governs two groups; they stay false for
        // a kind that lacks the option, which hides those groups.
        case OptionRole::Tariff2:
            tariff2 = on;
            break;
        case OptionRole::Phase1:
            GroupBox4->setVisible(on);
            break;
        case OptionRole::Phase2:
            GroupBox5->setVisible(on);
            break;
        case OptionRole::Phase3:
            GroupBox6->setVisible(on);
            break;
        case OptionRole::Gas:
            gas = on;
            break;
        }
    }
    GroupBox2->setVisible(tariff2);
    GroupBox9->setVisible(tariff2);
    GroupBox7->setVisible(gas);
    GroupBox10->setVisible(gas);
    Label25->setVisible(layout.phaseVoltage[0]);
    Label26->setVisible(layout.phaseVoltage[1]);
    Label27->setVisible(layout.phaseVoltage[2]);
    PageControl1->setTabEnabled(PageControl1->indexOf(TabSheet1), layout.socketPage);

    // For a kind without the option these labels are not touched and stay hidden from
    // ResetDisplay.
    if (layout.options.contains(OptionRole::Tariff2)) {
        Label24->setText(QStringLiteral("-"));
        Label24->setVisible(tariff2);
        Label38->setVisible(tariff2 && price(Slot::ExportPriceT2, Slot::ImportPriceT2));
        Label44->setVisible(tariff2 && price(Slot::ExportPriceT2, Slot::ExportPriceT2));
        Label46->setVisible(tariff2 && price(Slot::ImportPriceT2, Slot::ImportPriceT2));
        // The two-tariff cost is only ever filled while tariff 2 is shown.
        Label41->setVisible(tariff2 && (Shown(Label39) || Shown(Label38)));
    }
    if (layout.options.contains(OptionRole::Gas))
        Label40->setVisible(gas && price(Slot::GasPrice, Slot::GasPrice));
}

// A Tag of -1 means not bound yet. BindLabelField looks up the line again at the next data reply.
void TMainForm::ReleaseBoundLabels()
{
    for (TLabel *l : {Label2, Label3, Label4, Label13, Label15, Label17, Label18, Label19,
                      Label20, Label21})
        l->Tag = -1;
    if (MonForm)
        MonForm->ResetLabels();
    m_boundFieldNames.clear();
}

// DisplayData calls this before it reads any value, so that no label takes its number from a line
// that now holds another field.
void TMainForm::FollowFieldLayout()
{
    // A first-API device's labels stay on the lines of its first reply.
    if (!ResultMailbox || !Battery.secondApi)
        return;
    QStringList names = FieldNames(ResultMailbox->Lines());
    if (names == m_boundFieldNames)
        return;
    // The release comes first because it also clears m_boundFieldNames; the other way round the
    // new names would be lost and every reply would bind anew.
    ReleaseBoundLabels();
    m_boundFieldNames = std::move(names);
}

// Looks up the line once and keeps it in the label's Tag, so later replies skip the search. On
// failure the Tag stays negative, the label reads "error", and the next call tries again. Callers
// must not use the Tag as a line number after false.
bool TMainForm::BindLabelField(TLabel *label, int keyNumber)
{
    if (!label)
        return false;
    if (label->Tag < 0) {
        const QLatin1String key = FieldKeyText(keyNumber);
        label->Tag = key.isEmpty() ? -1 : FindField(QString(key));
    }
    if (label->Tag < 0) {
        label->setText(QStringLiteral("error"));
        return false;
    }
    return true;
}
