#pragma once
// The measuring programs the unit service brings: the channel recorder that
// the recording component attaches to, and the host's programs (filter and
// formula channels, vibrometer; voltmeters, wattmeter, synchronisation,
// spectrum, tensometer). Later programs register their own (UnitService).
#include <Unit.h>

#include <set>

namespace kuv::unit {

// Unit programs (Attach names).
constexpr char kWriter[] = "writer";
constexpr char kFilterUnit[] = "filtrdiff";
constexpr char kFormulaUnit[] = "KuvFormula";
constexpr char kVibrometerUnit[] = "KuvVibrometer";
// Unit-client programs (StartProgram names).
constexpr char kVoltmeterDC[] = "KuvVoltmeterDC";
constexpr char kVoltmeterAC[] = "KuvVoltmeterAC";
constexpr char kWattmeter[] = "KuvWattmeter";
constexpr char kSynchronization[] = "KuvSynchronization";
constexpr char kSpectrum[] = "KuvSpectrum";
constexpr char kNarrowBandSpectrum[] = "KuvSpectrUzk";
constexpr char kTensometer[] = "KuvTensometer";

// Registers the programs above (UnitService::restoreBuiltInPrograms calls it).
KUV_API void registerBuiltInPrograms(UnitService& service);

// A program whose parameters come in records: index -1 sets the number of
// records, -2 selects one (0-based; outside the table: UNIT_E_FAILED), other
// indices go to the selected record. Texts the same way.
class KUV_API RecordTableProgram : public Program {
public:
    using Program::Program;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;

    std::int32_t recordCount() const;
    std::int32_t selected() const;
    bool recordHas(std::int32_t record, std::int32_t index) const;
    double recordParam(std::int32_t record, std::int32_t index, double def = 0) const;
    QString recordText(std::int32_t record, std::int32_t index) const;

private:
    struct Record {
        std::map<std::int32_t, double> numbers;
        std::map<std::int32_t, QString> texts;
    };
    std::vector<Record> m_records;
    std::int32_t m_selected = -1;
};

// The channel recorder "writer": parameters 1 preamble (s), 2 duration (s),
// 3 one channel (+f recorded, -f not; a new run of 3s replaces the selection),
// 5 continuous (0/1); commands 255 start and 127 stop (value 0). After preamble
// plus duration on the service clock, unless continuous, it stops and reports
// state 1 with the value 0 (event 1). channelListChanged() reports state 2 with 0.
class KUV_API WriterProgram : public Program {
public:
    explicit WriterProgram(const QString& name);
    std::int32_t onAttach() override;
    std::int32_t onRun(std::int16_t flag) override;
    std::int32_t onParam(std::int32_t index, double value) override;
    void poll(double now) override;

    void channelListChanged();
    bool recording() const;
    bool visible() const;
    double preamble() const;
    double duration() const;
    bool continuous() const;
    std::vector<std::int32_t> recordedChannels() const;    // 1-based, ascending
    std::vector<std::int32_t> skippedChannels() const;

private:
    bool m_recording = false;
    bool m_visible = false;
    bool m_continuous = false;
    bool m_inSelection = false;
    double m_preamble = 0;
    double m_duration = 0;
    double m_started = 0;
    std::map<std::int32_t, bool> m_selection;
};

// The host's vibrometer unit: records by -1/-2; measure() publishes the three
// values of a record with the record index as status (event 1).
class KUV_API VibrometerProgram : public RecordTableProgram {
public:
    using RecordTableProgram::RecordTableProgram;
    void measure(std::int32_t record, float a, float b, float c);
};

// The host's unit-client programs. Each helper queues one result as the host
// reads it and fires event 1.
class KUV_API MeasuringProgram : public RecordTableProgram {
public:
    // codeScale: result code = record * codeScale + 1; type: the record type of
    // measurements; maxSize: the largest result it makes.
    MeasuringProgram(const QString& name, std::int32_t codeScale, std::uint32_t type, std::uint32_t maxSize);
    std::int32_t resultCode(std::int32_t record) const { return record * m_codeScale + 1; }
    // Voltmeters and tensometer: {time stamp, word, value}.
    void measure(std::int32_t record, std::int64_t stamp, std::uint32_t word, float value);

protected:
    std::int32_t m_codeScale;
    std::uint32_t m_type;
};

// Wattmeter: type 15, code (2 * record + 1) * 100 + 1, up to 24 bytes.
class KUV_API WattmeterProgram : public MeasuringProgram {
public:
    explicit WattmeterProgram(const QString& name) : MeasuringProgram(name, 100, 15, 24) {}
    void measure(std::int32_t record, const QByteArray& payload);
};

// Spectrum programs: type 13, code record * 100 + 1, header {word0, count, word2}.
class KUV_API SpectrumProgram : public MeasuringProgram {
public:
    explicit SpectrumProgram(const QString& name) : MeasuringProgram(name, 100, 13, 0) {}
    void spectrum(std::int32_t record, const std::vector<float>& values, std::uint32_t word0 = 0,
                  std::uint32_t word2 = 0);
};

// Synchronisation: GPS records (type 15, 312 bytes: the port name as 128 UTF-16
// characters, 8 spare bytes, time (s since 1970 UTC), latitude, longitude,
// altitude, speed as doubles, the satellite count, 4 spare bytes).
class KUV_API SynchronizationProgram : public RecordTableProgram {
public:
    explicit SynchronizationProgram(const QString& name);
    static constexpr std::uint32_t kGpsRecordSize = 312;
    static QByteArray gpsRecord(const QString& port, double time, double latitude, double longitude,
                                double altitude, double speed, std::int32_t satellites);
    void gps(const QString& port, double time, double latitude, double longitude, double altitude, double speed,
             std::int32_t satellites);
};

} // namespace kuv::unit
