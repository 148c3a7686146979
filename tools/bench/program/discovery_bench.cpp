// ww_discovery_bench: times what the devices' own announcements give, on a
// freshly started main window (its browsing begins at start), with the
// devices announced by the simulator through a private avahi-daemon:
//
//   ww_discovery_bench scan SERIAL... [--runs N]
//       from the click on "Scan LAN" to the listing that names every serial
//   ww_discovery_bench relocate SERIAL [--runs N]
//       a stored device with this serial at a wrong address: from the start
//       of the relocation to the start of the connect to the announced one
//
// The own address must be a loopback one (WATTWACHT_LOCAL_ADDRESS), so the
// sweep that the scan still runs never leaves the machine. Prints one
// "scan_ms=N" or "relocate_ms=N" line per run.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "app/mainform.h"
#include "devices/announcements.h"
#include "platform/platform.h"
#include "store/device.h"

namespace {

constexpr int StartLimitMs = 5000;
// An address where no device is: the stored one the relocation replaces.
const QString WrongAddress = QStringLiteral("127.0.0.250");

bool Started(TMainForm &form)
{
    QElapsedTimer wait;
    wait.start();
    while (form.FirstRun && wait.elapsed() < StartLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !form.FirstRun;
}

// One run of the scan: -1 when a serial is missing from the listing.
qint64 TimeScan(const QStringList &serials)
{
    TMainForm form;
    form.show();
    if (!Started(form))
        return -1;
    QElapsedTimer clock;
    clock.start();
    form.Button5Click();
    const qint64 ms = clock.elapsed();
    const QString memo = form.Memo1->toPlainText();
    for (const QString &s : serials)
        if (!memo.contains(QLatin1Char('\t') + SerialAsMac(s) + QLatin1Char('\t'))) {
            std::fprintf(stderr, "not listed: %s\n%s\n", qPrintable(s), qPrintable(memo));
            return -1;
        }
    return ms;
}

// One run of the relocation: -1 when it failed or the connect did not start.
qint64 TimeRelocation(const QString &serial)
{
    TMainForm form;
    form.show();
    if (!Started(form))
        return -1;
    auto *device = new TAdevice;
    device->PType = QStringLiteral("HWE-P1");
    device->PName = QStringLiteral("P1 Meter");
    device->IP = WrongAddress;
    device->MAC = serial;
    form.AddDeviceItem(device->PName + QLatin1Char(';') + device->MAC_Net(), device);
    form.SelectDeviceQuietly(0);
    QElapsedTimer clock;
    clock.start();
    if (!form.LocateActiveDevice(true))
        return -1;
    form.BasisInfo(0);
    const qint64 ms = clock.elapsed();
    if (form.TheHttp.isNull() || device->IP == WrongAddress)
        return -1;
    form.SaveParam = false;
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    int runs = 5;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size()) {
        runs = qMax(1, args.at(at + 1).toInt());
        args.remove(at, 2);
    }
    if (args.size() < 2 || (args.at(0) != u"scan" && args.at(0) != u"relocate")) {
        std::fprintf(stderr, "usage: ww_discovery_bench scan SERIAL... | relocate SERIAL [--runs N]\n");
        return 2;
    }
    if (!Platform().OwnIPv4().startsWith(QLatin1String("127."))) {
        std::fprintf(stderr, "set WATTWACHT_LOCAL_ADDRESS to a loopback address\n");
        return 2;
    }
    QTemporaryDir data;
    qputenv("WATTWACHT_DATA_DIR", data.path().toLocal8Bit());
    const bool scan = args.at(0) == u"scan";
    for (int n = 0; n < runs; ++n) {
        const qint64 ms = scan ? TimeScan(args.mid(1)) : TimeRelocation(args.at(1));
        if (ms < 0)
            return 1;
        std::printf("%s=%lld\n", scan ? "scan_ms" : "relocate_ms", static_cast<long long>(ms));
        std::fflush(stdout);
    }
    return 0;
}
