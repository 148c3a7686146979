// A private mDNS service for one test program: a D-Bus system bus of its
// own and an avahi-daemon on it, both on loopback with multicast switched
// on, inside the private network namespace the tests run in. While it
// lives, DBUS_SYSTEM_BUS_ADDRESS points Avahi's clients at it. The daemons
// end with the sandbox, and with the test program should it die.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

class TMdnsSandbox
{
public:
    TMdnsSandbox() = default;
    ~TMdnsSandbox();
    TMdnsSandbox(const TMdnsSandbox &) = delete;
    TMdnsSandbox &operator=(const TMdnsSandbox &) = delete;

    // Starts both daemons and waits until Avahi serves. Empty when it does;
    // else why not (a missing program, or not in a private namespace: the
    // daemon must never announce on the machine's own network).
    QString Start();
    bool Running() const { return m_avahi.state() == QProcess::Running; }
    QString BusAddress() const { return m_bus; }
    // What the avahi-daemon wrote, for failure messages.
    QString Log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_dbus;
    QProcess m_avahi;
    QString m_bus;
    QString m_log;
    QByteArray m_savedBus;
    bool m_hadBus = false;
    bool m_set = false;
};

} // namespace TestSupport
