// The stored form of user passwords against hashlib's vectors, the comparison of
// hashes, the complex-password rule and the rights names.
#include "hash_vectors.h"

#include <UserStore.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cctype>

using namespace kuv::dbusers;

namespace {

TEST(UserPasswords, StoredFormMatchesTheReference) {
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    for (const hash_vectors::Vector& v : hash_vectors::kVectors) {
        const QString password = QString::fromUtf16(v.password);
        const QString hash = HashPassword(password);
        SCOPED_TRACE(v.stored);
        EXPECT_EQ(hash, QString::fromLatin1(v.stored));
        EXPECT_TRUE(form.match(hash).hasMatch());
        // Salted and hashed as UTF-16LE: never the MD5 of the password's own bytes.
        EXPECT_NE(hash, QString::fromLatin1(v.plainMd5));
    }
    EXPECT_EQ(QString::fromUtf16(kPasswordSalt).size(), 21);
}

TEST(UserPasswords, HashesCompareAsWholeTexts) {
    const QString h = HashPassword(QStringLiteral("Secret1!"));
    QString first = h, last = h;
    first[0] = first[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    last[31] = last[31] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    struct Case {
        QString a, b;
        bool equal;
    } cases[] = {
        {h, h, true},
        {h, first, false},
        {h, last, false},
        {h, h.left(31), false},
        {h, h + QLatin1Char('0'), false},
        {h, h.toUpper(), h == h.toUpper()},   // case-sensitive
        {QString(), QString(), true},
        {QString(), h, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashesEqual(c.a, c.b), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(HashesEqual(c.b, c.a), c.equal);
    }
}

TEST(UserPasswords, ComplexPasswordTable) {
    struct Case {
        const char16_t* password;
        bool complex;
    } cases[] = {
        {u"Abcdef1!x", true},      // nine characters of all four kinds
        {u"abcdef12", false},      // lower-case and digits only
        {u"Ab1!", false},          // too short whatever it holds
        {u"Ab1!xyz", false},       // seven code units
        {u"ABCDEFG1", false},      // upper-case and digits
        {u"ABCDEFg1", true},       // upper, lower, digit
        {u"abcdefg!1", true},      // lower, punctuation, digit
        {u"abc$defgh", false},     // lower and a symbol: two kinds
        {u"ABC$def1", true},       // a symbol counts as punctuation
        {u"Abc defgh", false},     // a blank is no kind
        {u"Пароль12", true},       // Cyrillic upper and lower case
        {u"пароль!!", false},      // Cyrillic lower case and punctuation
        {u"ПАРОЛЬ«»", false},      // upper case and (Unicode) punctuation
        {u"ПАРОЛЬ«1", true},
        {u"\U0001F600\U0001F600Ab1", false},   // seven code units
        {u"\U0001F600\U0001F600Abc1", true},   // eight code units; the emoji is a symbol
        {u"１２３４abcd", false},  // full-width digits are digits: lower and digit only
        {u"１２３４abcD", true},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsComplexPassword(QString::fromUtf16(c.password)), c.complex) << QString::fromUtf16(c.password).toStdString();
}

// In ASCII the kinds are those of the C library in the C locale.
TEST(UserPasswords, AsciiKindsAreTheCLibrarys) {
    for (int c = 0x20; c < 0x7F; ++c) {
        // Upper and lower case are there already: the character makes the third kind or nothing.
        const QString password = QStringLiteral("Aa") + QString(6, QChar(c));
        const bool third = std::isdigit(c) || std::ispunct(c);
        EXPECT_EQ(IsComplexPassword(password), third) << "character " << c;
        // Digits and one more kind: two kinds at most, never complex.
        EXPECT_FALSE(IsComplexPassword(QStringLiteral("11") + QString(6, QChar(c)))) << "character " << c;
    }
}

TEST(UserPasswords, RefusedHashesAndRights) {
    EXPECT_TRUE(IsRefusedHash(QString()));
    EXPECT_TRUE(IsRefusedHash(HashPassword(QString())));
    EXPECT_FALSE(IsRefusedHash(HashPassword(QStringLiteral("x"))));
    const auto& names = RightsNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.at(0), QStringLiteral("Нет"));
    EXPECT_EQ(names.at(1), QStringLiteral("Квитирование"));
    EXPECT_EQ(names.at(2), QStringLiteral("Администрирование"));
    EXPECT_EQ(RightsName(-1), QString());
    const UserRecord pseudo = CUserStore::PseudoUser();
    EXPECT_EQ(pseudo.id, 0);
    EXPECT_EQ(pseudo.name, QStringLiteral("Незарегистрированный"));
    EXPECT_EQ(pseudo.group, QStringLiteral("Не задана"));
    EXPECT_TRUE(pseudo.hash.isEmpty());
}

} // namespace
