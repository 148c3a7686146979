// The LAN scan: the neighbour table after a sweep of the local subnet, listed
// in Memo1 with the maker's devices marked; and taking an address from the
// listing by double click.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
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

void SetScanTabStops(QPlainTextEdit *memo)
{
    QTextOption option = memo->document()->defaultTextOption();
    QList<QTextOption::Tab> tabs;
    for (const qreal x : ScanTabStopPixels(QFontMetricsF(memo->font()).averageCharWidth()))
        tabs.append(QTextOption::Tab(x, QTextOption::LeftTab));
    option.setTabs(tabs);
    memo->document()->setDefaultTextOption(option);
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
    QElapsedTimer clock;
    clock.start();
    Platform().ClearNeighbourCache();
    Platform().SweepSubnet(LocalSubnetPrefix());
    Memo1->clear();
    Memo1->appendPlainText(QStringLiteral("Bezig.."));
    const QString scanFile = DataFolder(true) + QStringLiteral("ipaddress.txt");

    Pause(ResolveWaitMs);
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

    if (QFileInfo::exists(scanFile)) {
        Memo1->clear();
        const QString text = ReadScanFile(scanFile);
        SetScanTabStops(Memo1);
        const QStringList listing = ScanListing(SplitLines(text));
        if (listing.size() < 2)
            Memo1->setPlainText(text);
        else
            Memo1->setPlainText(listing.join(QLatin1Char('\n')));
        QFile::remove(scanFile);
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
