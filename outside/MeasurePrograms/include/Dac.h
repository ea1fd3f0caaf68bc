#pragma once
// The generator unit "DAC_OCX": one generator channel of a DAC device per
// attachment. It keeps every parameter the generator components send (the
// unit service records each call), answers GetState with state 1 and the
// channel index in values[0] once the generator is switched on (255), and
// fires event 1 then.
#include <Unit.h>

namespace kuv::unit::dac {

constexpr char kDacUnit[] = "DAC_OCX";

class KUV_API DacProgram : public Program {
public:
    explicit DacProgram(const QString& name);
    ~DacProgram() override;
    std::int32_t onAttach() override;
    void onDetach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;

    // The generator channel: from 126 (the number) or 125 (the device address).
    std::int32_t channel() const;
    bool running() const;

private:
    std::int32_t m_channel = 0;
    bool m_running = false;
};

} // namespace kuv::unit::dac
