// The platform of a Windows desktop. The LAN scan asks the IP helper library:
// the own address from the adapters, an echo request to every address of the
// subnet, then the neighbour table. Emptying the neighbour cache needs an
// administrator's rights, which the program never asks for: stale entries
// stay until Windows drops them itself (the scan listing checks each address
// it finds anyway).
#include <QDir>
#include <QHostInfo>

#include "platform/nettables.h"
#include "platform/platform.h"
#include "platform/winnet.h"

#include <windows.h>
#include <shlobj.h>

namespace {

class TWindowsPlatform final : public TPlatform
{
public:
    QString ComputerName() override { return QHostInfo::localHostName(); }

    QString OwnIPv4() override
    {
        TAddressSources s;
        s.forced = qEnvironmentVariable("WATTWACHT_LOCAL_ADDRESS").trimmed();
        if (s.forced.isEmpty()) {
            const QList<WinNet::AdapterAddress> all = WinNet::AdapterAddresses();
            const WinNet::AdapterAddress lan = WinNet::ChooseLanAddress(all);
            if (lan.hasGateway)
                s.defaultRoute = lan.address;
            else
                s.firstUp = lan.address;
            for (const WinNet::AdapterAddress &a : all)
                if (a.loopback)
                    s.hostLookup.append(a.address);
        }
        return ChooseOwnAddress(s);
    }

    void ClearNeighbourCache() override {}

    void SweepSubnet(const QString &prefix) override { WinNet::EchoAll(SweepTargets(prefix)); }

    QString NeighbourTable() override { return ArpListing(OwnIPv4(), WinNet::Neighbours()); }

    // In use: another handle holds the file for itself, i.e. opened it
    // without sharing it (Windows' own lock), so that even a reader that
    // shares everything is turned away. A file that does not exist, or
    // cannot be opened for another reason, is not in use.
    bool FileInUse(const QString &path) override
    {
        const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
        const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(h);
        return false;
    }

    bool OpenUrl(const QUrl &url) override
    {
        const UrlOpener open = CurrentUrlOpener();
        return open != nullptr && open(url);
    }

    std::unique_ptr<TServiceBrowser> MakeServiceBrowser() override
    {
        return MakeDnsSdServiceBrowser();
    }
};

} // namespace

std::unique_ptr<TPlatform> MakeSystemPlatform()
{
    return std::make_unique<TWindowsPlatform>();
}

QString SharedAppDataFolder()
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

QStringList DefaultFontFamilies()
{
    return {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
}
