// A platform for tests: a set own address, a canned neighbour table and a
// record of what was asked. It never touches the network.
#pragma once

#include "platform/nettables.h"
#include "platform/platform.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace TestSupport {

class TFakePlatform final : public TPlatform
{
public:
    // Puts a new fake in place of the platform and hands it out; it lives
    // until SetPlatform(nullptr) or the next Install.
    static TFakePlatform *Install();

    QString computerName = QStringLiteral("testpc");
    QString ownIPv4 = QStringLiteral("127.0.0.1");
    // What NeighbourTable answers: the raw text when set, else the
    // neighbours below in the layout of `arp -a` under ownIPv4.
    std::optional<QString> rawNeighbourTable;
    QList<TNeighbour> neighbours;
    // Files that count as in use, each for this many more asks.
    QHash<QString, int> inUse;
    // Runs at each sweep (e.g. to let a device appear meanwhile).
    std::function<void(const QString &prefix)> onSweep;
    // Makes the service browser; without it the fake has none (and never
    // browses the network).
    std::function<std::unique_ptr<TServiceBrowser>()> makeBrowser;

    // What was asked.
    int clears = 0;
    QStringList sweptPrefixes;
    int tableReads = 0;
    QStringList inUseAsked;
    QList<QUrl> openedUrls;

    // Adds a neighbour: "127.0.0.41", "3c39e7aabbcc" or "3c-39-e7-aa-bb-cc".
    void AddNeighbour(const QString &address, const QString &mac, bool permanent = false);

    QString ComputerName() override { return computerName; }
    QString OwnIPv4() override { return ownIPv4; }
    void ClearNeighbourCache() override { ++clears; }
    void SweepSubnet(const QString &prefix) override;
    QString NeighbourTable() override;
    bool FileInUse(const QString &path) override;
    bool OpenUrl(const QUrl &url) override
    {
        openedUrls.append(url);
        return true;
    }
    std::unique_ptr<TServiceBrowser> MakeServiceBrowser() override
    {
        return makeBrowser ? makeBrowser() : nullptr;
    }
};

} // namespace TestSupport
