// Result files: the text byte for byte, numbers as C's "%f", the atomic replace,
// reading back, and malformed files refused with the line and the reason.
#include <ResultFile.h>

#include <kuv/codepage.h>
#include <kuv/commdlg.h>
#include <kuv/paths.h>
#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

using namespace kuv;

namespace {

// The array ends at the first zero byte of the literal, so an expected text given through here
// cannot contain one.
QByteArray utf8(const char* s) { return QByteArray(s); }

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// non-empty expected bytes fails in both cases.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing only truncates an existing file, and a short write counts as failure, so a
// test never goes on with a half-written fixture.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Makes a deep copy of the writer's bytes, so the result stays valid whatever is written to the
// writer afterwards.
QByteArray bytesOf(const ResultFileWriter& w) { return QByteArray(w.bytes().data(), qsizetype(w.bytes().size())); }

// The arguments follow the order in which the file prints them: the date as day, month, year, then
// the time. stamp(21, 5, 2024, 9, 5, 3) is printed as 21-05-2024 and 9:05:03.
ResultStamp stamp(int d, int mo, int y, int h, int mi, int s) {
    ResultStamp r;
    r.day = d; r.month = mo; r.year = y; r.hour = h; r.minute = mi; r.second = s;
    return r;
}

} // namespace

// Fixes the layout down to the blanks: a byte-order mark first, CRLF after every line, tabs
// between cells and six decimals. Day, month, minute and second are padded with zeros to two
// digits, but the hour with a blank, which is why 9 o'clock shows three blanks after the colon.
TEST(ResultFile, TextByteForByte) {
    ResultFileWriter w;
    w.line(QStringLiteral("Массив данных"));
    w.dateTime(stamp(21, 5, 2024, 9, 5, 3));
    w.header({QStringLiteral("X"), QStringLiteral("Sig")});
    w.row(0, 1.5);
    w.row(1, -2.25);
    // Smaller than half of the last printed decimal, so it has to come out as plain 0.000000 and
    // not in exponent form.
    w.row(2, 1e-7);
    EXPECT_EQ(bytesOf(w), utf8("\xEF\xBB\xBF"
                               "Массив данных\r\n"
                               "Дата:   21-05-2024\r\n"
                               "Время:   9:05:03\r\n"
                               "X\tSig\r\n"
                               "0.000000\t1.500000\r\n"
                               "1.000000\t-2.250000\r\n"
                               "2.000000\t0.000000\r\n"));

    // The second layout has an empty line and a frequency range between title and date, and rows
    // of more than two values passed as an array with its length.
    ResultFileWriter v;
    v.line(QStringLiteral("Спектр"));
    v.emptyLine();
    v.frequencyRange(5000);
    // A default stamp is written as it stands, without a check for a real date: day and month 0
    // give 00-00, year 0 is padded with blanks to four places, and the time fields are -1.
    v.dateTime(ResultStamp());
    const double row[] = {1, 2, 3};
    v.header({QStringLiteral("F"), QStringLiteral("A"), QStringLiteral("B")});
    v.row(row, 3);
    EXPECT_EQ(bytesOf(v), utf8("\xEF\xBB\xBF"
                               "Спектр\r\n"
                               "\r\n"
                               "Частотный диапазон - от 0Гц до 5000.000000Гц\r\n"
                               "Дата:   00-00-   0\r\n"
                               "Время:  -1:-1:-1\r\n"
                               "F\tA\tB\r\n"
                               "1.000000\t2.000000\t3.000000\r\n"));
}

