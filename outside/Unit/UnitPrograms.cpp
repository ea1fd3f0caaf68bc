#include <UnitPrograms.h>

#include <cstring>

namespace kuv::unit {

void registerBuiltInPrograms(UnitService& s) {
    const auto add = [&s](Kind kind, const char* n, UnitService::Factory f) {
        s.registerProgram(kind, QString::fromLatin1(n), std::move(f));
    };
    add(Kind::Unit, kWriter, [](const QString& n) { return std::make_shared<WriterProgram>(n); });
    add(Kind::Unit, kFilterUnit, [](const QString& n) { return std::make_shared<Program>(Kind::Unit, n); });
    add(Kind::Unit, kFormulaUnit, [](const QString& n) { return std::make_shared<Program>(Kind::Unit, n); });
    add(Kind::Unit, kVibrometerUnit, [](const QString& n) { return std::make_shared<VibrometerProgram>(Kind::Unit, n); });
    add(Kind::Client, kVoltmeterDC, [](const QString& n) { return std::make_shared<MeasuringProgram>(n, 100, 10, 16); });
    add(Kind::Client, kVoltmeterAC, [](const QString& n) { return std::make_shared<MeasuringProgram>(n, 100, 10, 16); });
    add(Kind::Client, kTensometer, [](const QString& n) { return std::make_shared<MeasuringProgram>(n, 1000, 10, 16); });
    add(Kind::Client, kWattmeter, [](const QString& n) { return std::make_shared<WattmeterProgram>(n); });
    add(Kind::Client, kSpectrum, [](const QString& n) { return std::make_shared<SpectrumProgram>(n); });
    add(Kind::Client, kNarrowBandSpectrum, [](const QString& n) { return std::make_shared<SpectrumProgram>(n); });
    add(Kind::Client, kSynchronization, [](const QString& n) { return std::make_shared<SynchronizationProgram>(n); });
}

// ---- records ---------------------------------------------------------------------------------------

std::int32_t RecordTableProgram::onParam(std::int32_t index, double value) {
    std::unique_lock lock(m_mutex);
    if (index == -1) {
        const auto n = std::int32_t(value);
        if (n < 0 || n > 100000) return UNIT_E_FAILED;
        m_records.resize(std::size_t(n));
        if (m_selected >= n) m_selected = -1;
        return 0;
    }
    if (index == -2) {
        const auto n = std::int32_t(value);
        if (n < 0 || n >= std::int32_t(m_records.size())) return UNIT_E_FAILED;
        m_selected = n;
        return 0;
    }
    if (m_selected >= 0) {
        m_records[std::size_t(m_selected)].numbers[index] = value;
        return 0;
    }
    lock.unlock();
    return Program::onParam(index, value);
}

std::int32_t RecordTableProgram::onText(std::int32_t index, const QString& text) {
    std::unique_lock lock(m_mutex);
    if (m_selected >= 0 && index >= 0) {
        m_records[std::size_t(m_selected)].texts[index] = text;
        return 0;
    }
    lock.unlock();
    return Program::onText(index, text);
}

std::int32_t RecordTableProgram::recordCount() const {
    std::lock_guard lock(m_mutex);
    return std::int32_t(m_records.size());
}

std::int32_t RecordTableProgram::selected() const {
    std::lock_guard lock(m_mutex);
    return m_selected;
}

bool RecordTableProgram::recordHas(std::int32_t record, std::int32_t index) const {
    std::lock_guard lock(m_mutex);
    if (record < 0 || record >= std::int32_t(m_records.size())) return false;
    const Record& r = m_records[std::size_t(record)];
    return r.numbers.count(index) || r.texts.count(index);
}

double RecordTableProgram::recordParam(std::int32_t record, std::int32_t index, double def) const {
    std::lock_guard lock(m_mutex);
    if (record < 0 || record >= std::int32_t(m_records.size())) return def;
    const auto& n = m_records[std::size_t(record)].numbers;
    auto it = n.find(index);
    return it == n.end() ? def : it->second;
}

QString RecordTableProgram::recordText(std::int32_t record, std::int32_t index) const {
    std::lock_guard lock(m_mutex);
    if (record < 0 || record >= std::int32_t(m_records.size())) return {};
    const auto& t = m_records[std::size_t(record)].texts;
    auto it = t.find(index);
    return it == t.end() ? QString() : it->second;
}

// ---- writer ------------------------------------------------------------------------------------------

WriterProgram::WriterProgram(const QString& name) : Program(Kind::Unit, name) {}

std::int32_t WriterProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_recording = false;
    m_inSelection = false;
    return 0;
}

