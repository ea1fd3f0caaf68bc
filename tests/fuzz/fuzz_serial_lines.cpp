// Line assembly of the serial line device from bytes: the first byte picks the
// delimiter, the second the line bound; every delivered line is non-empty, holds
// no delimiter and stays within the bound, and what waits never outgrows it.
#include "fuzz_support.h"

#include <ComPortDevice.h>

#include <kuv/codepage.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const char* const delimiters[] = {"\r", "\n", "\r\n", "\n\n", ";", "OK\r\n"};
    const QString delimiter = QString::fromLatin1(delimiters[data[0] % 6]);
    const int bound = 1 + data[1] % 64;
    kuvserial::LineAssembler lines(bound);
    const QString text = kuv::fromAnsi(QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)));
    for (QChar c : text) {
        QString line;
        if (lines.push(c, delimiter, &line)) {
            if (line.isEmpty()) kuv::fuzz::fail("an empty line delivered", text);
            if (line.contains(delimiter)) kuv::fuzz::fail("a line with its delimiter", line);
            if (line.size() > bound) kuv::fuzz::fail("a line over the bound", line);
        }
        if (lines.pending().size() > bound) kuv::fuzz::fail("the waiting line over the bound", lines.pending());
    }
    return 0;
}
