#pragma once
// The leak-detection configuration ("lds.xml"): the line constants, the
// pressure-sensor stations and the top level's time parameters, and the reader
// that fills them from the file.
//
// The reader walks the document strictly: inside each section the elements
// come in a fixed order, and the first element of another name ends that
// section (the rest keeps its values). Values are attributes; a missing
// attribute reads as 0 or false. Values are never reset between loads.
//
// Beyond that, a file whose values the components could not hold (more than
// kMaxStations stations, a channel name longer than kMaxChannelName, a number
// that is not finite, a transform order or octave base out of range, a file
// larger than kMaxFileSize) is refused: Load returns false, nothing of the
// file is taken, and messages() says why.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace kuv::lds {

inline constexpr std::uint32_t kMaxStations = 255;
inline constexpr int kMaxChannelName = 255;
inline constexpr int kMaxTransformOrder = 30;   // FDWT level and FFT order
inline constexpr int kMaxOctaveBase = 100;
inline constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
inline constexpr const char* kDefaultPath = "c:\\KuvLab\\Config\\lds.xml";

// The wavelet names of FDWT `type`, by index.
inline constexpr std::array<const char*, 23> kWaveletNames = {
    "Haar", "db1", "db2", "db3", "db4", "db5", "db6", "db7", "db8", "db9", "db10", "sym1",
    "sym2", "sym3", "sym4", "sym5", "sym6", "sym7", "coif1", "coif2", "coif3", "coif4", "coif5"};

struct LdsLeakEntry {
    std::uint32_t key = 0;
    float value = 0;
    float percent = 0;
    bool operator==(const LdsLeakEntry&) const = default;
};

struct LdsLeakTable {
    std::uint8_t count = 5;
    std::array<LdsLeakEntry, 5> entries{};
    // value = percent x maxTrans x 0.01 for every entry.
    void compute(float maxTrans);
    static LdsLeakTable first();    // percents 9.0, 7.2, 5.4, 3.6, 1.8
    static LdsLeakTable second();   // percents 20, 20, 15, 10, 6
    bool operator==(const LdsLeakTable&) const = default;
};

struct LdsConstLine {
    bool soundSpeedTable = true;          // SoundSpeed bTable
    float soundSpeed = 1.05f;             // SoundSpeed Value_km_c, km/s
    float soundSpeedUncertainty = 0.15f;  // SoundSpeed Uncertainty_km_c
    float maxPressure = 4.0f;             // MaxPressure Value_MPa
    float maxTrans = 100.0f;              // MaxTrans Value_m3_h
    float densityOil = 840.2f;            // DensityOil Value_kg_m3
    float innerDiameter = 0.15f;          // InnerDiameter Value_m
    float minDeltaFreqPump = 0.05f;       // MinDeltaFreqPump Value_Hz
    float pressureStart = 1.0f;           // PressureForDetect Value_Start_MPa
    float pressureStop = 0.0f;            // PressureForDetect Value_Stop_MPa
    std::int32_t pumpStartMinutes = 20;   // not in the file
    bool operator==(const LdsConstLine&) const = default;
};

struct LdsParamHdr {
    bool on = true;
    bool waveletOn = true;        // FDWT
    std::int32_t wavelet = 4;     // index into kWaveletNames
    std::int32_t waveletLevel = 7;
    float waveletAlfa = 2.0f;
    float waveletMinBand = 5.0f;
    float waveletCalibration = 0.03f;
    bool spectrumOn = false;      // FFT
    std::int32_t spectrumWindow = 1;   // 1 Hamming, 2 Hann, 3 Bartlett
    std::int32_t spectrumOrder = 7;
    float spectrumAlfa = 2.0f;
    float spectrumMinBand = 5.0f;
    bool octaveOn = false;        // FOFT
    std::int32_t octaveBase = 12;
    float octaveMinFreq = 1.0f;
    float octaveAlfa = 2.0f;
    float octaveMinBand = 5.0f;
    bool operator==(const LdsParamHdr&) const = default;
};

struct LdsParamPrs {
    bool on = true;
    bool pressureOn = true;       // Press
    float cutoff = 5.0f;          // FreqFiltr_Hz
    float deltaPressure = 0.0f;   // DeltaPress_MPa
    float calibration = -1300.0f; // FactorCalibrLine
    bool operator==(const LdsParamPrs&) const = default;
};

// One station; index n answers to sensor number n + 1.
struct LdsParamSS {
    bool on = true;
    std::uint8_t id = 1;
    float mileage = 0;            // km
    QString channelName;          // NameFlux
    LdsParamHdr hdr;
    LdsParamPrs prs;
    bool operator==(const LdsParamSS&) const = default;
};

struct LdsParamTopLevel {
    double lifeTime = 1800;
    double maxPause = 10;
    double minDuration = 60;
    double timerResultFast = 10;
    double timerResultSlow = 60;
    double timeSrmcBefore = 2;
    double timeSrmcAfter = 100;
    double unused = 15;
    bool acousticOn = true;
    bool profileOn = true;
    bool waveOn = true;
    bool operator==(const LdsParamTopLevel&) const = default;
};

struct LdsParamLine {
    bool on = true;
    bool detectionEnabled = false;   // run-time state of the top level, not in the file
    std::uint8_t id = 1;
    LdsConstLine constLine;
    LdsLeakTable table1 = LdsLeakTable::first();
    LdsLeakTable table2 = LdsLeakTable::second();
    LdsParamTopLevel topLevel;
    std::vector<LdsParamSS> stations;
    LdsParamLine();
    bool operator==(const LdsParamLine&) const = default;
};

// Everything the file sets, and what Load keeps between loads.
struct LdsConfigData {
    LdsLeakTable decisionTable = LdsLeakTable::first();
    LdsLeakTable secondTable = LdsLeakTable::second();
    bool pipeOn = true;
    std::uint8_t pipeId = 1;
    LdsParamLine line;
    bool operator==(const LdsConfigData&) const = default;
};

class LdsConfig {
public:
    // Reads the file at path (the stored path when empty; a Windows path is
    // mapped to the platform's). True when the file was read, parsed and taken.
    // A file that does not parse is still walked as far as it parsed (false);
    // a refused file changes nothing (false, messages() says why).
    bool Load(const QString& path = QString());
    // The station's data-server channel: name + "-1" + "S" (pressure) or "D".
    bool GetChannelName(std::uint32_t sensorNumber, bool pressure, QString* name) const;
    // Takes a value above 0 as MaxTrans and recomputes the line's tables.
    void SetMaxTrans(float value);

    bool loaded() const { return m_bLoaded; }
    const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    // Why the last Load refused the file or what it could not take (one line each).
    const QStringList& messages() const { return m_messages; }

    LdsConfigData data;

private:
    bool m_bLoaded = false;
    QString m_path = QString::fromLatin1(kDefaultPath);
    QStringList m_messages;
};

// Text parsers of the reader (exposed for tests).
// Unsigned: blanks, an optional '-', "0x" hex or decimal; more digits than 32
// bits hold give 0xFFFFFFFF; a '-' negates modulo 2^32. Nothing readable gives 0.
std::uint32_t parseUnsigned(const char* text);
std::int32_t parseSigned(const char* text);   // the same, clamped to the i32 range
double parseReal(const char* text);           // decimal; nothing readable gives 0
bool parseFlag(const char* text);             // first character 1, t, T, y or Y

} // namespace kuv::lds
