#pragma once
// The per-block calculation of the XML-configured pressure sensor: range
// check, low-pass filter, block mean, a tolerance band learnt from a window of
// 300 means, leak events from excursions out of the band (onset estimated on a
// wavelet-denoised history), stationarity and the end of the pump-start
// warm-up. It runs on the reading thread and talks to the window only through
// the post callback; the owner reads the state under the job's mutex.
#include <IirFiltrDouble.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace kuv::lds {

// Messages the calculation posts to the component window.
constexpr unsigned WM_KUV_LDS_THRESHOLDS = 0x0400 + 509;    // lParam 0: start mode 0
constexpr unsigned WM_KUV_LDS_STATIONARITY = 0x0400 + 510;  // lParam the new state
constexpr unsigned WM_KUV_LDS_FAULT = 0x0400 + 511;         // lParam fault bits

constexpr int kNoResult = 0x40000000;

struct DeviationStats {
    std::int32_t mode = -1;
    float average = 0;
    float peak = 0;
    float intensity = 0;
    std::uint32_t count = 0;
    void Add(float x);
    void Clear() { *this = DeviationStats{}; }
};

class StationarityWindow {
public:
    static constexpr int kLength = 300;

    // Writes the value; state 0 until full and armed, then +1 when the range is
    // within the limit, else -1. False when the length is 0.
    bool Add(float value, std::int32_t* state, bool* changed);
    // Mean and half width of the window once it has been full.
    bool ComputeBand(float* lower, float* upper, float* centre, float* half) const;
    void Reset();

    bool full = false, armed = false, changed = false;
    std::int32_t length = kLength;
    std::int32_t previousBlock = 1;
    std::int32_t position = 0;
    std::int32_t minIndex = 0, maxIndex = 0;
    float minimum = std::numeric_limits<float>::max();
    float maximum = 0;
    float noiseBase = 0.0015f;
    float range = 0;
    float floorParameter = 0;
    float halfBandFloor = 0.0015f;
    float limit = 0.003f;
    std::int32_t lastState = 0;
    std::vector<float> values = std::vector<float>(std::size_t(kLength), 0.0f);

private:
    void rescan();
};

// The selected station's values the calculation uses, copied at a cold start.
struct PressureParams {
    std::uint8_t sensor = 1;
    bool stationOn = true;
    bool prsOn = true;
    bool pressOn = true;
    float maxPressure = 4.0f;
    float calibration = -1300.0f;
};

struct PressureSensorState {
    bool discard = false;
    bool channelPresent = false;
    bool report = false;
    bool recomputeNow = false;
    bool countThrough = false;
    bool thresholdsReady = false;
    bool warmUp = false;
    std::uint32_t blockCounter = 0;
    std::uint32_t warmUpCount = 0;
    std::uint32_t warmUpLimit = 4;
    double blockTime = 0;      // data-server seconds of the last block with a result
    float mean = 0;
    float deviation = std::numeric_limits<float>::quiet_NaN();
    float lower = 0, upper = 0, centre = 0, half = 0;
    DeviationStats stats;
    std::int32_t eventState = 0;
    double eventStart = 0, eventEnd = 0;
    StationarityWindow window;
};

// One block from the reading thread.
struct PressureBlockIn {
    float* samples = nullptr;
    std::int32_t count = 0;
    std::int32_t status = 0;   // 0 good, 1 bad block, other: no data
    double time = 0;           // data-server seconds of the block's end
    double step = 1.0;
};

struct PressureJob {
    std::mutex mutex;          // held by the calculation; the owner reads under it
    bool debug = false;
    PressureParams params;
    PressureSensorState state;
    std::unique_ptr<CIirFiltrInternalDouble> filter;
    double frequency = 1000.0;
    std::int32_t readChannel = -1;   // the data-server channel of the history
    std::vector<double> work = std::vector<double>(1000);
    // The count samples ending at time (the channel's history); false when not available.
    std::function<bool(double time, std::int32_t count, float* out)> readHistory;
    std::function<void(unsigned msg, std::int32_t value)> post;
    // Returned for a block with a result (bit 30 clear): the owner's hand-over generation.
    std::int32_t resultWord = 0;
};

// Upper/lower range check; false (with the fault bits) when out of range or empty.
bool CheckSignalRange(const float* samples, std::int32_t count, float lower, float upper, std::int32_t* fault);

// The onset of a wave inside the last 10 blocks; false when it cannot be found.
bool EstimateEventStart(PressureJob& job, const PressureBlockIn& block, double* start);

// The calculation of one block: job.resultWord when it has a result, else kNoResult.
// The caller holds job.mutex.
int CalculateBlock(PressureJob& job, PressureBlockIn& block);

// Restart commands the sensor takes (the effects on the state).
void ApplySensorCommand(PressureSensorState& s, std::uint16_t command);

} // namespace kuv::lds
