/*
 * Edits the name, role and power limit of one device. The constructor copies the given entry and
 * fills the fields from it; Entry() starts from that copy and overwrites what the fields cover, so
 * other parts of the entry are kept. Nothing is stored here: the caller reads Entry() once the
 * dialog is accepted.
 */
#include "gui/overview/namedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// The limits the spin boxes allow: up to what a three-phase connection carries,
// up to a day.
constexpr int MaxLimitWatts = 50000;
constexpr int MaxLimitSeconds = 24 * 3600;
// Shown when the entry has no limit yet: 2000 W during 300 s, thus five minutes.
constexpr int DefaultLimitWatts = 2000;
constexpr int DefaultLimitSeconds = 300;

// The order of the list in the box. The texts are Dutch, while the role itself travels as the
// item's integer data.
const std::pair<Household::Role, const char *> Roles[] = {
    {Household::Role::None, "geen"},
    {Household::Role::Production, "productie (zon)"},
    {Household::Role::Consumption, "verbruik"},
    {Household::Role::Battery, "batterij"}};

} // namespace

DeviceNameDialog::DeviceNameDialog(const QString &productName, const QString &productType,
                                   const Household::DeviceEntry &entry, QWidget *parent)
    : QDialog(parent)
    , m_entry(entry)
{
    setObjectName(QStringLiteral("DeviceNameDialog"));
    setWindowTitle(QStringLiteral("Naam en rol"));
    auto *form = new QFormLayout;
    NameEdit = new QLineEdit(entry.name, this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setMaxLength(Household::MaxNameLength);
    // With the name left empty, the field shows the product name in its place.
    NameEdit->setPlaceholderText(productName);
    form->addRow(QStringLiteral("&Naam"), NameEdit);
    // For a product type without a choice of role no box is made, and Entry() then keeps the role
    // it was given.
    if (Household::RoleChoosable(productType)) {
        RoleBox = new QComboBox(this);
        RoleBox->setObjectName(QStringLiteral("RoleBox"));
        for (const auto &[role, text] : Roles) {
            RoleBox->addItem(QString::fromUtf8(text), int(role));
            // The item just added is the last one, hence count() - 1. If no role matches, the
            // first item stays selected.
            if (role == entry.role)
                RoleBox->setCurrentIndex(RoleBox->count() - 1);
        }
        form->addRow(QStringLiteral("&Rol"), RoleBox);
    }
    LimitBox = new QCheckBox(QStringLiteral("&Melden boven"), this);
    LimitBox->setObjectName(QStringLiteral("LimitBox"));
    LimitWatts = new QSpinBox(this);
    LimitWatts->setObjectName(QStringLiteral("LimitWatts"));
    LimitWatts->setRange(1, MaxLimitWatts);
    LimitWatts->setSuffix(QStringLiteral(" W"));
    LimitSeconds = new QSpinBox(this);
    LimitSeconds->setObjectName(QStringLiteral("LimitSeconds"));
    LimitSeconds->setRange(1, MaxLimitSeconds);
    LimitSeconds->setSuffix(QStringLiteral(" s"));
    LimitBox->setChecked(entry.powerLimit.has_value());
    // Watts lose their fraction here, and the spin box clamps to its range: 1500.7 shows as 1500,
    // 60000 as 50000.
    LimitWatts->setValue(entry.powerLimit ? int(entry.powerLimit->watts) : DefaultLimitWatts);
    LimitSeconds->setValue(entry.powerLimit ? entry.powerLimit->seconds : DefaultLimitSeconds);
    auto *limit = new QHBoxLayout;
    limit->addWidget(LimitWatts);
    limit->addWidget(new QLabel(QStringLiteral("gedurende"), this));
    limit->addWidget(LimitSeconds);
    form->addRow(LimitBox, limit);
    const auto follow = [this] {
        LimitWatts->setEnabled(LimitBox->isChecked());
        LimitSeconds->setEnabled(LimitBox->isChecked());
    };
    connect(LimitBox, &QCheckBox::toggled, this, follow);
    // The check box was set before the connection existed, so the first state of the two fields
    // has to be set by hand.
    follow();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Can be called at any time and leaves the dialog unchanged; the name comes back without
// surrounding spaces.
Household::DeviceEntry DeviceNameDialog::Entry() const
{
    Household::DeviceEntry entry = m_entry;
    entry.name = NameEdit->text().trimmed();
    if (RoleBox)
        entry.role = Household::Role(RoleBox->currentData().toInt());
    // Cleared first, so that unticking the box removes a limit the entry had. Ticked, with 1500
    // and 60 in the fields, it gives a limit of 1500 W during 60 s.
    entry.powerLimit.reset();
    if (LimitBox->isChecked())
        entry.powerLimit = Household::PowerLimit{double(LimitWatts->value()), LimitSeconds->value()};
    return entry;
}
