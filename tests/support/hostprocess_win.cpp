// Windows build under Wine: the program runs outside Wine, started by
// tools/host-runner, which tools/wine-tests starts before the tests and
// whose loopback port is in WW_HOST_RUNNER_PORT. One connection per
// program; each message a frame (a letter, a 4-byte big-endian length, the
// bytes). The runner kills the program when the connection ends.
#include "hostprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <utility>

#include <windows.h>

namespace TestSupport {
namespace {

constexpr int ConnectTimeoutMs = 5000;
constexpr int StopTimeoutMs = 5000;
// The letter and the four length bytes: send() writes this layout and readFrames() reads it, so
// they have to change together.
constexpr qsizetype HeaderSize = 5;

enum class Frame : char {
    // to the runner
    Start = 'S',
    Input = 'I',
    CloseInput = 'C',
    Kill = 'K',
    // from the runner
    Started = 'R',
    FailedToStart = 'F',
    Output = 'O',
    Error = 'E',
    Exited = 'X',
};

} // namespace

bool UnderWine()
{
    // Wine's ntdll exports wine_get_version and Windows' own does not; the static keeps the first
    // answer.
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Turns a drive path into one the host can open: with WINEPREFIX=/srv/wine, "C:\tmp\a" becomes
// "/srv/wine/dosdevices/c:/tmp/a". A path without a drive and root ("C:tmp", "a/b"), or any path
// while WINEPREFIX is unset, only gets forward slashes.
QString HostPath(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):(/.*)?$"));
    const QString plain = QDir::fromNativeSeparators(path);
    const QRegularExpressionMatch match = drive.match(plain);
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!match.hasMatch() || prefix.isEmpty())
        return plain;
    // Wine names the links in dosdevices with small letters, and the host's file system may tell
    // case apart.
    return prefix + QStringLiteral("/dosdevices/") + match.captured(1).toLower() + QLatin1Char(':')
           + match.captured(2);
}

struct HostProcess::Private
{
    explicit Private(HostProcess *owner) : q(owner) {}

    bool waitFor(const std::function<bool()> &done, int msecs);
    void readFrames();
    void handle(Frame kind, const QByteArray &payload);
    void connectionEnded();
    void finish(int code, QProcess::ExitStatus status);

    HostProcess *q;
    QTcpSocket socket;
    QByteArray inbox; // frames not yet whole
    QByteArray output;
    QByteArray error;
    QProcess::ProcessChannelMode mode = QProcess::SeparateChannels;
    QString folder;
    QStringList arguments;
    QProcess::ProcessState state = QProcess::NotRunning;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = 0;
    bool started = false;
    // Becomes true in finish() alone, so a program that could not be started leaves it false.
    bool ended = false;

    // Without a connection the frame is dropped. Input "abc" goes out as 'I', 0, 0, 0, 3, 'a',
    // 'b', 'c'.
    void send(Frame kind, const QByteArray &payload = {})
    {
        if (socket.state() != QAbstractSocket::ConnectedState)
            return;
        char header[HeaderSize];
        header[0] = char(kind);
        qToBigEndian(quint32(payload.size()), header + 1);
        socket.write(header, HeaderSize);
        socket.write(payload);
        // A test may not return to the event loop for a while; without this the bytes could wait
        // in the socket's buffer.
        socket.flush();
    }
};

// The signals serve callers that run an event loop; waitFor() calls the same functions itself.
// Both may run for one arrival, and the second then finds nothing new to read.
HostProcess::HostProcess(QObject *parent) : QObject(parent), d(std::make_unique<Private>(this))
{
    connect(&d->socket, &QTcpSocket::readyRead, this, [this] { d->readFrames(); });
    connect(&d->socket, &QTcpSocket::disconnected, this, [this] { d->connectionEnded(); });
}

