// The STA/LTA detector component's reading tick without the data server: per
// half-second block of three channels the band filter 0.5..10 Hz (double),
// the amplitude and the shift-buffer detector over the history the component
// keeps (the largest multiple of the block not above 100000), at 300 and
// 1000 Hz. Also one event frame's denoising job (db2, 4 levels). The peer is
// real time: half a second per block; printed as the real-time factor.
#include "bench_timing.h"

#include <DetectorShiftStaLta.h>
#include <IirFiltrDouble.h>
#include <PacketFdwt.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kuv;

namespace {

double tickMicros(double rate) {
    const int block = int(0.5 * rate);
    const int history = (100000 / block) * block;
    const int sta = int(std::min(0.05 * 0.95 * history, 10 * rate));
    const int lta = int(std::min(190 * rate, 0.95 * history - 3 * sta - 1));
    CDetectorShiftSTA_LTA detector;
    if (!detector.Create(3, history, block, sta, lta, 0)) return -1;
    double f = rate;
    std::unique_ptr<CIirFiltrBandDouble> filters[3];
    for (auto& b : filters) {
        b = std::make_unique<CIirFiltrBandDouble>();
        b->SetParameter(&f);
        b->SetBand(0.5, 10);
    }
    std::vector<float> blocks[3], amp(static_cast<std::size_t>(block));
    std::vector<double> work(static_cast<std::size_t>(block));
    for (auto& b : blocks) b.resize(std::size_t(block));
    long n = 0;
    auto tick = [&] {
        const float* in[3];
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < block; ++i) work[std::size_t(i)] = std::sin(0.01 * double(n + i) * (c + 1)) + 1e-3 * ((n + i) % 7);
            filters[c]->Filter(work.data(), block);
            for (int i = 0; i < block; ++i) blocks[c][std::size_t(i)] = float(work[std::size_t(i)]);
            in[c] = blocks[c].data();
        }
        for (int i = 0; i < block; ++i) {
            const double x = blocks[0][std::size_t(i)], y = blocks[1][std::size_t(i)], z = blocks[2][std::size_t(i)];
            amp[std::size_t(i)] = float(std::sqrt(x * x + y * y + z * z));
        }
        int pos = 0;
        detector.Process(in, &pos);
        n += block;
    };
    return bench::bestMicrosPerCall(tick, 5);
}

double jobMicros(double rate) {
    const int length = int(15 * rate);
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) x[std::size_t(i)] = float(std::sin(0.05 * i) * (i > length / 3 ? 10 : 0.1));
    std::vector<float> out(static_cast<std::size_t>(length) + 4096);
    auto job = [&] {
        COncePacketFDWT wt;
        wt.Setup(2, 4, true, length);
        for (int c = 0; c < 3; ++c) {
            if (c > 0) wt.ResetAll();
            wt.Forward(x.data());
            wt.ComputeThresholds(int(4 * rate));
            wt.ZeroBelowThresholds();
            wt.Inverse(out.data(), int(out.size()));
        }
    };
    return bench::bestMicrosPerCall(job, 3);
}

} // namespace

int main() {
    std::printf("STA/LTA detector tick, three channels, one half-second block (peer: real time, 500000 us)\n");
    for (double rate : {300.0, 1000.0}) {
        const double us = tickMicros(rate);
        std::printf("  %6.0f Hz  block %4d  ours %9.1f us  real time %9.1f us  real-time factor %8.0f\n", rate,
                    int(0.5 * rate), us, 500000.0, 500000.0 / us);
    }
    std::printf("Event frame job (15 s, three components, db2 level 4)\n");
    for (double rate : {300.0, 1000.0}) {
        const double us = jobMicros(rate);
        std::printf("  %6.0f Hz  ours %9.1f us  frame span %11.1f us  ratio %8.0f\n", rate, us, 15e6, 15e6 / us);
    }
    return 0;
}
