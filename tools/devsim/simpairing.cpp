/*
 * Keeps the paired users as a hash from name to token and answers the requests that create, delete
 * and list them. A press of the button stores the end of a time window, and createUser hands out a
 * token only before that end. Later requests are checked by searching the hash for the token they
 * carry. The caller passes in the current time, so the window can be tested without waiting.
 */
#include "simpairing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QLatin1String kLocalPrefix("local/");

QString NameOf(const QByteArray &body)
{
    // A body that is not a JSON object, or has no string under "name", gives an empty string.
    // createUser never stores an empty name, since ValidName demands the prefix.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object().value(QLatin1String("name")).toString() : QString();
}

} // namespace

SimReply SimApiError(int status, const QByteArray &code)
{
    return {status, kJson, QJsonDocument(QJsonObject{{QStringLiteral("error"), QString::fromLatin1(code)}})
                               .toJson(QJsonDocument::Compact)};
}

void SimPairing::press(const QDateTime &now)
{
    m_windowEnd = now.addMSecs(WindowMs);
}

bool SimPairing::windowOpen(const QDateTime &now) const
{
    // The end itself is outside the window: pressed at 0 ms, it is open at 29999 and closed at
    // 30000. An invalid end means never pressed, or closed by closeWindow.
    return m_windowEnd.isValid() && now < m_windowEnd;
}

bool SimPairing::ValidName(const QString &name)
{
    if (!name.startsWith(kLocalPrefix))
        return false;
    const QString rest = name.mid(kLocalPrefix.size());
    // The limit counts only what follows "local/", so a whole name may have 46 characters.
    if (rest.isEmpty() || rest.size() > MaxNameLength)
        return false;
    // Plain ASCII ranges are compared instead of asking QChar for letters, which would also let
    // accented ones through.
    for (QChar c : rest) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                        || c == u'-' || c == u'_' || c == u'\\' || c == u'/' || c == u'#' || c == u' ';
        if (!ok)
            return false;
    }
    return true;
}

// The body is checked before the window, so a malformed request gets 400 even while the window is
// closed. Success does not close the window: one press can pair several names.
SimReply SimPairing::createUser(const QByteArray &body, const QDateTime &now)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return SimApiError(400, "request:json-invalid");
    const QJsonValue name = doc.object().value(QLatin1String("name"));
    if (!name.isString())
        return SimApiError(400, "json:parameter-invalid-type:name");
    if (!ValidName(name.toString()))
        return SimApiError(400, "json:parameter-invalid-value:name");
    if (!windowOpen(now))
        return SimApiError(403, "user:creation-not-enabled");
    const QString token = newToken();
    m_tokens.insert(name.toString(), token);
    return {200, kJson,
            QJsonDocument(QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("name"), name}})
                .toJson(QJsonDocument::Compact)};
}

SimReply SimPairing::deleteUser(const QByteArray &body)
{
    if (m_tokens.remove(NameOf(body)) == 0)
        return SimApiError(404, "user:not-found");
    return {204, kJson, QByteArray()};
}

SimReply SimPairing::listUsers() const
{
    QJsonArray names;
    // QHash has no defined order, so callers cannot rely on the order of the names.
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it)
        names.append(QJsonObject{{QStringLiteral("name"), it.key()}});
    return {200, kJson, QJsonDocument(names).toJson(QJsonDocument::Compact)};
}

bool SimPairing::authorised(const QByteArray &authorizationHeader) const
{
    const QByteArray prefix("Bearer ");
    if (!authorizationHeader.startsWith(prefix))
        return false;
    return knowsToken(QString::fromLatin1(authorizationHeader.mid(prefix.size()).trimmed()));
}

bool SimPairing::knowsToken(const QString &token) const
{
    // Refused before the search, so a user added with an empty token can never match.
    if (token.isEmpty())
        return false;
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it) {
        if (it.value() == token)
            return true;
    }
    return false;
}

void SimPairing::addUser(const QString &name, const QString &token)
{
    // Neither the name nor the window is checked here; a known name has its token replaced.
    m_tokens.insert(name, token);
}

QString SimPairing::newToken()
{
    // The generator starts from a fixed seed, so a fresh SimPairing hands out the same sequence of
    // 32-digit tokens in every run.
    QString token;
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 32; ++i)
        token += QLatin1Char(hex[m_random.bounded(16)]);
    return token;
}
