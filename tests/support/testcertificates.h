// Throwaway certificates for the second API's TLS, made with the openssl
// command line in a temporary folder when a test starts: a CA standing in
// for the maker's, another CA, and device certificates signed by them. The
// folder goes when the object does; nothing of it is kept.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

class TTestCertificates
{
public:
    enum class Signer { TestCa, OtherCa };

    TTestCertificates();
    // False (and why in error()) when openssl failed.
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // The stand-in for the maker's CA (its PEM file, and as a certificate).
    QString caFile() const;
    QSslCertificate ca() const;
    QString otherCaFile() const;

    // A device certificate and key with this common name, e.g.
    // "appliance/p1dongle/5c2faf123456"; expired: valid until yesterday.
    // The file names of the PEM certificate and key go into certFile and
    // keyFile when given. An empty configuration when openssl failed.
    QSslConfiguration serverConfiguration(const QString &commonName, Signer signer = Signer::TestCa,
                                          bool expired = false, QString *certFile = nullptr,
                                          QString *keyFile = nullptr);

private:
    bool run(const QStringList &arguments);
    bool makeCa(const QString &name, const QString &subject);

    QTemporaryDir m_dir;
    QString m_error;
    int m_serial = 0;
};

} // namespace TestSupport
