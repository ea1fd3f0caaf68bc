// Texts in a unit's output block, as the cable test reads its circuit names
// and messages: any words give at most the asked number of whole fields of the
// asked width, and a message never longer than the block.
#include "fuzz_support.h"

#include <UnitFrontEnd.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::int32_t width = 1 + data[0] % 32, max = data[1] * 4;
    std::vector<std::uint32_t> words((size - 2) / 4);
    if (!words.empty()) std::memcpy(words.data(), data + 2, words.size() * 4);
    const std::int32_t n = std::int32_t(words.size());
    const std::vector<QString> names = kuv::UnitNameFields(words.data(), n, width, max);
    if (std::int64_t(names.size()) > max || std::int64_t(names.size()) * width > 2 * std::int64_t(n))
        kuv::fuzz::fail("more names than the block or the limit holds");
    for (const QString& s : names)
        if (s.size() != width) kuv::fuzz::fail("a name field of the wrong width");
    const QString text = kuv::UnitText(words.data(), n);
    if (text.size() > 2 * n || text.contains(QChar(0))) kuv::fuzz::fail("a message past the block or its end");
    return 0;
}
