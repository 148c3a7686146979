// A set of simulated devices whose sockets run on a thread of their own, so
// that a test's thread may block in a synchronous request without holding
// up the devices.
#pragma once

#include "simdevice.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

class SimServer : public QObject
{
    Q_OBJECT
public:
    explicit SimServer(QObject *parent = nullptr);
    ~SimServer() override; // stops and releases the devices

    // Adds a device of a recorded product type on a loopback address,
    // speaking the given API. While the server runs the device opens at
    // once; nullptr (and the reason in *error) when the type has no recorded
    // replies for that API, the address is not loopback, or the port cannot
    // be had.
    SimDevice *addDevice(const QString &productType, const QHostAddress &address, quint16 port = 0,
                         QString *error = nullptr, SimApi api = SimApi::V1);

    // Opens every device on the server's thread; on failure nothing stays open.
    bool start(QString *error = nullptr);
    // Closes every device and connection and ends the thread.
    void stop();
    bool isRunning() const { return m_running; }

    // The two devices trade places: each listens on the other's address and
    // port from now on, as when two devices swap addresses on a network.
    // False (and why in *error) when one cannot listen there.
    bool swapAddresses(SimDevice *a, SimDevice *b, QString *error = nullptr);

    QList<SimDevice *> devices() const { return m_devices; }
    // The device on this address (and port, unless 0).
    SimDevice *device(const QHostAddress &address, quint16 port = 0) const;

private:
    bool openOnThread(SimDevice *device, QString *error);
    void closeOnThread(SimDevice *device);

    QThread m_thread;
    QList<SimDevice *> m_devices;
    bool m_running = false;
};

using DeviceSimulator = SimServer;

// True for 127.0.0.0/8.
bool IsLoopbackV4(const QHostAddress &address);
