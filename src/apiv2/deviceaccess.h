// How the program reaches a device on the second API: HTTPS that trusts the
// maker's CA alone and wants the certificate's host name in the device's
// form, the headers every request carries, and the Dutch notices for a
// certificate that does not pass.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

namespace SecondApi {

constexpr quint16 Port = 443;
constexpr const char *VersionHeader = "X-Api-Version";
constexpr const char *Version = "2";

// For tests only: a PEM file whose CA replaces the built-in one, so that a
// simulated device with a throwaway certificate can be reached.
constexpr const char *TestCaVariable = "WATTWACHT_TEST_DEVICE_CA";

// The certificate's host-name type of a product type ("p1dongle" for
// HWE-P1, ...); empty when the type is unknown.
QString CertificateType(const QString &productType);
// "appliance/<type>/<serial>", the serial in lower case; empty when the
// product type is unknown or the serial is empty.
QString CertificateName(const QString &productType, const QString &serial);
// The serial out of a name of that form; empty when the name has another form.
QString SerialOfCertificateName(const QString &name);

// The CA certificates a device's chain must lead to: the maker's, built in
// (or the test one, see TestCaVariable). Never the system's.
QList<QSslCertificate> TrustedCas();

// TLS settings for a device: only the trusted CAs, peer verification on.
QSslConfiguration TlsConfiguration();

// The second API's URL for a request the program words in the first API's
// terms ("HTTP://10.0.0.5/api/v1/data" gives "https://10.0.0.5/api/measurement");
// empty for one the second API has no counterpart of.
QString SecondApiUrl(const QString &firstApiUrl);

// What a device needs besides its address.
struct TAccess
{
    QString peerName; // "appliance/p1dongle/5c2faf123456"; empty: any device name
    QString token;    // empty: no Authorization header (pairing)
    bool valid() const { return !peerName.isEmpty() || !token.isEmpty(); }
};

// The headers of every request: the version, and the token when there is one.
QList<QPair<QByteArray, QByteArray>> RequestHeaders(const TAccess &access);

// Why the device's certificate was refused, in Dutch, for the user. The
// errors as the TLS handshake reported them.
QString CertificateRefusal(const QList<QSslError> &errors);

// Of the handshake's complaints, those that refuse the device: every one
// but the host-name mismatch. Qt cannot match the devices' names
// ("appliance/<type>/<serial>" is no host name), so that one always comes;
// the caller ignores it alone (ignoreSslErrors with the list it was handed)
// and checks the certificate's name itself once the handshake is done,
// before anything is sent.
QList<QSslError> RefusingErrors(const QList<QSslError> &errors);

// A name whose host part does not have the device form.
QString NameRefusal(const QString &name);

} // namespace SecondApi
