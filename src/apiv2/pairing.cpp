/*
 * Gets a token out of a device by repeating one POST until a button press there lets it succeed.
 * start() sets the deadline and calls ask(), which sends the request on a thread of its own;
 * ReadPairingAnswer() sorts the reply there, and answered() acts on it back on the application's
 * thread. That either ends the session or arms the single-shot timer that leads to the next ask().
 * The tick timer runs beside this and ends the session at the deadline. The m_running flag ties
 * the two together: once it is false, a late answer changes nothing.
 */
#include "apiv2/pairing.h"

#include "engine/httpclient.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>

#include <algorithm>

namespace SecondApi {

namespace {

const QLatin1String kLocal("local/");
const QLatin1String kProgram("wattwacht");

// Tests against plain ASCII ranges because QChar's own letter test would also let accented letters
// through.
bool AllowedInName(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
           || c == u'_' || c == u'\\' || c == u'/' || c == u'#' || c == u' ';
}

} // namespace

QString PairingUserName(const QString &computerName)
{
    QString cleaned;
    for (QChar c : computerName) {
        if (AllowedInName(c))
            cleaned += c;
    }
    // Dropped characters can leave double or outer blanks: "Mijn PC (2) !" is filtered to "Mijn PC
    // 2 " and ends as "local/wattwacht-Mijn PC 2".
    cleaned = cleaned.simplified();
    QString name = kProgram;
    // The program's name takes 9 characters and the dash 1, so 30 remain for the computer's name.
    // The cut may fall just after a blank, hence the second trim. A name with no allowed character
    // leaves "local/wattwacht" without a dash.
    if (!cleaned.isEmpty())
        name += u'-' + cleaned.left(MaxUserNameLength - kProgram.size() - 1).trimmed();
    return kLocal + name;
}

QByteArray PairingRequestBody(const QString &userName)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("name"), userName}}).toJson(QJsonDocument::Compact);
}

// Text that is no JSON, a missing member and an error that is not a string all give the empty
// string, so the caller needs one test.
QString ErrorCode(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return {};
    const QJsonValue error = doc.object().value(QLatin1String("error"));
    return error.isString() ? error.toString() : QString();
}

TPairingAnswer ReadPairingAnswer(const THttpResult &result)
{
    TPairingAnswer answer;
    // No HTTP answer came. The kind stays Failed, and final decides whether the session goes on: a
    // refused certificate ends it, another connection error does not.
    if (!result.ok) {
        answer.message = result.error;
        answer.final = result.certificateRefused;
        return answer;
    }
    // From here on the device did answer, so the outcome is final unless it is the 403 of a button
    // not yet pressed.
    answer.final = true;
    if (result.status == 403) {
        answer.kind = TPairingAnswer::Kind::NotYet;
        answer.final = false;
        return answer;
    }
    if (result.status == 200) {
        const QJsonDocument doc = QJsonDocument::fromJson(result.body);
        const QString token = doc.isObject() ? doc.object().value(QLatin1String("token")).toString() : QString();
        // A token goes into a header: anything but plain letters and digits
        // is not one.
        const bool plain = !token.isEmpty() && token.size() <= 256
                           && std::all_of(token.cbegin(), token.cend(), [](QChar c) {
                                  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
                              });
        if (plain) {
            answer.kind = TPairingAnswer::Kind::Token;
            answer.token = token;
            return answer;
        }
        answer.message = QStringLiteral("Het apparaat gaf geen bruikbare sleutel.");
        return answer;
    }
    const QString code = ErrorCode(result.body);
    answer.message = QStringLiteral("Het apparaat weigert de koppeling (%1).")
                         .arg(code.isEmpty() ? result.statusText : code);
    return answer;
}

TPairingSession::TPairingSession(const QString &url, const TAccess &access, const QString &userName,
                                 QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_access(access)
    , m_userName(userName)
    , m_askTimer(new QTimer(this))
    , m_tickTimer(new QTimer(this))
{
    m_access.token.clear(); // the pairing request carries none
    m_askTimer->setSingleShot(true);
    connect(m_askTimer, &QTimer::timeout, this, &TPairingSession::ask);
    m_tickTimer->setInterval(250);
    connect(m_tickTimer, &QTimer::timeout, this, [this] {
        if (!m_running)
            return;
        if (QDateTime::currentMSecsSinceEpoch() >= m_endsAt) {
            finish();
            emit failed(QStringLiteral("De tijd is om: de knop van het apparaat is niet ingedrukt."), true);
            return;
        }
        emit tick(secondsLeft());
    });
}

// Blocks the deleting thread until the request's thread has ended. An answer already posted by
// then finds its QPointer null and is dropped.
TPairingSession::~TPairingSession()
{
    m_running = false;
    // A request under way ends by its own time limit; its answer is dropped.
    if (m_request)
        m_request->wait();
}

void TPairingSession::start()
{
    m_running = true;
    m_attempts = 0;
    // The deadline is fixed here, so a later setDurationMs() counts from the next start().
    m_endsAt = QDateTime::currentMSecsSinceEpoch() + m_durationMs;
    m_tickTimer->start();
    emit tick(secondsLeft());
    ask();
}

void TPairingSession::cancel()
{
    finish();
}

// Emits nothing and leaves a request under way alone. Callers emit after it, so a slot already
// sees running() as false.
void TPairingSession::finish()
{
    m_running = false;
    m_askTimer->stop();
    m_tickTimer->stop();
}

int TPairingSession::secondsLeft() const
{
    const qint64 left = m_endsAt - QDateTime::currentMSecsSinceEpoch();
    // Adding 999 rounds up: 1 ms left shows as 1 second and 89001 ms as 90, so 0 appears only when
    // the time is really over.
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

void TPairingSession::ask()
{
    // m_request turns null once the finished thread is deleted, so null and finished both mean
    // free. When a request from before a cancel() is still under way, start() sends no second one;
    // that answer then serves the new run.
    if (!m_running || (m_request && !m_request->isFinished()))
        return;
    ++m_attempts;
    // The thread works on copies and touches no member of the session.
    const QString url = m_url;
    const TAccess access = m_access;
    const QByteArray body = PairingRequestBody(m_userName);
    QPointer<TPairingSession> self(this);
    QThread *thread = QThread::create([url, access, body, self] {
        THttpClient client;
        client.SetSecureAccess(access);
        client.SetPutTimeout(RequestTimeoutMs);
        client.SetAddressesOnly(true);
        const TPairingAnswer answer = ReadPairingAnswer(client.Send("POST", url, body));
        // Posted to the application object, not to the session, which may be gone by then. The
        // pointer is tested on the application's thread, where the session must live as well.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, answer] {
                if (self)
                    self->answered(answer);
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_request = thread;
    thread->start();
}

void TPairingSession::answered(const TPairingAnswer &answer)
{
    if (!m_running)
        return;
    switch (answer.kind) {
    case TPairingAnswer::Kind::Token:
        finish();
        emit paired(answer.token);
        return;
    case TPairingAnswer::Kind::NotYet:
        break;
    case TPairingAnswer::Kind::Failed:
        // No connection at all is worth another try while there is time;
        // a device that refuses for another reason is not.
        if (answer.final) {
            finish();
            emit failed(answer.message, false);
            return;
        }
        break;
    }
    // The pause counts from the answer, not from the request: with 1500 ms and an answer that took
    // 400 ms, requests start about 1900 ms apart.
    m_askTimer->start(m_intervalMs);
}

} // namespace SecondApi
