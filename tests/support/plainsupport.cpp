/*
 * Locates and reads the recorded replies, finds a loopback port and fits number texts to the
 * locale.
 */
#include "plainsupport.h"

#include <QFile>
#include <QLocale>
#include <QTcpServer>

namespace TestSupport {

quint16 FreePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The server closes on return, so nothing holds the port for the caller.
    return server.serverPort();
}

QString FixtureDir()
{
    const QByteArray env = qgetenv("WW_FIXTURES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(WW_TEST_FIXTURES);
}

QByteArray Fixture(const QString &type, const QString &file)
{
    QFile f(FixtureDir() + QLatin1Char('/') + type + QLatin1Char('/') + file);
    // A missing file ends the whole test program, so callers need no check.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s/%s", qPrintable(type), qPrintable(file));
    return f.readAll();
}

QByteArray FixtureV2(const QString &type, const QString &file)
{
    // Leads out of the v1 folder: "HWE-P1" is looked up as "../fixtures-v2/HWE-P1".
    return Fixture(QStringLiteral("../fixtures-v2/") + type, file);
}

bool CommaLocale()
{
    return QLocale().decimalPoint() == QStringLiteral(",");
}

QString Loc(const QString &text)
{
    QString t = text;
    if (CommaLocale())
        t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

} // namespace TestSupport
