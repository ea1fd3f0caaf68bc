// The zip container and the workbook reader and writer, against Python's
// zipfile and openpyxl as the outside reader and writer.
#include "xlsx_reference.h"

#include <Xlsx.h>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>

using namespace kuv;
using namespace kuv::ooxml;

namespace {

// A path that can't be opened gives an empty array, the same as an empty file, so a caller sees
// the problem only when the reader refuses the bytes or a later check on the content fails.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// True only when the open succeeded and each byte was accepted. The QFile closes as the function
// returns, so an outside program started afterwards finds the data under the path.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The order and sizes here are relied on by the tests: entry 0 is the 5000-byte run of one letter,
// which shrinks well and is the one that gets damaged; entry 1 passes false as third argument and
// must come out stored; entry 2 has no data at all.
QByteArray sampleArchive() {
    ZipWriter w;
    w.add(QStringLiteral("a.txt"), QByteArray(5000, 'a'));
    w.add(QStringLiteral("dir/Данные.xml"), QByteArray("<x/>"), false);
    w.add(QStringLiteral("empty"), QByteArray());
    return w.finish();
}

} // namespace

TEST(Zip, EntriesReadBackAsWritten) {
    const QByteArray zip = sampleArchive();
    ZipReader r;
    QString error;
    ASSERT_TRUE(r.open(zip, &error)) << error.toStdString();
    ASSERT_EQ(r.entries().size(), 3u);
    // In the zip format method 8 is deflate and 0 is stored, so these two lines show both that the
    // writer compresses by default and that the false argument turns it off.
    EXPECT_EQ(r.entries()[0].method, 8) << "compressible data is deflated";
    EXPECT_EQ(r.entries()[1].method, 0);
    QByteArray out;
    ASSERT_TRUE(r.read(QStringLiteral("A.TXT"), &out, &error)) << "part names compare without case";
    EXPECT_EQ(out, QByteArray(5000, 'a'));
    // A leading slash is accepted and ignored: the entry was added as "dir/...", while package
    // relationships may name parts from the root with "/".
    ASSERT_TRUE(r.read(QStringLiteral("/dir/Данные.xml"), &out, &error));
    EXPECT_EQ(out, QByteArray("<x/>"));
    ASSERT_TRUE(r.read(QStringLiteral("empty"), &out, &error));
    // `out` still holds "<x/>" from the read before, so this also shows that reading an entry
    // without data replaces the old content.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(r.read(QStringLiteral("missing"), &out, &error));
}

TEST(Zip, ReadsWhatPythonWritesWithZip64AndDataDescriptors) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("py.zip"));
    QByteArray out;
    QString why;
    // The outside writer runs first and leaves its archive under `path`. If it can't be run, the
    // macro takes over with the reason, and nothing below has an archive to work on.
    if (!test::runReference({QStringLiteral("zip64"), path}, &out, &why)) KUV_PEER_MISSING(why.toStdString());
    ZipReader r;
    ASSERT_TRUE(r.open(fileBytes(path), &why)) << why.toStdString();
    ASSERT_TRUE(r.read(QStringLiteral("big.txt"), &out, &why)) << why.toStdString();
    // Ten digits repeated 1000 times make 10000 bytes, compared in full, so a wrong size taken
    // from the zip64 fields or the data descriptor would show up here.
    EXPECT_EQ(out, QByteArray("0123456789").repeated(1000));
    ASSERT_TRUE(r.read(QStringLiteral("small/Привет.txt"), &out, &why));
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("мир"));
    ASSERT_TRUE(r.read(QStringLiteral("stored.bin"), &out, &why));
    EXPECT_EQ(out.size(), 256);
}

