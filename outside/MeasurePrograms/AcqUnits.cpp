/*
 * Publishes telemetry packets and cable test reports from polled programs, and registers them
 * beside several programs that only take parameters. Control calls such as onRun, onParam and
 * onText just change state under m_mutex; poll(t) later decides whether something is due and
 * publishes it as a State, whose status field carries the error code or the kind of report. What
 * poll sends is copied or built under the lock and published after it is released.
 */
#include <AcqUnits.h>
#include <MeasurePrograms.h>

#include <algorithm>
#include <cstring>

namespace kuv::unit {

namespace {
constexpr std::int32_t kMaxPacket = 4096;
constexpr double kPacketPeriod = 1.0;
constexpr double kReportPeriod = 0.1;
} // namespace

// ---- telemetry receiver ---------------------------------------------------------------------------------------

std::int32_t TelemetryReceiverProgram::onRun(std::int16_t) {
    std::lock_guard lock(m_mutex);
    m_started = true;
    // The first packet is due a full period after the run, not at once: started at 5.0, it goes
    // out with the first poll at 6.0 or later.
    m_next = now() + kPacketPeriod;
    return 0;
}

std::int32_t TelemetryReceiverProgram::onParam(std::int32_t index, double) {
    std::lock_guard lock(m_mutex);
    // Receiving alone sends nothing: poll also wants m_started, which onRun sets.
    if (index == 255) m_receiving = true;
    else if (index == 127) m_receiving = false;
    return 0;
}

std::int32_t TelemetryReceiverProgram::onText(std::int32_t index, const QString& text) {
    std::lock_guard lock(m_mutex);
    // The text stays and is sent again in every packet until another replaces it; an empty one
    // brings back the counter values.
    if (index == 16) m_input = text.toLatin1();
    return 0;
}

void TelemetryReceiverProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    m_started = false;
}

void TelemetryReceiverProgram::poll(double t) {
    std::vector<float> values;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || !m_receiving || t < m_next) return;
        // Counted from this poll and not from the missed due time, so a late poll shifts the
        // schedule instead of causing a burst of packets.
        m_next = t + kPacketPeriod;
        if (!m_input.isEmpty()) {
            // Through uint8_t a byte above 127 stays positive where char is signed: 0xE9 is sent
            // as 233, not -23.
            for (char c : m_input) values.push_back(float(std::uint8_t(c)));
        } else {
            const std::int32_t n = std::clamp(std::int32_t(param(8, 10)), 1, kMaxPacket);
            for (std::int32_t i = 0; i < n; ++i) values.push_back(float(m_counter++));
        }
    }
    packet(values);
}

void TelemetryReceiverProgram::packet(const std::vector<float>& values, std::int32_t error) {
    State s;
    s.values = values;
    s.count = std::int32_t(values.size());
    s.status = error;
    publishState(s);
}

// ---- cable test -----------------------------------------------------------------------------------------------

std::int32_t CableTestProgram::onParam(std::int32_t index, double) {
    std::lock_guard lock(m_mutex);
    if (index == 255) {
        m_step = 0;
        // Due at once. A 255 during a running test starts it again from the first report.
        m_next = now();
    } else if (index == 127) {
        m_step = -1;
    }
    return 0;
}

void CableTestProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    m_step = -1;
}

void CableTestProgram::setCircuits(const QStringList& a, const QStringList& b, const std::vector<float>& values) {
    std::lock_guard lock(m_mutex);
    // Names and values change together under the lock, so poll never copies a mixed set. Since
    // poll copies them anew at each step, a change during a test shows in the reports still to
    // come.
    m_a = a;
    m_b = b;
    m_values = values;
}

void CableTestProgram::poll(double t) {
    int step;
    QStringList a, b;
    std::vector<float> values;
    {
        std::lock_guard lock(m_mutex);
        if (m_step < 0 || t < m_next) return;
        step = m_step;
        // Steps run 0 to 4 and then -1, which is idle. The step moves on before the lock is
        // released, so a restart or stop that arrives while the report is published is not
        // overwritten.
        m_step = step + 1 < 5 ? step + 1 : -1;
        m_next = t + kReportPeriod;
        a = m_a;
        b = m_b;
        values = m_values;
    }
    // Resistance in ohms against 1.0 ohm: a circuit above it fails.
    switch (step) {
    case 0: reportNames(1, a); break;
    case 1: reportNames(2, b); break;
    case 2: reportFloats(0, values); break;
    case 3: {
        // With no values this holds and 1 is reported, in line with the count of zero in the last
        // step.
        const bool ok = std::all_of(values.begin(), values.end(), [](float v) { return v <= 1.0f; });
        reportFloats(6, {ok ? 1.0f : 0.0f});
        break;
    }
    default: {
        const auto bad = std::count_if(values.begin(), values.end(), [](float v) { return v > 1.0f; });
        reportMessage(bad == 0 ? QStringLiteral("Проверка завершена: нарушений нет")
                               : QStringLiteral("Проверка завершена: нарушений %1").arg(bad));
        break;
    }
    }
}

void CableTestProgram::report(std::int32_t kind, const std::vector<std::uint32_t>& words) {
    State s;
    s.values.resize(words.size());
    // The words are copied bit for bit into the float array, not converted, so a reader has to
    // take them by the kind in status.
    if (!words.empty()) std::memcpy(s.values.data(), words.data(), words.size() * 4);
    s.count = std::int32_t(words.size());
    s.status = kind;
    publishState(s);
}

void CableTestProgram::reportFloats(std::int32_t kind, const std::vector<float>& values) {
    std::vector<std::uint32_t> words(values.size());
    if (!values.empty()) std::memcpy(words.data(), values.data(), values.size() * 4);
    report(kind, words);
}

void CableTestProgram::reportNames(std::int32_t kind, const QStringList& names) {
    // Each name gets a slot of 16 UTF-16 units, or 8 words, filled up with zeros: 3 names make 48
    // units and 24 words. A name of 16 units or more fills its slot and has no terminator.
    std::vector<char16_t> units(std::size_t(names.size()) * 16, u'\0');
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString n = names[i].left(16);
        std::memcpy(units.data() + i * 16, n.utf16(), std::size_t(n.size()) * 2);
    }
    std::vector<std::uint32_t> words(units.size() / 2);
    if (!words.empty()) std::memcpy(words.data(), units.data(), words.size() * 4);
    report(kind, words);
}

void CableTestProgram::reportMessage(const QString& text) {
    std::vector<char16_t> units(text.utf16(), text.utf16() + text.size());
    units.push_back(u'\0');
    // Two units go into a word, so an odd count gets a second zero: 3 characters make 4 units and
    // 2 words, 4 characters make 6 units and 3 words.
    if (units.size() % 2) units.push_back(u'\0');
    std::vector<std::uint32_t> words(units.size() / 2);
    std::memcpy(words.data(), units.data(), words.size() * 4);
    report(7, words);
}

namespace {
// The programs that only take parameters (the call record is all they keep).
class ParameterProgram : public Program {
public:
    explicit ParameterProgram(const QString& name) : Program(Kind::Unit, name) {}
};
} // namespace

KUV_MEASURE_PROGRAM(Kind::Unit, kTelemetryReceiverUnit, TelemetryReceiverProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kTelemetrySenderUnit, ParameterProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kCableTestUnit, CableTestProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kRelayMatrixUnit, ParameterProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kPortCommutationUnit, ParameterProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kCalibrUnit, ParameterProgram);

} // namespace kuv::unit
