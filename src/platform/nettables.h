// Reading the kernel's network tables and writing the neighbour listing in
// the layout of `arp -a`. Plain text in, plain text out: no system calls.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One resolved entry of the neighbour (ARP) table.
struct TNeighbour
{
    QString address;   // dotted IPv4
    QString mac;       // dashed lower case: "5c-2f-af-12-34-56"
    bool permanent = false; // a fixed entry: listed as "static"
    QString device;    // the interface it was seen on
};

// The interface that carries the default IPv4 route, from the text of
// /proc/net/route; of several default routes the one with the lowest metric.
// Empty when there is none.
QString DefaultRouteInterface(const QString &routeTable);

// The resolved entries of /proc/net/arp: flags with the "complete" bit
// (0x2) and a hardware address that is not all zeros. Malformed lines are
// skipped.
QList<TNeighbour> ParseNeighbourTable(const QString &arpTable);

// "aa:BB:cc:dd:ee:ff" -> "aa-bb-cc-dd-ee-ff"; empty when it is not six pairs
// of hex digits.
QString DashedMac(const QString &mac);

// The listing as `arp -a` prints it:
//   Interface: 192.168.1.5 --- 0x2
//     Internet Address      Physical Address      Type
//     192.168.1.40          5c-2f-af-12-34-56     dynamic
// one entry a line, ordered by address; every line ends with "\n".
QString ArpListing(const QString &ownAddress, QList<TNeighbour> entries);

// True for a prefix "a.b.c." of three numbers 0..255 with a final dot whose
// first number names an ordinary unicast network (1..223).
bool IsSweepPrefix(const QString &prefix);
// The 254 addresses prefix + 1 .. prefix + 254, or none when the prefix is
// not a sweep prefix.
QStringList SweepTargets(const QString &prefix);

// The computer's own address, chosen from what the system tells, in this
// order: the address forced by the environment; the address of the
// interface with the default route; the first IPv4 address of an interface
// that is up and not loopback; the first address the host name resolves to
// that is not a 127.x address; a 127.x address of the host name lookup as
// the last resort. Empty when all are empty.
struct TAddressSources
{
    QString forced;
    QString defaultRoute;
    QString firstUp;
    QStringList hostLookup;
};
QString ChooseOwnAddress(const TAddressSources &sources);
