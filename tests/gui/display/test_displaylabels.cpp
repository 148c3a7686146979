// The reset of the live page, the poll interval it checks, the binding of
// reading labels to reply lines, the WiFi and frequency lines, and long
// figures fitting their labels.
#include <QStandardPaths>
#include <QTest>

#include "app/monform.h"
#include "displayform.h"
#include "engine/mailbox.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

using Members = QList<QPair<QString, QString>>;

// These tests call parts of the live page directly, such as ResetDisplay, BindLabelField and
// MarkFreshness, and use whole replies where the earlier state of the page matters. A label's Tag
// holds the reply line it is bound to, or -1 when it has none.
class TestDisplayLabels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resetDisplay_data();
    void resetDisplay();
    void pollIntervalCheck_data();
    void pollIntervalCheck();
    void pollIntervalLeftBeforeFirstPaint();
    void bindLabelField();
    void textsFit_data();
    void textsFit();

    void wifiLine_data();
    void wifiLine();
    void wifiLineKeepsName_data();
    void wifiLineKeepsName();
    void frequency_data();
    void frequency();
private:
    // Lives for one row: built in init, destroyed in cleanup.
    std::unique_ptr<DisplayForm> f;
};

// Runs before each row. Test mode is switched on first, so the form looks up its standard paths in
// the test locations, and a failed Start keeps the row's body from running.
void TestDisplayLabels::init()
{
    QStandardPaths::setTestModeEnabled(true);
    f = std::make_unique<DisplayForm>();
    QVERIFY(f->Start());
}

// Destroys the form after each row, so a changed range, Tag or interval does not reach the next
// one.
void TestDisplayLabels::cleanup()
{
    f.reset();
}

// The reset must give the same page with and without a device. The one expected difference is
// SpeedButton4, which is enabled just when a device is selected.
void TestDisplayLabels::resetDisplay_data()
{
    QTest::addColumn<bool>("withDevice");
    QTest::newRow("device selected") << true;
    QTest::newRow("no device") << false;
}

void TestDisplayLabels::resetDisplay()
{
    QFETCH(bool, withDevice);
    TMainForm &m = f->form();
    // 63 sets all six options of a P1 meter, so the groups are open and the labels filled before
    // the reset. Otherwise the checks on hidden parts would prove little.
    if (withDevice)
        f->AddDevice(u"HWE-P1"_s, 63);
    f->BasicInfo(u"HWE-P1"_s);
    f->Data(TestSupport::Fixture(u"HWE-P1"_s, u"data.json"_s));
    // The box and the two Tags of the small window are moved away from their reset values, so the
    // checks below fail if the reset passes them over.
    m.CheckBox1->setChecked(true);
    m.MonForm->Label1->Tag = 3;
    m.MonForm->Label2->Tag = 4;

    m.ResetDisplay();

    // Label22 holds a calculated net figure and not a value read from a line. That is why it is
    // checked for its text here but is missing from the Tag list below.
    for (TLabel *l : {m.Label2, m.Label3, m.Label4, m.Label13, m.Label15, m.Label17, m.Label18,
                      m.Label19, m.Label20, m.Label21, m.Label22})
        QCOMPARE(l->text(), u"-"_s);
    QCOMPARE(m.Label1->text(), u"?"_s);
    QCOMPARE(m.Label11->text(), u"?"_s);
    QCOMPARE(m.Label23->text(), u"0"_s);
    for (QWidget *w : QList<QWidget *>{m.GroupBox5, m.GroupBox6, m.GroupBox2, m.GroupBox7, m.GroupBox9,
                                       m.GroupBox10, m.Label24, m.Label25, m.Label26, m.Label27,
                                       m.Label38, m.Label39, m.Label40, m.Label41, m.Label43,
                                       m.Label45, m.Label44, m.Label46, m.Label47})
        QVERIFY2(!Shown(w), qPrintable(w->objectName()));
    // -1 makes the next data reply look up the keys again. The two labels of the small window are
    // bound the same way and have to be released too.
    for (TLabel *l : {m.Label2, m.Label3, m.Label4, m.Label13, m.Label15, m.Label17, m.Label18,
                      m.Label19, m.Label20, m.Label21, m.MonForm->Label1, m.MonForm->Label2})
        QCOMPARE(l->Tag, -1);
    QVERIFY(!m.TabSheet1->isEnabled());
    QCOMPARE(m.CheckListBox1->count(), 0);
    QVERIFY(!m.CheckBox1->isChecked());
    QCOMPARE(m.SpeedButton4->isEnabled(), withDevice);
}

