// Station events from partners through the hypocentre finder: whatever the
// bytes of up to five records (positions, times, velocities, distance
// estimates, magnitude terms), Calculate ends, answers 0 or -9, and a kept
// result is a valid record with finite coordinates inside the globe.
#include "fuzz_support.h"

#include <FindHypo.h>
#include <KuvTools.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace kuv::algorithm::dsp::seismo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes 40.. of each record from the input; header and footer made valid.
    constexpr std::size_t kPayload = sizeof(Ssm_str_EventStation) - 48;
    std::vector<Ssm_str_EventStation> st;
    for (std::size_t at = 0; at + kPayload <= size && st.size() < 5; at += kPayload) {
        Ssm_str_EventStation e;
        std::memset(static_cast<void*>(&e), 0, sizeof e);
        ktOpenStructure(&e.header, kTypeEventStation, sizeof e);
        std::memcpy(reinterpret_cast<unsigned char*>(&e) + 40, data + at, kPayload);
        // Keep the grid small enough for a fuzzer: positions near one another.
        if (std::isfinite(e.latitude)) e.latitude = std::fmod(e.latitude, 1.0) + 55.0;
        if (std::isfinite(e.longitude)) e.longitude = std::fmod(e.longitude, 1.0) + 37.0;
        if (std::isfinite(e.distance)) e.distance = std::fmod(e.distance, 120.0f);
        ktSetStructureTimeUTC(&e.header, 46000.0 + double(at % 7) * 1e-5);
        ktCloseStructure(&e.header);
        st.push_back(e);
    }
    CFindHypo f;
    const int rc = f.Calculate(st);
    if (rc != 0 && rc != -9) kuv::fuzz::fail("Calculate answered neither 0 nor -9");
    if (rc == 0) {
        const auto& r = f.Result();
        if (ktIsStructureValid(&r.header) != 0) kuv::fuzz::fail("the kept result is no valid record");
        if (!(r.latitude >= -90 && r.latitude <= 90 && r.longitude >= -180 && r.longitude <= 180))
            kuv::fuzz::fail("the kept hypocentre lies outside the globe");
        if (!(r.magnitude >= 0 && r.magnitude <= 9)) kuv::fuzz::fail("the magnitude left 0..9");
    }
    return 0;
}
