// The socket page without a device on the line: a state reply put in the
// mailbox and shown, the brightness text, the command bodies and the
// pictures.
#include <QStandardPaths>
#include <QTest>

#include "engine/mailbox.h"
#include "pageform.h"
#include "socket/socketcommands.h"
#include "gui/socket/socketpictures.h"
#include "store/device.h"
#include "testsupport.h"

namespace {
// The tests compare this literally with the text of Label7, so the spelling has to match the
// form's own caption character for character. Where a brightness is known, a space and the
// percentage follow it.
const QString DesignCaption = QStringLiteral("Satus lampje helderheid");
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
} // namespace

// Each test gets a fresh form from init() and drives its handlers directly. ShowReply() fills the
// result mailbox and runs the state handler in the same call, so the controls can be compared
// straight afterwards without waiting for events. The functions ending in _data supply the rows
// that Qt Test feeds one by one to the test of the same name. Commands and pictures are checked
// through the functions that build them.
class TestSocketPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup() { m_page.reset(); }

    void stateReply_data();
    void stateReply();
    void replyNotForThePage_data();
    void replyNotForThePage();
    void brightnessText_data();
    void brightnessText();
    void commandBodies_data();
    void commandBodies();
    void pictures();
    void picturesOnScaledScreens_data();
    void picturesOnScaledScreens();

private:
    void ShowReply(const QStringList &lines, int tag);
    std::unique_ptr<PageForm> m_page;
};

void TestSocketPage::init()
{
    // If Start() fails, the QVERIFY below returns before a device is added, and Qt Test then skips
    // the test function, so no test works on a half-built page.
    m_page = std::make_unique<PageForm>();
    QVERIFY(m_page->Start());
    // Nothing on the line: the handlers are driven with mailbox contents.
    m_page->AddDevice(QStringLiteral("HWE-SKT"), QStringLiteral("127.0.0.9"));
    m_page->SetPageQuietly(1);
}

// The mailbox has to hold both the lines and the tag before ShowSocketState() runs, because that
// call takes no arguments. The tag decides whether the lines count as a state reply, which
// replyNotForThePage() relies on.
void TestSocketPage::ShowReply(const QStringList &lines, int tag)
{
    TMainForm &f = m_page->form();
    f.ResultMailbox->SetLines(lines);
    f.ResultMailbox->SetTag(tag);
    f.ShowSocketState();
}

void TestSocketPage::stateReply_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("relayOn");
    QTest::addColumn<bool>("relayEnabled");
    QTest::addColumn<QColor>("relayFrame"); // invalid: the window text colour
    QTest::addColumn<bool>("lockOn");
    QTest::addColumn<QColor>("lockFrame");
    QTest::addColumn<bool>("sliderEnabled");
    QTest::addColumn<int>("sliderPos");
    QTest::addColumn<QString>("brightnessText");

    // A locked socket still shows its relay as on, but the relay switch is disabled. Brightness
    // 255 is the top of the scale and gives 100 %.
    QTest::newRow("on and locked")
        << QStringList{QStringLiteral("power_on;true"), QStringLiteral("switch_lock;true"),
                       QStringLiteral("brightness;255")}
        << true << false << Green << true << Red << true << 255 << DesignCaption + QStringLiteral(" 100 %");
    // Brightness 0 is a valid value, not a missing one: the slider stays enabled at 0 and the text
    // says 0 %.
    QTest::newRow("off and free")
        << QStringList{QStringLiteral("power_on;false"), QStringLiteral("switch_lock;false"),
                       QStringLiteral("brightness;0")}
        << false << true << QColor() << false << QColor() << true << 0 << DesignCaption + QStringLiteral(" 0 %");
    // Without a brightness line the slider is disabled and rests at 127, whatever the reply before
    // it said, and the caption carries no percentage.
    QTest::newRow("no brightness")
        << QStringList{QStringLiteral("power_on;true"), QStringLiteral("switch_lock;false")}
        << true << true << Green << false << QColor() << false << 127 << DesignCaption;
    QTest::newRow("brightness not a number")
        << QStringList{QStringLiteral("power_on;false"), QStringLiteral("switch_lock;false"),
                       QStringLiteral("brightness;dim")}
        << false << true << QColor() << false << QColor() << false << 127 << DesignCaption;
    // The text -1 does parse as a number, but it lies below the range and is treated like a
    // missing brightness.
    QTest::newRow("negative brightness")
        << QStringList{QStringLiteral("power_on;false"), QStringLiteral("switch_lock;false"),
                       QStringLiteral("brightness;-1")}
        << false << true << QColor() << false << QColor() << false << 127 << DesignCaption;
    // The comparison is exact: neither "True" nor "1" counts as on. The brightness is still used:
    // 128 * 100 / 255 is 50.2, shown as 50 %.
    QTest::newRow("only the text true switches on")
        << QStringList{QStringLiteral("power_on;True"), QStringLiteral("switch_lock;1"),
                       QStringLiteral("brightness;128")}
        << false << true << QColor() << false << QColor() << true << 128 << DesignCaption + QStringLiteral(" 50 %");
}