// Both limits are inclusive: 500 and 100000 ms are kept, while 499 and 100001 give 2000.
void TestDisplayLabels::pollIntervalCheck_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("interval");

    QTest::newRow("499 falls back") << 499.0 << 2000;
    QTest::newRow("500 stays") << 500.0 << 500;
    QTest::newRow("90000 stays") << 90000.0 << 90000;
    QTest::newRow("100000 stays") << 100000.0 << 100000;
    QTest::newRow("100001 falls back") << 100001.0 << 2000;
}

void TestDisplayLabels::pollIntervalCheck()
{
    QFETCH(double, value);
    QFETCH(int, interval);
    TMainForm &m = f->form();
    // A value outside the box's own range, as a device file could hold it.
    m.NumberBox11->setRange(0, 200000);
    // Set after the range is widened, so that the value reaches ResetDisplay as it is and its own
    // check does the work.
    m.NumberBox11->SetValue(value);
    m.ResetDisplay();
    QCOMPARE(m.Timer1->interval(), interval);
    // The fallback is written back to the box as well, so the box and the timer show the same
    // interval.
    QCOMPARE(m.NumberBox11->Value(), double(interval));
}

// While FirstRun is set, the reset leaves the timer alone. 5000 lies within the accepted range, so
// a normal reset would have put it in the timer in place of 1234.
void TestDisplayLabels::pollIntervalLeftBeforeFirstPaint()
{
    TMainForm &m = f->form();
    m.Timer1->SetInterval(1234);
    m.NumberBox11->SetValue(5000);
    m.FirstRun = true;
    m.ResetDisplay();
    m.FirstRun = false;
    QCOMPARE(m.Timer1->interval(), 1234);
}

// Follows one label through its life: not found, found, then fixed to its line.
void TestDisplayLabels::bindLabelField()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-P1"_s, 0);
    f->Reply(2, Json({{u"wifi_ssid"_s, u"\"x\""_s}}));
    // A failed lookup returns false, writes "error" and leaves the Tag at -1, so a later call can
    // try again. Number 12 finds total_gas_m3, as the next reply shows.
    QVERIFY(!m.BindLabelField(m.Label20, 12));
    QCOMPARE(m.Label20->text(), u"error"_s);
    QCOMPARE(m.Label20->Tag, -1);
    QVERIFY(!m.BindLabelField(m.Label20, 14));
    QCOMPARE(m.Label20->Tag, -1);

    // The key turns up: the label binds to its line.
    f->Reply(2, Json({{u"wifi_ssid"_s, u"\"x\""_s}, {u"total_gas_m3"_s, u"1.5"_s}}));
    QVERIFY(m.BindLabelField(m.Label20, 12));
    QCOMPARE(m.Label20->Tag, 1);

    // Bound labels keep their line, whatever the next reply holds there.
    f->Reply(2, Json({{u"total_gas_m3"_s, u"1.5"_s}}));
    QVERIFY(m.BindLabelField(m.Label20, 12));
    QCOMPARE(m.Label20->Tag, 1);
}