HostProcess::~HostProcess()
{
    if (d->state != QProcess::NotRunning) {
        kill();
        waitForFinished(StopTimeoutMs);
    }
    // Comes before abort(), which can emit disconnected and would run connectionEnded() on an
    // object being destroyed.
    d->socket.disconnect(this);
    d->socket.abort();
}

void HostProcess::setProcessChannelMode(QProcess::ProcessChannelMode mode)
{
    d->mode = mode;
}

void HostProcess::setWorkingDirectory(const QString &folder)
{
    d->folder = folder;
}

void HostProcess::start(const QString &program, const QStringList &arguments)
{
    if (d->state != QProcess::NotRunning) {
        qWarning("HostProcess: %s is still running", qPrintable(program));
        return;
    }
    // Dropping the old connection may still run connectionEnded(), so it comes before the buffers
    // and flags are reset. As the state is NotRunning, no second end is reported.
    d->socket.abort();
    d->inbox.clear();
    d->output.clear();
    d->error.clear();
    d->arguments = arguments;
    d->exitStatus = QProcess::NormalExit;
    d->exitCode = 0;
    d->started = false;
    d->ended = false;
    bool portOk = false;
    const quint16 port = qEnvironmentVariable("WW_HOST_RUNNER_PORT").toUShort(&portOk);
    // From here and from a failed connection the state stays NotRunning with both flags false, so
    // waitForStarted() and waitForFinished() say false at once.
    if (!portOk) {
        qWarning("HostProcess: no runner for %s (WW_HOST_RUNNER_PORT is not set; tools/wine-tests starts it)",
                 qPrintable(program));
        return;
    }
    d->socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!d->socket.waitForConnected(ConnectTimeoutMs)) {
        qWarning("HostProcess: no runner at port %u for %s", port, qPrintable(program));
        d->socket.abort();
        return;
    }
    QJsonObject request{{QStringLiteral("program"), program},
                        {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                        {QStringLiteral("merged"), d->mode == QProcess::MergedChannels}};
    // The runner is outside Wine and needs the host's name for the folder. Program and arguments
    // go as the caller gave them.
    if (!d->folder.isEmpty())
        request.insert(QStringLiteral("workingDirectory"), HostPath(d->folder));
    // Holds until the runner answers Started or FailedToStart. write() already accepts data
    // meanwhile, which the connection keeps behind the Start frame.
    d->state = QProcess::Starting;
    d->send(Frame::Start, QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// Works without an event loop: each turn blocks on the socket, handles what came and asks done()
// again. msecs covers the whole wait, so frames that do not satisfy done() do not prolong it; -1
// waits without limit.
bool HostProcess::Private::waitFor(const std::function<bool()> &done, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!done()) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            // The runner may have closed right after its last frames. They are read here first, so
            // an exit report among them counts before the loss is taken for a crash.
            connectionEnded();
            break;
        }
        // False can also mean that the connection closed; only an expired deadline ends the wait
        // here, and the check above deals with the rest.
        if (!socket.waitForReadyRead(int(deadline.remainingTime())) && deadline.hasExpired())
            break;
        readFrames();
    }
    return done();
}

bool HostProcess::waitForStarted(int msecs)
{
    // A program that has already ended did start: unlike QProcess, which
    // would say false, as its end can be here in the same read.
    d->waitFor([this] { return d->state != QProcess::Starting; }, msecs);
    return d->started;
}

// After the end it keeps saying true until the next start(). It says false when the program never
// started, although the state is NotRunning then too.
bool HostProcess::waitForFinished(int msecs)
{
    if (d->state == QProcess::NotRunning)
        return d->ended;
    return d->waitFor([this] { return d->state == QProcess::NotRunning; }, msecs) && d->ended;
}

QProcess::ProcessState HostProcess::state() const
{
    return d->state;
}

QProcess::ExitStatus HostProcess::exitStatus() const
{
    return d->exitStatus;
}

int HostProcess::exitCode() const
{
    return d->exitCode;
}

