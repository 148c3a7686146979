// Readable colours under any palette: designed colours stay where they can
// be read, and are moved just enough where they cannot; a label follows a
// change of the desktop's palette.
#include <QApplication>
#include <QTest>

#include "app/contrast.h"
#include "app/controls.h"
#include "gui/display/powercolor.h"

class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void ratio_data();
    void ratio();
    void readableOn_data();
    void readableOn();
    void labelFollowsPalette();
};

namespace {
// The window colours of Fusion's light palette and of a common dark one.
const QColor LightWindow(0xef, 0xef, 0xef);
const QColor DarkWindow(0x35, 0x35, 0x35);

// Sets only the window and text roles; the others keep the defaults of QPalette.
QPalette DarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, DarkWindow);
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    return p;
}
} // namespace

void TestContrast::ratio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("expected");

    // White against black gives 21, the highest ratio there is. The swapped row wants 21 again and
    // not 1/21, so the order of the arguments must not matter.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("same colour") << clMaroon << clMaroon << 1.0;
    QTest::newRow("mid grey on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
}

void TestContrast::ratio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, expected);
    // 4.54 is a rounded figure, hence the small tolerance.
    QVERIFY2(qAbs(Contrast::Ratio(a, b) - expected) < 0.01,
             qPrintable(QString::number(Contrast::Ratio(a, b))));
}

// With kept true the colour must come back unchanged; with false it must be moved until it reaches
// Contrast::Target.
void TestContrast::readableOn_data()
{
    QTest::addColumn<QColor>("designed");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("kept");

    QTest::newRow("maroon on light") << clMaroon << LightWindow << true;
    QTest::newRow("green on light") << clGreen << LightWindow << true;
    QTest::newRow("green on the mini display's card")
        << clGreen << QColor(0xf4, 0xf4, 0xf4) << true;
    QTest::newRow("maroon on dark") << clMaroon << DarkWindow << false;
    QTest::newRow("green on dark") << clGreen << DarkWindow << false;
    // A close case: (0.2126 + 0.05) / (0.0356 + 0.05) is about 3.07, so a higher target would make
    // this row fail.
    QTest::newRow("red on dark") << QColor(255, 0, 0) << DarkWindow << true;
    QTest::newRow("yellow on white") << QColor(Qt::yellow) << QColor(Qt::white) << false;
    // The ratio starts at 1, and the only way out is towards lighter.
    QTest::newRow("black on black") << QColor(Qt::black) << QColor(Qt::black) << false;
    // An invalid QColor means no colour was set and is handed back as it is.
    QTest::newRow("no colour") << QColor() << DarkWindow << true;
}

void TestContrast::readableOn()
{
    QFETCH(QColor, designed);
    QFETCH(QColor, background);
    QFETCH(bool, kept);
    const QColor shown = Contrast::ReadableOn(designed, background);
    if (kept) {
        QCOMPARE(shown, designed);
        return;
    }
    QVERIFY(Contrast::Ratio(shown, background) >= Contrast::Target);
    // Still the same kind of colour: the designed strongest channel leads.
    if (designed.red() != designed.green() || designed.green() != designed.blue()) {
        // Gives 0 for red, 1 for green and 2 for blue; a tie goes to the earlier one, so yellow
        // counts as red. Greys are left out above because all their channels tie.
        const auto lead = [](const QColor &c) {
            return c.red() >= c.green() && c.red() >= c.blue() ? 0 : c.green() >= c.blue() ? 1 : 2;
        };
        QCOMPARE(lead(shown), lead(designed));
    }
}

void TestContrast::labelFollowsPalette()
{
    // Kept for the end of the test, since the palette belongs to the whole application.
    const QPalette light = QApplication::palette();
    QWidget page;
    TLabel label(QStringLiteral("Label2"), &page);
    label.SetColor(clMaroon);
    QCOMPARE(label.palette().color(QPalette::WindowText), clMaroon);

    QApplication::setPalette(DarkPalette());
    // Polled, as the label may hear of the new palette only through the event loop.
    QTRY_VERIFY(label.palette().color(QPalette::WindowText) != clMaroon);
    QVERIFY(Contrast::Ratio(label.palette().color(QPalette::WindowText), DarkWindow)
            >= Contrast::Target);
    // What the label means stays the designed colour.
    QCOMPARE(label.Color(), clMaroon);
    // A colour set while the palette is dark must be adjusted at once, without waiting for a
    // palette change.
    label.SetColor(clGreen);
    QVERIFY(Contrast::Ratio(label.palette().color(QPalette::WindowText), DarkWindow)
            >= Contrast::Target);

    QApplication::setPalette(light);
    // Exactly clGreen again: the shown colour is worked out from the designed one, not from the
    // last adjusted one.
    QTRY_COMPARE(label.palette().color(QPalette::WindowText), clGreen);
}

// Widgets and palettes need a full QApplication, so the GUI-less main will not do here.
QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
