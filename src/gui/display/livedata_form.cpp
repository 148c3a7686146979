// One data reply on the live page (or the mini display while minimised):
// the daily reference, power, readings, costs, gas, WiFi, frequency, the
// socket's or the phases' details, and the next poll.
#include <QDateTime>

#include "app/mainform.h"
#include "app/monform.h"
#include "gui/apiv2/shownpush.h"
#include "app/traytip.h"
#include "display/fieldkeys.h"
#include "display/powerfactor.h"
#include "display/readingtexts.h"
#include "engine/mailbox.h"
#include "replies/flatten.h"
#include "replies/numbers.h"
#include "store/catalogue.h"
#include "store/device.h"
#include "store/fieldof.h"

namespace {

// Searches the line by key instead of using a label's Tag, so it works before the labels are
// bound. The -1 stands where other calls name a start-reading slot.
double RawReading(const TMainForm &f, int keyNumber)
{
    return f.FieldNumber(f.FindField(QString(FieldKeyText(keyNumber))), -1);
}

// Takes a new daily reference when the old one is not of today, and shows
// its moment in the hints of the figures counted from it.
void DailyReference(TMainForm &f, TAdevice &d)
{
    // The moment and the readings are replaced together, so the differences and the date in the
    // hints belong to the same reference. When the reference is still of today, only the hints
    // below are renewed.
    if (ReferenceDue(d.Offset[Slot::ReferenceMoment], QDate::currentDate())) {
        d.Offset[Slot::ReferenceMoment] = DateTimeToSlot(QDateTime::currentDateTime());
        d.Offset[Slot::ReferenceImportT1] = RawReading(f, Key::ImportT1);
        d.Offset[Slot::ReferenceImportT2] = RawReading(f, Key::ImportT2);
        d.Offset[Slot::ReferenceExportT1] = RawReading(f, Key::ExportT1);
        d.Offset[Slot::ReferenceExportT2] = RawReading(f, Key::ExportT2);
        // Without a visible gas group the stored gas reference is left as it was.
        if (Shown(f.GroupBox7))
            d.Offset[Slot::ReferenceGas] = RawReading(f, Key::Gas);
        f.SaveParam = true;
    }

    const int selection = f.ComboBox2->currentIndex();
    QString hint = f.ComboBox2->itemText(selection); // empty without a selection
    // Only the choices after Total are counted from the reference, so only they get its moment in
    // the hint.
    if (selection > MiniChoice::Total)
        hint += QStringLiteral(" (") + d.TimeStamp(Slot::ReferenceMoment) + QLatin1Char(')');
    if (f.MonForm) {
        f.MonForm->Label2->setToolTip(hint);
        f.MonForm->Label2->setAttribute(Qt::WA_AlwaysShowToolTips, true);
    }

    const QString since = QStringLiteral("Verbruikt sinds ") + d.TimeStamp(Slot::ReferenceMoment);
    f.Label52->setToolTip(since);
    f.Label52->show();
    if (Shown(f.GroupBox7)) {
        f.Label47->setToolTip(since);
        f.Label47->show();
    }
}

// The cost labels of one tariff: net cost, export revenue and import cost.
void ShowTariffCosts(TMainForm &f, const TAdevice &d, int exportSlot, TLabel *exportLabel,
                     TLabel *importLabel, TLabel *net, TLabel *revenue, TLabel *cost)
{
    // Both readings are fetched through the Tags of the reading labels, which is why DisplayData
    // shows the readings first. With an import cost of 5.00 and a revenue of 2.00 the net label
    // gets 3.00, the revenue label -2.00 and the cost label 5.00: revenue counts as a negative
    // cost.
    const double importCost = d.Offset[size_t(Slot::ImportPriceOf(exportSlot))]
                              * f.FieldNumber(importLabel->Tag, Slot::ImportStartOf(exportSlot));
    const double exportRevenue = d.Offset[size_t(Slot::ExportPriceOf(exportSlot))]
                                 * f.FieldNumber(exportLabel->Tag, exportSlot);
    net->setText(MoneyText(importCost - exportRevenue));
    if (Shown(revenue))
        revenue->setText(MoneyText(-exportRevenue));
    if (Shown(cost))
        cost->setText(MoneyText(importCost));
}

// The time in Label21 is only looked up once the gas line itself is found. Label20 shows the
// reading with the start slot applied, whereas Label47 subtracts the reference from the reading
// taken with -1, the same way RawReading stored it: 1250.500 less a reference of 1248.250 gives
// 2.250.
void ShowGas(TMainForm &f, const TAdevice &d)
{
    if (f.BindLabelField(f.Label20, Key::Gas)) {
        f.Label20->setText(FormatFixed(f.FieldNumber(f.Label20->Tag, Slot::GasStart), 3) + QStringLiteral(" M³"));
        if (f.BindLabelField(f.Label21, Key::GasTime))
            f.Label21->setText(GasTimeText(FieldOf(f.MailboxLine(f.Label21->Tag), 2)));
    }
    if (Shown(f.Label40))
        f.Label40->setText(MoneyText(d.Offset[Slot::GasPrice] * f.FieldNumber(f.Label20->Tag, Slot::GasStart)));
    f.Label47->setText(FormatFixed(f.FieldNumber(f.Label20->Tag, -1) - d.Offset[Slot::ReferenceGas], 3)
                       + QStringLiteral(" M³"));
}

void ShowSocketDetails(TMainForm &f)
{
    // The power is read back from the text of Label17, so DisplayData must have run ShowPower on
    // that label for this reply first.
    const QString shownPower = NumericPart(f.Label17->text());
    const QString volts = f.FieldValue(QStringLiteral("active_voltage_v"));
    const QString amps = f.FieldValue(QStringLiteral("active_current_a"));
    f.Label25->setText(volts + QStringLiteral(" V\r") + IdleCurrentText(amps, shownPower)
                       + QStringLiteral(" A"));
    f.ShowFieldValue(f.Label49, QStringLiteral("active_power_factor"), QStringLiteral(" ⌀"));
    // The factor from the reply has priority. Only if Label49 is not shown after that call is it
    // derived from power, voltage and current.
    if (!Shown(f.Label49))
        f.ShowPowerFactor(f.Label49, shownPower, volts, amps);
}

} // namespace

