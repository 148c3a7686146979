// The second API's users: the pairing window the device's button opens, the
// tokens it hands out, and the check of every other request's token. Plain
// logic; SimDevice asks it under its own lock.
#pragma once

#include "devicemodel.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QString>

class SimPairing
{
public:
    // How long after a press of the button a new user is accepted.
    static constexpr qint64 WindowMs = 30000;
    static constexpr int MaxNameLength = 40;

    // The button: opens the window for WindowMs from `now`.
    void press(const QDateTime &now);
    bool windowOpen(const QDateTime &now) const;

    // POST /api/user with {"name": "local/..."}: 403 while the window is
    // closed, 400 for a bad name, else 200 with a new token (a name used
    // before gets a new one and loses the old).
    SimReply createUser(const QByteArray &body, const QDateTime &now);
    // DELETE /api/user with {"name": ...}: 204, or 404 for an unknown name.
    SimReply deleteUser(const QByteArray &body);
    // GET /api/user: the names.
    SimReply listUsers() const;

    // True when the Authorization header carries a token handed out here.
    bool authorised(const QByteArray &authorizationHeader) const;
    bool knowsToken(const QString &token) const;
    // Adds a user directly (a test's paired device).
    void addUser(const QString &name, const QString &token);
    // Withdraws every token (the user removed them in the maker's app).
    void revokeAll() { m_tokens.clear(); }
    // Closes the button's window.
    void closeWindow() { m_windowEnd = QDateTime(); }
    int userCount() const { return int(m_tokens.size()); }

    // "local/" followed by 1..40 characters of a-z A-Z 0-9 - _ \ / # and blank.
    static bool ValidName(const QString &name);

private:
    QString newToken();

    QDateTime m_windowEnd;
    QHash<QString, QString> m_tokens; // name -> token
    QRandomGenerator m_random{0x5eed};
};

// {"error":"<code>"} with the status.
SimReply SimApiError(int status, const QByteArray &code);
