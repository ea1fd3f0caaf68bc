#pragma once
// Secrets a project keeps (the passwords of documents and logins) in a
// protected form, never in the clear: "kuvsecret1:" and the base64 of a 12-byte
// nonce, the AES-256-GCM ciphertext and its 16-byte tag, under a key of this
// user ($XDG_CONFIG_HOME/kuvview/secret.key: 32 random bytes, owner only, made
// on first use). A text without the prefix is an old clear value and is taken
// as it is.
#include <QString>

#include <optional>

namespace kuv {

// The protected form; empty for an empty secret, and empty (with a warning)
// when no key can be had.
QString protectSecret(const QString& clear);
// The clear secret. A token this user's key does not open gives the empty
// text and *ok false; a clear value is returned unchanged.
QString unprotectSecret(const QString& stored, bool* ok = nullptr);
bool isProtectedSecret(const QString& text);
// Where this user's key is: $XDG_CONFIG_HOME/kuvview/secret.key (~/.config without it).
QString secretKeyPath();

// A secret property: the clear text for the program, the protected form for the project.
class SecretProperty {
public:
    // What the project stores.
    const QString& stored() const { return m_stored; }
    const QString& clear() const { return m_clear; }
    // From the project or the user: a token is opened, a clear text protected.
    // A token that does not open is kept as it is, so it is written back unchanged.
    void set(const QString& text);

private:
    QString m_clear;
    QString m_stored;
};

// A secret in a property exchange under its project name: saving writes the
// protected form, loading takes either form (an old clear value is protected
// at once), resetting empties it.
template <class Exchange>
void exchangeSecret(Exchange& px, const QString& name, SecretProperty& secret) {
    QString stored = secret.stored();
    px.exchange(name, stored, std::optional<QString>(QString()));
    if (!px.isSaving()) secret.set(stored);
}

} // namespace kuv
