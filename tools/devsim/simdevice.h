// One simulated device: a product type listening on a loopback address and
// port, with switchable faults and a log of what it was sent.
//
// The setters and the log may be used from any thread. open() and close()
// run in the thread the device lives in (SimServer takes care of that).
#pragma once

#include "devicemodel.h"
#include "httprequest.h"
#include "simfault.h"
#include "simpairing.h"
#include "simpush.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

struct SimLogEntry
{
    QByteArray method;
    QByteArray path;
    QByteArray body;
};

// What a connection does with one request.
struct SimAction
{
    SimFault fault = SimFault::None;
    SimReply reply;
    int delayMs = 0;       // Slow
    qint64 hugeBytes = 0;  // Huge; 0 streams until the client gives up
};

class SimDevice : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultSlowMs = 2000;
    static constexpr qint64 DefaultHugeBytes = 4 * 1024 * 1024;

    // port 0: any free port; port() tells the chosen one once open.
    SimDevice(const QString &productType, const QHostAddress &address, quint16 port = 0,
              QObject *parent = nullptr, SimApi api = SimApi::V1);
    ~SimDevice() override;

    QString productType() const { return m_type; }
    SimApi api() const { return m_api; }
    QHostAddress address() const;
    quint16 port() const;
    // "http://127.0.0.2:8080/", or "https://..." for a device with TLS
    QString baseUrl() const;

    // The second API's transport: TLS with this key and certificate (set
    // before the device opens). Such a device asks a token of every request
    // under /api but /api/user and /api/v1/..., and hands tokens out through
    // POST /api/user while its button's window is open.
    void setTls(const QSslConfiguration &configuration);
    bool secure() const;
    // The button: POST /api/user gives a token for the next 30 s.
    void pressButton();
    // A user paired before (the token a test keeps in its keyring).
    void addUser(const QString &name, const QString &token);
    // Withdraws every token: the next requests answer 401.
    void revokeTokens();
    // Closes the button's window before its 30 s are up.
    void closePairing();
    int userCount() const;
    bool knowsToken(const QString &token) const;

    // Live push (/api/ws on a device with TLS): how often subscribed
    // measurements go out, a fault of its own, and the open sessions.
    static constexpr int DefaultPushIntervalMs = 1000;
    void setPushInterval(int ms);
    int pushIntervalMs() const;
    void setPushFault(SimPushFault fault);
    SimPushFault pushFault() const;
    // Ends every push connection at once (no closing handshake).
    void killPushSessions();
    // Push connections open, and those that gave a valid token.
    int pushSessionCount() const;
    int authorisedPushSessions() const;
    // The body a topic pushes: what GET /api/measurement, /api/system or
    // /api answers.
    QByteArray pushTopic(const QString &topic);
    // Called by a connection whose request asks for /api/ws: the WebSocket
    // takes the socket over (in the device's thread).
    void takeWebSocket(QTcpSocket *socket);

    void setFault(SimFault fault);
    SimFault fault() const;
    void setSlowDelay(int ms);
    void setHugeBytes(qint64 bytes);
    // Each request draws a fault from `faults` (the default list when empty)
    // with the given probability, from a generator with this seed. Applies
    // while the fixed fault is None; probability 0 turns it off.
    void setRandomFaults(double probability, quint32 seed, const QList<SimFault> &faults = {});

    QString serial() const;
    void setSerial(const QString &serial);
    QString productName() const;

    bool setDataFile(const QString &file);
    QString dataFile() const;
    void setLive(bool live, quint32 seed = 1);
    bool live() const;
    // A fixed power in the data reply (SimDeviceModel::setPower).
    void setPower(std::optional<double> watts);
    std::optional<double> power() const;
    SimSocketState state() const;
    void setState(const SimSocketState &state);
    // The battery group of a second-API meter that controls batteries.
    bool hasBatteries() const;
    SimBatteries batteries() const;
    void setBatteries(const SimBatteries &batteries);
    // How often PUT /api/system/identify came.
    int identifyCount() const;

    // Requests as read, counted by method and path ("GET", "/api/v1/data").
    int requestCount(const QByteArray &method, const QByteArray &path) const;
    int totalRequests() const;
    // The body of the newest PUT, to any path or to the given one.
    QByteArray lastPutBody(const QByteArray &path = {}) const;
    QList<SimLogEntry> requestLog() const;
    void clearLog();

    // Called by the server in the device's thread.
    bool open(QString *error);
    void close();
    // Stops listening (connections under way finish), and listens again on
    // another address and port: the device has moved (SimServer::swapAddresses).
    void stopListening();
    bool listenOn(const QHostAddress &address, quint16 port, QString *error);
    bool isOpen() const { return m_server != nullptr; }

    // Called by a connection with a whole request: logs it and decides the
    // reply and the fault.
    SimAction respond(const SimRequest &request);

private:
    void updateListening();
    template <typename F> void runInOwnThread(F f);

    const QString m_type;
    const SimApi m_api;
    QTcpServer *m_server = nullptr; // only touched in the device's thread

    mutable QMutex m_mutex; // guards everything below
    QHostAddress m_address;
    quint16 m_port = 0;
    SimDeviceModel m_model;
    SimFault m_fault = SimFault::None;
    int m_slowMs = DefaultSlowMs;
    qint64 m_hugeBytes = DefaultHugeBytes;
    double m_randomProbability = 0;
    QList<SimFault> m_randomFaults;
    QRandomGenerator m_randomGenerator;
    QList<SimLogEntry> m_log;
    QHash<QByteArray, int> m_counts;
    int m_total = 0;
    QSslConfiguration m_tls; // null: plain HTTP
    bool m_secure = false;
    SimPairing m_pairing;
    int m_pushIntervalMs = DefaultPushIntervalMs;
    SimPushFault m_pushFault = SimPushFault::None;
    QWebSocketServer *m_wsServer = nullptr; // only touched in the device's thread
};
