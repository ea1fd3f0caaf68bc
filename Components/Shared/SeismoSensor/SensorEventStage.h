#pragma once
// The event stage of the sensor calculation: run once per event window in a
// worker thread. Reads the window from the data server, computes the event's
// peaks, SNR, main periods, P- and S-phase entry times and duration into the
// working event, runs the false-event classifiers, votes their results into
// the event type, optionally writes diagnostic files, and posts
// WM_KUV_JOB_DONE to the owner (unless it was asked to stop).
#include "SensorChannel.h"

#include <FalseEventClassifiers.h>
#include <SensorStructures.h>

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kuv {
class CDFlux;
}

namespace kuv::seismo {

using kuv::algorithm::dsp::seismo::CCustomFalseEvent;

// The largest window (samples per axis) the stage takes.
constexpr std::int64_t kMaxEventSamples = std::int64_t(1) << 24;

struct EventStageBlock {
    Ssm_cfg_Detector_Sens sens{};
    Ssm_cfg_Detector_STA detector{};
    Ssm_cfg_Detector_Calc calc{};
    Ssm_res_Algr_Custom* detectorResult = nullptr; // written
    HWND owner = 0;
    int blockLength = 0;
    std::int64_t totalLength = 0; // T, samples
    double endTime = 0;           // t_end, server seconds
    std::array<SensorChannel, 3> channels;
    QString units[3];
    CDFlux* flux = nullptr;
    double rate = 100.0;
    double endDate = 0;    // t_end as a local date
    double startDate = 25569.0; // the local date of server time 0
    std::vector<CCustomFalseEvent*> classifiers; // Wavelet, Polarization, then the rest
    Ssm_str_EventParam* event = nullptr;         // written
    QString folder;
    const std::atomic<bool>* stop = nullptr;
    // Reads count samples of an axis ending at t_end; 0 = delivered. Empty:
    // the data-server control (decade 0).
    std::function<int(int axis, double endTime, std::int32_t count, float* out)> read;
};

// What the stage found besides the event (tests and diagnostics).
struct EventStageReport {
    bool readOk = false;
    bool motionOk = false;
    bool classifiersRan = false;
    bool periodsOk = false;
    bool sFound = false;
    std::int32_t p = 0;
    std::int32_t s = -1;
    std::int32_t valley = -1;
    std::int32_t preHistory = 0;
    std::vector<std::string> files; // file names written
};

int FunctionSecond(EventStageBlock& block, EventStageReport* report = nullptr);

// The walk of the averaged polarization series from s towards e for a valley
// between two long falls/rises of run length w; -1 when nothing is found.
std::int32_t FindSignificantValley(const float* v, std::int32_t n, std::int32_t s, std::int32_t e, std::int32_t w);

// The main period (samples) of one smoothed displacement axis around the
// amplitude's peak k; false (0) when a turning point is missing.
bool MainPeriodSamples(const float* smoothed, std::int32_t n, std::int32_t k, std::int32_t* samples);

// Centred moving average over w | 1 samples (windows shrink at the edges).
void MovingAverage(const float* in, std::int32_t n, std::int32_t w, float* out);

// The vote's event type: 8 seismic, 6 false (traced when debug is on).
std::int32_t VoteClassifiers(const std::vector<CCustomFalseEvent*>& list, bool trace, std::uint32_t sensor);

} // namespace kuv::seismo
