// The LAN scan: the neighbour table after a sweep of the local subnet, listed
// in Memo1 with the maker's devices marked; and taking an address from the
// listing by double click.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextOption>

#include "app/cursor.h"
#include "app/mainform.h"
#include "devices/addresses.h"
#include "devices/scanlisting.h"
#include "engine/mailbox.h"
#include "platform/platform.h"
#include "store/datafolder.h"

namespace {

// The kernel resolves the swept addresses meanwhile; devices on the LAN
// answer well within this.
constexpr quint32 ResolveWaitMs = 600;
// While the scan file is held by another program, look again this often,
// until the whole scan has taken this long.
constexpr quint32 InUsePollMs = 50;
constexpr qint64 ScanLimitMs = 2000;
// The announcements have this long from the scan's start to come in (a
// finder that runs from the program's start has them long before).
constexpr qint64 AnnouncementLimitMs = 1200;

// Shows the listing with the tab stops of its columns, measured in the
// memo's own font.
void ShowListing(QPlainTextEdit *memo, const QString &text)
{
    const QFontMetricsF metrics(memo->font(), memo);
    const auto width = [&metrics](const QString &s) { return metrics.horizontalAdvance(s); };
    QTextOption option = memo->document()->defaultTextOption();
    QList<QTextOption::Tab> tabs;
    for (const qreal x : ScanColumnStops(text.split(QLatin1Char('\n')), metrics.averageCharWidth(),
                                         width))
        tabs.append(QTextOption::Tab(x, QTextOption::LeftTab));
    option.setTabs(tabs);
    memo->document()->setDefaultTextOption(option);
    memo->setPlainText(text);
}

bool WriteScanFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text.toUtf8()) >= 0;
}

QString ReadScanFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

QString TMainForm::LocalSubnetPrefix() const
{
    return SubnetPrefixOf(Platform().OwnIPv4());
}

void TMainForm::Button5Click()
{
    ConnectMemo1DblClick();
    ShowWaitCursor();
    const bool outerSearch = m_searching;
    m_searching = true;
    const auto done = qScopeGuard([this, outerSearch] { m_searching = outerSearch; });
    QElapsedTimer clock;
    clock.start();
    Platform().ClearNeighbourCache();
    Platform().SweepSubnet(LocalSubnetPrefix());
    Memo1->clear();
    Memo1->appendPlainText(QStringLiteral("Bezig.."));
    const QString scanFile = DataFolder(true) + QStringLiteral("ipaddress.txt");

    Pause(ResolveWaitMs);
    WaitForFinder([] { return false; }, AnnouncementLimitMs - clock.elapsed());
    if (m_closed) {
        ShowNormalCursor();
        return;
    }
    WriteScanFile(scanFile, Platform().NeighbourTable());
    while (FileInUse(scanFile) && clock.elapsed() < ScanLimitMs) {
        Pause(InUsePollMs);
        if (m_closed) {
            ShowNormalCursor();
            return;
        }
    }

    // The devices found by their announcements head the listing.
    const QStringList found = FoundDeviceLines();
    const QString head = found.isEmpty() ? QString() : found.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (QFileInfo::exists(scanFile)) {
        Memo1->clear();
        const QString text = ReadScanFile(scanFile);
        const QStringList listing = ScanListing(SplitLines(text));
        if (listing.size() < 2)
            ShowListing(Memo1, head + text);
        else
            ShowListing(Memo1, head + listing.join(QLatin1Char('\n')));
        QFile::remove(scanFile);
    } else if (!head.isEmpty()) {
        ShowListing(Memo1, head + Memo1->toPlainText());
    }
    ShowNormalCursor();
}

void TMainForm::Memo1DblClick()
{
    const QTextCursor cursor = Memo1->textCursor();
    QString ip = ValidIPv4(cursor.selectedText());
    if (ip.isEmpty())
        ip = AddressAround(cursor.block().text(), cursor.positionInBlock());
    if (!ip.isEmpty())
        MaskEdit1->setText(ip);
}