TEST(Zip, BrokenOrOversizedArchivesAreRefusedWithAReason) {
    const QByteArray good = sampleArchive();
    const qsizetype local = 0;                                  // first local header
    // The first match of the central directory signature is the record of the first entry,
    // "a.txt". The offsets added to `central` below are counted from this point and follow the
    // fixed layout of the zip central record.
    const qsizetype central = good.indexOf(QByteArray::fromHex("504b0102"));
    struct Case {
        const char* what;
        // The bytes come from a function, so each damaged archive is built only when its case
        // runs. The lambdas capture locals by reference, which holds because the loop runs in the
        // same scope.
        std::function<QByteArray()> bytes;
        ZipLimits limits;
        bool opens;   // refused only when the entry is read
    };
    // Overwrites as many bytes as it is given, on a copy. The length stays the same, so the
    // offsets and sizes stored elsewhere in the archive still hold and only the patched field is
    // wrong.
    auto patched = [&](qsizetype at, QByteArray with) {
        QByteArray b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    // Each limit is set just to be broken by the sample: it has 3 entries against 1, and its first
    // entry has 5000 bytes against 100 per entry or 4000 in total. The entry count and entry size
    // are refused on opening, the total only when data is read.
    ZipLimits oneEntry;
    oneEntry.maxEntries = 1;
    ZipLimits small;
    small.maxEntrySize = 100;
    ZipLimits total;
    total.maxTotalSize = 4000;
    // Offsets in the central record: 8 flags, 10 method, 16 CRC, 20 compressed size, 24
    // uncompressed size, 42 local header offset. Values are little-endian: "10000000" is 16 and
    // "00200000" is 8192, below and above the real 5000, while "ffffff7f" is 2147483647, far past
    // the end. The broken deflate case skips the 30-byte local header and the 5-byte name and
    // overwrites bytes 37 and 38. The 22 bytes kept from the right are an end record without a
    // comment.
    const Case cases[] = {
        {"empty", [] { return QByteArray(); }, {}, false},
        {"text", [] { return QByteArray("just some text, no archive at all"); }, {}, false},
        {"cut before the end record", [&] { return good.left(good.size() - 10); }, {}, false},
        {"central directory cut", [&] { return good.left(central + 10) + good.right(22); }, {}, false},
        {"too many entries", [&] { return good; }, oneEntry, false},
        {"entry above the size limit", [&] { return good; }, small, false},
        {"encrypted entry", [&] { return patched(central + 8, QByteArray::fromHex("0100")); }, {}, false},
        {"unknown method", [&] { return patched(central + 10, QByteArray::fromHex("0e00")); }, {}, false},
        {"header offset outside", [&] { return patched(central + 42, QByteArray::fromHex("ffffff7f")); }, {}, false},
        {"compressed size outside", [&] { return patched(central + 20, QByteArray::fromHex("ffffff7f")); }, {}, false},
        {"CRC mismatch", [&] { return patched(central + 16, QByteArray::fromHex("01020304")); }, {}, true},
        {"announced size smaller than the data", [&] { return patched(central + 24, QByteArray::fromHex("10000000")); }, {}, true},
        {"announced size larger than the data", [&] { return patched(central + 24, QByteArray::fromHex("00200000")); }, {}, true},
        {"deflate stream broken", [&] { QByteArray b = good; b[local + 30 + 5 + 2] = char(0xFF); b[local + 31 + 5 + 2] = char(0xFF); return b; }, {}, true},
        {"more than the total limit", [&] { return good; }, total, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipReader r;
        QString error;
        const bool opened = r.open(c.bytes(), &error, c.limits);
        EXPECT_EQ(opened, c.opens) << error.toStdString();
        // A refused archive has no entry to read, so the case ends here once a reason was given;
        // going on would index an empty list.
        if (!opened) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        QByteArray out;
        // Entry 0 is the one whose record or data was patched. Reading must fail, say why, and
        // hand out nothing, so a caller can't mistake partly unpacked bytes for the content.
        EXPECT_FALSE(r.read(r.entries()[0], &out, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST(Xlsx, CellReferences) {
    // `row` and `column` count from 1 and are compared only when `ok` is true; the zeros in
    // refused cases are fillers.
    struct Case { const char* text; std::uint32_t row, column; bool ok; };
    // Columns count in base 26 without a zero digit: AA is 1*26 + 1 = 27, and XFD is 24*676 + 6*26
    // + 4 = 16384, the last column. XFE and row 1048577 are each one past the edge, and row 0 is
    // out because rows start at 1.
    const Case cases[] = {
        {"A1", 1, 1, true}, {"Z9", 9, 26, true}, {"AA10", 10, 27, true}, {"xfd1048576", 1048576, 16384, true},
        {"XFE1", 0, 0, false}, {"A1048577", 0, 0, false}, {"A0", 0, 0, false}, {"1A", 0, 0, false},
        {"A", 0, 0, false}, {"", 0, 0, false}, {"A1B", 0, 0, false}, {"ЖЖ1", 0, 0, false},
    };
    for (const Case& c : cases) {
        std::uint32_t r = 0, col = 0;
        EXPECT_EQ(parseCellReference(QString::fromUtf8(c.text), &r, &col), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(r, c.row) << c.text;
        EXPECT_EQ(col, c.column) << c.text;
        // The way back gives capital letters, so "xfd1048576" has to return as "XFD1048576"; the
        // input is raised to upper case before comparing.
        EXPECT_EQ(cellReference(r, col), QString::fromUtf8(c.text).toUpper());
    }
    // Row 0 names no cell, and the result is an empty string rather than something like "A0".
    EXPECT_TRUE(cellReference(0, 1).isEmpty());
}

namespace {

// A workbook of every kind of value and the texts that need escaping.
Workbook sampleWorkbook() {
    // The %1 in the pattern is replaced by the sheet's number counted from 1, so the first sheet
    // is named "Лист1", which the openpyxl test checks.
    Workbook wb = Workbook::create(2, QStringLiteral("Лист%1"));
    Sheet& s = wb.sheets[0];
    s.setCell(1, 1, Cell::ofNumber(12));
    s.setCell(1, 2, Cell::ofNumber(12.5));
    s.setCell(1, 3, Cell::ofNumber(-0.1));
    // A value this small only survives if numbers are written with an exponent or with full
    // precision; a fixed number of decimals would turn it into 0.
    s.setCell(1, 4, Cell::ofNumber(1e-300));
    s.setCell(2, 1, Cell::ofText(QStringLiteral("Привет, мир")));
    // Besides the characters XML reserves, the two spaces at each end matter: they are lost if the
    // text is written without asking for its white space to be kept.
    s.setCell(2, 2, Cell::ofText(QStringLiteral("  a < b & c > \"d\" 'e'  ")));
    s.setCell(2, 3, Cell::ofText(QStringLiteral("tab\tline\nend")));
    // The same text as in A2 on purpose: whether it is stored once or twice, both cells must read
    // back with it.
    s.setCell(2, 4, Cell::ofText(QStringLiteral("Привет, мир")));
    s.setCell(3, 1, Cell::ofBool(true));
    s.setCell(3, 2, Cell::ofBool(false));
    s.setCell(3, 3, Cell::ofError(QStringLiteral("#N/A")));
    // The last cell a sheet can hold. It brings the first sheet to 12 cells, the number the
    // openpyxl test expects, and the second sheet adds one more.
    s.setCell(1048576, 16384, Cell::ofNumber(7));
    wb.sheets[1].setCell(5, 5, Cell::ofText(QStringLiteral("second")));
    return wb;
}

} // namespace

TEST(Xlsx, ANewWorkbookReadsBackCellForCell) {
    Workbook wb = sampleWorkbook();
    // Texts XML cannot carry and texts that look like its escapes.
    wb.sheets[0].setCell(4, 1, Cell::ofText(QStringLiteral("cr\r\nbell\x07 _x0041_ end")));
    // Here the escape sits next to text that looks like half of one. Written plainly, "_x005F"
    // followed by "_x000B_" for the control character would be read as an escaped underscore and
    // then "x000B_". The last "_x0041" has no closing underscore and has to stay as it is.
    wb.sheets[0].setCell(4, 2, Cell::ofText(QStringLiteral("_x005F\x0b and _x0041")));
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(writeXlsx(wb, &bytes, &error)) << error.toStdString();
    Workbook back;
    ASSERT_TRUE(readXlsx(bytes, &back, &error)) << error.toStdString();
    ASSERT_EQ(back.sheets.size(), 2u);
    // `rows` is compared as a whole, so a cell too many fails as surely as one that is missing or
    // changed.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.sheets[i].name, wb.sheets[i].name);
        EXPECT_EQ(back.sheets[i].rows, wb.sheets[i].rows) << "sheet " << i;
    }
    // Written again as read, the cells stay.
    QByteArray again;
    ASSERT_TRUE(writeXlsx(back, &again, &error)) << error.toStdString();
    Workbook third;
    ASSERT_TRUE(readXlsx(again, &third, &error)) << error.toStdString();
    EXPECT_EQ(third.sheets[0].rows, wb.sheets[0].rows);
}

TEST(Xlsx, OpenpyxlReadsTheWrittenValuesAndTypes) {
    // An empty string from the check means openpyxl can be used; otherwise the string is the
    // reason passed on to the macro.
    if (const QString m = test::openpyxlMissing(); !m.isEmpty()) KUV_PEER_MISSING(m.toStdString());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.xlsx"));
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(writeXlsx(sampleWorkbook(), &bytes, &error));
    ASSERT_TRUE(writeFile(path, bytes));
    const QJsonObject dump = test::referenceJson({QStringLiteral("dump"), path}, &error);
    ASSERT_FALSE(dump.isEmpty()) << error.toStdString();
    const QJsonArray sheets = dump[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0][QStringLiteral("name")].toString(), QStringLiteral("Лист1"));
    const QJsonObject cells = sheets[0][QStringLiteral("cells")].toObject();
    // `type` is the type name Python reports. Whole numbers arrive as JSON numbers, but floats
    // arrive as text such as "12.5" or "1e-300", so they are compared digit for digit. A
    // QJsonValue of another kind is unequal, which means the string and number forms can't be
    // swapped here.
    struct Expect { const char* ref; const char* type; QJsonValue value; };
    const Expect expected[] = {
        {"A1", "int", 12}, {"B1", "float", QStringLiteral("12.5")}, {"C1", "float", QStringLiteral("-0.1")},
        {"D1", "float", QStringLiteral("1e-300")}, {"A2", "str", QStringLiteral("Привет, мир")},
        {"B2", "str", QStringLiteral("  a < b & c > \"d\" 'e'  ")}, {"C2", "str", QStringLiteral("tab\tline\nend")},
        {"D2", "str", QStringLiteral("Привет, мир")}, {"A3", "bool", true}, {"B3", "bool", false},
        {"C3", "error", QStringLiteral("#N/A")}, {"XFD1048576", "int", 7},
    };
    // The loop below looks only at the listed cells, so this count is what catches a cell that
    // should not be there. A cell added to the first sample sheet needs a row in the table too.
    EXPECT_EQ(cells.size(), qsizetype(std::size(expected)));
    for (const Expect& e : expected) {
        const QJsonArray c = cells[QString::fromLatin1(e.ref)].toArray();
        EXPECT_EQ(c[0].toString(), QString::fromLatin1(e.type)) << e.ref;
        EXPECT_EQ(c[1], e.value) << e.ref;
    }
    // E5 is the cell set at row 5, column 5 of the second sheet; it shows that the two sheets were
    // not mixed up.
    EXPECT_EQ(sheets[1][QStringLiteral("cells")].toObject()[QStringLiteral("E5")].toArray()[1].toString(),
              QStringLiteral("second"));
}

TEST(Xlsx, AWorkbookOfAnotherWriterKeepsWhatTheModelDoesNotCover) {
    if (const QString m = test::openpyxlMissing(); !m.isEmpty()) KUV_PEER_MISSING(m.toStdString());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("theirs.xlsx")), target = dir.filePath(QStringLiteral("again.xlsx"));
    QByteArray out;
    QString why;
    ASSERT_TRUE(test::runReference({QStringLiteral("make"), source}, &out, &why)) << why.toStdString();
    Workbook wb;
    ASSERT_TRUE(readXlsx(fileBytes(source), &wb, &why)) << why.toStdString();
    ASSERT_EQ(wb.sheets.size(), 2u);
    Sheet& s = wb.sheets[0];
    EXPECT_EQ(s.name, QStringLiteral("Данные"));
    // The lookup gives a null pointer for a cell that isn't there, so this has to stop the test
    // before the lines below follow the pointer.
    ASSERT_TRUE(s.cell(1, 1));
    EXPECT_EQ(s.cell(1, 1)->text, QStringLiteral("Заголовок"));
    // Style 0 is the default, so a cell with formatting of its own must carry an index of 1 or
    // more.
    EXPECT_GE(s.cell(1, 1)->style, 1) << "the bold font is a style of its own";
    EXPECT_EQ(s.cell(2, 1)->number, 10);
    EXPECT_EQ(s.cell(3, 1)->number, 2.5);
    // A4 holds "=A2*A3", as the details read further down show; here it only matters that the
    // formula was taken in and not just a result.
    EXPECT_FALSE(s.cell(4, 1)->formula.isEmpty());
    EXPECT_TRUE(s.cell(1, 2)->boolean());
    // Replace the header's value, add a cell; the rest goes back as it was.
    s.setCell(1, 1, Cell::ofText(QStringLiteral("Новый")));
    s.setCell(6, 2, Cell::ofNumber(3.25));
    ASSERT_TRUE(writeXlsx(wb, &out, &why)) << why.toStdString();
    ASSERT_TRUE(writeFile(target, out));
    const QJsonObject d = test::referenceJson({QStringLiteral("details"), target}, &why);
    ASSERT_FALSE(d.isEmpty()) << why.toStdString();
    EXPECT_TRUE(d[QStringLiteral("bold")].toBool()) << "the replaced value keeps its style";
    // The column width, merged range, row height and formula are not touched by the two edits
    // above, so they can only be right if writing carries them over from the package that was
    // read.
    EXPECT_EQ(d[QStringLiteral("width")].toDouble(), 33);
    EXPECT_EQ(d[QStringLiteral("merged")].toArray(), QJsonArray{QStringLiteral("C1:D2")});
    EXPECT_EQ(d[QStringLiteral("height")].toDouble(), 40);
    EXPECT_EQ(d[QStringLiteral("formula")].toString(), QStringLiteral("=A2*A3"));
    EXPECT_EQ(d[QStringLiteral("sheets")].toArray(), (QJsonArray{QStringLiteral("Данные"), QStringLiteral("Second")}));
    // The target is read a second time for its values: the replaced A1, the added B6 as float
    // text, and A2, which was left alone and must still be 10.
    const QJsonObject cells = test::referenceJson({QStringLiteral("dump"), target}, &why)[QStringLiteral("sheets")]
                                  .toArray()[0][QStringLiteral("cells")].toObject();
    EXPECT_EQ(cells[QStringLiteral("A1")].toArray()[1].toString(), QStringLiteral("Новый"));
    EXPECT_EQ(cells[QStringLiteral("B6")].toArray()[1].toString(), QStringLiteral("3.25"));
    EXPECT_EQ(cells[QStringLiteral("A2")].toArray()[1].toInt(), 10);
}

TEST(Xlsx, SharingPasswordsAreHashedAsOthersCheckThem) {
    if (const QString m = test::openpyxlMissing(); !m.isEmpty()) KUV_PEER_MISSING(m.toStdString());
    QString why;
    QByteArray out;
    for (const QString& pw : {QStringLiteral("secret"), QStringLiteral("Пароль 1")}) {
        // The old 16-bit hash (Latin-1 passwords only) against openpyxl's.
        if (pw == QLatin1String("secret")) {
            ASSERT_TRUE(test::runReference({QStringLiteral("legacy"), pw}, &out, &why)) << why.toStdString();
            EXPECT_EQ(legacyPasswordHash(pw), QString::fromLatin1(out));
        }
        // A fixed salt, handed to both sides together with the same count of 1000, makes the two
        // results comparable; with a differing salt or count the hashes would not match.
        const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        ASSERT_TRUE(test::runReference({QStringLiteral("hash"), pw, QString::fromLatin1(salt.toBase64()), QStringLiteral("1000")},
                                       &out, &why));
        EXPECT_EQ(sharingPasswordHash(pw, salt, 1000).toBase64(), out);
    }
    // A workbook whose write-reservation password is kept as its hash.
    Workbook wb = Workbook::create(1);
    // The count given here is written with the workbook and must be the same 1000 in the spin
    // count check and in the outside recomputation below.
    wb.sharing.setPassword(QStringLiteral("запись"), 1000);
    EXPECT_TRUE(wb.sharing.checkPassword(QStringLiteral("запись")));
    // The two passwords differ only in the case of the first letter, so the check must not fold
    // case the way part names and sheet names do.
    EXPECT_FALSE(wb.sharing.checkPassword(QStringLiteral("Запись")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.xlsx"));
    ASSERT_TRUE(writeXlsx(wb, &out, &why));
    EXPECT_FALSE(out.contains("запись") || out.contains(QStringLiteral("запись").toUtf8()));
    ASSERT_TRUE(writeFile(path, out));
    const QJsonObject fs = test::referenceJson({QStringLiteral("sharing"), path}, &why);
    ASSERT_FALSE(fs.isEmpty()) << why.toStdString();
    EXPECT_EQ(fs[QStringLiteral("algorithmName")].toString(), QStringLiteral("SHA-512"));
    EXPECT_EQ(fs[QStringLiteral("spinCount")].toInt(), 1000);
    // The salt is taken from what was written, so the outside hash can be computed without knowing
    // how the salt was chosen. A match shows that the algorithm, salt, count and hash stored in
    // the workbook belong together.
    ASSERT_TRUE(test::runReference({QStringLiteral("hash"), QStringLiteral("запись"), fs[QStringLiteral("saltValue")].toString(),
                                    QStringLiteral("1000")},
                                   &out, &why));
    EXPECT_EQ(QString::fromLatin1(out), fs[QStringLiteral("hashValue")].toString());
    Workbook back;
    ASSERT_TRUE(readXlsx(fileBytes(path), &back, &why));
    EXPECT_TRUE(back.sharing.checkPassword(QStringLiteral("запись")));
    // An empty password must not pass for a workbook that has one set.
    EXPECT_FALSE(back.sharing.checkPassword(QString()));
}

TEST(Xlsx, PackagesThatAreNoWorkbooksAreRefused) {
    QByteArray good;
    QString error;
    ASSERT_TRUE(writeXlsx(sampleWorkbook(), &good, &error));
    // Copies the good package entry by entry, swapping or leaving out the one whose name equals
    // `name` exactly. A name that matches nothing yields an intact copy, which would read and fail
    // its case, so the names used below have to be those the writer gives its parts.
    auto rebuilt = [&](const QString& name, const QByteArray& replacement, bool drop = false) {
        ZipReader r;
        r.open(good, &error);
        ZipWriter w;
        for (const ZipEntry& e : r.entries()) {
            QByteArray data;
            r.read(e, &data, &error);
            if (e.name == name) {
                if (drop) continue;
                data = replacement;
            }
            w.add(e.name, data);
        }
        return w.finish();
    };
    struct Case { const char* what; QByteArray bytes; XlsxLimits limits; };
    XlsxLimits fewCells;
    // The sample holds 13 cells over its two sheets, so the unchanged package breaks this limit.
    fewCells.maxCells = 5;
    // The cases fail at different depths, from the container down to a single value. An emptied
    // string table leaves the index in A2 pointing at nothing. Column ZZZZ is 475254, far beyond
    // 16384. The text "nan" is accepted by many number parsers, so it has to be turned down on
    // purpose.
    const Case cases[] = {
        {"a compound file (encrypted or .xls)", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(512, 0), {}},
        {"a zip without content types", rebuilt(QStringLiteral("[Content_Types].xml"), {}, true), {}},
        {"no workbook relationship", rebuilt(QStringLiteral("_rels/.rels"), "<Relationships/>"), {}},
        {"broken workbook XML", rebuilt(QStringLiteral("xl/workbook.xml"), "<workbook><sheets>"), {}},
        {"shared string index out of range",
         rebuilt(QStringLiteral("xl/sharedStrings.xml"), "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"), {}},
        {"bad cell reference",
         rebuilt(QStringLiteral("xl/worksheets/sheet2.xml"),
                 "<worksheet><sheetData><row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row></sheetData></worksheet>"), {}},
        {"number that is none",
         rebuilt(QStringLiteral("xl/worksheets/sheet2.xml"),
                 "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>nan</v></c></row></sheetData></worksheet>"), {}},
        {"too many cells", good, fewCells},
    };
    for (const Case& c : cases) {
        Workbook wb;
        // The string is shared by all cases and by `rebuilt`. Without clearing it, a message left
        // from earlier could satisfy the check that this refusal gave a reason.
        error.clear();
        EXPECT_FALSE(readXlsx(c.bytes, &wb, &error, c.limits)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        // A failed read leaves the workbook without sheets, even where one sheet was fine and only
        // the second was broken.
        EXPECT_TRUE(wb.sheets.empty()) << c.what;
    }
}

TEST(Xlsx, WorkbooksExcelCannotHoldAreNotWritten) {
    struct Case { const char* what; std::function<void(Workbook&)> change; };
    // Excel allows 31 characters in a sheet name, so 32 is the first length that fails. Raising a
    // copy of the name to upper case tests that names differing only in case count as the same.
    const Case cases[] = {
        {"no sheet", [](Workbook& wb) { wb.sheets.clear(); }},
        {"sheet name with a colon", [](Workbook& wb) { wb.sheets[0].name = QStringLiteral("a:b"); }},
        {"sheet name too long", [](Workbook& wb) { wb.sheets[0].name = QString(32, u'x'); }},
        {"two sheets of one name", [](Workbook& wb) { wb.sheets[1].name = wb.sheets[0].name.toUpper(); }},
        {"infinite number", [](Workbook& wb) { wb.sheets[0].setCell(1, 1, Cell::ofNumber(INFINITY)); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh workbook, so one change can't hide behind another. It
        // needs two sheets, because one of the changes writes to the second.
        Workbook wb = Workbook::create(2);
        c.change(wb);
        QByteArray out;
        QString error;
        EXPECT_FALSE(writeXlsx(wb, &out, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(out.isEmpty()) << c.what;
    }
}

TEST(Xlsx, ClearingAStyledCellKeepsItsStyle) {
    Sheet s;
    Cell styled = Cell::ofNumber(1);
    // The sheet stands alone without a workbook, so the number is only an index that has to be
    // carried along.
    styled.style = 3;
    s.setCell(1, 1, styled);
    // The new cell has no style set, and the sheet fills in the 3 of the cell it replaces.
    s.setCell(1, 1, Cell::ofText(QStringLiteral("x")));
    EXPECT_EQ(s.cell(1, 1)->style, 3);
    // Storing an empty cell means clearing. With a style there is still something to keep, so the
    // cell stays with type Empty and style 3; without one, as in B2 below, it is removed.
    s.setCell(1, 1, Cell());
    ASSERT_TRUE(s.cell(1, 1));
    EXPECT_EQ(s.cell(1, 1)->type, CellType::Empty);
    EXPECT_EQ(s.cell(1, 1)->style, 3);
    s.setCell(2, 2, Cell::ofNumber(1));
    s.setCell(2, 2, Cell());
    EXPECT_FALSE(s.cell(2, 2));
    // With its only cell gone the row entry goes as well, so a row that was used and cleared
    // compares equal to one never used.
    EXPECT_EQ(s.rows.count(2), 0u);
}

// A second outside reader, opt-in (LibreOffice is large): KUV_TEST_LIBREOFFICE=1 with soffice installed
// (Debian's libreoffice-calc-nogui).
TEST(Xlsx, LibreOfficeReadsTheWrittenCells) {
    if (qEnvironmentVariable("KUV_TEST_LIBREOFFICE") != QLatin1String("1"))
        GTEST_SKIP() << "opt-in: set KUV_TEST_LIBREOFFICE=1 (needs libreoffice-calc-nogui)";
    QString soffice;
    // The loop does not stop at the first hit, so with both paths present the second one is used.
    for (const char* p : {"/usr/bin/soffice", "/usr/bin/libreoffice"})
        if (QFile::exists(QString::fromLatin1(p))) soffice = QString::fromLatin1(p);
    if (soffice.isEmpty()) KUV_PEER_MISSING("soffice is not installed (apt-get install libreoffice-calc-nogui)");
    Workbook wb = Workbook::create(1, QStringLiteral("Лист%1"));
    Sheet& s = wb.sheets[0];
    s.setCell(1, 1, Cell::ofNumber(12));
    s.setCell(1, 2, Cell::ofNumber(12.5));
    s.setCell(1, 3, Cell::ofText(QStringLiteral("Привет, мир")));
    s.setCell(2, 1, Cell::ofBool(true));
    // B2 is left out on purpose: the gap between A2 and C2 must come out as an empty field, not
    // shift the text to the left.
    s.setCell(2, 3, Cell::ofText(QStringLiteral("a & <b>")));
    QTemporaryDir dir;
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(writeXlsx(wb, &bytes, &error));
    const QString path = dir.filePath(QStringLiteral("lo.xlsx"));
    ASSERT_TRUE(writeFile(path, bytes));
    QProcess p;
    // The child process gets the temporary directory as its home, so it neither reads nor changes
    // the settings of the user running the tests, and what it leaves there is deleted with the
    // directory.
    p.setProcessEnvironment([&] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        return env;
    }());
    p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                      QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                      QStringLiteral("--outdir"), dir.path(), path});
    // The wait is in milliseconds, three minutes in all, as the first start also has to set up a
    // new profile.
    ASSERT_TRUE(p.waitForFinished(180000)) << "soffice did not finish";
    const QStringList lines = QString::fromUtf8(fileBytes(dir.filePath(QStringLiteral("lo.csv")))).split(QLatin1Char('\n'));
    // If no CSV was produced, the bytes are empty and the split gives one empty line, so this
    // stops before lines[1] is used and shows what the program printed.
    ASSERT_GE(lines.size(), 2) << p.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("12,12.5,\"Привет, мир\""));
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("TRUE,,\"a & <b>\""));

    // Another writer's workbook, changed and written over its package.
    if (const QString m = test::openpyxlMissing(); !m.isEmpty()) KUV_PEER_MISSING(m.toStdString());
    const QString theirs = dir.filePath(QStringLiteral("theirs.xlsx"));
    QByteArray out;
    ASSERT_TRUE(test::runReference({QStringLiteral("make"), theirs}, &out, &error)) << error.toStdString();
    Workbook read;
    ASSERT_TRUE(readXlsx(fileBytes(theirs), &read, &error)) << error.toStdString();
    read.sheets[0].setCell(1, 1, Cell::ofText(QStringLiteral("Новый")));
    read.sheets[0].setCell(2, 2, Cell::ofNumber(0.25));
    ASSERT_TRUE(writeXlsx(read, &bytes, &error));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("mixed.xlsx")), bytes));
    // The same process object can be started again because the first run has finished; it keeps
    // the environment set above, and the profile is reused.
    p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                      QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                      QStringLiteral("--outdir"), dir.path(), dir.filePath(QStringLiteral("mixed.xlsx"))});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QStringList mixed = QString::fromUtf8(fileBytes(dir.filePath(QStringLiteral("mixed.csv")))).split(QLatin1Char('\n'));
    ASSERT_GE(mixed.size(), 4) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(mixed[0].startsWith(QStringLiteral("\"Новый\",TRUE"))) << mixed[0].toStdString();
    EXPECT_TRUE(mixed[1].startsWith(QStringLiteral("10,0.25"))) << mixed[1].toStdString();
    // Index 3 is row 4: A2*A3 is 10 * 2.5 = 25, so the formula came through the rewrite and its
    // inputs did too.
    EXPECT_TRUE(mixed[3].startsWith(QStringLiteral("25,"))) << "the formula is computed on load: " << mixed[3].toStdString();
}

TEST(Xlsx, PartNamesInAnotherCaseAreTheSameParts) {
    QByteArray good;
    QString error;
    ASSERT_TRUE(writeXlsx(sampleWorkbook(), &good, &error));
    // The shared strings stored as "xl/SharedStrings.XML" while the relationship names "sharedStrings.xml".
    ZipReader r;
    ASSERT_TRUE(r.open(good, &error));
    ZipWriter w;
    for (const ZipEntry& e : r.entries()) {
        QByteArray data;
        ASSERT_TRUE(r.read(e, &data, &error));
        // The comparison is exact, so only this one entry is stored under a new name; the
        // relationship that points to it is copied as it was, which makes the two spellings
        // differ.
        w.add(e.name == QLatin1String("xl/sharedStrings.xml") ? QStringLiteral("xl/SharedStrings.XML") : e.name, data);
    }
    Workbook wb;
    ASSERT_TRUE(readXlsx(w.finish(), &wb, &error)) << error.toStdString();
    EXPECT_EQ(wb.sheets[0].cell(2, 1)->text, QStringLiteral("Привет, мир"));
    // The added text forces the string table to change. The writer has to find the part under its
    // other spelling and replace it; adding a second one would leave two parts whose names count
    // as equal.
    wb.sheets[0].setCell(9, 9, Cell::ofText(QStringLiteral("new")));
    QByteArray again;
    ASSERT_TRUE(writeXlsx(wb, &again, &error)) << error.toStdString();
    Workbook back;
    ASSERT_TRUE(readXlsx(again, &back, &error)) << "one shared strings part, not two: " << error.toStdString();
    EXPECT_EQ(back.sheets[0].cell(9, 9)->text, QStringLiteral("new"));
    // The old text has to be there next to the new one, so the rewritten table must not have lost
    // or shifted the entries already in use.
    EXPECT_EQ(back.sheets[0].cell(2, 1)->text, QStringLiteral("Привет, мир"));
}

namespace {

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelationships[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// One relationship of the workbook.
QByteArray relationship(const char* id, const char* type, const char* target) {
    // The chain starts with a QByteArray because + does not join two plain character pointers.
    return QByteArray("<Relationship Id=\"") + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
           type + "\" Target=\"" + target + "\"/>";
}

// A workbook of two sheets (Sheet1 by rId1, Sheet2 by rId2); `parts` replace or add parts,
// the workbook's relationships given as their elements.
QByteArray twoSheetPackage(const QByteArray& relationships, const std::map<QString, QByteArray>& parts = {}) {
    std::map<QString, QByteArray> all = {
        {QStringLiteral("[Content_Types].xml"),
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"), QByteArray("<Relationships xmlns=\"") + kRelationships + "\">" +
                                            relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         QByteArray("<workbook xmlns=\"") + kMain +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
             "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId2\"/>"
             "</sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         QByteArray("<Relationships xmlns=\"") + kRelationships + "\">" + relationships + "</Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         QByteArray("<worksheet xmlns=\"") + kMain + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
        {QStringLiteral("xl/worksheets/sheet2.xml"),
         QByteArray("<worksheet xmlns=\"") + kMain + "\"><sheetData><row r=\"2\"><c r=\"B2\"><v>2</v></c></row></sheetData></worksheet>"},
        {QStringLiteral("xl/sharedStrings.xml"), QByteArray("<sst xmlns=\"") + kMain + "\"><si><t>a</t></si></sst>"},
        {QStringLiteral("xl/calcChain.xml"), QByteArray("<calcChain xmlns=\"") + kMain + "\"><c r=\"A1\" i=\"1\"/></calcChain>"},
    };
    // A name already in the map has its content replaced and a new one is added, so the archive
    // never has the same name twice. The map is sorted, so the entries are written in name order
    // and not in the order given.
    for (const auto& [name, bytes] : parts) all[name] = bytes;
    ZipWriter w;
    for (const auto& [name, bytes] : all) w.add(name, bytes);
    return w.finish();
}

} // namespace

