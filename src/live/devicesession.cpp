/*
 * A single-shot timer drives a chain of requests: Poll picks identity or data, Ask sends it, and
 * OnFinished hands the reply to the handler of its step, which asks the next thing, delivers or
 * fails. Deliver and Fail end the round by scheduling the next one. A set m_exchange keeps Poll
 * and AskWhoAnswers from sending a second request beside it. While m_fed is set, data come in
 * through TakeReply and the chain shrinks to identity requests. A slot may stop or feed the
 * session, so m_running and m_fed are tested again after signals.
 */
#include "live/devicesession.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "apiv2/devicelinks.h"
#include "apiv2/fieldmap.h"
#include "engine/httpexchange.h"
#include "engine/httpsocket.h"
#include "engine/worker.h"

namespace Live {
namespace {

// FNV-1a, 64 bits: the make is hashed as it is read, without a copy.
constexpr quint64 ShapeSeed = 14695981039346656037ULL;
constexpr quint64 ShapePrime = 1099511628211ULL;

constexpr bool PartOfNumber(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+';
}

constexpr char16_t CodeOf(char c)
{
    // Without the unsigned step a byte above 127 would be sign-extended where char is signed: 0xC3
    // would give 0xFFC3 instead of 0x00C3.
    return char16_t(static_cast<unsigned char>(c));
}

constexpr char16_t CodeOf(QChar c)
{
    return c.unicode();
}

template<typename Text>
quint64 AddShape(quint64 hash, Text text)
{
    for (const auto c : text) {
        const char16_t code = CodeOf(c);
        // A value of 12.5 and one of -3 both add nothing, so replies that differ only there hash
        // alike. The e of an exponent is not skipped and does change the hash.
        if (!PartOfNumber(code))
            hash = (hash ^ code) * ShapePrime;
    }
    return hash;
}

size_t Nonzero(quint64 hash)
{
    // The lowest bit is set so that 0 becomes 1: m_shape uses 0 for no reply yet.
    return size_t(hash) | 1;
}

} // namespace

size_t ReplyShape(QByteArrayView body)
{
    return Nonzero(AddShape(ShapeSeed, body));
}

size_t ReplyShape(const QStringList &lines)
{
    quint64 hash = ShapeSeed;
    // The newline mixed in after each line keeps the boundaries in the hash: the lines "ab", "c"
    // and the lines "a", "bc" come out different.
    for (const QString &line : lines)
        hash = (AddShape(hash, QStringView(line)) ^ u'\n') * ShapePrime;
    return Nonzero(hash);
}

Failure FailureOf(const THttpResult &reply)
{
    if (!reply.ok)
        return {reply.certificateRefused ? FailureKind::Certificate : FailureKind::Connection, 0,
                reply.error};
    if (reply.status == HttpUnauthorised)
        return {FailureKind::TokenRefused, reply.status,
                QStringLiteral("het apparaat weigert het token (401)")};
    if (reply.status != HttpOk)
        return {FailureKind::HttpStatus, reply.status, reply.statusText};
    if (!reply.body.trimmed().startsWith('{'))
        return {FailureKind::NotData, 0, QStringLiteral("geen gegevens in het antwoord")};
    return {};
}

DeviceSession::DeviceSession(const QString &baseUrl, const SecondApi::TAccess &access,
                             int intervalMs, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
    , m_access(access)
    , m_intervalMs(intervalMs)
    , m_next(new QTimer(this))
    , m_limit(new QTimer(this))
{
    qRegisterMetaType<Live::Identity>();
    qRegisterMetaType<Live::Failure>();
    const QString data = baseUrl + QStringLiteral("api/v1/data");
    const QString info = baseUrl + QStringLiteral("api");
    if (m_access.valid()) {
        m_dataUrl = SecondApi::SecondApiUrl(data);
        m_infoUrl = SecondApi::SecondApiUrl(info);
        m_systemUrl = SecondApi::SecondApiUrl(baseUrl + QStringLiteral("api/v1/system"));
    } else {
        m_dataUrl = data;
        m_infoUrl = info;
    }
    m_next->setSingleShot(true);
    m_next->setTimerType(Qt::CoarseTimer);
    connect(m_next, &QTimer::timeout, this, &DeviceSession::Poll);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        if (m_exchange) {
            // Set before Abort, so that OnFinished finds the flag even when Finished comes from
            // within that call.
            m_timedOut = true;
            m_exchange->Abort(HttpSocket::TimeoutMessage(LimitMs()));
        }
    });
    m_clock.start();
}

