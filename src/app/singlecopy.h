// One copy of the program per data folder. The first start on a folder
// listens on a local socket named after the folder; a later start finds it,
// hands over its command line ("/m" or nothing) and ends, and the running
// copy comes to the front or goes to the mini display. A socket left by a
// copy that crashed answers nobody: it is cleared and never blocks a start.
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

    // True when a copy already runs on the folder and has taken the request:
    // this start should end. Otherwise this copy listens from now on (and
    // runs, even when it cannot listen).
    bool HandOver(TStartRequest request);

signals:
    void Requested(TStartRequest request);

private:
    void Accept();

    QString m_name;
    QLocalServer m_server;
};