std::int32_t WriterProgram::onRun(std::int16_t flag) {
    std::lock_guard lock(m_mutex);
    m_visible = flag != 0;
    return 0;
}

std::int32_t WriterProgram::onParam(std::int32_t index, double value) {
    Program::onParam(index, value);
    std::lock_guard lock(m_mutex);
    const bool selection = index == 3;
    if (selection && !m_inSelection) m_selection.clear();
    m_inSelection = selection;
    switch (index) {
    case 1: m_preamble = value; break;
    case 2: m_duration = value; break;
    case 3: {
        const auto f = std::int32_t(value);
        if (f != 0) m_selection[f < 0 ? -f : f] = f > 0;
        break;
    }
    case 5: m_continuous = value != 0; break;
    case 255:
        m_recording = true;
        m_started = now();
        setState({1, {0.0f}, 0});
        break;
    case 127: m_recording = false; break;
    default: break;
    }
    return 0;
}

void WriterProgram::poll(double t) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_recording || m_continuous || t - m_started < m_preamble + m_duration) return;
        m_recording = false;
    }
    publishState({1, {0.0f}, 1});
}

void WriterProgram::channelListChanged() { publishState({1, {0.0f}, 2}); }

bool WriterProgram::recording() const {
    std::lock_guard lock(m_mutex);
    return m_recording;
}
bool WriterProgram::visible() const {
    std::lock_guard lock(m_mutex);
    return m_visible;
}
double WriterProgram::preamble() const {
    std::lock_guard lock(m_mutex);
    return m_preamble;
}
double WriterProgram::duration() const {
    std::lock_guard lock(m_mutex);
    return m_duration;
}
bool WriterProgram::continuous() const {
    std::lock_guard lock(m_mutex);
    return m_continuous;
}

std::vector<std::int32_t> WriterProgram::recordedChannels() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::int32_t> out;
    for (const auto& [f, on] : m_selection)
        if (on) out.push_back(f);
    return out;
}

std::vector<std::int32_t> WriterProgram::skippedChannels() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::int32_t> out;
    for (const auto& [f, on] : m_selection)
        if (!on) out.push_back(f);
    return out;
}

// ---- host programs -----------------------------------------------------------------------------------

void VibrometerProgram::measure(std::int32_t record, float a, float b, float c) { publishState({3, {a, b, c}, record}); }

MeasuringProgram::MeasuringProgram(const QString& name, std::int32_t codeScale, std::uint32_t type,
                                   std::uint32_t maxSize)
    : RecordTableProgram(Kind::Client, name), m_codeScale(codeScale), m_type(type) {
    declareMaxResultSize(maxSize);
}

void MeasuringProgram::measure(std::int32_t record, std::int64_t stamp, std::uint32_t word, float value) {
    pushResult(Result::measurement(m_type, resultCode(record), stamp, word, value));
}

void WattmeterProgram::measure(std::int32_t record, const QByteArray& payload) {
    pushResult(Result::binary((2 * record + 1) * 100 + 1, payload.left(24)));
}

void SpectrumProgram::spectrum(std::int32_t record, const std::vector<float>& values, std::uint32_t word0,
                               std::uint32_t word2) {
    pushResult(Result::headerArray(13, resultCode(record), word0, word2, values));
}

SynchronizationProgram::SynchronizationProgram(const QString& name) : RecordTableProgram(Kind::Client, name) {
    declareMaxResultSize(kGpsRecordSize);
}

QByteArray SynchronizationProgram::gpsRecord(const QString& port, double time, double latitude, double longitude,
                                             double altitude, double speed, std::int32_t satellites) {
    QByteArray b(kGpsRecordSize, '\0');
    const QString p = port.left(127);
    std::memcpy(b.data(), p.utf16(), std::size_t(p.size()) * 2);
    const double values[5] = {time, latitude, longitude, altitude, speed};
    std::memcpy(b.data() + 264, values, sizeof values);
    std::memcpy(b.data() + 304, &satellites, 4);
    return b;
}

void SynchronizationProgram::gps(const QString& port, double time, double latitude, double longitude, double altitude,
                                 double speed, std::int32_t satellites) {
    pushResult(Result::binary(1, gpsRecord(port, time, latitude, longitude, altitude, speed, satellites)));
}

} // namespace kuv::unit
