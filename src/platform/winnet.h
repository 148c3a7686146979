// What Windows' IP helper library tells about the network: the adapters'
// IPv4 addresses, the neighbour table, and echo requests to a list of
// addresses. Windows only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/nettables.h"

namespace WinNet {

// One unicast IPv4 address of an adapter that is up.
struct AdapterAddress
{
    QString address;      // dotted IPv4
    int prefixLength = 0; // 24 for a 255.255.255.0 subnet
    bool loopback = false;
    bool hasGateway = false; // the adapter has a default gateway
};

// Every IPv4 address of every adapter that is up (GetAdaptersAddresses).
QList<AdapterAddress> AdapterAddresses();

// The address the program is reached at on the LAN: of an adapter with a
// default gateway first, else of any adapter that is not loopback. Empty
// when there is none.
AdapterAddress ChooseLanAddress(const QList<AdapterAddress> &addresses);

// The resolved IPv4 neighbours (GetIpNetTable2): reachable, stale, delayed,
// probing or permanent entries with a hardware address that is not zero.
QList<TNeighbour> Neighbours();

// How long one echo request may take, and how many are in flight at once.
constexpr unsigned long EchoTimeoutMs = 150;
constexpr int EchoesInFlight = 32;

// Sends one echo request to each address (IcmpSendEcho2, asynchronous, at most
// EchoesInFlight at once, each waited for at most EchoTimeoutMs) and returns
// the number of replies. Addresses that are not dotted IPv4 are skipped.
int EchoAll(const QStringList &addresses);

} // namespace WinNet
