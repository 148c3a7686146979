// The LAN scan's listing: blanks to tabs, the maker's marks, the lines left
// out, and finding a device's address by its MAC.
#include "devices/scanlisting.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks how the text of an ARP listing becomes the lines and columns on show. SpacesToTab folds
// runs of blanks, ScanListing drops, trims and marks lines, AddressOfMac reads an address back
// from such lines, and two functions work out the tab stops in pixels. The tables write blanks and
// tabs as visible signs, which T has to turn into the real characters, in the test slot or in the
// row itself, before the tested function sees them.
class TestScanListing : public QObject
{
    Q_OBJECT

private slots:
    void spacesToTab_data();
    void spacesToTab();
    void makerLine_data();
    void makerLine();
    void listing_data();
    void listing();
    void addressOfMac_data();
    void addressOfMac();
    void tabStops();
    void columnStops_data();
    void columnStops();
};

// "·" stands for one blank, "→" for a tab.
static QString T(const QString &text)
{
    // Text without the two signs comes back unchanged, so T can go over a whole list.
    QString s = text;
    s.replace(u'·', u' ');
    s.replace(u'→', u'\t');
    return s;
}

void TestScanListing::spacesToTab_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("single blanks stay") << u"a·b·c"_s << u"a·b·c"_s;
    QTest::newRow("two blanks") << u"a··b"_s << u"a→b"_s;
    QTest::newRow("long run") << u"a··········b"_s << u"a→b"_s;
    QTest::newRow("several runs") << u"a··b·c···d"_s << u"a→b·c→d"_s;
    QTest::newRow("at both ends") << u"···a···"_s << u"→a→"_s;
    // A tab that is already there does not join the run: the two blanks after it become a second
    // tab.
    QTest::newRow("tab next to blanks") << u"a→··b"_s << u"a→→b"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestScanListing::spacesToTab()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(SpacesToTab(T(text)), T(expected));
}

void TestScanListing::makerLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("marked");

    // The first prefix reaches into the fourth byte: a 2 has to follow 3c-39-e7, so 2a is marked
    // and 1a is not.
    QTest::newRow("first prefix") << u"··10.0.0.4······3c-39-e7-2a-bb-cc·····dynamic"_s << true;
    QTest::newRow("first prefix needs the digit 2")
        << u"··10.0.0.4······3c-39-e7-1a-bb-cc·····dynamic"_s << false;
    QTest::newRow("second prefix") << u"··10.0.0.4······5c-2f-af-12-34-56·····dynamic"_s << true;
    QTest::newRow("upper case is another text")
        << u"··10.0.0.4······5C-2F-AF-12-34-56·····dynamic"_s << false;
    // Characters count from 1 here. Four digits and a blank put the prefix at character 6, which
    // is far enough; with one digit fewer, in the next row, it comes too early.
    QTest::newRow("at character 6") << u"1234·5c-2f-af-12"_s << true;
    QTest::newRow("at character 5") << u"123·5c-2f-af-12"_s << false;
    // Only the first occurrence is looked at. It stands at character 1, too early, and the second
    // one at character 13 does not make up for it.
    QTest::newRow("first place counts") << u"5c-2f-af-12·5c-2f-af-12"_s << false;
    QTest::newRow("other maker") << u"··10.0.0.1······aa-bb-cc-dd-ee-ff·····dynamic"_s << false;
}

void TestScanListing::makerLine()
{
    QFETCH(QString, line);
    QFETCH(bool, marked);
    QCOMPARE(IsMakerLine(T(line)), marked);
}

void TestScanListing::listing_data()
{
    QTest::addColumn<QStringList>("fileLines");
    QTest::addColumn<QStringList>("expected");

    // The blanks at both ends are gone, but the two before the mark are still blanks and not a
    // tab, so the mark is added after the runs have been folded.
    QTest::newRow("device line")
        << QStringList{u"··192.168.1.40··········5c-2f-af-12-34-56·····dynamic···"_s}
        << QStringList{u"192.168.1.40→5c-2f-af-12-34-56→dynamic··◀"_s};
    QTest::newRow("first prefix with and without its digit")
        << QStringList{u"··192.168.1.41··········3c-39-e7-1a-bb-cc·····dynamic···"_s,
                       u"··192.168.1.42··········3c-39-e7-2a-bb-cc·····dynamic···"_s}
        << QStringList{u"192.168.1.41→3c-39-e7-1a-bb-cc→dynamic"_s,
                       u"192.168.1.42→3c-39-e7-2a-bb-cc→dynamic··◀"_s};
    QTest::newRow("empty and static lines left out")
        << QStringList{QString(),
                       u"Interface:·192.168.1.5·---·0x2"_s,
                       u"··Internet·Address······Physical·Address······Type"_s,
                       u"··192.168.1.1···········aa-bb-cc-dd-ee-ff·····dynamic···"_s,
                       u"··192.168.1.255·········ff-ff-ff-ff-ff-ff·····static····"_s,
                       u"··224.0.0.22············5c-2f-af-00-00-16·····static····"_s,
                       QString()}
        << QStringList{u"Interface:·192.168.1.5·---·0x2"_s,
                       u"Internet·Address→Physical·Address→Type"_s,
                       u"192.168.1.1→aa-bb-cc-dd-ee-ff→dynamic"_s};
    // Four blanks are not an empty file line, so the line is kept; what remains of it is an empty
    // entry in the listing.
    QTest::newRow("a line of blanks stays as a tab")
        << QStringList{u"····"_s} << QStringList{QString()};
    QTest::newRow("nothing") << QStringList() << QStringList();
}

