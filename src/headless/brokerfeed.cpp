/*
 * Passes the broker settings and password to the outlets and logs changes in the broker's
 * reachability. Start leads to ConfigureWith directly when there is no user name, otherwise
 * through the callback of the password read. Status texts come back through OnStatus, where
 * LogLineFor returns an empty line for those that are no news.
 */
#include "headless/brokerfeed.h"

#include "mqtt/outcome.h"
#include "outlets/outlets.h"
#include "secrets/keyring.h"
#include "secrets/secretsource.h"

namespace Headless {
namespace {

const QString StatusPrefix = QStringLiteral("MQTT: ");

} // namespace

BrokerFeed::BrokerFeed(const Mqtt::Settings &settings, LogFunction log,
                       Secrets::SecretSource *secrets, Live::Outlets &outlets, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_log(std::move(log))
    , m_secrets(secrets)
    , m_outlets(outlets)
{
}

BrokerFeed::~BrokerFeed() = default;

QString BrokerFeed::LogLineFor(const QString &status, const Mqtt::Settings &settings,
                               Live::Availability &availability, bool *everConnected)
{
    // Success is recognised by comparing whole texts, so this must match the reported status
    // exactly, down to the trimmed host and the port.
    const QString connected
        = StatusPrefix + Mqtt::OutcomeText(Mqtt::Outcome::Ok, settings.host.trimmed(), settings.port);
    if (status == connected) {
        const bool first = !*everConnected;
        *everConnected = true;
        // Connected, connected, problem, connected gives the status, nothing, the unreachable line
        // and the reachable-again line. If the very first connection follows a failure, the
        // reachable-again line takes the place of the plain status.
        if (availability.Answered() == Live::Availability::Event::Back)
            return QStringLiteral("broker weer bereikbaar: ") + status.mid(StatusPrefix.size());
        return first ? status : QString();
    }
    // Connecting, or the retry announced in a problem's text, is no event of its own.
    const bool problem = status.startsWith(StatusPrefix)
                         && status.contains(QStringLiteral("Nieuwe poging"));
    // Testing the problem first keeps other texts, such as a connecting status, from marking the
    // broker as down.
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
    if (!m_settings.enabled || m_started)
        return;
    m_started = true;
    // Connected before PrepareBroker, so that a status sent from there on reaches the log. The
    // m_started check keeps a second Start from connecting twice and logging each line double.
    connect(&m_outlets, &Live::Outlets::BrokerStatusChanged, this, &BrokerFeed::OnStatus);
    m_outlets.PrepareBroker();
    const QString problem = Mqtt::SettingsProblem(m_settings);
    if (!problem.isEmpty()) {
        m_log(StatusPrefix + problem);
        return;
    }
    if (m_settings.passwordInFile)
        m_log(StatusPrefix + Mqtt::PasswordInFileText());
    // Without a user name there is no password to look up, so the keyring is not read.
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
                        // A missing keyring has its own message above; this line is for a keyring
                        // that has no entry for the user. In both cases the broker is still
                        // configured, with an empty password.
                        if (!found && !m_secrets->keyringMissing())
                            m_log(QStringLiteral("MQTT: geen wachtwoord in de sleutelbos voor ")
                                  + m_settings.user.trimmed());
                        ConfigureWith(found ? secret : QString());
                    });
}

void BrokerFeed::ConfigureWith(const QString &password)
{
    m_outlets.ConfigureBroker(m_settings, password);
}

} // namespace Headless
