// .xls workbooks from bytes: a compound file that reads is written back and
// reads again the same; a BIFF8 workbook that loads is filled, written and
// loads again with the filled texts. Input without the compound file signature
// is the "Workbook" stream of an otherwise sound file.
#include "fuzz_support.h"

#include <Biff8.h>
#include <CompoundFile.h>

using namespace kuv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {

// Siblings are matched by name, so their order may differ between the two lists. The counts are
// compared first because the loop looks for the entries of a in b and would miss an extra one
// there.
bool sameEntries(const std::vector<cfb::CfbEntry>& a, const std::vector<cfb::CfbEntry>& b) {
    if (a.size() != b.size()) return false;
    for (const cfb::CfbEntry& e : a) {
        const auto it = std::find_if(b.begin(), b.end(), [&](const cfb::CfbEntry& x) { return x.name == e.name; });
        if (it == b.end() || it->storage != e.storage || it->data != e.data || !sameEntries(e.children, it->children))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    xls::XlsLimits limits;
    // The limits are small, 16 MiB for a file and 4 MiB for a stream, to keep one input cheap in
    // time and memory.
    limits.cfb.maxFileSize = 16u << 20;
    limits.cfb.maxStreamSize = 4u << 20;
    limits.cfb.maxEntries = 2000;
    limits.maxRecords = 100000;
    limits.maxCells = 100000;
    limits.maxStrings = 100000;
    QString why;
    // Both branches leave a compound file in bytes for the workbook reader below: the input
    // itself, or a new file wrapped around it.
    if (cfb::isCompoundFile(bytes)) {
        cfb::CompoundFile f;
        if (!f.read(bytes, &why, limits.cfb)) {
            if (why.isEmpty()) kuv::fuzz::fail("compound file refused without a reason");
            if (!f.entries.empty()) kuv::fuzz::fail("compound file refused but not emptied");
            return 0;
        }
        QByteArray written;
        // A compound file that reads may still be refused by the writer; the round trip is checked
        // when the write succeeds.
        if (f.write(&written, &why)) {
            cfb::CompoundFile g;
            if (!g.read(written, &why)) kuv::fuzz::fail("a written compound file does not read", why);
            if (!sameEntries(f.entries, g.entries)) kuv::fuzz::fail("streams changed in a round trip");
        }
    } else {
        cfb::CompoundFile f;
        f.setStream(QStringLiteral("Workbook"), bytes);
        if (!f.write(&bytes, &why)) kuv::fuzz::fail("a one-stream file cannot be written", why);
    }

    xls::XlsWorkbook book;
    if (!book.read(bytes, &why, limits)) {
        if (why.isEmpty()) kuv::fuzz::fail("workbook refused without a reason");
        if (book.sheetCount() != 0) kuv::fuzz::fail("workbook refused but not emptied");
        // A workbook that failed to load must also refuse to be written.
        QByteArray out;
        if (book.write(&out, &why)) kuv::fuzz::fail("a refused workbook was written");
        return 0;
    }
    // One value is Cyrillic, which does not fit an 8-bit Latin text, and the other is a null
    // string, so both wide and empty replacements are tried.
    xls::fillMarkers(book, {{QStringLiteral("a"), QStringLiteral("Значение")}, {QStringLiteral("b"), QString()}}, true);
    QByteArray written;
    if (!book.write(&written, &why)) {
        if (why.isEmpty()) kuv::fuzz::fail("not written and no reason");
        return 0;
    }
    xls::XlsWorkbook again;
    if (!again.read(written, &why, limits)) kuv::fuzz::fail("what was written does not read", why);
    if (again.sheetCount() != book.sheetCount()) kuv::fuzz::fail("sheets lost");
    for (int s = 0; s < book.sheetCount(); ++s) {
        const xls::XlsWorksheet* a = book.sheet(s);
        const xls::XlsWorksheet* b = again.sheet(s);
        if (a->name() != b->name()) kuv::fuzz::fail("a sheet name changed", a->name());
        for (const auto& [at, cell] : a->cells()) {
            const xls::XlsCell* c = b->findCell(at.first, at.second);
            const bool text = cell.type() == xls::XlsCell::NarrowText || cell.type() == xls::XlsCell::WideText;
            // A text cell must come back, cut to its first 32767 characters: one of 40000 matches
            // if exactly those 32767 return.
            if (text && (!c || c->text() != cell.text().left(32767))) kuv::fuzz::fail("a filled text did not come back", cell.text());
            // Numbers are compared when the cell came back with the same type; one that is absent
            // or has another type passes. NaN differs from itself, so two NaN values are
            // recognised by that and count as equal.
            if ((cell.type() == xls::XlsCell::Float || cell.type() == xls::XlsCell::Integer) && c &&
                c->type() == cell.type() && !(c->number() == cell.number() || (c->number() != c->number() && cell.number() != cell.number())))
                kuv::fuzz::fail("a number changed");
        }
    }
    return 0;
}
