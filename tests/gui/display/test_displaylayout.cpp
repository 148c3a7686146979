// The live page's layout per device kind and option bits from the basic
// info reply: groups, captions, display options, line order, price labels.
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "displayform.h"
#include "engine/mailbox.h"
#include "store/device.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace {

// The parts whose visibility the layout decides.
QStringList ShownOf(const QList<QWidget *> &widgets)
{
    // The names are sorted, so a comparison does not depend on the order in which the widgets are
    // passed.
    QStringList names;
    for (const QWidget *w : widgets)
        if (Shown(w))
            names << w->objectName();
    names.sort();
    return names;
}

// Works on its own copy, which lets the rows list their names in a readable order. The sort goes
// by text, so "GroupBox10" comes before "GroupBox2" on both sides of the comparison.
QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

// The quotes are part of the caption. This item comes first for each kind of device and belongs to
// option bit 1.
const QString Item0 = u"\"Energie Import\" bovenste regel"_s;
// The position in the list gives the option bit: item 0 is 1, item 1 is 2, item 2 is 4, up to 32
// for gas. Changing the order would tie the captions to other options.
const QStringList P1Items{Item0,
                          u"Meterstand Tarief 2"_s,
                          u"Vermogen Fase 1 in Watt"_s,
                          u"Vermogen Fase 2 in Watt"_s,
                          u"Vermogen Fase 3 in Watt"_s,
                          u"Gasmeter stand"_s};

} // namespace

// Each test adds a device with chosen options or slots, sends a basic info reply and checks what
// the page then shows. The reply decides the kind of layout, while the option bits and slots of
// the stored device decide which parts of it are visible.
class TestDisplayLayout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layoutByKind_data();
    void layoutByKind();
    void kindComesFromTheReply();
    void tariffLineOrder_data();
    void tariffLineOrder();
    void priceLabels_data();
    void priceLabels();
    void startReadingsBox_data();
    void startReadingsBox();
    void productNameLine_data();
    void productNameLine();
    void otherResultsIgnored();

private:
    // Needs the form made by init, as the list holds pointers to its widgets.
    QList<QWidget *> Watched() const;
    // Owns the form for one row; the widgets handed out by Watched are gone once cleanup has run.
    std::unique_ptr<DisplayForm> f;
};

// Runs before each row. Test mode goes on before the form exists, so standard paths lead to the
// test locations from the start.
void TestDisplayLayout::init()
{
    QStandardPaths::setTestModeEnabled(true);
    f = std::make_unique<DisplayForm>();
    QVERIFY(f->Start());
}

// Drops the form after each row, so a layout carries over only where a row asks for it through its
// previous device.
void TestDisplayLayout::cleanup()
{
    f.reset();
}

// The price labels are left out, as priceLabels checks them on their own. A part missing from this
// list is not noticed by layoutByKind when it is wrongly shown.
QList<QWidget *> TestDisplayLayout::Watched() const
{
    TMainForm &m = f->form();
    return {m.GroupBox2, m.GroupBox4, m.GroupBox5, m.GroupBox6, m.GroupBox7, m.GroupBox9,
            m.GroupBox10, m.Label24, m.Label25, m.Label26, m.Label27};
}

