// The script host: one function of a text by name with one text parameter; errors
// in a message box titled "Kuv.Assistant", the caller seeing the empty string.
#include <ScriptHost.h>

#include <gtest/gtest.h>

#include <kuv/msgbox.h>

#include <QRegularExpression>

using namespace kuv;

namespace {

// Each test gets a fresh host, but the message box log and the answerers are global, so SetUp and
// TearDown put them back around every test. The answerer set in SetUp gives each box its default
// answer, so an error box is logged and answered without a user.
class ScriptHost : public ::testing::Test {
protected:
    void SetUp() override {
        clearMessageBoxLog();
        setMessageBoxAnswerer([](const MessageBoxRequest& r) { return messageBoxDefaultAnswer(r.type); });
    }
    void TearDown() override {
        // An answerer set by a test may capture that test's locals by reference, so leaving it
        // installed would let a later test call into dead variables.
        setMessageBoxAnswerer(nullptr);
        setInputBoxAnswerer(nullptr);
    }
    // The message boxes shown since the last call (input boxes left out).
    std::vector<MessageBoxRequest> boxes() {
        // The matches are copied out before the log is cleared. Clearing also drops the input box
        // requests, so each call starts counting from nothing.
        std::vector<MessageBoxRequest> out;
        for (const MessageBoxRequest& r : messageBoxLog())
            if (!r.input) out.push_back(r);
        clearMessageBoxLog();
        return out;
    }
    CScriptHost host;
};

TEST_F(ScriptHost, RunsTheNamedFunctionWithItsParameter) {
    host.m_sCode = QStringLiteral("Function Twice(p)\nTwice = p & p\nEnd Function\n"
                                  "Function Len2(p)\nLen2 = Len(p) * 2\nEnd Function\n");
    EXPECT_EQ(host.RunFunction(QStringLiteral("Twice"), QStringLiteral("ab")).toString(), QStringLiteral("abab"));
    // The lower-case name finds Len2, as VBScript names ignore case. Len counts characters and not
    // UTF-8 bytes: three Cyrillic letters give 3 * 2 = 6, where bytes would give 12.
    EXPECT_EQ(host.RunFunction(QStringLiteral("len2"), QStringLiteral("абв")).toInt(), 6);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ScriptHost, ErrorsAreShownOnceAndTheNextCallWorks) {
    struct Case {
        const char* code;
        const char* function;
        const char* pattern;   // the whole message
    };
    // The line in each pattern counts from 1 within the script text: in the last case "A = 1 / x"
    // follows the header, Dim and x = 0, hence 4. The syntax error pattern fixes the line but
    // leaves the error number and wording open.
    const Case cases[] = {
        // A function the text does not define: the engine gives no source.
        {"Function A(p)\nA = p\nEnd Function\n", "Missing",
         "^Ошибка выполнения сценария:\nВозможно, что при вызове неправильно указано название функции.\n"
         "Вы пытаетесь вызвать функцию- Missing$"},
        // A syntax error found by AddCode.
        {"Function A(p)\nA = (p\nEnd Function\n", "A", "^Error \\(800a[0-9a-f]{4}\\)\\t.+\\t Строка 2$"},
        // A run-time error.
        {"Function A(p)\nDim x\nx = 0\nA = 1 / x\nEnd Function\n", "A",
         "^Error \\(800a000b\\)\\tDivision by zero\\t Строка 4$"},
    };
    for (const Case& c : cases) {
        host.m_sCode = QString::fromUtf8(c.code);
        const Variant r = host.RunFunction(QString::fromUtf8(c.function), QStringLiteral("x"));
        // The type is checked as well as the text, so the result has to be a string variant that
        // is empty.
        EXPECT_EQ(r.vt(), VT_BSTR) << c.code;
        EXPECT_EQ(r.toString(), QString()) << c.code;
        const auto shown = boxes();
        // This must stop the test on a mismatch, because shown[0] is read right after it.
        ASSERT_EQ(shown.size(), 1u) << c.code;
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.pattern)).match(shown[0].text).hasMatch())
            << shown[0].text.toStdString();
        EXPECT_EQ(shown[0].caption, QStringLiteral("Kuv.Assistant"));
        EXPECT_EQ(shown[0].type & MB_TYPEMASK, MB_OK);

        // The same host gets a sound text after each failure, which proves that neither the error
        // nor the busy state carries over.
        host.m_sCode = QStringLiteral("Function A(p)\nA = \"ok \" & p\nEnd Function\n");
        EXPECT_EQ(host.RunFunction(QStringLiteral("A"), QStringLiteral("y")).toString(), QStringLiteral("ok y"));
        EXPECT_TRUE(boxes().empty());
        EXPECT_FALSE(host.busy());
    }
}

TEST_F(ScriptHost, ScriptVariablesDoNotSurviveACall) {
    host.m_sCode = QStringLiteral("Dim n\nFunction Count(p)\nn = n + 1\nCount = n\nEnd Function\n");
    // n starts Empty, so the first call gives 1. A second result of 2 would mean that the script's
    // globals were kept between calls.
    EXPECT_EQ(host.RunFunction(QStringLiteral("Count"), QString()).toInt(), 1);
    EXPECT_EQ(host.RunFunction(QStringLiteral("Count"), QString()).toInt(), 1);
}

TEST_F(ScriptHost, TheInputBoxScriptAsksWithTheTitleAndDefaultAnswer) {
    std::vector<MessageBoxRequest> asked;
    std::optional<QString> answer = QStringLiteral("Новая вкладка");
    // The lambda holds answer by reference, so assigning to it later changes the reply without
    // installing a new answerer.
    setInputBoxAnswerer([&](const MessageBoxRequest& r) {
        asked.push_back(r);
        // A call while the input box is open runs nothing.
        EXPECT_TRUE(host.busy());
        // If this nested call ran the script, it would reach InputBox again and re-enter this
        // lambda, and asked would grow past one.
        EXPECT_EQ(host.RunFunction(QStringLiteral("Initialization"), QStringLiteral("again")).toString(), QString());
        return answer;
    });
    const QString title = QStringLiteral("Название добавляемой вкладки:");
    // No text is assigned in this test; the call relies on the one the constructor puts in
    // m_sCode.
    EXPECT_EQ(host.RunFunction(QStringLiteral("Initialization"), title).toString(), QStringLiteral("Новая вкладка"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, title);
    EXPECT_EQ(asked[0].text, QString());
    EXPECT_EQ(asked[0].defaultText, QStringLiteral("Текст комментария"));

    answer = std::nullopt;   // Cancel
    // Cancel gives the same empty string as an error does; the empty boxes() below tells them
    // apart, since only an error shows a message.
    EXPECT_EQ(host.RunFunction(QStringLiteral("Initialization"), title).toString(), QString());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ScriptHost, TheConstructedTextIsTheInputBoxScript) {
    EXPECT_EQ(host.m_sCode, QStringLiteral("Function Initialization(param)\nDim Input\n"
                                           "Input = InputBox(\"\", param, \"Текст комментария\")\n"
                                           "Initialization = Input\nend Function\n"));
    // Reset has to work on a host that has not run anything yet.
    EXPECT_NO_THROW(host.Reset());
}

} // namespace