// The rows name labels by object name. A "MonForm." prefix sends the lookup to the small window,
// whose labels share names with those of the main form.
void TestDisplayLabels::textsFit_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    // Long but real figures: six-digit meter readings, kilowatts of power,
    // four-digit amounts.
    QTest::newRow("total power") << u"Label2"_s << u"⬆ 12345.678 Watt"_s;
    QTest::newRow("phase power") << u"Label17"_s << u"⬆ 12345.678 Watt"_s;
    QTest::newRow("export reading") << u"Label3"_s << u"⬆ 123456.789 kWh"_s;
    QTest::newRow("import reading") << u"Label13"_s << u"⬇ 123456.789 kWh"_s;
    QTest::newRow("net of a tariff") << u"Label22"_s << u"Totaal: -123456.789 kWh"_s;
    QTest::newRow("net of both tariffs") << u"Label24"_s << u"Totaal: -12345.678 kWh"_s;
    QTest::newRow("cost of both tariffs") << u"Label41"_s << u"€ -1234.56"_s;
    QTest::newRow("net cost") << u"Label39"_s << u"€ -1234.56"_s;
    QTest::newRow("revenue") << u"Label44"_s << u"€ -1234.56"_s;
    QTest::newRow("gas reading") << u"Label20"_s << u"12345.678 M³"_s;
    QTest::newRow("gas time") << u"Label21"_s << u"14:30:00  15-08-2023"_s;
    QTest::newRow("gas cost") << u"Label40"_s << u"€ 12345.67"_s;
    QTest::newRow("voltage line") << u"Label25"_s << u"230.751 V"_s;
    // The carriage return splits this text over two lines, so it takes the branch that checks
    // height as well as width.
    QTest::newRow("voltage and current") << u"Label26"_s << u"230.751 V\r15.521 A"_s;
    QTest::newRow("power factor") << u"Label49"_s << u"143.2 %"_s;
    QTest::newRow("frequency") << u"Label48"_s << u"49.926 Hz"_s;
    QTest::newRow("since the reference") << u"Label52"_s << u"-12345.67 kWh"_s;
    QTest::newRow("gas since the reference") << u"Label47"_s << u"1234.567 M³"_s;
    QTest::newRow("WiFi line") << u"Label11"_s << u"WiFi My Wi-Fi (100%) ◊"_s;
    QTest::newRow("mini display power") << u"MonForm.Label1"_s << u"⬆ 12345 W"_s;
    QTest::newRow("mini display figure") << u"MonForm.Label2"_s << u"-1234.5 kWh"_s;
}

// Measures each text in the label's own font, so a change of font or label size that would cut off
// a figure fails here.
void TestDisplayLabels::textsFit()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    TMainForm &m = f->form();
    // The prefix "MonForm." has 8 characters, so mid(8) leaves the bare object name. findChild
    // returns null for an unknown name, which the check below catches before the label is used.
    const TLabel *l = label.startsWith(u"MonForm."_s)
                          ? m.MonForm->findChild<TLabel *>(label.mid(8))
                          : m.findChild<TLabel *>(label);
    QVERIFY(l);
    if (text.contains(u'\r')) {
        // Drawn as the label draws it: within its width and height.
        const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
        // The rectangle has the label's width but a height of 1000, so wrapped text can grow past
        // the label's real height and the excess shows up in the measured size.
        const QRect drawn = l->fontMetrics().boundingRect(QRect(0, 0, l->width(), 1000), flags, text);
        QVERIFY2(drawn.width() <= l->width() && drawn.height() <= l->height(),
                 qPrintable(u"%1 needs %2 x %3"_s.arg(label).arg(drawn.width()).arg(drawn.height())));
        return;
    }
    // A single line needs just its advance width; the height is not checked.
    const int needed = l->fontMetrics().horizontalAdvance(text);
    QVERIFY2(needed <= l->width(), qPrintable(u"%1 needs %2 of %3"_s.arg(label).arg(needed).arg(l->width())));
}
// The row without strength compares no more than the start of the name, as wifiLineKeepsName
// covers the whole line.
void TestDisplayLabels::wifiLine_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("strength");

    QTest::newRow("with strength")
        << Json({{u"wifi_ssid"_s, u"\"My Wi-Fi\""_s}, {u"wifi_strength"_s, u"74"_s}})
        << u"WiFi My Wi-Fi (74%) ◊"_s << true;
    QTest::newRow("without strength") << Json({{u"wifi_ssid"_s, u"\"My Wi-Fi\""_s}})
                                      << u"WiFi My W"_s << false;
}

