// The mini display: a small frameless, always-on-top, semi-transparent
// window in the bottom-right corner that shows the power and one chosen
// energy figure while the main window is minimised.
#pragma once

#include <QWidget>

#include "app/controls.h"

class TMainForm;

class TMonForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TMonForm(TMainForm *owner);
    int Tag = -1;

    TLabel *Label1 = nullptr; // the power
    TLabel *Label2 = nullptr; // the chosen quantity

    void FormShow();
    void FormDblClick();
    void ResetLabels();
    void StrikeOut();
    void NormalStyle();

    // Opacity 0..255 as the slider gives it.
    void SetAlphaBlendValue(int value);
    int AlphaBlendValue() const { return m_alpha; }

protected:
    void showEvent(QShowEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    TMainForm *m_owner;
    int m_alpha = 128;
};
