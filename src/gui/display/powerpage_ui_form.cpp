// The live page "Actueel verbruik": power, tariff readings, phases, gas.
#include "app/formkit.h"
#include "app/mainform.h"

using namespace FormKit;

// Creates the widgets of the live page at fixed positions and stores them in the form's members,
// through which the other methods fill them later. Two local lambdas lay out the repeated blocks,
// one for the tariffs and one for the phases; they take the label members by reference, so a call
// also sets them. Positions inside a group box count from that box. The page has to be built
// before readings are handled, since FieldNumber and ShowTotals use CheckBox1 and the labels
// without a null check.
void TMainForm::BuildPowerPage()
{
    QWidget *p = Power;
    const QString export_hint = QStringLiteral("Teruglevering");
    const QString import_hint = QStringLiteral("Levering door energiebedrijf");

    // The question mark is more than a placeholder: RecoverAfterError compares this text with it.
    // While it stands and the poll timer is not tagged as connecting, a failure on the live page
    // calls PowerShow again instead of arming the 20-second timer.
    Label1 = Label(p, QStringLiteral("Label1"), QStringLiteral("?"), 10, 6, 180, 20);
    Label1->setFont(UiFont(14, true));
    // MarkFreshness leaves texts of six characters or fewer alone, so this placeholder never gets
    // a freshness mark.
    Label11 = Label(p, QStringLiteral("Label11"), QStringLiteral("?"), 196, 7, 200, 18);
    Label24 = Label(p, QStringLiteral("Label24"), QStringLiteral("-"), 400, 7, 150, 18);
    // ShowTotals works out the cost only while this label is shown.
    Label41 = Label(p, QStringLiteral("Label41"), QStringLiteral("€ 0,00"), 548, 7, 64, 18);
    Label41->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    GroupBox3 = Group(p, QStringLiteral("GroupBox3"), QStringLiteral("Totaal actief vermogen"), 8, 30,
                      292, 64);
    Label2 = Label(GroupBox3, QStringLiteral("Label2"), QStringLiteral("-"), 12, 22, 270, 34);
    Label2->setFont(UiFont(22, true));

    ActivityIndicator1 = new TActivityIndicator(QStringLiteral("ActivityIndicator1"), p);
    ActivityIndicator1->setGeometry(308, 65, 20, 20);

    // The names must come in the order of the label parameters, from exportCap to cost, and there
    // must be eight of them, because they are taken by index without a check on the length.
    auto tariff = [&](QGroupBox *g, TLabel *&exportCap, TLabel *&exportVal, TLabel *&importCap,
                      TLabel *&importVal, TLabel *&net, TLabel *&netCost, TLabel *&revenue,
                      TLabel *&cost, const QStringList &names) {
        exportCap = Label(g, names[0], QStringLiteral("Energie export"), 12, 16, 120, 14);
        exportCap->setFont(UiFont(11));
        exportCap->setToolTip(export_hint);
        exportVal = Label(g, names[1], QStringLiteral("-"), 12, 28, 180, 20);
        exportVal->setFont(UiFont(15, true));
        importCap = Label(g, names[2], QStringLiteral("Energie import"), 12, 60, 120, 14);
        importCap->setFont(UiFont(11));
        importCap->setToolTip(import_hint);
        importVal = Label(g, names[3], QStringLiteral("-"), 12, 73, 180, 20);
        importVal->setFont(UiFont(15, true));
        net = Label(g, names[4], QStringLiteral("-"), 12, 98, 180, 18);
        netCost = Label(g, names[5], QStringLiteral("€ 0,00"), 196, 98, 86, 18);
        revenue = Label(g, names[6], QStringLiteral("€ 0,00"), 196, 16, 86, 14);
        cost = Label(g, names[7], QStringLiteral("€ 0,00"), 196, 60, 86, 14);
        // The loop copies the pointers, so it has to follow the lines that create these three
        // labels.
        for (TLabel *l : {netCost, revenue, cost})
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        revenue->setToolTip(QStringLiteral("Opbrengst teruglevering"));
        cost->setToolTip(QStringLiteral("Kosten levering"));
        netCost->setToolTip(QStringLiteral("Netto kosten"));
    };

    GroupBox1 = Group(p, QStringLiteral("GroupBox1"), QStringLiteral("Meterstand Tarief 1"), 8, 100,
                      292, 122);
    // The order of the labels decides their meaning: the second is the export reading and the
    // fourth the import reading. ShowTotals relies on this when it takes Label3 as export and
    // Label4 as import.
    tariff(GroupBox1, Label8, Label3, Label9, Label4, Label22, Label39, Label43, Label45,
           {QStringLiteral("Label8"), QStringLiteral("Label3"), QStringLiteral("Label9"),
            QStringLiteral("Label4"), QStringLiteral("Label22"), QStringLiteral("Label39"),
            QStringLiteral("Label43"), QStringLiteral("Label45")});
    GroupBox2 = Group(p, QStringLiteral("GroupBox2"), QStringLiteral("Meterstand Tarief 2"), 8, 228,
                      292, 122);
    // The numbers run the other way here: Label15 is the export reading and Label13 the import
    // reading. Swapping them would turn the sign of this tariff's share in the totals.
    tariff(GroupBox2, Label16, Label15, Label14, Label13, Label23, Label38, Label44, Label46,
           {QStringLiteral("Label16"), QStringLiteral("Label15"), QStringLiteral("Label14"),
            QStringLiteral("Label13"), QStringLiteral("Label23"), QStringLiteral("Label38"),
            QStringLiteral("Label44"), QStringLiteral("Label46")});

    // A new check box is unchecked, so FieldNumber starts out subtracting the start readings of
    // the active device.
    CheckBox1 = new QCheckBox(QStringLiteral("Toon meterstanden"), p);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(10, 356, 200, 20);
    CheckBox1->setToolTip(QStringLiteral("Toon de meterstanden zelf in plaats van het verbruik sinds de startstanden"));

    const QString pfHint = QStringLiteral("Powerfactor Pf, Cos Φ");
    // Only the vertical position differs between the phases. A box is 78 high and the next starts
    // 82 lower, which leaves a gap of 4: 30 to 108, then 112 to 190, then 194 to 272. The box is
    // returned so that the caller can keep it; ShowPhaseDetails checks it to skip phases that are
    // not shown.
    auto phase = [&](const QString &group, const QString &caption, int y, TLabel *&power,
                     TLabel *&va, TLabel *&pf, const QString &pn, const QString &van,
                     const QString &pfn) {
        QGroupBox *g = Group(p, group, caption, 334, y, 278, 78);
        power = Label(g, pn, QStringLiteral("-"), 12, 22, 160, 22);
        power->setFont(UiFont(15, true));
        // The height of 36 leaves room for two lines, voltage above current.
        va = Label(g, van, QStringLiteral("236.0 V"), 184, 18, 86, 36);
        va->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Voltage and current stand on two lines when they do not fit on one.
        va->setWordWrap(true);
        // Starts empty, because there is no power factor until ShowPowerFactor has all three
        // quantities.
        pf = Label(g, pfn, QString(), 12, 50, 160, 18);
        pf->setToolTip(pfHint);
        return g;
    };
    GroupBox4 = phase(QStringLiteral("GroupBox4"), QStringLiteral("Fase 1 actief vermogen "), 30,
                      Label17, Label25, Label49, QStringLiteral("Label17"), QStringLiteral("Label25"),
                      QStringLiteral("Label49"));
    GroupBox5 = phase(QStringLiteral("GroupBox5"), QStringLiteral("Fase 2 actief vermogen "), 112,
                      Label18, Label26, Label50, QStringLiteral("Label18"), QStringLiteral("Label26"),
                      QStringLiteral("Label50"));
    GroupBox6 = phase(QStringLiteral("GroupBox6"), QStringLiteral("Fase 3 actief vermogen "), 194,
                      Label19, Label27, Label51, QStringLiteral("Label19"), QStringLiteral("Label27"),
                      QStringLiteral("Label51"));
    // The lambda gives all phases the same sample voltage, and only phase 1 keeps it. This must
    // follow the calls above, which set both pointers.
    Label26->setText(QString());
    Label27->setText(QString());

    // Ends at 276 + 74 = 350, level with the second tariff box at 228 + 122, so a change of height
    // in one column needs the same in the other.
    GroupBox7 = Group(p, QStringLiteral("GroupBox7"), QStringLiteral("Gasmeter"), 334, 276, 278, 74);
    Label20 = Label(GroupBox7, QStringLiteral("Label20"), QStringLiteral("-"), 12, 22, 160, 22);
    Label20->setFont(UiFont(15, true));
    Label21 = Label(GroupBox7, QStringLiteral("Label21"), QStringLiteral("-"), 12, 48, 170, 18);
    Label21->setToolTip(QStringLiteral("Datum/Tijd gasmeter stand update"));
    Label40 = Label(GroupBox7, QStringLiteral("Label40"), QStringLiteral("€ 0,00"), 184, 22, 86, 20);
    Label40->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label40->setToolTip(QStringLiteral("Kosten gas"));

    // The bottom row holds three labels, aligned left, centred and right. The last ends at 440 +
    // 172 = 612, the right edge of the phase boxes (334 + 278).
    Label48 = Label(p, QStringLiteral("Label48"), QString(), 10, 388, 140, 18);
    Label48->setToolTip(QStringLiteral("Netfrequentie"));
    Label52 = Label(p, QStringLiteral("Label52"), QString(), 200, 388, 220, 18);
    Label52->setAlignment(Qt::AlignCenter);
    Label47 = Label(p, QStringLiteral("Label47"), QString(), 440, 388, 172, 18);
    Label47->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Hints as designed: the reading labels take the captions' hints.
    Label8->setToolTip(export_hint);
    Label9->setToolTip(import_hint);

    // Copies the pointers as they are now, so it must come after all these labels have been
    // created. The captions Label8, Label9, Label14 and Label16 are left out, as their text is
    // fixed.
    ValueLabels = {Label1, Label2,  Label3,  Label4,  Label11, Label13, Label15, Label17,
                   Label18, Label19, Label20, Label21, Label22, Label23, Label24, Label25,
                   Label26, Label27, Label38, Label39, Label40, Label41, Label43, Label44,
                   Label45, Label46, Label47, Label48, Label49, Label50, Label51, Label52};
    BuildBatteryPanels();
}
