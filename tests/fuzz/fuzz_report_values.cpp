// The report's readers of outside text: the lines a variable list sends, a
// template filled from the table they make (markers, leftover removal, the
// clipboard insertion). The bytes are read as UTF-8 and as UTF-16.
#include "fuzz_support.h"

#include <ReportText.h>
#include <ReportValues.h>

#include <QString>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

namespace {

void run(const QString& text) {
    using namespace kuv::report;
    ValueTable table;
    table.AddValuesFromText(text, {3, QStringLiteral(","), QStringLiteral("-")});
    const qsizetype half = text.size() / 2;
    table.RecordValue(text.left(half), 0, 4, {});
    table.RemoveArrayEntries(text.left(4));
    if (table.size() > std::size_t(text.size()) + 2) kuv::fuzz::fail("more entries than lines");
    const QString filled = FillMarkers(text, table.entries());
    const QString cleaned = RemoveLeftoverMarkers(filled);
    (void)ReplaceMarker(cleaned, text.left(3), text.mid(3, 5), false);
    (void)MakeNumberedFileName(text.left(64), [](const QString&) { return false; });
    (void)ResolveRelativePath(text.left(300), QStringLiteral("C:\\A\\B"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    run(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    run(QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2)));
    return 0;
}
