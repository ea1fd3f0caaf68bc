// Windows command lines: the split by CommandLineToArgvW's rules, the quoting
// that the split undoes, and the process's own command line.
#include <kuv/cmdline.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kuv;

namespace {
// Decodes as UTF-8, which the Cyrillic case of the quoting test depends on.
QString q(const char* s) { return QString::fromUtf8(s); }
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items) out << q(s);
    return out;
}
// Brackets make empty and blank-holding arguments visible in a failure message: {"a", ""} prints
// as [a] []. An empty list and a list of one empty string both print as [].
std::string show(const QStringList& l) { return ("[" + l.join(QStringLiteral("] [")) + "]").toStdString(); }
} // namespace

TEST(CommandLineSplit, ArgumentsByTheWindowsRules) {
    struct Case {
        const char* text;
        QStringList args;
    };
    const Case cases[] = {
        // quoting, escaped quotes and backslashes
        {R"(p "a b c" d e)", list({"p", "a b c", "d", "e"})},
        {R"(p "ab\"c" "\\" d)", list({"p", R"(ab"c)", R"(\)", "d"})},
        {R"(p a\\\b d"e f"g h)", list({"p", R"(a\\\b)", "de fg", "h"})},
        {R"(p a\\\"b c d)", list({"p", R"(a\"b)", "c", "d"})},
        {R"(p a\\\\"b c" d e)", list({"p", R"(a\\b c)", "d", "e"})},
        {R"(p C:\dir\ "C:\dir two\\" x)", list({"p", R"(C:\dir\)", R"(C:\dir two\)", "x"})},
        {R"(p "C:\dir\" x)", list({"p", R"(C:\dir" x)"})},
        // two quotes inside quotes: one quote, and the quoting ends
        {R"(p a"b"" c d)", list({"p", R"(ab")", "c", "d"})},
        {R"(p """a""" b)", list({"p", R"("a")", "b"})},
        {R"(p "" x)", list({"p", "", "x"})},
        {R"(p """)", list({"p", R"(")"})},
        {R"(p "open to the end)", list({"p", "open to the end"})},
        // separators: blanks and tabs, trailing ones ignored
        {"p\ta \t b   ", list({"p", "a", "b"})},
        // the program's name: quoted to the next quote, no escapes; else to a blank
        {R"("C:\Program Files\app.exe" -x)", list({R"(C:\Program Files\app.exe)", "-x"})},
        {R"("C:\dir\"tail next)", list({R"(C:\dir\)", "tail", "next"})},
        {R"(prog\"x y)", list({R"(prog\"x)", "y"})},
        {R"("unterminated name)", list({"unterminated name"})},
        {R"("")", list({""})},
        {"  x y", list({"", "x", "y"})},
        {"   ", list({""})},
        {"prog", list({"prog"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects "self": a line of blanks still has a program name, an empty one. The
        // fallback is for a line with nothing in it, checked after the loop.
        const QStringList got = splitCommandLine(q(c.text), QStringLiteral("self"));
        EXPECT_EQ(got, c.args) << show(got);
    }
    EXPECT_EQ(splitCommandLine(QString(), QStringLiteral("self")), QStringList{QStringLiteral("self")})
        << "an empty line names the program";
    EXPECT_EQ(splitCommandLine(QString()), QStringList{currentProgramPath()});
    // Tied to the name of the test executable, so renaming that target breaks this check.
    EXPECT_TRUE(currentProgramPath().endsWith(QStringLiteral("test_platform_cmdline")));
}

TEST(CommandLineSplit, ArgumentsWithoutAProgramNameInFront) {
    struct Case {
        const char* text;
        QStringList args;
    };
    // The first word follows the argument rules, not the program name's.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {R"(a "b c" d)", list({"a", "b c", "d"})},
        {R"("C:\dir\"tail next)", list({R"(C:\dir"tail next)"})},
        {R"(\"q\" x)", list({R"("q")", "x"})},
        {R"(  "" y)", list({"", "y"})},
    };
    // The text "C:\dir\"tail next gives three words in the test above, where the name ends at the
    // next quote. Here the backslash escapes that quote, the quoting runs on to the end, and one
    // argument results.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QStringList got = splitArguments(q(c.text));
        EXPECT_EQ(got, c.args) << show(got);
    }
}

TEST(CommandLineSplit, APathWithABlankAndASwitch) {
    const QStringList got = splitCommandLine(q(R"(/opt/kuv/kuvview "/home/user/my projects/a.kvx" -x)"));
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[1], q("/home/user/my projects/a.kvx"));
    EXPECT_EQ(got[2], q("-x"));
}