// What reads is written back readable with the same sheets and cells; what cannot be is refused when read.
TEST(NothingLost, AWorkbookThatReadsIsWrittenBackReadable) {
    const QByteArray sheet1 = relationship("rId1", "worksheet", "worksheets/sheet1.xml");
    const QByteArray sheet2 = relationship("rId2", "worksheet", "worksheets/sheet2.xml");
    const QByteArray strings = relationship("rId3", "sharedStrings", "sharedStrings.xml");
    struct Case {
        const char* what;
        QByteArray package;
        // True when reading itself has to fail; false when the package must survive reading,
        // writing and reading again.
        bool refused;
    };
    // A sheet is found by its relationship id, so an odd type alone is accepted, while an id given
    // twice is ambiguous and refused. With two string parts of one entry each, index 1 would only
    // fit if both were joined to "a", "b". An element that is not a Relationship must be ignored,
    // or the rewritten strings would land in the first sheet's part.
    const Case cases[] = {
        {"a sheet named by a relationship of the calculation chain",
         twoSheetPackage(relationship("rId1", "calcChain", "calcChain.xml") + sheet2 + strings), false},
        {"one id twice, for a sheet and for the calculation chain of the same part",
         twoSheetPackage(sheet1 + relationship("rId1", "calcChain", "worksheets/sheet1.xml") + sheet2 + strings), true},
        {"one id twice, for the second sheet on the part of the first",
         twoSheetPackage(sheet1 + relationship("rId2", "worksheet", "worksheets/sheet1.xml") +
                         relationship("rId2", "calcChain", "calcChain.xml") + strings),
         true},
        {"an element that is no relationship naming a sheet as the shared strings",
         twoSheetPackage(sheet1 + sheet2 + strings +
                         "<Other Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                         "sharedStrings\" Target=\"worksheets/sheet1.xml\"/>"),
         false},
        {"two shared strings parts",
         twoSheetPackage(sheet1 + sheet2 + strings + relationship("rId4", "sharedStrings", "strings2.xml"),
                         {{QStringLiteral("xl/strings2.xml"), QByteArray("<sst xmlns=\"") + kMain + "\"><si><t>b</t></si></sst>"},
                          {QStringLiteral("xl/worksheets/sheet1.xml"),
                           QByteArray("<worksheet xmlns=\"") + kMain +
                               "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row></sheetData></worksheet>"}}),
         true},
        {"a sheet stored in the content types",
         twoSheetPackage(relationship("rId1", "worksheet", "/[Content_Types].xml") + sheet2 + strings,
                         {{QStringLiteral("[Content_Types].xml"),
                           QByteArray("<worksheet xmlns=\"") + kMain +
                               "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row></sheetData></worksheet>"},
                          {QStringLiteral("xl/sharedStrings.xml"),
                           QByteArray("<sst xmlns=\"") + kMain + "\"><si><t>a</t></si><si><t>b</t></si></sst>"}}),
         true},
        // Written back, its content types would replace the workbook (and a new password with it).
        {"a workbook stored in the content types",
         twoSheetPackage(sheet1 + sheet2 + strings,
                         {{QStringLiteral("_rels/.rels"), QByteArray("<Relationships xmlns=\"") + kRelationships + "\">" +
                                                              relationship("rId1", "officeDocument", "[Content_Types].xml") +
                                                              "</Relationships>"},
                          {QStringLiteral("[Content_Types].xml"),
                           QByteArray("<workbook xmlns=\"") + kMain +
                               "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                               "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                          {QStringLiteral("_rels/[Content_Types].xml.rels"),
                           QByteArray("<Relationships xmlns=\"") + kRelationships + "\">" +
                               relationship("rId1", "worksheet", "xl/worksheets/sheet1.xml") +
                               relationship("rId3", "sharedStrings", "xl/sharedStrings.xml") + "</Relationships>"}}),
         true},
    };
    for (const Case& c : cases) {
        Workbook wb;
        QString why;
        const bool read = readXlsx(c.package, &wb, &why);
        if (c.refused) {
            EXPECT_TRUE(!read && !why.isEmpty()) << c.what << " is refused with a reason";
            continue;
        }
        QByteArray written;
        Workbook back;
        // The steps run in order and stop at the first failure, so `why` holds the message of the
        // step that failed.
        if (!read || !writeXlsx(wb, &written, &why) || !readXlsx(written, &back, &why)) {
            ADD_FAILURE() << c.what << ": " << why.toStdString();
            continue;
        }
        EXPECT_EQ(back.sheets.size(), wb.sheets.size()) << c.what;
        // The size check above does not end the test, so the loop runs to the smaller of the two
        // counts and can't index past either list. The comparison is with what was read first, not
        // with fixed values: it proves that nothing changed on the way.
        for (std::size_t i = 0; i < std::min(wb.sheets.size(), back.sheets.size()); ++i) {
            EXPECT_EQ(back.sheets[i].name, wb.sheets[i].name) << c.what;
            EXPECT_TRUE(back.sheets[i].rows == wb.sheets[i].rows) << c.what << ", sheet " << wb.sheets[i].name.toStdString();
        }
    }
}
