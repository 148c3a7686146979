// What one simulated device answers, without any networking: the routes of
// the local API, the recorded replies, the socket's state and the optional
// live values.
#pragma once

#include "livevalues.h"
#include "socketstate.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct SimReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

class SimDeviceModel
{
public:
    // The product type must have recorded replies (SimFixtures).
    explicit SimDeviceModel(const QString &productType);

    QString productType() const { return m_type; }
    bool hasstate() const { return m_hasState; }
    bool hasTelegram() const;

    // Which recorded data reply GET /api/v1/data serves: "data.json" unless
    // chosen otherwise. False (and no change) for a name the type lacks.
    bool setDataFile(const QString &file);
    QString dataFile() const { return m_dataFile; }

    // Live values instead of the recorded bytes; off by default.
    void setLive(bool live, quint32 seed = 1);
    bool live() const { return m_live; }

    // The device's serial (also its MAC): the recorded one unless set. GET
    // /api reports it; an announcement carries it.
    QString serial() const;
    void setSerial(const QString &serial) { m_serial = serial; }
    QString productName() const;

    SimSocketState state() const { return m_state; }
    void setState(const SimSocketState &state) { m_state = state; }

    // Answers one request. `now` drives the live values.
    SimReply handle(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                    const QDateTime &now);

private:
    SimReply recorded(const QString &file, const QByteArray &contentType) const;

    QString m_type;
    QString m_dataFile = QStringLiteral("data.json");
    QString m_serial;
    bool m_hasState = false;
    bool m_live = false;
    SimSocketState m_state;
    SimLiveValues m_liveValues;
};

// The reply for a path the device does not know.
SimReply SimNotFound();
