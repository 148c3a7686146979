// The battery panels of the live page "Actueel verbruik", built on top of
// the designed page and hidden until a device has batteries.
#include <QComboBox>
#include <QProgressBar>

#include "apiv2/batterygroup.h"
#include "app/formkit.h"
#include "app/mainform.h"
#include "gui/display/batterygroupdialog.h"
#include "display/batterygroupplace.h"

using namespace FormKit;

namespace {

// The Plug-In Battery's box takes the place of the tariff groups.
constexpr int BoxX = 8, BoxY = 100, BoxW = 292, BoxH = 250;

// Caption and value sit side by side: the caption runs from x 12 to 132, the value from 132 to
// 280. Only the value label is returned, since the caption never changes; it gets the same object
// name with "Caption" added.
TLabel *Row(QWidget *box, const QString &name, const QString &caption, int y)
{
    Label(box, name + QStringLiteral("Caption"), caption, 12, y, 120, 18);
    TLabel *value = Label(box, name, QStringLiteral("-"), 132, y, 148, 18);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return value;
}

} // namespace

// Must run once, before the first basic info or data reply is shown: ArrangeExtraPanels,
// ShowQualityLines and the other users of Battery follow these pointers without a null check. The
// widgets get a parent here, so Qt deletes them with the window.
void TMainForm::BuildBatteryPanels()
{
    QWidget *p = Power;
    TBatteryPanels &b = Battery;

    b.box = Group(p, QStringLiteral("BatteryBox"), QStringLiteral("Thuisbatterij"), BoxX, BoxY, BoxW, BoxH);
    b.flow = Label(b.box, QStringLiteral("BatteryFlow"), QStringLiteral("-"), 12, 20, 270, 22);
    b.flow->setFont(UiFont(15, true));
    b.flow->setToolTip(QStringLiteral("Laden: de batterij neemt vermogen op; ontladen: de batterij levert"));
    b.bar = new QProgressBar(b.box);
    b.bar->setObjectName(QStringLiteral("BatteryChargeBar"));
    b.bar->setGeometry(12, 48, 180, 18);
    // The bar takes a percentage. ShowBatteryReadings raises a negative percentage to 0 before
    // setting it, because QProgressBar ignores values outside its range and would keep the old
    // one.
    b.bar->setRange(0, 100);
    b.bar->setValue(0);
    b.bar->setTextVisible(false);
    // Ends at x 280, like the values made by Row, so the figures share one right edge.
    b.charge = Label(b.box, QStringLiteral("BatteryCharge"), QStringLiteral("-"), 196, 48, 84, 18);
    b.charge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    b.charge->setToolTip(QStringLiteral("Laadtoestand"));
    b.cycles = Row(b.box, QStringLiteral("BatteryCycles"), QStringLiteral("Laadcycli"), 78);
    b.charged = Row(b.box, QStringLiteral("BatteryCharged"), QStringLiteral("Energie geladen"), 102);
    b.discharged = Row(b.box, QStringLiteral("BatteryDischarged"), QStringLiteral("Energie ontladen"), 126);
    b.voltage = Row(b.box, QStringLiteral("BatteryVoltage"), QStringLiteral("Spanning"), 158);
    b.current = Row(b.box, QStringLiteral("BatteryCurrent"), QStringLiteral("Stroom"), 182);
    b.frequency = Row(b.box, QStringLiteral("BatteryFrequency"), QStringLiteral("Netfrequentie"), 206);
    b.box->hide();

    // The box is built at the place of the gas group, but ShowBatteryGroup moves its top left
    // corner for each place it chooses. Only the position follows; the size stays as set here.
    const QRect groupRect = BatteryGroupRect(BatteryGroupPlace::GasGroup);
    b.group = Group(p, QStringLiteral("BatteryGroupBox"), QStringLiteral("Batterijen"), groupRect.x(),
                    groupRect.y(), groupRect.width(), groupRect.height());
    // The mode beside the choice of a new one; the batteries' power and the
    // permissions on a line each.
    for (size_t i = 0; i < b.groupLines.size(); ++i) {
        // The lines start at y 16, 34 and 52. The first is 114 wide and ends at x 126, leaving
        // room for the combo box from 128 to 242 and the button from 244 to 274; the other two run
        // on to 270.
        b.groupLines[i] = Label(b.group, QStringLiteral("BatteryGroupLine%1").arg(i + 1), QString(), 12,
                                16 + int(i) * 18, i == 0 ? 114 : 258, 18);
    }
    b.groupLines[0]->setFont(UiFont(12, true));
    b.mode = new QComboBox(b.group);
    b.mode->setObjectName(QStringLiteral("BatteryModeCombo"));
    b.mode->setGeometry(128, 14, 114, 20);
    b.mode->setFont(UiFont(11));
    b.mode->setToolTip(QStringLiteral("Nieuwe modus van de batterijen"));
    // The mode travels as the item data: BatteryModeButtonClick reads it back and ShowBatteryGroup
    // finds the current mode by it.
    for (const ApiV2::BatteryMode mode : ApiV2::ChoosableBatteryModes())
        b.mode->addItem(ApiV2::BatteryModeText(mode), int(mode));
    b.apply = Button(b.group, QStringLiteral("BatteryModeButton"), QStringLiteral("Zet"), 244, 14, 30, 20);
    b.apply->setToolTip(QStringLiteral("Zet de batterijen in de gekozen modus"));
    connect(b.apply, &QPushButton::clicked, this, &TMainForm::BatteryModeButtonClick);
    b.group->hide();

    // The group on a page that has no room for its box.
    const QRect moreRect = BatteryGroupRect(BatteryGroupPlace::Compact);
    b.more = Button(p, QStringLiteral("BatteryGroupButton"), BatteryGroupButtonText(), moreRect.x(), moreRect.y(),
                    moreRect.width(), moreRect.height());
    b.more->setFont(UiFont(11));
    connect(b.more, &QPushButton::clicked, this, &TMainForm::BatteryGroupButtonClick);
    b.more->hide();
    // A dialog made with a parent stays hidden until show() is called, so it needs no hide() here.
    // It fills its own list of modes.
    b.dialog = new TBatteryGroupDialog(this);
    // Both ways to change the mode end in ChangeBatteryMode, but from here the dialog is passed as
    // owner, so the question appears over the dialog and not over the main window.
    connect(b.dialog, &TBatteryGroupDialog::modeChosen, this,
            [this](ApiV2::BatteryMode mode) { ChangeBatteryMode(mode, Battery.dialog); });

    // Below the right column, above the bottom line.
    b.capacity = Label(p, QStringLiteral("CapacityLine"), QString(), 334, 354, 278, 16);
    b.capacity->setToolTip(QStringLiteral(
        "Gemiddeld vermogen van het lopende kwartier en de hoogste kwartierpiek van deze maand (capaciteitstarief)"));
    b.quality = Label(p, QStringLiteral("QualityLine"), QString(), 334, 370, 278, 16);
    b.quality->setToolTip(
        QStringLiteral("Arbeidsfactor; spanningsdips en -pieken per fase; stroomuitval (alle, lange)"));
    // Both stay hidden until ShowQualityLines has a text for them, each on its own.
    for (TLabel *l : {b.capacity, b.quality}) {
        l->setFont(UiFont(11));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->hide();
    }

    // This comes last because it copies the pointers: a label added before it was created would
    // enter the list as null. The captions are left out.
    for (TLabel *l : {b.flow, b.charge, b.cycles, b.charged, b.discharged, b.voltage, b.current, b.frequency,
                      b.groupLines[0], b.groupLines[1], b.groupLines[2], b.capacity, b.quality})
        ValueLabels.append(l);
}
