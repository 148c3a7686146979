// Keyboard access and names for assistive technology: Alt with a letter
// opens each page and presses the main buttons, and the controls that show
// no text (the switches, the icon buttons, the arrows, the sliders) carry a
// name a screen reader can say. The shown texts stay as designed: the keys
// are set beside them, not as "&" in the texts.
#include <QShortcut>

#include "app/mainform.h"
#include "gui/history/historyview_ui.h"

namespace {

// The letter of each page's title that opens it.
struct PageKey
{
    TMainForm::Page page;
    Qt::Key key;
};
constexpr PageKey PageKeys[] = {
    {TMainForm::LivePage, Qt::Key_A},          // Actueel verbruik
    {TMainForm::SocketPage, Qt::Key_S},        // Switch Status
    {TMainForm::StartReadingsPage, Qt::Key_M}, // Start meterstanden
    {TMainForm::SettingsPage, Qt::Key_I},      // Instellingen
    {TMainForm::HistoryPage, Qt::Key_G},       // Geschiedenis
    {TMainForm::OverviewPage, Qt::Key_O},      // Overzicht
};

QKeySequence AltKey(Qt::Key key)
{
    return QKeySequence(QKeyCombination(Qt::AltModifier, key));
}

void Name(QWidget *widget, const QString &name, const QString &description = QString())
{
    widget->setAccessibleName(name);
    if (!description.isEmpty())
        widget->setAccessibleDescription(description);
}

} // namespace

void TMainForm::SetUpKeyAccess()
{
    for (const PageKey &p : PageKeys) {
        auto *shortcut = new QShortcut(AltKey(p.key), this);
        shortcut->setObjectName(QStringLiteral("PageKey%1").arg(int(p.page)));
        connect(shortcut, &QShortcut::activated, this, [this, page = p.page] {
            // A page that is off for this device stays closed, as its tab does.
            if (PageControl1->isTabEnabled(page))
                PageControl1->setCurrentIndex(page);
        });
    }

    // The main buttons; a button answers only while its page is in front.
    Button4->setShortcut(AltKey(Qt::Key_T));     // Apparaat toevoegen
    Button5->setShortcut(AltKey(Qt::Key_L));     // Scan LAN
    ButtonLinks->setShortcut(AltKey(Qt::Key_K)); // Koppelingen …
    Button7->setShortcut(AltKey(Qt::Key_B));     // Bewaar Gegevens
    HistoryView->ExportButton->setShortcut(AltKey(Qt::Key_E));  // Exporteer CSV…
    HistoryView->EnlargeButton->setShortcut(AltKey(Qt::Key_V)); // Vergroot…

    Name(ToggleSwitch1, QStringLiteral("Power"), QStringLiteral("Zet de energiestekker aan of uit"));
    Name(ToggleSwitch2, QStringLiteral("Schakelslot"),
         QStringLiteral("Vergrendelt de schakelaar van de energiestekker"));
    Name(TrackBar1, QStringLiteral("Helderheid van het statuslampje"));
    Name(TrackBar2, QStringLiteral("Doorzichtigheid van het mini display"));
    Name(SpeedButton4, QStringLiteral("Verwijder apparaat"));
    const std::pair<TSpeedButton *, QGroupBox *> takeButtons[] = {
        {SpeedButton1, GroupBox8}, {SpeedButton2, GroupBox9}, {SpeedButton3, GroupBox10}};
    for (const auto &[button, group] : takeButtons)
        Name(button, QStringLiteral("Huidige meterstand gebruiken: ") + group->title());
    Name(HistoryView->PrevButton, QStringLiteral("Vorige periode"));
    Name(HistoryView->NextButton, QStringLiteral("Volgende periode"));
}
