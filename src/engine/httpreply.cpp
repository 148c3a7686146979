/*
 * Turns the bytes of an HTTP reply into status, headers and body, however they are cut into
 * pieces. Feed() appends to m_buf and runs a state machine from status line through headers to
 * body, with m_pos marking what has been consumed. HeadersComplete() picks how the body is
 * delimited, and ParseBody() follows that choice. When a step lacks bytes it returns with its
 * state kept, and the next Feed() resumes there. Finish() reports the close of the connection and
 * settles what is still open.
 */
#include "engine/httpreply.h"

#include <utility>

namespace {

bool IsDigits(const QByteArray &s)
{
    // The loop below would let an empty string through as a number.
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

THttpReplyParser::THttpReplyParser(qint64 maxBody)
    : m_maxBody(maxBody)
{
}

QString THttpReplyParser::TooLargeMessage(qint64 limit)
{
    constexpr qint64 MiB = 1024 * 1024;
    // Whole mebibytes are shown as such: 1048576 gives "1 MiB", while 1500 gives "1500 bytes".
    if (limit >= MiB && limit % MiB == 0)
        return QStringLiteral("Antwoord te groot (meer dan %1 MiB)").arg(limit / MiB);
    return QStringLiteral("Antwoord te groot (meer dan %1 bytes)").arg(limit);
}

QString THttpReplyParser::HeaderTooLargeMessage()
{
    return QStringLiteral("Antwoord te groot (kopregels meer dan %1 KiB)").arg(MaxHeaderBytes / 1024);
}

QString THttpReplyParser::BadStatusMessage()
{
    return QStringLiteral("Ongeldig antwoord: geen HTTP-statusregel");
}

QByteArray THttpReplyParser::Header(const QByteArray &name) const
{
    // With repeated headers the first one wins; HeadersComplete() therefore walks the list itself
    // to compare all Content-Length lines.
    for (const auto &h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QByteArray THttpReplyParser::TakeBody()
{
    // Moves the body out instead of sharing it, so a second call returns an empty array.
    return std::exchange(m_body, QByteArray());
}

void THttpReplyParser::Fail(const QString &message)
{
    m_state = State::Failed;
    m_error = message;
    // Buffer and read position are reset together. Callers must return after a failure without
    // advancing m_pos, which would then point outside the empty buffer.
    m_buf.clear();
    m_pos = 0;
    m_body.clear();
}

bool THttpReplyParser::TakeLine(QByteArray *line)
{
    const qsizetype nl = m_buf.indexOf('\n', m_pos);
    if (nl < 0) {
        // Without a line break the caller waits for more bytes, but not forever. The limit also
        // covers chunk size lines and trailer lines, which m_headerBytes does not count.
        if (m_buf.size() - m_pos > MaxHeaderBytes)
            Fail(HeaderTooLargeMessage());
        return false;
    }
    qsizetype end = nl;
    // A bare "\n" ends a line as well as "\r\n" does. The test against m_pos keeps an empty line
    // from looking at a byte of the previous one.
    if (end > m_pos && m_buf.at(end - 1) == '\r')
        --end;
    *line = m_buf.mid(m_pos, end - m_pos);
    m_pos = nl + 1;
    return true;
}

void THttpReplyParser::Feed(const QByteArray &bytes)
{
    if (IsFinished() || bytes.isEmpty())
        return;
    m_seen += bytes.size();
    m_buf.append(bytes);

    QByteArray line;
    while (m_state == State::StatusLine || m_state == State::Headers) {
        // Something that does not begin like a status line fails at once,
        // without waiting for a line break that may never come.
        if (m_state == State::StatusLine) {
            const QByteArray head = m_buf.mid(m_pos, 5);
            // Tests the bytes as a prefix of "HTTP/", so a piece holding just "HT" passes and
            // waits for more, while "<html" fails. An empty buffer passes too.
            if (!QByteArrayLiteral("HTTP/").startsWith(head)) {
                Fail(BadStatusMessage());
                break;
            }
        }
        const qsizetype before = m_pos;
        if (!TakeLine(&line))
            break;
        // Counts line breaks too: "HTTP/1.1 200 OK\r\n" adds 17. The total is not reset after an
        // interim reply, so a run of those shares one limit with the final headers.
        m_headerBytes += m_pos - before;
        if (m_headerBytes > MaxHeaderBytes) {
            Fail(HeaderTooLargeMessage());
            break;
        }
        if (m_state == State::StatusLine)
            ParseStatusLine(line);
        else if (line.isEmpty())
            HeadersComplete();
        else
            ParseHeaderLine(line);
    }
    // Runs in the same call as the headers, since the piece that ended them may already hold the
    // start of the body.
    if (m_state == State::Body)
        ParseBody();

    // Drop what has been consumed, so the buffer holds at most one partial
    // line or chunk header.
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
}

void THttpReplyParser::ParseStatusLine(const QByteArray &line)
{
    // HTTP/<major>.<minor> <3 digits>[ <reason>]
    const QList<QByteArray> parts = line.split(' ');
    // value() gives an empty array for a missing part, so a line without a code fails the size
    // test below instead of being read out of range.
    const QByteArray version = parts.value(0);
    const QByteArray code = parts.value(1);
    const bool versionOk = version.size() == 8 && version.startsWith("HTTP/") && version.at(5) >= '0'
                           && version.at(5) <= '9' && version.at(6) == '.' && version.at(7) >= '0'
                           && version.at(7) <= '9';
    if (!versionOk || code.size() != 3 || !IsDigits(code)) {
        Fail(BadStatusMessage());
        return;
    }
    m_status = code.toInt();
    m_statusLine = QString::fromLatin1(line).trimmed();
    // Drops the headers of an interim reply, so they do not mix with those of the real one.
    m_headers.clear();
    m_state = State::Headers;
}

void THttpReplyParser::ParseHeaderLine(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    // Refuses a line without a colon (-1) and one with an empty name (0).
    if (colon <= 0) {
        Fail(QStringLiteral("Ongeldig antwoord: onleesbare kopregel"));
        return;
    }
    m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
}

void THttpReplyParser::HeadersComplete()
{
    // Interim replies (100 Continue and the like) come before the real one.
    if (m_status >= 100 && m_status < 200 && m_status != 101) {
        m_state = State::StatusLine;
        return;
    }
    if (m_status == 101 || m_status == 204 || m_status == 304) {
        m_bodyKind = BodyKind::None;
        m_state = State::Done;
        return;
    }

    const QByteArray coding = Header("Transfer-Encoding").toLower();
    // Transfer-Encoding is looked at first, so Content-Length is ignored when a reply is chunked.
    if (!coding.isEmpty() && coding != "identity") {
        if (!coding.endsWith("chunked")) {
            Fail(QStringLiteral("Ongeldig antwoord: onbekende Transfer-Encoding"));
            return;
        }
        m_bodyKind = BodyKind::Chunked;
        m_chunkStep = ChunkStep::Size;
        m_state = State::Body;
        return;
    }

    bool seenLength = false;
    for (const auto &h : std::as_const(m_headers)) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        // Eighteen digits always fit in a qint64, whose maximum has nineteen. IsDigits() also
        // refuses signs, so "-1" and "+5" fail. Repeating the same length is accepted; two
        // different lengths fail, as the end of the body would be ambiguous.
        bool ok = IsDigits(h.second) && h.second.size() <= 18;
        const qint64 len = ok ? h.second.toLongLong(&ok) : -1;
        if (!ok || (seenLength && len != m_length)) {
            Fail(QStringLiteral("Ongeldig antwoord: onjuiste Content-Length"));
            return;
        }
        seenLength = true;
        m_length = len;
    }
    if (seenLength) {
        if (m_length > m_maxBody) {
            Fail(TooLargeMessage(m_maxBody));
            return;
        }
        m_bodyKind = BodyKind::Length;
        m_left = m_length;
        // The length has passed the limit above, so a device cannot make this reserve more than
        // m_maxBody.
        m_body.reserve(m_length);
        m_state = m_length == 0 ? State::Done : State::Body;
        return;
    }
    m_bodyKind = BodyKind::UntilClose;
    m_state = State::Body;
}

void THttpReplyParser::AppendBody(const char *data, qsizetype size)
{
    // Checked before appending, so the body does not exceed the limit even briefly.
    if (m_body.size() + size > m_maxBody) {
        Fail(TooLargeMessage(m_maxBody));
        return;
    }
    m_body.append(data, size);
}

void THttpReplyParser::ParseBody()
{
    switch (m_bodyKind) {
    case BodyKind::Length: {
        // With 10 bytes left and 4 in the buffer this takes 4 and leaves 6 for the next Feed().
        // With 14 in the buffer it takes 10, and the surplus stays out of the body.
        const qsizetype take = qsizetype(qMin<qint64>(m_left, m_buf.size() - m_pos));
        AppendBody(m_buf.constData() + m_pos, take);
        if (IsFailed())
            return;
        m_pos += take;
        m_left -= take;
        if (m_left == 0)
            m_state = State::Done;
        break;
    }
    case BodyKind::UntilClose:
        // The state stays Body here, because only Finish() can tell that this kind of body is
        // complete.
        AppendBody(m_buf.constData() + m_pos, m_buf.size() - m_pos);
        if (!IsFailed())
            m_pos = m_buf.size();
        break;
    case BodyKind::Chunked:
        ParseChunked();
        break;
    case BodyKind::None:
        m_state = State::Done;
        break;
    }
}

void THttpReplyParser::ParseChunked()
{
    QByteArray line;
    while (m_state == State::Body) {
        switch (m_chunkStep) {
        case ChunkStep::Size: {
            if (!TakeLine(&line))
                return;
            // The size in hex, maybe followed by ";extension".
            QByteArray hex = line;
            const qsizetype semi = hex.indexOf(';');
            if (semi >= 0)
                hex.truncate(semi);
            hex = hex.trimmed();
            // Fifteen hex digits stay below 2^60, so the sum with the body size below cannot
            // overflow. For example "1a;x" is cut to "1a" and read as 26.
            bool ok = !hex.isEmpty() && hex.size() <= 15;
            const qint64 size = ok ? hex.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0) {
                Fail(QStringLiteral("Ongeldig antwoord: onleesbare chunk-lengte"));
                return;
            }
            // Judges the announced size, so an oversized chunk fails before its data arrives.
            if (m_body.size() + size > m_maxBody) {
                Fail(TooLargeMessage(m_maxBody));
                return;
            }
            m_left = size;
            m_chunkStep = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            break;
        }
        case ChunkStep::Data: {
            const qsizetype take = qsizetype(qMin<qint64>(m_left, m_buf.size() - m_pos));
            // Returning is what ends the loop here: the state is still Body, so it would otherwise
            // spin without input.
            if (take == 0)
                return;
            AppendBody(m_buf.constData() + m_pos, take);
            if (IsFailed())
                return;
            m_pos += take;
            m_left -= take;
            if (m_left == 0)
                m_chunkStep = ChunkStep::DataEnd;
            break;
        }
        case ChunkStep::DataEnd:
            // Chunk data is followed by a line break of its own, which reads as an empty line.
            // Anything else means the announced size was wrong.
            if (!TakeLine(&line))
                return;
            if (!line.isEmpty()) {
                Fail(QStringLiteral("Ongeldig antwoord: chunk zonder regeleinde"));
                return;
            }
            m_chunkStep = ChunkStep::Size;
            break;
        case ChunkStep::Trailer:
            if (!TakeLine(&line))
                return;
            // Trailer lines are read and dropped until the empty line that ends the reply.
            if (line.isEmpty())
                m_state = State::Done;
            break;
        }
    }
}

void THttpReplyParser::Finish()
{
    if (IsFinished())
        return;
    // Separates a connection that brought no bytes at all from one that broke off inside the
    // headers.
    if (m_state == State::StatusLine && m_seen == 0) {
        Fail(QStringLiteral("Verbinding verbroken: geen antwoord ontvangen"));
        return;
    }
    if (m_state == State::StatusLine || m_state == State::Headers) {
        Fail(QStringLiteral("Antwoord onvolledig: verbinding gesloten in de kopregels"));
        return;
    }
    switch (m_bodyKind) {
    case BodyKind::UntilClose:
    case BodyKind::None:
        m_state = State::Done;
        break;
    // Still being in Body means bytes are missing. With a Content-Length of 100 and 60 left, the
    // message says 40 of 100.
    case BodyKind::Length:
        Fail(QStringLiteral("Antwoord onvolledig: %1 van %2 bytes ontvangen")
                 .arg(m_length - m_left)
                 .arg(m_length));
        break;
    case BodyKind::Chunked:
        Fail(QStringLiteral("Antwoord onvolledig: verbinding gesloten midden in het antwoord"));
        break;
    }
}
