// The system's requests to stop (on Linux SIGTERM, SIGINT and SIGHUP),
// delivered as a Qt signal on the thread that made the object. The handler
// itself only writes a byte to a pipe (async-signal-safe); a socket notifier
// reads it in the event loop. One object at a time; the old handlers come back when it
// goes.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

class TStopSignals : public QObject
{
    Q_OBJECT
public:
    explicit TStopSignals(QObject *parent = nullptr);
    ~TStopSignals() override;

    // False when the pipe or the handlers could not be set up.
    bool IsInstalled() const { return m_installed; }

    // How the system asked, for the log: "SIGTERM" on Linux, "Ctrl-C" or
    // "console gesloten" on Windows.
    static QString RequestName(int signalNumber);

signals:
    // The number of the signal that asked, e.g. SIGTERM.
    void StopRequested(int signalNumber);

private:
    void ReadPipe();

    bool m_installed = false;
    QSocketNotifier *m_notifier = nullptr;
};
