// The narrow-band spectrum program's reader of outside bytes: the settings the
// host sends (any numbers) and the blocks of samples it reads from a channel.
// Every block it takes gives four arrays of one length within the result's
// bound, a frequency series that rises from 0, and no read past the block.
//
// Bytes 0-15: the settings (band count, resolution, calculation type, window,
// integration, analysis, scale, averaging, median, maximum, mean; any values,
// out-of-range ones included), bytes 16-17 the rate; the rest the samples.
#include "fuzz_support.h"

#include <NarrowBandSpectrum.h>

#include <cmath>
#include <cstring>
#include <vector>

using Program = kuv::unit::NarrowBandSpectrumProgram;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 18) return 0;
    auto i16 = [&](std::size_t at) { return std::int32_t(std::int16_t(data[at] | data[at + 1] << 8)); };
    Program::Settings s;
    s.bands = i16(0) * 8;
    s.resolution = data[2] & 1 ? double(i16(3)) / 16.0 : 0.0;
    s.calcType = std::int8_t(data[5]) % 4 < 0 ? 0 : std::int8_t(data[5]) % 4;
    s.window = std::int8_t(data[6]);
    s.intDiff = std::int8_t(data[7]) % 5 < 0 ? 2 : std::int8_t(data[7]) % 5;
    s.analysis = data[8] & 1;
    s.scale = data[9] & 1;
    s.averaging = data[10] & 1;
    s.median = data[11] & 1;
    s.max = data[12] & 1;
    s.mean = data[13] & 1;
    s.averageTime = 0.01 + double(data[14]);
    const double rate = 1.0 + double(data[16] | data[17] << 8);
    const std::size_t count = (size - 18) / sizeof(float);
    std::vector<float> x(count);
    if (count) std::memcpy(x.data(), data + 18, count * sizeof(float));
    std::uint32_t nfft = 0;
    const std::vector<float> r = Program::blockSpectrum(s, x.data(), x.size(), rate, &nfft);
    if (r.empty()) return 0;
    if (r.size() % 4 != 0 || r.size() / 4 > std::size_t(Program::kMaxBins))
        kuv::fuzz::fail("a result of another layout than four arrays within the bound", QString::number(r.size()));
    const std::size_t n = r.size() / 4;
    if (nfft > count || n != std::min<std::size_t>(nfft / 2, Program::kMaxBins))
        kuv::fuzz::fail("a transform larger than the block, or bins not half of it", QString::number(nfft));
    if (r[0] != 0.0f) kuv::fuzz::fail("a frequency series not starting at 0", QString::number(r[0]));
    for (std::size_t k = 1; k < n; ++k)
        if (!(r[k] > r[k - 1])) kuv::fuzz::fail("a frequency series that does not rise", QString::number(k));
    return 0;
}
