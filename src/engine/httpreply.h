// Reading an HTTP/1.1 reply from the bytes as they arrive: the status line,
// the header lines, and a body delimited by Content-Length, by chunked
// transfer coding or by the end of the connection. No socket in here, so the
// whole of it can be driven from plain byte strings.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class THttpReplyParser
{
public:
    enum class State { StatusLine, Headers, Body, Done, Failed };

    // Bodies larger than maxBody bytes fail; so do header blocks larger than
    // MaxHeaderBytes.
    explicit THttpReplyParser(qint64 maxBody);

    static constexpr qint64 MaxHeaderBytes = 64 * 1024;

    // Takes the next bytes of the connection. Bytes after a complete reply
    // are ignored.
    void Feed(const QByteArray &bytes);
    // The connection has closed: a body that runs until the close is now
    // complete; anything else that is unfinished fails.
    void Finish();

    State state() const { return m_state; }
    bool IsDone() const { return m_state == State::Done; }
    bool IsFailed() const { return m_state == State::Failed; }
    bool IsFinished() const { return IsDone() || IsFailed(); }

    int StatusCode() const { return m_status; }
    // The status line without its line break, e.g. "HTTP/1.1 200 OK".
    QString StatusLine() const { return m_statusLine; }
    QByteArray Header(const QByteArray &name) const;
    QByteArray Body() const { return m_body; }
    QByteArray TakeBody();
    QString Error() const { return m_error; }

    // The message for a reply that grew beyond `limit` bytes.
    static QString TooLargeMessage(qint64 limit);
    static QString HeaderTooLargeMessage();
    static QString BadStatusMessage();

private:
    enum class BodyKind { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    bool TakeLine(QByteArray *line);
    void Fail(const QString &message);
    void ParseStatusLine(const QByteArray &line);
    void ParseHeaderLine(const QByteArray &line);
    void HeadersComplete();
    void ParseBody();
    void ParseChunked();
    void AppendBody(const char *data, qsizetype size);

    qint64 m_maxBody;
    State m_state = State::StatusLine;
    QByteArray m_buf;
    qsizetype m_pos = 0; // read position in m_buf
    qint64 m_seen = 0; // all bytes fed so far
    qint64 m_headerBytes = 0;

    int m_status = 0;
    QString m_statusLine;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    BodyKind m_bodyKind = BodyKind::None;
    qint64 m_length = 0; // Content-Length, or the size of the current chunk
    qint64 m_left = 0; // bytes still expected of the body or the chunk
    ChunkStep m_chunkStep = ChunkStep::Size;
    QByteArray m_body;
    QString m_error;
};
