#pragma once
// The signal stage of the sensor calculation: the reading thread's job. Rates
// each one-second block of X, Y or Z, collects the three blocks of a second
// by server time and, for a complete good second, derives acceleration,
// velocity and displacement per axis, fills the second's peaks and feeds the
// event detector. Runs on the reading thread; the owner reads what it wrote
// only after WM_KUV_SENSOR_SECOND, while the reader waits.
#include "SensorDetectors.h"
#include "SensorHelpers.h"
#include "SensorReader.h"

#include <IirFiltrDouble.h>
#include <SensorStructures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace kuv::seismo {

constexpr UINT WM_KUV_SENSOR_FAULT = 0x0400 + 511; // wParam = fault code

// The rating bytes of one channel binding.
// Written by the reading thread, read by the component's window thread.
struct SensorChannelRating {
    std::atomic<std::uint8_t> good{1};
    std::atomic<std::uint8_t> badCount{0};
};

struct ChannelPacket {
    double time = 0;
    int quality = 0;
    std::vector<float> samples;
};

// One FIFO of packets per channel; a list's oldest packet goes once its newest
// is more than ageLimit seconds later. A second is complete when every list
// holds a packet: time = the earliest front time, quality = OR of the fronts,
// samples = the fronts' samples; only fronts at exactly that time are removed
// (a later front stays for the next second: its samples serve twice, by design).
class CSynchroniser {
public:
    explicit CSynchroniser(int lists = 3, double ageLimit = 10.0) : m_lists(std::size_t(lists)), m_age(ageLimit) {}
    void Add(int list, ChannelPacket packet);
    struct Second {
        double time = 0;
        int quality = 0;
        std::vector<std::vector<float>> samples;
    };
    bool Take(Second& out);
    void Clear();
    std::size_t Pending(int list) const { return m_lists[std::size_t(list)].size(); }

private:
    std::vector<std::deque<ChannelPacket>> m_lists;
    double m_age;
};

// The per-channel filters (owned; null while a slot is empty), the rating
// and the axis's three quantities of the current second.
struct ChannelProcessing {
    std::unique_ptr<CIirFiltrBandDouble> inputBand;
    std::unique_ptr<CIirFiltrSimpleDouble> diff1, diff2, integ1, integ2;
    std::unique_ptr<CIirFiltrBandDouble> band1, band2;
    SensorChannelRating* rating = nullptr;
    CDataBuffer<double> accel, velocity, motion;

    // Every filter present restarts its history (band filters only when ready;
    // a band's low-pass section only after its high-pass section restarted).
    void ResetFilters();
};

// The job argument.
struct SensorJobBlock {
    Ssm_cfg_Detector_Sens cfg{};
    int startModeCounter = 0;
    HWND owner = 0;
    CDFlux* flux = nullptr;
    double rate = 100.0;
    int defaultResult = kResultNothing;
    double lastSecondTime = 0;
    std::array<ChannelProcessing, 3> channels;
    Ssm_str_PeakAccel peak{};
    CSynchroniser synchroniser{3, 10.0};
    CCustomDetector* detector = nullptr; // not owned
    CDataBuffer<double> xyz[3];
    CDataBuffer<double> scratch[3];
    CDataBuffer<double> amplitude;
    ChannelPacket packet;
    int sensorNumber = 0;
    bool detectorInitializedTrace = false;
};

// At every restart: the per-channel filters for the configured sensor type.
// units[k] is channel k's unit text (an accelerometer integrates with 9807
// when it contains "g", else with 1000).
bool SetupChannelFilters(SensorJobBlock& job, const QString units[3]);

// Derives a, v, d of one filtered axis (double samples) into the record.
bool DeriveQuantities(ChannelProcessing& ch, std::uint32_t sensorType, const double* input, int n);

// The reading thread's job.
int FunctionFirst(const ReadBlock& block, SensorJobBlock& job);

} // namespace kuv::seismo
