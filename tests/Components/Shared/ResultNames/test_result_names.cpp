// The analyzers' result-file names (both rules) and their LF text, read back.
#include <ResultNames.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::analyzers;

namespace {

// One call's input and its expected result under each rule: dir stands for the current folder,
// name for the name handed in. The texts are UTF-8 and go through QString::fromUtf8 before the
// comparison.
struct Case {
    const char* dir;
    const char* name;
    // Each leading ".." takes one folder off dir and stops at the root: from C:\a\b\c, "..\..\x"
    // gives C:\a\x.dtu, while three and four steps up both give C:\x.dtu. A name with a subfolder
    // but no leading "..", such as sub\x, is not joined to dir and gains just its extension.
    const char* levels;
    // The folder part of a relative name is dropped and the last part put into dir, so "..\..\x"
    // lands in C:\a\b\c. A name with its own root, such as D:\r\y or /tmp/x, keeps its folder
    // under both rules.
    const char* nameOnly;
};

} // namespace

TEST(ResultNames, BothRulesAgainstTheCurrentFolder) {
    const Case cases[] = {
        {"C:\\a\\b\\c", "x", "C:\\a\\b\\c\\x.dtu", "C:\\a\\b\\c\\x.dtu"},
        {"C:\\a\\b\\c", "..\\x.dtu", "C:\\a\\b\\x.dtu", "C:\\a\\b\\c\\x.dtu"},
        {"C:\\a\\b\\c", "..\\..\\x", "C:\\a\\x.dtu", "C:\\a\\b\\c\\x.dtu"},
        {"C:\\a\\b\\c", "..\\..\\..\\x", "C:\\x.dtu", "C:\\a\\b\\c\\x.dtu"},
        {"C:\\a\\b\\c", "..\\..\\..\\..\\x", "C:\\x.dtu", "C:\\a\\b\\c\\x.dtu"},
        {"C:\\a\\b\\c", "sub\\x.dtu", "sub\\x.dtu", "C:\\a\\b\\c\\x.dtu"},
        {"C:\\a\\b\\c", "sub\\x", "sub\\x.dtu", "C:\\a\\b\\c\\x.dtu"},
        {"C:\\a\\b\\c", "\\x", "C:\\a\\b\\c\\x.dtu", "C:\\a\\b\\c\\x.dtu"},
        {"C:\\a\\b\\c", "D:\\r\\y", "D:\\r\\y.dtu", "D:\\r\\y.dtu"},
        {"C:\\a\\b\\c", "D:\\r\\y.dtu", "D:\\r\\y.dtu", "D:\\r\\y.dtu"},
        {"C:\\a\\b\\c", "a.dtu.txt", "C:\\a\\b\\c\\a.dtu.txt", "C:\\a\\b\\c\\a.dtu.txt"},
        {"C:\\a\\b\\c", "x.DTU", "C:\\a\\b\\c\\x.DTU.dtu", "C:\\a\\b\\c\\x.DTU.dtu"},
        {"C:\\a\\b\\c", "", "", ""},
        {"C:\\w", "data", "C:\\w\\data.dtu", "C:\\w\\data.dtu"},
        {"C:\\w", "..\\out\\data", "C:\\out\\data.dtu", "C:\\w\\data.dtu"},
        {"C:\\", "x", "C:\\x.dtu", "C:\\x.dtu"},
        {"C:\\", "..\\x", "C:\\x.dtu", "C:\\x.dtu"},
        {"C:\\w\\", "..\\x", "C:\\x.dtu", "C:\\w\\x.dtu"},
        {"Z:\\home\\u", "../r/x", "Z:\\home\\r\\x.dtu", "Z:\\home\\u\\x.dtu"},
        {"/home/u/w", "x", "/home/u/w/x.dtu", "/home/u/w/x.dtu"},
        {"/home/u/w", "../../x", "/home/x.dtu", "/home/u/w/x.dtu"},
        {"/home/u/w", "../../../../x", "/x.dtu", "/home/u/w/x.dtu"},
        {"/home/u/w", "/tmp/x", "/tmp/x.dtu", "/tmp/x.dtu"},
        {"/home/u/w", "sub\\x", "sub\\x.dtu", "/home/u/w/x.dtu"},
        {"", "x", "x.dtu", "x.dtu"},
    };
    for (const Case& c : cases) {
        const QString dir = QString::fromUtf8(c.dir), name = QString::fromUtf8(c.name);
        EXPECT_EQ(GetFullResultFileName(name, ResultNameRule::Levels, dir), QString::fromUtf8(c.levels))
            << c.dir << " " << c.name;
        EXPECT_EQ(GetFullResultFileName(name, ResultNameRule::NameOnly, dir), QString::fromUtf8(c.nameOnly))
            << c.dir << " " << c.name;
    }
}

