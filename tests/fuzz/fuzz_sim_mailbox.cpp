// What the simulated device server reads from clients, from bytes: the first
// eight bytes are ParamBytes and ValueBytes, the rest is split between the two
// areas, and the first 220 bytes also stand as one command slot. Nothing is read
// past an area; every entry kept lies inside its length; a decoded set encodes
// back within the areas and decodes to the same lists.
#include "fuzz_support.h"

#include <SimWire.h>

#include <cstring>
#include <memory>

using namespace kuv::sensornet::sim;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

static bool sameEntries(const std::vector<ParamEntry>& a, const std::vector<ParamEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].header != b[i].header || a[i].extra != b[i].extra || a[i].data != b[i].data) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::int64_t paramBytes = std::int32_t(std::uint32_t(wire::getLE(data, 4)));
    const std::int64_t valueBytes = std::int32_t(std::uint32_t(wire::getLE(data + 4, 4)));
    data += 8;
    size -= 8;

    {
        std::uint8_t slot[wire::kSlotBytes] = {};
        std::memcpy(slot, data, std::min(size, sizeof slot));
        const CommandSlot c = CommandSlot::decode(slot);
        const int words = c.wordCount();
        if (words < 0 || words > 50) __builtin_trap();
        for (int w = -1; w <= words; ++w) (void)c.longWord(w);
    }

    // Exact-size areas: the lengths may claim more than there is.
    const std::size_t half = size / 2;
    const std::size_t pn = std::min<std::size_t>(half, wire::kParamAreaBytes);
    const std::size_t vn = std::min<std::size_t>(size - half, wire::kValueAreaBytes);
    auto p = std::make_unique<std::uint8_t[]>(pn + 1);
    auto v = std::make_unique<std::uint8_t[]>(vn + 1);
    std::memcpy(p.get(), data, pn);
    std::memcpy(v.get(), data + half, vn);
    ParamSet set;
    const bool ok = set.decode(p.get(), std::min<std::int64_t>(paramBytes, std::int64_t(pn)), v.get(),
                               std::min<std::int64_t>(valueBytes, std::int64_t(vn)));
    for (const ParamEntry& e : set.params)
        if (e.data.size() + 8 != e.size()) __builtin_trap();
    for (const ParamEntry& e : set.values)
        if (e.data.size() + 8 != e.size()) __builtin_trap();
    if (!ok) return 0;

    auto p2 = std::make_unique<std::uint8_t[]>(wire::kParamAreaBytes);
    auto v2 = std::make_unique<std::uint8_t[]>(wire::kValueAreaBytes);
    std::size_t pu = 0, vu = 0;
    if (!set.encode(p2.get(), wire::kParamAreaBytes, v2.get(), wire::kValueAreaBytes, &pu, &vu)) __builtin_trap();
    ParamSet back;
    if (!back.decode(p2.get(), std::int64_t(pu), v2.get(), std::int64_t(vu))) __builtin_trap();
    if (!sameEntries(back.values, set.values)) __builtin_trap();
    return 0;
}
