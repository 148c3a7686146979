// The "Scan LAN" button on a fake platform: the listing in the memo, the
// sweep's prefix, the transient scan file, the in-use wait, and taking an
// address from the listing by double click into the address box.
#include "devicewindow.h"

#include "devices/scanlisting.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;
using DeviceTest::TTitleAnswerer;
using DeviceTest::TWindow;

namespace {

// The table as the scan file holds it. "Internet Address" and "Physical Address" have 16
// characters and 6 blanks each, so the headings match the 22 wide fields that Entry writes.
const QString Header = u"Interface: 127.0.0.1 --- 0x2\n"
                       "  Internet Address      Physical Address      Type\n"_s;
// The same two lines in the memo: single blanks stay, a run of blanks becomes one tab, and the
// indent goes. No line end follows, so expected rows are appended with a leading "\n".
const QString HeaderListing = u"Interface: 127.0.0.1 --- 0x2\n"
                              "Internet Address\tPhysical Address\tType"_s;

QString Entry(const char *address, const char *mac, const char *type)
{
    return u"  "_s + QString::fromLatin1(address).leftJustified(22)
           + QString::fromLatin1(mac).leftJustified(22) + QString::fromLatin1(type).leftJustified(10)
           + u"\n"_s;
}

} // namespace

// Each test builds its own TWindow and so starts with a fresh form and fake platform. Button5Click
// returns once the scan is over, which is why checks on the memo can follow the call directly.
class TestLanScan : public QObject
{
    Q_OBJECT

private slots:
    void listing_data();
    void listing();
    void sweep_data();
    void sweep();
    void tabStops();
    void columns_data();
    void columns();
    void waitsWhileInUse_data();
    void waitsWhileInUse();
    void noDataFolder();
    void doubleClick_data();
    void doubleClick();
    void addressBox_data();
    void addressBox();
};

void TestLanScan::listing_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("memo");

    QTest::newRow("maker's device marked")
        << Header + Entry("192.168.1.40", "5c-2f-af-12-34-56", "dynamic")
        << HeaderListing + u"\n192.168.1.40\t5c-2f-af-12-34-56\tdynamic  ◀"_s;
    // Both MACs start with 3c-39-e7, so the first digit of the fourth byte decides: 1a stays
    // unmarked, 2a is marked. The mark joins the type's cell after two blanks, without a tab of
    // its own.
    QTest::newRow("first prefix only with its digit 2")
        << Header + Entry("192.168.1.41", "3c-39-e7-1a-bb-cc", "dynamic")
               + Entry("192.168.1.42", "3c-39-e7-2a-bb-cc", "dynamic")
        << HeaderListing
               + u"\n192.168.1.41\t3c-39-e7-1a-bb-cc\tdynamic"
                 "\n192.168.1.42\t3c-39-e7-2a-bb-cc\tdynamic  ◀"_s;
    QTest::newRow("static and empty lines left out")
        << u"\n"_s + Header + Entry("192.168.1.1", "aa-bb-cc-dd-ee-ff", "dynamic") + u"\n"_s
               + Entry("192.168.1.255", "ff-ff-ff-ff-ff-ff", "static")
               + Entry("224.0.0.22", "01-00-5e-00-00-16", "static")
        << HeaderListing + u"\n192.168.1.1\taa-bb-cc-dd-ee-ff\tdynamic"_s;
    QTest::newRow("one line: the file's text")
        << u"No ARP Entries Found."_s << u"No ARP Entries Found."_s;
    // This table has no column heading, so dropping the static entry leaves a single line. The
    // memo then gets the file's text unconverted, with its padding and final line end.
    QTest::newRow("one line kept: the file's text")
        << u"Interface: 127.0.0.1 --- 0x2\n"_s + Entry("127.0.0.255", "ff-ff-ff-ff-ff-ff", "static")
        << u"Interface: 127.0.0.1 --- 0x2\n"_s + Entry("127.0.0.255", "ff-ff-ff-ff-ff-ff", "static");
    QTest::newRow("empty file") << QString() << QString();
}

