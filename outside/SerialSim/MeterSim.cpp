// The command record, arguments and readings shared by the meter simulators.
#include "MeterSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kuv::sim {

MeterSim::MeterSim(QByteArray terminator, char separator, QByteArray replyTerminator)
    : LineInstrument(std::move(terminator), separator, std::move(replyTerminator)) {}

QByteArray MeterSim::handle(const QByteArray& raw) {
    std::size_t b = 0, e = std::size_t(raw.size());
    while (b < e && std::isspace(static_cast<unsigned char>(raw[qsizetype(b)]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(raw[qsizetype(e - 1)]))) --e;
    // Blank items are neither recorded nor passed on.
    if (b == e) return {};
    const std::string item(raw.constData() + b, e - b);
    // The lock is held across command(), so the overrides work on their state without locking, and
    // the record and the state change together.
    std::lock_guard lock(m_mutex);
    m_commands.push_back(item);
    const std::string reply = command(item);
    return QByteArray(reply.data(), qsizetype(reply.size()));
}

// Returns a copy of all items since the last clearCommands(), trimmed but otherwise as sent,
// unknown ones included.
std::vector<std::string> MeterSim::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::string> MeterSim::unknown() const {
    std::lock_guard lock(m_mutex);
    return m_unknown;
}

// The head must be followed by a space and at least one more character: SYST:KEY 4 gives 4. With
// whole set, nothing may follow the number; otherwise trailing text is ignored.
bool MeterSim::argument(const std::string& item, const char* head, double* out, bool whole) {
    const std::string h(head);
    if (item.size() <= h.size() + 1 || item.compare(0, h.size(), h) != 0 || item[h.size()] != ' ') return false;
    const std::string rest = item.substr(h.size() + 1);
    double v = 0;
    int used = 0;
    if (!cScanNumber(rest.c_str(), &v, &used) || (whole && rest[std::size_t(used)] != 0) || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

void ReadingList::set(std::vector<double> v) {
    // An empty list becomes a single 0, because next() needs at least one value.
    if (v.empty()) v.push_back(0.0);
    m_values = std::move(v);
    m_next = 0;
}

double ReadingList::next() {
    // The last value repeats once the list is used up: 1, 2 is read as 1, 2, 2 and so on.
    const double r = m_values[std::min(m_next, m_values.size() - 1)];
    if (m_next < m_values.size()) ++m_next;
    return r;
}

void MeterSim::clearCommands() {
    std::lock_guard lock(m_mutex);
    m_commands.clear();
    m_unknown.clear();
}

} // namespace kuv::sim
