/*
 * Drives the openssl program to make two CAs on construction and a device certificate for each
 * later request. All files lie in one temporary folder under names relative to it. The first
 * failure is kept as the error text, which also decides isValid().
 */
#include "testcertificates.h"

#include "hostprocess.h"

#include <QFile>

namespace TestSupport {

namespace {

constexpr int ProcessTimeoutMs = 30000;

QByteArray ReadAll(const QString &path)
{
    // A file that cannot be read gives no bytes, which callers meet as an empty certificate list
    // or a null key.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "/" inside a value of openssl's -subj has to be escaped.
QString SubjectOf(const QString &commonName)
{
    QString escaped = commonName;
    // "appliance/p1dongle" becomes "/CN=appliance\/p1dongle"; a bare slash would begin a new field
    // of the subject. No shell is involved, so nothing else needs quoting.
    escaped.replace(u'/', QStringLiteral("\\/"));
    return QStringLiteral("/CN=") + escaped;
}

} // namespace

TTestCertificates::TTestCertificates()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    if (!makeCa(QStringLiteral("ca"), QStringLiteral("/CN=Test Appliance CA"))
        || !makeCa(QStringLiteral("otherca"), QStringLiteral("/CN=Some Other CA")))
        return;
}

bool TTestCertificates::run(const QStringList &arguments)
{
    HostProcess process;
    // Under Wine only this folder is translated for the host, so the arguments name files relative
    // to it.
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // The wait also says false when openssl could not be started. The merged output then explains
    // the failure in the error text.
    if (!process.waitForFinished(ProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

// -x509 makes the certificate self-signed in one step, and -nodes leaves the key without a
// passphrase, which openssl would otherwise ask for.
bool TTestCertificates::makeCa(const QString &name, const QString &subject)
{
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                name + QStringLiteral(".pem"), QStringLiteral("-subj"), subject, QStringLiteral("-days"),
                QStringLiteral("3650")});
}

QString TTestCertificates::caFile() const
{
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

QString TTestCertificates::otherCaFile() const
{
    return m_dir.filePath(QStringLiteral("otherca.pem"));
}

QSslCertificate TTestCertificates::ca() const
{
    const QList<QSslCertificate> certs = QSslCertificate::fromData(ReadAll(caFile()), QSsl::Pem);
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QSslConfiguration TTestCertificates::serverConfiguration(const QString &commonName, Signer signer, bool expired,
                                                         QString *certFile, QString *keyFile)
{
    // An error stays: after one failed request, later ones give an empty configuration too.
    if (!isValid())
        return {};
    // The number keeps file names and serial numbers apart: the first certificate is device1 with
    // serial 1001, the second device2 with 1002.
    const QString base = QStringLiteral("device%1").arg(++m_serial);
    const QString ca = signer == Signer::TestCa ? QStringLiteral("ca") : QStringLiteral("otherca");
    // First a new key and a signing request, then the chosen CA signs the request. With -1 days
    // the end date lies a day before the start.
    if (!run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
              QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
              base + QStringLiteral(".key"), QStringLiteral("-out"), base + QStringLiteral(".csr"),
              QStringLiteral("-subj"), SubjectOf(commonName)})
        || !run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), base + QStringLiteral(".csr"),
                 QStringLiteral("-CA"), ca + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
                 ca + QStringLiteral(".key"), QStringLiteral("-set_serial"), QString::number(1000 + m_serial),
                 QStringLiteral("-days"), expired ? QStringLiteral("-1") : QStringLiteral("365"),
                 QStringLiteral("-out"), base + QStringLiteral(".pem")}))
        return {};
    const QList<QSslCertificate> certs =
        QSslCertificate::fromData(ReadAll(m_dir.filePath(base + QStringLiteral(".pem"))), QSsl::Pem);
    // The algorithm has to match the key made above; as another kind it would not load.
    const QSslKey key(ReadAll(m_dir.filePath(base + QStringLiteral(".key"))), QSsl::Ec, QSsl::Pem);
    if (certs.isEmpty() || key.isNull()) {
        m_error = QStringLiteral("cannot read the certificate made for ") + commonName;
        return {};
    }
    // The files last only as long as this object.
    if (certFile)
        *certFile = m_dir.filePath(base + QStringLiteral(".pem"));
    if (keyFile)
        *keyFile = m_dir.filePath(base + QStringLiteral(".key"));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(certs);
    config.setPrivateKey(key);
    // A server set up this way asks its clients for no certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

} // namespace TestSupport
