// Linux: the program is a QProcess, as it always was.
#include "hostprocess.h"

namespace TestSupport {

QString HostPath(const QString &path)
{
    return path;
}

bool UnderWine()
{
    return false;
}

// Complete only in this file, so the constructor and destructor, which need the full type for the
// unique_ptr, are defined here too.
struct HostProcess::Private
{
    QProcess process;
};

HostProcess::HostProcess(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // Passes the signals of the inner process on as its own, so callers connect to HostProcess
    // alone.
    connect(&d->process, &QProcess::readyReadStandardOutput, this, &HostProcess::readyReadStandardOutput);
    connect(&d->process, &QProcess::readyReadStandardError, this, &HostProcess::readyReadStandardError);
    connect(&d->process, &QProcess::finished, this, &HostProcess::finished);
}

HostProcess::~HostProcess()
{
    if (d->process.state() == QProcess::NotRunning)
        return;
    // The program gets no chance to tidy up. The wait, five seconds at most, lets it end before
    // the QProcess is destroyed; finished can still be emitted during it, as the connections
    // stand.
    d->process.kill();
    d->process.waitForFinished(5000);
}

void HostProcess::setProcessChannelMode(QProcess::ProcessChannelMode mode)
{
    d->process.setProcessChannelMode(mode);
}

void HostProcess::setWorkingDirectory(const QString &folder)
{
    d->process.setWorkingDirectory(folder);
}

void HostProcess::start(const QString &program, const QStringList &arguments)
{
    d->process.start(program, arguments);
}

bool HostProcess::waitForStarted(int msecs)
{
    // False on a timeout and also when the program could not be started.
    return d->process.waitForStarted(msecs);
}

bool HostProcess::waitForFinished(int msecs)
{
    return d->process.waitForFinished(msecs);
}

QProcess::ProcessState HostProcess::state() const
{
    return d->process.state();
}

QProcess::ExitStatus HostProcess::exitStatus() const
{
    return d->process.exitStatus();
}

int HostProcess::exitCode() const
{
    // Meaningful only after a normal exit, so check exitStatus first.
    return d->process.exitCode();
}

QStringList HostProcess::arguments() const
{
    return d->process.arguments();
}

qint64 HostProcess::write(const QByteArray &data)
{
    // The count is what was accepted for sending, not what the program has read.
    return d->process.write(data);
}

void HostProcess::closeWriteChannel()
{
    // The program sees the end of its input once the data already written has gone out.
    d->process.closeWriteChannel();
}

void HostProcess::kill()
{
    d->process.kill();
}

QByteArray HostProcess::readAllStandardOutput()
{
    return d->process.readAllStandardOutput();
}

QByteArray HostProcess::readAllStandardError()
{
    return d->process.readAllStandardError();
}

} // namespace TestSupport
