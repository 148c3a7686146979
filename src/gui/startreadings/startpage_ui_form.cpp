// The page "Start meterstanden": start readings, prices and their dates.
#include "app/formkit.h"
#include "app/icons.h"
#include "app/mainform.h"
#include "startreadings/startslots.h"
#include "store/device.h"

using namespace FormKit;

namespace {

TNumberBox *numberBox(QWidget *parent, const QString &name, int group, int decimals, int x, int y)
{
    auto *b = new TNumberBox(name, parent);
    b->setGeometry(x, y, 130, 24);
    // Readings with 3 decimals, prices with 5; the user's decimal separator
    // and never a thousands separator.
    b->setGroupSeparatorShown(false);
    b->setDecimals(decimals);
    // Negative values fit the range as well, so a start reading or a price below zero is not cut
    // off at 0.
    b->setRange(-1e9, 1e9);
    // The group, not the slot: NumberBox1Exit passes it to GroupDateLabel to find the date to
    // stamp. Price boxes carry it too, so an edited price also renews the group's date.
    b->Tag = group;
    return b;
}

TSpeedButton *takeButton(QWidget *parent, const QString &name, int tag, int x, int y)
{
    auto *b = new TSpeedButton(name, parent);
    b->setGeometry(x, y, 28, 26);
    b->setIcon(Icons::Sharp(Icons::PenEdit));
    b->setToolTip(QStringLiteral("Huidige meterstand gebruiken"));
    // SpeedButton1Click sends this group along with the request as a quint32, so it must not be
    // negative.
    b->Tag = tag;
    return b;
}

TLabel *dateLabel(QWidget *parent, const QString &name, int slot, int x, int y)
{
    TLabel *l = Label(parent, name, QString(), x, y, 170, 18);
    // Here the Tag is a slot in the device's Offset, unlike the group in the boxes and buttons.
    // StampSlotDate writes to that slot, ShowSlotDate asks for its time stamp and Label32Click
    // opens the calendar on it; a group number here would address the wrong entry.
    l->Tag = slot;
    l->setCursor(Qt::PointingHandCursor);
    l->setToolTip(QStringLiteral("Klik om de datum te wijzigen"));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0x1f, 0x5f, 0xa8));
    l->setPalette(pal);
    // Without a date there is no text to click on; ShowSlotDate shows the label once the slot
    // gives a non-empty text.
    l->hide();
    return l;
}

} // namespace

