// The translation dictionary: languages, run-time entries and dictionary files.
#include <KuvDictionary.h>

#include <kuv/settings.h>

#include <test_paths.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <thread>

namespace {

// The folder for dictionaries in the user's data directory, taken from the environment and created
// if it is not there.
QString dictionaryFolder() {
    const QString d = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kuvview/dictionaries");
    QDir().mkpath(d);
    return d;
}

// Replaces the whole file, with a UTF-8 mark unless told otherwise. The file is closed when f goes
// out of scope, so it is complete once the call returns. The ASSERT needs a void function, and a
// failure leaves this helper but not the test that called it.
void writeDictionary(const QString& folder, const QString& file, const QString& text, bool bom = true) {
    QFile f(folder + QLatin1Char('/') + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (bom) f.write("\xEF\xBB\xBF");
    f.write(text.toUtf8());
}

} // namespace

TEST(Dictionary, WithoutAnEntryTheTextStaysAsWritten) {
    kdSetLanguageDst(QStringLiteral("en-US"));
    // The spaces and the line end are part of the check: a text without a translation comes back
    // with them untouched.
    const QString text = QStringLiteral("  Неизвестный текст\n");
    // Start values that no answer would give, so that a miss, answered with 1, is seen to leave
    // both outputs alone.
    int length = -1;
    QString buffer = QStringLiteral("kept");
    EXPECT_EQ(kdTranslate(text, QStringLiteral("KUVVIEW.exe"), &buffer, &length), 1);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(buffer, QStringLiteral("kept"));
    QString out;
    EXPECT_EQ(kdGetResultTranslate(&out, 100), 1) << "no result after a miss";
    EXPECT_EQ(kdTranslateText(text, QStringLiteral("KUVVIEW.exe")), text);
    EXPECT_EQ(kdTranslateText(QString(), QString()), QString());
}

TEST(Dictionary, AnAnswerBelongsToItsSectionAndTextAlone) {
    kdSetLanguageDst(QStringLiteral("en-US"));
    // The unit separator. Joining section and text with it would give A, B and C in the same order
    // for both lookups below, so a key built that way would mix them up.
    const QChar unit(0x1f);
    kdAddTranslation(QStringLiteral("A"), QStringLiteral("B") + unit + QStringLiteral("C"), QStringLiteral("Joined"));
    // Section "A<US>B" with text "C" has no entry; its miss must not answer section "A" with "B<US>C".
    EXPECT_EQ(kdTranslateText(QStringLiteral("C"), QStringLiteral("A") + unit + QStringLiteral("B")), QStringLiteral("C"));
    // Asked after the miss on purpose: a remembered miss under a shared key would now hide the
    // entry.
    EXPECT_EQ(kdTranslateText(QStringLiteral("B") + unit + QStringLiteral("C"), QStringLiteral("A")),
              QStringLiteral("Joined"));
    // Run-time entries outlive a test, so they are removed before the next one.
    kdClearTranslations();
    kdReloadDictionaries();   // the files of the language are read again by the next test
}

TEST(Dictionary, FilesBySectionForTheTargetLanguage) {
    const QString folder = dictionaryFolder();
    // A line holds the text, a tab and the translation, under a section in brackets. A line
    // without a tab gives no entry, a CR before the line end is dropped, and \t, \n and \# stand
    // for a tab, a line break and a # that starts no comment. The file serves en-US although its
    // name has an underscore and other letter case.
    writeDictionary(folder, QStringLiteral("en_us.DIC"),
                    QStringLiteral("# the program's own texts\n"
                                   "[KUVVIEW.exe]\n"
                                   "Строка состояния\tStatus bar\r\n"
                                   "Потеряна связь с юнитом\tConnection to the unit lost\n"
                                   "строка без табуляции\n"
                                   "Две\\tстроки\tTwo\\nlines\n"
                                   "\\#Номер\t#Number\n"
                                   "[kuvsum.ocx]\n"
                                   "Сумма\tSum\n"
                                   "[*]\n"
                                   "Да\tYes\n"));
    // The file for the language without a country, written without a mark. Its different word for
    // the same sum text shows which of the two files answered.
    writeDictionary(folder, QStringLiteral("en.dic"),
                    QStringLiteral("[KuvSum.ocx]\nСумма\tAddition\nВход\tInput\n"), false);
    writeDictionary(folder, QStringLiteral("de.dic"), QStringLiteral("[KUVVIEW.exe]\nДа\tJa\n"));
    kdSetLanguageSrc(QStringLiteral("ru-RU"));
    kdSetLanguageDst(QStringLiteral("en-US"));

    const QString program = QStringLiteral("KUVVIEW.exe");
    // Sections match whatever their letter case. Spaces around a text are left out of the search
    // and put back around the answer: two before and one after in the second case.
    struct {
        const char* text;
        const char* section;
        const char* translation;
    } cases[] = {
        {"Строка состояния", "KUVVIEW.exe", "Status bar"},
        {"  Потеряна связь с юнитом ", "kuvview.EXE", "  Connection to the unit lost "},
        {"Две\tстроки", "KUVVIEW.exe", "Two\nlines"},
        {"#Номер", "KUVVIEW.exe", "#Number"},
        {"Сумма", "KuvSum.ocx", "Sum"},                // the full locale's file wins
        {"Вход", "KuvSum.ocx", "Input"},               // the language's file fills in
        {"Сумма", "KUVVIEW.exe", "Сумма"},             // each section its own
        {"Да", "KuvSum.ocx", "Yes"},                   // [*] for every section
        {"строка без табуляции", "KUVVIEW.exe", "строка без табуляции"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kdTranslateText(QString::fromUtf8(c.text), QString::fromUtf8(c.section)),
                  QString::fromUtf8(c.translation))
            << c.text << " in " << c.section;

    int length = 0;
    // An answer of 2 means that a translation was found and is waiting, with its length in
    // characters: 10 for "Status bar". No buffer is given here, so kdGetResultTranslate fetches
    // it.
    ASSERT_EQ(kdTranslate(QStringLiteral("Строка состояния"), program, nullptr, &length), 2);
    EXPECT_EQ(length, 10);
    QString out;
    // Room for 9 characters is refused, and the result is kept, so the next call with 10 still
    // gets it.
    EXPECT_EQ(kdGetResultTranslate(&out, length - 1), 1) << "too short a buffer";
    ASSERT_EQ(kdGetResultTranslate(&out, length), 0);
    EXPECT_EQ(out, QStringLiteral("Status bar"));
    // The new thread has made no request, so it has no result, though one is still there for the
    // main thread. Joining at once keeps the test's variables alive while it runs.
    std::thread([&] {
        QString other;
        EXPECT_EQ(kdGetResultTranslate(&other, 100), 1) << "the result belongs to the thread that asked";
    }).join();

    kdAddTranslation(QStringLiteral("KUVVIEW.exe"), QStringLiteral("Строка состояния"), QStringLiteral("Status"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Строка состояния"), program), QStringLiteral("Status"))
        << "run-time entries come first";
    // Takes the override away, so that the lookups below are answered from the files.
    kdClearTranslations();

    kdSetLanguageDst(QStringLiteral("de-DE"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Да"), program), QStringLiteral("Ja")) << "another language, other files";
    // Source and target are both Russian now, so the text is its own translation.
    kdSetLanguageDst(QStringLiteral("ru-RU"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Да"), program), QStringLiteral("Да")) << "same language: no files";

    kdSetLanguageDst(QStringLiteral("en-US"));
    // The new contents are on disk, but the entries read earlier still answer, even though the
    // target language was changed twice in between. Only kdReloadDictionaries makes the file
    // count: the old [*] entry gives way to the one in the program's section.
    writeDictionary(folder, QStringLiteral("en_us.DIC"), QStringLiteral("[KUVVIEW.exe]\nДа\tYes, sure\n"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Да"), program), QStringLiteral("Yes")) << "read once";
    kdReloadDictionaries();
    EXPECT_EQ(kdTranslateText(QStringLiteral("Да"), program), QStringLiteral("Yes, sure"));
}

TEST(Dictionary, SourceLanguageAndTheConfiguredFolder) {
    const QString own = kuv::test::tempHome() + QStringLiteral("/own-dictionaries");
    QDir().mkpath(own);
    // The folder set here goes before the standard one, which stays in use behind it.
    kuv::Settings::instance().writeString(QStringLiteral("Kuv\\KuvView\\Dictionary"), QStringLiteral("Folder"), own);
    EXPECT_EQ(kdDictionaryFolders().value(0), own);
    // The @source line changes the source language for the entries after it, so one file can
    // translate from two languages. The section is named again below it.
    writeDictionary(own, QStringLiteral("fr.dic"),
                    QStringLiteral("[A.ocx]\nПуск\tDémarrer\n@source en\n[A.ocx]\nStart\tDémarrer\n"));
    // The same text with another translation in the standard folder, so that the answer shows
    // which folder won.
    writeDictionary(dictionaryFolder(), QStringLiteral("fr.dic"), QStringLiteral("[A.ocx]\nПуск\tLancer\n"));
    kdSetLanguageDst(QStringLiteral("fr-FR"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Пуск"), QStringLiteral("A.ocx")), QStringLiteral("Démarrer"))
        << "the configured folder comes first";
    EXPECT_EQ(kdTranslateText(QStringLiteral("Start"), QStringLiteral("A.ocx")), QStringLiteral("Start"))
        << "entries of another source language are not used";
    // The entries are marked en, and a source of en-GB accepts them.
    kdSetLanguageSrc(QStringLiteral("en-GB"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Start"), QStringLiteral("A.ocx")), QStringLiteral("Démarrer"));

    // The form with four arguments names the target language first, so an entry can be added for a
    // language that is not the current one.
    kdAddTranslation(QStringLiteral("de"), QStringLiteral("A.ocx"), QStringLiteral("Start"), QStringLiteral("Los"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Start"), QStringLiteral("A.ocx")), QStringLiteral("Démarrer"))
        << "an entry for another target language is not used";
    kdSetLanguageDst(QStringLiteral("de_DE"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Start"), QStringLiteral("A.ocx")), QStringLiteral("Los"))
        << "a language's entries serve its locales";
    // An entry for one country does not reach another: de_DE keeps the general "Los". For de-AT
    // itself, the entry for the country goes before the one for the language.
    kdAddTranslation(QStringLiteral("de-AT"), QStringLiteral("A.ocx"), QStringLiteral("Start"), QStringLiteral("Auf"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Start"), QStringLiteral("A.ocx")), QStringLiteral("Los"));
    kdSetLanguageDst(QStringLiteral("de-AT"));
    EXPECT_EQ(kdTranslateText(QStringLiteral("Start"), QStringLiteral("A.ocx")), QStringLiteral("Auf"));
}
