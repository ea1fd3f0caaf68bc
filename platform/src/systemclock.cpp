#include <kuv/systemclock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace kuv {

namespace {
// NaN: the computer's clock.
std::atomic<double> g_stepped{std::nan("")};
constexpr int kSteppedSliceMs = 2;
} // namespace

double systemTimeNow() {
    const double s = g_stepped.load();
    if (!std::isnan(s)) return s;
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1e6;
}

void setSteppedSystemTime(double seconds) { g_stepped.store(seconds); }

bool systemTimeStepped() { return !std::isnan(g_stepped.load()); }

int systemTimeWaitMs(double due, int maxMs) {
    const double left = due - systemTimeNow();
    if (!(left > 0)) return 0;
    if (systemTimeStepped()) return std::min(kSteppedSliceMs, maxMs);
    const double ms = std::ceil(left * 1000.0);
    return ms < double(maxMs) ? int(ms) : maxMs;
}

} // namespace kuv
