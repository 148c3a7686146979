#include "app/controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QtMath>

#include "app/contrast.h"

TLabel::TLabel(const QString &name, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText);
}

void TLabel::SetColor(const QColor &c)
{
    if (m_color == c)
        return;
    m_color = c;
    m_colorSet = true;
    ShowColor();
}

void TLabel::ShowColor()
{
    // The designed colour, unless it would vanish into the background the
    // label stands on (a dark palette): then a lighter (or darker) shade.
    const QWidget *under = parentWidget() ? parentWidget() : this;
    const QColor background = under->palette().color(under->backgroundRole());
    const QColor shown = m_color.isValid() ? Contrast::ReadableOn(m_color, background)
                                           : QPalette().color(QPalette::WindowText);
    const QPalette current = palette();
    if (current.color(QPalette::WindowText) == shown
        && current.isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    QPalette p = current;
    p.setColor(QPalette::WindowText, shown);
    setPalette(p);
}

void TLabel::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    // A new palette for the desktop or the parent: the colour is measured
    // again once every widget has taken it.
    if (m_colorSet
        && (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange))
        QMetaObject::invokeMethod(this, &TLabel::ShowColor, Qt::QueuedConnection);
}

void TLabel::mousePressEvent(QMouseEvent *e)
{
    QLabel::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

void TLabel::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLabel::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
}

void TLabel::paintEvent(QPaintEvent *e)
{
    if (!text().contains(QLatin1Char('\r'))) {
        QLabel::paintEvent(e);
        return;
    }
    QString shown = text();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QPainter p(this);
    drawFrame(&p);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

TGroupBox::TGroupBox(const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent)
{
}

QRect TGroupBox::TitleRect() const
{
    // Measuring the text lays it out: done again only when title or font change.
    if (m_measured != title() || m_measuredFont != font() || m_titleRect.isNull()) {
        m_measured = title();
        m_measuredFont = font();
        const QFontMetrics fm(m_measuredFont);
        const int width = m_measured.isEmpty() ? 0 : fm.horizontalAdvance(m_measured) + 2 * TitlePadding;
        m_titleRect = QRect(TitleLeft, 0, width, fm.height());
    }
    return m_titleRect;
}

void TGroupBox::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const QRect titleRect = TitleRect();
    // A repaint of only the inside (a label with a new reading) touches
    // neither the frame, whose corners stay within 4 pixels of the edges,
    // nor the title: both are skipped then.
    const QRect inside = rect().adjusted(4, FrameTop + 4, -4, -4);
    if (!e->region().subtracted(inside).isEmpty()) {
        p.save();
        if (titleRect.width() > 0)
            p.setClipRegion(QRegion(rect()).subtracted(titleRect));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, FrameTop + 0.5, -0.5, -0.5), 4, 4);
        p.restore();
    }
    if (titleRect.width() > 0 && e->region().intersects(titleRect))
        style()->drawItemText(&p, titleRect.adjusted(TitlePadding, -1, -TitlePadding, -1),
                              int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic), palette(),
                              isEnabled(), title(), QPalette::WindowText);
}

TTimer::TTimer(const QString &name, int intervalMs, QObject *parent)
    : QTimer(parent)
{
    setObjectName(name);
    setInterval(intervalMs);
    setTimerType(Qt::PreciseTimer);
}

void TTimer::SetEnabled(bool on)
{
    if (on && !isActive())
        start();
    else if (!on && isActive())
        stop();
}

void TTimer::SetInterval(int ms)
{
    // A running timer starts counting anew with its new interval.
    if (ms != interval() || isActive())
        setInterval(ms);
}

TSpeedButton::TSpeedButton(const QString &name, QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(name);
    setAutoRaise(true);
}

TNumberBox::TNumberBox(const QString &name, QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setObjectName(name);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] { emit ChangeValue(); });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!m_setting)
            Modified = true;
    });
}

void TNumberBox::SetValue(double v)
{
    m_setting = true;
    setValue(v);
    m_setting = false;
}

void TNumberBox::focusOutEvent(QFocusEvent *e)
{
    QDoubleSpinBox::focusOutEvent(e);
    // Leaving means moving to another control: a box that shows up or the
    // window losing focus leaves the user still editing here.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit Exit();
}

void TNumberBox::keyPressEvent(QKeyEvent *e)
{
    QDoubleSpinBox::keyPressEvent(e);
}

void TNumberBox::wheelEvent(QWheelEvent *e)
{
    // A wheel turned over a box while scrolling the page must not change a reading.
    e->ignore();
}

void TNumberBox::stepBy(int steps)
{
    QDoubleSpinBox::stepBy(steps);
    Modified = true;
}

TToggleSwitch::TToggleSwitch(const QString &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_frame(palette().color(QPalette::WindowText))
{
    setObjectName(name);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover); // the thumb grows under the mouse
}

void TToggleSwitch::SetOn(bool on)
{
    const QSignalBlocker block(this);
    setChecked(on);
    update();
}

void TToggleSwitch::SetFrameColor(const QColor &c)
{
    m_frame = c;
    update();
}

namespace {

// a moved towards b by t (0: a, 1: b).
QColor Blend(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

void TToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    const QColor window = palette().color(QPalette::Window);
    const QColor base = palette().color(QPalette::Base);
    // A disabled switch keeps its colours, faded into the background, so
    // that a locked relay still shows whether it is on.
    const auto fade = [&](const QColor &c) { return enabled ? c : Blend(c, window, 0.55); };
    const QColor frame = fade(Contrast::ReadableOn(m_frame, window));

    // The track: a pill of twice its height, filled with the frame colour
    // when on, hollow when off.
    const qreal h = qMin<qreal>(height() - 4.0, 22.0);
    const QRectF track(2.0, (height() - h) / 2.0, h * 2.0, h);
    const qreal r = h / 2.0;
    p.setPen(QPen(frame, 1.6));
    p.setBrush(on ? frame : fade(base));
    p.drawRoundedRect(track, r, r);

    // The thumb: white on a filled track, frame-coloured on a hollow one; a
    // little larger under the mouse and while pressed.
    const bool lifted = enabled && (underMouse() || isDown());
    const qreal d = h - (lifted ? 7.0 : 9.0);
    const qreal margin = (h - d) / 2.0;
    const qreal x = on ? track.right() - margin - d : track.left() + margin;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? fade(base) : frame);
    p.drawEllipse(QRectF(x, track.top() + margin, d, d));

    // The state caption to the right.
    p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const qreal textLeft = track.right() + 8.0;
    p.drawText(QRectF(textLeft, 0, width() - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
               on ? QStringLiteral("Aan") : QStringLiteral("Uit"));

    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), r + 2, r + 2);
    }
}

TActivityIndicator::TActivityIndicator(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void TActivityIndicator::SetAnimate(bool on)
{
    if (on == m_timer.isActive())
        return;
    if (on)
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void TActivityIndicator::paintEvent(QPaintEvent *)
{
    if (!m_timer.isActive())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = palette().color(QPalette::Inactive, QPalette::WindowText);
    const QPointF c(width() / 2.0, height() / 2.0);
    const qreal rad = qMin(width(), height()) / 2.0 - 2;
    for (int i = 0; i < 12; ++i) {
        QColor col = base;
        col.setAlphaF(float(((i - m_step + 12) % 12 + 1) / 12.0));
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        const qreal a = i * 2 * M_PI / 12;
        p.drawEllipse(QPointF(c.x() + rad * qCos(a), c.y() + rad * qSin(a)), 1.6, 1.6);
    }
}

TImage::TImage(const QString &name, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
}
