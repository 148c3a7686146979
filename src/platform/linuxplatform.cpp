// The platform of a Linux desktop. The LAN scan needs no shell: the sweep is
// one small UDP datagram to every address of the subnet (the kernel resolves
// each address to send it), and the result is read from /proc/net/arp.
#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/nettables.h"
#include "platform/platform.h"

namespace {

// The discard service: nothing answers there, which is all the sweep needs.
constexpr quint16 SweepPort = 9;

QString ReadProcFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Files under /proc report size 0: read until the end.
    return QString::fromLatin1(f.readAll());
}

QString FirstIPv4(const QNetworkInterface &nif)
{
    for (const QNetworkAddressEntry &e : nif.addressEntries())
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return e.ip().toString();
    return {};
}

QString DefaultRouteAddress()
{
    const QString name = DefaultRouteInterface(ReadProcFile(QStringLiteral("/proc/net/route")));
    if (name.isEmpty())
        return {};
    return FirstIPv4(QNetworkInterface::interfaceFromName(name));
}

QString FirstUpAddress()
{
    for (const QNetworkInterface &nif : QNetworkInterface::allInterfaces()) {
        const auto flags = nif.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QString a = FirstIPv4(nif);
        if (!a.isEmpty() && !a.startsWith(QLatin1String("127.")))
            return a;
    }
    return {};
}

QStringList HostLookup(const QString &name)
{
    QStringList found;
    if (name.isEmpty())
        return found;
    for (const QHostAddress &a : QHostInfo::fromName(name).addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            found.append(a.toString());
    return found;
}

class TLinuxPlatform final : public TPlatform
{
public:
    QString ComputerName() override { return QHostInfo::localHostName(); }

    QString OwnIPv4() override
    {
        TAddressSources s;
        s.forced = QString::fromLocal8Bit(qgetenv("WATTWACHT_LOCAL_ADDRESS")).trimmed();
        if (s.forced.isEmpty())
            s.defaultRoute = DefaultRouteAddress();
        if (s.forced.isEmpty() && s.defaultRoute.isEmpty())
            s.firstUp = FirstUpAddress();
        // The host name lookup may wait for a name server: only when
        // nothing else gave an answer.
        if (s.forced.isEmpty() && s.defaultRoute.isEmpty() && s.firstUp.isEmpty())
            s.hostLookup = HostLookup(ComputerName());
        return ChooseOwnAddress(s);
    }

    // Old entries would still name a device at an address it has left. Only
    // root may empty the cache, and then only stale entries are dropped; the
    // kernel resolves them again when they are next used.
    void ClearNeighbourCache() override
    {
        if (geteuid() != 0)
            return;
        QProcess ip;
        ip.start(QStringLiteral("ip"), {QStringLiteral("neigh"), QStringLiteral("flush"),
                                        QStringLiteral("nud"), QStringLiteral("stale")});
        if (ip.waitForStarted(1000))
            ip.waitForFinished(1000);
    }

    void SweepSubnet(const QString &prefix) override
    {
        const QStringList targets = SweepTargets(prefix);
        if (targets.isEmpty())
            return;
        QUdpSocket socket;
        const QByteArray probe(1, '\0');
        for (const QString &t : targets)
            socket.writeDatagram(probe, QHostAddress(t), SweepPort);
    }

    QString NeighbourTable() override
    {
        return ArpListing(OwnIPv4(),
                          ParseNeighbourTable(ReadProcFile(QStringLiteral("/proc/net/arp"))));
    }

    // In use: another holder has the file locked (flock). A file that does
    // not exist, or cannot be opened, is not in use.
    bool FileInUse(const QString &path) override
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool inUse = false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            inUse = errno == EWOULDBLOCK;
        else
            ::flock(fd, LOCK_UN);
        ::close(fd);
        return inUse;
    }

    bool OpenUrl(const QUrl &url) override
    {
        const UrlOpener open = CurrentUrlOpener();
        return open != nullptr && open(url);
    }

    // Through the desktop's Avahi daemon, so that the program never
    // competes with it for the mDNS port.
    std::unique_ptr<TServiceBrowser> MakeServiceBrowser() override
    {
        return MakeAvahiServiceBrowser();
    }
};

} // namespace

std::unique_ptr<TPlatform> MakeSystemPlatform()
{
    return std::make_unique<TLinuxPlatform>();
}

QString SharedAppDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QStringList DefaultFontFamilies()
{
    return {};
}

// A Linux program writes to the terminal it was started from as it is.
namespace Console {
bool WantsTerminal(int, char *[])
{
    return false;
}
void AttachForArguments(int, char *[]) {}
} // namespace Console
