// Reading the kernel's route and neighbour tables, the `arp -a` layout, the
// sweep's targets and the choice of the computer's own address.
#include "platform/nettables.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Feeds fixed texts and lists to the functions that read and write network tables, so no network,
// root rights or particular machine is needed. The first tests go from kernel text to values: the
// interface of the default route, the neighbours and their MAC addresses. The later ones go the
// other way, from values to a listing, a set of sweep targets and one chosen address. Broken input
// is expected to give an empty result or a skipped line, not an error.
class TestNetTables : public QObject
{
    Q_OBJECT

private slots:
    void defaultRoute_data();
    void defaultRoute();
    void neighbours();
    void dashedMac_data();
    void dashedMac();
    void arpListing();
    void sweepTargets_data();
    void sweepTargets();
    void ownAddress_data();
    void ownAddress();
};

// The heading of the kernel's route table, with tabs between the columns. It comes before the
// routes in the rows below and must not be taken for a route itself.
static const QString RouteHeader =
    u"Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT    \n"_s;

void TestNetTables::defaultRoute_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("interface");

    QTest::newRow("one default route")
        << RouteHeader + u"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                         "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"_s
        << u"eth0"_s;
    // The better route, metric 100 against 600, stands second, so taking the first default route
    // found would give wlan0.
    QTest::newRow("lowest metric wins")
        << RouteHeader + u"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                         "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"_s
        << u"eth0"_s;
    QTest::newRow("only subnet routes")
        << RouteHeader + u"eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"_s
        << QString();
    QTest::newRow("destination 0 with a mask is no default")
        << RouteHeader + u"eth0\t00000000\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"_s
        << QString();
    // Flags 0002 has the gateway bit but lacks 0001, the bit for a route that is up.
    QTest::newRow("route not up")
        << RouteHeader + u"eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"_s
        << QString();
    QTest::newRow("header only") << RouteHeader << QString();
    QTest::newRow("nothing") << QString() << QString();
    // The line ends after two columns, before the flags and the mask, so it has to be passed over
    // without reading further.
    QTest::newRow("cut short") << RouteHeader + u"eth0\t00000000\n"_s << QString();
}

void TestNetTables::defaultRoute()
{
    QFETCH(QString, table);
    QFETCH(QString, interface);
    QCOMPARE(DefaultRouteInterface(table), interface);
}

// Only resolved entries count; fixed ones are kept and marked.
void TestNetTables::neighbours()
{
    // Flag 0x2 marks a resolved entry and 0x4 a permanent one, so 0x6 is both. Of the nine entries
    // three remain: .1, .9 and 10.0.0.3. The others fall out for flags of 0, an all-zero MAC, a
    // MAC of five pairs, an IPv6 address, flags that are no number, and missing columns.
    const QString table =
        u"IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.1      0x1         0x2         AA:bb:cc:dd:ee:ff     *        eth0\n"
        "192.168.1.7      0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.168.1.8      0x1         0x2         00:00:00:00:00:00     *        eth0\n"
        "192.168.1.9      0x1         0x6         5c:2f:af:01:02:03     *        eth0\n"
        "192.168.1.10     0x1         0x2         5c:2f:af:01:02        *        eth0\n"
        "fe80::1          0x1         0x2         5c:2f:af:01:02:04     *        eth0\n"
        "192.168.1.11     0x1         zz          5c:2f:af:01:02:05     *        eth0\n"
        "192.168.1.12     0x1         0x2\n"
        "\n"
        "10.0.0.3         0x1         0x2         3c:39:e7:2a:bb:cc     *        wlan0\n"_s;
    const QList<TNeighbour> found = ParseNeighbourTable(table);
    // The size is checked first, because a mismatch ends the test before at() can reach past the
    // end of the list.
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).address, u"192.168.1.1"_s);
    // The MAC comes out in lower case with dashes, whatever the kernel's text had.
    QCOMPARE(found.at(0).mac, u"aa-bb-cc-dd-ee-ff"_s);
    QVERIFY(!found.at(0).permanent);
    QCOMPARE(found.at(0).device, u"eth0"_s);
    QCOMPARE(found.at(1).address, u"192.168.1.9"_s);
    QVERIFY(found.at(1).permanent);
    // The order of the table is kept, and entries of all interfaces end up in the one list.
    QCOMPARE(found.at(2).address, u"10.0.0.3"_s);
    QCOMPARE(found.at(2).device, u"wlan0"_s);

    QVERIFY(ParseNeighbourTable(QString()).isEmpty());
}

void TestNetTables::dashedMac_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("dashed");

    QTest::newRow("colons") << u"5c:2f:af:01:02:03"_s << u"5c-2f-af-01-02-03"_s;
    QTest::newRow("upper case") << u"5C:2F:AF:0A:0B:0C"_s << u"5c-2f-af-0a-0b-0c"_s;
    QTest::newRow("dashes already") << u"5c-2f-af-01-02-03"_s << u"5c-2f-af-01-02-03"_s;
    // An empty result means the text is no MAC of six hex pairs; this row has too few pairs and
    // the last one too many.
    QTest::newRow("five pairs") << u"5c:2f:af:01:02"_s << QString();
    QTest::newRow("not hex") << u"5c:2f:af:01:02:0g"_s << QString();
    QTest::newRow("infiniband length") << u"80:00:00:48:fe:80:00:00"_s << QString();
}

void TestNetTables::dashedMac()
{
    QFETCH(QString, mac);
    QFETCH(QString, dashed);
    QCOMPARE(DashedMac(mac), dashed);
}