// The checks column holds one digit per list item in list order, so the lowest option bit comes
// first: 24 is 8 + 16 and reads "000110".
void TestDisplayLayout::layoutByKind_data()
{
    QTest::addColumn<QString>("previous"); // a device shown before, "type:optie"
    QTest::addColumn<QString>("type");
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("checks");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("socketPage");

    // A P1 meter shows these three lines whatever its options are. The socket shows just Label25
    // and the kWh meters none of them.
    const QStringList voltages{u"Label25"_s, u"Label26"_s, u"Label27"_s};
    const QString p1 = u"Vermogen Fase 1 in Watt"_s;
    QTest::newRow("P1, no options")
        << QString() << u"HWE-P1"_s << 0u << u"P1 Meter"_s << u"Meterstand Tarief 1"_s << P1Items
        << u"000000"_s << voltages << false;
    // 63 is the sum of the six bits 1 to 32, so all the watched parts must be visible.
    QTest::newRow("P1, every option")
        << QString() << u"HWE-P1"_s << 63u << u"P1 Meter"_s << u"Meterstand Tarief 1"_s << P1Items
        << u"111111"_s
        << QStringList{u"GroupBox2"_s, u"GroupBox4"_s, u"GroupBox5"_s, u"GroupBox6"_s, u"GroupBox7"_s,
                       u"GroupBox9"_s, u"GroupBox10"_s, u"Label24"_s, u"Label25"_s, u"Label26"_s,
                       u"Label27"_s}
        << false;
    // Tariff 2 opens its own two groups and also Label24, the net of both tariffs.
    QTest::newRow("P1, tariff 2") << QString() << u"HWE-P1"_s << 2u << u"P1 Meter"_s
                                  << u"Meterstand Tarief 1"_s << P1Items << u"010000"_s
                                  << QStringList{u"GroupBox2"_s, u"GroupBox9"_s, u"Label24"_s} + voltages
                                  << false;
    QTest::newRow("P1, gas") << QString() << u"HWE-P1"_s << 32u << u"P1 Meter"_s
                             << u"Meterstand Tarief 1"_s << P1Items << u"000001"_s
                             << QStringList{u"GroupBox7"_s, u"GroupBox10"_s} + voltages << false;
    QTest::newRow("P1, phases 2 and 3") << QString() << u"HWE-P1"_s << 24u << u"P1 Meter"_s
                                        << u"Meterstand Tarief 1"_s << P1Items << u"000110"_s
                                        << QStringList{u"GroupBox5"_s, u"GroupBox6"_s} + voltages
                                        << false;
    // The same bit 2 that means tariff 2 on a P1 meter means phase 1 here, because the socket's
    // list has just two items. Option values cannot be carried over from one kind of device to
    // another.
    QTest::newRow("socket, phase 1") << QString() << u"HWE-SKT"_s << 2u << u"Energy Socket"_s
                                     << u"Gebruikt"_s << QStringList{Item0, p1} << u"01"_s
                                     << QStringList{u"GroupBox4"_s, u"Label25"_s} << true;
    QTest::newRow("socket, no options") << QString() << u"HWE-SKT"_s << 0u << u"Energy Socket"_s
                                        << u"Gebruikt"_s << QStringList{Item0, p1} << u"00"_s
                                        << QStringList{u"Label25"_s} << true;
    QTest::newRow("SDM230") << QString() << u"SDM230-wifi"_s << 3u << u"kWh Meter"_s
                            << u"Meterstand"_s << QStringList{Item0, p1} << u"11"_s
                            << QStringList{u"GroupBox4"_s} << false;
    // With tariff 2 absent from the list the phases move down one bit: 15 is 1 for the line order
    // plus 2, 4 and 8 for the three phases.
    QTest::newRow("SDM630, all phases")
        << QString() << u"SDM630-wifi"_s << 15u << u"kWh Meter 3-phase"_s << u"Meterstand"_s
        << QStringList{Item0, p1, u"Vermogen Fase 2 in Watt"_s, u"Vermogen Fase 3 in Watt"_s}
        << u"1111"_s << QStringList{u"GroupBox4"_s, u"GroupBox5"_s, u"GroupBox6"_s} << false;
    // Bit 1 ticks the first item but opens no group, as it does nothing but choose the line order.
    QTest::newRow("SDM630, no phases")
        << QString() << u"SDM630-wifi"_s << 1u << u"kWh Meter 3-phase"_s << u"Meterstand"_s
        << QStringList{Item0, p1, u"Vermogen Fase 2 in Watt"_s, u"Vermogen Fase 3 in Watt"_s}
        << u"1000"_s << QStringList{} << false;
    // The kWh1 and kWh3 meters answer as the SDM230 and SDM630 do and get
    // their layouts, whatever device was shown before.
    const QStringList threePhases{Item0, p1, u"Vermogen Fase 2 in Watt"_s, u"Vermogen Fase 3 in Watt"_s};
    QTest::newRow("KWH1 at start") << QString() << u"HWE-KWH1"_s << 3u << u"kWh Meter"_s
                                   << u"Meterstand"_s << QStringList{Item0, p1} << u"11"_s
                                   << QStringList{u"GroupBox4"_s} << false;
    QTest::newRow("KWH3, all phases") << QString() << u"HWE-KWH3"_s << 15u << u"kWh Meter 3-phase"_s
                                      << u"Meterstand"_s << threePhases << u"1111"_s
                                      << QStringList{u"GroupBox4"_s, u"GroupBox5"_s, u"GroupBox6"_s}
                                      << false;
    // The socket leaves Label25 shown and its own page enabled; both must be undone by the new
    // layout.
    QTest::newRow("KWH3 after a socket") << u"HWE-SKT:0"_s << u"HWE-KWH3"_s << 0u
                                         << u"kWh Meter 3-phase"_s << u"Meterstand"_s << threePhases
                                         << u"0000"_s << QStringList{} << false;
    // The P1 meter had all its parts open, so leftovers would show up here. 5 is 1 + 4, and on
    // this meter 4 is phase 2, which opens GroupBox5 alone.
    QTest::newRow("KWH3 after a P1 meter") << u"HWE-P1:63"_s << u"HWE-KWH3"_s << 5u
                                           << u"kWh Meter 3-phase"_s << u"Meterstand"_s << threePhases
                                           << u"1010"_s << QStringList{u"GroupBox5"_s} << false;
    // The list has to shrink from four items to two, so old items must be removed and not just
    // overwritten.
    QTest::newRow("KWH1 after an SDM630") << u"SDM630-wifi:15"_s << u"HWE-KWH1"_s << 0u
                                          << u"kWh Meter"_s << u"Meterstand"_s << QStringList{Item0, p1}
                                          << u"00"_s << QStringList{} << false;
}

