/*
 * Asks Windows for adapter addresses, neighbour entries and echo replies, and turns them into Qt
 * values. Dotted and DashedMac return an empty string for input they do not accept, and their
 * callers drop such entries. ChooseLanAddress makes no system call and relies on the order of the
 * list it gets. EchoAll's requests make Windows resolve addresses on the local subnet, which
 * Neighbours can list afterwards.
 */
#include "platform/winnet.h"

#include <QHostAddress>

#include <algorithm>
#include <vector>

// Order matters: winsock2 before windows, then the IP helper headers.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <netioapi.h>

namespace WinNet {
namespace {

QString Dotted(const sockaddr *address)
{
    if (address == nullptr || address->sa_family != AF_INET)
        return {};
    const auto *in = reinterpret_cast<const sockaddr_in *>(address);
    return QHostAddress(ntohl(in->sin_addr.s_addr)).toString();
}

QString DashedMac(const unsigned char *bytes, unsigned long length)
{
    if (length != 6)
        return {};
    if (std::all_of(bytes, bytes + 6, [](unsigned char b) { return b == 0; }))
        return {};
    QString mac;
    for (unsigned long i = 0; i < length; ++i) {
        if (i)
            mac += u'-';
        // Padded to two digits, so a byte of 10 gives "0a" and not "a".
        mac += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    }
    return mac;
}

} // namespace

QList<AdapterAddress> AdapterAddresses()
{
    QList<AdapterAddress> found;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER
                        | GAA_FLAG_INCLUDE_GATEWAYS;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // Starts as an overflow so that the first round runs; a call that finds the buffer too small
    // stores the needed size for the next round.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The table may grow between the calls: a few tries.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    if (result != NO_ERROR)
        return found;
    for (auto *a = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp)
            continue;
        for (auto *u = a->FirstUnicastAddress; u; u = u->Next) {
            AdapterAddress entry;
            entry.address = Dotted(u->Address.lpSockaddr);
            if (entry.address.isEmpty())
                continue;
            entry.prefixLength = u->OnLinkPrefixLength;
            // The address is tested besides the adapter type, so a 127.x address on another kind
            // of adapter also counts as loopback.
            entry.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK
                             || entry.address.startsWith(QLatin1String("127."));
            entry.hasGateway = a->FirstGatewayAddress != nullptr;
            found.append(entry);
        }
    }
    return found;
}

AdapterAddress ChooseLanAddress(const QList<AdapterAddress> &addresses)
{
    for (const AdapterAddress &a : addresses)
        if (!a.loopback && a.hasGateway)
            return a;
    for (const AdapterAddress &a : addresses)
        if (!a.loopback)
            return a;
    return {};
}

QList<TNeighbour> Neighbours()
{
    QList<TNeighbour> found;
    MIB_IPNET_TABLE2 *table = nullptr;
    if (GetIpNetTable2(AF_INET, &table) != NO_ERROR || table == nullptr)
        return found;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPNET_ROW2 &row = table->Table[i];
        switch (row.State) {
        case NlnsReachable:
        case NlnsStale:
        case NlnsDelay:
        case NlnsProbe:
        case NlnsPermanent:
            break;
        // Entries in other states, such as incomplete or unreachable, have no usable hardware
        // address; this continues the for loop.
        default:
            continue;
        }
        TNeighbour n;
        n.address = Dotted(reinterpret_cast<const sockaddr *>(&row.Address.Ipv4));
        n.mac = DashedMac(row.PhysicalAddress, row.PhysicalAddressLength);
        if (n.address.isEmpty() || n.mac.isEmpty())
            continue;
        n.permanent = row.State == NlnsPermanent;
        n.device = QString::number(row.InterfaceIndex);
        found.append(n);
    }
    // Windows allocated the table; the entries found hold their own copies by now.
    FreeMibTable(table);
    return found;
}

int EchoAll(const QStringList &addresses)
{
    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE)
        return 0;
    // Room for one reply with its data and the error record Windows may add.
    constexpr DWORD ReplySize = sizeof(ICMP_ECHO_REPLY) + 8 + 8;
    char payload[8] = "ww-scan";
    int replies = 0;
    // Every reply buffer and event lives until the handle is closed: a
    // request that outlived its wait may still write into its buffer.
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<HANDLE> allEvents;
    // At most one buffer is added per address, so the outer vector never reallocates while Windows
    // holds pointers into the buffers.
    buffers.reserve(addresses.size());
    // Works in batches: 254 addresses make seven of 32 and one of 30. A batch must stay within the
    // 64 handles WaitForMultipleObjects accepts.
    for (qsizetype start = 0; start < addresses.size(); start += EchoesInFlight) {
        const qsizetype count = std::min<qsizetype>(EchoesInFlight, addresses.size() - start);
        std::vector<HANDLE> events;
        std::vector<unsigned char *> replyOf;
        for (qsizetype i = 0; i < count; ++i) {
            const QHostAddress target(addresses.at(start + i));
            if (target.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Manual reset keeps the event signalled after the batch wait, so the separate test
            // below still sees it.
            const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (done == nullptr)
                continue;
            buffers.emplace_back(ReplySize);
            const DWORD sent = IcmpSendEcho2(icmp, done, nullptr, nullptr, htonl(target.toIPv4Address()),
                                             payload, sizeof payload, nullptr, buffers.back().data(),
                                             ReplySize, EchoTimeoutMs);
            // 0 with ERROR_IO_PENDING: the reply (or the time-out) signals the event.
            if (sent == 0 && GetLastError() != ERROR_IO_PENDING) {
                // The request never started, so its event and buffer can go at once.
                CloseHandle(done);
                buffers.pop_back();
                continue;
            }
            events.push_back(done);
            replyOf.push_back(buffers.back().data());
        }
        // One wait covers the whole batch, at most 600 ms (4 times 150).
        if (!events.empty())
            WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), TRUE,
                                   EchoTimeoutMs * 4);
        for (size_t i = 0; i < events.size(); ++i) {
            // The batch wait may have timed out, so each event is tested without waiting, and the
            // buffer of an unfinished request is not parsed.
            if (WaitForSingleObject(events[i], 0) == WAIT_OBJECT_0
                && IcmpParseReplies(replyOf[i], ReplySize) > 0)
                ++replies;
            allEvents.push_back(events[i]);
        }
    }
    IcmpCloseHandle(icmp);
    for (HANDLE e : allEvents)
        CloseHandle(e);
    return replies;
}

} // namespace WinNet