void TestScanListing::listing()
{
    QFETCH(QStringList, fileLines);
    QFETCH(QStringList, expected);
    // QFETCH gives local copies, so rewriting them leaves the table as it is.
    for (QString &l : fileLines)
        l = T(l);
    for (QString &l : expected)
        l = T(l);
    QCOMPARE(ScanListing(fileLines), expected);
}

void TestScanListing::addressOfMac_data()
{
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("address");

    const QString mac = u"3c-39-e7-aa-bb-cc"_s;
    QTest::newRow("found") << QStringList{u"Interface:·192.168.2.7·---·0x2"_s,
                                          u"192.168.2.1→aa-bb-cc-dd-ee-ff→dynamic"_s,
                                          u"192.168.2.40→3c-39-e7-aa-bb-cc→dynamic"_s}
                           << u"192.168.2.40"_s;
    QTest::newRow("two lines: the upper one")
        << QStringList{u"192.168.2.41→3c-39-e7-aa-bb-cc→dynamic"_s,
                       u"192.168.2.40→3c-39-e7-aa-bb-cc→dynamic"_s}
        << u"192.168.2.41"_s;
    QTest::newRow("marked line") << QStringList{u"10.0.0.9→3c-39-e7-aa-bb-cc→dynamic··◀"_s}
                                 << u"10.0.0.9"_s;
    QTest::newRow("not there") << QStringList{u"192.168.2.40→3c-39-e7-aa-bb-cd→dynamic"_s}
                               << QString();
    // The MAC is compared as exact text, unlike in IsListedDevice, so it has to be asked for in
    // the small letters and hyphens of the listing.
    QTest::newRow("other case") << QStringList{u"192.168.2.40→3C-39-E7-AA-BB-CC→dynamic"_s}
                                << QString();
    QTest::newRow("tab before character 7")
        << QStringList{u"1.2.3→3c-39-e7-aa-bb-cc→dynamic"_s,
                       u"1.2.3.4→3c-39-e7-aa-bb-cc→dynamic"_s}
        << u"1.2.3.4"_s;
    QTest::newRow("no tab") << QStringList{u"192.168.2.40·3c-39-e7-aa-bb-cc"_s} << QString();
    // The answer is the text before the tab, so a MAC standing there must not count, or it would
    // come back as its own address.
    QTest::newRow("MAC at the start") << QStringList{u"3c-39-e7-aa-bb-cc→192.168.2.40"_s}
                                      << QString();
    QTest::newRow("the whole text of a short answer")
        << QStringList{u"No·ARP·Entries·Found."_s} << QString();
}

void TestScanListing::addressOfMac()
{
    QFETCH(QStringList, listing);
    QFETCH(QString, address);
    for (QString &l : listing)
        l = T(l);
    QCOMPARE(AddressOfMac(listing, u"3c-39-e7-aa-bb-cc"_s), address);
    // Asked again without a MAC: every line contains an empty string, so a plain search would
    // match the first line that has an address.
    QCOMPARE(AddressOfMac(listing, QString()), QString());
}

// 30, 60 and 94 dialog units; one unit across is a quarter of the average
// character.
void TestScanListing::tabStops()
{
    // With an average character of 8 pixels a unit is 2, so the stops fall at 60, 120 and 188.
    const QList<qreal> stops = ScanTabStopPixels(8.0);
    // The outer brackets keep the commas of the list from splitting the macro's arguments.
    QCOMPARE(stops, (QList<qreal>{60.0, 120.0, 188.0}));
}

// The designed stops where the texts fit, further on where a column's widest
// text and the gap of 4 units need the room. Here every character is 8
// pixels wide, a unit 2.
void TestScanListing::columnStops_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<qreal>>("stops");

    QTest::newRow("no columns") << QStringList{u"Bezig.."_s} << QList<qreal>{60, 120, 188};
    // The first column needs 3 x 8 + 8 = 32 pixels, less than 60. The second ends at 60 + 16 + 8 =
    // 84, less than 120, so the designed stops hold.
    QTest::newRow("narrow texts") << QStringList{T(u"1.2→ab→c"_s)} << QList<qreal>{60, 120, 188};
    // Nine characters and the gap need 72 + 8 = 80, and the MAC adds 136 + 8, which gives 224. The
    // type has no tab after it and adds no width, so the third stop is just one gap further, at
    // 232.
    QTest::newRow("address and MAC wider")
        << QStringList{T(u"127.0.0.2→3c-39-e7-00-00-02→dynamic"_s)} << QList<qreal>{80, 224, 232};
    // The longer address sets the first stop, 15 x 8 + 8 = 128, and the others follow at 128 + 144
    // = 272 and 280. The line without a tab is 184 pixels wide but belongs to no column, so it
    // moves nothing.
    QTest::newRow("the widest line of each column")
        << QStringList{T(u"127.0.0.2→3c-39-e7-00-00-02→dynamic"_s), T(u"Nieuw apparaat gevonden"_s),
                       T(u"192.168.100.200→aa-bb-cc-dd-ee-ff→dynamic  ◀"_s)}
        << QList<qreal>{128, 272, 280};
    // The long text is in the fourth column, behind the third and last stop, so its width does not
    // matter.
    QTest::newRow("texts after the last stop")
        << QStringList{T(u"a→b→c→a long text→e"_s)} << QList<qreal>{60, 120, 188};
}

void TestScanListing::columnStops()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<qreal>, stops);
    // A fixed measure in place of real font metrics: the expected stops do not depend on the fonts
    // installed, and no GUI application is needed.
    const auto width = [](const QString &s) { return 8.0 * qreal(s.size()); };
    QCOMPARE(ScanColumnStops(lines, 8.0, width), stops);
}

QTEST_GUILESS_MAIN(TestScanListing)
#include "test_scanlisting.moc"
