/*
 * Turns the numeric results of connecting to a broker into one Outcome, and an Outcome into the
 * Dutch sentence shown to the user. A failed connect and a broker's refusal come from two
 * different number ranges, so each has its own translation. No state is kept.
 */
#include "mqtt/outcome.h"

#include "platform/socketfailure.h"

#include <mosquitto.h>

namespace Mqtt {

// error is looked at only for MOSQ_ERR_ERRNO, where rc says no more than that a system call
// failed. Codes without a case of their own become Lost.
Outcome OutcomeOfConnect(int rc, int error)
{
    switch (rc) {
    case MOSQ_ERR_SUCCESS:
        return Outcome::Ok;
    case MOSQ_ERR_TLS:
        return Outcome::TlsFailure;
    case MOSQ_ERR_EAI:
        return Outcome::HostNotFound;
    case MOSQ_ERR_INVAL:
        return Outcome::Invalid;
    case MOSQ_ERR_CONN_REFUSED:
        return Outcome::Refused;
    case MOSQ_ERR_AUTH:
        return Outcome::NotAuthorised;
    case MOSQ_ERR_ERRNO:
        switch (SocketFailureOfError(error)) {
        case SocketFailure::Unreachable:
            return Outcome::Timeout;
        case SocketFailure::Refused:
            return Outcome::Refused;
        case SocketFailure::Other:
            return Outcome::Lost;
        }
        // Reached only if SocketFailureOfError gives a value outside the three cases.
        return Outcome::Lost;
    default:
        return Outcome::Lost;
    }
}

// rc is the broker's own answer, not a MOSQ_ERR code, so it must not go through OutcomeOfConnect.
// An unlisted nonzero answer still counts as Refused.
Outcome OutcomeOfConnack(int rc)
{
    switch (rc) {
    case 0:
        return Outcome::Ok;
    case 4: // bad user name or password
    case 5: // not authorised
    case 134:
    case 135:
        return Outcome::NotAuthorised;
    default:
        return Outcome::Refused;
    }
}

QString OutcomeText(Outcome outcome, const QString &host, quint16 port)
{
    // Host "broker" with port 1883 gives "broker:1883".
    const QString where = host + QLatin1Char(':') + QString::number(port);
    switch (outcome) {
    case Outcome::Ok:
        return QStringLiteral("Verbonden met ") + where + QLatin1Char('.');
    case Outcome::Refused:
        return QStringLiteral("De verbinding met ") + where + QStringLiteral(" is geweigerd.");
    case Outcome::NotAuthorised:
        return QStringLiteral("Geen toegang tot ") + where
               + QStringLiteral(": verkeerde gebruikersnaam of wachtwoord.");
    case Outcome::TlsFailure:
        return QStringLiteral("De beveiligde verbinding (TLS) met ") + where
               + QStringLiteral(" is mislukt: controleer het certificaat.");
    // Only the host is named here, since the port plays no part in finding it.
    case Outcome::HostNotFound:
        return QStringLiteral("De broker ") + host + QStringLiteral(" is niet gevonden.");
    case Outcome::Timeout:
        return QStringLiteral("Geen antwoord van ") + where + QLatin1Char('.');
    case Outcome::Lost:
        return QStringLiteral("De verbinding met ") + where + QStringLiteral(" is verbroken.");
    case Outcome::Invalid:
        return QStringLiteral("Deze instellingen worden niet aanvaard: controleer adres, poort en "
                              "CA-bestand.");
    }
    return {};
}

} // namespace Mqtt
