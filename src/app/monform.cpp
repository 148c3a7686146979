/*
 * Draws a fixed-size card with two labels and leads back to the main window. Each show passes
 * through showEvent to FormShow, which puts the card in its corner again. A double click on a
 * label or a left press on the background ends in FormDblClick, which hides the card and hands
 * control to the owner.
 */
#include "app/monform.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/formkit.h"
#include "app/mainform.h"

namespace {
const QColor CardColour(0xf4, 0xf4, 0xf4);
const QColor CardEdgeColour(0x9a, 0x9a, 0x9a);
} // namespace

// Without a Qt parent this is a window of its own, which owner does not delete as a child. The
// owner pointer is used unchecked in FormDblClick, so it must stay valid until then.
TMonForm::TMonForm(TMainForm *owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("MonForm"));
    setWindowTitle(QStringLiteral("WW Monitor"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(104, 47);
    setFont(FormKit::UiFont(12));

    // A light card with black text on any desktop; the labels measure their
    // colours against the card.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Window, CardColour);
    setPalette(pal);

    Label1 = FormKit::Label(this, QStringLiteral("Label1"), QStringLiteral("Hallo"), 8, 2, 94, 21);
    Label1->setFont(FormKit::UiFont(16, true));
    Label1->Tag = -1;
    Label2 = FormKit::Label(this, QStringLiteral("Label2"), QStringLiteral("Label2"), 8, 26, 94, 17);
    Label2->setFont(FormKit::UiFont(13, true));
    Label2->Tag = -1;
    for (TLabel *l : {Label1, Label2}) {
        l->setTextFormat(Qt::PlainText);
        connect(l, &TLabel::doubleClicked, this, &TMonForm::FormDblClick);
    }
    SetAlphaBlendValue(128);
}

void TMonForm::SetAlphaBlendValue(int value)
{
    // Out-of-range values are clamped before storing, so AlphaBlendValue() may differ from what
    // was passed: 300 is kept as 255. The starting 128 gives an opacity of about 0.5.
    m_alpha = qBound(0, value, 255);
    setWindowOpacity(m_alpha / 255.0);
}

void TMonForm::FormShow()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The available area leaves out task bars and panels. With an area of 1920 x 1040 at (0, 0),
    // the 104 x 47 card goes to (1816, 993).
    move(area.x() + area.width() - width(), area.y() + area.height() - height());
    raise();
}

void TMonForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TMonForm::FormDblClick()
{
    hide();
    m_owner->TrayIcon1Click();
}

void TMonForm::mousePressEvent(QMouseEvent *e)
{
    // A click on the background restores the main window; a single click on
    // a label does nothing.
    QWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && childAt(e->position().toPoint()) == nullptr)
        FormDblClick();
}

void TMonForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card; the corners outside it stay see-through.
    p.setPen(QPen(CardEdgeColour, 1));
    p.setBrush(CardColour);
    // The half-pixel inset centres the 1-pixel pen on the outermost pixels; without it half the
    // edge would fall outside the window.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void TMonForm::ResetLabels()
{
    Label1->Tag = -1;
    Label2->Tag = -1;
}

void TMonForm::StrikeOut()
{
    QFont f = Label1->font();
    f.setBold(true);
    f.setStrikeOut(true);
    Label1->setFont(f);
}

void TMonForm::NormalStyle()
{
    QFont f = Label1->font();
    f.setBold(true);
    f.setStrikeOut(false);
    Label1->setFont(f);
}