void TestDisplayLayout::layoutByKind()
{
    QFETCH(QString, previous);
    QFETCH(QString, type);
    QFETCH(uint, optie);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QStringList, items);
    QFETCH(QString, checks);
    QFETCH(QStringList, shown);
    QFETCH(bool, socketPage);

    TMainForm &m = f->form();
    // Lays out the page for the earlier device first. "HWE-P1:63" splits at the colon into the
    // type and the option number.
    if (!previous.isEmpty()) {
        f->AddDevice(previous.section(u':', 0, 0), previous.section(u':', 1).toUInt());
        f->BasicInfo(previous.section(u':', 0, 0));
    }
    f->AddDevice(type, optie);
    // Made after the earlier device was laid out, so it counts just the signals of the layout
    // under test.
    QSignalSpy checked(m.CheckListBox1, &QListWidget::itemChanged);
    f->BasicInfo(type);

    QCOMPARE(m.Label1->text(), name);
    QCOMPARE(m.GroupBox1->title(), caption);
    QStringList texts;
    QString states;
    // Collects captions and ticks in list order, so one comparison each covers number, order and
    // state of the items.
    for (int i = 0; i < m.CheckListBox1->count(); ++i) {
        const QListWidgetItem *item = m.CheckListBox1->item(i);
        QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
        texts << item->text();
        states += item->checkState() == Qt::Checked ? u'1' : u'0';
    }
    QCOMPARE(texts, items);
    QCOMPARE(states, checks);
    // Filling the list is no check by the user.
    QCOMPARE(checked.count(), 0);
    QCOMPARE(ShownOf(Watched()), Sorted(shown));
    // The socket's own page is usable for a socket and must be disabled again for the other kinds.
    QCOMPARE(m.TabSheet1->isEnabled(), socketPage);
}

void TestDisplayLayout::kindComesFromTheReply()
{
    // The stored type says socket; the reply says P1 meter.
    f->AddDevice(u"HWE-SKT"_s, 2);
    f->BasicInfo(u"HWE-P1"_s);
    // Going by the stored type would have given "Gebruikt" and a list of two items.
    QCOMPARE(f->form().GroupBox1->title(), u"Meterstand Tarief 1"_s);
    QCOMPARE(f->form().CheckListBox1->count(), 6);
}

// The first and second options apply to two basic info replies in a row. Equal values check that
// repeating a reply does not swap the lines again, and 3 followed by 2 checks that they go back.
void TestDisplayLayout::tariffLineOrder_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("second");
    QTest::addColumn<bool>("importOnTop");

    QTest::newRow("export on top") << 2u << 2u << false;
    QTest::newRow("import on top") << 3u << 3u << true;
    QTest::newRow("back to export on top") << 3u << 2u << false;
}

void TestDisplayLayout::tariffLineOrder()
{
    QFETCH(uint, first);
    QFETCH(uint, second);
    QFETCH(bool, importOnTop);

    TMainForm &m = f->form();
    // The expected heights below are built on these four values: caption and reading of the upper
    // line, then caption and reading of the lower one.
    QCOMPARE(m.LabelPos, (std::array<quint16, 4>{16, 28, 60, 73}));
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, first);
    f->BasicInfo(u"HWE-P1"_s);
    // Changes the option on the stored device itself; the page follows at the next basic info
    // reply.
    d->Optie = second;
    f->BasicInfo(u"HWE-P1"_s);

    // The lines trade places as pairs. The gap between caption and reading is 28 - 16 = 12 at the
    // top and 73 - 60 = 13 at the bottom, so moving both labels by one fixed distance would put
    // one of them a pixel off.
    const int exportCaption = importOnTop ? 60 : 16;
    const int exportReading = importOnTop ? 73 : 28;
    const int importCaption = importOnTop ? 16 : 60;
    const int importReading = importOnTop ? 28 : 73;
    // The amounts of both tariffs stand at the height of their caption, so they have to move along
    // with it.
    for (TLabel *l : {m.Label8, m.Label43, m.Label16, m.Label44})
        QCOMPARE(l->y(), exportCaption);
    for (TLabel *l : {m.Label3, m.Label15})
        QCOMPARE(l->y(), exportReading);
    for (TLabel *l : {m.Label9, m.Label45, m.Label14, m.Label46})
        QCOMPARE(l->y(), importCaption);
    for (TLabel *l : {m.Label4, m.Label13})
        QCOMPARE(l->y(), importReading);
    // The tick must agree with the order on screen.
    QCOMPARE(m.CheckListBox1->item(0)->checkState(), importOnTop ? Qt::Checked : Qt::Unchecked);
}

