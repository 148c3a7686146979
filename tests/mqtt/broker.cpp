/*
 * Drives the Mosquitto command-line programs as child processes, so that tests talk to a real
 * broker. Broker writes its passwords, certificates and configuration into a temporary folder when
 * it is constructed; Start then launches the server on that configuration and polls until its
 * ports accept connections. Subscriber keeps one client process running and turns its output lines
 * into Received records, which On and Last search by topic. Subscriber and Publish log in with
 * Broker's user and password, so the broker has to be listening before WaitConnected or Publish
 * can succeed.
 */
#include "broker.h"

#include "hostprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

namespace TestSupport {
namespace {

// Only the TCP connection is tried, no MQTT is spoken. Each probe waits at most 200 ms, which
// keeps the polling in Start responsive.
bool Listens(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    return probe.waitForConnected(200);
}

bool Run(const QString &program, const QStringList &args)
{
    HostProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A program that cannot be started, runs past 30 seconds, crashes or exits with a code other
    // than 0 counts as failed. The merged channels put its error text into the warning below.
    const bool ok =
        p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qWarning("%s failed: %s", qPrintable(program), p.readAll().constData());
    return ok;
}

} // namespace

// The port is settled here, not in Start, so Port() is valid at once and stays the same when the
// broker is stopped and started again.
Broker::Broker(quint16 port, bool withTls) : m_port(port ? port : FreePort()), m_tls(withTls)
{
    // The broker's own names for the folder's files, where they differ.
    const QString dir = HostPath(m_dir.path()) + QLatin1Char('/');
    Run(QStringLiteral("mosquitto_passwd"),
        {QStringLiteral("-c"), QStringLiteral("-b"), dir + QStringLiteral("passwords"),
         QString::fromLatin1(User), QString::fromLatin1(Password)});
    // Started as root, the broker would switch to its own user, who may not
    // read the test's folder: it stays root. Started as anyone else, the
    // broker ignores the line.
    QByteArray conf = "user root\n"
                      "per_listener_settings false\n"
                      "allow_anonymous false\n"
                      "persistence false\n"
                      "password_file "
                      + QFile::encodeName(dir) + "passwords\n"
                      "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    // Without certificates no TLS listener is configured and m_tlsPort stays 0, which tells Start
    // to wait for the plain port alone.
    if (m_tls && MakeCertificates()) {
        m_tlsPort = FreePort();
        conf += "listener " + QByteArray::number(m_tlsPort) + " 127.0.0.1\n"
                "cafile " + QFile::encodeName(dir) + "ca.crt\n"
                "certfile " + QFile::encodeName(dir) + "server.crt\n"
                "keyfile " + QFile::encodeName(dir) + "server.key\n";
    }
    // The file object closes at the end of the constructor, which flushes the configuration to
    // disk before Start can launch a process that reads it.
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (file.open(QIODevice::WriteOnly))
        file.write(conf);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

Broker::~Broker()
{
    Stop();
}

bool Broker::MakeCertificates()
{
    const QString dir = HostPath(m_dir.path()) + QLatin1Char('/');
    const QString ssl = QStringLiteral("openssl");
    // Makes a self-signed authority as a key and certificate pair: "ca" gives ca.key and ca.crt
    // with the subject "Test CA ca". The keys carry no passphrase (-nodes), so nothing stops to
    // ask for one.
    const auto ca = [&](const QString &name) {
        return Run(ssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                         QStringLiteral("2"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=Test CA ") + name, QStringLiteral("-keyout"),
                         dir + name + QStringLiteral(".key"), QStringLiteral("-out"),
                         dir + name + QStringLiteral(".crt")});
    };
    QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Closed before openssl runs, since buffered text would otherwise be absent from the file it
    // reads.
    ext.close();
    // The order matters: the last step signs server.csr with ca.key, so both must exist by then,
    // and the first failure skips the rest. "other" signs nothing.
    return ca(QStringLiteral("ca")) && ca(QStringLiteral("other"))
           && Run(ssl, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                        QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                        QStringLiteral("-keyout"), dir + QStringLiteral("server.key"),
                        QStringLiteral("-out"), dir + QStringLiteral("server.csr")})
           && Run(ssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        dir + QStringLiteral("server.csr"), QStringLiteral("-CA"),
                        dir + QStringLiteral("ca.crt"), QStringLiteral("-CAkey"),
                        dir + QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                        dir + QStringLiteral("server.ext"), QStringLiteral("-out"),
                        dir + QStringLiteral("server.crt")});
}

