#pragma once
// The event calculation of the earthquake detector: one job per ended event.
// It re-reads the raw three-component data, checks the sensor, denoises the
// band-passed event data, picks the P arrival, bounds the P and S phases on the
// polarization curve, picks the S arrival, and from the S-P delay, the ground
// displacement and the main periods gives the distance, the origin time and the
// magnitude. Everything it touches is in its EarthQuakeJobData; the owner does
// not touch that while the job runs.
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace kuv {

// Result codes of the job (>= 0 done, < 0 failed).
enum EarthQuakeJobCode : int {
    kQuakeEarthquake = 4,
    kQuakeBelowThreshold = 3,
    kQuakeNoPhases = 1,
    kQuakeAmplitudeSpread = -89,
    kQuakeDisplacementFailed = -90,
    kQuakeSPhaseFailed = -91,
    kQuakePEndBeforeP = -92,
    kQuakeCurveMaxAtZero = -93,
    kQuakeSStartBeforeP = -94,
    kQuakeDenoiseFailed = -95,
    kQuakeStopped = -97,
    kQuakeNoServer = -98,
    kQuakeReadFailed = -99,
    kQuakeNoMemory = -100,
};

// The longest event the job takes (samples per component).
constexpr int kQuakeMaxEvent = 1 << 22;

struct EarthQuakeJobData {
    // Parameters (copied from the detector when the event ends).
    bool needDtu = false;
    double fs = 100;
    double dt = 0.01;
    int sta = 0;           // samples
    int npre = 0;          // pre-history, samples
    int w = 0;             // polarization window, samples
    int zigzag = 0;        // extremum significance, samples
    double mainPeriodAverage = 0.5; // s
    float thresholdAccel = 0.03f;
    float fminMag = 0.2f, fmaxMag = 20.0f;
    float vp = 6.8f;       // km/s
    float k = 1.74f;       // Vp / Vs, above 1
    float magA = 0, magB = 0.6f, magC = 0;
    float amplitudeRatio = 0.3f;
    int waveletIndex = 2, waveletLevel = 4; // kept with the event; the denoising uses db2, 4 levels
    float bearing = 0;

    // The event.
    int n = 0;             // samples
    double tOn = 0;        // server seconds of the first sample
    double dOn = 0;        // OLE date of the first sample
    double tEnd = 0;       // server seconds of the last sample
    QString resultFolder;  // ends with a separator; empty: no files
    QString names[3], units[3];
    QString title;

    // Event data: the band-passed signal on entry, the centred raw data from
    // the P arrival on at the end (dataCount samples).
    std::vector<float> data[3];
    int dataCount = 0;

    // Results.
    int type = 0;
    float magnitude = -1, distance = -1;
    float periods[3] = {0, 0, 0};
    float dp = 0, ds = 0, falseMeasure = 0;
    double pArrival = 0, sArrival = 0, origin = 0;
    int readStatus[3] = {0, 0, 0};

    std::atomic<bool> stop{false};
};

// Reads n samples of a component (0 X, 1 Y, 2 Z) ending at the server time
// into out; 0 when delivered.
using QuakeRawReader = std::function<int(int component, double endTime, int n, float* out)>;

// The calculation; an empty reader gives -98, a stop request -97.
int RunEarthQuakeJob(EarthQuakeJobData& job, const QuakeRawReader& read);

// Magnitude from the hypocentre distance (km), the largest displacement (mm)
// and the period (s, 0 means 1): clamped to 0 .. 9, NaN gives 0.
float QuakeMagnitude(float a, float b, float c, double distanceKm, double displacementMm, double period);

} // namespace kuv
