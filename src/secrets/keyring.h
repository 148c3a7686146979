// The secrets the program keeps (device tokens, the MQTT broker's password)
// live in the desktop's keyring, through QtKeychain and its Secret Service
// backend, and nowhere else. When there is no keyring to be had, they live in
// memory for this run only and keyringMissing() says so, once.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace Secrets {

// The names of the entries.
QString DeviceTokenKey(const QString &serial);
QString BrokerPasswordKey(const QString &host, quint16 port, const QString &user);

// Every call is asynchronous; its callback runs on the keyring's own thread
// (the one it was made on), and never after the keyring is gone.
class Keyring : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *DefaultService = "wattwacht";

    explicit Keyring(QObject *parent = nullptr, const QString &service = QString::fromLatin1(DefaultService));

    using ReadDone = std::function<void(bool found, const QString &secret)>;
    using Done = std::function<void(bool ok)>;

    void read(const QString &key, ReadDone done);
    // Keeps the secret in memory for this run when the keyring is missing;
    // that still counts as done.
    void write(const QString &key, const QString &secret, Done done = {});
    void remove(const QString &key, Done done = {});

    // True once the keyring was found missing; from then on it is not asked
    // again this run.
    bool inMemoryOnly() const { return m_memoryOnly; }
    QString service() const { return m_service; }

signals:
    void keyringMissing();

private:
    void markMissing();

    QString m_service;
    bool m_memoryOnly = false;
    QHash<QString, QString> m_memory;
};

} // namespace Secrets
