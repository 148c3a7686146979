/*
 * Brings up a D-Bus daemon, then an avahi-daemon that uses it, and points the test program's
 * environment at the bus only once Avahi serves. Start() returns a reason at the first step that
 * fails and leaves whatever already runs to the destructor. The destructor stops the daemons in
 * reverse order and puts the variable back if it was changed. The process needs the rights to
 * configure loopback and to mount.
 */
#include "mdnssandbox.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

namespace {

constexpr int StartLimitMs = 10000;
constexpr int StopLimitMs = 3000;
constexpr int LookMs = 20;

// Start() puts the socket path in for %1. Another % followed by a digit would be taken as a
// placeholder too.
const char BusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_type="method_call"/>
    <allow send_destination="*"/><allow receive_type="*"/>
  </policy>
</busconfig>
)";

// Written as it stands. Avahi keeps to IPv4 on loopback and leaves out the machine's own records;
// the interval of 0 switches its rate limit off, so bursts of packets are not held back.
const char AvahiConfig[] = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-addresses=no
)";

// Only loopback here: anything else means the tests run outside their own
// namespace, where a daemon would speak to the real network.
bool OnlyLoopback()
{
    for (const QNetworkInterface &nif : QNetworkInterface::allInterfaces())
        if (!(nif.flags() & QNetworkInterface::IsLoopBack))
            return false;
    return true;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The daemons go when the test program goes, however it ends.
void DieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// SIGTERM lets the daemon clean up; SIGKILL follows if it is still there after StopLimitMs. The
// second wait collects the killed process, so stopping one daemon takes at most about 6 seconds.
void Stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(StopLimitMs)) {
        p.kill();
        p.waitForFinished(StopLimitMs);
    }
}

} // namespace

TMdnsSandbox::~TMdnsSandbox()
{
    // Avahi is a client of the bus and goes first.
    Stop(m_avahi);
    Stop(m_dbus);
    if (m_set) {
        if (m_hadBus)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_savedBus);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

QString TMdnsSandbox::Start()
{
    for (const char *program : {"dbus-daemon", "avahi-daemon", "unshare", "ip"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                            QStringLiteral("/sbin"), QStringLiteral("/bin")})
                .isEmpty())
            return QStringLiteral("%1 is not installed (make deps)").arg(QLatin1String(program));
    // Has to come before the ip call below, which would otherwise change the machine's own
    // loopback.
    if (!OnlyLoopback())
        return QStringLiteral("not in a private network namespace (tools/isolated)");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");

    // In a new network namespace loopback is down, and Linux does not give it the multicast flag
    // by default. execute() returns a negative number when ip cannot run, so that fails here too.
    if (QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"),
                                                 QStringLiteral("lo"), QStringLiteral("up"),
                                                 QStringLiteral("multicast"), QStringLiteral("on")})
        != 0)
        return QStringLiteral("cannot switch multicast on for loopback");

    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    const QString busConf = m_dir.filePath(QStringLiteral("bus.conf"));
    const QString avahiConf = m_dir.filePath(QStringLiteral("avahi.conf"));
    if (!WriteFile(busConf, QString::fromLatin1(BusConfig).arg(socket).toUtf8())
        || !WriteFile(avahiConf, AvahiConfig))
        return QStringLiteral("cannot write the daemons' settings");

    // Runs in the child before the exec, and the setting outlives the exec. Linux ties it to the
    // thread that started the child, so the thread calling Start() has to outlast the daemons.
    m_dbus.setChildProcessModifier(DieWithParent);
    m_dbus.setProcessChannelMode(QProcess::MergedChannels);
    m_dbus.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + busConf});
    // One limit for both daemons: if the bus takes 4 of the 10 seconds, Avahi has 6 left.
    const QDeadlineTimer deadline(StartLimitMs);
    while (!QFileInfo::exists(socket) && !deadline.hasExpired()
           && m_dbus.state() != QProcess::NotRunning)
        QThread::msleep(LookMs);
    if (!QFileInfo::exists(socket))
        return QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(m_dbus.readAll());
    m_bus = QStringLiteral("unix:path=") + socket;

    // The daemon keeps its pid file in a fixed place: a private mount of
    // that folder lets other sandboxes run beside this one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus);
    m_avahi.setProcessEnvironment(env);
    m_avahi.setChildProcessModifier(DieWithParent);
    m_avahi.setProcessChannelMode(QProcess::MergedChannels);
    // The mount is seen by this daemon alone. With sh -c the word after the script is $0, so the
    // path needs no quoting inside it. unshare and sh both exec, so the daemon is the very process
    // that Stop() signals.
    m_avahi.start(QStringLiteral("unshare"),
                  {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs "
                                  "/run/avahi-daemon && exec avahi-daemon --no-drop-root "
                                  "--no-chroot --no-rlimits --no-proc-title -f \"$0\""),
                   avahiConf});
    QByteArray log;
    // The whole output so far is searched, as the line may come split over two reads. The wait
    // inside also lets QProcess notice that the daemon has ended.
    while (!log.contains("Server startup complete") && !deadline.hasExpired()
           && m_avahi.state() != QProcess::NotRunning) {
        m_avahi.waitForReadyRead(LookMs);
        log += m_avahi.readAll();
    }
    // Taken once: what the daemon writes later is not in Log().
    m_log = QString::fromLocal8Bit(log);
    if (!log.contains("Server startup complete"))
        return QStringLiteral("avahi-daemon did not start: ") + m_log;

    // qgetenv() gives an empty value for both an unset and an empty variable; this flag lets the
    // destructor tell them apart.
    m_hadBus = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    m_savedBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.toUtf8());
    m_set = true;
    return {};
}

QString TMdnsSandbox::Log() const
{
    return m_log;
}

} // namespace TestSupport
