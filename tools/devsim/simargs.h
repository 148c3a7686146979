// The command line of wwsim: `wwsim [--live] [--port N] DEVICE...` with
// DEVICE as TYPE, TYPE@ADDRESS or TYPE@ADDRESS:PORT, each optionally after
// "v2:" for the second API.
#pragma once

#include "fixtures.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

struct SimDeviceArg
{
    QString productType;
    SimApi api = SimApi::V1;
    QHostAddress address;
    int port = -1; // -1: not given
};

// Reads one DEVICE argument. "v2:" before the type serves the second API; a
// type recorded only for the second API (the Plug-In Battery) serves it
// without. Without an address the n-th device (from 1) gets 127.0.0.(n+1).
// Only loopback addresses and recorded product types are accepted.
bool ParseDeviceArg(const QString &text, int number, SimDeviceArg *arg, QString *error);

struct SimOptions
{
    bool live = false;
    // --announce: publish the devices through Avahi (first API);
    // --announce=v1+v2 also the second API's service.
    bool announce = false;
    bool announceSecondApi = false;
    bool help = false;
    int port = -1; // --port; -1: not given
    // --tls-cert FILE --tls-key FILE: the devices on port 443 speak TLS
    // with this certificate (PEM) and key (PEM, no pass phrase).
    QString tlsCert;
    QString tlsKey;
    QList<SimDeviceArg> devices;
};

// Reads the arguments after the program name.
bool ParseSimArguments(const QStringList &arguments, SimOptions *options, QString *error);

// The serial of an announced device: the recorded one's maker prefix and the
// low 24 bits of its address, so that every device has its own.
QString AnnouncedSerial(const QString &recordedSerial, const QHostAddress &address);

// The port a device listens on: its own, else --port, else 80 for root and
// any free port (0) for others.
quint16 EffectivePort(const SimDeviceArg &arg, const SimOptions &options, bool root);

QString SimUsage();