QString Broker::CaFile() const
{
    return m_dir.path() + QStringLiteral("/ca.crt");
}

QString Broker::OtherCaFile() const
{
    return m_dir.path() + QStringLiteral("/other.crt");
}

bool Broker::Start()
{
    m_process.start(QStringLiteral("mosquitto"),
                    {QStringLiteral("-c"), HostPath(m_dir.filePath(QStringLiteral("mosquitto.conf")))});
    if (!m_process.waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (Listens(m_port) && (!m_tlsPort || Listens(m_tlsPort)))
            return true;
        // A broker that has exited will not begin to listen, so this gives up without using the
        // rest of the 10 seconds.
        if (m_process.state() != QProcess::Running)
            return false;
        QTest::qWait(50);
    }
    return false;
}

void Broker::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // No orderly shutdown takes place, and with persistence off, retained messages do not survive
    // into the next Start.
    m_process.kill();
    m_process.waitForFinished(5000);
}

Subscriber::Subscriber(quint16 port, const QString &filter)
{
    connect(&m_process, &HostProcess::readyReadStandardOutput, this, &Subscriber::ReadLines);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Retain flag, topic and payload in hexadecimal, one message a line.
    m_process.start(QStringLiteral("mosquitto_sub"),
                    {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::number(port), QStringLiteral("-u"), QString::fromLatin1(Broker::User),
                     QStringLiteral("-P"), QString::fromLatin1(Broker::Password),
                     QStringLiteral("-t"), filter, QStringLiteral("-t"), QStringLiteral("probe/#"),
                     QStringLiteral("-F"), QStringLiteral("%r %t %x")});
}

Subscriber::~Subscriber()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool Subscriber::WaitConnected()
{
    if (!m_process.waitForStarted(5000))
        return false;
    // mosquitto_sub says nothing once subscribed: a short settle is all it
    // takes on loopback, proved by a message the test sends through.
    HostProcess probe;
    // The object's address keeps the topics of subscribers that exist together apart, so one does
    // not take another's probe for its own.
    const QString topic = QStringLiteral("probe/") + QString::number(quintptr(this));
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        probe.start(QStringLiteral("mosquitto_pub"),
                    {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     m_process.arguments().at(3), QStringLiteral("-u"),
                     QString::fromLatin1(Broker::User), QStringLiteral("-P"),
                     QString::fromLatin1(Broker::Password), QStringLiteral("-t"), topic,
                     QStringLiteral("-m"), QStringLiteral("x")});
        probe.waitForFinished(5000);
        // Waiting runs the event loop, which delivers output to ReadLines. A probe sent before the
        // subscription stood is not retained and is lost, hence the repeat. Probes that arrive
        // stay in messages.
        if (QTest::qWaitFor([&] { return Has(topic); }, 300))
            return true;
    }
    return false;
}

// With QoS 1 mosquitto_pub waits for the broker's acknowledgement before it exits normally. The
// payload has to be valid UTF-8 text, because it travels as a command-line argument.
bool Publish(quint16 port, const QString &topic, const QByteArray &payload, bool retain)
{
    QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::number(port), QStringLiteral("-u"), QString::fromLatin1(Broker::User),
                     QStringLiteral("-P"), QString::fromLatin1(Broker::Password),
                     QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"), topic,
                     QStringLiteral("-m"), QString::fromUtf8(payload)};
    if (retain)
        args << QStringLiteral("-r");
    HostProcess p;
    p.start(QStringLiteral("mosquitto_pub"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void Subscriber::ReadLines()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end;
    // Output arrives in arbitrary chunks: after "1 a/b 68" nothing is taken, and once "69\n"
    // follows, the line yields a retained message on a/b with payload "hi". An unfinished tail
    // waits in m_buffer.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 2)
            continue;
        Received r;
        r.retained = parts.at(0) == "1";
        r.topic = QString::fromUtf8(parts.at(1));
        r.payload = parts.size() > 2 ? QByteArray::fromHex(parts.at(2)) : QByteArray();
        messages << r;
    }
}

QList<Received> Subscriber::On(const QString &topic) const
{
    QList<Received> out;
    for (const Received &r : messages)
        if (r.topic == topic)
            out << r;
    return out;
}

QByteArray Subscriber::Last(const QString &topic) const
{
    const QList<Received> on = On(topic);
    // A message with an empty payload looks much the same as no message here; Has tells them
    // apart.
    return on.isEmpty() ? QByteArray() : on.constLast().payload;
}

} // namespace TestSupport
