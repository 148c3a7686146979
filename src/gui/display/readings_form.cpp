// Reading numbers out of the data reply and writing them into the labels of
// the live page: power, meter readings, net use, totals and power factor.
#include "app/mainform.h"
#include "display/fieldkeys.h"
#include "gui/display/powercolor.h"
#include "display/powerfactor.h"
#include "display/readingtexts.h"
#include "replies/flatten.h"
#include "replies/numbers.h"
#include "store/device.h"
#include "store/fieldof.h"

// Turns lines of the data reply into numbers and writes them into labels as power, readings,
// totals, costs and power factor. FieldNumber is the base: it reads one mailbox line and may
// subtract the start reading kept in the active device's Offset. ShowPower and ShowReading bind a
// label to its field first and then use the label's Tag as the line. ShowTotals reuses those Tags,
// so the four reading labels must be bound before it runs.
double TMainForm::FieldNumber(int line, int slot) const
{
    // The start stays 0 when the box is checked, when there is no active device, or when the slot
    // is out of range; callers pass -1 to get the plain value.
    double start = 0;
    if (!CheckBox1->isChecked() && slot >= 0 && slot < TAdevice::SlotCount) {
        if (const TAdevice *d = ActiveDevice())
            start = d->Offset[size_t(slot)];
    }
    // A missing line gives 0 and not minus the start reading, which would look like negative use.
    if (line < 0 || line >= MailboxCount())
        return 0;
    // With 1234.5 in the field and a start reading of 1200, the result is 34.5.
    return ReadLocaleNumber(LocalDecimal(FieldOf(MailboxLine(line), 2))) - start;
}

void TMainForm::ShowPower(TLabel *label, int keyNumber, bool mainForm)
{
    if (!BindLabelField(label, keyNumber))
        return;
    const PowerText p = FormatPower(FieldNumber(label->Tag, -1), mainForm);
    label->setText(p.text);
    label->SetColor(PowerColor(p.direction));
}

void TMainForm::ShowReading(TLabel *label, int keyNumber, int slot, const QString &prefix)
{
    if (!BindLabelField(label, keyNumber))
        return;
    label->setText(prefix + FormatFixed(FieldNumber(label->Tag, slot), 3) + QStringLiteral(" kWh"));
}

// The slot is that of the export; the import slot is derived from it. Import 50 and export 20 give
// 30 kWh, and a negative figure means more was delivered than used.
QString TMainForm::NetText(int exportLine, int importLine, int slot) const
{
    return FormatFixed(FieldNumber(importLine, Slot::ImportStartOf(slot)) - FieldNumber(exportLine, slot), 3)
           + QStringLiteral(" kWh");
}

void TMainForm::ShowTotals()
{
    const double importT1 = FieldNumber(Label4->Tag, Slot::ImportStartT1);
    const double importT2 = FieldNumber(Label13->Tag, Slot::ImportStartT2);
    const double exportT1 = FieldNumber(Label3->Tag, Slot::ExportStartT1);
    const double exportT2 = FieldNumber(Label15->Tag, Slot::ExportStartT2);
    Label24->setText(QStringLiteral("Totaal: ") + FormatFixed(importT1 + importT2 - exportT1 - exportT2, 3)
                     + QStringLiteral(" kWh"));
    if (Shown(Label41)) {
        const TAdevice *d = ActiveDevice();
        // Without a device there are no prices, so the label keeps its old text.
        if (!d)
            return;
        const auto &s = d->Offset;
        // Prices share the Offset array with the start readings. Import of 100 at 0.30 and 50 at
        // 0.20, less export of 20 at 0.10 and none at the other tariff, gives 30 + 10 - 2 = 38.
        const double cost = s[Slot::ImportPriceT1] * importT1 + s[Slot::ImportPriceT2] * importT2
                            - s[Slot::ExportPriceT1] * exportT1 - s[Slot::ExportPriceT2] * exportT2;
        Label41->setText(MoneyText(cost));
    }
}

// Finds the lines by key instead of through label Tags, so no label has to be bound first. While
// CheckBox1 is checked, the relative readings equal the raw ones.
double TMainForm::MiniValue(int selection) const
{
    const auto reading = [this](int keyNumber, int slot) {
        return FieldNumber(FindField(QString(FieldKeyText(keyNumber))), slot);
    };
    const MeterReadings raw{reading(Key::ImportT1, -1), reading(Key::ImportT2, -1),
                            reading(Key::ExportT1, -1), reading(Key::ExportT2, -1)};
    const MeterReadings relative{reading(Key::ImportT1, Slot::ImportStartT1),
                                 reading(Key::ImportT2, Slot::ImportStartT2),
                                 reading(Key::ExportT1, Slot::ExportStartT1),
                                 reading(Key::ExportT2, Slot::ExportStartT2)};
    std::array<double, TAdevice::SlotCount> offsets{};
    if (const TAdevice *d = ActiveDevice())
        offsets = d->Offset;
    return MiniFigure(selection, raw, relative, offsets);
}

void TMainForm::ShowFieldValue(TLabel *label, const QString &key, const QString &unit)
{
    const QString value = FieldValue(key);
    if (value.isEmpty()) {
        label->setText(value);
        label->hide();
        return;
    }
    label->setText(value + QLatin1Char(' ') + unit);
    label->show();
}

void TMainForm::ShowPowerFactor(TLabel *label, const QString &power, const QString &voltage,
                                const QString &current)
{
    // All three are brought to W, V and A and read under one separator rule,
    // whether they come from a data reply, a telegram or a shown label.
    const std::optional<double> pf =
        PowerFactorPercent(ReadQuantity(power), ReadQuantity(voltage), ReadQuantity(current));
    if (!pf) {
        label->hide();
        return;
    }
    label->setText(PowerFactorText(*pf));
    label->show();
}
