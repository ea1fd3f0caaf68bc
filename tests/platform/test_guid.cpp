/*
 * Checks the conversion of Guids to and from their braced text form, and how new ones are made.
 * Text goes in through two parsers, one for QString and one for UTF-8, which must refuse the same
 * input with the same code. A refused text must leave the target as it was.
 */
#include <kuv/guid.h>

#include <gtest/gtest.h>

using namespace kuv;

TEST(Guid, TextRoundTripIsUpperCaseWithBraces) {
    for (int i = 0; i < 100; ++i) {
        Guid g = Guid::create();
        QString s = g.toString();
        // 32 hex digits, 4 hyphens and 2 braces.
        ASSERT_EQ(s.size(), 38);
        EXPECT_EQ(s, s.toUpper());
        Guid back;
        ASSERT_EQ(Guid::fromString(s, &back), S_OK);
        EXPECT_EQ(back, g);
        ASSERT_EQ(Guid::fromString(s.toLower(), &back), S_OK) << "parsing is case-insensitive";
        EXPECT_EQ(back, g);
    }
}

// The first three groups of the text are numbers; the last two fill data4 byte by byte from left
// to right, so 88 comes first and FF last.
TEST(Guid, FieldsLandWhereTheTextPutsThem) {
    Guid g;
    ASSERT_EQ(Guid::fromString(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"), &g), S_OK);
    EXPECT_EQ(g.data1, 0x00112233u);
    EXPECT_EQ(g.data2, 0x4455);
    EXPECT_EQ(g.data3, 0x6677);
    EXPECT_EQ(g.data4[0], 0x88);
    EXPECT_EQ(g.data4[7], 0xFF);
    EXPECT_EQ(Guid().toString(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
}

TEST(Guid, ParseErrorsLeaveTheTargetUntouched) {
    // The last two entries take 38 bytes in UTF-8, as many as a good text, so counting bytes is
    // not enough to refuse them; each character has to be checked.
    const char* bad[] = {
        "", "{}", "00112233-4455-6677-8899-AABBCCDDEEFF",            // no braces
        "{00112233-4455-6677-8899-AABBCCDDEEF}",                     // short
        "{00112233-4455-6677-8899-AABBCCDDEEFFF}",                   // long
        "{0011223G-4455-6677-8899-AABBCCDDEEFF}",                    // not hex
        "{00112233+4455-6677-8899-AABBCCDDEEFF}",                    // wrong separator
        "(00112233-4455-6677-8899-AABBCCDDEEFF)",
        " {00112233-4455-6677-8899-AABBCCDDEEFF}",
        "{00112233-4455-6677-8899-AABBCCDDEE\xD0\x81}",            // a letter beyond ASCII: 38 characters
        "{00112233-4455-6677-8899-AABBCCDDE\xEF\xBC\xA6}",        // a full-width F
    };
    // A fresh Guid rather than a zero one, so a parser that cleared its target on failure would be
    // caught.
    Guid keep = Guid::create();
    for (const char* t : bad) {
        Guid g = keep;
        EXPECT_EQ(Guid::fromString(QString::fromUtf8(t), &g), CO_E_CLASSSTRING) << t;
        EXPECT_EQ(g, keep) << t;
        EXPECT_EQ(Guid::fromUtf8(t, &g), CO_E_CLASSSTRING) << t;
        EXPECT_EQ(g, keep) << t;
    }
    Guid g;
    ASSERT_EQ(Guid::fromUtf8("{00112233-4455-6677-8899-aabbccddeeff}", &g), S_OK);
    EXPECT_EQ(g.toString(), QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
}

TEST(Guid, CreatedGuidsDifferAndCarryVersion4) {
    Guid a = Guid::create(), b = Guid::create();
    EXPECT_NE(a, b);
    // The top four bits of data3 hold the version. The top two bits of data4[0] hold the variant
    // and must be 10, which the mask 0xC0 leaves as 0x80.
    EXPECT_EQ(a.data3 >> 12, 4);
    EXPECT_EQ(a.data4[0] & 0xC0, 0x80);
}