void TestSocketPage::stateReply()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, relayOn);
    QFETCH(bool, relayEnabled);
    QFETCH(QColor, relayFrame);
    QFETCH(bool, lockOn);
    QFETCH(QColor, lockFrame);
    QFETCH(bool, sliderEnabled);
    QFETCH(int, sliderPos);
    QFETCH(QString, brightnessText);
    TMainForm &f = m_page->form();
    // Read from the live form because a data row cannot know the palette; an invalid colour in a
    // row stands for this one.
    const QColor windowText = f.palette().color(QPalette::WindowText);
    // A reply of the other kind first, so that every control has to change.
    ShowReply({QStringLiteral("power_on;") + (relayOn ? QStringLiteral("false") : QStringLiteral("true")),
               QStringLiteral("switch_lock;") + (lockOn ? QStringLiteral("false") : QStringLiteral("true")),
               QStringLiteral("brightness;60")},
              4);
    // The first reply, with brightness 60, has written a percentage into the label. Rows without a
    // usable brightness expect the bare caption, so it is put back before the reply under test.
    f.Label7->setText(DesignCaption);

    ShowReply(lines, 4);

    QCOMPARE(f.ToggleSwitch1->IsOn(), relayOn);
    QCOMPARE(f.ToggleSwitch1->isEnabled(), relayEnabled);
    QCOMPARE(f.ToggleSwitch1->FrameColor(), relayFrame.isValid() ? relayFrame : windowText);
    QCOMPARE(f.ToggleSwitch2->IsOn(), lockOn);
    // Unlike the relay switch, the lock switch is expected enabled in the locked row too;
    // otherwise the page could not be used to unlock the socket.
    QVERIFY(f.ToggleSwitch2->isEnabled());
    QCOMPARE(f.ToggleSwitch2->FrameColor(), lockFrame.isValid() ? lockFrame : windowText);
    QCOMPARE(f.TrackBar1->isEnabled(), sliderEnabled);
    QCOMPARE(f.TrackBar1->value(), sliderPos);
    QCOMPARE(f.Label7->text(), brightnessText);
    QCOMPARE(f.Image1->Tag, relayOn ? 1 : 0);
    QVERIFY(f.ActieOK);
    // Polled again five seconds on, by the state handler.
    QCOMPARE(f.Timer1->interval(), 5000);
    QVERIFY(f.Timer1->isActive());
}

void TestSocketPage::replyNotForThePage_data()
{
    QTest::addColumn<QString>("productType");
    QTest::addColumn<int>("tag");
    // Each row breaks one condition and keeps the other: here the tag is right and the device type
    // is wrong, in the next row it is the other way round.
    QTest::newRow("device is no socket") << QStringLiteral("HWE-P1") << ResultCode::SocketState;
    QTest::newRow("reply is no state") << QStringLiteral("HWE-SKT") << ResultCode::Data;
}

void TestSocketPage::replyNotForThePage()
{
    QFETCH(QString, productType);
    QFETCH(int, tag);
    TMainForm &f = m_page->form();
    // init() has already added an HWE-SKT device. This row needs the page to work with the newly
    // added one instead.
    if (productType != QStringLiteral("HWE-SKT"))
        m_page->AddDevice(productType, QStringLiteral("127.0.0.9"));
    // Set to something other than 5000, so that the interval check below shows the handler itself
    // has changed it.
    f.Timer1->SetInterval(500);

    ShowReply({QStringLiteral("power_on;true"), QStringLiteral("switch_lock;true"),
               QStringLiteral("brightness;10")},
              tag);

    // The reply says on, locked and 10, so a handler that let it through would switch the relay on
    // and enable the lock switch and slider.
    QVERIFY(!f.ToggleSwitch1->IsOn());
    QVERIFY(!f.ToggleSwitch2->isEnabled());
    QVERIFY(!f.TrackBar1->isEnabled());
    QCOMPARE(f.Label7->text(), DesignCaption);
    // The picture and the poll interval still follow.
    QCOMPARE(f.Image1->Tag, 0);
    QCOMPARE(f.Timer1->interval(), 5000);
    QVERIFY(f.ActieOK);
}

void TestSocketPage::brightnessText_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("percent");
    // The percentage is rounded, not cut off: 1 * 100 / 255 is 0.39 and gives 0 %, while 2 * 100 /
    // 255 is 0.78 and gives 1 %.
    QTest::newRow("1") << 1 << QStringLiteral("0 %");
    QTest::newRow("2") << 2 << QStringLiteral("1 %");
    QTest::newRow("128") << 128 << QStringLiteral("50 %");
    QTest::newRow("255") << 255 << QStringLiteral("100 %");
}

void TestSocketPage::brightnessText()
{
    QFETCH(int, position);
    QFETCH(QString, percent);
    TMainForm &f = m_page->form();
    // ShowBrightness() takes no argument and works from the slider's position, so the slider has
    // to be set first.
    f.TrackBar1->setValue(position);
    f.ShowBrightness();
    QCOMPARE(f.Label7->text(), DesignCaption + QLatin1Char(' ') + percent);
}

