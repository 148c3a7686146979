// Minimising to the tray icon and the mini display, and back.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/mainform.h"
#include "app/monform.h"

void TMainForm::ApplicationEventOnMinimize()
{
    if (m_closed)
        return;
    // Showing the live page reconnects, and waits while it does.
    if (PageControl1->currentIndex() != LivePage)
        PageControl1->setCurrentIndex(LivePage);
    if (m_closed)
        return;
    if (!isMinimized())
        setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
    // Without a tray on the desktop the mini display alone brings the window back.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon1->show();
    MonForm->show();
    MonForm->raise();
}

void TMainForm::TrayIcon1Click()
{
    TrayIcon1->hide();
    MonForm->hide();
    showNormal();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        move(area.x() + area.width() - frame.width(), area.y() + area.height() - frame.height());
    }
    raise();
    activateWindow();
}

void TMainForm::TrayIcon1MouseMove()
{
    // The application's window on screen: the mini display while minimised.
    if (MonForm && MonForm->isVisible()) {
        MonForm->raise();
        return;
    }
    raise();
    activateWindow();
}

void TMainForm::TrackBar2Change()
{
    SaveParam = true;
    MonForm->SetAlphaBlendValue(TrackBar2->value());
}
