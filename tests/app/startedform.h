// A started main window for the window tests: its own data folder (with an
// optional device file written before the start), quick waits and notices.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/mainform.h"
#include "store/device.h"

class StartedForm
{
public:
    StartedForm();
    ~StartedForm();
    StartedForm(const StartedForm &) = delete;
    StartedForm &operator=(const StartedForm &) = delete;

    // A device record as the device file or the add dialog would make it.
    static TAdevice Device(const QString &productType, const QString &ip);

    // Writes the device file that the start will read.
    bool WriteDeviceFile(int selected, int opacity, const std::vector<TAdevice> &devices);

    // Creates and shows the window and waits until its start has run.
    bool Start();
    // Adds a device to the running window's list and selects it quietly.
    TAdevice *AddDevice(const QString &productType, const QString &ip);

    QString DataPath() const { return m_data.path(); }
    TMainForm &form() { return *m_form; }
    TMainForm *operator->() { return m_form.get(); }

private:
    QTemporaryDir m_data;
    std::unique_ptr<TMainForm> m_form;
};
