// Command lines from bytes (a project's parameter text): the split by the
// Windows rules, and its arguments quoted again split back to themselves.
#include "fuzz_support.h"

#include <kuv/cmdline.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList args = kuv::splitCommandLine(text, QStringLiteral("self"));
    if (args.isEmpty()) kuv::fuzz::fail("a split without the program's name", text);
    const QString line = kuv::joinCommandLine(args);
    const QStringList again = kuv::splitCommandLine(line, QStringLiteral("self"));
    if (again != args) kuv::fuzz::fail("quoting the arguments does not give them back", text + u'|' + line);
    return 0;
}
