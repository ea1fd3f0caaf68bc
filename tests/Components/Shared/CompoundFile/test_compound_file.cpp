// Compound files and the BIFF8 fill of .xls templates, against xlrd reading
// what we write (fixtures made by make_fixtures.py with xlwt).
#include <Biff8.h>
#include <CompoundFile.h>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

using namespace kuv;

namespace {

// KUV_XLS_FIXTURES has to be a string literal, as it is joined to "/" before QStringLiteral sees
// it. The name goes through Latin-1, so a fixture's file name cannot hold Cyrillic.
QString fixture(const char* name) { return QStringLiteral(KUV_XLS_FIXTURES "/") + QString::fromLatin1(name); }

// A file that cannot be opened gives an empty array, the same as an empty file. The tests notice
// it at their next assertion on the bytes, not here.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// xlrd's view of a workbook: sheet name -> "r,c" -> [kind, value, number format].
struct Dumped {
    // Keeps the workbook's sheet order, which the map below loses because it sorts by name. A
    // sheet without cells is listed here but gets no entry in the map.
    QStringList names;
    std::map<QString, std::map<QString, QJsonArray>> cells;
};

// Adds to *out without clearing it, so each call needs a fresh Dumped. On failure *why holds the
// script's error output followed by Qt's own error text, and *out is untouched.
bool xlrdDump(const QString& path, Dumped* out, QString* why) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KUV_XLS_REFERENCE), QStringLiteral("dump"), path});
    // The wait comes first because exit status and code mean something only once the process has
    // ended. A python3 that cannot be started also ends here, since the wait then returns false.
    // The limit is two minutes.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return false;
    }
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue& s : o.value(QStringLiteral("sheets")).toArray()) {
        const QString name = s.toObject().value(QStringLiteral("name")).toString();
        out->names << name;
        const QJsonObject cells = s.toObject().value(QStringLiteral("cells")).toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it) out->cells[name][it.key()] = it.value().toArray();
    }
    return true;
}

// One BIFF record; data is the body alone, without the four header bytes.
struct Rec {
    std::uint16_t type;
    QByteArray data;
};
// Walks the stream with code of its own, so the reader under test is not checked against itself. A
// header is type and body length, two little-endian bytes each: 09 08 10 00 reads as type 0x0809
// with 16 bytes, and the next record starts 20 bytes on. A length running past the end gives a
// shortened body and ends the walk.
std::vector<Rec> records(const QByteArray& stream) {
    std::vector<Rec> out;
    for (qsizetype pos = 0; pos + 4 <= stream.size();) {
        const std::uint16_t type = std::uint8_t(stream[pos]) | std::uint8_t(stream[pos + 1]) << 8;
        const std::uint16_t len = std::uint8_t(stream[pos + 2]) | std::uint8_t(stream[pos + 3]) << 8;
        // Zero fill after the last record would otherwise be listed as one empty record of type 0
        // for every four bytes.
        if (type == 0 && len == 0) break;
        out.push_back(Rec{type, stream.mid(pos + 4, len)});
        pos += 4 + len;
    }
    return out;
}

// An unreadable container and one without a Workbook stream both give an empty array, so callers
// that need the difference must check for themselves.
QByteArray workbookStream(const QByteArray& file) {
    cfb::CompoundFile f;
    QString why;
    if (!f.read(file, &why)) return {};
    const cfb::CfbEntry* e = f.find(QStringLiteral("Workbook"));
    return e ? e->data : QByteArray();
}

// Both values are awkward on purpose of the checks below: "21,5" holds the CSV separator, and the
// name holds Cyrillic letters and an ampersand, the character that also delimits markers such as
// &temp/&.
const std::vector<std::pair<QString, QString>> kValues = {
    {QStringLiteral("temp"), QStringLiteral("21,5")},
    {QStringLiteral("name"), QStringLiteral("Пётр & Co")},
};

} // namespace

