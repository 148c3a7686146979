#include "mqtt/client.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <mosquitto.h>

#include <mutex>

namespace Mqtt {
namespace {

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

void ClientDeleter::operator()(mosquitto *m) const
{
    if (m)
        mosquitto_destroy(m);
}

QString NewClientId()
{
    // Short enough for every broker (MQTT 3.1.1 guarantees 23 characters).
    return QStringLiteral("wattwacht-")
           + QString::number(QRandomGenerator::global()->generate64(), 36).left(12);
}

ClientPtr NewClient(const Settings &settings, const QString &password, const Message *will,
                    void *userData, Outcome *outcome)
{
    InitLibrary();
    *outcome = Outcome::Invalid;
    ClientPtr client(mosquitto_new(NewClientId().toUtf8().constData(), true, userData));
    if (!client)
        return {};
    mosquitto *m = client.get();
    mosquitto_threaded_set(m, true);
    // Every message goes out at once, in order, however many wait for their
    // acknowledgement: a message held back for want of room would otherwise
    // come after the disconnect that follows it (the "offline" at the end).
    // Only the latest message per topic is ever handed over, so they stay few.
    mosquitto_int_option(m, MOSQ_OPT_SEND_MAXIMUM, MaxInFlight);
    if (!settings.user.isEmpty()
        && mosquitto_username_pw_set(m, settings.user.toUtf8().constData(),
                                     password.isEmpty() ? nullptr : password.toUtf8().constData())
               != MOSQ_ERR_SUCCESS)
        return {};
    if (settings.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        if (settings.caFile.isEmpty()) {
            rc = mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            if (!QFileInfo(settings.caFile).isReadable()) {
                *outcome = Outcome::TlsFailure;
                return {};
            }
            rc = mosquitto_tls_set(m, QFile::encodeName(settings.caFile).constData(), nullptr,
                                   nullptr, nullptr, nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            *outcome = Outcome::TlsFailure;
            return {};
        }
    }
    if (will) {
        const QByteArray topic = will->topic.toUtf8();
        if (mosquitto_will_set(m, topic.constData(), int(will->payload.size()),
                               will->payload.constData(), 1, will->retain)
            != MOSQ_ERR_SUCCESS)
            return {};
    }
    *outcome = Outcome::Ok;
    return client;
}

} // namespace Mqtt
