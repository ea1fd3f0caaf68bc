// Parameter sets of the sensor network's mailbox from bytes: the first eight
// bytes are ParamBytes and ValueBytes as the server wrote them, the rest is
// split between the two areas. Whatever the lengths and entry sizes, nothing is
// read past an area, every entry kept lies inside its length, and a set that
// parsed cleanly serialises back to the same bytes and parses to the same set
// (up to the unmatched entries after its last matched one).
#include "fuzz_support.h"

#include <SensorNet.h>

#include <cstring>
#include <memory>

using namespace kuv::sensornet;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

static bool sameEntries(const std::vector<SensorParamEntry>& a, const std::vector<SensorParamEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].word != b[i].word || a[i].extra != b[i].extra || a[i].data != b[i].data) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::int32_t paramBytes = loadLE<std::int32_t>(data);
    const std::int32_t valueBytes = loadLE<std::int32_t>(data + 4);
    data += 8;
    size -= 8;
    // Areas of exactly the lengths given (capped at the mailbox's), so that a read
    // beyond them is a sanitizer error.
    const std::size_t pn = std::size_t(std::clamp<std::int64_t>(paramBytes, 0, kParamAreaSize));
    const std::size_t vn = std::size_t(std::clamp<std::int64_t>(valueBytes, 0, kValueAreaSize));
    auto p = std::make_unique<std::uint8_t[]>(pn + 1);
    auto v = std::make_unique<std::uint8_t[]>(vn + 1);
    const std::size_t half = size / 2;
    std::memcpy(p.get(), data, std::min(pn, half));
    std::memcpy(v.get(), data + half, std::min(vn, size - half));

    SensorParamSet set;
    const ParseStatus st = set.parse(p.get(), paramBytes, v.get(), valueBytes);
    if (st == ParseStatus::BadSizes) {
        if (!set.empty()) kuv::fuzz::fail("bad sizes, but entries kept");
        if (paramBytes >= 0 && valueBytes >= 0 && std::size_t(paramBytes) <= kParamAreaSize &&
            std::size_t(valueBytes) <= kValueAreaSize)
            kuv::fuzz::fail("sizes within the areas rejected");
        return 0;
    }
    std::size_t pu = 0, vu = 0;
    for (const SensorParamEntry& e : set.params) {
        pu += e.totalSize();
        if (e.data.size() + 8 != e.totalSize()) kuv::fuzz::fail("entry data does not match its size");
    }
    for (const SensorParamEntry& e : set.values) vu += e.totalSize();
    if (pu > pn || vu > vn) kuv::fuzz::fail("entries beyond the area's length");
    if (set.values.size() > set.params.size()) kuv::fuzz::fail("more matched entries than entries");
    if (set.channelCount < 0 || std::size_t(set.channelCount) > set.values.size())
        kuv::fuzz::fail("channel count beyond the matched entries");

    if (st != ParseStatus::Ok) return 0;
    auto p2 = std::make_unique<std::uint8_t[]>(kParamAreaSize);
    auto v2 = std::make_unique<std::uint8_t[]>(kValueAreaSize);
    std::size_t pw = 0, vw = 0;
    if (!set.serialize(p2.get(), kParamAreaSize, v2.get(), kValueAreaSize, &pw, &vw))
        kuv::fuzz::fail("a parsed set does not serialise");
    if (pw != pu || vw != vu) kuv::fuzz::fail("serialised lengths differ");
    if (std::memcmp(p2.get(), p.get(), pw) != 0 || std::memcmp(v2.get(), v.get(), vw) != 0)
        kuv::fuzz::fail("serialised bytes differ");
    // Unmatched entries after the last matched one were walked only because
    // unmatched value bytes followed; the written areas end with the last match.
    SensorParamSet again;
    again.parse(p2.get(), std::int64_t(pw), v2.get(), std::int64_t(vw));
    std::vector<SensorParamEntry> prefix(set.params.begin(),
                                         set.params.begin() + std::ptrdiff_t(std::min(again.params.size(), set.params.size())));
    if (!sameEntries(again.params, prefix) || !sameEntries(again.values, set.values) ||
        again.info != set.info || again.nodeAddress != set.nodeAddress || again.channelCount != set.channelCount)
        kuv::fuzz::fail("the set parses otherwise after serialising");
    return 0;
}
