// The page "Instellingen": devices, poll interval, display options, mini
// display, documentation link and the diagnostic dumps.
#include "app/formkit.h"
#include "app/icons.h"
#include "app/mainform.h"

#include <QFontDatabase>

using namespace FormKit;

// Creates the controls at fixed positions as children of Instellingen, which must exist already.
// No signals are connected here, and InstellingenShow later replaces several of the starting
// values and enabled states.
void TMainForm::BuildSettingsPage()
{
    QWidget *p = Instellingen;

    Label10 = Label(p, QStringLiteral("Label10"), QStringLiteral("IPv4 Adres"), 10, 8, 120, 16);
    MaskEdit1 = new QLineEdit(p);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setGeometry(8, 26, 136, 26);
    // Four groups of up to three digits with fixed dots; open places read as blanks.
    MaskEdit1->setInputMask(QStringLiteral("000.000.000.000;_"));
    // Four groups of three digits and three dots: 12 + 3 = 15.
    MaskEdit1->setMaxLength(15);
    // Three blanks for each group, so the dots fall on the fixed places of the mask.
    MaskEdit1->setText(QStringLiteral("   .   .   .   "));
    MaskEdit1->setToolTip(QStringLiteral("IPv4 adres van het apparaat"));
    Button4 = Button(p, QStringLiteral("Button4"), QStringLiteral("Apparaat toevoegen"), 150, 25, 160,
                     28);
    Button4->setIcon(Icons::Sharp(Icons::Add));
    // Starts disabled, while the address field is still blank.
    Button4->setEnabled(false);
    Button5 = Button(p, QStringLiteral("Button5"), QStringLiteral("Scan LAN"), 316, 25, 80, 28);

    Label12 = Label(p, QStringLiteral("Label12"), QStringLiteral("Gebruik apparaat:"), 10, 62, 160, 16);
    ComboBox1 = new QComboBox(p);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The box ends at 8 + 352 = 360; the delete button follows at 366 and ends at 394, the right
    // edge of the option list below.
    ComboBox1->setGeometry(8, 80, 352, 26);
    SpeedButton4 = new TSpeedButton(QStringLiteral("SpeedButton4"), p);
    SpeedButton4->setGeometry(366, 79, 28, 28);
    SpeedButton4->setIcon(Icons::Sharp(Icons::Delete));
    SpeedButton4->setToolTip(QStringLiteral("Verwijder apparaat"));
    SpeedButton4->setEnabled(false);

    Label42 = Label(p, QStringLiteral("Label42"), QStringLiteral("Data update interval (msec): "), 10,
                    118, 190, 18);
    NumberBox11 = new TNumberBox(QStringLiteral("NumberBox11"), p);
    NumberBox11->setGeometry(200, 114, 90, 26);
    NumberBox11->setDecimals(0);
    // In milliseconds, as the label says: from half a second to a minute and a half, starting at
    // two seconds.
    NumberBox11->setRange(500, 90000);
    NumberBox11->SetValue(2000);

    // Starts empty. The position of an item is its bit number in CheckListBox1ClickCheck, so
    // reordering items would change the meaning of option masks already saved.
    CheckListBox1 = new QListWidget(p);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setGeometry(8, 148, 386, 106);
    CheckListBox1->setToolTip(QStringLiteral("Weergave opties van het apparaat"));

    GroupBox11 = Group(p, QStringLiteral("GroupBox11"), QStringLiteral("Mini display"), 404, 56, 208,
                       120);
    GroupBox11->setToolTip(QStringLiteral("Minimaliseer het hoofdvenster"));
    // Children of the group box, so their coordinates count from its corner and not from the
    // page's.
    ComboBox2 = new QComboBox(GroupBox11);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setGeometry(10, 24, 188, 26);
    ComboBox2->addItems({QStringLiteral("Totaal verbruik kWh"),
                         QStringLiteral("kWh sinds programma start"),
                         QStringLiteral("kWh Export sinds programma start"),
                         QStringLiteral("kWh Import sinds programma start")});
    ComboBox2->setCurrentIndex(0);
    TrackBar2 = new QSlider(Qt::Horizontal, GroupBox11);
    TrackBar2->setObjectName(QStringLiteral("TrackBar2"));
    TrackBar2->setGeometry(8, 56, 192, 30);
    // The slider stands for MonForm's AlphaBlendValue. It stops at 5 instead of 0, so the mini
    // display cannot be made wholly invisible from here.
    TrackBar2->setRange(5, 255);
    TrackBar2->setTickInterval(16);
    TrackBar2->setTickPosition(QSlider::TicksBelow);
    // Only a starting value; InstellingenShow sets the slider to the actual one.
    TrackBar2->setValue(10);
    Label53 = Label(GroupBox11, QStringLiteral("Label53"), QStringLiteral("◀ Doorzichtig"), 10, 92, 94,
                    16);
    Label54 = Label(GroupBox11, QStringLiteral("Label54"), QStringLiteral("Ondoorzichtig ▶"), 100, 92,
                    98, 16);
    // Aligned right, the text ends at 100 + 98 = 198, as far from the group's right edge as
    // Label53 is from the left.
    Label54->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label53->setFont(UiFont(11));
    Label54->setFont(UiFont(11));

    LinkLabel1 = new QLabel(p);
    LinkLabel1->setObjectName(QStringLiteral("LinkLabel1"));
    LinkLabel1->setGeometry(412, 186, 200, 18);
    LinkLabel1->setTextFormat(Qt::RichText);
    LinkLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label must not open the link itself: "doc" in its text is only a dummy target.
    // LinkLabel1LinkClick opens DocumentationUrl instead.
    LinkLabel1->setOpenExternalLinks(false);
    LinkLabel1->setText(QStringLiteral("<a href=\"doc\">HomeWizard Energy API</a>"));

    // Below the link, in the free corner above the dump buttons.
    CheckBoxAutostart = new QCheckBox(QStringLiteral("Start bij aanmelden"), p);
    CheckBoxAutostart->setObjectName(QStringLiteral("CheckBoxAutostart"));
    CheckBoxAutostart->setGeometry(412, 222, 200, 22);
    CheckBoxAutostart->setToolTip(
        QStringLiteral("Start Wattwacht geminimaliseerd wanneer je je aanmeldt"));

    // The links to other systems, in the free corner right of the scan.
    ButtonLinks = Button(p, QStringLiteral("ButtonLinks"), QStringLiteral("Koppelingen …"), 404, 25,
                         208, 28);
    ButtonLinks->setToolTip(QStringLiteral("Metingen doorgeven aan MQTT / Home Assistant"));
    LinksStatus = new QLabel(p);
    LinksStatus->setObjectName(QStringLiteral("LinksStatus"));
    // Fits exactly between its neighbours: the link ends at 186 + 18 = 204, and this line ends at
    // 220, just above the autostart box at 222.
    LinksStatus->setGeometry(412, 204, 200, 16);
    LinksStatus->setFont(UiFont(11));

    Memo1 = new QPlainTextEdit(p);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 262, 440, 142);
    // Each line of a reply stays one line in the memo; long ones scroll sideways.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The user can edit or clear the text. AppendMemoLines copes with both, as it looks at the
    // document's present content and adds at its end.
    Memo1->setReadOnly(false);

    // The buttons are 29 apart, 26 high with a gap of 3. The last ends at 378 + 26 = 404, level
    // with the memo's bottom at 262 + 142, so another button needs a new division of the column.
    const int bx = 456, bw = 156, bh = 26;
    Button1 = Button(p, QStringLiteral("Button1"), QStringLiteral("Basis info"), bx, 262, bw, bh);
    Button3 = Button(p, QStringLiteral("Button3"), QStringLiteral("Data"), bx, 291, bw, bh);
    Button2 = Button(p, QStringLiteral("Button2"), QStringLiteral("SKT status"), bx, 320, bw, bh);
    Button6 = Button(p, QStringLiteral("Button6"), QStringLiteral("P1 telegram"), bx, 349, bw, bh);
    Button8 = Button(p, QStringLiteral("Button8"), QStringLiteral("Indentify"), bx, 378, bw, bh);
    Button8->setToolTip(QStringLiteral("Status lampje knipperd even"));
    // These need a device, and InstellingenShow enables the ones that suit it. Button1 stays
    // enabled because its handler writes the version lines even without a device.
    for (QPushButton *b : {Button3, Button2, Button6, Button8})
        b->setEnabled(false);
}
