/*
 * Holds one simulated device: its listener, fault settings, request log, pairing and the model
 * behind the replies. Accepted sockets become SimConnection children, which pass their parsed
 * request to respond(); that logs it, picks a fault and asks pairing or model for the reply.
 * m_mutex guards the settings and the log, so that other threads can read and change them. The
 * listener and the child objects belong to the device's own thread, and runInOwnThread() carries
 * fault changes and push session calls there. The mutex must be free during such a call, as the
 * code run there may lock it.
 */
#include "simdevice.h"

#include "simconnection.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Bounds the log on long runs: at this size respond() drops the oldest entry for each new one,
// while the counters go on.
constexpr qsizetype kMaxLogEntries = 10000;

QByteArray CountKey(const QByteArray &method, const QByteArray &path)
{
    return method + ' ' + path;
}

} // namespace

SimDevice::SimDevice(const QString &productType, const QHostAddress &address, quint16 port, QObject *parent,
                     SimApi api)
    : QObject(parent)
    , m_type(productType)
    , m_api(api)
    , m_address(address)
    , m_port(port)
    , m_model(productType, api)
{
}

SimDevice::~SimDevice()
{
    // Deletes the children while the members still exist. QObject's destructor would do it only
    // after the mutex, the model and the rest are gone.
    close();
}

// Calls f directly when already in the device's thread, where a blocking queued call would wait
// for itself, and when that thread is not running, where nothing would ever take the call.
// Otherwise the caller waits until f is done, which is why f may capture locals by reference. The
// caller must not hold m_mutex: f may need it in the other thread, and both would wait forever.
template <typename F> void SimDevice::runInOwnThread(F f)
{
    if (thread() == QThread::currentThread() || !thread()->isRunning())
        f();
    else
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

QHostAddress SimDevice::address() const
{
    QMutexLocker lock(&m_mutex);
    return m_address;
}

quint16 SimDevice::port() const
{
    QMutexLocker lock(&m_mutex);
    return m_port;
}

QString SimDevice::baseUrl() const
{
    return QStringLiteral("%1://%2:%3/").arg(secure() ? QStringLiteral("https") : QStringLiteral("http"),
                                             address().toString())
        .arg(port());
}

// Has to come before open(), which picks the kind of server by secure(); a server already open
// keeps its kind. A configuration without a certificate makes the device speak plain HTTP.
void SimDevice::setTls(const QSslConfiguration &configuration)
{
    QMutexLocker lock(&m_mutex);
    m_tls = configuration;
    m_secure = !configuration.localCertificate().isNull();
}

bool SimDevice::secure() const
{
    QMutexLocker lock(&m_mutex);
    return m_secure;
}

void SimDevice::pressButton()
{
    QMutexLocker lock(&m_mutex);
    m_pairing.press(QDateTime::currentDateTime());
}

void SimDevice::addUser(const QString &name, const QString &token)
{
    QMutexLocker lock(&m_mutex);
    m_pairing.addUser(name, token);
}

void SimDevice::closePairing()
{
    QMutexLocker lock(&m_mutex);
    m_pairing.closeWindow();
}

void SimDevice::revokeTokens()
{
    QMutexLocker lock(&m_mutex);
    m_pairing.revokeAll();
}

int SimDevice::userCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_pairing.userCount();
}

bool SimDevice::knowsToken(const QString &token) const
{
    QMutexLocker lock(&m_mutex);
    return m_pairing.knowsToken(token);
}

void SimDevice::setPushInterval(int ms)
{
    QMutexLocker lock(&m_mutex);
    // 0 or a negative interval becomes 10.
    m_pushIntervalMs = qMax(10, ms);
}

int SimDevice::pushIntervalMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_pushIntervalMs;
}

void SimDevice::setPushFault(SimPushFault fault)
{
    QMutexLocker lock(&m_mutex);
    m_pushFault = fault;
}

SimPushFault SimDevice::pushFault() const
{
    QMutexLocker lock(&m_mutex);
    return m_pushFault;
}

void SimDevice::killPushSessions()
{
    runInOwnThread([this] {
        // The sessions are found as direct children, so no list of them has to be kept up to date
        // when one goes away. findChildren() returns its own list, which stays valid if a session
        // is removed during the loop.
        for (SimPushSession *session : findChildren<SimPushSession *>(Qt::FindDirectChildrenOnly))
            session->kill();
    });
}

