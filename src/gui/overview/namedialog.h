// "Naam en rol…": the name the user knows a device by, its part in the
// household (for a kWh meter or socket: production, consumption, battery)
// and a power limit whose crossing is told. What it edits is the device's
// entry of the household file; the window saves it.
#pragma once

#include <QDialog>

#include "household/householdfile.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

class DeviceNameDialog : public QDialog
{
    Q_OBJECT
public:
    // productName: what the device is called without a name of its own.
    DeviceNameDialog(const QString &productName, const QString &productType,
                     const Household::DeviceEntry &entry, QWidget *parent = nullptr);

    // The entry as the user left it (members the program does not know kept).
    Household::DeviceEntry Entry() const;

    QLineEdit *NameEdit = nullptr;
    QComboBox *RoleBox = nullptr; // nullptr for a device without a choice
    QCheckBox *LimitBox = nullptr;
    QSpinBox *LimitWatts = nullptr;
    QSpinBox *LimitSeconds = nullptr;

private:
    Household::DeviceEntry m_entry;
};
