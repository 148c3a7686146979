// Where the recorder without a window gets its secrets: the credential file
// first (see credentialfile.h), then the desktop keyring, which is asked only
// for what the file does not hold. The window uses the keyring alone.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "secrets/credentialfile.h"
#include "secrets/keyring.h"

namespace Secrets {

class SecretSource : public QObject
{
    Q_OBJECT
public:
    // Reads the credential file at once; an empty path names none.
    explicit SecretSource(const QString &credentialPath, QObject *parent = nullptr);
    ~SecretSource() override;

    // An entry of the credential file is given at once; anything else comes
    // from the keyring, as Keyring::read gives it.
    void read(const QString &key, Keyring::ReadDone done);

    // The credential file in use, or empty.
    QString credentialPath() const
    {
        return m_file.problem == CredentialProblem::None ? m_file.path : QString();
    }
    // What is wrong with the credential file named, in Dutch; empty when
    // nothing is.
    QString problemText() const { return CredentialProblemText(m_file); }
    // True once the keyring was asked and found missing.
    bool keyringMissing() const { return m_keyring && m_keyring->inMemoryOnly(); }

signals:
    // The keyring was asked and is not there (once).
    void keyringNotFound();

private:
    CredentialFile m_file;
    std::unique_ptr<Keyring> m_keyring;
};

} // namespace Secrets
