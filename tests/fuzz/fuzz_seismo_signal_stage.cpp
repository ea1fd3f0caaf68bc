// The seismic detector's signal stage on blocks from outside: any samples,
// block lengths, read results and block times, fed through FunctionFirst to
// each of the three detectors; nothing is read past a block, and a second that
// is handed over has finite peaks.
#include "fuzz_support.h"

#include <SensorSignalStage.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace kuv::seismo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t kind = data[0] % 3;
    const std::uint8_t sensorType = data[1] % 3;
    // The rate runs from 40 to 340 in steps of 20: a byte of 18 gives 18 % 16 = 2, so 80.
    const double rate = 40.0 + (data[2] % 16) * 20.0;
    SensorJobBlock job;
    job.cfg.maxValueXYZ = 20;
    job.cfg.bandFreq_F1 = 1;
    job.cfg.bandFreq_F2 = 10;
    job.cfg.sensorType = sensorType;
    job.rate = rate;
    job.defaultResult = kResultNothing;
    SensorChannelRating ratings[3];
    // The job holds bare pointers to these ratings, and later to the detector, so both have to
    // stay alive for as long as blocks are fed.
    for (int k = 0; k < 3; ++k) job.channels[std::size_t(k)].rating = &ratings[k];
    const QString units[3] = {QStringLiteral("g"), QStringLiteral("m/s2"), QStringLiteral("m/s2")};
    SetupChannelFilters(job, units);
    std::unique_ptr<CCustomDetector> detector(CreateDetector(kind));
    Ssm_cfg_Detector_STA cfg = DefaultDetectorConfig();
    cfg.typeDtct = kind;
    cfg.freqADC = float(rate);
    cfg.timeSTA = 1;
    cfg.timeLTA = 3;
    cfg.timePreHistory = 1;
    cfg.minDurationEventSTA_LTA = 1;
    cfg.timeEventForThreshold = 2;
    cfg.timeEventForTimer = 2;
    if (!detector || !detector->Setup(cfg)) return 0;
    job.detector = detector.get();
    job.startModeCounter = 11;

    ReadSlot blocks[3];
    std::size_t pos = 4;
    double time = 10;
    // Each round uses up at least its four header bytes, so the loop ends even when a block has no
    // samples.
    while (pos + 4 <= size) {
        const int k = data[pos] % 3;
        // At most two seconds of samples, and never more than 255, since one byte gives the count:
        // at rate 40 a byte of 200 becomes 200 % 81 = 38.
        const unsigned count = unsigned(data[pos + 1]) % unsigned(2 * rate + 1);
        const int result = int(data[pos + 2] % 4) - 1;   // -1 failed, 0 read, 1 partial, 2 other
        const std::uint8_t step = data[pos + 3];
        pos += 4;
        ReadSlot& s = blocks[k];
        s.count = count;
        // Samples the input is too short to supply stay zero instead of keeping those of the
        // channel's previous block.
        s.buffer.assign(count, 0.0f);
        const std::size_t avail = std::min<std::size_t>((size - pos) / 4, count);
        if (avail) std::memcpy(s.buffer.data(), data + pos, avail * 4);
        pos += avail * 4;
        s.result = result;
        // One clock serves all three channels and may run backwards: 0x85 takes off 5 seconds, 6
        // adds one, 7 leaves the time as it was.
        time += (step & 0x80) ? -double(step & 0x7F) : (step % 3 == 0 ? 1.0 : 0.0);
        s.schedule.time = time;
        const int r = FunctionFirst(ReadBlock{&s, k, k == 0, 0}, job);
        // The peaks are checked only when the kResultNothing bit is clear, whatever other bits are
        // set.
        if (!(r & kResultNothing))
            for (float v : {job.peak.peakAccelX, job.peak.peakAccelY, job.peak.peakAccelZ, job.peak.peakAccelA})
                if (!std::isfinite(v)) kuv::fuzz::fail("a handed-over second with a peak that is no number");
    }
    return 0;
}
