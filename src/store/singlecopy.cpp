#include "store/singlecopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

namespace {

constexpr int ConnectMs = 1000;
constexpr int AnswerMs = 5000;
constexpr int LockMs = 5000;
constexpr int RequestLimitBytes = 64; // a request line is a few bytes

const QByteArray ShowLine = "show\n";
const QByteArray MinimiseLine = "minimise\n";
const QByteArray TakenLine = "ok\n";
// A recorder asks whether a copy runs; a window answers WindowLine and shows
// nothing. A recorder answers RecorderLine to every question.
const QByteArray RecorderAsks = "recorder\n";
const QByteArray WindowLine = "window\n";
const QByteArray RecorderLine = "recorder\n";

QByteArray LineOf(TStartRequest request)
{
    return request == TStartRequest::Minimise ? MinimiseLine : ShowLine;
}

} // namespace

TStartRequest StartRequestOf(const QStringList &arguments)
{
    // As at a start: "/m" counts only as the first argument.
    return arguments.size() > 1 && arguments.at(1) == QStringLiteral("/m")
               ? TStartRequest::Minimise
               : TStartRequest::Show;
}

QString SingleCopyName(const QString &dataFolder)
{
    const QFileInfo info(dataFolder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("wattwacht-") + QString::fromLatin1(hash);
}

TSingleCopy::TSingleCopy(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_name(SingleCopyName(dataFolder))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &TSingleCopy::Accept);
}

QByteArray TSingleCopy::Ask(const QByteArray &line, bool *listening)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    *listening = socket.waitForConnected(ConnectMs);
    if (!*listening) {
        socket.abort();
        return {};
    }
    socket.write(line);
    socket.flush();
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(AnswerMs))
        answer += socket.readAll();
    return answer;
}

void TSingleCopy::Listen()
{
    // Nobody answers: what is left is the socket of a copy that has ended.
    QLocalServer::removeServer(m_name);
    if (!m_server.listen(m_name))
        qWarning("Cannot wait for later starts on %s: %s", qPrintable(m_name),
                 qPrintable(m_server.errorString()));
}

bool TSingleCopy::HandOver(TStartRequest request)
{
    // Two starts at the same moment take turns here, so that only one of
    // them ends up listening. A lock whose owner has died is taken over.
    QLockFile turn(QDir::temp().filePath(m_name + QStringLiteral(".lock")));
    const bool ourTurn = turn.tryLock(LockMs);

    bool listening = false;
    const QByteArray answer = Ask(LineOf(request), &listening);
    if (listening) {
        if (answer == TakenLine)
            return true;
        if (answer == RecorderLine) {
            m_recorderRuns = true;
            return false;
        }
        // A copy is there but does not answer (it hangs): this start runs
        // all the same, and leaves that copy its socket.
        qWarning("Another copy on this data folder does not answer; starting anyway");
        return false;
    }
    Listen();
    if (ourTurn)
        turn.unlock();
    return false;
}

bool TSingleCopy::ClaimForRecorder()
{
    m_recorder = true;
    QLockFile turn(QDir::temp().filePath(m_name + QStringLiteral(".lock")));
    const bool ourTurn = turn.tryLock(LockMs);
    bool listening = false;
    Ask(RecorderAsks, &listening);
    // Whatever holds the socket, even one that hangs, may be recording.
    if (listening)
        return false;
    Listen();
    if (ourTurn)
        turn.unlock();
    return true;
}

void TSingleCopy::Accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A caller that says nothing is dropped after a while.
        QTimer::singleShot(AnswerMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > RequestLimitBytes) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line != ShowLine && line != MinimiseLine && line != RecorderAsks) {
                socket->abort();
                return;
            }
            if (m_recorder || line == RecorderAsks) {
                socket->write(m_recorder ? RecorderLine : WindowLine);
                socket->disconnectFromServer();
                return;
            }
            socket->write(TakenLine);
            socket->disconnectFromServer();
            emit Requested(line == MinimiseLine ? TStartRequest::Minimise : TStartRequest::Show);
        });
    }
}
