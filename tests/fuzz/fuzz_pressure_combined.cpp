// Samples from the data server (any float: NaN, infinities, huge steps)
// through the pressure detectors of two or three sensors and the combined
// detector over their statistic buffers, as the pressure detector reads them:
// every block is taken or refused whole, and the combined figures stay finite.
#include <CombinedDetector.h>
#include <PressureDetectors.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace kuv::lds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t type = data[0] & 1, kits = 2 + data[1] % 2;
    const float threshold = float(data[2] % 8) * 0.5f;   // 0 included
    const bool finiteOnly = data[3] & 1;
    data += 4;
    size -= 4;
    // Small windows at the lowest rate, so that short inputs fill the detectors.
    Lds_cfg_Detector_PressureProxy block;
    block.typeDtct.SetValue(type);
    block.freqADC.SetValue(40);
    block.timePreHistory.SetValue(10);
    block.timeSTA.SetValue(1);
    block.timeLTA.SetValue(2);
    block.thresholdForSTA_LTA.SetValue(threshold);
    block.minDurationEventSTA_LTA.SetValue(10);
    std::vector<std::unique_ptr<CDetector_Pressure>> d;
    for (int k = 0; k < kits; ++k) {
        d.push_back(makePressureDetector(type));
        d.back()->Initialize(block);
        d.back()->m_required = 0;   // statistics from the first block on
        d.back()->m_filled = true;
    }
    constexpr int f = 40;
    const int nSta = 40, L = d[0]->HistoryLength();
    CCombinedPressureDetector combined;
    std::vector<float> samples(f);
    std::vector<float> K(std::size_t(kits) * f), G(K.size()), S(K.size());
    std::size_t at = 0;
    while (at + 4 <= size) {
        for (int k = 0; k < kits; ++k) {
            for (int i = 0; i < f; ++i) {
                float v = 0;
                if (at + 4 <= size) {
                    std::memcpy(&v, data + at, 4);
                    at += 4;
                }
                if (finiteOnly && !std::isfinite(v)) v = 0;
                samples[std::size_t(i)] = v;
            }
            d[std::size_t(k)]->Calculate(samples.data(), f);
            using P = Param_STA_LTA_Pressure;
            const P* p = d[std::size_t(k)]->Param();
            if (!p || p->Size() != L) std::abort();
            std::memcpy(K.data() + std::size_t(k) * f, p->Buf(P::Ratio).Data() + L - f, f * sizeof(float));
            std::memcpy(G.data() + std::size_t(k) * f, p->Buf(P::RatioSlope).Data() + L - f, f * sizeof(float));
            std::memcpy(S.data() + std::size_t(k) * f, p->Buf(P::RatioStdDev).Data() + L - f, f * sizeof(float));
        }
        CCombinedPressureDetector::Second out;
        if (!combined.Process(K.data(), G.data(), S.data(), kits, f, nSta, L, threshold, &out)) std::abort();
        if (!std::isfinite(out.peakY) || !std::isfinite(out.peakMean) || !std::isfinite(out.peakLog) || out.peakLog < 0)
            std::abort();
        if (out.started && !(threshold > 0)) std::abort();
    }
    return 0;
}
