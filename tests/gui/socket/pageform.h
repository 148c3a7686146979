// A started main window for the page tests: its own data folder, quick
// waits and notices, and optionally one device in the list.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "app/mainform.h"

class TAdevice;

class PageForm
{
public:
    PageForm();
    ~PageForm();
    PageForm(const PageForm &) = delete;
    PageForm &operator=(const PageForm &) = delete;

    // Creates and shows the window and waits until its start has run.
    bool Start();
    // Adds a device of that product type and address and selects it, as the
    // device file would at start.
    TAdevice *AddDevice(const QString &productType, const QString &ip);

    // Shows a page without running its show handler (for tests that drive
    // the handlers themselves).
    void SetPageQuietly(int index);

    TMainForm &form() { return *m_form; }
    TMainForm *operator->() { return m_form.get(); }

private:
    QTemporaryDir m_data;
    std::unique_ptr<TMainForm> m_form;
};
