/*
 * Keeps the per-device state of the second API in hashes keyed by the lower-case serial, and
 * carries changes through to the list file and the keyring. load comes first, since it sets the
 * path that add and remove write to; loadToken then brings a token into memory, where access finds
 * it. The hashes have no lock, so calls belong on one thread; only the system cache is made to be
 * shared.
 */
#include "apiv2/devicelinks.h"

#include "secrets/keyring.h"

#include <QPointer>

namespace SecondApi {

TDeviceLinks::TDeviceLinks(Secrets::Keyring *keyring, QObject *parent)
    : QObject(parent)
    , m_keyring(keyring)
{
}

void TDeviceLinks::load(const QString &path)
{
    m_path = path;
    m_names = ReadDeviceList(path);
}

bool TDeviceLinks::isSecond(const QString &serial) const
{
    return m_names.contains(Key(serial));
}

QString TDeviceLinks::nameOf(const QString &serial) const
{
    return m_names.value(Key(serial));
}

TAccess TDeviceLinks::access(const QString &serial) const
{
    return {nameOf(serial), m_tokens.value(Key(serial))};
}

bool TDeviceLinks::add(const QString &serial, const QString &name, const QString &token, QString *error)
{
    // Works on a copy, so a failed write leaves the names and the token as they were. Without a
    // path the device is kept in memory only.
    TDeviceNames names = m_names;
    names.insert(Key(serial), name);
    if (!m_path.isEmpty() && !SaveDeviceList(m_path, names, error))
        return false;
    m_names = names;
    setToken(serial, token);
    return true;
}

void TDeviceLinks::remove(const QString &serial)
{
    const QString key = Key(serial);
    m_tokens.remove(key);
    m_offered.remove(key);
    m_system.remove(key);
    if (m_names.remove(key) > 0 && !m_path.isEmpty())
        SaveDeviceList(m_path, m_names);
    if (m_keyring)
        m_keyring->remove(Secrets::DeviceTokenKey(key));
}

void TDeviceLinks::loadToken(const QString &serial, const std::function<void(bool)> &done)
{
    const QString key = Key(serial);
    if (m_tokens.contains(key) || !m_keyring) {
        done(m_tokens.contains(key));
        return;
    }
    // The keyring may answer after this object is gone; the guard then drops the answer and done
    // is not called.
    QPointer<TDeviceLinks> self(this);
    m_keyring->read(Secrets::DeviceTokenKey(key), [self, key, done](bool found, const QString &secret) {
        if (!self)
            return;
        if (found && !secret.isEmpty())
            self->m_tokens.insert(key, secret);
        done(self->m_tokens.contains(key));
    });
}

void TDeviceLinks::setToken(const QString &serial, const QString &token)
{
    const QString key = Key(serial);
    m_tokens.insert(key, token);
    if (m_keyring)
        m_keyring->write(Secrets::DeviceTokenKey(key), token);
}

void TDeviceLinks::dropToken(const QString &serial)
{
    m_tokens.remove(Key(serial));
}

bool TDeviceLinks::takeRepairOffer(const QString &serial)
{
    const QString key = Key(serial);
    if (m_offered.contains(key))
        return false;
    m_offered.insert(key);
    return true;
}

bool TDeviceLinks::wantSystem(const QString &serial)
{
    // A new device starts at 0, so its first request wants the system reply, then the 16th and the
    // 31st. Each call counts as a request.
    int &count = m_dataRequests[Key(serial)];
    const bool want = count % SystemEvery == 0;
    ++count;
    return want;
}

std::shared_ptr<TSystemCache> TDeviceLinks::systemCache(const QString &serial)
{
    // Workers hold the cache by shared pointer, so it outlives remove for as long as they use it.
    std::shared_ptr<TSystemCache> &cache = m_system[Key(serial)];
    if (!cache)
        cache = std::make_shared<TSystemCache>();
    return cache;
}

} // namespace SecondApi