int SimDevice::pushSessionCount() const
{
    int count = 0;
    // The cast is needed because runInOwnThread() is not const; the function passed only reads.
    const_cast<SimDevice *>(this)->runInOwnThread([this, &count] {
        count = int(findChildren<SimPushSession *>(Qt::FindDirectChildrenOnly).size());
    });
    return count;
}

int SimDevice::authorisedPushSessions() const
{
    int count = 0;
    const_cast<SimDevice *>(this)->runInOwnThread([this, &count] {
        for (const SimPushSession *session : findChildren<SimPushSession *>(Qt::FindDirectChildrenOnly))
            count += session->authorised() ? 1 : 0;
    });
    return count;
}

// Asks the same model as a GET request, so pushed and requested data agree. It bypasses respond()
// and is therefore neither logged nor counted nor subject to a request fault. A topic other than
// the three named gets the body of /api, and a reply other than 200 gives an empty array.
QByteArray SimDevice::pushTopic(const QString &topic)
{
    QMutexLocker lock(&m_mutex);
    const QByteArray path = topic == u"measurement" ? QByteArrayLiteral("/api/measurement")
                            : topic == u"system"    ? QByteArrayLiteral("/api/system")
                            : topic == u"batteries" ? QByteArrayLiteral("/api/batteries")
                                                    : QByteArrayLiteral("/api");
    const SimReply reply = m_model.handle("GET", path, QByteArray(), QDateTime::currentDateTime());
    return reply.status == 200 ? reply.body : QByteArray();
}

void SimDevice::takeWebSocket(QTcpSocket *socket)
{
    // Made on first use. It does not listen itself but only performs the WebSocket handshake on
    // sockets handed to it. Non-secure mode fits because the socket comes from the TLS server with
    // its encryption already set up.
    if (!m_wsServer) {
        m_wsServer = new QWebSocketServer(QStringLiteral("wwsim"), QWebSocketServer::NonSecureMode, this);
        connect(m_wsServer, &QWebSocketServer::newConnection, this, [this] {
            while (m_wsServer->hasPendingConnections())
                new SimPushSession(m_wsServer->nextPendingConnection(), this);
        });
    }
    m_wsServer->handleConnection(socket);
}

void SimDevice::setFault(SimFault fault)
{
    {
        // The block releases the mutex before the call below, since updateListening() locks it
        // again through fault(), possibly in another thread. When setFault() returns, the listener
        // has been closed or reopened to match.
        QMutexLocker lock(&m_mutex);
        m_fault = fault;
    }
    runInOwnThread([this] { updateListening(); });
}

SimFault SimDevice::fault() const
{
    QMutexLocker lock(&m_mutex);
    return m_fault;
}

void SimDevice::setSlowDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_slowMs = qMax(0, ms);
}

void SimDevice::setHugeBytes(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_hugeBytes = qMax<qint64>(0, bytes);
}

// Reseeds the generator, so the same seed and the same series of requests give the same faults. An
// empty list stands for the default faults.
void SimDevice::setRandomFaults(double probability, quint32 seed, const QList<SimFault> &faults)
{
    QMutexLocker lock(&m_mutex);
    m_randomProbability = qBound(0.0, probability, 1.0);
    m_randomGenerator.seed(seed);
    m_randomFaults.clear();
    for (SimFault fault : faults.isEmpty() ? DefaultRandomFaults() : faults) {
        // Refusing is a state of the listener, not something one request can show.
        if (fault != SimFault::Refuse && fault != SimFault::None)
            m_randomFaults << fault;
    }
    // respond() picks an element of the list whenever a draw hits, which needs at least one. A
    // list of only Refuse ends up empty here and switches random faults off.
    if (m_randomFaults.isEmpty())
        m_randomProbability = 0;
}

QString SimDevice::serial() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.serial();
}

void SimDevice::setSerial(const QString &serial)
{
    QMutexLocker lock(&m_mutex);
    m_model.setSerial(serial);
}

QString SimDevice::productName() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.productName();
}

