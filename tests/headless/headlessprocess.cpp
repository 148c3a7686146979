/*
 * Runs the recorder as a child process on a folder prepared by the test, and reads back what it
 * produced. The folder reaches the child through an environment variable, so the helpers that
 * write devices and settings must be given the same folder as the constructor. Results come back
 * by three routes: the log file, the metrics page over HTTP and the SQLite history. Failures are
 * return values (false, 0, -1, or an empty or explanatory text), which the test itself has to
 * check.
 */
#include "headlessprocess.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>

#include "engine/httpclient.h"
#include "history/database.h"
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
    // Into a file rather than a pipe: under Wine, what a recorder wrote to
    // its pipe after another one had been started and ended never arrived.
    m_process.setStandardErrorFile(m_logFolder.filePath(QStringLiteral("stderr.txt")));
}

HeadlessProcess::~HeadlessProcess()
{
    // Members are destroyed in reverse order, so the log folder goes before m_process. The child
    // has to be stopped here, while the folder it writes to still exists.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void HeadlessProcess::Start()
{
    m_process.start(QStringLiteral(WW_PROGRAM), {QStringLiteral("--headless")});
}

bool HeadlessProcess::Finish(int timeoutMs)
{
    return m_process.waitForFinished(timeoutMs);
}

const QString &HeadlessProcess::Log() const
{
    QFile file(m_logFolder.filePath(QStringLiteral("stderr.txt")));
    // The whole file is read again on each call; if it cannot be opened, the text of the last call
    // stays. The result refers to m_log, so a later call changes it for earlier callers too.
    if (file.open(QIODevice::ReadOnly))
        m_log = QString::fromUtf8(file.readAll());
    return m_log;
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
    // No connection and a status other than 200 both give an empty page, so a test can simply ask
    // again until the recorder answers.
    return r.ok && r.status == 200 ? r.body : QByteArray();
}

qint64 SampleCount(const QString &folder)
{
    qint64 count = -1;
    {
        // The inner block makes db and its query go out of scope before removeDatabase(), which
        // warns about a connection still in use. The name keeps it apart from the default
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(QDir(folder).filePath(QLatin1String(History::FileName)));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM samples")) && q.next())
                count = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

qint64 ReadingsLogged(const QString &log)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("gestopt: (\\d+) metingen")).match(log);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

QString PromtoolProblems(const QByteArray &text)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        return QStringLiteral("promtool is not installed (Debian package prometheus)");
    QProcess p;
    p.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!p.waitForStarted(10000))
        return QStringLiteral("promtool did not start");
    p.write(text);
    // Closing the channel marks the end of the input; without it promtool would go on waiting for
    // more text.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return QStringLiteral("promtool did not finish");
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // Any output counts as a problem, even with exit code 0, so mere remarks are reported as well.
    if (p.exitCode() != 0 || !said.trimmed().isEmpty())
        return QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(said);
    return {};
}
