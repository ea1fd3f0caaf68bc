// Result files from bytes: a file is read or refused with a reason; what is read
// has whole rows, and written again and read back it gives the same text.
#include "fuzz_support.h"

#include <ResultFile.h>

namespace {

kuv::ResultFileWriter textOf(const kuv::ResultFileContent& c) {
    kuv::ResultFileWriter w;
    w.line(c.title);
    if (c.emptyLineAfterTitle) w.emptyLine();
    if (c.hasFrequencyRange) w.frequencyRange(c.upperFrequency);
    w.dateTime(c.stamp);
    if (!c.columns.isEmpty()) {
        w.header(c.columns);
        for (std::size_t r = 0; r < c.rowCount(); ++r)
            w.row(c.values.data() + r * std::size_t(c.columns.size()), int(c.columns.size()));
    }
    return w;
}

QByteArray bytesOf(const kuv::ResultFileWriter& w) { return QByteArray(w.bytes().data(), qsizetype(w.bytes().size())); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    kuv::ResultFileContent c;
    QString why;
    if (!kuv::parseResultFile(bytes, &c, &why, 1000)) {
        if (why.isEmpty()) kuv::fuzz::fail("refused without a reason");
        return 0;
    }
    if (c.rowCount() > 1000) kuv::fuzz::fail("more rows than asked for");
    if (c.columns.isEmpty() ? !c.values.empty() : c.values.size() % std::size_t(c.columns.size()) != 0)
        kuv::fuzz::fail("a row is not whole");
    // A title or a column name with a line end would not read back as one line.
    QStringList texts = c.columns;
    texts << c.title;
    for (const QString& s : texts)
        if (s.contains(u'\n')) kuv::fuzz::fail("a line end inside a line");
    const QByteArray once = bytesOf(textOf(c));
    kuv::ResultFileContent again;
    if (!kuv::parseResultFile(once, &again, &why, 1000)) kuv::fuzz::fail("written again it does not read", why);
    if (again.rowCount() != c.rowCount() || again.columns != c.columns || again.title != c.title ||
        !(again.stamp == c.stamp))
        kuv::fuzz::fail("written again it reads otherwise");
    if (bytesOf(textOf(again)) != once) kuv::fuzz::fail("written a second time the text differs");
    return 0;
}