TEST(Xls, TemplateReadsAsXlwtWroteIt) {
    xls::XlsWorkbook book;
    QString why;
    ASSERT_TRUE(book.load(fixture("template.xls"), &why)) << why.toStdString();
    ASSERT_EQ(book.sheetCount(), 2);
    xls::XlsWorksheet* s = book.sheet(0);
    EXPECT_EQ(s->name(), QStringLiteral("Отчёт"));
    EXPECT_EQ(book.sheet(1)->name(), QStringLiteral("Data"));
    // Extents are the last used index plus one: the last cell of Data is 10,5, hence 11 rows and 6
    // columns. These checks must stay ahead of the cell(20, 9) call, which changes the first
    // sheet's extent.
    EXPECT_EQ(s->rowCount(), 7);
    EXPECT_EQ(s->columnCount(), 4);
    EXPECT_EQ(book.sheet(1)->rowCount(), 11);
    EXPECT_EQ(book.sheet(1)->columnCount(), 6);
    ASSERT_NE(s->findCell(0, 0), nullptr);
    EXPECT_EQ(s->findCell(0, 0)->text(), QStringLiteral("Температура: &temp/& °C"));
    EXPECT_EQ(s->findCell(0, 1)->type(), xls::XlsCell::Float);
    EXPECT_DOUBLE_EQ(s->findCell(0, 1)->number(), 3.25);
    EXPECT_EQ(s->findCell(1, 1)->type(), xls::XlsCell::Integer);
    EXPECT_DOUBLE_EQ(s->findCell(1, 1)->number(), 42);
    EXPECT_EQ(s->findCell(3, 1)->type(), xls::XlsCell::Formula);
    // A BIFF8 sheet has 65536 rows and 256 columns, so row 70000 and column 256 are both outside;
    // 255 is the last column. The row count of 21 further down also shows that these refused calls
    // did not grow the sheet.
    EXPECT_EQ(s->cell(70000, 0), nullptr);
    EXPECT_EQ(s->cell(0, 256), nullptr);
    ASSERT_NE(s->cell(20, 9), nullptr);
    EXPECT_EQ(s->rowCount(), 21) << "a cell asked for beyond the extent grows it";
    EXPECT_EQ(s->columnCount(), 10);
}

// The true passed to fillMarkers selects the mode in which no marker survives, even one that has
// no value. With false such a marker stays as written, which the test with the very long value
// relies on.
TEST(Xls, FilledTemplateReadsBackInXlrdWithNumbersAndFormatsUntouched) {
    QTemporaryDir dir;
    xls::XlsWorkbook book;
    QString why;
    ASSERT_TRUE(book.load(fixture("template.xls"), &why)) << why.toStdString();
    xls::fillMarkers(book, kValues, true);
    const QString out = dir.filePath(QStringLiteral("report.xls"));
    ASSERT_TRUE(book.save(out, &why)) << why.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.xls")}) << "no temporary left";

    Dumped before, after;
    ASSERT_TRUE(xlrdDump(fixture("template.xls"), &before, &why)) << why.toStdString();
    ASSERT_TRUE(xlrdDump(out, &after, &why)) << why.toStdString();
    ASSERT_EQ(after.names, before.names);
    // Lists just the cells whose text must change, keyed by sheet and "row,column" counted from 0.
    // Cell 4,0 has the value twice in a row, giving "21,521,5", and 2,0 shows that a plain "&&" is
    // left alone.
    const std::map<std::pair<QString, QString>, QString> texts = {
        {{QStringLiteral("Отчёт"), QStringLiteral("0,0")}, QStringLiteral("Температура: 21,5 °C")},
        {{QStringLiteral("Отчёт"), QStringLiteral("1,0")}, QStringLiteral("A - B")},
        {{QStringLiteral("Отчёт"), QStringLiteral("2,0")}, QStringLiteral("a&&b 21,5")},
        {{QStringLiteral("Отчёт"), QStringLiteral("3,0")}, QStringLiteral("Пётр & Co")},
        {{QStringLiteral("Отчёт"), QStringLiteral("4,0")}, QStringLiteral("21,521,5 и Пётр & Co")},
        {{QStringLiteral("Отчёт"), QStringLiteral("6,0")}, QStringLiteral("-")},
        {{QStringLiteral("Data"), QStringLiteral("0,0")}, QStringLiteral("Пётр & Co / 21,5")},
        {{QStringLiteral("Data"), QStringLiteral("1,1")}, QStringLiteral("21,5")},
        {{QStringLiteral("Data"), QStringLiteral("10,5")}, QStringLiteral("край -")},
    };
    // Equal cell counts plus a match for every old cell mean that no cell was lost or added. A
    // missing cell cannot pass, because looking it up yields an empty array, which differs from
    // the expected one.
    for (const QString& sheet : before.names) {
        ASSERT_EQ(after.cells[sheet].size(), before.cells[sheet].size()) << sheet.toStdString();
        for (const auto& [at, cell] : before.cells[sheet]) {
            // Starts from the old cell and replaces the value alone, so the kind and the number
            // format must still be what they were.
            QJsonArray want = cell;
            const auto t = texts.find({sheet, at});
            if (t != texts.end()) want[1] = t->second;
            EXPECT_EQ(after.cells[sheet][at], want) << sheet.toStdString() << " " << at.toStdString() << ": "
                                                    << QJsonDocument(after.cells[sheet][at]).toJson().toStdString();
        }
    }
    // Nothing of the markers is left in the file's strings.
    xls::XlsWorkbook again;
    // This time the file goes through the project's own reader. A marker ends in "/&", and none of
    // the filled-in values contains that pair, so finding it means a marker was left.
    ASSERT_TRUE(again.load(out, &why)) << why.toStdString();
    for (int i = 0; i < again.sheetCount(); ++i)
        for (const auto& [at, c] : again.sheet(i)->cells()) EXPECT_FALSE(c.text().contains(QStringLiteral("/&")));
}