void TestLanScan::listing()
{
    QFETCH(QString, table);
    QFETCH(QString, memo);

    TWindow w;
    TMainForm &f = w.form();
    w.platform().rawNeighbourTable = table;
    f.Button5Click();
    QCOMPARE(f.Memo1->toPlainText(), memo);
    // The scan file is read once and goes again.
    QCOMPARE(w.platform().tableReads, 1);
    QVERIFY(!QFileInfo::exists(w.dataFolder() + u"ipaddress.txt"_s));
    // value(0) gives an empty string if the scan never asked, so that case fails the comparison
    // instead of indexing an empty list.
    QCOMPARE(w.platform().inUseAsked.value(0), w.dataFolder() + u"ipaddress.txt"_s);
}

// The sweep covers the computer's own subnet; a scan ends within 2 s. (The
// fake platform only records the prefix: nothing is sent anywhere.)
void TestLanScan::sweep_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("loopback") << u"127.0.0.1"_s << u"127.0.0."_s;
    QTest::newRow("ten net") << u"10.0.0.5"_s << u"10.0.0."_s;
    // Without an own address the scan still clears and sweeps once, with an empty prefix, and
    // lists what the table holds.
    QTest::newRow("unknown") << QString() << QString();
}

void TestLanScan::sweep()
{
    QFETCH(QString, own);
    QFETCH(QString, prefix);

    TWindow w;
    TMainForm &f = w.form();
    w.platform().ownIPv4 = own;
    w.platform().AddNeighbour(own.isEmpty() ? u"10.0.0.9"_s : prefix + u"9"_s, u"5c2faf010203"_s);
    QCOMPARE(f.LocalSubnetPrefix(), prefix);

    QElapsedTimer clock;
    clock.start();
    f.Button5Click();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(w.platform().clears, 1);
    QCOMPARE(w.platform().sweptPrefixes, QStringList{prefix});
    const QStringList lines = f.Memo1->toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 3);
    // For the unknown address two blanks meet between "Interface:" and "---". The listing turns
    // such a run into a tab, so the expected line goes through SpacesToTab as well.
    QCOMPARE(lines.first(), SpacesToTab(u"Interface: "_s + own + u" --- 0x2"_s));
    QVERIFY(lines.last().endsWith(u"5c-2f-af-01-02-03\tdynamic  ◀"_s));
}

// 30, 60 and 94 dialog units of the memo's font: the columns of a listing
// line start there, or further on where a column's text needs the room.
void TestLanScan::tabStops()
{
    TWindow w;
    TMainForm &f = w.form();
    w.platform().AddNeighbour(u"127.0.0.9"_s, u"5c2faf010203"_s);
    f.Button5Click();

    const QList<QTextOption::Tab> tabs = f.Memo1->document()->defaultTextOption().tabs();
    // A horizontal dialog unit is a quarter of the average character width, so 30 units are 7.5
    // average characters.
    const qreal unit = QFontMetricsF(f.Memo1->font()).averageCharWidth() / 4;
    QCOMPARE(tabs.size(), 3);
    QVERIFY(tabs.at(0).position >= 30 * unit);
    QVERIFY(tabs.at(1).position >= 60 * unit);
    QVERIFY(tabs.at(2).position >= 94 * unit);

    // The layout follows them: the MAC of the entry line starts at the first stop.
    const QTextBlock entry = f.Memo1->document()->findBlockByNumber(2);
    QVERIFY(entry.text().startsWith(u"127.0.0.9\t"_s));
    f.Memo1->document()->documentLayout()->blockBoundingRect(entry); // lays the block out
    const QTextLine line = entry.layout()->lineAt(0);
    QVERIFY(line.isValid());
    // The character after the first tab is the start of the MAC. Taking off line.x() gives its
    // distance from the line's start, which is what a tab stop measures.
    const qreal mac = line.cursorToX(entry.text().indexOf(u'\t') + 1) - line.x();
    QCOMPARE(qRound(mac), qRound(tabs.at(0).position));
}

