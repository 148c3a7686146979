/*
 * Owns a set of devices and runs their sockets on one worker thread. Starting moves the devices to
 * that thread and opens them there; stopping closes them there, brings them back to the server's
 * thread and ends the worker. Work on a running device goes through blocking queued calls, so
 * results can be returned through local variables. Such calls need the worker's event loop running
 * and must not come from the worker itself, or they would wait forever.
 */
#include "simserver.h"

#include "fixtures.h"

SimServer::SimServer(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("wwsim"));
}

SimServer::~SimServer()
{
    // Stopping first ends the worker and brings the devices back to this thread, where they can be
    // deleted directly.
    stop();
    qDeleteAll(m_devices);
}

bool IsLoopbackV4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol
           && address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8);
}

SimDevice *SimServer::addDevice(const QString &productType, const QHostAddress &address, quint16 port,
                                QString *error, SimApi api)
{
    auto fail = [error](const QString &reason) -> SimDevice * {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (!SimFixtures::HasProductType(productType, api))
        return fail(QStringLiteral("unknown product type \"%1\"").arg(productType));
    if (!IsLoopbackV4(address))
        return fail(QStringLiteral("%1 is not a loopback address (127.x.y.z)").arg(address.toString()));

    // Created without a parent because Qt does not move an object with a parent to another thread;
    // m_devices keeps ownership instead.
    auto *device = new SimDevice(productType, address, port, nullptr, api);
    if (m_running) {
        device->moveToThread(&m_thread);
        if (!openOnThread(device, error)) {
            // Even a device that failed to open lives on the worker by now and has to come back
            // before it is deleted here.
            closeOnThread(device);
            delete device;
            return nullptr;
        }
    }
    m_devices.append(device);
    return device;
}

bool SimServer::start(QString *error)
{
    if (m_running)
        return true;
    m_thread.start();
    // Set before anything is opened, because stop() does nothing while this is false and the
    // failure path below relies on it.
    m_running = true;
    // All devices move before the first one opens: if one fails, stop() makes a blocking call to
    // each, and that would deadlock on a device still in this thread.
    for (SimDevice *device : std::as_const(m_devices))
        device->moveToThread(&m_thread);
    for (SimDevice *device : std::as_const(m_devices)) {
        if (!openOnThread(device, error)) {
            stop();
            return false;
        }
    }
    return true;
}

void SimServer::stop()
{
    if (!m_running)
        return;
    for (SimDevice *device : std::as_const(m_devices))
        closeOnThread(device);
    // Only after every device is closed, since closeOnThread needs the event loop that quit()
    // ends.
    m_thread.quit();
    m_thread.wait();
    m_running = false;
}

SimDevice *SimServer::device(const QHostAddress &address, quint16 port) const
{
    for (SimDevice *device : m_devices) {
        // With port 0 the device added first on that address is returned.
        if (device->address().isEqual(address) && (port == 0 || device->port() == port))
            return device;
    }
    return nullptr;
}

bool SimServer::swapAddresses(SimDevice *a, SimDevice *b, QString *error)
{
    if (!a || !b || a == b)
        return false;
    bool ok = false;
    QString reason;
    const auto swap = [a, b, &ok, &reason] {
        const QHostAddress addressA = a->address();
        const quint16 portA = a->port();
        const QHostAddress addressB = b->address();
        const quint16 portB = b->port();
        // Both stop before either listens again, otherwise the first would find its new address
        // and port still taken by the other.
        a->stopListening();
        b->stopListening();
        ok = a->listenOn(addressB, portB, &reason) && b->listenOn(addressA, portA, &reason);
    };
    // A stopped server has no event loop to run the call, and its devices live outside the worker,
    // so the swap runs directly.
    if (m_running)
        QMetaObject::invokeMethod(a, swap, Qt::BlockingQueuedConnection);
    else
        swap();
    if (!ok && error)
        *error = reason;
    return ok;
}

bool SimServer::openOnThread(SimDevice *device, QString *error)
{
    bool ok = false;
    QString reason;
    QMetaObject::invokeMethod(
        device, [device, &ok, &reason] { ok = device->open(&reason); }, Qt::BlockingQueuedConnection);
    if (!ok && error)
        *error = reason;
    return ok;
}

// Closes the device's sockets where they live, then hands the device back to
// the server's own thread so it can be released or started again.
void SimServer::closeOnThread(SimDevice *device)
{
    // Qt lets an object be moved only from the thread it lives in, so the device has to send
    // itself home from inside the call.
    QThread *home = thread();
    QMetaObject::invokeMethod(
        device,
        [device, home] {
            device->close();
            device->moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
}