// One price is enough to show the net cost of its tariff, next to the amount it applies to. A
// price for a part that is not shown brings up no label.
void TestDisplayLayout::priceLabels_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<uint>("optie");
    QTest::addColumn<QList<int>>("prices"); // slots set to a price
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("T1 import price only") << u"HWE-P1"_s << 0u << QList<int>{Slot::ImportPriceT1}
                                          << QStringList{u"Label39"_s, u"Label45"_s};
    // Label41, the total over both tariffs, appears with tariff 2 even though just tariff 1 has a
    // price.
    QTest::newRow("T1 import price, tariff 2 shown")
        << u"HWE-P1"_s << 2u << QList<int>{Slot::ImportPriceT1}
        << QStringList{u"Label39"_s, u"Label41"_s, u"Label45"_s};
    QTest::newRow("T1 export price only") << u"HWE-P1"_s << 0u << QList<int>{Slot::ExportPriceT1}
                                          << QStringList{u"Label39"_s, u"Label43"_s};
    QTest::newRow("T2 prices") << u"HWE-P1"_s << 2u << QList<int>{Slot::ExportPriceT2, Slot::ImportPriceT2}
                               << QStringList{u"Label38"_s, u"Label41"_s, u"Label44"_s, u"Label46"_s};
    QTest::newRow("T2 import price only") << u"HWE-P1"_s << 2u << QList<int>{Slot::ImportPriceT2}
                                          << QStringList{u"Label38"_s, u"Label41"_s, u"Label46"_s};
    QTest::newRow("T2 prices, tariff 2 hidden") << u"HWE-P1"_s << 0u << QList<int>{Slot::ExportPriceT2, Slot::ImportPriceT2}
                                                << QStringList{};
    QTest::newRow("gas price, gas shown") << u"HWE-P1"_s << 32u << QList<int>{Slot::GasPrice}
                                          << QStringList{u"Label40"_s};
    QTest::newRow("gas price, gas hidden") << u"HWE-P1"_s << 0u << QList<int>{Slot::GasPrice} << QStringList{};
    // Option 2 is phase 1 on a socket, so the total over two tariffs stays hidden here.
    QTest::newRow("socket, T1 prices") << u"HWE-SKT"_s << 2u << QList<int>{Slot::ExportPriceT1, Slot::ImportPriceT1}
                                       << QStringList{u"Label39"_s, u"Label43"_s, u"Label45"_s};
    // 34 is 32 + 2, so gas and tariff 2 are both open. The labels therefore stay hidden for want
    // of a price and not because their part is closed.
    QTest::newRow("start readings are no prices")
        << u"HWE-P1"_s << 34u << QList<int>{Slot::ExportStartT1, Slot::ImportStartT1, Slot::DateT1, Slot::ExportStartT2, Slot::ImportStartT2, Slot::DateT2, Slot::GasStart} << QStringList{};
}

void TestDisplayLayout::priceLabels()
{
    QFETCH(QString, type);
    QFETCH(uint, optie);
    QFETCH(QList<int>, prices);
    QFETCH(QStringList, shown);

    TMainForm &m = f->form();
    TAdevice *d = f->AddDevice(type, optie);
    // A slot that is not zero counts as a price, so the amount itself does not matter. The slots
    // are filled before BasicInfo, which reads them for the layout.
    for (int slot : prices)
        d->Offset[size_t(slot)] = 0.25;
    f->BasicInfo(type);
    QCOMPARE(ShownOf({m.Label38, m.Label39, m.Label40, m.Label41, m.Label43, m.Label44, m.Label45,
                      m.Label46}),
             Sorted(shown));
}