// Address, MAC and type stand in columns, with room between them, whatever
// the addresses and at the font sizes of 100, 150 and 200 % scaling.
void TestLanScan::columns_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("100 %") << 13;
    QTest::newRow("150 %") << 20;
    QTest::newRow("200 %") << 26;
}

void TestLanScan::columns()
{
    QFETCH(int, pixelSize);
    TWindow w;
    TMainForm &f = w.form();
    QFont font = f.Memo1->font();
    font.setPixelSize(pixelSize);
    f.Memo1->setFont(font);
    // Addresses of 9, 8 and 15 characters: the longest needs the most room, and the MACs behind
    // the short ones must still line up with it.
    w.platform().rawNeighbourTable = Header + Entry("127.0.0.2", "3c-39-e7-00-00-02", "dynamic")
                                     + Entry("10.0.0.1", "aa-bb-cc-dd-ee-ff", "dynamic")
                                     + Entry("192.168.100.200", "5c-2f-af-12-34-56", "dynamic");
    f.Button5Click();

    const qreal gap = QFontMetricsF(font).averageCharWidth() / 2;
    QList<qreal> starts; // of the MAC and type columns, from the first entry
    int entries = 0;
    for (QTextBlock b = f.Memo1->document()->begin(); b.isValid(); b = b.next()) {
        const QStringList cells = b.text().split(u'\t');
        // The "Interface:" line has no tab, gives one cell and is skipped. The column heading
        // gives three and is measured like an entry.
        if (cells.size() != 3)
            continue;
        ++entries;
        f.Memo1->document()->documentLayout()->blockBoundingRect(b);
        const QTextLine line = b.layout()->lineAt(0);
        QList<qreal> at;
        qsizetype from = 0;
        // One round for each of the two tabs: the text before it ends at `end`, the next column
        // starts one character on, and at least half an average character must lie between. Moving
        // `from` past the tab lets the second round find the next one.
        for (int c = 0; c < 2; ++c) {
            const qsizetype tab = b.text().indexOf(u'\t', from);
            const qreal end = line.cursorToX(tab);
            at << line.cursorToX(tab + 1);
            QVERIFY2(at.last() - end >= gap, qPrintable(b.text() + u" column "_s + QString::number(c + 1)));
            from = tab + 1;
        }
        if (starts.isEmpty())
            starts = at;
        QCOMPARE(at, starts);
    }
    // Without this count the test would pass even if no line had three cells and nothing was
    // measured.
    QCOMPARE(entries, 4); // the heading and three entries
}

// The scan file is read once nobody holds it any more, or when the scan
// has taken 2 s; either way the listing is shown.
void TestLanScan::waitsWhileInUse_data()
{
    QTest::addColumn<int>("busyAsks");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    QTest::newRow("free at once") << 0 << 0 << 2000;
    QTest::newRow("in use for three looks") << 3 << 0 << 2000;
    // 1000 busy answers outlast the wait, so here the time limit ends it and not the release of
    // the file.
    QTest::newRow("held for good") << 1000 << 2000 << 4000;
}

void TestLanScan::waitsWhileInUse()
{
    QFETCH(int, busyAsks);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    TWindow w;
    TMainForm &f = w.form();
    const QString scanFile = w.dataFolder() + u"ipaddress.txt"_s;
    w.platform().inUse.insert(scanFile, busyAsks);
    w.platform().AddNeighbour(u"127.0.0.9"_s, u"5c2faf010203"_s);

    QElapsedTimer clock;
    clock.start();
    f.Button5Click();
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= minMs && took < maxMs, qPrintable(QString::number(took)));
    // Three busy looks and the free one make 4 questions. For a file held for good the number
    // depends on timing and is not checked.
    if (busyAsks < 1000)
        QCOMPARE(w.platform().inUseAsked.size(), busyAsks + 1);
    QVERIFY(f.Memo1->toPlainText().contains(u"127.0.0.9\t5c-2f-af-01-02-03"_s));
    QVERIFY(!QFileInfo::exists(scanFile));
}