// A second independent reader beside xlrd: Calc converts the filled workbook to CSV and the lines
// are compared as text.
TEST(Xls, LibreOfficeCalcReadsTheFilledWorkbook) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) KUV_PEER_MISSING("LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)");
    QTemporaryDir dir;
    xls::XlsWorkbook book;
    QString why;
    ASSERT_TRUE(book.load(fixture("template.xls"), &why)) << why.toStdString();
    xls::fillMarkers(book, kValues, true);
    const QString out = dir.filePath(QStringLiteral("calc.xls"));
    ASSERT_TRUE(book.save(out, &why)) << why.toStdString();
    QProcess p;
    // The profile lives in the temporary directory, so the run neither depends on the user's
    // settings nor hands the job to a LibreOffice already open on the usual profile. The filter
    // options ask for a file per sheet, which is why the names opened below end in the sheet's
    // name.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                      QStringLiteral("--outdir"), dir.path(), out});
    ASSERT_TRUE(p.waitForFinished(180000)) << "LibreOffice did not finish";
    QFile first(dir.filePath(QStringLiteral("calc-Отчёт.csv"))), second(dir.filePath(QStringLiteral("calc-Data.csv")));
    // No CSV for the first sheet is put down to Calc being absent, with the program's error output
    // attached. Once the first one exists, the second is required.
    if (!first.open(QIODevice::ReadOnly)) KUV_PEER_MISSING("LibreOffice Calc is not installed: " + p.readAllStandardError().toStdString());
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QStringList a = QString::fromUtf8(first.readAll()).split(QLatin1Char('\n'));
    const QStringList b = QString::fromUtf8(second.readAll()).split(QLatin1Char('\n'));
    // Guards the a[6] below. At least, not exactly, because a newline at the end of the file makes
    // split return one more, empty, piece.
    ASSERT_GE(a.size(), 7);
    // Quotes stand only around fields that contain the separator: the text with "21,5" has them,
    // "A - B" does not. The 6.5 on the fourth line is the result of the formula in cell 3,1, so
    // formulas still work after the fill.
    EXPECT_EQ(a[0], QStringLiteral("\"Температура: 21,5 °C\",3.25,,"));
    EXPECT_EQ(a[1], QStringLiteral("A - B,42,,"));
    EXPECT_EQ(a[3], QStringLiteral("Пётр & Co,6.5,,"));
    EXPECT_EQ(a[6], QStringLiteral("-,,,"));
    ASSERT_GE(b.size(), 2);
    EXPECT_EQ(b[0], QStringLiteral("\"Пётр & Co / 21,5\",,,,,"));
    EXPECT_EQ(b[1], QStringLiteral("-17.125,\"21,5\",,,,"));
}

TEST(Xls, EveryOtherRecordIsCarriedThrough) {
    xls::XlsWorkbook book;
    QString why;
    const QByteArray original = fileBytes(fixture("template.xls"));
    ASSERT_TRUE(book.read(original, &why)) << why.toStdString();
    xls::fillMarkers(book, kValues, true);
    QByteArray written;
    ASSERT_TRUE(book.write(&written, &why)) << why.toStdString();
    // Records the fill rewrites: the string table, its index, text cells and the offsets.
    auto kept = [](const QByteArray& stream) {
        // The types left out are SST, CONTINUE, EXTSST, LABEL, LABELSST, BLANK, BOUNDSHEET, INDEX
        // and DBCELL. CONTINUE is dropped wherever it stands, not just after the string table, so
        // this comparison says nothing about continued parts of other records.
        std::vector<Rec> out;
        // Moving the records out is fine, as the list is a temporary that lives until the loop
        // ends.
        for (Rec& r : records(stream))
            if (r.type != 0x00FC && r.type != 0x003C && r.type != 0x00FF && r.type != 0x0204 && r.type != 0x00FD &&
                r.type != 0x0201 && r.type != 0x0085 && r.type != 0x020B && r.type != 0x00D7)
                out.push_back(std::move(r));
        return out;
    };
    const std::vector<Rec> a = kept(workbookStream(original)), b = kept(workbookStream(written));
    // Has to be fatal, because the loop indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].type, b[i].type) << i;
        EXPECT_EQ(a[i].data, b[i].data) << "record " << i << " type " << a[i].type;
    }
    // The sheet entries point at their sheets' beginnings in the new stream.
    const QByteArray stream = workbookStream(written);
    int sheets = 0;
    for (const Rec& r : records(stream))
        if (r.type == 0x0085) {
            // The first four bytes of a sheet entry are the position of the sheet's first record,
            // counted from the start of the stream. They are copied as they lie, which assumes a
            // little-endian host. That first record is a BOF, type 0x0809, stored as 09 08.
            std::uint32_t at;
            std::memcpy(&at, r.data.constData(), 4);
            ASSERT_LT(qsizetype(at) + 8, stream.size());
            EXPECT_EQ(std::uint8_t(stream[at]), 0x09);
            EXPECT_EQ(std::uint8_t(stream[at + 1]), 0x08);
            ++sheets;
        }
    // Without this count the loop would pass on a stream that has no sheet entries at all.
    EXPECT_EQ(sheets, 2);
}

