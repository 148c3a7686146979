// "Test verbinding": one connect to the broker with the given settings, on a
// thread of its own, and what became of it.
#pragma once

#include <QObject>

#include <memory>

#include "mqtt/outcome.h"
#include "mqtt/settings.h"

namespace Mqtt {

struct TestShared;

class ConnectionTest : public QObject
{
    Q_OBJECT
public:
    // How long the broker may take to answer.
    static constexpr int AnswerWaitMs = 5000;

    explicit ConnectionTest(QObject *parent = nullptr);
    ~ConnectionTest() override;

    // finished() follows, also when the settings cannot be used.
    void start(const Settings &settings, const QString &password);
    bool isRunning() const { return m_running; }

signals:
    void finished(Mqtt::Outcome outcome);

private:
    std::shared_ptr<TestShared> m_shared;
    bool m_running = false;
};

} // namespace Mqtt
