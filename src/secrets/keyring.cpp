/*
 * Reads, writes and deletes secrets through QtKeychain jobs, with a table in memory as the
 * fallback. While m_memoryOnly is false a call starts a job, and the job's finished handler runs
 * the callback later. Once markMissing has set the flag, calls skip the keyring and are answered
 * from m_memory. The flag is not cleared again, so a keyring that turns up later is not used by
 * this object.
 */
#include "secrets/keyring.h"

#include <qt6keychain/keychain.h>

#include <QPointer>

namespace Secrets {

QString DeviceTokenKey(const QString &serial)
{
    // Lower case makes one entry of a serial however it is typed; ReadCredentialFile lowers its
    // device token names to match.
    return QStringLiteral("device-token/") + serial.toLower();
}

QString BrokerPasswordKey(const QString &host, quint16 port, const QString &user)
{
    // Host "Broker.Lan", port 1883 and user "Piet" give "mqtt-password/broker.lan:1883/Piet"; the
    // user name keeps its case.
    return QStringLiteral("mqtt-password/%1:%2/%3").arg(host.toLower()).arg(port).arg(user);
}

namespace {

// Whether a failed job means there is no keyring to talk to (as opposed to
// an answer from one).
bool MeansMissing(QKeychain::Error error)
{
    // EntryNotFound is an answer from a working keyring. Other errors, a denied access included,
    // count as a missing one.
    switch (error) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        return false;
    default:
        return true;
    }
}

} // namespace

Keyring::Keyring(QObject *parent, const QString &service)
    : QObject(parent)
    , m_service(service)
{
}

void Keyring::markMissing()
{
    if (m_memoryOnly)
        return;
    m_memoryOnly = true;
    emit keyringMissing();
}

void Keyring::read(const QString &key, ReadDone done)
{
    // In this mode done runs before read returns, so the caller must be ready for its callback
    // during the call itself.
    if (m_memoryOnly) {
        const auto it = m_memory.constFind(key);
        if (done)
            done(it != m_memory.constEnd(), it != m_memory.constEnd() ? *it : QString());
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setKey(key);
    // Passing this as the context ends the connection when the Keyring is destroyed, so the
    // handler can't run on a dead object.
    connect(job, &QKeychain::Job::finished, this, [this, key, done = std::move(done)](QKeychain::Job *j) {
        auto *rj = static_cast<QKeychain::ReadPasswordJob *>(j);
        if (rj->error() == QKeychain::NoError) {
            if (done)
                done(true, rj->textData());
            return;
        }
        if (MeansMissing(rj->error()))
            markMissing();
        // A write that failed while this job was running may have left the secret in memory, so
        // look there before reporting it as not found.
        const auto it = m_memory.constFind(key);
        if (done)
            done(it != m_memory.constEnd(), it != m_memory.constEnd() ? *it : QString());
    });
    job->start();
}

void Keyring::write(const QString &key, const QString &secret, Done done)
{
    if (m_memoryOnly) {
        m_memory.insert(key, secret);
        if (done)
            done(true);
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(secret);
    connect(job, &QKeychain::Job::finished, this,
            [this, key, secret, done = std::move(done)](QKeychain::Job *j) {
                // Here even an error that MeansMissing would not pick switches to memory, so the
                // secret is kept and done still gets true.
                if (j->error() != QKeychain::NoError) {
                    markMissing();
                    m_memory.insert(key, secret);
                } else {
                    m_memory.remove(key);
                }
                if (done)
                    done(true);
            });
    job->start();
}

void Keyring::remove(const QString &key, Done done)
{
    // Comes first so that the copy in memory is gone whatever the keyring job does later.
    m_memory.remove(key);
    if (m_memoryOnly) {
        if (done)
            done(true);
        return;
    }
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job *j) {
        // Deleting an entry that isn't there counts as success.
        const bool ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        if (!ok && MeansMissing(j->error()))
            markMissing();
        if (done)
            done(ok || m_memoryOnly);
    });
    job->start();
}

} // namespace Secrets
