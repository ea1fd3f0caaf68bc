// The earthquake detector's event calculation on samples and parameters from
// the bytes (raw data as the data server would give it, band-passed event data,
// windows, speeds, thresholds): whatever they are, the job returns one of its
// codes, the type matches a successful code, the magnitude stays -1 or within
// 0..9, the data count within the event and the arrivals in order.
#include <EarthQuakeJob.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

float floatAt(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 32) return 0;
    kuv::EarthQuakeJobData job;
    job.n = 64 + int((data[0] | (data[1] << 8)) % 2048);
    job.npre = 2 + data[2] % (job.n / 2);
    job.w = 2 + data[3] % 64;
    job.zigzag = data[4] % 32;
    job.sta = 1 + data[5];
    static const double kRates[] = {10, 40, 64, 100, 300, 400};
    job.fs = kRates[data[6] % 6];
    job.dt = 1 / job.fs;
    job.amplitudeRatio = floatAt(data + 8);
    job.k = floatAt(data + 12);
    job.vp = floatAt(data + 16);
    job.fminMag = floatAt(data + 20);
    job.fmaxMag = floatAt(data + 24);
    job.mainPeriodAverage = floatAt(data + 28);
    job.units[0] = (data[7] & 1) ? QStringLiteral("g") : QStringLiteral("м/с^2");
    const std::uint8_t* samples = data + 32;
    const std::size_t count = (size - 32) / 4;
    std::size_t next = 0;
    auto sample = [&]() -> float {
        if (count == 0) return 0.0f;
        const float v = floatAt(samples + 4 * (next % count));
        ++next;
        return v;
    };
    for (auto& d : job.data) {
        d.resize(std::size_t(job.n));
        for (float& v : d) v = sample();
    }
    auto read = [&](int, double, int n, float* out) {
        if (n != job.n) std::abort();
        for (int i = 0; i < n; ++i) out[i] = sample();
        return 0;
    };
    const int code = kuv::RunEarthQuakeJob(job, read);
    switch (code) {
    case 1: case 3: case 4:
        if (job.type != code) std::abort();
        break;
    case -89: case -90: case -91: case -92: case -93: case -94: case -95: case -99: break;
    default: std::abort();
    }
    if (!(job.magnitude == -1.0f || (job.magnitude >= 0 && job.magnitude <= 9))) std::abort();
    if (job.dataCount < 0 || job.dataCount > job.n) std::abort();
    if (code >= 3 && !(job.sArrival > job.pArrival)) std::abort();
    return 0;
}
