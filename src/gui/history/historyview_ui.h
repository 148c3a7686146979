// The history's controls and chart: device, view (last hour, day, week,
// month, year, years), ◀ ▶ and a calendar for the period, what the bars
// show, and the CSV export. The page "Geschiedenis" holds one; the chart
// window that can be enlarged holds another.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "history/csvexport.h"
#include "history/database.h"
#include "history/periods.h"

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace History {
class Connection;

// A device as the history view offers it.
struct ViewDevice
{
    QString key;   // as the history knows it
    QString label; // as the user knows it
    Prices prices;
};

class THistoryView : public QWidget
{
    Q_OBJECT
public:
    explicit THistoryView(QWidget *parent = nullptr);
    ~THistoryView() override;

    void SetDatabasePath(const QString &path);
    // The devices of the device list; the history's own devices that are not
    // in it follow under their key.
    void SetDevices(const QList<ViewDevice> &devices);

    // Re-reads the shown period.
    void Refresh();
    void SetView(View view);
    void SetAnchor(QDate day);
    void SetDevice(const QString &key);
    void SetBarQuantity(BarQuantity quantity);
    void Step(int direction);
    View CurrentView() const;
    QDate Anchor() const { return m_anchor; }
    QString CurrentDevice() const;

    // The resolution the CSV export uses for the shown view.
    static Resolution ExportResolution(View view);
    // Writes the shown device, period and resolution; false with a message
    // when that fails.
    bool ExportTo(const QString &file, QString *error);

    // Asks for the CSV file (a file dialog unless a test replaces it).
    std::function<QString(QWidget *, const QString &suggested)> PickFile;

    QComboBox *DeviceBox = nullptr;
    QComboBox *ViewBox = nullptr;
    QToolButton *PrevButton = nullptr;
    QDateEdit *DateEdit = nullptr;
    QToolButton *NextButton = nullptr;
    QComboBox *QuantityBox = nullptr;
    QPushButton *ExportButton = nullptr;
    QPushButton *EnlargeButton = nullptr; // hidden unless someone connects it
    QLabel *SummaryLabel = nullptr;
    QChartView *ChartView = nullptr;
    // How long the last Refresh() took, in ms.
    qint64 LastRefreshMs = 0;

signals:
    void EnlargeRequested();
    void ExportFailed(const QString &error);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    bool OpenDatabase();
    void ExportClicked();
    void UpdateLiveTimer();
    Prices PricesOf(const QString &key) const;

    QString m_path;
    std::unique_ptr<Connection> m_connection;
    Trouble m_trouble = Trouble::None; // why the history could not be opened
    QList<ViewDevice> m_devices;
    QDate m_anchor;
    QTimer *m_live = nullptr;
    bool m_updating = false;
};

} // namespace History
