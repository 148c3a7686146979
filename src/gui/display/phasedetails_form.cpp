// Voltage, current and power factor of each shown phase, from a data reply
// or from the P1 telegram.
#include "app/mainform.h"
#include "display/powerfactor.h"
#include "engine/mailbox.h"
#include "replies/flatten.h"
#include "replies/numbers.h"
#include "replies/telegram.h"

namespace {

// Fills the voltage, current and power factor labels of up to three phases from the reply now in
// the mailbox. The mailbox tag picks the source once for all phases: JSON fields for a data reply,
// otherwise the OBIS values of the telegram. For each phase whose group box is shown, voltage and
// current go into one label, and ShowPowerFactor then fills or hides another. Index n ties keys,
// group box and labels together, so all tables must keep the same phase order.
struct PhaseKeys
{
    QLatin1String voltage;
    QLatin1String current;
    QLatin1String power;
};

constexpr std::array<PhaseKeys, 3> JsonKeys{{
    {QLatin1String("active_voltage_l1_v"), QLatin1String("active_current_l1_a"),
     QLatin1String("active_power_l1_w")},
    {QLatin1String("active_voltage_l2_v"), QLatin1String("active_current_l2_a"),
     QLatin1String("active_power_l2_w")},
    {QLatin1String("active_voltage_l3_v"), QLatin1String("active_current_l3_a"),
     QLatin1String("active_power_l3_w")},
}};

} // namespace

void TMainForm::ShowPhaseDetails()
{
    if (!ResultMailbox)
        return;
    // Anything but a data tag is read as a telegram, so the mailbox must still hold one of the
    // two.
    const bool dataReply = ResultMailbox->Tag() == ResultCode::Data;
    const std::array<QGroupBox *, 3> groups{GroupBox4, GroupBox5, GroupBox6};
    const std::array<TLabel *, 3> powerLabels{Label17, Label18, Label19};
    const std::array<TLabel *, 3> voltageLabels{Label25, Label26, Label27};
    const std::array<TLabel *, 3> factorLabels{Label49, Label50, Label51};

    for (size_t n = 0; n < 3; ++n) {
        if (!Shown(groups[n]))
            continue;
        if (dataReply) {
            const PhaseKeys &k = JsonKeys[n];
            const QString volts = FieldValue(QString(k.voltage));
            const QString amps = FieldValue(QString(k.current));
            // The power is read back from the label on the page, so that label must be written
            // before this runs. Only the displayed text uses the result; the power factor gets the
            // current as received.
            const QString shown = IdleCurrentText(amps, NumericPart(powerLabels[n]->text()));
            voltageLabels[n]->setText(volts + QStringLiteral(" V\r") + shown + QStringLiteral(" A"));
            ShowPowerFactor(factorLabels[n], FieldValue(QString(k.power)), volts, amps);
        } else {
            const QString volts = ObisValue(QString(Obis::Voltage[n]), false);
            const QString amps = ObisValue(QString(Obis::Current[n]), false);
            voltageLabels[n]->setText(volts + QLatin1Char('\r') + amps);
            // The telegram gives kW with units; read alike with the volts
            // and amps, the power comes out in W.
            const double watts = TelegramPhasePower(ObisValue(QString(Obis::ImportPower[n]), false),
                                                    ObisValue(QString(Obis::ExportPower[n]), false));
            ShowPowerFactor(factorLabels[n], FormatGeneral(watts), volts, amps);
        }
    }
}
