#include <Dac.h>

#include <MeasurePrograms.h>

#include <cmath>

namespace kuv::unit::dac {

DacProgram::DacProgram(const QString& name) : Program(Kind::Unit, name) {}

DacProgram::~DacProgram() = default;

std::int32_t DacProgram::onAttach() { return 0; }

void DacProgram::onDetach() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_running = false;
}

std::int32_t DacProgram::onParam(std::int32_t index, double value) {
    Program::onParam(index, value);
    bool publish = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (index == 126 && std::isfinite(value) && value >= 0 && value < 1.0e6) {
            m_channel = std::int32_t(value);
        } else if (index == 125 && std::isfinite(value) && value >= 100 && value < 9.0e15) {
            // number + serial * 65536 + type * 256 + 100
            m_channel = std::int32_t((std::int64_t(value) - 100) % 256);
        } else if (index == 255) {
            m_running = true;
            publish = true;
        } else if (index == 127) {
            m_running = false;
        }
    }
    if (publish) {
        State s;
        s.count = 1;
        s.values = {float(channel())};
        s.status = 1;
        publishState(s);
    }
    return 0;
}

std::int32_t DacProgram::onText(std::int32_t index, const QString& text) { return Program::onText(index, text); }

std::int32_t DacProgram::channel() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_channel;
}

bool DacProgram::running() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_running;
}

} // namespace kuv::unit::dac

using kuv::unit::Kind;
KUV_MEASURE_PROGRAM(Kind::Unit, kuv::unit::dac::kDacUnit, kuv::unit::dac::DacProgram);
