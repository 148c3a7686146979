/*
 * Draws the household page: the balance's figures at the top, a scrolling grid of device tiles in
 * the middle and the alert switches below. SetBalance, SetTiles and SetAlertSwitches each take a
 * full new state. SetTiles brings the number of tiles in line with its entries, hands each tile
 * its texts and lets Reflow place them; a resize calls Reflow too. A tile does not know its place
 * in the list: the page turns its signals into ones that carry an index. The figures sit in one
 * hash keyed by caption, which ties the labels to the texts that arrive.
 */
#include "gui/overview/overview_ui.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/contrast.h"
#include "app/formkit.h"
#include "gui/display/powercolor.h"

namespace {

// Both the gap between tiles and the margin around them; Reflow's sum counts on that.
constexpr int TileSpacing = 6;
constexpr int TileMargin = 8;
constexpr int PowerPixels = 18;
constexpr int TextPixels = 12;
constexpr int NamePixels = 13;
// Room between the balance's columns.
constexpr int FigureGap = 24;

const QString EditText = QStringLiteral("Naam en rol…");

// The figures of the balance: the rows of "Nu" and of "Vandaag".
const char *const NowFigures[] = {"Net", "Opwek", "Batterij", "Huis", "Kwartier"};
// The order is the layout: the constructor puts even places in the left pair of columns and odd
// ones in the right. The names are also the keys of m_figures, so they must equal the names
// BalanceTextsOf gives. They are read as Latin-1, so keep them plain ASCII.
const char *const TodayFigures[] = {"Verbruikt", "Zelfvoorzienend", "Opgewekt",
                                    "Eigen gebruik", "Afgenomen",    "Teruggeleverd"};

// Without text interaction a label leaves mouse events unhandled, so a click on it still reaches
// the tile's mouseReleaseEvent.
QLabel *TileLabel(QWidget *parent, const QString &name, int pixels, bool bold)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(FormKit::UiFont(pixels, bold));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

DeviceTile::DeviceTile(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::PointingHandCursor);
    // Reflow reckons the columns from this same width, so a tile must not grow with its texts.
    setFixedWidth(HouseholdOverview::TileWidth);
    NameLabel = TileLabel(this, QStringLiteral("TileName"), NamePixels, true);
    NameLabel->setWordWrap(false);
    PowerLabel = TileLabel(this, QStringLiteral("TilePower"), PowerPixels, true);
    TodayLabel = TileLabel(this, QStringLiteral("TileToday"), TextPixels, false);
    TodayLabel->setWordWrap(true);
    StateLabel = TileLabel(this, QStringLiteral("TileState"), TextPixels, false);
    EditButton = new QToolButton(this);
    EditButton->setObjectName(QStringLiteral("TileEdit"));
    EditButton->setText(QStringLiteral("…"));
    EditButton->setToolTip(EditText);
    EditButton->setAccessibleName(EditText);
    EditButton->setAutoRaise(true);
    // Sets the button apart from the tile, whose pointing hand it would otherwise inherit.
    EditButton->setCursor(Qt::ArrowCursor);
    connect(EditButton, &QToolButton::clicked, this, &DeviceTile::EditRequested);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(NameLabel, 1);
    head->addWidget(EditButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(TileMargin, TileMargin / 2, TileMargin / 2, TileMargin);
    layout->setSpacing(2);
    layout->addLayout(head);
    layout->addWidget(PowerLabel);
    layout->addWidget(TodayLabel);
    layout->addWidget(StateLabel);
    // Tiles in one grid row share a height; the stretch keeps the labels of a shorter one at the
    // top.
    layout->addStretch(1);
}

void DeviceTile::SetTexts(const Household::TileTexts &texts)
{
    // Kept because ColourPower needs the direction and the answering state again when the palette
    // changes.
    m_texts = texts;
    // A long name is cut off with an ellipsis; the whole one is its tooltip.
    const int room = HouseholdOverview::TileWidth - 2 * TileMargin - EditButton->sizeHint().width();
    // The room comes from the fixed width, not from the label's, so it also holds before the first
    // layout. With a button 24 wide it is 190 - 16 - 24 = 150 pixels.
    NameLabel->setText(NameLabel->fontMetrics().elidedText(texts.name, Qt::ElideRight, room));
    NameLabel->setToolTip(texts.name);
    PowerLabel->setText(texts.power);
    TodayLabel->setText(texts.today);
    StateLabel->setText(texts.state);
    setAccessibleName(texts.name);
    ColourPower();
}

void DeviceTile::ColourPower()
{
    if (!PowerLabel || !StateLabel) // still being built
        return;
    // Read anew on each call, as the palette may have changed since the last one.
    const QColor background = palette().color(QPalette::Base);
    // On the tile's base the labels write in Text.
    const auto colour = [](QLabel *label, const QColor &c) {
        QPalette p = label->palette();
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::WindowText, c);
        // The palette goes on the label, not on the tile, so this does not send the tile a
        // PaletteChange and changeEvent does not run in a circle.
        label->setPalette(p);
    };
    // A power text of one character or none gets the plain text colour; a longer one is coloured
    // by its direction.
    colour(PowerLabel, m_texts.power.size() > 1
                           ? Contrast::ReadableOn(PowerColor(m_texts.direction), background)
                           : palette().color(QPalette::Text));
    colour(StateLabel, m_texts.answering ? palette().color(QPalette::Text)
                                         : Contrast::ReadableOn(clMaroon, background));
}

