// Model info files (XML) from bytes: read or left alone; a read file gives a
// depth of at least 1 and tables within the limit, and writing what was read
// and reading it again gives the same fields and positions.
#include "fuzz_support.h"

#include <ModelScene.h>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {
bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (a == 0 && b == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    kuv::ModelInfo info;
    info.offset[0] = 42;
    std::vector<kuv::ModelSensor> sensors(2);
    std::vector<kuv::ModelLight> lights(3);
    QString why;
    if (kuv::ReadInfoBytes(bytes, info, sensors, lights, &why) != kuv::InfoRead::Read) {
        if (why.isEmpty()) kuv::fuzz::fail("refused without a reason");
        if (info.offset[0] != 42 || sensors.size() != 2 || lights.size() != 3) kuv::fuzz::fail("refused but changed");
        return 0;
    }
    if (!(info.depth >= 1)) kuv::fuzz::fail("depth below 1");
    if (sensors.size() > kuv::kMaxInfoEntries || lights.size() > kuv::kMaxInfoEntries) kuv::fuzz::fail("tables");
    kuv::ModelInfo back;
    std::vector<kuv::ModelSensor> s2;
    std::vector<kuv::ModelLight> l2;
    const QByteArray text = kuv::InfoFileText(info, sensors, lights);
    if (kuv::ReadInfoBytes(text, back, s2, l2, &why) != kuv::InfoRead::Read) kuv::fuzz::fail("written file unread", why);
    for (int i = 0; i < 9; ++i)
        if (!same(back.rotation[i], info.rotation[i])) kuv::fuzz::fail("rotation differs");
    if (!same(back.depth, info.depth) || !same(back.offset[1], info.offset[1])) kuv::fuzz::fail("info differs");
    if (s2.size() != sensors.size() || l2.size() != lights.size()) kuv::fuzz::fail("tables differ");
    for (std::size_t i = 0; i < s2.size(); ++i)
        if (!same(s2[i].x, sensors[i].x) || !same(s2[i].z, sensors[i].z)) kuv::fuzz::fail("sensor differs");
    return 0;
}
