// The battery group of a meter in a small dialog, for a live page that has
// no room for its box: the group's lines and the choice of a new mode. The
// main window asks for the confirmation and sends the change.
#pragma once

#include "apiv2/batterygroup.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;

class TBatteryGroupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TBatteryGroupDialog(QWidget *parent = nullptr);

    // The group as the live page words it. The mode choice starts at the
    // group's own mode when the dialog opens and is left alone after that.
    void showGroup(const QList<QString> &lines, ApiV2::BatteryMode mode);

    QComboBox *modeChoice() const { return m_mode; }
    QPushButton *applyButton() const { return m_apply; }

signals:
    void modeChosen(ApiV2::BatteryMode mode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::array<QLabel *, 3> m_lines{};
    QComboBox *m_mode = nullptr;
    QPushButton *m_apply = nullptr;
    ApiV2::BatteryMode m_groupMode = ApiV2::BatteryMode::Unknown;
};