TEST(Xls, SharedStringsInContinueRecordsAreReadAndRewritten) {
    const QByteArray original = fileBytes(fixture("long_strings.xls"));
    int continues = 0;
    bool inSst = false;
    for (const Rec& r : records(workbookStream(original))) {
        // The flag stays up from the string table until the first record that is not a CONTINUE,
        // so continuations of other records are not counted.
        if (r.type == 0x00FC) inSst = true;
        else if (r.type == 0x003C && inSst) ++continues;
        else inSst = false;
    }
    ASSERT_GE(continues, 3) << "the fixture's table must go on in CONTINUE records";

    QTemporaryDir dir;
    Dumped before, after;
    QString why;
    ASSERT_TRUE(xlrdDump(fixture("long_strings.xls"), &before, &why)) << why.toStdString();
    xls::XlsWorkbook book;
    ASSERT_TRUE(book.read(original, &why)) << why.toStdString();
    ASSERT_EQ(book.sheetCount(), 1);
    // Compares our reading of the untouched fixture with xlrd's before anything is filled. Keys
    // are split at the comma: "12,3" is row 12, column 3.
    for (const auto& [at, cell] : before.cells[QStringLiteral("Long")]) {
        const int comma = at.indexOf(QLatin1Char(','));
        const xls::XlsCell* c = book.sheet(0)->findCell(at.left(comma).toInt(), at.mid(comma + 1).toInt());
        ASSERT_NE(c, nullptr);
        if (cell[0].toString() == QStringLiteral("text")) EXPECT_EQ(c->text(), cell[1].toString()) << at.toStdString();
        else EXPECT_DOUBLE_EQ(c->number(), cell[1].toDouble());
    }
    std::vector<std::pair<QString, QString>> values;
    // Values v0 to v6 are 300, 350 and so on up to 600 characters long. The letter is outside
    // Latin-1, so each character takes two bytes and v6 alone needs 1200.
    for (int v = 0; v < 7; ++v) values.emplace_back(QStringLiteral("v%1").arg(v), QString(300 + 50 * v, QChar(u'ж')));
    xls::fillMarkers(book, values, false);
    const QString out = dir.filePath(QStringLiteral("long.xls"));
    ASSERT_TRUE(book.save(out, &why)) << why.toStdString();
    ASSERT_TRUE(xlrdDump(out, &after, &why)) << why.toStdString();
    ASSERT_EQ(after.cells[QStringLiteral("Long")].size(), before.cells[QStringLiteral("Long")].size());
    for (const auto& [at, cell] : before.cells[QStringLiteral("Long")]) {
        QJsonArray want = cell;
        // The expected text comes from the project's own replaceMarkers, so this checks how
        // strings are stored and split over records. The replacement rule itself is pinned by the
        // literal texts in the template test.
        if (cell[0].toString() == QStringLiteral("text")) want[1] = xls::replaceMarkers(cell[1].toString(), values);
        EXPECT_EQ(after.cells[QStringLiteral("Long")][at], want) << at.toStdString();
    }
}

