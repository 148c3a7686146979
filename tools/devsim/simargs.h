// The command line of wwsim: `wwsim [--live] [--port N] DEVICE...` with
// DEVICE as TYPE, TYPE@ADDRESS or TYPE@ADDRESS:PORT.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

struct SimDeviceArg
{
    QString productType;
    QHostAddress address;
    int port = -1; // -1: not given
};

// Reads one DEVICE argument. Without an address the n-th device (from 1)
// gets 127.0.0.(n+1). Only loopback addresses and recorded product types
// are accepted.
bool ParseDeviceArg(const QString &text, int number, SimDeviceArg *arg, QString *error);

struct SimOptions
{
    bool live = false;
    bool help = false;
    int port = -1; // --port; -1: not given
    QList<SimDeviceArg> devices;
};

// Reads the arguments after the program name.
bool ParseSimArguments(const QStringList &arguments, SimOptions *options, QString *error);

// The port a device listens on: its own, else --port, else 80 for root and
// any free port (0) for others.
quint16 EffectivePort(const SimDeviceArg &arg, const SimOptions &options, bool root);

QString SimUsage();
