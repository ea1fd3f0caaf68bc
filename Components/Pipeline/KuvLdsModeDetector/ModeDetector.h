#pragma once
// The pipeline mode from the pressure profile: sensor values corrected by
// their reference values, a least-squares line over the sensor coordinates,
// and the magnitude of its slope matched against a table of slope ranges. A
// mode is taken once a whole history of slopes lies in its range (or, on the
// 11th array after a reset, from the slope alone) while the points lie close
// to the line, and dropped as soon as one array leaves it.
#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kuv::lds {

struct ModeSensor {
    QString name;
    float coordinate = 0, reference = 0;
};

struct ModeRange {
    std::int32_t number = 0;
    float lower = 0, upper = 0;
};

// Lists of at most this many entries; the entry past it drops the first and ends the reading.
inline constexpr int kMaxModeEntries = 499999;
// Files above this size are not read.
inline constexpr std::int64_t kMaxModeFileSize = 64 << 20;
inline constexpr float kSmallestNormal = 1.17549435e-38f;

// One sensor a line ("name;coordinate;reference"), one mode a line ("number;lower;upper");
// lines without ';' are skipped, a missing number reads as 0.
std::vector<ModeSensor> ParseModeSensors(std::string_view text);
std::vector<ModeRange> ParseModeRanges(std::string_view text);

struct ModeFit {
    float slope = 0, intercept = 0;
    bool valid = false;   // false: fewer than two distinct coordinates among the valid values
};

// Least squares over the pairs whose value is finite and not 0.
ModeFit FitModeLine(const float* x, const float* y, int n);

class CModeDetector {
public:
    static constexpr int kMinHistory = 20;

    CModeDetector() { SetHistoryLength(100); }

    // At least 20; the history is refilled with -1 when the length changes.
    void SetHistoryLength(int n);
    int HistoryLength() const { return int(m_history.size()); }
    void SetSensors(std::vector<ModeSensor> s) { m_sensors = std::move(s); }
    void SetModes(std::vector<ModeRange> m) { m_modes = std::move(m); }
    const std::vector<ModeSensor>& Sensors() const { return m_sensors; }
    const std::vector<ModeRange>& Modes() const { return m_modes; }
    // History -1, array counter 0, mode -1.
    void Reset();

    // One array of raw sensor values (count bounded by the caller); the
    // residuals of the sensors it reaches go to residuals (at least
    // min(count, sensors) floats). Returns the number of residuals written.
    int Process(const float* values, int count, float* residuals);

    float Mode() const { return m_mode; }
    float Gradient() const { return m_gradient; }
    float Spread() const { return m_spread; }
    const std::vector<float>& History() const { return m_history; }

private:
    std::vector<ModeSensor> m_sensors;
    std::vector<ModeRange> m_modes;
    std::vector<float> m_history;
    std::vector<float> m_x, m_y;
    int m_arrays = 0;
    float m_mode = -1, m_gradient = 0, m_spread = 0;
};

} // namespace kuv::lds
