// A session for every device of the list, each reading of a device that
// answers as itself turned into a Reading and put into the feed. The same
// for the window and the recorder without a window.
//
// Who answers at an address decides what is recorded: a device of the list
// found at another address is read where it is now (the neighbour table is
// asked when a stranger answers at a device's address), and a line without
// a serial takes the serial of the device that answers there. With a device
// file named, serials and new addresses are written into it. A device on
// the second API is read with its token from the secrets; one without a
// token there is skipped. One log line per event worth knowing, never a
// secret.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "apiv2/deviceaccess.h"
#include "apiv2/devicelist.h"
#include "live/availability.h"
#include "live/devicesession.h"
#include "live/feed.h"
#include "store/device.h"

namespace Secrets {
class SecretSource;
}

namespace Live {

struct SessionsConfig
{
    std::vector<TAdevice> devices;
    SecondApi::TDeviceNames secondApi; // the devices reached over the second API
    int intervalMs = 2000;
    QString deviceFile; // where a serial or a new address is written; empty: nowhere
};

class DeviceSessions : public QObject
{
    Q_OBJECT
public:
    // Readings go into feed; device tokens come from secrets.
    DeviceSessions(const Feed &feed, LogFunction log, Secrets::SecretSource *secrets,
                   QObject *parent = nullptr);
    ~DeviceSessions() override;

    // Starts a session for every device of the list (ending those of an
    // earlier list; the same list again leaves them running).
    void Start(const SessionsConfig &config);
    // Ends every session at once; no reading comes after this.
    void Stop();
    bool IsRunning() const { return m_running; }

    // The device of the list (by index) whose replies the window's engine
    // gets itself: its sessions ask nothing meanwhile. -1: none.
    void SetShown(int index);
    int Shown() const { return m_shown; }
    // Who answered the window's engine at the shown device's address.
    void TakeShownIdentity(const Identity &identity);
    // A data reply the window's engine got from the shown device: true when
    // it may be recorded as that device's (no session of it: true).
    bool TakeShownReply(const QByteArray &body) { return TakeShownShape(ReplyShape(body)); }
    // The same, for the reply as the engine's lines (FlattenReply).
    bool TakeShownReply(const QStringList &lines) { return TakeShownShape(ReplyShape(lines)); }
    // A request of the window's engine to the shown device failed.
    void DoubtShown();

    int SessionCount() const { return int(m_sessions.size()); }
    qint64 ReadingCount() const { return m_readings; }
    // The list as found since the start (serials asked, new addresses).
    const std::vector<TAdevice> &Devices() const { return m_known; }

private:
    struct Session;
    bool TakeShownShape(size_t shape);
    bool SameList(const SessionsConfig &config) const;
    void StartSession(int known, const QString &address, const SecondApi::TAccess &access);
    void StartWithToken(int known, const QString &certificateName);
    void OnIdentified(Session &s, const QString &serial, const QString &productType);
    void OnAnswer(Session &s, const QByteArray &body, qint64 utcMs);
    void OnFailure(Session &s, const QString &error, bool refused);
    int KnownBySerial(const QString &serial) const;
    void Relocate(int known, const QString &notAt);
    void WriteDevice(int known, const QString &serialBefore, const QString &addressBefore);
    void FeedShown();
    Session *FedSession() const;

    const Feed &m_feed;
    LogFunction m_log;
    Secrets::SecretSource *m_secrets;
    bool m_secretsWatched = false;
    SessionsConfig m_config;
    std::vector<TAdevice> m_known;
    QList<QString> m_droppedLogged; // serials whose out-of-bounds values were logged
    std::vector<std::unique_ptr<Session>> m_sessions;
    int m_shown = -1;
    bool m_running = false;
    int m_generation = 0; // tokens read for an earlier list are not used
    qint64 m_readings = 0;
};

// How a device of the list is named in the log.
QString DeviceLabel(const TAdevice &device);

} // namespace Live
