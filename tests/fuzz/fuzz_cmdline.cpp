// Command lines from bytes: a project's parameter text (the program starter)
// split by the Windows rules, its arguments quoted again splitting back to
// themselves; and the process's own argument bytes as the command-line reader
// block reads them, joined into its Windows command line and split again.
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
    // The starter's parameter text: the words after a program's name, each as they split there.
    const QStringList params = kuv::splitArguments(text);
    if (params != kuv::splitCommandLine(QStringLiteral("p ") + text, QStringLiteral("self")).mid(1))
        kuv::fuzz::fail("the parameter text splits otherwise after a program's name", text);

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList own = kuv::argumentsFromProcBytes(bytes);
    if (size > 0 && own.isEmpty()) kuv::fuzz::fail("bytes without arguments", text);
    if (size > 1 && own.size() != bytes.count('\0') + (bytes.endsWith('\0') ? 0 : 1))
        kuv::fuzz::fail("an argument count other than the pieces", text);
    // The reader's line splits into as many arguments as it was made of (a
    // program name with both a quote and a blank cannot be written exactly).
    if (!own.isEmpty() && !own.first().contains(u'"')) {
        const QStringList back = kuv::splitCommandLine(kuv::joinCommandLine(own), QStringLiteral("self"));
        if (back.size() != own.size() && !own.first().isEmpty())
            kuv::fuzz::fail("the reader's line splits into another count", text);
    }
    return 0;
}