// The reference is the C library's own output, compared as text, so the sign of -0.0 and the
// spelling of infinities and NaNs count too.
TEST(ResultFile, NumbersAsPrintfWritesThem) {
    // Values where a hand-written conversion tends to slip. 1/128 is exactly 0.0078125, a true tie
    // at the sixth decimal, which rounding half to even turns into 0.007812, while 3/128 =
    // 0.0234375 becomes 0.023438. Counted in millionths, 1.8e13 and 1.9e13 lie on either side of
    // 2^64.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5e-6, 1.5e-6, 2.5e-6, -4.9999995e-7, 0.1, 1.0 / 3.0,
                             123456.7890125, double(0.1f), double(3.14159274f), double(-2.7182817f),
                             double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::min()),
                             double(std::numeric_limits<float>::denorm_min()), 1e300, -1e-300, 999999.9999995,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                             1.0 / 128, 3.0 / 128, -5.0 / 128, 1.8e13, 1.9e13, 9.2e18, 0x1p-100, -0x1p-20};
    for (double v : values) {
        std::string ours;
        ResultFileWriter::appendNumber(ours, v);
        // The longest finite double needs a sign, 309 integer digits, the point and six decimals,
        // 317 characters in all, so nothing is cut off here.
        char c[512];
        std::snprintf(c, sizeof c, "%f", v);
        EXPECT_EQ(ours, std::string(c)) << v;
    }
    // Float bit patterns of every size, decimal fractions and random doubles.
    std::mt19937_64 random(22);
    // The loop stops after ten mismatches, so a broken conversion does not flood the log with up
    // to 300000 failures.
    int differ = 0;
    for (int i = 0; i < 300000 && differ < 10; ++i) {
        double v;
        if (i % 3 == 0) {
            // Any 32 bits are allowed, so denormals, infinities and NaNs turn up as well. Widening
            // a float to double is exact for finite values and adds no rounding of its own.
            const std::uint32_t b = std::uint32_t(random());
            float f;
            std::memcpy(&f, &b, sizeof f);
            v = f;
        } else if (i % 3 == 1) {
            // The cast to a signed type comes before the subtraction, otherwise negative values
            // would wrap. The numerator runs from -10000000 to 10000000, so the quotient lies
            // within -5 to 5 in steps of half a millionth: 3 gives 1.5e-6, right at a rounding
            // boundary. Dividing further by 1 to 128 adds more binary digits below it.
            v = double(std::int64_t(random() % 20000001) - 10000000) / 2e6 / double(1 << (random() % 8));
        } else {
            // Random bits spread the exponent over the whole double range, so many of these values
            // are huge or print as zero.
            const std::uint64_t b = random();
            std::memcpy(&v, &b, sizeof v);
        }
        std::string ours;
        ResultFileWriter::appendNumber(ours, v);
        char c[512];
        std::snprintf(c, sizeof c, "%f", v);
        if (ours != c) {
            ++differ;
            ADD_FAILURE() << ours << " != " << c;
        }
    }
}

TEST(ResultFile, TheStampIsTheLocalTimeOfTheSystemClock) {
    // The expected hour depends on the zone, so it is fixed here. tzset must follow setenv for the
    // C library to take up the new value.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    setSteppedSystemTime(1719838805.75);   // 2024-07-01 13:00:05.75 UTC, summer time
    // 13:00 UTC plus two hours of summer time is 15:00, and the fraction .75 is dropped: the
    // second is 5, not 6.
    EXPECT_EQ(ResultStamp::now(), stamp(1, 7, 2024, 15, 0, 5));
    setSteppedSystemTime(std::numeric_limits<double>::quiet_NaN());
}

