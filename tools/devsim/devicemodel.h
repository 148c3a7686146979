// What one simulated device answers, without any networking: the routes of
// the local API, the recorded replies, the socket's state and the optional
// live values.
#pragma once

#include "batteries.h"
#include "fixtures.h"
#include "livevalues.h"
#include "socketstate.h"

#include <QByteArray>

#include <optional>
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
    // The product type must have recorded replies (SimFixtures) for the API.
    explicit SimDeviceModel(const QString &productType, SimApi api = SimApi::V1);

    QString productType() const { return m_type; }
    SimApi api() const { return m_api; }
    bool hasstate() const { return m_hasState; }
    bool hasTelegram() const;

    // Which recorded data reply GET /api/v1/data serves: "data.json" unless
    // chosen otherwise; on the second API which measurement GET
    // /api/measurement serves: "measurement.json", else the largest recorded
    // one. False (and no change) for a name the type lacks.
    bool setDataFile(const QString &file);
    QString dataFile() const { return m_dataFile; }

    // Live values instead of the recorded bytes; off by default.
    void setLive(bool live, quint32 seed = 1);
    bool live() const { return m_live; }

    // A fixed power (W, negative for delivery) in the first API's data reply
    // instead of the recorded one (without live values); nullopt: as recorded.
    void setPower(std::optional<double> watts) { m_power = watts; }
    std::optional<double> power() const { return m_power; }

    // The device's serial (also its MAC): the recorded one unless set. GET
    // /api reports it; an announcement carries it.
    QString serial() const;
    void setSerial(const QString &serial) { m_serial = serial; }
    QString productName() const;

    SimSocketState state() const { return m_state; }
    void setState(const SimSocketState &state) { m_state = state; }

    // The battery group (second API, types with a recorded batteries.json).
    bool hasBatteries() const { return m_hasBatteries; }
    SimBatteries batteries() const { return m_batteries; }
    void setBatteries(const SimBatteries &batteries) { m_batteries = batteries; }
    // How often the status light was asked to blink.
    int identifyCount() const { return m_identifyCount; }

    // Answers one request. `now` drives the live values.
    SimReply handle(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                    const QDateTime &now);

private:
    SimReply recorded(const QString &file, const QByteArray &contentType) const;
    SimReply deviceReply() const;
    // The second API's routes (devicemodel_v2.cpp).
    SimReply handleV2(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                      const QDateTime &now);
    QByteArray liveMeasurement(const QByteArray &recorded, const QDateTime &now);
    void moveBatteries();

    QString m_type;
    SimApi m_api = SimApi::V1;
    QString m_dataFile = QStringLiteral("data.json");
    QString m_serial;
    bool m_hasState = false;
    bool m_live = false;
    std::optional<double> m_power;
    SimSocketState m_state;
    SimLiveValues m_liveValues;
    bool m_hasBatteries = false;
    SimBatteries m_batteries;
    int m_identifyCount = 0;
};

// The reply for a path the device does not know.
SimReply SimNotFound();
SimReply SimNotFoundV2();
