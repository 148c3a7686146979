// The window's side of the live layer: a session for every device of the
// list, all the time and whatever page is shown, and the one feed that hands
// every reading to the history, the Prometheus endpoint and MQTT. The shown
// device is asked by the designed engine while it polls; its session then
// asks nothing, and the engine's readings go into the same feed.
#include <QDir>
#include <QFileInfo>

#include "apiv2/devicelist.h"
#include "app/mainform.h"
#include "display/layoutrules.h"
#include "live/devicesessions.h"
#include "live/feed.h"
#include "secrets/secretsource.h"
#include "store/catalogue.h"
#include "store/device.h"

void TMainForm::StartLive()
{
    if (m_feed)
        return;
    m_feed = new Live::Feed;
    m_feed->AddReceiver([this](const Live::Reading &reading, int) { RecordSample(reading.sample); });
    m_feed->AddReceiver([this](const Live::Reading &reading, int) { ServeReading(reading); });
    m_feed->AddReceiver([this](const Live::Reading &reading, int) { PublishReading(reading); });
    m_feed->AddReceiver([this](const Live::Reading &reading, int) { HouseholdReading(reading); });
    // WATTWACHT_LIVE=off: the shown device alone, read by the engine (to
    // compare, and for the tests of the engine's own requests).
    if (qEnvironmentVariable("WATTWACHT_LIVE") == QLatin1String("off"))
        return;
    m_liveSecrets = new Secrets::SecretSource(QString(), this); // the keyring alone
    m_live = new Live::DeviceSessions(
        *m_feed, [](const QString &line) { qInfo("%s", qUtf8Printable(line)); }, m_liveSecrets, this);
    RestartLive();
}

void TMainForm::LiveListChanged()
{
    if (!m_live || m_liveRestartQueued)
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
    if (!m_live)
        return;
    // A recorder on this data folder reads every device itself.
    if (m_closed || m_recorderRuns || DeviceCount() == 0) {
        m_live->Stop();
        return;
    }
    Live::SessionsConfig config;
    for (int i = 0; i < DeviceCount(); ++i)
        config.devices.push_back(*DeviceAt(i));
    config.intervalMs = CheckedPollInterval(NumberBox11->Value());
    config.secondApi = SecondApi::ReadDeviceList(
        QFileInfo(DeviceFileName(false)).absoluteDir().filePath(SecondApi::DeviceListBaseName()));
    m_live->Start(config);
    UpdateLiveShown();
}

void TMainForm::UpdateLiveShown()
{
    if (!m_live || !m_live->IsRunning())
        return;
    const int page = PageControl1->currentIndex();
    const int kind = ActiveKind();
    // The pages on which the engine keeps reading the shown device.
    const bool engineReads = GoRun && kind >= 0
                             && (page == LivePage || page == HistoryPage
                                 || (page == SocketPage && kind == Kind::Socket));
    const int index = ComboBox1->currentIndex() >= 0 ? ComboBox1->currentIndex() : 0;
    m_live->SetShown(engineReads ? index : -1);
}

void TMainForm::StopLive()
{
    if (m_live)
        m_live->Stop();
}

void TMainForm::FeedReading(const Live::Reading &reading)
{
    if (m_feed && !m_closed)
        m_feed->Put(reading, CheckedPollInterval(NumberBox11->Value()));
}