// The layout the scan listing expects: two blanks, the address in 22
// places, the MAC in 22, the type in 10; ordered by address.
void TestNetTables::arpListing()
{
    const QList<TNeighbour> entries{
        {u"192.168.1.40"_s, u"5c-2f-af-12-34-56"_s, false, u"eth0"_s},
        {u"192.168.1.255"_s, u"ff-ff-ff-ff-ff-ff"_s, true, u"eth0"_s},
        {u"192.168.1.9"_s, u"aa-bb-cc-dd-ee-ff"_s, false, u"eth0"_s},
    };
    const QString expected =
        u"Interface: 192.168.1.5 --- 0x2\n"
        "  Internet Address      Physical Address      Type\n"
        "  192.168.1.9           aa-bb-cc-dd-ee-ff     dynamic   \n"
        "  192.168.1.40          5c-2f-af-12-34-56     dynamic   \n"
        "  192.168.1.255         ff-ff-ff-ff-ff-ff     static    \n"_s;
    // Compared to the last blank: "dynamic" has 7 letters, so three blanks follow it to fill its
    // 10 places.
    QCOMPARE(ArpListing(u"192.168.1.5"_s, entries), expected);

    // Without entries the two heading lines still appear.
    QCOMPARE(ArpListing(u"127.0.0.1"_s, {}),
             u"Interface: 127.0.0.1 --- 0x2\n"
             "  Internet Address      Physical Address      Type\n"_s);
}

void TestNetTables::sweepTargets_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("swept");

    QTest::newRow("ten net") << u"10.0.0."_s << true;
    QTest::newRow("home net") << u"192.168.1."_s << true;
    QTest::newRow("loopback") << u"127.0.0."_s << true;
    QTest::newRow("empty") << QString() << false;
    // The final dot is required, as the targets are made by putting a number straight after the
    // prefix.
    QTest::newRow("no final dot") << u"10.0.0"_s << false;
    QTest::newRow("a whole address") << u"10.0.0.5"_s << false;
    QTest::newRow("two groups") << u"10.0."_s << false;
    QTest::newRow("four groups") << u"10.0.0.1."_s << false;
    QTest::newRow("group above 255") << u"10.0.256."_s << false;
    QTest::newRow("letters") << u"10.a.0."_s << false;
    // QString's own number conversion accepts a leading blank, so this row needs a stricter check
    // than toInt alone.
    QTest::newRow("blank") << u"10. 0.0."_s << false;
    QTest::newRow("network 0") << u"0.0.0."_s << false;
    // The groups are in range here, but 224 begins the multicast addresses, which belong to no
    // subnet of hosts.
    QTest::newRow("multicast") << u"224.0.0."_s << false;
    QTest::newRow("broadcast") << u"255.255.255."_s << false;
}

void TestNetTables::sweepTargets()
{
    QFETCH(QString, prefix);
    QFETCH(bool, swept);
    QCOMPARE(IsSweepPrefix(prefix), swept);
    // Not const, because removeDuplicates below changes the list.
    QStringList targets = SweepTargets(prefix);
    if (!swept) {
        // SweepTargets has to refuse a bad prefix itself, even when a caller has not asked
        // IsSweepPrefix first.
        QVERIFY(targets.isEmpty());
        return;
    }
    // The hosts 1 to 254, without the network address 0 and the broadcast address 255. The count,
    // both ends and the lack of duplicates are checked together.
    QCOMPARE(targets.size(), 254);
    QCOMPARE(targets.first(), prefix + u"1"_s);
    QCOMPARE(targets.last(), prefix + u"254"_s);
    // removeDuplicates returns how many it took out, so 0 means every target was different.
    QCOMPARE(targets.removeDuplicates(), 0);
}

void TestNetTables::ownAddress_data()
{
    QTest::addColumn<QString>("forced");
    QTest::addColumn<QString>("defaultRoute");
    QTest::addColumn<QString>("firstUp");
    QTest::addColumn<QStringList>("hostLookup");
    QTest::addColumn<QString>("expected");

    // Debian's hosts file commonly gives the computer's own name this loopback address, which is
    // of no use to other machines.
    const QStringList debianHost{u"127.0.1.1"_s};
    // A forced address wins even when it is loopback and better candidates are known.
    QTest::newRow("forced first") << u"127.0.0.1"_s << u"192.168.1.5"_s << u"10.0.0.2"_s
                                  << debianHost << u"127.0.0.1"_s;
    // From here on each source is tried with the stronger ones left empty: default route, first
    // interface up, then the host name.
    QTest::newRow("default route") << QString() << u"192.168.1.5"_s << u"172.17.0.1"_s
                                   << debianHost << u"192.168.1.5"_s;
    QTest::newRow("first interface up") << QString() << QString() << u"10.0.0.2"_s << debianHost
                                        << u"10.0.0.2"_s;
    // The loopback address stands first in the lookup, so simply taking the first result would
    // fail.
    QTest::newRow("host name, loopback passed over")
        << QString() << QString() << QString() << QStringList{u"127.0.1.1"_s, u"192.168.1.5"_s}
        << u"192.168.1.5"_s;
    QTest::newRow("host name, loopback the last resort")
        << QString() << QString() << QString() << debianHost << u"127.0.1.1"_s;
    QTest::newRow("nothing") << QString() << QString() << QString() << QStringList() << QString();
}

void TestNetTables::ownAddress()
{
    QFETCH(QString, forced);
    QFETCH(QString, defaultRoute);
    QFETCH(QString, firstUp);
    QFETCH(QStringList, hostLookup);
    QFETCH(QString, expected);
    // The braces fill the fields by position, and the first three are all strings, so the compiler
    // would not notice two of them swapped.
    QCOMPARE(ChooseOwnAddress({forced, defaultRoute, firstUp, hostLookup}), expected);
}

QTEST_GUILESS_MAIN(TestNetTables)
#include "test_nettables.moc"
