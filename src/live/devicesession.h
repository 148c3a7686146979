// Keeps one device read, without a thread of its own: its requests are
// exchanges on the thread the session lives on, side by side with every
// other session's. The next request starts one interval after the previous
// one started, or at once when that one took longer (later when the device
// asks to be left alone, as after a refused token). A request that takes
// longer than the time limit is ended and counts as failed.
//
// Who answers at the address is asked (the basic information) before the
// first data request, before the first one after a failure, when a reply of
// another make comes, and at least every IdentityEveryMs: Identified() comes
// before the data it vouches for.
//
// A session can be fed instead: while the window's engine asks the shown
// device itself, its replies are handed in and the session asks for no data;
// it asks who answers when that is in doubt (after a failed request of the
// engine, a reply of another make, nothing told yet) and every
// IdentityEveryMs.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "apiv2/deviceaccess.h"
#include "live/failure.h"

class QTimer;
class THttpExchange;

namespace Live {

// The time limit of a request: the interval, but never less than this.
inline constexpr int MinRequestTimeoutMs = 5000;
// The longest time between two checks of who answers.
inline constexpr int IdentityEveryMs = 60000;
// How long a device that refused its token is left alone.
inline constexpr int RefusedHoldOffMs = 60000;

// The make of a data reply: a hash of its text without the characters of
// numbers, so that new values of the same members leave it as it was; never
// 0. The lines of a flattened reply have a make of their own (not that of
// the reply they came from), the same for the same lines.
size_t ReplyShape(QByteArrayView body);
size_t ReplyShape(const QStringList &lines);

// Who answers at the device's address: its basic information (GET /api).
struct Identity
{
    QString serial;      // as the device reports it
    QString productType; // upper case, e.g. "HWE-P1"
    QString firmware;    // empty when not told
};

class DeviceSession : public QObject
{
    Q_OBJECT
public:
    // baseUrl: "http://<address>/" as the device file gives it. With access
    // valid the second API is asked (HTTPS, with the token).
    DeviceSession(const QString &baseUrl, const SecondApi::TAccess &access, int intervalMs,
                  QObject *parent = nullptr);
    ~DeviceSession() override;

    void Start();
    // Ends a request under way; no signal comes after this.
    void Stop();
    // Fed: asks for no data and takes the replies handed in; unfed again, it
    // asks who answers before its next data request, unless who answers was
    // handed in while it was fed (the engine has just asked).
    void SetFed(bool fed);
    bool IsFed() const { return m_fed; }
    // A data reply that the window's engine got at the address: true when it
    // counts (who answers is known, and the reply is of the usual make);
    // otherwise who answers is asked, and it does not.
    bool TakeReply(const QByteArray &body) { return TakeReply(ReplyShape(body)); }
    // The same, by the reply's make (ReplyShape).
    bool TakeReply(size_t shape);
    // A request of the window's engine failed: whoever answers next may be
    // another device, and is asked.
    void Doubt();
    // Who answered the window's engine at the address.
    void TakeIdentity(const Identity &identity);

    int IntervalMs() const { return m_intervalMs; }
    void SetInterval(int intervalMs) { m_intervalMs = intervalMs; }
    QString Where() const { return m_baseUrl; }

signals:
    void Identified(const Live::Identity &identity);
    void Answered(const QByteArray &body, qint64 utcMs);
    void Failed(const Live::Failure &failure, qint64 utcMs);

private:
    enum class Step { Idle, Identity, Data, System };
    void Poll();
    void Ask(Step step, const QString &url);
    void OnFinished(THttpExchange *exchange);
    void OnIdentity(const THttpResult &reply);
    void OnData(const THttpResult &reply);
    void Fail(const Failure &failure);
    void Deliver(const QByteArray &body);
    void ScheduleNext(int holdOffMs = 0);
    void AskWhoAnswers();
    void EndExchange();
    int LimitMs() const;

    QString m_baseUrl;
    QString m_dataUrl, m_infoUrl, m_systemUrl;
    SecondApi::TAccess m_access;
    int m_intervalMs;
    QTimer *m_next;
    QTimer *m_limit;
    QPointer<THttpExchange> m_exchange;
    Step m_step = Step::Idle;
    QElapsedTimer m_clock;
    qint64 m_started = 0;        // m_clock's time the current poll began
    bool m_running = false;
    bool m_fed = false;
    bool m_timedOut = false;     // the request under way was ended by the limit
    bool m_vouched = false;      // fed, and told who answers
    bool m_checkIdentity = true; // a session starts with it
    qint64 m_identifiedAt = 0;   // m_clock's time of the last check
    size_t m_shape = 0;          // the make of the last data reply, 0 before one
    QByteArray m_pendingData;    // a data reply of a new make, waiting for the check
    QByteArray m_system;         // second API: the latest system reply
    int m_answers = 0;           // second API: data replies so far
};

} // namespace Live

Q_DECLARE_METATYPE(Live::Identity)
Q_DECLARE_METATYPE(Live::Failure)