TEST(ResultNames, AFolderOf260CharactersOrMoreKeepsTheName) {
    // 3 + 257 characters reach the limit, so the folder is not put in front. NameOnly then keeps
    // even the subfolder of s\x, which it drops with a shorter folder.
    const QString longDir = QStringLiteral("C:\\") + QString(257, u'd');   // 260 characters
    EXPECT_EQ(GetFullResultFileName(QStringLiteral("x"), ResultNameRule::Levels, longDir), QStringLiteral("x.dtu"));
    EXPECT_EQ(GetFullResultFileName(QStringLiteral("s\\x"), ResultNameRule::NameOnly, longDir),
              QStringLiteral("s\\x.dtu"));
    // One character less and the folder is joined again. The result has 259 + 6 = 265 characters,
    // so the limit applies to the folder alone and not to the whole path.
    const QString dir259 = longDir.left(259);
    EXPECT_EQ(GetFullResultFileName(QStringLiteral("x"), ResultNameRule::Levels, dir259), dir259 + "\\x.dtu");
}

TEST(ResultNames, LineFeedTextWritesAndReadsBack) {
    ResultFileWriter w = analyzerResultText();
    w.line(QStringLiteral("Временная реализация сигнала"));
    w.emptyLine();
    w.frequencyRange(1000);
    ResultStamp s;
    s.day = 2; s.month = 3; s.year = 2025; s.hour = 7; s.minute = 8; s.second = 9;
    w.dateTime(s);
    w.header({QStringLiteral("t"), QStringLiteral("A")});
    w.row(0, 1.5);
    w.text(QStringLiteral("0.5\t-2\n"));
    // The text opens with the UTF-8 byte order mark. Numbers get six decimals, so 1000 becomes
    // 1000.000000; day, month, minute and second are padded to two digits but the hour is not,
    // hence 7:08:09. What goes in through text() comes out unchanged.
    const std::string expected = "\xEF\xBB\xBF"
                                 "Временная реализация сигнала\n\n"
                                 "Частотный диапазон - от 0Гц до 1000.000000Гц\n"
                                 "Дата:   02-03-2025\n"
                                 "Время:   7:08:09\n"
                                 "t\tA\n"
                                 "0.000000\t1.500000\n"
                                 "0.5\t-2\n";
    EXPECT_EQ(w.bytes(), expected);
    EXPECT_EQ(w.bytes().find('\r'), std::string::npos);

    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("r.dtu"));
    ASSERT_TRUE(WriteResultFile(path, w));
    ResultFileContent c;
    QString error;
    ASSERT_TRUE(readResultFile(path, &c, &error)) << error.toStdString();
    EXPECT_EQ(c.title, QStringLiteral("Временная реализация сигнала"));
    EXPECT_TRUE(c.emptyLineAfterTitle);
    EXPECT_TRUE(c.hasFrequencyRange);
    EXPECT_EQ(c.upperFrequency, 1000.0);
    EXPECT_EQ(c.stamp, s);
    // The line from row() and the one from text() both count as data, the header line does not.
    // The assertion also guards the reads of row 1 below.
    ASSERT_EQ(c.rowCount(), 2u);
    EXPECT_EQ(c.at(1, 0), 0.5);
    EXPECT_EQ(c.at(1, 1), -2.0);
}
