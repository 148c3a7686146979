// The real Linux platform: the own address, the neighbour table, emptying
// it, the sweep and the in-use test. What touches the network runs only in
// a private network namespace (unshare -n) as root, on interfaces made
// here that have no carrier, so that nothing can leave the machine.
#include "platform/platform.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Decided once, before this test makes any link: a namespace of its own
// (where the system lets us compare) that holds nothing but loopback.
bool InPrivateNetworkNamespace()
{
    static const bool isolated = [] {
        const QString own = QFileInfo(u"/proc/self/ns/net"_s).symLinkTarget();
        const QString first = QFileInfo(u"/proc/1/ns/net"_s).symLinkTarget();
        if (!own.isEmpty() && own == first)
            return false;
        const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
        return !all.isEmpty() && std::all_of(all.begin(), all.end(), [](const QNetworkInterface &n) {
            return n.flags().testFlag(QNetworkInterface::IsLoopBack);
        });
    }();
    return isolated;
}

// Changes the network set-up: never outside a private namespace.
bool Ip(const QStringList &args)
{
    if (!InPrivateNetworkNamespace())
        return false;
    QProcess ip;
    ip.start(u"ip"_s, args);
    return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit
           && ip.exitCode() == 0;
}

// One end of a veth pair, up, with an address; its peer stays down, so the
// link has no carrier and sends nothing.
bool AddLink(const QString &name, const QString &address)
{
    return Ip({u"link"_s, u"add"_s, name, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
               name + u"p"_s})
           && Ip({u"addr"_s, u"add"_s, address + u"/24"_s, u"dev"_s, name})
           && Ip({u"link"_s, u"set"_s, name, u"up"_s});
}

bool Isolated()
{
    return InPrivateNetworkNamespace() && geteuid() == 0;
}

} // namespace

// In the test function itself: QSKIP returns from the function it stands in.
#define REQUIRE_ISOLATION()                                                                        \
    do {                                                                                           \
        if (!Isolated())                                                                           \
            QSKIP("needs root in a private network namespace (unshare -n)");                       \
    } while (false)

class TestLinuxPlatform : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void forcedAddress();
    void ownAddressFromInterfaces();
    void emptyNeighbourTable();
    void neighbourTableAndClearing();
    void sweepReachesEveryAddress();
    void fileInUse();

private:
    std::unique_ptr<TPlatform> m_platform;
    QByteArray m_forced;
    QStringList m_links;
};

void TestLinuxPlatform::init()
{
    m_platform = MakeSystemPlatform();
    m_forced = qgetenv("WATTWACHT_LOCAL_ADDRESS");
}

void TestLinuxPlatform::cleanup()
{
    for (const QString &link : std::as_const(m_links))
        Ip({u"link"_s, u"del"_s, link});
    m_links.clear();
    if (m_forced.isEmpty())
        qunsetenv("WATTWACHT_LOCAL_ADDRESS");
    else
        qputenv("WATTWACHT_LOCAL_ADDRESS", m_forced);
}

void TestLinuxPlatform::forcedAddress()
{
    qputenv("WATTWACHT_LOCAL_ADDRESS", "127.0.0.9");
    QCOMPARE(m_platform->OwnIPv4(), u"127.0.0.9"_s);
}

// The interface with the default route first, then the first one up; the
// host name's 127.x address only when no interface gives one.
void TestLinuxPlatform::ownAddressFromInterfaces()
{
    REQUIRE_ISOLATION();
    qunsetenv("WATTWACHT_LOCAL_ADDRESS");

    const QString onlyLoopback = m_platform->OwnIPv4();
    QVERIFY2(onlyLoopback.isEmpty() || onlyLoopback.startsWith(u"127."_s), qPrintable(onlyLoopback));

    m_links << u"wwa0"_s;
    QVERIFY(AddLink(u"wwa0"_s, u"10.1.1.1"_s));
    m_links << u"wwb0"_s;
    QVERIFY(AddLink(u"wwb0"_s, u"10.2.2.2"_s));
    QCOMPARE(m_platform->OwnIPv4(), u"10.1.1.1"_s);

    QVERIFY(Ip({u"route"_s, u"add"_s, u"default"_s, u"dev"_s, u"wwb0"_s}));
    QCOMPARE(m_platform->OwnIPv4(), u"10.2.2.2"_s);

    QVERIFY(Ip({u"route"_s, u"del"_s, u"default"_s}));
    QCOMPARE(m_platform->OwnIPv4(), u"10.1.1.1"_s);
}

