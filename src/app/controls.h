// Small widgets that carry the integer Tag and the few behaviours the forms
// rely on: timers that are switched on and off like switches, number boxes
// with a "modified" mark, toggle switches with captions and a frame colour,
// and a turning activity indicator.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

// True when the widget itself is set visible, whatever its parents are.
inline bool Shown(const QWidget *w) { return w != nullptr && !w->isHidden(); }

// A group box drawn by hand: a rounded frame with the title on its top
// line, as the form was laid out for (the first line of a group starts right
// below the title). A style sheet gave the same look at many times the cost:
// every new reading repaints the groups beneath the see-through labels.
class TGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    TGroupBox(const QString &caption, QWidget *parent);

    // Where the frame's top line runs and where the title sits.
    static constexpr int FrameTop = 7;
    static constexpr int TitleLeft = 8;
    static constexpr int TitlePadding = 3;
    QRect TitleRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    mutable QString m_measured; // the title TitleRect() was measured for
    mutable QFont m_measuredFont;
    mutable QRect m_titleRect;
};

class TLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TLabel(const QString &name, QWidget *parent);
    int Tag = 0;
    void SetColor(const QColor &c);
    QColor Color() const { return m_color; }

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;
    // A lone carriage return in a caption starts a new line, as it does in
    // the captions this program writes ("230 V", CR, "1.5 A").
    void paintEvent(QPaintEvent *e) override;

private:
    void ShowColor();
    QColor m_color;
    bool m_colorSet = false;
};

// A timer that is enabled and disabled like a switch: enabling one that
// already runs does not restart its count.
class TTimer : public QTimer
{
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    TTimer(const QString &name, int intervalMs, QObject *parent);
    int Tag = 0;
    void SetEnabled(bool on);
    bool Enabled() const { return isActive(); }
    void SetInterval(int ms);
};

class TSpeedButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    TSpeedButton(const QString &name, QWidget *parent);
    int Tag = 0;
};

// A locale-aware number box. "Modified" is set by user edits only and is
// cleared by the program; ChangeValue fires on every value change.
class TNumberBox : public QDoubleSpinBox
{
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
    Q_PROPERTY(bool Modified MEMBER Modified)
public:
    TNumberBox(const QString &name, QWidget *parent);
    int Tag = 0;
    bool Modified = false;
    double Value() const { return value(); }
    // Sets the value from code: the box keeps it within its range and the
    // modified mark is left alone.
    void SetValue(double v);

signals:
    void ChangeValue();
    void Exit();

protected:
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void stepBy(int steps) override;

private:
    bool m_setting = false;
};

// A two-state switch drawn as a rounded track with the captions "Aan"/"Uit"
// and a coloured frame.
class TToggleSwitch : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    TToggleSwitch(const QString &name, QWidget *parent);
    int Tag = 0;
    bool IsOn() const { return isChecked(); }
    void SetOn(bool on);
    void SetFrameColor(const QColor &c);
    QColor FrameColor() const { return m_frame; }
    QSize sizeHint() const override { return {90, 26}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_frame;
};

// The small circling-arrows activity indicator.
class TActivityIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Animate READ Animate WRITE SetAnimate)
public:
    TActivityIndicator(const QString &name, QWidget *parent);
    bool Animate() const { return m_timer.isActive(); }
    void SetAnimate(bool on);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

// A picture holder with a Tag (the index of the picture shown).
class TImage : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    TImage(const QString &name, QWidget *parent);
    int Tag = -1;
};
