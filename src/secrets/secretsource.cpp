/*
 * Puts two stores behind one read: entries parsed once in the constructor, so later changes to the
 * file go unseen, and a Keyring.
 */
#include "secrets/secretsource.h"

namespace Secrets {

SecretSource::SecretSource(const QString &credentialPath, QObject *parent)
    : QObject(parent)
    , m_file(ReadCredentialFile(credentialPath))
{
}

SecretSource::~SecretSource() = default;

void SecretSource::read(const QString &key, Keyring::ReadDone done)
{
    // A refused or unreadable file has no entries, so its keys fall through to the keyring.
    const auto it = m_file.entries.constFind(key);
    if (it != m_file.entries.constEnd()) {
        if (done)
            done(true, *it);
        return;
    }
    // Made on the first miss, and connected before its first read so that keyringMissing is not
    // lost.
    if (!m_keyring) {
        m_keyring = std::make_unique<Keyring>();
        connect(m_keyring.get(), &Keyring::keyringMissing, this, &SecretSource::keyringNotFound);
    }
    m_keyring->read(key, std::move(done));
}

} // namespace Secrets
