// ww_scan_bench: times the LAN scan of the settings page end to end, from
// the click on "Scan" to the listing in the memo, on loopback with a canned
// neighbour table.
//
//   ww_scan_bench NEIGHBOURS [RUNS]
//
// NEIGHBOURS is a file in the layout of /proc/net/arp. Everything else is
// the system's own: the cache flush (as root), the sweep of every address of
// the local prefix, the scan file and its lock test. The own address must be
// a loopback address (WATTWACHT_LOCAL_ADDRESS=127.0.0.1), so the sweep never
// leaves the machine. Prints one "scan_ms=N" line per run.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "app/mainform.h"
#include "platform/nettables.h"
#include "platform/platform.h"

namespace {

// The system's platform with the neighbour table read from a file.
class TCannedNeighbours final : public TPlatform
{
public:
    explicit TCannedNeighbours(QString arpTable)
        : m_system(MakeSystemPlatform())
        , m_arpTable(std::move(arpTable))
    {
    }
    QString ComputerName() override { return m_system->ComputerName(); }
    QString OwnIPv4() override { return m_system->OwnIPv4(); }
    void ClearNeighbourCache() override { m_system->ClearNeighbourCache(); }
    void SweepSubnet(const QString &prefix) override { m_system->SweepSubnet(prefix); }
    QString NeighbourTable() override { return ArpListing(OwnIPv4(), ParseNeighbourTable(m_arpTable)); }
    bool FileInUse(const QString &path) override { return m_system->FileInUse(path); }
    bool OpenUrl(const QUrl &) override { return false; }

private:
    std::unique_ptr<TPlatform> m_system;
    QString m_arpTable;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: ww_scan_bench NEIGHBOURS [RUNS]\n");
        return 2;
    }
    QFile table(args.at(1));
    if (!table.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 2;
    }
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 5;
    SetPlatform(std::make_unique<TCannedNeighbours>(QString::fromLatin1(table.readAll())));
    if (!Platform().OwnIPv4().startsWith(QLatin1String("127."))) {
        std::fprintf(stderr, "set WATTWACHT_LOCAL_ADDRESS to a loopback address: the sweep goes "
                             "to every address of its prefix\n");
        return 2;
    }

    // No device file: the window starts on the settings page.
    QTemporaryDir data;
    qputenv("WATTWACHT_DATA_DIR", data.path().toLocal8Bit());
    TMainForm form;
    form.show();
    QElapsedTimer wait;
    wait.start();
    while (form.FirstRun && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        form.Memo1->clear();
        QElapsedTimer clock;
        clock.start();
        form.Button5->click();
        const qint64 ms = clock.elapsed();
        const QString listing = form.Memo1->toPlainText();
        // The maker's devices are marked in the listing.
        const bool listed = listing.contains(QStringLiteral("127.0.0.")) && !listing.startsWith(u"Bezig");
        if (!listed)
            ++failed;
        std::printf("scan_ms=%lld%s\n", qlonglong(ms), listed ? "" : " (no listing)");
        std::fflush(stdout);
    }
    if (failed == 0) {
        std::printf("listing of the last run:\n%s\n", qPrintable(form.Memo1->toPlainText()));
    }
    form.close();
    return failed == 0 ? 0 : 1;
}