TEST(CommandLineQuote, QuotesOnlyWhatNeedsItAndTheSplitGivesItBack) {
    struct Case {
        const char* arg;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {R"(C:\dir\)", R"(C:\dir\)"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {"tab\there", "\"tab\there\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir two\)", R"("C:\dir two\\")"},
        {R"(\\"x)", R"("\\\\\"x")"},
        {"кириллица с пробелом", "\"кириллица с пробелом\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(quoteArgument(q(c.arg)), q(c.quoted));
        // The leading p stands in for the program name, so the quoted text is read by the argument
        // rules.
        EXPECT_EQ(splitCommandLine(q("p ") + quoteArgument(q(c.arg))), (QStringList{q("p"), q(c.arg)}));
    }
    EXPECT_EQ(quoteProgramName(q("/usr/bin/app")), q("/usr/bin/app"));
    EXPECT_EQ(quoteProgramName(q("/opt/my app/run")), q("\"/opt/my app/run\""));
    EXPECT_EQ(quoteProgramName(q(R"(C:\a"b)")), q(R"(C:\a"b)")) << "a name is taken literally up to a blank";
    // The first element is quoted as a program name and the others as arguments. The empty one
    // becomes "" because it would otherwise vanish in the split.
    EXPECT_EQ(joinCommandLine(list({"/opt/my app/run", "-x", "a b", ""})), q(R"("/opt/my app/run" -x "a b" "")"));
}

TEST(CommandLineQuote, RandomArgumentListsSurviveJoinAndSplit) {
    // Letters the rules care about, and a few others.
    const QString alphabet = q(R"(ab \"	\\"x")") + QChar(0x0416);
    // A fixed seed repeats the same lists on every run, so a failing round can be reproduced.
    QRandomGenerator rng(20240523);
    for (int round = 0; round < 3000; ++round) {
        QStringList args;
        // The first argument never holds a quote: a name has no escapes.
        auto word = [&](bool name) {
            QString w;
            // Lengths run from 0 to 6, so empty words turn up too.
            const int len = int(rng.bounded(7));
            for (int i = 0; i < len; ++i) {
                // Backslash and quote are repeated in the alphabet and make up 6 of its 12
                // characters, so runs of backslashes before a quote come up often.
                QChar c = alphabet[int(rng.bounded(int(alphabet.size())))];
                if (name && c == QLatin1Char('"')) c = QLatin1Char('n');
                w += c;
            }
            return w;
        };
        args << word(true);
        // Zero to four arguments follow the name, so a line with the name alone is covered.
        const int n = int(rng.bounded(5));
        for (int i = 0; i < n; ++i) args << word(false);
        const QString line = joinCommandLine(args);
        // An assertion rather than an expectation: the test stops at the first bad list and prints
        // its line instead of failing thousands of times.
        ASSERT_EQ(splitCommandLine(line, q("self")), args) << line.toStdString();
    }
}

TEST(ProcessCommandLine, IsTheProcessArgumentsQuoted) {
    // As the process was started: also the options the test framework took out of argv.
    const QStringList args = processArguments();
    // Must stop the test when it fails, since first() needs a list that is not empty.
    ASSERT_FALSE(args.isEmpty());
    EXPECT_EQ(args.first(), QCoreApplication::arguments().first());
    EXPECT_GE(args.size(), QCoreApplication::arguments().size());
    EXPECT_EQ(processCommandLine(), joinCommandLine(args));
    EXPECT_EQ(splitCommandLine(processCommandLine()), args);
}