// The click counts on release, and only inside the tile: pressing and then dragging off it calls
// the click off.
void DeviceTile::mouseReleaseEvent(QMouseEvent *e)
{
    QFrame::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Clicked();
}

// Sends the same signal as the button, so both ways lead to the same dialog.
void DeviceTile::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    menu.addAction(EditText, this, &DeviceTile::EditRequested);
    menu.exec(e->globalPos());
}

// The labels carry colours set by hand and no longer follow the tile's palette, so they must be
// worked out again when it changes.
void DeviceTile::changeEvent(QEvent *e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::PaletteChange)
        ColourPower();
}

HouseholdOverview::HouseholdOverview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HouseholdOverview"));
    BalanceGroup = new QGroupBox(QStringLiteral("Huishouden"), this);
    BalanceGroup->setObjectName(QStringLiteral("BalanceGroup"));
    auto *figures = new QGridLayout(BalanceGroup);
    figures->setContentsMargins(TileMargin, 2, TileMargin, 4);
    figures->setHorizontalSpacing(TileMargin);
    figures->setVerticalSpacing(1);
    m_nowHead = new QLabel(QStringLiteral("Nu"), BalanceGroup);
    m_todayHead = new QLabel(QStringLiteral("Vandaag"), BalanceGroup);
    for (QLabel *l : {m_nowHead, m_todayHead})
        l->setFont(FormKit::UiFont(TextPixels, true));
    figures->addWidget(m_nowHead, 0, 0, 1, 2);
    figures->addWidget(m_todayHead, 0, 3, 1, 5);
    // Row 0 holds the two headings.
    int row = 1;
    for (const char *name : NowFigures)
        AddFigure(figures, row++, 0, QString::fromLatin1(name));
    // Today's six figures in pairs: what the house used and the share it
    // made itself, what the panels made and the share used at home, what
    // came from and went to the grid.
    // Columns: now's caption and value, a gap, two pairs of today's with a
    // gap between them, the rest of the width.
    for (int i = 0; i < int(std::size(TodayFigures)); ++i)
        AddFigure(figures, 1 + i / 2, 3 + 3 * (i % 2), QString::fromLatin1(TodayFigures[i]));
    // AddFigure fills two columns, so today's pairs stand in 3-4 and 6-7. Figure 3, "Eigen
    // gebruik", gets row 1 + 3 / 2 = 2 and column 3 + 3 * 1 = 6. That leaves 2 and 5 empty as gaps
    // and 8 for the spare width.
    figures->setColumnMinimumWidth(2, FigureGap);
    figures->setColumnMinimumWidth(5, FigureGap);
    figures->setColumnStretch(8, 1);

    m_tileArea = new QWidget;
    m_tileArea->setObjectName(QStringLiteral("TileArea"));
    m_tileGrid = new QGridLayout(m_tileArea);
    m_tileGrid->setContentsMargins(TileSpacing, TileSpacing, TileSpacing, TileSpacing);
    m_tileGrid->setSpacing(TileSpacing);
    // Keeps the tiles together in the corner; otherwise the grid would spread spare room between
    // them.
    m_tileGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("TileScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Reflow wraps the tiles to the width, so only the height needs scrolling.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership here, and wants the widget to have its layout already.
    m_scroll->setWidget(m_tileArea);

    AlertGroup = new QGroupBox(QStringLiteral("Meldingen"), this);
    AlertGroup->setObjectName(QStringLiteral("AlertGroup"));
    auto *alerts = new QGridLayout(AlertGroup);
    alerts->setContentsMargins(TileMargin, 2, TileMargin, 4);
    alerts->setVerticalSpacing(1);
    struct Switch
    {
        // The address of the member pointer, so that the loop below can fill it in.
        QCheckBox **box;
        const char *text;
        const char *tip;
    };
    const Switch switches[] = {
        {&SilentBox, "Geen antwoord", "Een apparaat geeft 2 minuten geen antwoord, en weer wel"},
        {&CapacityBox, "Kwartierpiek", "Het kwartier komt naar verwachting boven de maandpiek"},
        {&PowerLimitBox, "Boven grens", "Een apparaat blijft boven de grens die onder Naam en rol… staat"},
        {&BatteryBox, "Batterij vol/leeg", "Een batterij is vol geladen of leeg"}};
    int i = 0;
    for (const auto &[box, text, tip] : switches) {
        *box = new QCheckBox(QString::fromUtf8(text), AlertGroup);
        (*box)->setObjectName(QStringLiteral("AlertBox%1").arg(i));
        (*box)->setToolTip(QString::fromUtf8(tip));
        alerts->addWidget(*box, 0, i);
        // clicked comes from the user alone, unlike toggled. SetAlertSwitches can therefore set
        // the boxes, also to put them back after a failed save, without setting off another save.
        connect(*box, &QCheckBox::clicked, this, &HouseholdOverview::AlertSwitchesChanged);
        ++i;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(TileSpacing, TileSpacing, TileSpacing, TileSpacing);
    layout->setSpacing(TileSpacing);
    layout->addWidget(BalanceGroup);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(AlertGroup);
    // Stays hidden until SetBalance reports a grid meter.
    BalanceGroup->hide();
}

void HouseholdOverview::AddFigure(QGridLayout *grid, int row, int column, const QString &name)
{
    auto *caption = new QLabel(name, BalanceGroup);
    auto *value = new QLabel(BalanceGroup);
    value->setObjectName(QStringLiteral("Figure ") + name);
    caption->setFont(FormKit::UiFont(TextPixels));
    value->setFont(FormKit::UiFont(TextPixels, true));
    caption->setBuddy(value);
    grid->addWidget(caption, row, column);
    grid->addWidget(value, row, column + 1);
    m_figures.insert(name, {caption, value});
}

// An unknown name gives nullptr, from the hash's default pair.
QLabel *HouseholdOverview::Figure(const QString &name) const
{
    return m_figures.value(name).second;
}

// An empty text hides the caption along with the value.
void HouseholdOverview::ShowFigure(const QString &name, const QString &text)
{
    const auto [caption, value] = m_figures.value(name);
    if (!value)
        return;
    value->setText(text);
    caption->setVisible(!text.isEmpty());
    value->setVisible(!text.isEmpty());
}

void HouseholdOverview::SetBalance(const Household::Figures &figures, bool hasGridMeter)
{
    BalanceGroup->setVisible(hasGridMeter);
    QHash<QString, QString> texts;
    for (const Household::FigureText &f : Household::BalanceTextsOf(figures))
        texts.insert(f.name, f.text);
    // Goes over the labels, not over the texts: a figure missing this time gets an empty text and
    // disappears instead of keeping its old value.
    for (auto it = m_figures.cbegin(); it != m_figures.cend(); ++it)
        ShowFigure(it.key(), texts.value(it.key()));
    // A heading over nothing goes too.
    const auto any = [&texts](const auto &names) {
        return std::any_of(std::begin(names), std::end(names),
                           [&texts](const char *n) { return texts.contains(QString::fromLatin1(n)); });
    };
    // With only "Net" and "Huis" given, "Nu" stays and "Vandaag" goes.
    m_nowHead->setVisible(any(NowFigures));
    m_todayHead->setVisible(any(TodayFigures));
}

// Tile i shows entry i. Existing tiles are reused with new texts, so a changed order of devices
// needs no new tiles.
void HouseholdOverview::SetTiles(const std::vector<Household::TileTexts> &tiles)
{
    bool changed = false;
    // Taken off at the end, so the indexes held by the remaining tiles stay right.
    while (m_tiles.size() > tiles.size()) {
        delete m_tiles.back();
        m_tiles.pop_back();
        changed = true;
    }
    while (m_tiles.size() < tiles.size()) {
        auto *tile = new DeviceTile(m_tileArea);
        tile->setObjectName(QStringLiteral("Tile%1").arg(m_tiles.size()));
        // Fixed for the tile's life: it equals the place push_back gives it below. Going from 3
        // tiles to 5 makes 3 and 4.
        const int index = int(m_tiles.size());
        connect(tile, &DeviceTile::Clicked, this, [this, index] { emit TileClicked(index); });
        connect(tile, &DeviceTile::EditRequested, this, [this, index] { emit EditRequested(index); });
        m_tiles.push_back(tile);
        changed = true;
    }
    for (size_t i = 0; i < tiles.size(); ++i)
        m_tiles[i]->SetTexts(tiles[i]);
    // A new or removed tile needs placing even when the number of columns stays the same.
    Reflow(changed);
}

DeviceTile *HouseholdOverview::Tile(int index) const
{
    return index >= 0 && index < TileCount() ? m_tiles[size_t(index)] : nullptr;
}

void HouseholdOverview::SetAlertSwitches(const Household::AlertSettings &alerts)
{
    SilentBox->setChecked(alerts.deviceSilent);
    CapacityBox->setChecked(alerts.capacity);
    PowerLimitBox->setChecked(alerts.powerLimit);
    BatteryBox->setChecked(alerts.battery);
}

// Must pair the same boxes and members as SetAlertSwitches.
Household::AlertSettings HouseholdOverview::AlertSwitches(Household::AlertSettings alerts) const
{
    alerts.deviceSilent = SilentBox->isChecked();
    alerts.capacity = CapacityBox->isChecked();
    alerts.powerLimit = PowerLimitBox->isChecked();
    alerts.battery = BatteryBox->isChecked();
    return alerts;
}

void HouseholdOverview::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Reflow(false);
}

void HouseholdOverview::Reflow(bool force)
{
    // As many columns as whole tiles fit beside each other.
    const int room = m_scroll->viewport()->width() - 2 * TileSpacing;
    // n tiles take n widths and n - 1 gaps, so one gap is added to the room before dividing. A
    // viewport of 600 leaves 588, and 594 / 196 gives 3 columns. At least 1, also because the
    // places below are divided by it.
    const int columns = std::max(1, (room + TileSpacing) / (TileWidth + TileSpacing));
    // m_columns starts at 0, so the first call always goes through.
    if (columns == m_columns && !force)
        return;
    m_columns = columns;
    // Takes the tiles out of the grid without deleting them.
    for (DeviceTile *tile : m_tiles)
        m_tileGrid->removeWidget(tile);
    // Filled row by row: with 3 columns, tile 4 lands in row 1, column 1.
    for (size_t i = 0; i < m_tiles.size(); ++i)
        m_tileGrid->addWidget(m_tiles[i], int(i) / columns, int(i) % columns);
}
