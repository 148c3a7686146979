/*
 * Wraps one THistoryView in a top-level window and can set it to the same device, quantity, kind
 * of period and date as another view.
 */
#include "gui/history/chartwindow_ui.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/history/historyview_ui.h"

namespace History {
namespace {

constexpr QSize StartSize(960, 620);

} // namespace

TChartWindow::TChartWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ChartWindow"));
    // The desktop adds the program's name.
    setWindowTitle(QStringLiteral("Geschiedenis"));
    View = new THistoryView(this);
    // This is already the enlarged chart, so the button that asks for one is hidden.
    View->EnlargeButton->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View);
    resize(StartSize);
}

void TChartWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TChartWindow::Follow(const THistoryView &other)
{
    View->PickFile = other.PickFile;
    // The key must already be in View's device box, since SetDevice ignores one it does not find.
    View->SetDevice(other.CurrentDevice());
    View->QuantityBox->setCurrentIndex(other.QuantityBox->currentIndex());
    View->SetView(other.CurrentView());
    View->SetAnchor(other.Anchor());
}

} // namespace History
