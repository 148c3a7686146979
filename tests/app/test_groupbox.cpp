// The hand-drawn group box: the title sits in a gap of the frame's top line,
// and a repaint of only the inside (a label with a new reading) leaves the
// same picture as drawing the whole window afresh.
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "app/controls.h"

namespace {

// A window with one group and one see-through label inside it, as the live
// page has them.
struct GroupWindow
{
    GroupWindow()
    {
        window.resize(300, 120);
        group = new TGroupBox(QStringLiteral("Fase 1 actief vermogen"), &window);
        group->setGeometry(10, 10, 280, 100);
        label = new TLabel(QStringLiteral("Label20"), group);
        label->setGeometry(12, 30, 200, 24);
        label->setText(QStringLiteral("0,000 Watt"));
        window.show();
    }
    QImage Shown() const
    {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage Drawn() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    TGroupBox *group = nullptr;
    TLabel *label = nullptr;
};

// True when row y of the group, from x0 to x1, has a pixel that differs
// from the background colour.
bool RowHasInk(const QImage &group, int y, int x0, int x1, QRgb background)
{
    for (int x = x0; x <= x1; ++x) {
        if (group.pixel(x, y) != background)
            return true;
    }
    return false;
}

} // namespace

class TestGroupBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void titleSitsInAGapOfTheFrame_data();
    void titleSitsInAGapOfTheFrame();
    void insideRepaintMatchesFullDrawing();
};

void TestGroupBox::titleSitsInAGapOfTheFrame_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("as built") << QString();
    QTest::newRow("renamed longer") << QStringLiteral("Fase 1 actief vermogen en meer tekst");
    QTest::newRow("renamed shorter") << QStringLiteral("Gas");
}

void TestGroupBox::titleSitsInAGapOfTheFrame()
{
    QFETCH(QString, title);
    GroupWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    if (!title.isEmpty())
        w.group->setTitle(title);
    const QImage group = w.group->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = group.pixel(group.width() / 2, group.height() / 2);
    const QRect gap = w.group->TitleRect();
    const int line = TGroupBox::FrameTop;
    QVERIFY(gap.width() > QFontMetrics(w.group->font()).horizontalAdvance(w.group->title()));

    // The top line runs on both sides of the title and not in the gap's
    // padding, and the title's text is drawn.
    QVERIFY(RowHasInk(group, line, 4, gap.left() - 1, background));
    QVERIFY(RowHasInk(group, line, gap.right() + 1, group.width() - 6, background));
    QVERIFY(!RowHasInk(group, line, gap.left(), gap.left() + TGroupBox::TitlePadding - 1, background));
    QVERIFY(!RowHasInk(group, line, gap.right() - TGroupBox::TitlePadding + 1, gap.right(), background));
    bool text = false;
    for (int y = gap.top(); y <= gap.bottom() && !text; ++y)
        text = RowHasInk(group, y, gap.left() + TGroupBox::TitlePadding, gap.right() - TGroupBox::TitlePadding,
                         background);
    QVERIFY(text);
}

void TestGroupBox::insideRepaintMatchesFullDrawing()
{
    GroupWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    for (const QString &reading : {QStringLiteral("⬆ 543,000 Watt"), QStringLiteral("⬇ 12,5 Watt"),
                                   QStringLiteral("1.234.567,891 Watt")}) {
        w.label->setText(reading);
        QTRY_COMPARE_WITH_TIMEOUT(w.Shown(), w.Drawn(), 2000);
    }
    // A new title repaints the title as well.
    w.group->setTitle(QStringLiteral("Fase 2 actief vermogen"));
    QTRY_COMPARE_WITH_TIMEOUT(w.Shown(), w.Drawn(), 2000);
}

QTEST_MAIN(TestGroupBox)
#include "test_groupbox.moc"
