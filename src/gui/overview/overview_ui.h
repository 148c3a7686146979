// The page "Overzicht": a tile for every device of the list (its name, live
// power, today's energy and whether it answers), the household's balance
// now and today when the list holds a P1 meter, and the switches of the
// alerts. The tiles flow into as many columns as the page is wide. Only
// shows what it is given; the window's overview code fills it.
#pragma once

#include <QFrame>
#include <QWidget>

#include <vector>

#include "household/figures.h"
#include "household/householdfile.h"
#include "household/tiles.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QScrollArea;
class QToolButton;

// One device's tile; a click on it (not on its button) asks for the device.
class DeviceTile : public QFrame
{
    Q_OBJECT
public:
    explicit DeviceTile(QWidget *parent = nullptr);
    void SetTexts(const Household::TileTexts &texts);

    QLabel *NameLabel = nullptr;
    QLabel *PowerLabel = nullptr;
    QLabel *TodayLabel = nullptr;
    QLabel *StateLabel = nullptr;
    QToolButton *EditButton = nullptr; // "Naam en rol…"

signals:
    void Clicked();
    void EditRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void ColourPower();
    Household::TileTexts m_texts;
};

class HouseholdOverview : public QWidget
{
    Q_OBJECT
public:
    // A tile's width, in pixels at 100 %.
    static constexpr int TileWidth = 190;

    explicit HouseholdOverview(QWidget *parent = nullptr);

    // One tile per entry, in the order of the device list.
    void SetTiles(const std::vector<Household::TileTexts> &tiles);
    DeviceTile *Tile(int index) const;
    int TileCount() const { return int(m_tiles.size()); }
    // The balance; hidden without a grid meter.
    void SetBalance(const Household::Figures &figures, bool hasGridMeter);
    void SetAlertSwitches(const Household::AlertSettings &alerts);
    // The switches' state put into alerts (the rest kept).
    Household::AlertSettings AlertSwitches(Household::AlertSettings alerts) const;
    // The columns the tiles take now.
    int Columns() const { return m_columns; }

    QGroupBox *BalanceGroup = nullptr;
    // The figures, by what they show: "Net", "Opwek", "Batterij", "Huis",
    // "Verbruikt", "Opgewekt", "Afgenomen", "Teruggeleverd",
    // "Zelfvoorzienend", "Eigen gebruik". A figure not known is hidden.
    QLabel *Figure(const QString &name) const;
    QGroupBox *AlertGroup = nullptr;
    QCheckBox *SilentBox = nullptr;
    QCheckBox *CapacityBox = nullptr;
    QCheckBox *PowerLimitBox = nullptr;
    QCheckBox *BatteryBox = nullptr;

signals:
    void TileClicked(int index);
    void EditRequested(int index);
    void AlertSwitchesChanged();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void Reflow(bool force);
    void AddFigure(QGridLayout *grid, int row, int column, const QString &name);
    void ShowFigure(const QString &name, const QString &text);

    QScrollArea *m_scroll = nullptr;
    QWidget *m_tileArea = nullptr;
    QGridLayout *m_tileGrid = nullptr;
    std::vector<DeviceTile *> m_tiles;
    int m_columns = 0;
    QHash<QString, std::pair<QLabel *, QLabel *>> m_figures; // caption, value
    QLabel *m_nowHead = nullptr;
    QLabel *m_todayHead = nullptr;
};
