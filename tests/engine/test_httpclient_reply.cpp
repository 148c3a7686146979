// Reading an HTTP reply from its bytes: status line, headers, the three ways
// a body ends, and the size limits.
#include "engine/httpreply.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Default size limit of the rows below, 1048576 bytes, so the row that announces 1048577 is
// exactly one byte too long.
constexpr qint64 MiB = 1024 * 1024;
}

// Feeds literal replies to THttpReplyParser. Each row of parser_data() is one reply with its
// expected outcome, and parser() runs it twice. parserBoundsMemory() stands apart because it needs
// a reply that never ends.
class TestHttpReply : public QObject
{
    Q_OBJECT

private slots:
    void parser_data();
    void parser();
    void parserBoundsMemory();
};

void TestHttpReply::parser_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusLine");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    // A good row expects an empty error text, so parser() also fails when the parser reads the
    // reply but leaves a message behind.
    const auto good = [](const char *name, const QByteArray &bytes, int status, const QString &line,
                         const QByteArray &body, qint64 limit = MiB) {
        QTest::newRow(name) << bytes << limit << true << status << line << body << QString();
    };
    // The 0 and the empty values only fill the remaining columns. parser() does not compare them
    // for a bad row; it checks the error text and that the body is empty.
    const auto bad = [](const char *name, const QByteArray &bytes, const QString &error, qint64 limit = MiB) {
        QTest::newRow(name) << bytes << limit << false << 0 << QString() << QByteArray() << error;
    };

    good("content-length", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}", 200, u"HTTP/1.1 200 OK"_s,
         "{\"a\":1}");
    good("bytes after the body ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}junk", 200,
         u"HTTP/1.1 200 OK"_s, "{}");
    // The chunk of 4 bytes and the one of 3 join to the 7 bytes {"a":1}. The ";x=y" after the size
    // and the X-T line after the last chunk must not end up in the body.
    good("chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\nX-T: 1\r\n\r\n",
         200, u"HTTP/1.1 200 OK"_s, "{\"a\":1}");
    // Chunk sizes are hexadecimal, so A is 10 bytes. If the length of 99 counted, this reply would
    // be reported as incomplete.
    good("chunked wins over length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n",
         200, u"HTTP/1.1 200 OK"_s, "0123456789");
    // Without a length or chunks only the close marks the end, so this reply becomes complete in
    // Finish() and not before.
    good("until close", "HTTP/1.0 200 OK\r\n\r\nline 1\nline 2", 200, u"HTTP/1.0 200 OK"_s, "line 1\nline 2");
    good("bare LF line ends", "HTTP/1.1 404 Not Found\nContent-Length: 3\n\nabc", 404, u"HTTP/1.1 404 Not Found"_s,
         "abc");
    good("no reason phrase", "HTTP/1.1 500\r\nContent-Length: 0\r\n\r\n", 500, u"HTTP/1.1 500"_s, "");
    // With neither a length nor chunks, the status alone says that nothing follows.
    good("204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", 204, u"HTTP/1.1 204 No Content"_s, "");
    // The first header block is dropped whole: the status and status line reported are those of
    // the second one.
    good("interim 100 skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", 200,
         u"HTTP/1.1 200 OK"_s, "x");
    // The limit is inclusive: 16 bytes pass with a limit of 16, and the rows with 17 bytes further
    // down fail.
    good("body exactly at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n0123456789abcdef", 200,
         u"HTTP/1.1 200 OK"_s, "0123456789abcdef", 16);
    good("chunked exactly at the limit",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n8\r\n89abcdef\r\n0\r\n\r\n", 200,
         u"HTTP/1.1 200 OK"_s, "0123456789abcdef", 16);

    bad("nothing at all", "", u"Verbinding verbroken: geen antwoord ontvangen"_s);
    // The numbers in the message count body bytes only, here the 3 of "abc" against the 10
    // announced.
    bad("cut in the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
        u"Antwoord onvolledig: 3 van 10 bytes ontvangen"_s);
    bad("cut in the headers", "HTTP/1.1 200 OK\r\nContent-Le",
        u"Antwoord onvolledig: verbinding gesloten in de kopregels"_s);
    bad("cut in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123",
        u"Antwoord onvolledig: verbinding gesloten midden in het antwoord"_s);
    bad("not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", u"Ongeldig antwoord: geen HTTP-statusregel"_s);
    bad("status not three digits", "HTTP/1.1 2000 OK\r\n\r\n", u"Ongeldig antwoord: geen HTTP-statusregel"_s);
    bad("status with a letter", "HTTP/1.1 2x0 OK\r\n\r\n", u"Ongeldig antwoord: geen HTTP-statusregel"_s);
    bad("bad version", "HTTP/x 200 OK\r\n\r\n", u"Ongeldig antwoord: geen HTTP-statusregel"_s);
    bad("header without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", u"Ongeldig antwoord: onleesbare kopregel"_s);
    bad("negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        u"Ongeldig antwoord: onjuiste Content-Length"_s);
    // Two lengths that disagree are refused, even though the two body bytes would satisfy the
    // second one.
    bad("two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
        u"Ongeldig antwoord: onjuiste Content-Length"_s);
    bad("bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        u"Ongeldig antwoord: onleesbare chunk-lengte"_s);
    bad("unknown coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
        u"Ongeldig antwoord: onbekende Transfer-Encoding"_s);
    // No body follows here, so the announced length alone has to cause the refusal. Otherwise the
    // close would make it an incomplete reply.
    bad("length over 1 MiB", "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n",
        u"Antwoord te groot (meer dan 1 MiB)"_s);
    bad("length one over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n0123456789abcdefg",
        u"Antwoord te groot (meer dan 16 bytes)"_s, 16);
    // The limit holds for the sum of the chunks: 8 + 9 = 17 is over 16, while neither chunk is too
    // large by itself.
    bad("chunks over the limit",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n9\r\n89abcdefg\r\n0\r\n\r\n",
        u"Antwoord te groot (meer dan 16 bytes)"_s, 16);
    bad("until close over the limit", "HTTP/1.1 200 OK\r\n\r\n0123456789abcdefg",
        u"Antwoord te groot (meer dan 16 bytes)"_s, 16);
    // The 70 KiB stay far below the body limit of 1 MiB, so the headers need their own bound. The
    // line never ends, so the check cannot wait for a line end.
    bad("endless header", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70 * 1024, 'a'),
        u"Antwoord te groot (kopregels meer dan 64 KiB)"_s);
}

