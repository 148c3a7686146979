// Announces simulated devices as the real ones do: DNS-SD services with
// their TXT records, published through the Avahi daemon (which must run;
// tests start their own inside their network namespace). Avahi runs on a
// thread of its own here, so the announcer needs no event loop.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

struct AvahiClient;
struct AvahiThreadedPoll;

// One service instance to publish.
struct SimService
{
    QString type; // "_hwenergy._tcp"
    QString name; // the instance name
    quint16 port = 0;
    QList<QByteArray> txt; // "key=value", any bytes
};

// The services a device announces: the first API (HTTP, the port it
// serves) always, the second (HTTPS, port 443) when asked for.
QList<SimService> DeviceServices(const QString &productType, const QString &productName,
                                 const QString &serial, quint16 port, bool secondApi,
                                 bool apiEnabled = true);

// The host name under which a simulated address is published:
// "wwsim-127-0-0-2.local".
QString SimHostName(const QHostAddress &address);

class SimAnnouncer
{
public:
    enum class State { Publishing, Established, Failed };

    SimAnnouncer();
    ~SimAnnouncer(); // withdraws everything
    SimAnnouncer(const SimAnnouncer &) = delete;
    SimAnnouncer &operator=(const SimAnnouncer &) = delete;

    // Connects to the daemon; false and the reason when none answers.
    bool start(QString *error);

    // Publishes the address under its host name and the services on that
    // host, as one group. Returns the group's number, or -1 (and why).
    int publish(const QHostAddress &address, const QList<SimService> &services, QString *error);
    // Takes a group's records back off the network.
    void withdraw(int group);
    State state(int group) const;

private:
    struct Group;
    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    QList<Group *> m_groups;
};
