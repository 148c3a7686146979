// The operating-system layer: everything the program asks of the machine
// besides windows and sockets. One seam, so that another system's version
// can take its place, and tests can put a fake in.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "platform/servicebrowser.h"

class TPlatform
{
public:
    virtual ~TPlatform() = default;

    // The computer's name, or empty.
    virtual QString ComputerName() = 0;
    // The computer's own IPv4 address in dotted form, or empty when unknown.
    virtual QString OwnIPv4() = 0;

    // The LAN scan in three steps: empty the neighbour (ARP) cache where
    // that is permitted, make the kernel resolve every address 1..254 of the
    // prefix, then the neighbour table as text in the layout that `arp -a`
    // prints (address, MAC in dashed lower case, type; one entry a line).
    virtual void ClearNeighbourCache() = 0;
    virtual void SweepSubnet(const QString &prefix) = 0;
    virtual QString NeighbourTable() = 0;

    // True when another program holds the file for itself (on Linux: has
    // it locked); false when it does not exist.
    virtual bool FileInUse(const QString &path) = 0;

    // Opens a web address with the desktop's default handler.
    virtual bool OpenUrl(const QUrl &url) = 0;

    // A browser for the services devices announce on the network (mDNS);
    // nullptr where this platform has none.
    virtual std::unique_ptr<TServiceBrowser> MakeServiceBrowser() { return nullptr; }
};

// The platform in use.
TPlatform &Platform();
// Puts another platform in place (tests, demos); nullptr restores the real one.
void SetPlatform(std::unique_ptr<TPlatform> platform);
// The platform of this system.
std::unique_ptr<TPlatform> MakeSystemPlatform();

// How the system platform opens a web address. The platform links no GUI
// library, so the window layer hands it the desktop's handler; without one
// OpenUrl returns false.
using UrlOpener = bool (*)(const QUrl &url);
void SetUrlOpener(UrlOpener opener);
UrlOpener CurrentUrlOpener();

// The machine's shared application-data folder (on Windows %ProgramData%,
// elsewhere the user's data location), without a final "/"; empty when the
// system names none.
QString SharedAppDataFolder();

// Platform().FileInUse(path).
bool FileInUse(const QString &path);


// The faces for the dialogs and charts, which take the application's font:
// on Windows its own UI face, then sans faces for a system without it (Wine
// offers the host's fonts but no Segoe UI, and its fallback is a serif
// face); empty elsewhere, where the desktop's font stays.
QStringList DefaultFontFamilies();