// Without a data folder there is no scan file: the memo keeps "Bezig..".
void TestLanScan::noDataFolder()
{
    TWindow w;
    TMainForm &f = w.form();
    // A plain file cannot contain a folder, so "blocker/sub" can never be created as the data
    // folder.
    const QString blocker = w.dataFolder() + u"blocker"_s;
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("WATTWACHT_DATA_DIR", QFile::encodeName(blocker + u"/sub"_s));
    w.platform().AddNeighbour(u"127.0.0.9"_s, u"5c2faf010203"_s);
    f.Button5Click();
    QCOMPARE(f.Memo1->toPlainText(), u"Bezig.."_s);
}

void TestLanScan::doubleClick_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("address");

    QTest::newRow("first number of an address") << 2 << 1 << u"127.0.0.9"_s;
    QTest::newRow("last number of an address") << 3 << 9 << u"127.0.0.42"_s;
    QTest::newRow("the MAC") << 2 << 14 << QString();
    QTest::newRow("the type") << 2 << 32 << QString();
    QTest::newRow("the own address in the header") << 0 << 13 << u"127.0.0.1"_s;
}

void TestLanScan::doubleClick()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, address);

    TWindow w;
    TMainForm &f = w.form();
    w.platform().AddNeighbour(u"127.0.0.9"_s, u"5c2faf010203"_s);
    w.platform().AddNeighbour(u"127.0.0.42"_s, u"aabbccddeeff"_s);
    f.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Button5Click();
    // With the blank address the add button is off, so finding it on at the end shows that the
    // double click filled the box.
    f.MaskEdit1->setText(u"   .   .   .   "_s);
    QVERIFY(!f.Button4->isEnabled());

    QTextCursor at(f.Memo1->document()->findBlockByNumber(line));
    at.setPosition(at.position() + column);
    // The cursor rectangle stands before the character at `column`; one pixel to the right puts
    // the click on that character.
    const QPoint place = f.Memo1->cursorRect(at).center() + QPoint(1, 0);
    QTest::mouseDClick(f.Memo1->viewport(), Qt::LeftButton, {}, place);

    // The selection shows that the double click reached the memo. Without that wait an unchanged
    // address box would prove nothing.
    if (address.isEmpty()) {
        // Let the queued handler run, then nothing may have changed.
        QTRY_VERIFY(!f.Memo1->textCursor().selectedText().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(f.EnteredIPv4(), QString());
        QVERIFY(!f.Button4->isEnabled());
        return;
    }
    QTRY_COMPARE(f.EnteredIPv4(), address);
    QVERIFY(f.Button4->isEnabled());
}

// The address box: open places are blanks and every blank goes; the add
// button follows.
void TestLanScan::addressBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");

    QTest::newRow("blanks inside") << u"192.168.1  .10 "_s << u"192.168.1.10"_s;
    QTest::newRow("full") << u"192.168.100.200"_s << u"192.168.100.200"_s;
    QTest::newRow("dots only") << u"   .   .   .   "_s << QString();
    QTest::newRow("prefix only") << u"192.168.1  .   "_s << QString();
    QTest::newRow("group above 255") << u"192.168.1  .300"_s << QString();
}

void TestLanScan::addressBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, address);

    TWindow w;
    TMainForm &f = w.form();
    // Starting from a valid address turns the button on, so the rows without an address must
    // really switch it off.
    f.MaskEdit1->setText(u"10.0.0.1"_s);
    QVERIFY(f.Button4->isEnabled());
    f.MaskEdit1->setText(typed);
    QCOMPARE(f.EnteredIPv4(), address);
    QCOMPARE(f.Button4->isEnabled(), !address.isEmpty());
}

QTEST_MAIN(TestLanScan)
#include "test_lanscan.moc"