void TestDisplayLabels::wifiLine()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, start);
    QFETCH(bool, strength);
    TMainForm &m = f->form();
    f->AddDevice(u"SDM230-wifi"_s, 3);
    f->BasicInfo(u"SDM230-wifi"_s);
    // Puts the counter above the refresh limit, so this one reply writes the WiFi line.
    m.Timer1->Tag = PollState::Connecting;
    f->Data(reply);
    QVERIFY2(m.Label11->text().startsWith(start), qPrintable(m.Label11->text()));
    // The bracket belongs to the strength, so it must be gone when the reply has none, instead of
    // leaving an empty pair.
    QCOMPARE(m.Label11->text().contains(u'('), strength);
    // The freshness mark closes the line with or without a strength.
    QVERIFY(m.Label11->text().endsWith(u" ◊"_s));
}

// Every reply sets the freshness mark again, and polling that stops marks
// the line stale: the network name must come through whole each time.
void TestDisplayLabels::wifiLineKeepsName_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line");

    // The network name itself starts with "WiFi", so the expected line has the word twice. Code
    // that changes the mark must not take the second one for the label's own prefix.
    QTest::newRow("without strength") << Json({{u"wifi_ssid"_s, u"\"WiFi Zolder\""_s}})
                                      << u"WiFi WiFi Zolder"_s;
    QTest::newRow("with strength")
        << Json({{u"wifi_ssid"_s, u"\"Zolder\""_s}, {u"wifi_strength"_s, u"62"_s}})
        << u"WiFi Zolder (62%)"_s;
}

void TestDisplayLabels::wifiLineKeepsName()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    TMainForm &m = f->form();
    f->AddDevice(u"SDM230-wifi"_s, 3);
    f->BasicInfo(u"SDM230-wifi"_s);
    // High enough to have the first reply write the line. That reply restarts the counter low, so
    // the three that follow change no more than the mark.
    m.Timer1->Tag = 30;
    f->Data(reply); // the line is written, then marked
    for (int n = 0; n < 3; ++n)
        f->Data(reply); // marked again, the line itself left as it is
    QCOMPARE(m.Label11->text(), line + u" ◊"_s);
    // Called twice, because the mark has to replace the earlier one; if it were appended or cut
    // off blindly, the second call would add a mark or eat into the name.
    m.MarkFreshness(false);
    m.MarkFreshness(false);
    QCOMPARE(m.Label11->text(), line + u" ⨻"_s);
    m.MarkFreshness(true);
    QCOMPARE(m.Label11->text(), line + u" ◊"_s);
}

// The value is shown as the reply writes it, without fixed decimals: 50 stays "50 Hz" and does not
// become "50.000 Hz".
void TestDisplayLabels::frequency_data()
{
    QTest::addColumn<QString>("value"); // empty: no member
    QTest::addColumn<QString>("text");

    QTest::newRow("whole") << u"50"_s << u"50 Hz"_s;
    QTest::newRow("as the reply writes it") << u"49.926"_s << u"49.926 Hz"_s;
    QTest::newRow("none") << QString() << QString();
}

void TestDisplayLabels::frequency()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    TMainForm &m = f->form();
    f->AddDevice(u"SDM630-wifi"_s, 15);
    f->BasicInfo(u"SDM630-wifi"_s);
    Members reply{{u"active_power_w"_s, u"5"_s}};
    // An empty value leaves the key out altogether, so the last row tests a reply without a
    // frequency and not one with an empty value.
    if (!value.isEmpty())
        reply.append({u"active_frequency_hz"_s, value});
    f->Data(Json(reply));
    // Without a frequency the label must be both hidden and empty.
    QCOMPARE(Shown(m.Label48), !text.isEmpty());
    QCOMPARE(m.Label48->text(), text);
}
// Sets up the application object before the first form is built.
QTEST_MAIN(TestDisplayLabels)
#include "test_displaylabels.moc"
