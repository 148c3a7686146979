// A program of the machine the tests run on (the broker, its tools,
// openssl), started by a test. On Linux it is a QProcess. In the Windows
// build, which runs under Wine, a Linux program started from a Windows one
// has no process handle, so the program is started by tools/host-runner
// outside Wine instead and this talks to it over loopback.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace TestSupport {

// The name by which such a program finds a file or folder the test made:
// under Wine, "C:/users/..." is "$WINEPREFIX/dosdevices/c:/users/...". The
// same path on Linux. For arguments and for paths written into files the
// program reads; the working directory is converted by HostProcess itself.
QString HostPath(const QString &path);

// True when a Windows build runs under Wine: for the few places where Wine
// does not yet behave as Windows does. False on Linux and on Windows.
bool UnderWine();

// The part of QProcess's interface the tests use, with its meaning.
class HostProcess : public QObject
{
    Q_OBJECT
public:
    explicit HostProcess(QObject *parent = nullptr);
    ~HostProcess() override; // kills the program and waits for its end

    void setProcessChannelMode(QProcess::ProcessChannelMode mode);
    void setWorkingDirectory(const QString &folder);
    void start(const QString &program, const QStringList &arguments);
    bool waitForStarted(int msecs = 30000);
    bool waitForFinished(int msecs = 30000);

    QProcess::ProcessState state() const;
    QProcess::ExitStatus exitStatus() const;
    int exitCode() const;
    QStringList arguments() const;

    qint64 write(const QByteArray &data);
    void closeWriteChannel();
    void kill();
    // What it wrote to standard output (with standard error when merged)
    // since the last read.
    QByteArray readAll() { return readAllStandardOutput(); }
    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();

Q_SIGNALS:
    void readyReadStandardOutput();
    void readyReadStandardError();
    void finished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace TestSupport
