// Workbooks from bytes: a package that reads is written back and reads again
// with the same sheets and cells; one refused says why and leaves nothing.
// Input that is no zip archive ("PK") is one part of a sound package: its first
// byte picks the part (a sheet, the shared strings, the workbook, its
// relationships, the content types), the rest is that part's XML.
#include "fuzz_support.h"

#include <Xlsx.h>

using namespace kuv::ooxml;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {

// The values of a sheet: cells with a value or a style (formulas may be dropped on writing).
std::map<std::pair<std::uint32_t, std::uint32_t>, Cell> values(const Sheet& s) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, Cell> out;
    for (const auto& [r, cells] : s.rows)
        for (const auto& [c, cell] : cells) {
            if (cell.type == CellType::Empty && cell.style < 0) continue;
            Cell v = cell;
            v.formula.clear();
            out[{r, c}] = v;
        }
    return out;
}

// The parts of a small workbook in which one part is replaced.
QByteArray packageWith(std::uint8_t which, const QByteArray& xml) {
    static const std::vector<std::pair<QString, QByteArray>> parts = [] {
        Workbook wb = Workbook::create(2);
        wb.sheets[0].setCell(1, 1, Cell::ofText(QStringLiteral("a")));
        wb.sheets[1].setCell(2, 2, Cell::ofNumber(2));
        QByteArray bytes;
        QString why;
        writeXlsx(wb, &bytes, &why);
        ZipReader zip;
        zip.open(bytes, &why);
        std::vector<std::pair<QString, QByteArray>> out;
        for (const ZipEntry& e : zip.entries()) {
            QByteArray data;
            zip.read(e, &data, &why);
            out.emplace_back(e.name, data);
        }
        return out;
    }();
    static const char* const names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels", "[Content_Types].xml"};
    const QString target = QString::fromLatin1(names[which % std::size(names)]);
    ZipWriter w;
    for (const auto& [name, data] : parts) w.add(name, name == target ? xml : data);
    return w.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size > 0 && !bytes.startsWith("PK")) bytes = packageWith(data[0], bytes.mid(1));
    XlsxLimits limits;
    limits.zip.maxEntrySize = 4u << 20;
    limits.zip.maxTotalSize = 16u << 20;
    limits.maxCells = 200000;
    Workbook wb;
    QString why;
    if (!readXlsx(bytes, &wb, &why, limits)) {
        if (why.isEmpty()) kuv::fuzz::fail("refused without a reason");
        if (!wb.sheets.empty() || !wb.parts.empty()) kuv::fuzz::fail("refused but not emptied");
        return 0;
    }
    QByteArray written;
    if (!writeXlsx(wb, &written, &why)) {
        if (why.isEmpty()) kuv::fuzz::fail("not written and no reason");
        return 0;
    }
    Workbook again;
    if (!readXlsx(written, &again, &why)) kuv::fuzz::fail("what was written does not read", why);
    if (again.sheets.size() != wb.sheets.size()) kuv::fuzz::fail("sheets lost");
    for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
        if (again.sheets[i].name != wb.sheets[i].name) kuv::fuzz::fail("a sheet name changed", wb.sheets[i].name);
        if (values(again.sheets[i]) != values(wb.sheets[i])) kuv::fuzz::fail("cells changed", wb.sheets[i].name);
    }
    if (again.sharing.hashValue != wb.sharing.hashValue || again.sharing.reservationPassword != wb.sharing.reservationPassword)
        kuv::fuzz::fail("the sharing settings changed");
    return 0;
}
