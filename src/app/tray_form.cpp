// Minimising to the tray icon and the mini display, and back.
#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

#include "app/mainform.h"
#include "app/monform.h"
#include "app/traytip.h"
#include "display/fieldkeys.h"
#include "display/readingtexts.h"
#include "engine/mailbox.h"
#include "engine/requests.h"
#include "store/device.h"

namespace {
Q_LOGGING_CATEGORY(lcStart, "wattwacht.start", QtWarningMsg)
constexpr int StartRetryMs = 100;
} // namespace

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

void TMainForm::AnotherStart(bool minimise)
{
    if (m_closed)
        return;
    if (minimise) {
        // Once this window's own start has run.
        if (FirstRun) {
            QTimer::singleShot(StartRetryMs, this, [this] { AnotherStart(true); });
            return;
        }
        if (!(isMinimized() && MonForm->isVisible()))
            ApplicationEventOnMinimize();
        qCInfo(lcStart, "another start: minimised to the mini display");
        return;
    }
    if (isMinimized() || (MonForm && MonForm->isVisible())) {
        TrayIcon1Click();
    } else {
        raise();
        activateWindow();
    }
    qCInfo(lcStart, "another start: window brought to the front");
}

void TMainForm::TrackBar2Change()
{
    SaveParam = true;
    MonForm->SetAlphaBlendValue(TrackBar2->value());
}

QString TrayToolTipText(const QString &deviceName, const QString &powerText)
{
    QString text = QStringLiteral("Wattwacht");
    if (deviceName.isEmpty())
        return text;
    text += u'\n' + deviceName;
    if (!powerText.isEmpty())
        text += QStringLiteral(": ") + powerText;
    return text;
}

void UpdateTrayToolTip(TMainForm &form)
{
    const TAdevice *device = form.ActiveDevice();
    QString power;
    // Only a data reply carries the power; other replies leave it out.
    if (device && form.ResultMailbox && form.ResultMailbox->Tag() == ResultCode::Data) {
        const int line = form.FindField(QString(FieldKeyText(Key::Power)));
        if (line >= 0)
            power = FormatPower(form.FieldNumber(line, -1), false).text;
    }
    form.TrayIcon1->setToolTip(TrayToolTipText(device ? device->PName : QString(), power));
}