// Creates the controls and stores them in the form's members. The page's other methods use those
// pointers unchecked, so this has to run before TabSheet2Show.
void TMainForm::BuildStartReadingsPage()
{
    QWidget *p = TabSheet2;
    const QString export_hint = QStringLiteral("Teruglevering");
    const QString import_hint = QStringLiteral("Levering door energiebedrijf");

    // The references to pointers let one lambda fill the members of either tariff. The names are
    // taken by position: captions for export, import and price (0 to 2), reading boxes (3, 4),
    // price boxes (5, 6), date label (7) and button (8). A name list in another order would give
    // controls the wrong object names.
    auto tariffGroup = [&](const QString &name, const QString &caption, int y, int group,
                           const QStringList &names, TLabel *&expCap, TLabel *&impCap,
                           TLabel *&priceCap, TNumberBox *&exp, TNumberBox *&imp,
                           TNumberBox *&expPrice, TNumberBox *&impPrice, TLabel *&date,
                           int dateSlot, TSpeedButton *&take) {
        QGroupBox *g = Group(p, name, caption, 8, y, 604, 112);
        // Group 0 gives Label56 and group 1 gives Label58, which stay clear of Label55 and Label60
        // in the gas group.
        Label(g, QStringLiteral("Label%1").arg(56 + group * 2), QStringLiteral("Meterstand kWh"),
              128, 18, 130, 16)
            ->setFont(UiFont(11));
        priceCap = Label(g, names[2], QStringLiteral("Prijs per kWh (€)"), 272, 18, 130, 16);
        priceCap->setFont(UiFont(11));
        expCap = Label(g, names[0], QStringLiteral("Teruglevering"), 12, 40, 110, 20);
        impCap = Label(g, names[1], QStringLiteral("Levering"), 12, 74, 110, 20);
        expCap->setToolTip(export_hint);
        impCap->setToolTip(import_hint);
        // Qt's default tab order follows creation, so the focus goes down both readings before it
        // reaches the prices.
        exp = numberBox(g, names[3], group, 3, 126, 38);
        imp = numberBox(g, names[4], group, 3, 126, 72);
        expPrice = numberBox(g, names[5], group, 5, 270, 38);
        impPrice = numberBox(g, names[6], group, 5, 270, 72);
        date = dateLabel(g, names[7], dateSlot, 420, 42);
        take = takeButton(g, names[8], group, 566, 38);
        return g;
    };

    GroupBox8 = tariffGroup(QStringLiteral("GroupBox8"), QStringLiteral("Offset Tarief 1 kWh meter"),
                            8, StartGroup::Tariff1,
                            {QStringLiteral("Label28"), QStringLiteral("Label29"),
                             QStringLiteral("Label35"), QStringLiteral("NumberBox1"),
                             QStringLiteral("NumberBox2"), QStringLiteral("NumberBox6"),
                             QStringLiteral("NumberBox7"), QStringLiteral("Label32"),
                             QStringLiteral("SpeedButton1")},
                            Label28, Label29, Label35, NumberBox1, NumberBox2, NumberBox6,
                            NumberBox7, Label32, Slot::DateT1, SpeedButton1);
    // The first group ends at 8 + 112 = 120, so y 126 leaves a gap of 6 pixels. This one ends at
    // 238 and the gas group starts at 244, with the same gap.
    GroupBox9 = tariffGroup(QStringLiteral("GroupBox9"), QStringLiteral("Offset Tarief 2 kWh meter"),
                            126, StartGroup::Tariff2,
                            {QStringLiteral("Label30"), QStringLiteral("Label31"),
                             QStringLiteral("Label36"), QStringLiteral("NumberBox3"),
                             QStringLiteral("NumberBox4"), QStringLiteral("NumberBox8"),
                             QStringLiteral("NumberBox9"), QStringLiteral("Label33"),
                             QStringLiteral("SpeedButton2")},
                            Label30, Label31, Label36, NumberBox3, NumberBox4, NumberBox8,
                            NumberBox9, Label33, Slot::DateT2, SpeedButton2);

    // Built by hand because gas has a single reading and a single price, where the tariff lambda
    // makes two of each.
    GroupBox10 = Group(p, QStringLiteral("GroupBox10"), QStringLiteral("Offset Gasmeter M³"), 8, 244,
                       604, 82);
    Label(GroupBox10, QStringLiteral("Label60"), QStringLiteral("Meterstand M³"), 128, 18, 130, 16)
        ->setFont(UiFont(11));
    Label37 = Label(GroupBox10, QStringLiteral("Label37"), QStringLiteral("Prijs per M³ (€)"), 272,
                    18, 130, 16);
    Label37->setFont(UiFont(11));
    Label(GroupBox10, QStringLiteral("Label55"), QStringLiteral("Gasmeter"), 12, 40, 110, 20);
    NumberBox5 = numberBox(GroupBox10, QStringLiteral("NumberBox5"), StartGroup::Gas, 3, 126, 38);
    NumberBox10 = numberBox(GroupBox10, QStringLiteral("NumberBox10"), StartGroup::Gas, 5, 270, 38);
    Label34 = dateLabel(GroupBox10, QStringLiteral("Label34"), Slot::GasDate, 420, 42);
    SpeedButton3 = takeButton(GroupBox10, QStringLiteral("SpeedButton3"), StartGroup::Gas, 566, 38);

    Button7 = Button(p, QStringLiteral("Button7"), QStringLiteral("Bewaar Gegevens"), 452, 340, 160,
                     32);
    Button7->setIcon(Icons::Sharp(Icons::Checkmark));
    // NumberBox1ChangeValue enables the button on an edit; TabSheet2Show and Button7Click disable
    // it again.
    Button7->setEnabled(false);
}
