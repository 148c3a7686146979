// The history in a window of its own, which the user can enlarge or
// maximise (the main window keeps its designed size).
#pragma once

#include <QWidget>

namespace History {
class THistoryView;

class TChartWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TChartWindow(QWidget *parent = nullptr);
    // Takes over device, view, period and quantity of another view.
    void Follow(const THistoryView &other);
    THistoryView *View = nullptr;

protected:
    // Esc closes the window, as a dialog's would.
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace History