void TestHttpReply::parser()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    // The same reply in one piece and byte by byte must read the same.
    for (const bool oneByOne : {false, true}) {
        THttpReplyParser p(limit);
        if (oneByOne) {
            // Single bytes split every CR LF pair, chunk size and header name over separate calls,
            // so the parser has to keep its state between any two bytes.
            for (char c : std::as_const(bytes))
                p.Feed(QByteArray(1, c));
        } else {
            p.Feed(bytes);
        }
        // Stands for the closing of the connection. It is also called after a reply that is
        // already complete or failed, and must not change that outcome.
        p.Finish();
        QCOMPARE(p.IsDone(), ok);
        QCOMPARE(p.Error(), error);
        if (ok) {
            QFETCH(int, status);
            QFETCH(QString, statusLine);
            QFETCH(QByteArray, body);
            QCOMPARE(p.StatusCode(), status);
            QCOMPARE(p.StatusLine(), statusLine);
            QCOMPARE(p.Body(), body);
        } else {
            // A failed reply gives no partial body: in "cut in the body" the three bytes received
            // must not be returned.
            QVERIFY(p.Body().isEmpty());
        }
    }
}

void TestHttpReply::parserBoundsMemory()
{
    // A reply without an end: the parser fails as soon as the limit is
    // passed and keeps nothing of what came before.
    THttpReplyParser p(MiB);
    p.Feed("HTTP/1.1 200 OK\r\n\r\n");
    // Sixteen pieces of 64 KiB are exactly 1 MiB and still allowed. The seventeenth passes the
    // limit, hence the 17 expected below.
    const QByteArray piece(64 * 1024, 'x');
    int fed = 0;
    // The bound of 64 pieces, 4 MiB, ends the loop when the parser never fails, so the test then
    // reports an error instead of running on.
    while (!p.IsFinished() && fed < 64) {
        p.Feed(piece);
        ++fed;
    }
    QVERIFY(p.IsFailed());
    QCOMPARE(fed, 17);
    // Compares the capacity and not the size: a buffer that was emptied but kept its allocation
    // would not pass.
    QCOMPARE(p.Body().capacity(), 0);
}

QTEST_GUILESS_MAIN(TestHttpReply)
#include "test_httpclient_reply.moc"
