// Secrets kept in a protected form: read back by this user, refused when changed,
// and old clear values still taken.
#include <SecretText.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace kuv;

namespace {

// The path is built from the environment on every call, so XDG_CONFIG_HOME has to be set for the
// test process; unset, it becomes /kuvview/secret.key at the file system root.
QString keyFile() { return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/kuvview/secret.key"); }

} // namespace

TEST(SecretText, ProtectedSecretsOpenAndNeverShowTheClearText) {
    // Short ASCII, text outside Latin-1 and 300 characters, so both the character encoding and
    // longer input go through the round trip.
    for (const QString& s : {QStringLiteral("pw"), QStringLiteral("Пароль на запись 2"), QString(300, u'x')}) {
        const QString token = protectSecret(s);
        ASSERT_TRUE(isProtectedSecret(token)) << token.toStdString();
        EXPECT_FALSE(token.contains(s));
        EXPECT_NE(protectSecret(s), token) << "a fresh nonce every time";
        // Starts false, so the check below passes only if the call itself reports success.
        bool ok = false;
        EXPECT_EQ(unprotectSecret(token, &ok), s);
        EXPECT_TRUE(ok);
    }
    // An empty secret gets no token, which keeps "not set" distinguishable from a protected value.
    EXPECT_TRUE(protectSecret(QString()).isEmpty());
    // The key was made for this user only.
    const QFileInfo key(keyFile());
    ASSERT_TRUE(key.exists());
    // The key exists by now because protectSecret above needed it.
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST(SecretText, ClearValuesAreTakenAndChangedTokensRefused) {
    bool ok = false;
    EXPECT_EQ(unprotectSecret(QStringLiteral("old clear"), &ok), QStringLiteral("old clear"));
    EXPECT_TRUE(ok);
    const QString token = protectSecret(QStringLiteral("secret"));
    QString changed = token;
    // Index 24 lies past the 11 characters of the "kuvsecret1:" prefix. Choosing between A and B
    // guarantees a real change whatever character stood there.
    changed[24] = changed[24] == u'A' ? u'B' : u'A';   // a character of the ciphertext, not of the padding
    // The further cases are a cut tail, the bare prefix, invalid base64, and valid base64 of just
    // 3 bytes.
    const QString cases[] = {changed, token.left(token.size() - 8), QStringLiteral("kuvsecret1:"),
                             QStringLiteral("kuvsecret1:!!!not base64!!!"), QStringLiteral("kuvsecret1:AAAA")};
    for (const QString& c : cases) {
        // Preset to true, so a refusal that forgets to write the flag is caught.
        ok = true;
        EXPECT_TRUE(unprotectSecret(c, &ok).isEmpty()) << c.toStdString();
        EXPECT_FALSE(ok) << c.toStdString();
    }
}

TEST(SecretText, ASecretPropertyStoresOnlyTheProtectedForm) {
    SecretProperty p;
    p.set(QStringLiteral("clear from an old project"));
    EXPECT_EQ(p.clear(), QStringLiteral("clear from an old project"));
    EXPECT_TRUE(isProtectedSecret(p.stored()));
    SecretProperty q;
    q.set(p.stored());
    EXPECT_EQ(q.clear(), p.clear());
    // Protecting the same text again would give a different token, so equality shows that set kept
    // the given one.
    EXPECT_EQ(q.stored(), p.stored()) << "a token read is written back as read";
    // A token of another key stays as it is, so saving the project loses nothing.
    QString foreign = p.stored();
    foreign[20] = foreign[20] == u'A' ? u'B' : u'A';
    // q still holds a readable secret here; the empty result below shows that it does not survive
    // an unreadable token.
    q.set(foreign);
    EXPECT_TRUE(q.clear().isEmpty());
    EXPECT_EQ(q.stored(), foreign);
    q.set(QString());
    EXPECT_TRUE(q.stored().isEmpty());
}

TEST(SecretText, AKeyOthersCanReadIsNotUsed) {
    // The tests above create the key through protectSecret, so in a shared process this one is
    // skipped.
    if (QFile::exists(keyFile())) GTEST_SKIP() << "the key of this process exists already (run the test on its own)";
    QDir().mkpath(QFileInfo(keyFile()).absolutePath());
    QFile f(keyFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is the accepted 32 bytes, which leaves the file mode as the reason for the
    // refusal.
    f.write(QByteArray(32, 'k'));
    f.close();
    ::chmod(QFile::encodeName(keyFile()).constData(), 0644);
    // The refusal yields an empty string, not the clear text, so a caller cannot store the secret
    // unprotected by mistake.
    EXPECT_TRUE(protectSecret(QStringLiteral("pw")).isEmpty());
    EXPECT_EQ(QFileInfo(keyFile()).size(), 32) << "the file is left alone";
}