DeviceSession::~DeviceSession()
{
    Stop();
}

void DeviceSession::Start()
{
    if (m_running)
        return;
    m_running = true;
    if (!m_fed)
        m_next->start(0);
}

void DeviceSession::Stop()
{
    m_running = false;
    m_next->stop();
    EndExchange();
}

void DeviceSession::SetFed(bool fed)
{
    if (fed == m_fed)
        return;
    m_fed = fed;
    m_next->stop();
    EndExchange();
    // Who answered the engine counts for the usual while; otherwise the
    // session asks for itself again.
    m_checkIdentity = !(std::exchange(m_vouched, false) && !fed);
    // Only a session leaving the fed state with m_vouched set gets here, and its identity then
    // counts from now: unfed at clock 90000, it asks for data at once and for the identity from
    // 150000 on.
    if (!m_checkIdentity)
        m_identifiedAt = m_clock.elapsed();
    // Replies handed in may be hashed as flattened lines, the session's own as raw bytes;
    // comparing across the switch would look like a new make.
    m_shape = 0;
    if (m_running)
        m_next->start(fed ? IdentityEveryMs : 0);
}

bool DeviceSession::TakeReply(size_t shape)
{
    if (!m_running || !m_fed)
        return false;
    // The doubt outlasts the reply that raised it: with makes A, A, B, B both B replies are
    // refused until an identity clears m_checkIdentity. The new make is stored at once, so that B
    // is the usual one afterwards.
    if (m_shape != 0 && shape != m_shape)
        m_checkIdentity = true;
    m_shape = shape;
    if (!m_checkIdentity)
        return true;
    AskWhoAnswers();
    return false;
}

void DeviceSession::Doubt()
{
    if (!m_fed)
        return;
    m_checkIdentity = true;
    m_shape = 0;
    AskWhoAnswers();
}

void DeviceSession::AskWhoAnswers()
{
    if (m_running && !m_exchange)
        Ask(Step::Identity, m_infoUrl);
}

void DeviceSession::TakeIdentity(const Identity &identity)
{
    if (!m_fed)
        return;
    m_vouched = true;
    m_checkIdentity = false;
    m_identifiedAt = m_clock.elapsed();
    if (!m_running)
        return;
    m_next->start(IdentityEveryMs);
    emit Identified(identity);
}

int DeviceSession::LimitMs() const
{
    return std::max(m_intervalMs, MinRequestTimeoutMs);
}

void DeviceSession::EndExchange()
{
    m_limit->stop();
    m_step = Step::Idle;
    m_timedOut = false;
    m_pendingData.clear();
    if (m_exchange) {
        // Cut off first, so that nothing the exchange emits while being destroyed reaches
        // OnFinished.
        m_exchange->disconnect(this);
        delete m_exchange; // closes its connection
    }
}

void DeviceSession::Poll()
{
    if (!m_running || m_exchange)
        return;
    m_started = m_clock.elapsed();
    if (m_fed) { // the engine asks for the data; who answers is asked here
        Ask(Step::Identity, m_infoUrl);
        return;
    }
    if (m_checkIdentity || m_started - m_identifiedAt >= IdentityEveryMs)
        Ask(Step::Identity, m_infoUrl);
    else
        Ask(Step::Data, m_dataUrl);
}

void DeviceSession::Ask(Step step, const QString &url)
{
    THttpExchange::Options options;
    options.maxReplyBytes = TTheNet::MaxReplyBytes;
    options.addressesOnly = true; // devices are reached by address only
    if (m_access.valid()) {
        options.secureAllowed = true;
        options.access = m_access;
    }
    auto *exchange = new THttpExchange(this);
    // All state is in place before Start: if the exchange finishes inside that call, OnFinished
    // must recognise it as m_exchange, know its step and find the limit timer running to stop it.
    m_exchange = exchange;
    m_step = step;
    connect(exchange, &THttpExchange::Finished, this, [this, exchange] { OnFinished(exchange); });
    m_limit->start(LimitMs());
    exchange->Start(url, options); // may finish at once
}

