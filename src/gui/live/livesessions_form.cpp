// The window's side of the live layer: a session for every device of the
// list, all the time and whatever page is shown, with the outlets that hand
// every reading to the history, the Prometheus endpoint, MQTT and the
// household. The shown device is asked by the designed engine while it
// polls; its session then asks nothing, and the engine's readings go into
// the same outlets.
#include <QDir>
#include <QFileInfo>

#include "apiv2/devicelist.h"
#include "app/mainform.h"
#include "display/layoutrules.h"
#include "live/devicesessions.h"
#include "outlets/outlets.h"
#include "secrets/secretsource.h"
#include "store/catalogue.h"
#include "store/device.h"

void TMainForm::StartLive()
{
    if (m_liveSecrets)
        return;
    // WATTWACHT_LIVE=off: the shown device alone, read by the engine (to
    // compare, and for the tests of the engine's own requests).
    if (qEnvironmentVariable("WATTWACHT_LIVE") == QLatin1String("off"))
        return;
    m_liveSecrets = new Secrets::SecretSource(QString(), this); // the keyring alone
    m_outlets->MakeSessions([](const QString &line) { qInfo("%s", qUtf8Printable(line)); },
                            m_liveSecrets);
    RestartLive();
}

Live::DeviceSessions *TMainForm::LiveSessions() const
{
    return m_outlets->Sessions();
}

void TMainForm::LiveListChanged()
{
    if (!LiveSessions() || m_liveRestartQueued)
        return;
    m_liveRestartQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_liveRestartQueued = false;
            RestartLive();
        },
        Qt::QueuedConnection);
}

void TMainForm::RestartLive()
{
    if (!LiveSessions())
        return;
    if (m_closed) {
        m_outlets->StopSessions();
        return;
    }
    // With an empty list, or a recorder on this data folder, the sessions rest.
    Live::SessionsConfig config;
    for (int i = 0; i < DeviceCount(); ++i)
        config.devices.push_back(*DeviceAt(i));
    config.intervalMs = CheckedPollInterval(NumberBox11->Value());
    config.secondApi = SecondApi::ReadDeviceList(
        QFileInfo(DeviceFileName(false)).absoluteDir().filePath(SecondApi::DeviceListBaseName()));
    m_outlets->StartSessions(config);
    UpdateLiveShown();
}

void TMainForm::UpdateLiveShown()
{
    Live::DeviceSessions *live = LiveSessions();
    if (!live || !live->IsRunning())
        return;
    const int page = PageControl1->currentIndex();
    const int kind = ActiveKind();
    // The pages on which the engine keeps reading the shown device.
    const bool engineReads = GoRun && kind >= 0
                             && (page == LivePage || page == HistoryPage
                                 || (page == SocketPage && kind == Kind::Socket));
    const int index = ComboBox1->currentIndex() >= 0 ? ComboBox1->currentIndex() : 0;
    live->SetShown(engineReads ? index : -1);
}