void TestSocketPage::commandBodies_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // The bodies are built while the rows are made and compared as whole text, so the space after
    // the colon and the unquoted true or false are part of what is checked.
    QTest::newRow("relay on") << SwitchCommandBody(SwitchTag::Power, true) << QStringLiteral(R"({"power_on": true})");
    QTest::newRow("relay off") << SwitchCommandBody(SwitchTag::Power, false) << QStringLiteral(R"({"power_on": false})");
    QTest::newRow("lock on") << SwitchCommandBody(SwitchTag::Lock, true) << QStringLiteral(R"({"switch_lock": true})");
    QTest::newRow("lock off") << SwitchCommandBody(SwitchTag::Lock, false) << QStringLiteral(R"({"switch_lock": false})");
    QTest::newRow("brightness 0") << BrightnessCommandBody(0) << QStringLiteral(R"({"brightness": 0})");
    QTest::newRow("brightness 255") << BrightnessCommandBody(255) << QStringLiteral(R"({"brightness": 255})");
}

void TestSocketPage::commandBodies()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(body, expected);
}

void TestSocketPage::pictures()
{
    TMainForm &f = m_page->form();
    // Index 0 is the picture for off and index 1 the one for on, the same numbers Image1->Tag
    // takes.
    QCOMPARE(f.ImageList1.size(), 2);
    for (const QPixmap &pm : f.ImageList1)
        QCOMPARE(pm.size(), QSize(136, 126));
    // A point on the light ring: dark when off, green when on.
    const QColor off = f.ImageList1[0].toImage().pixelColor(28, 61);
    const QColor on = f.ImageList1[1].toImage().pixelColor(28, 61);
    // value() is the largest of the red, green and blue parts, so this limit holds all three down.
    // The picture for on has to be green by a clear margin of 60 over both other parts.
    QVERIFY2(off.value() < 110, qPrintable(off.name()));
    QVERIFY2(on.green() > on.red() + 60 && on.green() > on.blue() + 60, qPrintable(on.name()));

    // A reply with just the relay line is enough to choose the picture.
    ShowReply({QStringLiteral("power_on;true")}, 4);
    const QPixmap shown = f.Image1->pixmap();
    // Fitted into the 185 x 158 picture box with its proportions kept.
    QCOMPARE(shown.height(), 158);
    // 136 * 158 / 126 is 170 in whole numbers and 170.5 exactly, so one pixel of difference is
    // allowed for rounding.
    QVERIFY(qAbs(shown.width() - 136 * 158 / 126) <= 1);

    // The picture is only copied when the relay state changes...
    f.Image1->clear();
    // The tag is still 1 and the relay still on, so the call sees no change and leaves the emptied
    // picture box alone.
    f.UpdateSocketImage();
    QVERIFY(f.Image1->pixmap().isNull());
    // ...or when the page asks for a fresh one.
    f.Image1->Tag = -1;
    // -1 matches neither relay state, so it counts as a change and the picture is copied again.
    f.UpdateSocketImage();
    QCOMPARE(f.Image1->pixmap().height(), 158);
}

void TestSocketPage::picturesOnScaledScreens_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("150 %") << 1.5;
    QTest::newRow("200 %") << 2.0;
    QTest::newRow("300 %") << 3.0;
}

void TestSocketPage::picturesOnScaledScreens()
{
    QFETCH(qreal, scale);
    const QSize box(185, 158);
    for (const bool on : {false, true}) {
        // The height is what limits the fit: 158 / 126 is 1.25 and 185 / 136 is 1.36, so the
        // picture fills the 158 and leaves room at the sides.
        const QPixmap pm = SocketPictureFor(on, box, scale);
        // Drawn at the screen's resolution, the same size on screen as the
        // fitted 1:1 picture.
        QCOMPARE(pm.devicePixelRatio(), scale);
        // The pixmap's size is in device pixels: at a scale of 1.5 the height is 237, which its
        // pixel ratio brings back to 158 on screen.
        QCOMPARE(pm.height(), qRound(158 * scale));
        // The allowance grows with the scale, because one pixel of rounding in the 1:1 picture
        // becomes that many device pixels here.
        QVERIFY(qAbs(pm.width() - 136 * 158 / 126.0 * scale) <= scale + 1);
        // A point within the light ring's band, just outside its bright core.
        const qreal k = 158 / 126.0 * scale;
        // k turns a point of the 136 x 126 picture into device pixels. At a scale of 1.5 it is
        // 1.88, so (26, 61) is looked up at (49, 115).
        const QColor ring = pm.toImage().pixelColor(qRound(26 * k), qRound(61 * k));
        if (on)
            QVERIFY2(ring.green() > ring.red() + 60 && ring.green() > ring.blue() + 60,
                     qPrintable(ring.name()));
        else
            QVERIFY2(ring.value() < 110, qPrintable(ring.name()));
    }
}

QTEST_MAIN(TestSocketPage)
#include "test_socketpage.moc"