// One start reading other than zero is enough to show the box that switches to plain meter
// readings.
void TestDisplayLayout::startReadingsBox_data()
{
    QTest::addColumn<QList<int>>("nonZero");
    QTest::addColumn<bool>("shown");

    QTest::newRow("all start readings 0") << QList<int>{} << false;
    // Gas is not among the options of this device, yet its start reading counts. The same goes for
    // the tariff 2 rows.
    QTest::newRow("only gas start reading") << QList<int>{Slot::GasStart} << true;
    QTest::newRow("T1 export start reading") << QList<int>{Slot::ExportStartT1} << true;
    QTest::newRow("T1 import start reading") << QList<int>{Slot::ImportStartT1} << true;
    QTest::newRow("T2 export start reading") << QList<int>{Slot::ExportStartT2} << true;
    QTest::newRow("T2 import start reading") << QList<int>{Slot::ImportStartT2} << true;
    // None of these slots is a start reading, so even with all of them filled the box stays
    // hidden.
    QTest::newRow("prices and dates only") << QList<int>{Slot::ExportPriceT1, Slot::ImportPriceT1, Slot::DateT1, Slot::ExportPriceT2, Slot::ImportPriceT2, Slot::DateT2, Slot::GasPrice, Slot::GasDate, Slot::ReferenceMoment} << false;
}

void TestDisplayLayout::startReadingsBox()
{
    QFETCH(QList<int>, nonZero);
    QFETCH(bool, shown);
    TAdevice *d = f->AddDevice(u"HWE-P1"_s, 0);
    for (int slot : nonZero)
        d->Offset[size_t(slot)] = 12.5;
    f->BasicInfo(u"HWE-P1"_s);
    QCOMPARE(Shown(f->form().CheckBox1), shown);
}

// Label1 takes the second member of the reply by position, while the caption follows the product
// type found by its key. The rows change order and number of the members to keep the two apart.
void TestDisplayLayout::productNameLine_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("caption");

    QTest::newRow("usual order") << TestSupport::Fixture(u"HWE-SKT"_s, u"device.json"_s)
                                 << u"Energy Socket"_s << u"Gebruikt"_s;
    // The type is now the second member, so it lands in Label1, and the caption is still the
    // socket's.
    QTest::newRow("other order: second member")
        << Json({{u"serial"_s, u"\"3c39e7aabbcc\""_s}, {u"product_type"_s, u"\"HWE-SKT\""_s}})
        << u"HWE-SKT"_s << u"Gebruikt"_s;
    // There is no second member, so the name line is empty, but the type is still found.
    QTest::newRow("one member") << Json({{u"product_type"_s, u"\"HWE-SKT\""_s}}) << QString()
                                << u"Gebruikt"_s;
    // Without a known type the page shows the P1 caption, even though the stored device is a
    // socket. The unknown type in the next row ends the same way.
    QTest::newRow("empty reply") << QByteArray() << QString() << u"Meterstand Tarief 1"_s;
    QTest::newRow("unknown type") << Json({{u"product_type"_s, u"\"HWE-XYZ\""_s},
                                           {u"product_name"_s, u"\"Thing\""_s}})
                                  << u"Thing"_s << u"Meterstand Tarief 1"_s;
}

void TestDisplayLayout::productNameLine()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, label1);
    QFETCH(QString, caption);
    f->AddDevice(u"HWE-SKT"_s, 2);
    // The bytes are handed over directly with result code 1, the code ShowBasicInfo acts on,
    // because the rows need replies of their own making.
    f->Reply(1, reply);
    f->form().ShowBasicInfo();
    QCOMPARE(f->form().Label1->text(), label1);
    QCOMPARE(f->form().GroupBox1->title(), caption);
}

// ShowBasicInfo must leave the page alone when the waiting result is not a basic info reply.
void TestDisplayLayout::otherResultsIgnored()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, 63);
    // A text the form would not write itself, so any change to the label is noticed.
    m.Label1->setText(u"as it was"_s);
    // The content is a valid basic info reply and just the code differs, so the code alone must be
    // the reason for ignoring it.
    f->Reply(2, TestSupport::Fixture(u"HWE-P1"_s, u"device.json"_s));
    m.ShowBasicInfo();
    QCOMPARE(m.Label1->text(), u"as it was"_s);
    // An empty list shows that no layout was started, although all options of the device are set.
    QCOMPARE(m.CheckListBox1->count(), 0);
}
// Provides the application object the forms depend on, then runs the test slots in the order of
// their declaration.
QTEST_MAIN(TestDisplayLayout)
#include "test_displaylayout.moc"
