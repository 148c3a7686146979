#include "headless/brokerfeed.h"

#include "mqtt/outcome.h"
#include "mqtt/publisher.h"
#include "secrets/keyring.h"
#include "secrets/secretsource.h"

namespace Headless {
namespace {

const QString StatusPrefix = QStringLiteral("MQTT: ");

} // namespace

BrokerFeed::BrokerFeed(const Mqtt::Settings &settings, LogFunction log,
                       Secrets::SecretSource *secrets, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_log(std::move(log))
    , m_secrets(secrets)
{
}

BrokerFeed::~BrokerFeed()
{
    // The publisher says "offline" for every device and closes cleanly.
    m_publisher.reset();
}

QString BrokerFeed::LogLineFor(const QString &status, const Mqtt::Settings &settings,
                               Live::Availability &availability, bool *everConnected)
{
    const QString connected
        = StatusPrefix + Mqtt::OutcomeText(Mqtt::Outcome::Ok, settings.host.trimmed(), settings.port);
    if (status == connected) {
        const bool first = !*everConnected;
        *everConnected = true;
        if (availability.Answered() == Live::Availability::Event::Back)
            return QStringLiteral("broker weer bereikbaar: ") + status.mid(StatusPrefix.size());
        return first ? status : QString();
    }
    // Connecting, or the retry announced in a problem's text, is no event of its own.
    const bool problem = status.startsWith(StatusPrefix)
                         && status.contains(QStringLiteral("Nieuwe poging"));
    if (problem && availability.Failed() == Live::Availability::Event::Unreachable)
        return QStringLiteral("broker onbereikbaar: ") + status.mid(StatusPrefix.size());
    return {};
}

void BrokerFeed::OnStatus(const QString &status)
{
    const QString line = LogLineFor(status, m_settings, m_availability, &m_everConnected);
    if (!line.isEmpty())
        m_log(line);
}

void BrokerFeed::Start()
{
    if (!m_settings.enabled || m_publisher)
        return;
    m_publisher = std::make_unique<Mqtt::Publisher>();
    connect(m_publisher.get(), &Mqtt::Publisher::statusChanged, this, &BrokerFeed::OnStatus);
    const QString problem = Mqtt::SettingsProblem(m_settings);
    if (!problem.isEmpty()) {
        m_log(StatusPrefix + problem);
        return;
    }
    if (m_settings.passwordInFile)
        m_log(StatusPrefix + Mqtt::PasswordInFileText());
    if (m_settings.user.trimmed().isEmpty()) {
        ConfigureWith(QString());
        return;
    }
    connect(m_secrets, &Secrets::SecretSource::keyringNotFound, this, [this] {
        m_log(QStringLiteral("MQTT: geen sleutelbos gevonden; verbinden zonder wachtwoord"));
    });
    m_secrets->read(Secrets::BrokerPasswordKey(m_settings.host.trimmed(), m_settings.port,
                                               m_settings.user.trimmed()),
                    [this](bool found, const QString &secret) {
                        if (!found && !m_secrets->keyringMissing())
                            m_log(QStringLiteral("MQTT: geen wachtwoord in de sleutelbos voor ")
                                  + m_settings.user.trimmed());
                        ConfigureWith(found ? secret : QString());
                    });
}

void BrokerFeed::ConfigureWith(const QString &password)
{
    m_publisher->configure(m_settings, password);
    if (m_alsoConfigure)
        m_alsoConfigure(m_settings, password);
}

Live::ReadingReceiver BrokerFeed::Receiver()
{
    return [this](const Live::Reading &reading, int intervalMs) {
        if (!m_publisher || !m_publisher->isActive())
            return;
        m_publisher->publish(Mqtt::DeviceInfoOf(reading),
                             reading.sample, intervalMs, reading.stateOfChargePct);
    };
}

} // namespace Headless