QStringList HostProcess::arguments() const
{
    return d->arguments;
}

qint64 HostProcess::write(const QByteArray &data)
{
    if (d->state == QProcess::NotRunning)
        return -1;
    d->send(Frame::Input, data);
    return data.size();
}

void HostProcess::closeWriteChannel()
{
    d->send(Frame::CloseInput);
}

void HostProcess::kill()
{
    d->send(Frame::Kill);
}

QByteArray HostProcess::readAllStandardOutput()
{
    // Hands over the buffer and leaves it empty, so no byte is returned twice.
    return std::exchange(d->output, QByteArray());
}

QByteArray HostProcess::readAllStandardError()
{
    return std::exchange(d->error, QByteArray());
}

void HostProcess::Private::readFrames()
{
    inbox += socket.readAll();
    while (inbox.size() >= HeaderSize) {
        const auto length = qsizetype(qFromBigEndian<quint32>(inbox.constData() + 1));
        // TCP keeps no message bounds. With 'O', 0, 0, 0, 3, 'a', 'b' in the inbox, 7 of 8 bytes
        // are here, and they stay until the next read.
        if (inbox.size() < HeaderSize + length)
            return;
        const auto kind = Frame(inbox.at(0));
        const QByteArray payload = inbox.mid(HeaderSize, length);
        // Removed before handle(), whose signals can lead a slot back into this function; the
        // frame would otherwise be handled twice.
        inbox.remove(0, HeaderSize + length);
        handle(kind, payload);
    }
}

void HostProcess::Private::handle(Frame kind, const QByteArray &payload)
{
    switch (kind) {
    case Frame::Started:
        started = true;
        state = QProcess::Running;
        break;
    case Frame::FailedToStart:
        qWarning("HostProcess: not started: %s", payload.constData());
        // Ends the wait for the start, but without finish(): finished() is not emitted.
        state = QProcess::NotRunning;
        break;
    case Frame::Output:
        // Forwarded text goes straight to the test's own stream; it is neither kept for reading
        // nor signalled.
        if (mode == QProcess::ForwardedChannels || mode == QProcess::ForwardedOutputChannel) {
            std::fwrite(payload.constData(), 1, size_t(payload.size()), stdout);
            std::fflush(stdout);
            break;
        }
        output += payload;
        Q_EMIT q->readyReadStandardOutput();
        break;
    case Frame::Error:
        if (mode == QProcess::ForwardedChannels || mode == QProcess::ForwardedErrorChannel) {
            std::fwrite(payload.constData(), 1, size_t(payload.size()), stderr);
            std::fflush(stderr);
            break;
        }
        error += payload;
        Q_EMIT q->readyReadStandardError();
        break;
    case Frame::Exited: {
        const QJsonObject result = QJsonDocument::fromJson(payload).object();
        finish(result.value(QStringLiteral("exitCode")).toInt(),
               result.value(QStringLiteral("crashed")).toBool() ? QProcess::CrashExit : QProcess::NormalExit);
        break;
    }
    default:
        qWarning("HostProcess: unknown message %c from the runner", char(kind));
        break;
    }
}

void HostProcess::Private::connectionEnded()
{
    // Ended without an exit report (the runner went away): as a crash.
    readFrames();
    // If the frames just read held the exit report, the state is NotRunning and that result
    // stands. Starting counts as running here, so a lost runner also releases waitForStarted().
    if (state != QProcess::NotRunning)
        finish(-1, QProcess::CrashExit);
}

void HostProcess::Private::finish(int code, QProcess::ExitStatus status)
{
    // The exit report and the closing connection can both lead here; the first one sets the
    // result, and finished() goes out once per start().
    if (ended)
        return;
    exitCode = code;
    exitStatus = status;
    state = QProcess::NotRunning;
    ended = true;
    // Comes last, so that a slot asking for the state or exit code finds the final values.
    Q_EMIT q->finished(code, status);
}

} // namespace TestSupport
