// The array blocks' kept copies and choice lists, without a host.
#include <ArrayCommon.h>

#include <gtest/gtest.h>

#include <vector>

using namespace kuv;

// Checks that array inputs hold their own copy of what was sent, that unusable input empties them,
// and that a choice list is cut from a help string. The sender's buffer is overwritten after each
// first receive, so a kept pointer would show up as a changed value. ChoiceProperty builds its
// list through the same colon and semicolon format that choicesOfHelp() reads, and falls back to
// its default index when a selection fails.
TEST(ArrayCommon, InputKeepsItsOwnBoundedCopy) {
    std::vector<float> sender = {1, 2, 3};
    ArrayInput in;
    in.receive(Address(sender.data()), 3);
    sender[0] = 99;   // the sender reuses its buffer
    ASSERT_EQ(in.count(), 3);
    EXPECT_EQ(in[0], 1.0f);
    EXPECT_NE(in.data(), sender.data());

    struct Case { const char* what; const float* data; std::int32_t count; std::int32_t kept; };
    std::vector<float> big(std::size_t(KUV_MAX_ARRAY) + 10, 1.0f);
    const Case cases[] = {
        {"null", nullptr, 5, 0},
        {"empty", sender.data(), 0, 0},
        {"negative", sender.data(), -4, 0},
        {"oversized", big.data(), KUV_MAX_ARRAY + 10, KUV_MAX_ARRAY},
    };
    for (const Case& c : cases) {
        // Refilled with three elements for each case, so a count of 0 proves that the input
        // dropped its old array instead of just ignoring the new one.
        in.assign(sender.data(), 3);
        in.receive(Address(c.data), c.count);
        EXPECT_EQ(in.count(), c.kept) << c.what;
        EXPECT_EQ(in.empty(), c.kept == 0) << c.what;
        if (c.kept == 0) {
            EXPECT_EQ(in.data(), nullptr) << c.what;
        }
    }
}

TEST(ArrayCommon, StringInputReadsOnlyStringArrays) {
    std::vector<QString> sender = {QStringLiteral("a"), QStringLiteral("б")};
    StringArrayInput in;
    in.receive(Address(sender.data()), 2, ARRAY_STRING);
    sender[1] = QStringLiteral("x");
    ASSERT_EQ(in.count(), 2);
    EXPECT_EQ(in[1], QStringLiteral("б"));
    // Address and count are the same as before; the kind alone empties the input, so float data is
    // not read as QString objects.
    in.receive(Address(sender.data()), 2, ARRAY_FLOAT);
    EXPECT_TRUE(in.empty());
    in.receive(Address(), 2, ARRAY_STRING);
    EXPECT_TRUE(in.empty());
}

TEST(ArrayCommon, ChoicesComeFromTheHelpString) {
    struct Case { const char* help; QStringList choices; };
    const Case cases[] = {
        {"Вариант искомой величины при поиске минимума в массиве:Значение;Индекс в массиве;",
         {QStringLiteral("Значение"), QStringLiteral("Индекс в массиве")}},
        {"Вид замены:Экстремум;Уровень;", {QStringLiteral("Экстремум"), QStringLiteral("Уровень")}},
        {"Без списка", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChoiceProperty::choicesOfHelp(QString::fromUtf8(c.help)), c.choices) << c.help;

    ChoiceProperty p("Тип сортировки:По убыванию;По возрастанию;");
    EXPECT_EQ(p.index(), 0);
    EXPECT_EQ(p.select(QStringLiteral("По возрастанию")), 1);
    EXPECT_EQ(p.text(), QStringLiteral("По возрастанию"));
    EXPECT_EQ(p.select(QStringLiteral("по возрастанию")), 0) << "texts compare exactly";
    EXPECT_EQ(p.text(), QStringLiteral("По убыванию"));
    p.setIndex(7);
    EXPECT_EQ(p.index(), 0);

    ChoiceProperty withDefault("Вариант:А;Б;В;", 2);
    EXPECT_EQ(withDefault.index(), 2);
    withDefault.select(QStringLiteral("А"));
    // Index 0 was selected just before, so the 2 shows that an unknown text goes back to the
    // default, not to the first choice or the current one.
    EXPECT_EQ(withDefault.select(QStringLiteral("неизвестно")), 2);
}
