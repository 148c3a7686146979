// The platform of a Linux desktop (first cut: address and link only).
#include <QDesktopServices>
#include <QHostInfo>
#include <QNetworkInterface>

#include "platform/platform.h"

namespace {

class TLinuxPlatform final : public TPlatform
{
public:
    QString ComputerName() override { return QHostInfo::localHostName(); }

    QString OwnIPv4() override
    {
        const QByteArray forced = qgetenv("WATTWACHT_LOCAL_ADDRESS");
        if (!forced.isEmpty())
            return QString::fromLatin1(forced);
        for (const QNetworkInterface &nif : QNetworkInterface::allInterfaces()) {
            const auto flags = nif.flags();
            if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry &e : nif.addressEntries())
                if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                    return e.ip().toString();
        }
        return {};
    }

    void ClearNeighbourCache() override {}
    void SweepSubnet(const QString &) override {}
    QString NeighbourTable() override { return {}; }
    bool FileInUse(const QString &) override { return false; }
    bool OpenUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

std::unique_ptr<TPlatform> MakeSystemPlatform()
{
    return std::make_unique<TLinuxPlatform>();
}