// Covers both outcomes of a save. On success the old content is gone completely; on failure the
// error text is filled and what was on disk stays as it was.
TEST(ResultFile, SaveReplacesTheFileWholeOrSaysWhy) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("r.dtu"));
    ASSERT_TRUE(writeAll(path, "old"));
    ResultFileWriter w;
    w.line(QStringLiteral("Массив данных"));
    // Starts non-empty so that the check after the save proves that success clears an old message.
    QString error = QStringLiteral("x");
    ASSERT_TRUE(w.save(path, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(readAll(path), bytesOf(w));
    // Hidden files are listed as well, so a temporary file left beside the result would show up
    // here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.dtu")});

    // A folder that does not exist, and a folder in the file's place: the reason, nothing changed.
    EXPECT_FALSE(w.save(tmp.filePath(QStringLiteral("missing/r.dtu")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/r.dtu"))) << error.toStdString();
    // The folder in the way is not empty. Checking its inner folder afterwards shows that the save
    // did not clear it away to make room.
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("taken/inner")));
    EXPECT_FALSE(w.save(tmp.filePath(QStringLiteral("taken")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("taken/inner"))).exists());
    // The earlier result survives both failed saves, and neither leaves a stray file behind. The
    // folder named taken does not appear in the list because only files are asked for.
    EXPECT_EQ(readAll(path), bytesOf(w));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.dtu")});
}

TEST(ResultFile, ReadsBackWhatWasWritten) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ResultFileWriter w;
    w.line(QStringLiteral("Спектр"));
    w.emptyLine();
    // 2500.5 is exact both in binary and in six decimals, so it can be compared for equality after
    // reading.
    w.frequencyRange(2500.5);
    w.dateTime(stamp(1, 2, 2023, 23, 59, 58));
    w.header({QStringLiteral("Частота"), QStringLiteral("Амплитуда")});
    // The first column runs from -100 to 149.75 in quarters, which six decimals hold exactly. The
    // sine values do not fit and get rounded.
    for (int i = 0; i < 1000; ++i) w.row(i * 0.25 - 100, std::sin(i * 0.01) * 1000);
    const QString path = tmp.filePath(QStringLiteral("s.dtu"));
    ASSERT_TRUE(w.save(path));

    ResultFileContent c;
    QString error;
    ASSERT_TRUE(readResultFile(path, &c, &error)) << error.toStdString();
    EXPECT_EQ(c.title, QStringLiteral("Спектр"));
    EXPECT_TRUE(c.emptyLineAfterTitle);
    EXPECT_TRUE(c.hasFrequencyRange);
    EXPECT_EQ(c.upperFrequency, 2500.5);
    EXPECT_EQ(c.stamp, stamp(1, 2, 2023, 23, 59, 58));
    EXPECT_EQ(c.columns, (QStringList{QStringLiteral("Частота"), QStringLiteral("Амплитуда")}));
    ASSERT_EQ(c.rowCount(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(c.at(std::size_t(i), 0), i * 0.25 - 100);
        // Half a unit of the sixth decimal is the most that rounding on writing can take away.
        EXPECT_NEAR(c.at(std::size_t(i), 1), std::sin(i * 0.01) * 1000, 5e-7);
    }
    EXPECT_FALSE(c.rowsCut);

    // At most the rows asked for.
    ASSERT_TRUE(readResultFile(path, &c, &error, 10));
    // The content object still held 1000 rows from the first read, so this also shows that reading
    // replaces the old rows and does not append to them.
    EXPECT_EQ(c.rowCount(), 10u);
    // Stopping at the limit is no error: the call succeeds and only this flag tells that the file
    // had more rows.
    EXPECT_TRUE(c.rowsCut);
    // The last row kept has index 9, so its first value is 9 * 0.25 - 100 = -97.75.
    EXPECT_EQ(c.column(0).back(), float(9 * 0.25 - 100));

    // Byte-order marks repeated at the start are no part of the title: written again, it reads the same.
    const QByteArray marked = QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") + bytesOf(w);
    // The writer's bytes already begin with a mark, so the parser meets three in a row.
    ASSERT_TRUE(parseResultFile(marked, &c, &error)) << error.toStdString();
    EXPECT_EQ(c.title, QStringLiteral("Спектр"));

    // Title, date and time only.
    ResultFileWriter empty;
    empty.line(QStringLiteral("Массив данных"));
    empty.dateTime(ResultStamp());
    ASSERT_TRUE(parseResultFile(bytesOf(empty), &c, &error)) << error.toStdString();
    // A file that ends after the time line is valid and simply has no table.
    EXPECT_TRUE(c.columns.isEmpty());
    EXPECT_EQ(c.rowCount(), 0u);
    // The default stamp, printed as 00-00-   0 and -1:-1:-1, must read back equal, so the parser
    // has to accept the padding blanks, the minus signs and values that are no real date.
    EXPECT_EQ(c.stamp, ResultStamp());
}

TEST(ResultFile, OtherEncodingsAndLineEnds) {
    ResultFileContent c;
    QString error;
    // UTF-8 without the mark, LF line ends.
    ASSERT_TRUE(parseResultFile(utf8("Массив данных\nДата:   01-01-2020\nВремя:  10:00:00\nX\tY\n1.5\t2\n"), &c, &error))
        << error.toStdString();
    EXPECT_EQ(c.title, QStringLiteral("Массив данных"));
    ASSERT_EQ(c.rowCount(), 1u);
    // The cell holds a bare 2: decimals are not required when reading, although the writer puts
    // six.
    EXPECT_EQ(c.at(0, 1), 2.0);
    // The ANSI code page.
    const QByteArray ansi = toAnsi(QStringLiteral("Массив данных\r\nДата:   01-01-2020\r\nВремя:  10:00:00\r\nX\tСигнал\r\n"));
    ASSERT_TRUE(parseResultFile(ansi, &c, &error)) << error.toStdString();
    // value() returns an empty string when there is no second column, so a wrong split fails the
    // comparison without an out-of-range access.
    EXPECT_EQ(c.columns.value(1), QStringLiteral("Сигнал"));
}

// Each text breaks one rule, in roughly the order in which the parser meets them: no content, a
// last line without its line end, the date, the time, the frequency range, the header, then the
// rows.
TEST(ResultFile, MalformedFilesAreRefusedWithTheLineAndTheReason) {
    struct Case { const char* text; const char* reason; };
    // A missing line and a wrong one read differently: text that ends after the title gives "the
    // date line is missing", while other text in that place gives "no date line". An empty line
    // after the rows is refused too, as a row whose first value is no number.
    const Case cases[] = {
        {"", "empty"},
        {"\xEF\xBB\xBF", "empty"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020\r\nВремя:  10:00:00\r\nX\tY\r\n1.000000\t2.0", "cut off"},
        {"\xEF\xBB\xBFT\r\n", "line 2: the date line is missing"},
        {"\xEF\xBB\xBFT\r\nDate 01-01-2020\r\n", "line 2: no date line"},
        {"\xEF\xBB\xBFT\r\nДата:   01.01.2020\r\n", "line 2: no date line"},
        {"\xEF\xBB\xBFT\r\nДата:   1234567890-01-2020\r\n", "line 2: no date line"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020 x\r\n", "line 2: no date line"},
        {"\xEF\xBB\xBFT\r\n\r\nДата:   01-01-2020\r\n", "line 4: the time line is missing"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020\r\nВремя:  10-00-00\r\n", "line 3: no time line"},
        {"\xEF\xBB\xBFT\r\nЧастотный диапазон - от 0Гц до abcГц\r\n", "line 2: the frequency range"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020\r\nВремя:  10:00:00\r\n\r\n", "line 4: the column header is empty"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020\r\nВремя:  10:00:00\r\nX\tY\r\n1.0\r\n", "line 5: 1 values in a row of 2"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020\r\nВремя:  10:00:00\r\nX\tY\r\n1.0\t2.0\t3.0\r\n", "line 5: more than 2"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020\r\nВремя:  10:00:00\r\nX\tY\r\n1.0\t2.0\r\n1.0\tabc\r\n",
         "line 6: value 2 is not a number"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020\r\nВремя:  10:00:00\r\nX\tY\r\n1.0\t\r\n", "line 5: value 2"},
        {"\xEF\xBB\xBFT\r\nДата:   01-01-2020\r\nВремя:  10:00:00\r\nX\tY\r\n1.0\t2.0\r\n\r\n", "line 6: value 1"},
    };
    for (const Case& c : cases) {
        ResultFileContent content;
        content.title = QStringLiteral("stale");
        QString error;
        EXPECT_FALSE(parseResultFile(utf8(c.text), &content, &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << c.text << " -> " << error.toStdString();
    }
    QTemporaryDir tmp;
    ResultFileContent content;
    QString error;
    EXPECT_FALSE(readResultFile(tmp.filePath(QStringLiteral("none.dtu")), &content, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist")));
}

// Table cells are read leniently, unlike the rows of a whole file: the longest number at the start
// counts and the rest is ignored. Leading blanks and a decimal comma are accepted. An exponent
// without digits is left out, so 1e gives 1 and 7e+ gives 7, and at least one digit is needed, so
// nan and a lone point are refused.
TEST(ResultFile, TableNumbersAndDataLines) {
    struct Case { const char* text; bool number; double value; };
    const Case cases[] = {
        {"1.5", true, 1.5},        {"1,5", true, 1.5},      {"-2", true, -2},      {"  3", true, 3},
        {"1.5abc", true, 1.5},     {".5", true, 0.5},       {"+4.", true, 4},      {"1e3", true, 1000},
        {"2.5E-1x", true, 0.25},   {"1e", true, 1},         {"7e+", true, 7},      {"abc", false, 0},
        {"", false, 0},            {"-", false, 0},         {".", false, 0},       {"e5", false, 0},
        {"nan", false, 0},         {"Дата:   01-01-2020", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -99, so a call that reports success without storing a value is caught
        // below.
        double v = -99;
        EXPECT_EQ(readTableNumber(QString::fromUtf8(c.text), &v), c.number) << c.text;
        if (c.number) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_TRUE(isDataLine(u"-1.000000\t2.000000"));
    EXPECT_TRUE(isDataLine(u"3"));
    // The first cell decides: a number further along does not make a header line a data line.
    EXPECT_FALSE(isDataLine(u"X\t1.0"));
    EXPECT_FALSE(isDataLine(u"Массив данных"));
    EXPECT_FALSE(isDataLine(u""));
}

// ---- the graph components' files ---------------------------------------------------------------------

TEST(ResultFileName, CompletedAgainstTheCurrentDirectory) {
    // 263 characters, more than the 260 of the Windows MAX_PATH. With such a directory the result
    // is the bare name with its extension, the same as with an empty one.
    const QString longDir = QStringLiteral("C:\\") + QString(260, u'd');
    struct Case { QString dir; const char* name; QString expected; };
    const Case cases[] = {
        {"C:\\A\\B", "", ""},
        {"C:\\A\\B", "result", "C:\\A\\B\\result.dtu"},
        {"C:\\A\\B", "\\r.dtu", "C:\\A\\B\\r.dtu"},
        {"C:\\A\\B\\", "r", "C:\\A\\B\\r.dtu"},
        {"C:\\A\\B\\C", "..\\..\\r", "C:\\A\\r.dtu"},
        {"C:\\A\\B\\C", "..\\r.dtu", "C:\\A\\B\\r.dtu"},
        {"C:\\A\\B\\C", "..\\..\\..\\..\\r", "C:\\r.dtu"},
        {"C:\\A\\B\\C", "..\\..\\..\\..\\..\\..\\x\\r", "C:\\x\\r.dtu"},
        {"C:\\A\\B", "data\\r.dtu", "C:\\A\\B\\data\\r.dtu"},
        {"C:\\A\\B", "data\\..\\r", "C:\\A\\B\\data\\..\\r.dtu"},
        {"C:\\A\\B", "C:\\out\\r", "C:\\out\\r.dtu"},
        {"C:\\A\\B", "D:/out/r.dtu", "D:/out/r.dtu"},
        {"C:\\A\\B", "/tmp/r", "/tmp/r.dtu"},
        {"C:\\A\\B", "r.DTU", "C:\\A\\B\\r.DTU.dtu"},
        {"C:\\A\\B", "r.dtu.old", "C:\\A\\B\\r.dtu.old"},
        {"/home/u", "r", "/home/u/r.dtu"},
        {"/home/u/w", "..\\r", "/home/u/r.dtu"},
        {"", "r", "r.dtu"},
        {longDir, "r", "r.dtu"},
        {longDir, "\\r", "\\r.dtu"},
    };
    // Only the first 20 characters of the directory go into the message, which keeps the very long
    // one readable.
    for (const Case& c : cases)
        EXPECT_EQ(GetFullResultFileName(QString::fromUtf8(c.name), c.dir), c.expected) << c.dir.left(20).toStdString() << " | " << c.name;

    QTemporaryDir tmp;
    ASSERT_TRUE(setWinCurrentDirectory(tmp.path()));
    // Without a second argument the current directory set above is used. The result is converted
    // to a POSIX path before it is compared with the temporary folder's name.
    EXPECT_EQ(toPosix(GetFullResultFileName(QStringLiteral("graph"))), tmp.filePath(QStringLiteral("graph.dtu")));
}

TEST(ResultFileName, AnEmptyNameAsksTheSaveDialog) {
    std::vector<FileDialogRequest> asked;
    // The answerer below captures this by reference, so changing it later changes what the next
    // dialog returns. An empty optional stands for a cancelled dialog.
    std::optional<QString> answer = QStringLiteral("/tmp/chosen.dtu");
    setFileDialogAnswerer([&](const FileDialogRequest& r) { asked.push_back(r); return answer; });
    const QString filter = QString::fromUtf16(kResultFileFilter);
    EXPECT_EQ(ChooseResultFileName(QString(), QStringLiteral("graph.dtu"), filter, HWND(7)), QStringLiteral("/tmp/chosen.dtu"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].initial, QStringLiteral("graph.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].filter, filter);
    EXPECT_EQ(asked[0].owner, HWND(7));
    answer.reset();
    // Cancelling gives an empty name, which callers can tell from any chosen file.
    EXPECT_EQ(ChooseResultFileName(QString(), QStringLiteral("graph.dtu"), filter, 0), QString());
    EXPECT_EQ(ChooseResultFileName(QStringLiteral("C:\\x"), QStringLiteral("graph.dtu"), filter, 0), QStringLiteral("C:\\x.dtu"));
    EXPECT_EQ(asked.size(), 2u);   // a name asks nothing
    // The answerer refers to local variables of this test, so it must be removed before they go
    // out of scope.
    setFileDialogAnswerer(nullptr);
}

TEST(ResultFileName, WritingMakesTheFoldersAndReplacesTheFile) {
    QTemporaryDir tmp;
    // Neither a nor b exists yet, so the write has to create both levels first.
    const QString path = tmp.filePath(QStringLiteral("a/b/r.dtu"));
    ResultFileWriter w;
    // Text is written piecewise here and each \n in it becomes CRLF, while tabs pass through
    // unchanged. The mark at the start of the file comes without being asked for.
    w.text(QStringLiteral("Заголовок\n"));
    w.text(QStringLiteral("x\t"));
    w.number(0.5);
    w.text(QStringLiteral("\n\n"));
    ASSERT_TRUE(WriteResultFile(path, w));
    EXPECT_EQ(readAll(path), utf8("\xEF\xBB\xBF" "Заголовок\r\nx\t0.500000\r\n\r\n"));

    ResultFileWriter second;
    second.text(QStringLiteral("2\n"));
    ASSERT_TRUE(WriteResultFile(path, second));
    // The literal is split after the mark because 2 is a hexadecimal digit: joined together, \xBF2
    // would be read as one escape that is too large for a char. The shorter text also shows that
    // nothing of the first, longer file remains.
    EXPECT_EQ(readAll(path), utf8("\xEF\xBB\xBF" "2\r\n"));

    // A file where a folder should be: nothing is made, the reason is given, the file stays.
    const QString blocker = tmp.filePath(QStringLiteral("f"));
    ASSERT_TRUE(writeAll(blocker, "keep"));
    QString error;
    EXPECT_FALSE(WriteResultFile(blocker + QStringLiteral("/r.dtu"), w, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(blocker), QByteArray("keep"));
    // An empty name is refused here; asking the user for one is the part of ChooseResultFileName.
    EXPECT_FALSE(WriteResultFile(QString(), w, &error));
}
