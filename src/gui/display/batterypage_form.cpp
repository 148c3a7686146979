// What the live page shows on top of its design: the Plug-In Battery's
// readings from its data reply, the battery group of a meter on the second
// API, read from /api/batteries now and then and switched to another mode on
// request, and the capacity and quality lines.
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>

#include "apiv2/batterygroup.h"
#include "app/mainform.h"
#include "app/messages.h"
#include "gui/apiv2/shownpush.h"
#include "gui/display/batterygroupdialog.h"
#include "display/batterygroupplace.h"
#include "display/batteryreadings.h"
#include "display/qualitytexts.h"
#include "engine/mailbox.h"
#include "store/catalogue.h"
#include "store/device.h"

namespace {

bool ControlsBatteries(int kind)
{
    return kind == Kind::P1 || kind == Kind::KWH1 || kind == Kind::KWH3;
}

} // namespace

QString TMainForm::BatteriesUrl() const
{
    const TAdevice *device = ActiveDevice();
    return device ? device->HTTP_IP() + QStringLiteral("api/batteries") : QString();
}

void TMainForm::ArrangeExtraPanels(int kind, const QString &apiVersion)
{
    TBatteryPanels &b = Battery;
    const bool battery = kind == Kind::Battery;
    if (battery != b.batteryPage) {
        // The battery's page leaves out the tariff group, the phase and the
        // start-readings choice, which it has no readings for; another
        // device gets them back as designed.
        GroupBox1->setVisible(!battery);
        GroupBox4->setVisible(!battery);
        Label48->setVisible(!battery);
        Label52->setVisible(!battery);
        b.batteryPage = battery;
    }
    b.box->setVisible(battery);
    b.capacity->hide();
    b.quality->hide();
    if (battery) {
        CheckBox1->hide();
        for (TLabel *l : {b.flow, b.charge, b.cycles, b.charged, b.discharged, b.voltage, b.current, b.frequency})
            l->setText(QStringLiteral("-"));
        b.bar->setValue(0);
    }
    // The second API reports versions "2.x.y"; the first says "v1".
    b.secondApi = apiVersion.startsWith(u'2') || IsSecondApiDevice(ActiveDevice());
    // The second API lists the product's name first, not second as the
    // first API does: the name line takes it by its key.
    if (b.secondApi) {
        const QString name = FieldValue(QStringLiteral("product_name"));
        if (!name.isEmpty())
            Label1->setText(name);
    }
    b.groupAsked = ControlsBatteries(kind) && b.secondApi;
    b.groupDue = false;
    b.groupShown = false;
    HideBatteryGroup();
}

void TMainForm::ShowBatteryReadings()
{
    if (!ResultMailbox)
        return;
    TBatteryPanels &b = Battery;
    const BatteryTexts t = BatteryReadingTexts(ResultMailbox->Lines());
    b.flow->setText(t.flow);
    b.charge->setText(t.charge);
    b.bar->setValue(qMax(0, t.chargePercent));
    b.cycles->setText(t.cycles);
    b.charged->setText(t.charged);
    b.discharged->setText(t.discharged);
    b.voltage->setText(t.voltage);
    b.current->setText(t.current);
    b.frequency->setText(t.frequency);
    Label48->hide();
    Label52->hide();
}

void TMainForm::ShowQualityLines()
{
    if (!ResultMailbox)
        return;
    const QualityTexts t = QualityLines(ResultMailbox->Lines());
    Battery.capacity->setText(t.capacity);
    Battery.capacity->setVisible(!t.capacity.isEmpty());
    Battery.quality->setText(t.quality);
    Battery.quality->setVisible(!t.quality.isEmpty());
}

bool TMainForm::BatteryGroupDue() const
{
    return Battery.groupAsked && ActiveDevice();
}

void TMainForm::QueueBatteryGroup()
{
    // While the push link brings the group's changes it is not asked for.
    if (!Battery.groupDue || m_followUp || !BatteryGroupDue() || LivePush->batteriesPushed())
        return;
    Battery.groupDue = false;
    QueueFollowUp(BatteriesUrl(), CallType::Batteries, 0);
}

void TMainForm::ShowBatteryGroup(const QByteArray &reply)
{
    TBatteryPanels &b = Battery;
    const BatteryGroupPlace place =
        PlaceForBatteryGroup(Shown(GroupBox7) || Shown(GroupBox10), Shown(GroupBox2));
    if (b.groupShown && reply == b.shownGroupReply && int(place) == b.shownGroupPlace)
        return;
    const ApiV2::BatteryGroup group = ApiV2::ParseBatteryGroup(reply);
    if (!group.valid) {
        HideBatteryGroup();
        return;
    }
    const QList<QString> lines = ApiV2::BatteryGroupLines(group);
    for (size_t i = 0; i < b.groupLines.size(); ++i)
        b.groupLines[i]->setText(lines.value(qsizetype(i)));
    if (!b.groupShown) {
        const int current = b.mode->findData(int(group.mode));
        if (current >= 0)
            b.mode->setCurrentIndex(current);
    }
    b.dialog->showGroup(lines, group.mode);
    const QString hint = BatteryGroupHint(lines);
    if (b.more->toolTip() != hint)
        b.more->setToolTip(hint);
    if (place == BatteryGroupPlace::Compact) {
        b.group->hide();
        b.more->show();
    } else {
        b.more->hide();
        b.dialog->hide();
        b.group->move(BatteryGroupRect(place).topLeft());
        b.group->show();
    }
    b.groupShown = true;
    b.shownGroupReply = reply;
    b.shownGroupPlace = int(place);
}

void TMainForm::HideBatteryGroup()
{
    Battery.shownGroupReply.clear();
    Battery.group->hide();
    Battery.more->hide();
    Battery.dialog->hide();
}

void TMainForm::BatteryGroupButtonClick()
{
    TBatteryGroupDialog *dialog = Battery.dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TMainForm::BatteriesMissing()
{
    // A meter without batteries says so once: it is not asked again.
    Battery.groupAsked = false;
    HideBatteryGroup();
}

void TMainForm::BatteryModeButtonClick()
{
    ChangeBatteryMode(ApiV2::BatteryMode(Battery.mode->currentData().toInt()), this);
}

void TMainForm::ChangeBatteryMode(ApiV2::BatteryMode mode, QWidget *owner)
{
    if (!ActieOK || !Battery.groupAsked)
        return;
    const QString question =
        QStringLiteral("De batterijen in de modus \"%1\" zetten?").arg(ApiV2::BatteryModeText(mode));
    if (!Messages::AskYesNo(owner, QStringLiteral("Batterijen"), question))
        return;
    Timer1->SetEnabled(false);
    ActieOK = false;
    QByteArray answer;
    if (Putstate(BatteriesUrl(), QString::fromLatin1(ApiV2::BatteryModeBody(mode)), false, {}, &answer)) {
        // The meter answers with the whole group as it now stands.
        ShowBatteryGroup(answer);
    } else {
        Notify(QStringLiteral("Batterij opdracht mislukt!"), 0);
    }
    ActieOK = true;
    UpdatePollTimer();
}
