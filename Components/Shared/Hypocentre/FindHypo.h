#pragma once
// The hypocentre finder: latitude, longitude, depth, origin time and magnitude
// of an earthquake from the events of three or more stations. Two searches:
// SURPLUS, a grid over the box the stations' own distance estimates allow, and
// SIMPLEX, a simplex search from the stations, four far corners and the centre.
// Either repeats itself without one station at a time when the residual stays
// above 5 km and there are more than three stations.
#include "RegionStructures.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kuv::algorithm::dsp::seismo {

// WGS84 geodetic (degrees, metres up) to earth-centred Cartesian metres; false
// (and nothing written) for a latitude outside -90..90, a longitude outside
// -180..180, h < -a or a non-finite value.
bool GeodeticToEcef(double latDeg, double lonDeg, double h, double xyz[3]);

struct HypoPoint {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double altitude = 0;   // metres, positive up
    double t0 = 0;         // origin time, UTC days
    double residual = 0;   // km
};

class CFindHypo : public CCustomAlgorithm {
public:
    static constexpr double kKmPerDegree = 111.135;
    static constexpr double kResidualGood = 5.0;   // km

    CFindHypo();
    ~CFindHypo() override;

    // SetConfig stays the root's (validation only); LoadConfig loads.
    // Loads the block from a configuration structure, then WriteConfig. -2 when loading throws.
    virtual int LoadConfig(const KuvHeader* config);
    // The block into the own configuration structure, closed (-6 when closing fails).
    int WriteConfig();

    // 0, or -9 when no search produced a usable point (the result keeps its old values).
    int Calculate(const std::vector<Ssm_str_EventStation>& stations);

    // What one search produced (the chosen point and the magnitude over all stations).
    struct Solution {
        bool ok = false;
        HypoPoint point;
        float magnitude = 0;
        long long gridPoints = 0;   // SURPLUS: points evaluated, leave-one-out runs included
        double ms = 0;              // work time
    };
    Solution RunSurplus(const std::vector<Ssm_str_EventStation>& stations);
    Solution RunSimplex(const std::vector<Ssm_str_EventStation>& stations);

    // Residual of a point over a station list (km).
    static double Residual(const HypoPoint& p, const std::vector<Ssm_str_EventStation>& stations);

    // The result of the last kept search.
    const Ssm_res_FindHypo& Result() const { return m_result; }
    double ResultOriginTimeUTC() const;
    double ResultResidual() const { return m_residual; }
    const Ssm_cfg_FindHypo& Config() const { return m_config; }
    CFindHypoParameters& Parameters() { return m_block; }

    // Asked from another thread: a running search ends at its next row or
    // iteration and Calculate answers -9. Cleared by the next Calculate.
    void RequestStop() { m_stop.store(true); }

    void SetDebug(bool on) { m_debug = on; }
    bool Debug() const { return m_debug; }
    // Where debug lines go (standard error when none is set).
    void SetDebugSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }

    // Grid and limits the searches use (fixed: the block's values are only carried).
    static constexpr double kGridDegrees = 0.1;
    static constexpr double kGridMetres = 1000.0;
    static constexpr double kAltitudeLow = -5e4, kAltitudeHigh = -1e3;
    static constexpr int kSimplexIterations = 120;
    // The largest distance estimate the grid box takes (a larger one is cut to it).
    static constexpr double kMaxBoxDistanceKm = 1000.0;
    // What the grid box and its origin-time window take for a station without a distance estimate.
    static constexpr double kUnknownDistanceKm = 50.0;

private:
    struct Prepared;
    using Method = bool (CFindHypo::*)(const Prepared&, HypoPoint&, long long&);
    Solution search(const std::vector<Ssm_str_EventStation>& stations, Method method, const char* name);
    bool surplus(const Prepared& list, HypoPoint& best, long long& points);
    bool simplex(const Prepared& list, HypoPoint& best, long long& points);
    float magnitude(const HypoPoint& p, const std::vector<Ssm_str_EventStation>& stations) const;
    void keep(const Solution& s);
    void debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    Ssm_cfg_FindHypo m_config{};
    Ssm_res_FindHypo m_result{};
    double m_residual = 0;
    bool m_debug = false;
    CFindHypoParameters m_block;
    std::function<void(const std::string&)> m_sink;
    std::atomic<bool> m_stop{false};
};

} // namespace kuv::algorithm::dsp::seismo
