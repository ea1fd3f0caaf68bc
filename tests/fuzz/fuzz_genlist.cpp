// The synchronous generator's GenList text read from any bytes (UTF-8): the set
// it gives writes 20 lines of 28 fields, no name holds a control character, and
// the written text, read again, settles: a second round writes the same text.
#include "fuzz_support.h"

#include <GeneratorSet.h>

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::synchro;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    SynchroGeneratorSet a;
    a.FromText(input);
    const QString first = a.ToText();
    const QStringList lines = first.split(QLatin1Char('\n'));
    if (lines.size() != kSlots + 1 || !lines.back().isEmpty()) kuv::fuzz::fail("not 20 lines", first);
    for (int k = 0; k < kSlots; ++k) {
        if (lines[k].split(QLatin1Char('\t')).size() != 28) kuv::fuzz::fail("a line without 28 fields", lines[k]);
        if (!IsStorableFileName(a.file[std::size_t(k)].name)) kuv::fuzz::fail("a name with a control character");
    }
    SynchroGeneratorSet b;
    b.FromText(first);
    const QString second = b.ToText();
    SynchroGeneratorSet c;
    c.FromText(second);
    if (c.ToText() != second) kuv::fuzz::fail("the text does not settle", second);
    return 0;
}
