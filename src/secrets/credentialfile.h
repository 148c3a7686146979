// Secrets for a recorder on a server without an unlocked desktop keyring: a
// file of "entry=secret" lines, the entries named as in the keyring
// (DeviceTokenKey, BrokerPasswordKey). systemd hands it over as the
// credential "wattwacht-secrets" (LoadCredential=, in the folder
// $CREDENTIALS_DIRECTORY names); otherwise the integrations file names it
// ([secrets] file=...). A file that anyone but its owner may read or change
// is refused.
#pragma once

#include <QHash>
#include <QString>

namespace Secrets {

inline constexpr char CredentialName[] = "wattwacht-secrets";
inline constexpr char CredentialsDirectoryVariable[] = "CREDENTIALS_DIRECTORY";

enum class CredentialProblem {
    None,
    Missing,      // named, but not there
    OpenToOthers, // others than the owner may read or change it
    Unreadable,
};

struct CredentialFile
{
    QString path; // empty: none named
    CredentialProblem problem = CredentialProblem::None;
    QHash<QString, QString> entries;
};

// The recorder's credential file: systemd's credential when there is one,
// else the file the integrations file names (a relative name is taken from
// the integrations file's folder); empty when neither.
QString CredentialFilePath(const QString &integrationsFile);

// Reads it. Blank lines and lines starting with "#" are skipped; blanks
// around an entry's name and its secret are dropped.
CredentialFile ReadCredentialFile(const QString &path);

// What is wrong with it, in Dutch; empty when nothing is.
QString CredentialProblemText(const CredentialFile &file);

} // namespace Secrets
