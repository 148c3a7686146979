// Getting a token from a device on the second API: the user name the
// program asks for, reading the device's answers, and the session that asks
// again and again while the user walks to the device and presses its button.
#pragma once

#include "apiv2/deviceaccess.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <memory>

struct THttpResult;

namespace SecondApi {

// The longest user name after "local/".
constexpr int MaxUserNameLength = 40;

// "local/wattwacht-<computer name>": the computer's name keeps only the
// characters the devices allow (a-z A-Z 0-9 - _ \ / # and blank) and is cut
// so that the part after "local/" has at most 40 characters.
QString PairingUserName(const QString &computerName);
// The body of POST /api/user for that name.
QByteArray PairingRequestBody(const QString &userName);

struct TPairingAnswer
{
    enum class Kind {
        Token,   // paired: token holds it
        NotYet,  // 403: the button has not been pressed (yet)
        Failed,  // anything else; message says what, in Dutch
    };
    // A failure worth no second try: the device answered with a refusal, or
    // its certificate did not pass.
    bool final = false;
    Kind kind = Kind::Failed;
    QString token;
    QString message;
};

// What one answer to POST /api/user means.
TPairingAnswer ReadPairingAnswer(const THttpResult &result);

// The error code of a second-API error body ("user:unauthorized"), or empty.
QString ErrorCode(const QByteArray &body);

// Asks the device for a token every intervalMs until it hands one out, the
// time is up or cancel() is called. One request at a time, each on a thread
// of its own so that the window goes on; the answer is handled on the
// session's thread.
class TPairingSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 1500;
    static constexpr int DefaultDurationMs = 90000;
    static constexpr int RequestTimeoutMs = 5000;

    // url: "https://<address>/api/user"; access.peerName: the device's name.
    TPairingSession(const QString &url, const TAccess &access, const QString &userName, QObject *parent = nullptr);
    ~TPairingSession() override;

    void setIntervalMs(int ms) { m_intervalMs = ms; }
    void setDurationMs(int ms) { m_durationMs = ms; }
    void start();
    void cancel();
    bool running() const { return m_running; }
    // Seconds left, rounded up.
    int secondsLeft() const;
    int attempts() const { return m_attempts; }

signals:
    void tick(int secondsLeft);
    void paired(const QString &token);
    // The time ran out (timedOut true) or the device refused for another
    // reason than the button (message in Dutch).
    void failed(const QString &message, bool timedOut);

private:
    void ask();
    void answered(const TPairingAnswer &answer);
    void finish();

    QString m_url;
    TAccess m_access;
    QString m_userName;
    int m_intervalMs = DefaultIntervalMs;
    int m_durationMs = DefaultDurationMs;
    qint64 m_endsAt = 0; // msecs since epoch
    bool m_running = false;
    int m_attempts = 0;
    QTimer *m_askTimer = nullptr;
    QTimer *m_tickTimer = nullptr;
    QPointer<QThread> m_request;
};

} // namespace SecondApi
