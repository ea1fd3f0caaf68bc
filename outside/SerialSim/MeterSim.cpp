// The command record shared by the meter simulators.
#include "MeterSims.h"

#include <cctype>

namespace kuv::sim {

MeterSim::MeterSim(QByteArray terminator, char separator, QByteArray replyTerminator)
    : LineInstrument(std::move(terminator), separator, std::move(replyTerminator)) {}

QByteArray MeterSim::handle(const QByteArray& raw) {
    std::size_t b = 0, e = std::size_t(raw.size());
    while (b < e && std::isspace(static_cast<unsigned char>(raw[qsizetype(b)]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(raw[qsizetype(e - 1)]))) --e;
    if (b == e) return {};
    const std::string item(raw.constData() + b, e - b);
    std::lock_guard lock(m_mutex);
    m_commands.push_back(item);
    const std::string reply = command(item);
    return QByteArray(reply.data(), qsizetype(reply.size()));
}

std::vector<std::string> MeterSim::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::string> MeterSim::unknown() const {
    std::lock_guard lock(m_mutex);
    return m_unknown;
}

void MeterSim::clearCommands() {
    std::lock_guard lock(m_mutex);
    m_commands.clear();
    m_unknown.clear();
}

} // namespace kuv::sim
