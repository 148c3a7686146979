/*
 * Parses one HTTP request that arrives in pieces, and builds response heads. Each feed appends to
 * the buffer and parses it again from the start, so no position has to survive between calls. The
 * result is Incomplete until head and body are both there, then Complete, or Bad with an error
 * status for the reply.
 */
#include "httprequest.h"

// The caller passes the name in lower case, as parse stores it. Of repeated headers the first one
// counts.
QByteArray SimRequest::header(const QByteArray &lowerName) const
{
    for (const auto &header : headers) {
        if (header.first == lowerName)
            return header.second;
    }
    return QByteArray();
}

SimRequestParser::Result SimRequestParser::feed(const QByteArray &bytes)
{
    m_buffer += bytes;
    return parse();
}

SimRequestParser::Result SimRequestParser::fail(int status)
{
    m_errorStatus = status;
    return Result::Bad;
}

SimRequestParser::Result SimRequestParser::parse()
{
    // The head ends at the first empty line; a lone LF is taken as a line end.
    qsizetype headEnd = -1;
    qsizetype bodyStart = -1;
    const qsizetype crlf = m_buffer.indexOf("\r\n\r\n");
    const qsizetype lf = m_buffer.indexOf("\n\n");
    // Whichever empty line comes first ends the head. With CRLF CRLF at 40 and a double LF inside
    // the body at 60, the head ends at 40.
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        headEnd = crlf;
        bodyStart = crlf + 4;
    } else if (lf >= 0) {
        headEnd = lf;
        bodyStart = lf + 2;
    }
    // The limit also applies while the end is still awaited, so a head without an empty line
    // cannot grow the buffer forever.
    if (headEnd < 0)
        return m_buffer.size() > MaxHeaderBytes ? fail(431) : Result::Incomplete;
    if (headEnd > MaxHeaderBytes)
        return fail(431);

    QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Split at single spaces, so a doubled space gives a fourth part and the request is refused
    // with 400.
    const QList<QByteArray> parts = lines.value(0).split(' ');
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty() || !parts.at(2).startsWith("HTTP/1."))
        return fail(400);

    // Started afresh because an earlier Incomplete pass may have filled in headers already.
    m_request = SimRequest();
    m_request.method = parts.at(0);
    m_request.target = parts.at(1);
    m_request.path = SimPathOf(m_request.target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Refuses a line without a colon or with an empty name. Later colons stay in the value, as
        // in Host: localhost:80.
        if (colon <= 0)
            return fail(400);
        m_request.headers.append({lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed()});
    }

    // Chunked comes first: a Content-Length in the same request is then not read.
    if (m_request.header("transfer-encoding").toLower().contains("chunked"))
        return readChunked(bodyStart);

    qint64 length = 0;
    const QByteArray lengthText = m_request.header("content-length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        length = lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return fail(400);
        if (length > MaxBodyBytes)
            return fail(413);
    }
    if (m_buffer.size() - bodyStart < length)
        return Result::Incomplete;
    // Bytes after the body stay in the buffer and are not looked at; feeding again after Complete
    // would parse the same request again.
    m_request.body = m_buffer.mid(bodyStart, length);
    return Result::Complete;
}

SimRequestParser::Result SimRequestParser::readChunked(qsizetype from)
{
    QByteArray body;
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf('\n', pos);
        if (lineEnd < 0)
            return Result::Incomplete;
        QByteArray sizeText = m_buffer.mid(pos, lineEnd - pos).trimmed();
        const qsizetype extension = sizeText.indexOf(';');
        if (extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        // Hexadecimal, with any extension cut off: 1A;x=y is a chunk of 26 bytes.
        const qint64 size = sizeText.toLongLong(&ok, 16);
        if (!ok || size < 0)
            return fail(400);
        pos = lineEnd + 1;
        if (size == 0)
            break;
        // Checked on the announced size, before waiting for the data itself.
        if (body.size() + size > MaxBodyBytes)
            return fail(413);
        // Asks for one byte past the chunk, so that at(pos) below has something to read. If that
        // byte is a lone CR, the line end is still on its way and the result is Incomplete.
        if (m_buffer.size() < pos + size + 1)
            return Result::Incomplete;
        body += m_buffer.mid(pos, size);
        pos += size;
        if (m_buffer.mid(pos, 2) == "\r\n")
            pos += 2;
        else if (m_buffer.at(pos) == '\n')
            pos += 1;
        else if (m_buffer.size() - pos < 2)
            return Result::Incomplete;
        else
            return fail(400);
    }
    // Trailer lines, up to the empty line that ends the request.
    for (;;) {
        const qsizetype lineEnd = m_buffer.indexOf('\n', pos);
        if (lineEnd < 0)
            return Result::Incomplete;
        const bool empty = m_buffer.mid(pos, lineEnd - pos).trimmed().isEmpty();
        pos = lineEnd + 1;
        if (empty)
            break;
    }
    m_request.body = body;
    return Result::Complete;
}

QByteArray SimPathOf(const QByteArray &target)
{
    QByteArray path = target;
    const qsizetype scheme = path.indexOf("://");
    if (scheme > 0 && !path.startsWith('/')) {
        const qsizetype slash = path.indexOf('/', scheme + 3);
        path = slash < 0 ? QByteArray("/") : path.mid(slash);
    }
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    return path;
}

QByteArray SimReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

QByteArray SimResponseHead(int status, const QByteArray &contentType, qint64 contentLength)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + SimReasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // A negative length leaves the header out, and the end of the connection then marks the end of
    // the body. Zero is written as a length.
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

QByteArray SimResponse(int status, const QByteArray &contentType, const QByteArray &body)
{
    return SimResponseHead(status, contentType, body.size()) + body;
}
