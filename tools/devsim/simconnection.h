// One accepted connection of a simulated device: reads one request, answers
// it the way the device's fault mode says, and closes.
#pragma once

#include "httprequest.h"

#include <QObject>

class QTcpSocket;
class SimDevice;
struct SimAction;

class SimConnection : public QObject
{
    Q_OBJECT
public:
    // Takes over the socket; the connection is a child of the device and
    // deletes itself when the socket has closed.
    SimConnection(QTcpSocket *socket, SimDevice *device);

private:
    void onReadyRead();
    void perform(const SimAction &action);
    void send(const QByteArray &bytes);
    void startHuge(qint64 bytes);
    void continueHuge();

    QTcpSocket *m_socket;
    SimDevice *m_device;
    SimRequestParser m_parser;
    bool m_answered = false;
    bool m_readAny = false;
    bool m_endless = false;  // Huge without an end
    qint64 m_hugeLeft = 0;   // padding still to send
};