bool SimDevice::setDataFile(const QString &file)
{
    QMutexLocker lock(&m_mutex);
    return m_model.setDataFile(file);
}

QString SimDevice::dataFile() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.dataFile();
}

void SimDevice::setLive(bool live, quint32 seed)
{
    QMutexLocker lock(&m_mutex);
    m_model.setLive(live, seed);
}

void SimDevice::setPower(std::optional<double> watts)
{
    QMutexLocker lock(&m_mutex);
    m_model.setPower(watts);
}

std::optional<double> SimDevice::power() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.power();
}

bool SimDevice::live() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.live();
}

SimSocketState SimDevice::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.state();
}

void SimDevice::setState(const SimSocketState &state)
{
    QMutexLocker lock(&m_mutex);
    m_model.setState(state);
}

bool SimDevice::hasBatteries() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.hasBatteries();
}

SimBatteries SimDevice::batteries() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.batteries();
}

void SimDevice::setBatteries(const SimBatteries &batteries)
{
    QMutexLocker lock(&m_mutex);
    m_model.setBatteries(batteries);
}

int SimDevice::identifyCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_model.identifyCount();
}

int SimDevice::requestCount(const QByteArray &method, const QByteArray &path) const
{
    QMutexLocker lock(&m_mutex);
    return m_counts.value(CountKey(method, path));
}

int SimDevice::totalRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_total;
}

QByteArray SimDevice::lastPutBody(const QByteArray &path) const
{
    QMutexLocker lock(&m_mutex);
    // Searches from the newest entry back; an empty path matches every PUT. The result is null
    // when there was none or its entry has already been dropped from the log.
    for (auto it = m_log.crbegin(); it != m_log.crend(); ++it) {
        if (it->method == "PUT" && (path.isEmpty() || it->path == path))
            return it->body;
    }
    return QByteArray();
}

QList<SimLogEntry> SimDevice::requestLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

void SimDevice::clearLog()
{
    QMutexLocker lock(&m_mutex);
    // Gives the memory back too: a long run measures its heap around this.
    m_log = {};
    m_counts.clear();
    m_total = 0;
}

bool SimDevice::open(QString *error)
{
    // Also true while the Refuse fault keeps the listener closed: a device counts as open as long
    // as m_server exists.
    if (m_server)
        return true;
    if (secure()) {
        auto *server = new QSslServer(this);
        // Held only to the end of this branch, for m_tls; port() and address() below lock for
        // themselves.
        QMutexLocker lock(&m_mutex);
        server->setSslConfiguration(m_tls);
        // A client that refuses the certificate must not hold up the next one.
        server->setHandshakeTimeout(5000);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // Empties the whole queue, since one signal can stand for several waiting connections.
    const auto take = [this] {
        while (m_server->hasPendingConnections())
            new SimConnection(m_server->nextPendingConnection(), this);
    };
    // A TLS connection is pending only once its handshake is done, which
    // newConnection does not wait for.
    if (qobject_cast<QSslServer *>(m_server))
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, take);
    else
        connect(m_server, &QTcpServer::newConnection, this, take);
    const quint16 wanted = port();
    if (!m_server->listen(address(), wanted)) {
        if (error) {
            *error = QStringLiteral("%1:%2: %3").arg(address().toString()).arg(wanted).arg(m_server->errorString());
        }
        // A null m_server means not open, so a later open() can try again.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        // With port 0 the system chooses one. Its number is stored so that baseUrl() shows it and
        // a later listen after Refuse gets the same port.
        m_port = m_server->serverPort();
    }
    // If Refuse was set before opening, this closes the listener again, after the port number has
    // become known.
    updateListening();
    return true;
}

// The order matters. QWebSocketServer owns the sockets it hands out unless they get another
// parent, so the sessions go before it. SimConnection has made its socket its own child, so
// deleting the TCP server leaves that socket alone until the connection is deleted. The pointers
// are reset, so a second close(), as from the destructor, finds nothing to do.
void SimDevice::close()
{
    qDeleteAll(findChildren<SimPushSession *>(Qt::FindDirectChildrenOnly));
    delete m_wsServer;
    m_wsServer = nullptr;
    delete m_server;
    m_server = nullptr;
    qDeleteAll(findChildren<SimConnection *>(Qt::FindDirectChildrenOnly));
}

