// What the window tests of device management share: a main window with its
// own data folder and the fake platform, simulated devices on port 80 of
// loopback addresses, and an answerer that tells questions by their title.
#pragma once

#include "fakeplatform.h"
#include "simserver.h"

#include "app/mainform.h"

#include <QHash>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace DeviceTest {

// Whether the window's platform browses for announced devices: not at all
// (the fake's default), or through the real Avahi client (the tests start
// their own daemon, or none).
enum class TBrowsing { None, Avahi };

// A started main window (Init has run, as after the first paint, with no
// device file) on the fake platform at 127.0.0.1. Waits are short.
class TWindow
{
public:
    explicit TWindow(TBrowsing browsing = TBrowsing::None);
    ~TWindow();
    TWindow(const TWindow &) = delete;
    TWindow &operator=(const TWindow &) = delete;

    TMainForm &form() { return *m_form; }
    TestSupport::TFakePlatform &platform() { return *m_platform; }
    QString dataFolder() const { return m_dir.path() + QLatin1Char('/'); }

    // Adds a device as the device file would list it and selects it.
    TAdevice *AddStoredDevice(const QString &type, const QString &name, const QString &ip,
                              const QString &serial);

    // No request under way, no result waiting, no box up.
    bool Idle() const;
    // What Idle looks at, for failure messages.
    QString State() const;

private:
    QTemporaryDir m_dir;
    TestSupport::TFakePlatform *m_platform = nullptr;
    std::unique_ptr<TMainForm> m_form;
};

// Simulated devices on port 80 (the program asks plain addresses). Empty
// reason when they are up; else why not (port 80 needs root).
class TDevices
{
public:
    SimDevice *Add(const QString &type, const QString &address);
    QString Start();
    SimDevice *At(const QString &address) const;

private:
    SimServer m_server;
};

// GET /api requests a device saw (0 for none).
int ApiRequests(const SimDevice *device);
int DataRequests(const SimDevice *device);

// Answers questions by their title; every other box (the notices) is
// closed. Records title and text of every box seen.
class TTitleAnswerer : public QObject
{
public:
    explicit TTitleAnswerer(QHash<QString, QMessageBox::StandardButton> answers = {});
    QStringList Titles() const { return m_titles; }
    QStringList Texts() const { return m_texts; }
    int Count(const QString &title) const { return int(m_titles.count(title)); }

private:
    void Look();

    QHash<QString, QMessageBox::StandardButton> m_answers;
    QList<QMessageBox *> m_seen;
    QStringList m_titles, m_texts;
};

} // namespace DeviceTest