TEST(Xls, TheStringIndexIsRebuiltForTheNewTable) {
    // LibreOffice's copy of the long-strings workbook carries an EXTSST index.
    QTemporaryDir dir;
    xls::XlsWorkbook book;
    QString why;
    ASSERT_TRUE(book.load(fixture("calc_template.xls"), &why)) << why.toStdString();
    std::vector<std::pair<QString, QString>> values;
    for (int v = 0; v < 7; ++v) values.emplace_back(QStringLiteral("v%1").arg(v), QString(200 + 90 * v, QChar(u'щ')));
    xls::fillMarkers(book, values, true);
    const QString out = dir.filePath(QStringLiteral("indexed.xls"));
    ASSERT_TRUE(book.save(out, &why)) << why.toStdString();
    const QByteArray stream = workbookStream(fileBytes(out));
    // Unlike Rec, this keeps where each record lies, since the index refers to absolute positions
    // in the stream. pos is the start of the header and len the body length without it.
    struct At {
        std::uint16_t type;
        qsizetype pos, len;
    };
    std::vector<At> recs;
    for (qsizetype pos = 0; pos + 4 <= stream.size();) {
        const std::uint16_t t = std::uint8_t(stream[pos]) | std::uint8_t(stream[pos + 1]) << 8;
        const std::uint16_t len = std::uint8_t(stream[pos + 2]) | std::uint8_t(stream[pos + 3]) << 8;
        if (t == 0 && len == 0) break;
        recs.push_back(At{t, pos, len});
        pos += 4 + len;
    }
    const auto ext = std::find_if(recs.begin(), recs.end(), [](const At& a) { return a.type == 0x00FF; });
    ASSERT_NE(ext, recs.end());
    const auto sst = std::find_if(recs.begin(), recs.end(), [](const At& a) { return a.type == 0x00FC; });
    ASSERT_NE(sst, recs.end());
    // Both sides count records from the table: with three CONTINUE records after it, the index
    // must be at distance 4.
    EXPECT_EQ(ext - sst, std::find_if(sst + 1, recs.end(), [](const At& a) { return a.type != 0x003C; }) - sst)
        << "the index follows the table and its CONTINUE records";
    // The body is a two-byte bucket size followed by eight bytes per bucket, so a length of 26
    // means three buckets.
    const qsizetype buckets = (ext->len - 2) / 8;
    EXPECT_GE(buckets, 1);
    for (qsizetype k = 0; k < buckets; ++k) {
        std::uint32_t ib;
        std::uint16_t cb;
        // The 6 is the four header bytes plus the bucket size. Bucket 0 has its stream position at
        // 6 and its offset within the record at 10, bucket 1 at 14 and 18.
        std::memcpy(&ib, stream.constData() + ext->pos + 6 + 8 * k, 4);
        std::memcpy(&cb, stream.constData() + ext->pos + 10 + 8 * k, 2);
        // Finds the record whose header or body covers the position. The offset counts from that
        // record's header: the first string follows 4 header bytes and two 4-byte counts, so its
        // bucket holds the table's position plus 12, and 12.
        const auto owner = std::find_if(recs.begin(), recs.end(), [&](const At& a) { return a.pos <= ib && ib < a.pos + 4 + a.len; });
        ASSERT_NE(owner, recs.end());
        EXPECT_TRUE(owner->type == 0x00FC || owner->type == 0x003C) << k;
        EXPECT_EQ(qsizetype(ib) - owner->pos, cb) << k;
    }
    Dumped before, after;
    ASSERT_TRUE(xlrdDump(fixture("calc_template.xls"), &before, &why)) << why.toStdString();
    ASSERT_TRUE(xlrdDump(out, &after, &why)) << why.toStdString();
    for (const auto& [at, cell] : before.cells[QStringLiteral("Long")]) {
        QJsonArray want = cell;
        if (cell[0].toString() == QStringLiteral("text")) want[1] = xls::replaceMarkers(cell[1].toString(), values);
        EXPECT_EQ(after.cells[QStringLiteral("Long")][at], want) << at.toStdString();
    }
}

TEST(Xls, ValuesLongerThanARecordGrowInsteadOfOverrunning) {
    QTemporaryDir dir;
    xls::XlsWorkbook book;
    QString why;
    ASSERT_TRUE(book.load(fixture("template.xls"), &why)) << why.toStdString();
    // 12003 characters at two bytes each make 24006 bytes, while a BIFF8 record body holds at most
    // 8224, so this one string needs three records or more.
    const QString big = QString(12000, QChar(u'я')) + QStringLiteral("end");
    xls::fillMarkers(book, {{QStringLiteral("name"), big}}, false);
    const QString out = dir.filePath(QStringLiteral("big.xls"));
    ASSERT_TRUE(book.save(out, &why)) << why.toStdString();
    Dumped after;
    ASSERT_TRUE(xlrdDump(out, &after, &why)) << why.toStdString();
    EXPECT_EQ(after.cells[QStringLiteral("Отчёт")][QStringLiteral("3,0")][1].toString(), big);
    // The value for temp was not given and the last argument was false, so its marker must still
    // be there as written.
    EXPECT_EQ(after.cells[QStringLiteral("Data")][QStringLiteral("0,0")][1].toString(), big + QStringLiteral(" / &temp/&"));
}

