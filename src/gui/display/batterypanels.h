// What the live page shows on top of its design: the Plug-In Battery's own
// readings, the battery group that a P1 meter or kWh meter controls with its
// mode, and two lines of the capacity tariff's figures and the supply's
// quality.
#pragma once

#include <QByteArray>

#include <array>

class QGroupBox;
class QProgressBar;
class QComboBox;
class QPushButton;
class TLabel;
class TBatteryGroupDialog;

struct TBatteryPanels
{
    // The Plug-In Battery (objectName "BatteryBox").
    QGroupBox *box = nullptr;
    TLabel *flow = nullptr;       // "BatteryFlow": charging / discharging and the power
    QProgressBar *bar = nullptr;  // "BatteryChargeBar"
    TLabel *charge = nullptr;     // "BatteryCharge"
    TLabel *cycles = nullptr;     // "BatteryCycles"
    TLabel *charged = nullptr;    // "BatteryCharged"
    TLabel *discharged = nullptr; // "BatteryDischarged"
    TLabel *voltage = nullptr;    // "BatteryVoltage"
    TLabel *current = nullptr;    // "BatteryCurrent"
    TLabel *frequency = nullptr;  // "BatteryFrequency"

    // The battery group (objectName "BatteryGroupBox"): mode, power, permissions.
    QGroupBox *group = nullptr;
    std::array<TLabel *, 3> groupLines{}; // "BatteryGroupLine1".."3"
    QComboBox *mode = nullptr;            // "BatteryModeCombo": the mode to choose
    QPushButton *apply = nullptr;         // "BatteryModeButton"
    // Where the page has no room for the box: "BatteryGroupButton" opens
    // the group in a dialog ("BatteryGroupDialog").
    QPushButton *more = nullptr;
    TBatteryGroupDialog *dialog = nullptr;
    // The capacity tariff's figures and the supply's quality, one line each
    // below the right column ("CapacityLine", "QualityLine").
    TLabel *capacity = nullptr;
    TLabel *quality = nullptr;

    bool groupShown = false;  // a group reply has been shown since the basic info
    // The group reply last shown and where: the same again changes nothing
    // (the push link repeats it with every change of the group's power).
    QByteArray shownGroupReply;
    int shownGroupPlace = -1;
    bool groupAsked = false;  // the device may control batteries: ask it now and then
    bool groupDue = false;    // ask with the next free follow-up request
    bool secondApi = false;   // the device answers on the second API
    bool batteryPage = false; // the page is laid out for the Plug-In Battery
};