void DeviceSession::OnFinished(THttpExchange *exchange)
{
    if (exchange != m_exchange)
        return;
    m_limit->stop();
    const THttpResult reply = exchange->Result();
    const Step step = m_step;
    // The finished request is let go before its handler runs, because the handler may call Ask,
    // and ScheduleNext is reached only when m_exchange is null.
    m_step = Step::Idle;
    m_exchange = nullptr;
    exchange->disconnect(this);
    exchange->deleteLater(); // this runs in its signal
    const bool timedOut = std::exchange(m_timedOut, false);
    if (!m_running || (m_fed && step != Step::Identity))
        return;
    if (m_fed) // asked again on the usual rhythm, or at once when in doubt
        m_next->start(IdentityEveryMs);
    // A system request that ran into the limit goes on to its case below, so the data waiting for
    // it are still delivered.
    if (timedOut && step != Step::System) {
        Fail({FailureKind::NoAnswer, 0, reply.error});
        return;
    }
    switch (step) {
    case Step::Identity:
        OnIdentity(reply);
        break;
    case Step::Data:
        OnData(reply);
        break;
    case Step::System:
        // The system reply only adds to the data: without it the data counts.
        if (reply.ok && reply.status == HttpOk)
            m_system = reply.body;
        Deliver(std::exchange(m_pendingData, {}));
        break;
    case Step::Idle:
        break;
    }
}

void DeviceSession::OnIdentity(const THttpResult &reply)
{
    Failure failure = FailureOf(reply);
    Identity identity;
    if (failure.ok()) {
        const QJsonObject info = QJsonDocument::fromJson(reply.body).object();
        identity.serial = info.value(QLatin1String("serial")).toString().trimmed();
        identity.productType = info.value(QLatin1String("product_type")).toString().trimmed().toUpper();
        identity.firmware = info.value(QLatin1String("firmware_version")).toString().trimmed();
        if (identity.serial.isEmpty())
            failure = {FailureKind::NoSerial, 0, QStringLiteral("geen serienummer in het antwoord")};
    }
    if (!failure.ok()) {
        Fail(failure);
        return;
    }
    m_checkIdentity = false;
    m_identifiedAt = m_clock.elapsed();
    m_vouched = m_fed;
    emit Identified(identity);
    if (!m_running || m_fed)
        return;
    // Waiting data are those of a new make that led to this check. They go out with the system
    // reply already held, without another system request, and are not counted in m_answers.
    if (!m_pendingData.isEmpty())
        Deliver(std::exchange(m_pendingData, {}));
    else
        Ask(Step::Data, m_dataUrl);
}

void DeviceSession::OnData(const THttpResult &reply)
{
    Failure failure = FailureOf(reply);
    if (failure.kind == FailureKind::TokenRefused && !m_access.valid())
        failure.kind = FailureKind::HttpStatus; // the first API has no token to refuse
    if (!failure.ok()) {
        Fail(failure);
        return;
    }
    // A reply of another make than the last (other members) may come from
    // another device: asked before it counts.
    const size_t shape = ReplyShape(reply.body);
    const bool newMake = m_shape != 0 && shape != m_shape;
    m_shape = shape;
    if (newMake) {
        m_pendingData = reply.body;
        Ask(Step::Identity, m_infoUrl);
        return;
    }
    // The second API: the system reply with the first data and every so many after.
    if (m_access.valid() && m_answers++ % SecondApi::TDeviceLinks::SystemEvery == 0) {
        // m_answers starts at 0, so the first data reply passes the test. The reply waits here
        // until the system request ends, well or badly.
        m_pendingData = reply.body;
        Ask(Step::System, m_systemUrl);
        return;
    }
    Deliver(reply.body);
}

void DeviceSession::Deliver(const QByteArray &body)
{
    const QByteArray data = m_access.valid() ? ApiV2::DataReply(body, m_system) : body;
    emit Answered(data, QDateTime::currentMSecsSinceEpoch());
    if (m_running && !m_fed && !m_exchange)
        ScheduleNext();
}

void DeviceSession::Fail(const Failure &failure)
{
    // Whoever answers next at the address may be another device.
    m_checkIdentity = true;
    m_shape = 0;
    m_pendingData.clear();
    emit Failed(failure, QDateTime::currentMSecsSinceEpoch());
    if (m_running && !m_fed && !m_exchange)
        ScheduleNext(failure.kind == FailureKind::TokenRefused ? RefusedHoldOffMs : 0);
}

void DeviceSession::ScheduleNext(int holdOffMs)
{
    // Measured from the start of the round, with its identity and system requests: at an interval
    // of 2000, a round of 300 waits 1700 and one of 2600 waits 0. After a refused token the
    // hold-off of 60000 wins when it is the longer.
    const qint64 took = m_clock.elapsed() - m_started;
    m_next->start(int(std::max<qint64>(holdOffMs, m_intervalMs - took)));
}

} // namespace Live