TEST(Xls, EmptyTextLeavesAnEmptyCellWithItsFormat) {
    QTemporaryDir dir;
    xls::XlsWorkbook book;
    QString why;
    ASSERT_TRUE(book.load(fixture("template.xls"), &why)) << why.toStdString();
    // A null string empties the cell without removing it. After saving, xlrd must see a blank that
    // still carries the number format 0.00.
    book.sheet(1)->cell(1, 1)->setText(QString());
    EXPECT_EQ(book.sheet(1)->findCell(1, 1)->type(), xls::XlsCell::Empty);
    const QString out = dir.filePath(QStringLiteral("e.xls"));
    ASSERT_TRUE(book.save(out, &why)) << why.toStdString();
    Dumped after;
    ASSERT_TRUE(xlrdDump(out, &after, &why)) << why.toStdString();
    const QJsonArray c = after.cells[QStringLiteral("Data")][QStringLiteral("1,1")];
    EXPECT_EQ(c[0].toString(), QStringLiteral("blank"));
    EXPECT_EQ(c[2].toString(), QStringLiteral("0.00"));
}

// A sound container without a workbook counts as success with no sheets, unlike the damaged files
// in the next test, which make read return false.
TEST(Xls, CompoundFileWithoutWorkbookLoadsWithoutSheets) {
    cfb::CompoundFile f;
    f.setStream(QStringLiteral("Other"), QByteArray("x"));
    QByteArray bytes;
    QString why;
    ASSERT_TRUE(f.write(&bytes, &why));
    xls::XlsWorkbook book;
    EXPECT_TRUE(book.read(bytes, &why)) << why.toStdString();
    EXPECT_EQ(book.sheetCount(), 0);
}

