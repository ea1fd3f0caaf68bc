#pragma once
// The programs behind the acquisition devices' unit front ends: the telemetry
// receiver and sender, the cable test, the relay matrix and port commutation of
// the switching blocks, and the calibration program. Every call is recorded;
// the receiver and the cable test also answer with data a test can script.
#include <Unit.h>

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace kuv::unit {

constexpr char kTelemetryReceiverUnit[] = "TelemetryReceiver";
constexpr char kTelemetrySenderUnit[] = "TelemetrySender";
constexpr char kCableTestUnit[] = "CableTest";
constexpr char kRelayMatrixUnit[] = "RelayMatrix";
constexpr char kPortCommutationUnit[] = "PortCommutation";
constexpr char kCalibrUnit[] = "Calibr";

// Receives telemetry once started (Run) while reception is on (parameter 255,
// off with 127): every second of the service clock a packet of the byte count
// (parameter 8, at most 4096) as floats, the bytes of the last input text
// (text parameter 16) when there is one, else a counting pattern.
class KUV_API TelemetryReceiverProgram : public Program {
public:
    explicit TelemetryReceiverProgram(const QString& name) : Program(Kind::Unit, name) {}
    std::int32_t onRun(std::int16_t flag) override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void onDetach() override;
    void poll(double now) override;
    // Publishes a packet now, with the error word given.
    void packet(const std::vector<float>& values, std::int32_t error = 0);

private:
    bool m_started = false, m_receiving = false;
    double m_next = 0;
    QByteArray m_input;
    std::uint8_t m_counter = 0;
};

// Reports of the cable test: GetState's count is the number of 32-bit words,
// its status the report kind (0 measured values, 1 and 2 circuit names of 16
// UTF-16 units each, 3 results, 4 and 5 thresholds, 6 state, 7 message).
// A start (parameter 255) runs a check of the circuits a test set, reporting
// one kind per tenth of a second of the service clock.
class KUV_API CableTestProgram : public Program {
public:
    explicit CableTestProgram(const QString& name) : Program(Kind::Unit, name) {}
    std::int32_t onParam(std::int32_t index, double value) override;
    void onDetach() override;
    void poll(double now) override;
    void setCircuits(const QStringList& a, const QStringList& b, const std::vector<float>& values);

    void report(std::int32_t kind, const std::vector<std::uint32_t>& words);
    void reportFloats(std::int32_t kind, const std::vector<float>& values);
    void reportNames(std::int32_t kind, const QStringList& names);     // 16 units each, zero-padded
    void reportMessage(const QString& text);

private:
    QStringList m_a{QStringLiteral("X1:1"), QStringLiteral("X1:2")}, m_b{QStringLiteral("X2:1"), QStringLiteral("X2:2")};
    std::vector<float> m_values{0.12f, 0.15f};
    int m_step = -1;                 // the next report of a running check; -1 none
    double m_next = 0;
};

} // namespace kuv::unit
