// One copy of the program per data folder. The first start on a folder
// listens on a local socket named after the folder; a later start finds it,
// hands over its command line ("/m" or nothing) and ends, and the running
// copy comes to the front or goes to the mini display. A socket left by a
// copy that crashed answers nobody: it is cleared and never blocks a start.
//
// The recorder (--headless) takes the same socket: a recorder does not start
// beside another copy of either kind, and a window started beside a
// recorder runs but learns that the recorder records (RecorderRuns()).
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

// What a later start asks of the running copy.
enum class TStartRequest {
    Show,     // bring the window to the front
    Minimise, // "/m": to the mini display
};

// The request that a command line (the program name first) makes.
TStartRequest StartRequestOf(const QStringList &arguments);

// The local socket's name for a data folder: the same for every spelling of
// the same folder (its canonical path), different for different folders.
QString SingleCopyName(const QString &dataFolder);

class TSingleCopy : public QObject
{
    Q_OBJECT
public:
    explicit TSingleCopy(const QString &dataFolder, QObject *parent = nullptr);

    // True when a window already runs on the folder and has taken the
    // request: this start should end. Otherwise this copy listens from now
    // on (and runs, even when it cannot listen), unless a recorder runs
    // there: then RecorderRuns() is true and the recorder keeps the socket.
    bool HandOver(TStartRequest request);
    bool RecorderRuns() const { return m_recorderRuns; }

    // For the recorder: true when no other copy runs on the folder, and this
    // one holds it from now on; false when a window or a recorder runs there
    // (or one that holds the socket does not answer).
    bool ClaimForRecorder();

signals:
    void Requested(TStartRequest request);

private:
    void Accept();

    // Connects to a running copy and sends line; its answer, or empty when
    // no copy listens (*listening false) or it does not answer.
    QByteArray Ask(const QByteArray &line, bool *listening);
    // Takes the socket over from a copy that has ended.
    void Listen();

    QString m_name;
    QLocalServer m_server;
    bool m_recorder = false;     // this copy is the recorder
    bool m_recorderRuns = false; // HandOver found a recorder
};
