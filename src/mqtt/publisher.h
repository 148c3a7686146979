// Hands every reading to the MQTT broker: one retained state message per
// device, its availability and Home Assistant's discovery configs. A device
// is "online" while its readings come and "offline" once it has been silent
// for a few poll intervals; the broker's last will says "offline" for it
// when the program dies. When Home Assistant says "online" on its status
// topic, everything is sent again. Window-free: the window and the headless
// recorder both use it. Each device has its own connection, so that each has
// its own last will. Nothing here blocks the caller's thread.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "history/sample.h"
#include "mqtt/messages.h"
#include "mqtt/outcome.h"
#include "mqtt/settings.h"

namespace Mqtt {

class Link;

class Publisher : public QObject
{
    Q_OBJECT
public:
    explicit Publisher(QObject *parent = nullptr);
    // Every device's availability goes to "offline"; the connections end cleanly.
    ~Publisher() override;

    // Starts (or, with other settings, restarts) publishing; settings that
    // are off or unusable stop it.
    void configure(const Settings &settings, const QString &password);
    bool isActive() const { return m_active; }
    const Settings &settings() const { return m_settings; }

    // One reading of a device polled every intervalMs (a sample without a
    // serial is ignored).
    void publish(const DeviceInfo &device, const History::Sample &sample, int intervalMs,
                 double stateOfChargePct = History::Missing);
    // The device has left the program: its discovery entries, state and
    // availability are removed from the broker.
    void removeDevice(const QString &serial);

    // One line for the user, e.g. "MQTT: verbonden met broker:1883".
    QString status() const { return m_status; }
    // Devices with a connection (removals still under way included).
    int connectionCount() const { return int(m_links.size() + m_removals.size()); }

signals:
    void statusChanged(const QString &text);

private:
    Link *linkFor(const QString &serial, bool withWill);
    void watchSilence(const QString &serial, int intervalMs);
    void homeAssistantSaid(Link *link, const QString &topic, const QByteArray &payload);
    void stopAll(bool announceOffline);
    void setStatus(const QString &text);
    void linkConnected();
    void linkProblem(Outcome outcome, int retryMs);

    Settings m_settings;
    QString m_password;
    bool m_active = false;
    QString m_status;
    QHash<QString, Link *> m_links; // by the serial's topic level
    // What each device's discovery configs were made from, so that they are
    // made again only when that changes.
    struct Announced
    {
        DeviceInfo device;
        QList<int> sensors; // indices into Sensors()
        int intervalMs = 0;
    };
    QHash<QString, Announced> m_announced;
    QSet<Link *> m_removals;        // links that close once their removal is sent
    // Per device: fires once it has been silent for too long.
    QHash<QString, QTimer *> m_silence;
    QSet<QString> m_offline; // devices said to be "offline" for their silence
};

} // namespace Mqtt