void TestLinuxPlatform::emptyNeighbourTable()
{
    REQUIRE_ISOLATION();
    qputenv("WATTWACHT_LOCAL_ADDRESS", "127.0.0.1");
    QCOMPARE(m_platform->NeighbourTable(),
             u"Interface: 127.0.0.1 --- 0x2\n"
             "  Internet Address      Physical Address      Type\n"_s);
}

void TestLinuxPlatform::neighbourTableAndClearing()
{
    REQUIRE_ISOLATION();
    qputenv("WATTWACHT_LOCAL_ADDRESS", "10.1.1.1");
    m_links << u"wwa0"_s;
    QVERIFY(AddLink(u"wwa0"_s, u"10.1.1.1"_s));
    const struct
    {
        const char *address, *mac, *state;
    } entries[] = {
        {"10.1.1.7", "5c:2f:af:01:02:03", "reachable"},
        {"10.1.1.8", "3c:39:e7:21:02:03", "stale"},
        {"10.1.1.9", "3c:39:e7:21:02:09", "permanent"},
    };
    for (const auto &e : entries)
        QVERIFY(Ip({u"neigh"_s, u"add"_s, QString::fromLatin1(e.address), u"lladdr"_s,
                    QString::fromLatin1(e.mac), u"dev"_s, u"wwa0"_s, u"nud"_s,
                    QString::fromLatin1(e.state)}));

    const QString header = u"Interface: 10.1.1.1 --- 0x2\n"
                           "  Internet Address      Physical Address      Type\n"_s;
    const QString reachable = u"  10.1.1.7              5c-2f-af-01-02-03     dynamic   \n"_s;
    const QString stale = u"  10.1.1.8              3c-39-e7-21-02-03     dynamic   \n"_s;
    const QString permanent = u"  10.1.1.9              3c-39-e7-21-02-09     static    \n"_s;
    QCOMPARE(m_platform->NeighbourTable(), header + reachable + stale + permanent);

    // Stale entries go; the others stay.
    m_platform->ClearNeighbourCache();
    QCOMPARE(m_platform->NeighbourTable(), header + reachable + permanent);
}

void TestLinuxPlatform::sweepReachesEveryAddress()
{
    REQUIRE_ISOLATION();
    QList<std::shared_ptr<QUdpSocket>> listeners;
    for (const char *address : {"127.0.0.1", "127.0.0.9", "127.0.0.254"}) {
        auto socket = std::make_shared<QUdpSocket>();
        QVERIFY2(socket->bind(QHostAddress(QString::fromLatin1(address)), 9),
                 qPrintable(socket->errorString()));
        listeners << socket;
    }
    m_platform->SweepSubnet(u"127.0.0."_s);
    for (const auto &socket : listeners)
        QTRY_VERIFY(socket->hasPendingDatagrams());
    for (const auto &socket : listeners) {
        while (socket->hasPendingDatagrams())
            socket->receiveDatagram();
    }

    // Anything but a three-group prefix is refused: after those, one more
    // good sweep brings each listener exactly one datagram.
    for (const QString &prefix : {u"127.0.0"_s, u"127.0.0.9"_s, QString(), u"127.0.0.9."_s})
        m_platform->SweepSubnet(prefix);
    m_platform->SweepSubnet(u"127.0.0."_s);
    for (const auto &socket : listeners) {
        QTRY_VERIFY(socket->hasPendingDatagrams());
        QCOMPARE(socket->receiveDatagram().data().size(), 1);
        QVERIFY(!socket->hasPendingDatagrams());
    }
}

// Another holder's lock makes a file in use; a file that is not there is not.
void TestLinuxPlatform::fileInUse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"ipaddress.txt"_s);
    QVERIFY(!m_platform->FileInUse(path));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QVERIFY(!m_platform->FileInUse(path));
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);
    QVERIFY(m_platform->FileInUse(path));
    ::flock(holder, LOCK_UN);
    QVERIFY(!m_platform->FileInUse(path));
    ::close(holder);
    QVERIFY(FileInUse(path) == false);
}

QTEST_GUILESS_MAIN(TestLinuxPlatform)
#include "test_linuxplatform.moc"
