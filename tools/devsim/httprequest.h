// Reading HTTP/1.1 requests as they arrive in pieces, and writing replies.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

struct SimRequest
{
    QByteArray method;
    QByteArray target; // as sent: "/api", or "http://127.0.0.5/api"
    QByteArray path;   // the target without scheme, host and query
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const;
};

class SimRequestParser
{
public:
    enum class Result { Incomplete, Complete, Bad };

    static constexpr qsizetype MaxHeaderBytes = 16 * 1024;
    static constexpr qsizetype MaxBodyBytes = 1024 * 1024;

    // Adds bytes that arrived and tries to read one whole request.
    Result feed(const QByteArray &bytes);

    const SimRequest &request() const { return m_request; }
    // For a bad request: the status to answer with.
    int errorStatus() const { return m_errorStatus; }

private:
    Result parse();
    Result fail(int status);
    Result readChunked(qsizetype from);

    QByteArray m_buffer;
    SimRequest m_request;
    int m_errorStatus = 0;
};

// The path of a request target: "HTTP://127.0.0.5/api?x=1" gives "/api".
QByteArray SimPathOf(const QByteArray &target);

// "OK", "Not Found", ... for the statuses the simulator sends.
QByteArray SimReasonPhrase(int status);

// The status line and headers of a reply that closes the connection after
// it. A contentLength below 0 leaves the Content-Length header out.
QByteArray SimResponseHead(int status, const QByteArray &contentType, qint64 contentLength);

// A whole reply: head and body.
QByteArray SimResponse(int status, const QByteArray &contentType, const QByteArray &body);
