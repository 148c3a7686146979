// What the program keeps about its devices on the second API while it runs:
// their certificate names (the list file), their tokens (the keyring, and
// in memory once read) and whether a withdrawn token has already led to an
// offer to pair again.
#pragma once

#include "apiv2/deviceaccess.h"
#include "apiv2/devicelist.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace Secrets {
class Keyring;
}

namespace SecondApi {

// The newest /api/system reply of a device, shared with the request workers.
struct TSystemCache
{
    QMutex lock;
    QByteArray reply;
};

class TDeviceLinks : public QObject
{
    Q_OBJECT
public:
    // Ask the device's system reply with every this many data requests.
    static constexpr int SystemEvery = 15;

    TDeviceLinks(Secrets::Keyring *keyring, QObject *parent = nullptr);

    // Reads the list file (a missing one: no devices).
    void load(const QString &path);
    QString path() const { return m_path; }

    bool isSecond(const QString &serial) const;
    // The certificate name of a device on the second API, or empty.
    QString nameOf(const QString &serial) const;
    TAccess access(const QString &serial) const;

    // A device is paired: its name into the list file, its token into the
    // keyring. done(ok) once both are written (ok false: the list file could
    // not be written, and *error says why).
    bool add(const QString &serial, const QString &name, const QString &token, QString *error = nullptr);
    // A device is removed: out of the list file, its token out of the keyring.
    void remove(const QString &serial);

    // The token from the keyring when it is not in memory yet; done(found)
    // runs on this object's thread (at once when it is in memory).
    void loadToken(const QString &serial, const std::function<void(bool found)> &done);
    bool hasToken(const QString &serial) const { return m_tokens.contains(Key(serial)); }
    // A new token for a known device (paired again).
    void setToken(const QString &serial, const QString &token);
    // The device withdrew the token: forget it here (the keyring keeps it
    // until a new one replaces it or the device is removed).
    void dropToken(const QString &serial);

    // A 401: true the first time since the device last answered with its
    // token, so that pairing again is offered once and never in a loop.
    bool takeRepairOffer(const QString &serial);
    // The device answered an authorised request.
    void authorisedReply(const QString &serial) { m_offered.remove(Key(serial)); }

    // True when the system reply should go with this data request.
    bool wantSystem(const QString &serial);
    std::shared_ptr<TSystemCache> systemCache(const QString &serial);

    Secrets::Keyring *keyring() const { return m_keyring; }

    static QString Key(const QString &serial) { return serial.toLower(); }

private:
    Secrets::Keyring *m_keyring;
    QString m_path;
    TDeviceNames m_names;
    QHash<QString, QString> m_tokens;
    QSet<QString> m_offered;
    QHash<QString, int> m_dataRequests;
    QHash<QString, std::shared_ptr<TSystemCache>> m_system;
};

} // namespace SecondApi
