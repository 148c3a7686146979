/*
 * Builds a small dialog with three text lines of the battery group and a row for choosing another
 * mode. showGroup may be called at any time, open or closed: it replaces the lines but only
 * remembers the mode. The combo box takes that mode over in showEvent, so a reply arriving while
 * the dialog is open does not disturb a choice being made. The apply button changes nothing
 * itself; it emits modeChosen with the selected mode.
 */
#include "gui/display/batterygroupdialog.h"

#include "app/formkit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using FormKit::UiFont;

TBatteryGroupDialog::TBatteryGroupDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BatteryGroupDialog"));
    setWindowTitle(QStringLiteral("Batterijen"));
    setFont(UiFont(12));

    auto *form = new QFormLayout;
    const std::array<QString, 3> captions{QStringLiteral("Modus"), QStringLiteral("Vermogen"),
                                          QStringLiteral("Rechten")};
    for (size_t i = 0; i < m_lines.size(); ++i) {
        m_lines[i] = new QLabel(QStringLiteral("-"), this);
        m_lines[i]->setObjectName(QStringLiteral("BatteryDialogLine%1").arg(i + 1));
        form->addRow(captions[i], m_lines[i]);
    }
    m_lines[0]->setFont(UiFont(12, true));

    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("BatteryDialogModeCombo"));
    m_mode->setToolTip(QStringLiteral("Nieuwe modus van de batterijen"));
    // Each item carries its mode as an int in the item data; the click handler and showEvent both
    // rely on that, not on the text or the row.
    for (const ApiV2::BatteryMode mode : ApiV2::ChoosableBatteryModes())
        m_mode->addItem(ApiV2::BatteryModeText(mode), int(mode));
    m_apply = new QPushButton(QStringLiteral("Zet"), this);
    m_apply->setObjectName(QStringLiteral("BatteryDialogModeButton"));
    m_apply->setToolTip(QStringLiteral("Zet de batterijen in de gekozen modus"));
    // Buttons in a QDialog are auto-default, so without this the Enter key could press it and
    // request a mode change.
    m_apply->setAutoDefault(false);
    auto *choice = new QHBoxLayout;
    choice->addWidget(m_mode, 1);
    choice->addWidget(m_apply);
    form->addRow(QStringLiteral("Nieuwe modus"), choice);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Sluiten"));
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("BatteryDialogClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);

    connect(m_apply, &QPushButton::clicked, this,
            [this] { emit modeChosen(ApiV2::BatteryMode(m_mode->currentData().toInt())); });
}

void TBatteryGroupDialog::showGroup(const QList<QString> &lines, ApiV2::BatteryMode mode)
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // value() gives an empty string past the end of the list, so a short list shows "-"
        // instead of failing.
        const QString line = lines.value(qsizetype(i));
        m_lines[i]->setText(line.isEmpty() ? QStringLiteral("-") : line);
    }
    m_groupMode = mode;
}

void TBatteryGroupDialog::showEvent(QShowEvent *event)
{
    // A mode that is not among the choices, such as one that cannot be chosen, gives -1 and leaves
    // the selection as it was.
    const int current = m_mode->findData(int(m_groupMode));
    if (current >= 0)
        m_mode->setCurrentIndex(current);
    QDialog::showEvent(event);
}