// Handles one data reply from start to end: line up the labels with the reply, record it, keep the
// daily reference, fill either the mini display or the full page, and then set up the next poll.
// The labels' visibility, arranged by ShowBasicInfo, decides which figures are worked out.
void TMainForm::DisplayData()
{
    TAdevice *device = ActiveDevice();
    if (ResultMailbox && ResultMailbox->Tag() == ResultCode::Data && device) {
        // Goes before every read through a Tag, since a changed field order makes the old line
        // numbers wrong.
        FollowFieldLayout();
        RecordReply(*device);
        if (InitDagwaarde)
            DailyReference(*this, *device);
        // The check comes after the reference has been handled, so the first reply after midnight
        // only sets the flag and the next one takes the new reference.
        InitDagwaarde = ReferenceDue(device->Offset[Slot::ReferenceMoment], QDate::currentDate());

        if (IsMinimised()) {
            if (MonForm && MonForm->isVisible()) {
                MonForm->NormalStyle();
                ShowPower(MonForm->Label1, Key::Power, false);
                MonForm->Label2->setText(FormatFixed(MiniValue(ComboBox2->currentIndex()), 1)
                                         + QStringLiteral(" kWh"));
            }
        } else {
            ShowPower(Label2, Key::Power, true);
            if (Shown(GroupBox4))
                ShowPower(Label17, Key::PowerL1, true);
            if (Shown(GroupBox5))
                ShowPower(Label18, Key::PowerL2, true);
            if (Shown(GroupBox6))
                ShowPower(Label19, Key::PowerL3, true);

            ShowReading(Label3, Key::ExportT1, Slot::ExportStartT1, QStringLiteral("⬆ "));
            ShowReading(Label4, Key::ImportT1, Slot::ImportStartT1, QStringLiteral("⬇ "));
            // The total uses the Tags of Label3 and Label4, so it follows the two readings.
            Label22->setText(QStringLiteral("Totaal: ") + NetText(Label3->Tag, Label4->Tag, Slot::ExportStartT1));
            if (Shown(Label39))
                ShowTariffCosts(*this, *device, Slot::ExportStartT1, Label3, Label4, Label39, Label43, Label45);

            if (Shown(GroupBox2)) {
                ShowReading(Label15, Key::ExportT2, Slot::ExportStartT2, QStringLiteral("⬆ "));
                ShowReading(Label13, Key::ImportT2, Slot::ImportStartT2, QStringLiteral("⬇ "));
                Label23->setText(QStringLiteral("Totaal: ") + NetText(Label15->Tag, Label13->Tag, Slot::ExportStartT2));
                if (Shown(Label24))
                    ShowTotals();
                if (Shown(Label38))
                    ShowTariffCosts(*this, *device, Slot::ExportStartT2, Label15, Label13, Label38, Label44, Label46);
            }

            // The slower figures (WiFi, gas and the battery group) wait for this counter, which
            // rises by one per call at the end of the method. It is only reset here, so while
            // minimised it keeps rising, and the first reply after restoring the window can
            // refresh them at once.
            if (Timer1->Tag > PollState::RefreshAbove) {
                Timer1->Tag = PollState::CountStart;
                QString wifi = QStringLiteral("WiFi ") + FieldValue(QString(FieldKeyText(Key::WifiSsid)));
                // A negative line number means the reply has no strength field; the network name
                // is then shown without a percentage.
                const int strength = FindField(QString(FieldKeyText(Key::WifiStrength)));
                if (strength >= 0)
                    wifi += QStringLiteral(" (") + FieldOf(MailboxLine(strength), 2) + QStringLiteral("%)");
                Label11->setText(wifi);
                if (Shown(GroupBox7))
                    ShowGas(*this, *device);
                // Only marks the group as due. QueueBatteryGroup clears the mark when it really
                // queues the request, so a request held up by another follow-up is tried again
                // with a later reply.
                Battery.groupDue = BatteryGroupDue();
            }

            ShowFieldValue(Label48, QStringLiteral("active_frequency_hz"), QStringLiteral("Hz"));
            ShowQualityLines();
            Label52->setText(FormatFixed(MiniValue(MiniChoice::NetSinceReference), 2) + QStringLiteral(" kWh"));

            // Asked once, so the telegram and the battery group act on the same answer. The
            // telegram is queued first, and QueueBatteryGroup steps back while a follow-up is
            // pending.
            const bool followUp = LivePush->followUpDue();
            // Sockets and batteries are picked by kind before the search for a phase voltage, so
            // for them that field is never looked for.
            if (ActiveKind() == Kind::Socket) {
                ShowSocketDetails(*this);
            } else if (ActiveKind() == Kind::Battery) {
                ShowBatteryReadings();
            } else if (FindField(QStringLiteral("active_voltage_l1_v")) >= 0) {
                ShowPhaseDetails();
            } else if (ActiveKind() == Kind::P1 && followUp) {
                // The phases' voltage and current come with the telegram,
                // fetched once this reply has been dispatched.
                QueueFollowUp(device->HTTP_IP() + QStringLiteral("api/v1/telegram"), CallType::Telegram, 0);
            }
            // The battery group's first showing waits for no pace.
            if (followUp || !Battery.groupShown)
                QueueBatteryGroup();
        }
        UpdateTrayToolTip(*this);
        MarkFreshness(true);
    }

    // Outside the test above on purpose: a reply of another type, or one without an active device,
    // still moves the counter and sets up the timer, so polling does not stall. The interval is
    // read from the box each time, which lets a changed value take effect here.
    Timer1->Tag += 1;
    Timer1->SetInterval(int(NumberBox11->Value()));
    UpdatePollTimer();
}
