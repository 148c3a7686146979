/*
 * Tries one MQTT connect on a detached thread and posts the outcome back as finished(). Each
 * start() makes a fresh TestShared, held by both the thread and the ConnectionTest, so either may
 * end first. The mutex guards owner, which the destructor and a newer start() clear to silence a
 * thread still at work. The network calls run without that lock, so neither has to wait for the
 * broker.
 */
#include "mqtt/connectiontest.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

#include <mosquitto.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "mqtt/client.h"

namespace Mqtt {

struct TestShared
{
    std::mutex mutex;
    ConnectionTest *owner = nullptr;
    int connack = -1;

    void report(Outcome outcome)
    {
        // Held while posting, so that the test cannot be destroyed between the check of owner and
        // the call.
        std::lock_guard lock(mutex);
        if (ConnectionTest *test = owner)
            QMetaObject::invokeMethod(test, [test, outcome] { emit test->finished(outcome); },
                                      Qt::QueuedConnection);
    }
};

namespace {

constexpr int LoopMs = 100;

void OnConnect(mosquitto *, void *obj, int rc)
{
    static_cast<TestShared *>(obj)->connack = rc;
}

Outcome Attempt(mosquitto *m, TestShared &shared, const Settings &settings)
{
    mosquitto_connect_callback_set(m, OnConnect);
    errno = 0;
    int rc = mosquitto_connect(m, settings.host.toUtf8().constData(), settings.port,
                               KeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS)
        return OutcomeOfConnect(rc, errno);
    QElapsedTimer clock;
    clock.start();
    // connack stays -1 until OnConnect runs inside mosquitto_loop. The clock starts after the
    // connect call has returned, so the time that call took comes on top of AnswerWaitMs.
    while (shared.connack < 0 && clock.elapsed() < ConnectionTest::AnswerWaitMs) {
        errno = 0;
        rc = mosquitto_loop(m, LoopMs, 1);
        // Once connack is set it decides the outcome, even when the same round of the loop failed.
        if (rc != MOSQ_ERR_SUCCESS && shared.connack < 0)
            return rc == MOSQ_ERR_TLS ? Outcome::TlsFailure : OutcomeOfConnect(rc, errno);
    }
    if (shared.connack < 0)
        return Outcome::Timeout;
    if (shared.connack == 0) {
        mosquitto_disconnect(m);
        mosquitto_loop(m, LoopMs, 1);
    }
    return OutcomeOfConnack(shared.connack);
}

} // namespace

ConnectionTest::ConnectionTest(QObject *parent) : QObject(parent)
{
    // Connected before any other slot, so isRunning() is already false when a directly connected
    // receiver gets finished().
    connect(this, &ConnectionTest::finished, this, [this] { m_running = false; });
}

ConnectionTest::~ConnectionTest()
{
    if (m_shared) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
}

void ConnectionTest::start(const Settings &settings, const QString &password)
{
    if (m_shared) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr; // an earlier test's answer no longer counts
    }
    m_shared = std::make_shared<TestShared>();
    m_shared->owner = this;
    m_running = true;
    const QString problem = SettingsProblem(settings);
    if (!problem.isEmpty()) {
        m_shared->report(Outcome::Invalid);
        return;
    }
    std::thread([shared = m_shared, settings, password] {
        Outcome outcome = Outcome::Ok;
        ClientPtr client = NewClient(settings, password, nullptr, shared.get(), &outcome);
        if (client)
            outcome = Attempt(client.get(), *shared, settings);
        shared->report(outcome);
    }).detach();
}

} // namespace Mqtt
