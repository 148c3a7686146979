#include "headlessprocess.h"

#include <QDir>
#include <QProcessEnvironment>

#include <sys/resource.h>

#include "engine/httpclient.h"
#include "metrics/settings.h"
#include "plainsupport.h"
#include "store/devicefile.h"

HeadlessProcess::HeadlessProcess(const QString &dataFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WATTWACHT_DATA_DIR"), dataFolder);
    // No display server of any kind.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    m_process.setProcessEnvironment(env);
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_log += QString::fromUtf8(m_process.readAllStandardError()); });
}

HeadlessProcess::~HeadlessProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void HeadlessProcess::Start()
{
    m_process.start(QStringLiteral(WW_PROGRAM), {QStringLiteral("--headless")});
}

void HeadlessProcess::LimitOpenFiles(int count)
{
    m_process.setChildProcessModifier([count] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = rlim_t(count);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

bool HeadlessProcess::Finish(int timeoutMs)
{
    const bool done = m_process.waitForFinished(timeoutMs);
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    return done;
}

bool WriteDevices(const QString &folder, const std::vector<TAdevice> &devices, int intervalMs)
{
    return WriteFileAtomically(QDir(folder).filePath(DeviceFileBaseName()),
                               FormatDeviceFile(0, QString::number(intervalMs), 0, 230, devices));
}

quint16 EnableMetrics(const QString &folder)
{
    Metrics::Settings metrics;
    metrics.enabled = true;
    metrics.port = TestSupport::FreePort();
    return Metrics::SaveSettings(QDir(folder).filePath(Metrics::IntegrationsFileName()), metrics) ? metrics.port
                                                                                                  : quint16(0);
}

QByteArray MetricsPage(quint16 port)
{
    THttpClient client;
    const THttpResult r = client.Get(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port));
    return r.ok && r.status == 200 ? r.body : QByteArray();
}
