// A main window started against simulated devices in a throwaway data
// folder: the device file lists the devices, the window is shown and its
// start-up has run.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/mainform.h"
#include "simserver.h"

namespace TestSupport {

struct SimDeviceSpec
{
    QString type;       // recorded product type, e.g. "HWE-P1"
    QString address;    // loopback address, e.g. "127.0.0.2"
    quint32 optie = 0;  // display options stored for it
};

class SimWindow
{
public:
    // Starts the devices (each on a free port), writes the device file with
    // `selected` as the chosen device (-1: none) and the given poll interval.
    explicit SimWindow(const std::vector<SimDeviceSpec> &devices, int selected = 0,
                       int intervalMs = 500);
    ~SimWindow();

    // Creates and shows the window; waits until its start-up has run.
    TMainForm &Start(bool show = true);
    TMainForm &Form() { return *form; }
    SimDevice *Device(int i) { return sim.devices().at(i); }
    QString DataFolder() const { return data.path(); }
    // "address:port" as the device file stores it.
    QString IpOf(int i);

    QTemporaryDir data;
    SimServer sim;
    std::unique_ptr<TMainForm> form;
};

} // namespace TestSupport
