/*
 * Holds the rules for talking to a device over HTTPS: which certificate name belongs to it, which
 * CA may have signed it, which URL and headers a request gets, and how a refusal is worded. The
 * functions keep no state of their own apart from constant tables and the CA certificates, which
 * are cached after the first use. TlsConfiguration builds on TrustedCas; once the handshake
 * reports errors, RefusingErrors picks out those that count and CertificateRefusal turns errors
 * into one Dutch sentence.
 */
#include "apiv2/deviceaccess.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSslCertificate>

#include <utility>

namespace SecondApi {

namespace {

// The pattern in SerialOfCertificateName spells this prefix out again, so the two must change
// together.
const QLatin1String kNamePrefix("appliance/");

struct TypeName
{
    const char *productType;
    const char *certificateType;
};

// Several product types share a certificate type, so a product type cannot be found back from a
// certificate name. The name pattern below accepts only lower-case letters and digits as a type.
constexpr TypeName kTypes[] = {
    {"HWE-P1", "p1dongle"},     {"HWE-SKT", "energysocket"}, {"HWE-KWH1", "energymeter"},
    {"HWE-KWH3", "energymeter"}, {"SDM230-wifi", "energymeter"}, {"SDM630-wifi", "energymeter"},
    {"HWE-WTR", "watermeter"},  {"HWE-DSP", "display"},       {"HWE-BAT", "battery"},
};

QList<QSslCertificate> ReadPem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

} // namespace

QString CertificateType(const QString &productType)
{
    for (const TypeName &t : kTypes) {
        if (productType.compare(QLatin1String(t.productType), Qt::CaseInsensitive) == 0)
            return QLatin1String(t.certificateType);
    }
    return {};
}

QString CertificateName(const QString &productType, const QString &serial)
{
    const QString type = CertificateType(productType);
    if (type.isEmpty() || serial.isEmpty())
        return {};
    return kNamePrefix + type + u'/' + serial.toLower();
}

QString SerialOfCertificateName(const QString &name)
{
    // The serial must be 1 to 32 hex digits. It is returned in the case it was written in, so
    // callers that compare it lower it first.
    static const QRegularExpression form(QStringLiteral("^appliance/[a-z0-9]+/([0-9a-fA-F]{1,32})$"));
    const QRegularExpressionMatch m = form.match(name);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString SecondApiUrl(const QString &firstApiUrl)
{
    // Only a numeric address over plain http matches. The port is captured but not carried over,
    // so the result uses the default port of https.
    static const QRegularExpression form(QStringLiteral("^http://([0-9.]+)(:[0-9]+)?/(.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(firstApiUrl);
    if (!m.hasMatch())
        return {};
    static const QHash<QString, QString> paths{
        {QStringLiteral("api"), QStringLiteral("api")},
        {QStringLiteral("api/v1/data"), QStringLiteral("api/measurement")},
        {QStringLiteral("api/v1/system"), QStringLiteral("api/system")},
        {QStringLiteral("api/v1/telegram"), QStringLiteral("api/telegram")},
        {QStringLiteral("api/v1/identify"), QStringLiteral("api/system/identify")},
    };
    const QString path = m.captured(3);
    const auto it = paths.constFind(path);
    // Paths of the second API itself pass as they are.
    const QString mapped = it != paths.constEnd() ? *it : (path.startsWith(QLatin1String("api/v1")) ? QString() : path);
    // Empty for a first API path without a row above, such as "api/v1/state", and for an empty
    // path. A path like "api/batteries" is in neither group and is kept.
    if (mapped.isEmpty())
        return {};
    return QStringLiteral("https://") + m.captured(1) + u'/' + mapped;
}

QList<QSslCertificate> TrustedCas()
{
    const QString test = qEnvironmentVariable(TestCaVariable);
    if (!test.isEmpty()) {
        // Parsed again only when the file changed: every request's
        // connection asks.
        static QMutex lock;
        static QByteArray pem;
        static QList<QSslCertificate> cas;
        QFile file(test);
        // An unreadable file counts as empty and yields no certificates, so no device chain can
        // then be verified; it does not fall back to the built-in CA.
        const QByteArray now = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // The file is read before the lock is taken, so threads wait only for the comparison and
        // the parsing. The returned copy is made before the locker goes, so no thread copies the
        // list while another replaces it.
        const QMutexLocker locker(&lock);
        if (now != pem || cas.isEmpty()) {
            cas = QSslCertificate::fromData(now, QSsl::Pem);
            pem = now;
        }
        return cas;
    }
    // Read once per run, at the first call that gets here; the initialisation of a local static is
    // thread-safe.
    static const QList<QSslCertificate> maker = ReadPem(QStringLiteral(":/apiv2/homewizard-ca-cert.pem"));
    return maker;
}

QSslConfiguration TlsConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Only the maker's CA: the system's certificates play no part, and
    // nothing is fetched on demand.
    config.setCaCertificates(TrustedCas());
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    return config;
}

QList<QPair<QByteArray, QByteArray>> RequestHeaders(const TAccess &access)
{
    QList<QPair<QByteArray, QByteArray>> headers{{QByteArray(VersionHeader), QByteArray(Version)}};
    if (!access.token.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + access.token.toLatin1()});
    return headers;
}

// Keeps the order of the errors. An empty result means that the name was the only complaint, or
// that there was none.
QList<QSslError> RefusingErrors(const QList<QSslError> &errors)
{
    QList<QSslError> left;
    for (const QSslError &e : errors) {
        if (e.error() != QSslError::HostNameMismatch)
            left << e;
    }
    return left;
}

// The first pass looks for a reason that says most to the user, the second for a chain that does
// not lead to the CA. So a self-signed error followed by an expired one is worded as expired.
// Within a pass the first match in the list wins.
QString CertificateRefusal(const QList<QSslError> &errors)
{
    const QString lead = QStringLiteral("Certificaat van het apparaat geweigerd: ");
    for (const QSslError &e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
            return lead + QStringLiteral("het is verlopen.");
        case QSslError::CertificateNotYetValid:
            return lead + QStringLiteral("het is nog niet geldig.");
        case QSslError::HostNameMismatch:
            return lead + QStringLiteral("het hoort bij een ander apparaat (naam %1).")
                              .arg(e.certificate().subjectInfo(QSslCertificate::CommonName).value(0));
        default:
            break;
        }
    }
    for (const QSslError &e : errors) {
        switch (e.error()) {
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::CertificateSignatureFailed:
        case QSslError::CertificateUntrusted:
            return lead + QStringLiteral("het is niet ondertekend door HomeWizard.");
        default:
            break;
        }
    }
    // Neither pass matched: Qt's own text for the first error is used, and an empty list still
    // gives a full sentence.
    return lead + (errors.isEmpty() ? QStringLiteral("onbekende fout.") : errors.first().errorString());
}

QString NameRefusal(const QString &name)
{
    return QStringLiteral("Certificaat van het apparaat geweigerd: de naam %1 is geen HomeWizard-apparaat.")
        .arg(name.isEmpty() ? QStringLiteral("(leeg)") : name);
}

} // namespace SecondApi