TEST(Xls, BrokenFilesAreRefusedWithAReasonAndNothingIsWritten) {
    const QByteArray good = fileBytes(fixture("template.xls"));
    const QByteArray stream = workbookStream(good);
    ASSERT_FALSE(stream.isEmpty());
    // Swaps the Workbook data and writes a well-formed container around it, so the damage is met
    // by the BIFF reader and not already by the compound-file reader.
    auto withStream = [&](QByteArray s) {
        cfb::CompoundFile f;
        QString why;
        f.read(good, &why);
        f.find(QStringLiteral("Workbook"))->data = s;
        QByteArray out;
        f.write(&out, &why);
        return out;
    };
    // Offsets of interesting records in the stream.
    auto offsetOf = [&](std::uint16_t type) -> qsizetype {
        for (qsizetype pos = 0; pos + 4 <= stream.size();) {
            const std::uint16_t t = std::uint8_t(stream[pos]) | std::uint8_t(stream[pos + 1]) << 8;
            const std::uint16_t len = std::uint8_t(stream[pos + 2]) | std::uint8_t(stream[pos + 3]) << 8;
            if (t == type) return pos;
            pos += 4 + len;
        }
        return -1;
    };
    // A type that is not found gives -1, which would put the byte edits below in the wrong place.
    // Position 0 belongs to the stream's opening record, so a valid answer is above 0.
    const qsizetype sst = offsetOf(0x00FC), labelSst = offsetOf(0x00FD);
    ASSERT_GT(sst, 0);
    ASSERT_GT(labelSst, 0);
    struct Case {
        const char* what;
        std::function<QByteArray()> bytes;
        const char* reason;
    };
    // Each edit is an offset from a record's header. Bytes 4 and 5 of the stream are the version,
    // here 0x0500. The record past the end claims 0x1FFF = 8191 bytes and has one. At table + 12
    // is the first string's length, set to 0x7FFF. A text cell has row, column and format, two
    // bytes each, before its string number, hence cell + 10.
    const std::vector<Case> cases = {
        {"cut short", [&] { return good.left(300); }, "signature"},
        {"no signature", [&] { QByteArray b = good; b[0] = 'X'; return b; }, "signature"},
        {"not BIFF8", [&] { QByteArray s = stream; s[4] = 0x00; s[5] = 0x05; return withStream(s); }, "BIFF8"},
        {"record past the end", [&] { return withStream(stream.left(labelSst) + QByteArray("\xFD\x00\xFF\x1F\x00", 5)); }, "past the end"},
        {"string count beyond the table", [&] { QByteArray s = stream; s[sst + 8] = char(0xFF); s[sst + 9] = char(0xFF);
                                                // The number of distinct strings starts at table +
                                                // 8, after the header and the total. FF FF 0F makes
                                                // it at least 0x0FFFFF = 1048575, far more than the
                                                // table can hold.
                                                s[sst + 10] = char(0x0F); return withStream(s); }, "string"},
        {"string longer than the table", [&] { QByteArray s = stream; s[sst + 12] = char(0xFF); s[sst + 13] = char(0x7F); return withStream(s); }, "shared string"},
        {"cell refers past the table", [&] { QByteArray s = stream; s[labelSst + 10] = char(0xFF); s[labelSst + 11] = char(0x7F); return withStream(s); }, "refers to shared string"},
        {"encrypted", [&] { QByteArray s = stream; const qsizetype at = offsetOf(0x0085);
                            // The six bytes are a complete FILEPASS record, type 0x002F with a
                            // two-byte body, so the records after it still line up and it is the
                            // only thing wrong.
                            s.insert(at, QByteArray("\x2F\x00\x02\x00\x00\x00", 6)); return withStream(s); }, "encrypted"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        xls::XlsWorkbook book;
        QString why;
        EXPECT_FALSE(book.read(c.bytes(), &why)) << c.what;
        EXPECT_TRUE(why.contains(QString::fromLatin1(c.reason))) << c.what << ": " << why.toStdString();
        // A refused file must leave an empty book, and saving that book must fail without creating
        // the file. The output path is shared by the cases, so a stray file would show up in the
        // later ones too.
        EXPECT_EQ(book.sheetCount(), 0) << c.what;
        const QString out = dir.filePath(QStringLiteral("out.xls"));
        EXPECT_FALSE(book.save(out, &why)) << c.what;
        EXPECT_FALSE(QFile::exists(out)) << c.what;
    }
    xls::XlsWorkbook missing;
    QString why;
    EXPECT_FALSE(missing.load(dir.filePath(QStringLiteral("none.xls")), &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(CompoundFile, StoragesSmallAndLargeStreamsRoundTrip) {
    cfb::CompoundFile f;
    f.rootClsid[0] = 0x42;
    // The escape ends after 05 because S is not a hexadecimal digit; a name going on with A to F
    // would be swallowed into it.
    f.setStream(QStringLiteral("\x05SummaryInformation"), QByteArray(300, 's'));
    f.setStream(QStringLiteral("Empty"), QByteArray());
    cfb::CfbEntry storage;
    storage.name = QStringLiteral("Macros");
    storage.storage = true;
    storage.clsid[3] = 7;
    for (int i = 0; i < 9; ++i) {
        cfb::CfbEntry s;
        s.name = QStringLiteral("Поток%1").arg(i);
        // Sizes run from 1 to 8001 bytes, on both sides of the 4096 below which the format keeps
        // streams in 64-byte mini sectors: 4001 is the last small one, 5001 the first large one.
        s.data = QByteArray(i * 1000 + 1, char('a' + i));
        storage.children.push_back(s);
    }
    f.entries.push_back(storage);
    // More than 109 FAT sectors: the DIFAT goes on in sectors of its own.
    QByteArray big(8 << 20, '\0');
    // 8 MiB is 16384 sectors of 512 bytes. A FAT sector describes 128 of them, so at least 128 FAT
    // sectors are needed against the 109 the header can list. Block k of 4096 bytes starts with k
    // modulo 256, so blocks read in the wrong order are noticed.
    for (qsizetype i = 0; i < big.size(); i += 4096) big[i] = char(i / 4096);
    f.setStream(QStringLiteral("Big"), big);
    QByteArray bytes;
    QString why;
    ASSERT_TRUE(f.write(&bytes, &why)) << why.toStdString();
    // Offset 72 of the header is the low byte of the DIFAT sector count.
    EXPECT_GT(std::uint8_t(bytes[72]), 0) << "DIFAT sectors in use";
    cfb::CompoundFile g;
    ASSERT_TRUE(g.read(bytes, &why)) << why.toStdString();
    EXPECT_EQ(g.rootClsid, f.rootClsid);
    // Lookup ignores case, so "big" must find the stream stored as "Big".
    ASSERT_NE(g.find(QStringLiteral("big")), nullptr);
    EXPECT_EQ(g.find(QStringLiteral("Big"))->data, big);
    EXPECT_EQ(g.find(QStringLiteral("\x05SummaryInformation"))->data, QByteArray(300, 's'));
    ASSERT_NE(g.find(QStringLiteral("Empty")), nullptr);
    EXPECT_TRUE(g.find(QStringLiteral("Empty"))->data.isEmpty());
    ASSERT_NE(g.find(QStringLiteral("Macros")), nullptr);
    EXPECT_EQ(g.find(QStringLiteral("Macros"))->clsid[3], 7);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(g.find(QStringLiteral("Macros/Поток%1").arg(i))->data, QByteArray(i * 1000 + 1, char('a' + i)));
    // Byte equality also covers what find cannot show, such as the order of entries and the
    // placing of sectors.
    QByteArray again;
    ASSERT_TRUE(g.write(&again, &why));
    EXPECT_EQ(again, bytes) << "writing what was read gives the same file";

    cfb::CompoundFile bad;
    // A directory entry has room for 32 UTF-16 units including the closing zero, so 31 characters
    // is the longest name and 32 must be refused.
    bad.setStream(QString(32, QLatin1Char('n')), QByteArray("x"));
    EXPECT_FALSE(bad.write(&bytes, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("cannot be stored")));
}

// The Workbook stream itself is not edited, so any difference xlrd reports comes from writing the
// container with an extra stream and an empty storage.
TEST(CompoundFile, WorkbookInAFileWithOtherStreamsReadsInXlrd) {
    cfb::CompoundFile f;
    QString why;
    ASSERT_TRUE(f.load(fixture("template.xls"), &why)) << why.toStdString();
    f.setStream(QStringLiteral("\x05SummaryInformation"), QByteArray(200, '\0'));
    cfb::CfbEntry st;
    st.name = QStringLiteral("_VBA_PROJECT_CUR");
    st.storage = true;
    f.entries.push_back(st);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("streams.xls"));
    ASSERT_TRUE(f.save(out, &why)) << why.toStdString();
    Dumped a, b;
    ASSERT_TRUE(xlrdDump(fixture("template.xls"), &a, &why)) << why.toStdString();
    ASSERT_TRUE(xlrdDump(out, &b, &why)) << why.toStdString();
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.cells, b.cells);
}

TEST(CompoundFile, LoopsAndStrayLinksAreRefused) {
    cfb::CompoundFile f;
    // 8192 bytes fill 16 sectors, 2 to 17, and are too many for the mini stream, so the chain lies
    // in the ordinary FAT where the cases below can damage it.
    f.setStream(QStringLiteral("Workbook"), QByteArray(8192, 'w'));
    QByteArray bytes;
    QString why;
    ASSERT_TRUE(f.write(&bytes, &why));
    // Layout of this file: sector 0 the FAT, 1 the directory, 2.. the stream.
    struct Case {
        const char* what;
        qsizetype offset;
        std::uint32_t value;
        const char* reason;
    };
    // The header takes 512 bytes, so sector 0 starts at 512 and sector 1 at 1024. FAT entry 3 is
    // at 512 + 4 * 3; setting it to 2 makes the chain run 2, 3, 2. Directory entries are 128
    // bytes: root at 1024, the stream at 1152. Within an entry, 64 is the name length, 68 the left
    // sibling, 76 the child and 120 the size. In the header, 44 is the FAT sector count and 76 the
    // first FAT sector's number.
    const std::vector<Case> cases = {
        {"stream chain loops", 512 + 4 * 3, 2, "loops"},
        {"stream chain leaves the table", 512 + 4 * 3, 100000, "leaves"},
        {"directory chain loops", 512 + 4 * 1, 1, "loops"},
        {"directory tree loops", 1024 + 128 + 68, 1, "loops"},
        {"directory link past the entries", 1024 + 76, 77, "leaves the directory"},
        {"FAT sector outside the file", 76, 5000, "outside the file"},
        {"too many FAT sectors", 44, 0x7FFFFFFF, "FAT sectors"},
        {"stream larger than its chain", 1024 + 128 + 120, 900000, "larger than the file"},
        {"bad name length", 1024 + 128 + 64, 99, "name length"},
    };
    for (const Case& c : cases) {
        QByteArray b = bytes;
        // Writes the value low byte first: 5000 is 0x1388 and goes in as 88 13 00 00. Each case
        // damages its own copy, so the damage does not add up.
        for (int i = 0; i < 4; ++i) b[c.offset + i] = char((c.value >> (8 * i)) & 0xFF);
        // The name length is two bytes, but four were written, which set the type byte behind it
        // to 0, the mark of an unused entry.
        if (std::string(c.what) == "bad name length") b[c.offset + 2] = 2;   // keep the type a stream
        cfb::CompoundFile g;
        EXPECT_FALSE(g.read(b, &why)) << c.what;
        EXPECT_TRUE(why.contains(QString::fromLatin1(c.reason))) << c.what << ": " << why.toStdString();
        EXPECT_TRUE(g.entries.empty());
    }
}
