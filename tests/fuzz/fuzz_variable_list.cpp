// The variable list's readers of outside text: a list file's lines and a list
// as a project holds it, with values of the data input set into it line by line
// and many at once. Every reader gets the bytes as UTF-8 and as UTF-16.
#include "fuzz_support.h"

#include <VariableText.h>

#include <QString>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::varlist;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString texts[] = {QString::fromUtf8(bytes),
                             QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2))};
    for (const QString& text : texts) {
        std::vector<QString> names, values;
        const qsizetype stop = ParseText(text, names, values, 64);
        if (stop < 0 || stop > text.size() || names.size() != values.size() || names.size() > 64)
            kuv::fuzz::fail("ParseText", text);
        QString kept;
        AppendCompleteLines(kept, text);
        // The text as a list, set from its own lines' fields: each name set can be found with its value.
        QString list = text.left(4096);
        ListEditor many(list);
        const std::size_t n = std::min<std::size_t>(names.size(), 16);
        for (std::size_t i = 0; i < n; ++i) {
            const QString name = CleanField(names[i]), value = CleanField(values[i]);
            const bool set = SetLine(list, names[i], values[i]);
            if (set != many.set(names[i], values[i])) kuv::fuzz::fail("SetLine and ListEditor", text);
            if (!set) continue;
            if (ValueOf(list, name) != value) kuv::fuzz::fail("the line set is not found", name);
        }
        if (many.text() != list) kuv::fuzz::fail("ListEditor text", text);
        for (std::int32_t type : {0, 1, 4, 5}) {
            const auto a = FromValue(text.left(256), std::int32_t(size), type);
            if (a && !a->name.startsWith(QLatin1Char('&'))) kuv::fuzz::fail("name without &", a->name);
        }
        (void)ArrayElementName(text.left(256), std::int32_t(size));
    }
    return 0;
}
