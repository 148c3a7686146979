// The command line of wwsim: `wwsim [--live] [--port N] DEVICE...` with
// DEVICE as TYPE, TYPE@ADDRESS or TYPE@ADDRESS:PORT.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

struct SimDeviceSpec
{
    QString productType;
    QHostAddress address;
    int port = -1; // -1: not given
};

// Reads one DEVICE argument. Without an address the n-th device (from 1)
// gets 127.0.0.(n+1). Only loopback addresses and recorded product types
// are accepted.
bool ParseDeviceSpec(const QString &text, int number, SimDeviceSpec *spec, QString *error);

struct SimOptions
{
    bool live = false;
    bool help = false;
    int port = -1; // --port; -1: not given
    QList<SimDeviceSpec> devices;
};

// Reads the arguments after the program name.
bool ParseSimArguments(const QStringList &arguments, SimOptions *options, QString *error);

// The port a device listens on: its own, else --port, else 80 for root and
// any free port (0) for others.
quint16 EffectivePort(const SimDeviceSpec &spec, const SimOptions &options, bool root);

QString SimUsage();
