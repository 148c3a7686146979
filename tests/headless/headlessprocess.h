// `wattwacht --headless` run by a test: its own data folder, no display
// server, its standard error collected.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

#include "store/device.h"

class HeadlessProcess
{
public:
    explicit HeadlessProcess(const QString &dataFolder);
    ~HeadlessProcess(); // kills it when it still runs

    void Start();
    // The recorder may hold at most this many open files (its soft limit),
    // so that a test can show what exhausting them does; before Start().
    void LimitOpenFiles(int count);
    // Waits for its end; false when it did not end in time.
    bool Finish(int timeoutMs = 30000);
    QProcess &Process() { return m_process; }
    // What it has written to standard error so far.
    const QString &Log() const;
    int Count(const QString &text) const { return int(Log().count(text)); }

private:
    QProcess m_process;
    QTemporaryDir m_logFolder;
    mutable QString m_log;
};

// Turns the /metrics endpoint on in folder's settings, on a free loopback
// port; that port, or 0 when the settings could not be written.
quint16 EnableMetrics(const QString &folder);

// The /metrics page the recorder serves on that loopback port; empty until it answers.
QByteArray MetricsPage(quint16 port);

// promtool's verdict on an exposition: empty when it accepts it.
QString PromtoolProblems(const QByteArray &text);

// Writes the device file of these devices into folder, polled every intervalMs.
bool WriteDevices(const QString &folder, const std::vector<TAdevice> &devices, int intervalMs);

// The samples in folder's history (-1 when it cannot be read).
qint64 SampleCount(const QString &folder);

// The readings the recorder said it recorded when it stopped ("gestopt: N
// metingen"), -1 when it said nothing of the kind.
qint64 ReadingsLogged(const QString &log);