// Frees the port but keeps m_server and the accepted connections. It has to precede listenOn() on
// a listening device, as QTcpServer::listen() fails on a server that already listens.
void SimDevice::stopListening()
{
    if (m_server)
        m_server->close();
}

// Stores the address first, whatever follows. A device not yet open, or one refusing, reports
// success and binds there later through open() or updateListening(). If listening fails, the new
// address stays stored.
bool SimDevice::listenOn(const QHostAddress &address, quint16 port, QString *error)
{
    {
        QMutexLocker lock(&m_mutex);
        m_address = address;
        m_port = port;
    }
    if (!m_server || fault() == SimFault::Refuse)
        return true;
    if (m_server->listen(address, port))
        return true;
    if (error)
        *error = QStringLiteral("%1:%2: %3").arg(address.toString()).arg(port).arg(m_server->errorString());
    return false;
}

// Brings the listener in line with the current fault and does nothing if it already fits, so a
// change from Slow to Hang does not touch the port. Listening again can fail when the port was
// taken meanwhile; that is only logged, as there is no caller to tell.
void SimDevice::updateListening()
{
    if (!m_server)
        return;
    const bool refuse = fault() == SimFault::Refuse;
    if (refuse && m_server->isListening()) {
        m_server->close();
    } else if (!refuse && !m_server->isListening()) {
        if (!m_server->listen(address(), port()))
            qWarning("wwsim: cannot listen again on %s:%u: %s", qPrintable(address().toString()), unsigned(port()),
                     qPrintable(m_server->errorString()));
    }
}

// Keeps the mutex for the whole call, so request, fault and reply belong to one consistent state.
// The request is counted and logged before a fault is chosen; one that then hangs or gets an error
// still shows up in the statistics.
SimAction SimDevice::respond(const SimRequest &request)
{
    QMutexLocker lock(&m_mutex);
    ++m_total;
    ++m_counts[CountKey(request.method, request.path)];
    if (m_log.size() >= kMaxLogEntries)
        m_log.removeFirst();
    m_log.append({request.method, request.path, request.body});

    SimAction action;
    action.fault = m_fault;
    // A fixed fault wins, and the generator is then not advanced. Draws lie from 0 up to but not
    // including 1: with a probability of 0.25 a draw of 0.1 hits and 0.25 does not, and with 1
    // each draw hits.
    if (action.fault == SimFault::None && m_randomProbability > 0
        && m_randomGenerator.generateDouble() < m_randomProbability) {
        action.fault = m_randomFaults.at(m_randomGenerator.bounded(int(m_randomFaults.size())));
    }
    action.delayMs = m_slowMs;
    action.hugeBytes = m_hugeBytes;
    // The model is not asked for such a fault, so a PUT then changes no state and the reply stays
    // at its defaults.
    if (SimFaultSkipsAction(action.fault))
        return action;
    if (m_secure && request.path == "/api/user") {
        if (request.header("x-api-version") != "2") {
            action.reply = SimApiError(400, "request:api-version-not-supported");
            return action;
        }
        const QDateTime now = QDateTime::currentDateTime();
        // Creating a user comes before the token check because a new client has no token yet.
        // Deleting needs one, and so does listing, which answers the remaining methods.
        if (request.method == "POST")
            action.reply = m_pairing.createUser(request.body, now);
        else if (!m_pairing.authorised(request.header("authorization")))
            action.reply = SimApiError(401, "user:unauthorized");
        else if (request.method == "DELETE")
            action.reply = m_pairing.deleteUser(request.body);
        else
            action.reply = m_pairing.listUsers();
        return action;
    }
    // GET /api tells what the device is to anyone; the rest of the second
    // API wants its version header and a token.
    if (m_secure && request.path.startsWith("/api/") && !request.path.startsWith("/api/v1/")) {
        if (request.header("x-api-version") != "2") {
            action.reply = SimApiError(400, "request:api-version-not-supported");
            return action;
        }
        if (!m_pairing.authorised(request.header("authorization"))) {
            action.reply = SimApiError(401, "user:unauthorized");
            return action;
        }
    }
    action.reply = m_model.handle(request.method, request.path, request.body, QDateTime::currentDateTime());
    return action;
}
