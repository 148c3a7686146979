// Browsing the network for services that announce themselves (multicast
// DNS service discovery). One seam: Linux browses through the desktop's
// Avahi daemon; another system puts its own browser in.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// One resolved announcement: which service instance, where, and its TXT
// records as the raw "key=value" strings.
struct TAnnouncement
{
    QString serviceType; // "_hwenergy._tcp"
    QString name;        // the instance name
    QString address;     // dotted IPv4
    quint16 port = 0;
    QList<QByteArray> txt;
};

// Every signal arrives on the thread that created the browser, from its
// event loop; no call blocks.
class TServiceBrowser : public QObject
{
    Q_OBJECT
public:
    // Starts browsing for the given service types. False (and the reason in
    // Failure()) when no browsing service can be reached; that is known at
    // once, without waiting.
    virtual bool Start(const QStringList &serviceTypes) = 0;
    virtual QString Failure() const = 0;

signals:
    void Found(const TAnnouncement &announcement);
    void Gone(const QString &serviceType, const QString &name);
    // Every service type has given what the network knew when browsing
    // began (further announcements may follow at any time).
    void Settled();
    // Browsing stopped after it had started (e.g. the daemon went away).
    void Lost(const QString &reason);
};

// The browser of this system: Avahi through its client library on Linux;
// on Windows the system's DNS-SD (dnsapi.dll), or nullptr where Windows is too
// old to have it.
std::unique_ptr<TServiceBrowser> MakeAvahiServiceBrowser();
std::unique_ptr<TServiceBrowser> MakeDnsSdServiceBrowser();
