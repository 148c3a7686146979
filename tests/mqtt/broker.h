// A Mosquitto broker started by a test on loopback, with a password file
// (and, when asked, a TLS listener with a throwaway certificate authority),
// and a subscriber that records what the broker hands out.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include "hostprocess.h"
#include "plainsupport.h" // FreePort

namespace TestSupport {

class Broker
{
public:
    static constexpr const char *User = "wattwacht";
    static constexpr const char *Password = "geheim-voor-de-test";

    // port 0: a free one. withTls: a second listener with TLS (TlsPort()).
    explicit Broker(quint16 port = 0, bool withTls = false);
    ~Broker();

    bool Start(); // false when it does not listen within a few seconds
    void Stop();  // ends it at once, as a crash would
    quint16 Port() const { return m_port; }
    quint16 TlsPort() const { return m_tlsPort; }
    QString CaFile() const;      // the authority that signed the broker's certificate
    QString OtherCaFile() const; // an authority that did not
    QString Folder() const { return m_dir.path(); }

private:
    bool MakeCertificates();

    QTemporaryDir m_dir;
    HostProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    bool m_tls = false;
};

struct Received
{
    QString topic;
    QByteArray payload;
    bool retained = false;
};

// Publishes one message as the test user (mosquitto_pub); true when it went.
bool Publish(quint16 port, const QString &topic, const QByteArray &payload, bool retain = false);

class Subscriber : public QObject
{
    Q_OBJECT
public:
    // Subscribes to every topic (filter) as the test user.
    explicit Subscriber(quint16 port, const QString &filter = QStringLiteral("#"));
    ~Subscriber() override;
    bool WaitConnected();
    QList<Received> messages;
    // The messages of a topic, in order.
    QList<Received> On(const QString &topic) const;
    // The last payload of a topic, or a null array.
    QByteArray Last(const QString &topic) const;
    bool Has(const QString &topic) const { return !On(topic).isEmpty(); }

private:
    void ReadLines();
    HostProcess m_process;
    QByteArray m_buffer;
};

} // namespace TestSupport
