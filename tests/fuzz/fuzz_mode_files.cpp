// The mode detector's sensor list and mode table from their text files, and
// one array of the readings through the calculation: the lists stay within
// their bound, nothing is read past the array, the mode is -1, NaN or a
// number from the table.
#include <ModeDetector.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: the split between the two files; the rest of the second file also gives the readings.
    const std::size_t body = size - 1;
    const std::size_t split = body * data[0] / 255;
    const std::string_view all(reinterpret_cast<const char*>(data + 1), body);
    auto sensors = kuv::lds::ParseModeSensors(all.substr(0, split));
    auto modes = kuv::lds::ParseModeRanges(all.substr(split));
    if (int(sensors.size()) > kuv::lds::kMaxModeEntries || int(modes.size()) > kuv::lds::kMaxModeEntries) std::abort();
    std::vector<float> values((body - split) / 4);
    if (!values.empty()) std::memcpy(values.data(), all.data() + split, values.size() * 4);
    kuv::lds::CModeDetector d;
    d.SetSensors(sensors);
    d.SetModes(modes);
    std::vector<float> residuals(values.size() + 1);
    for (int i = 0; i < 12; ++i) {
        const int n = d.Process(values.data(), int(values.size()), residuals.data());
        if (n < 0 || std::size_t(n) > values.size()) std::abort();
        const float m = d.Mode();
        bool known = m == -1.0f || std::isnan(m);
        for (const auto& r : modes) known = known || m == float(r.number);
        if (!known) std::abort();
    }
    return 0;
}
