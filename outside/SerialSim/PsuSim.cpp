// What the power-supply simulators share: the record of items they refused.
#include "PsuSims.h"

namespace kuv::sim {

std::vector<std::string> PsuSimRecord::unknown() const {
    std::lock_guard lock(m_mutex);
    return m_unknown;
}

void PsuSimRecord::clearUnknown() {
    std::lock_guard lock(m_mutex);
    m_unknown.clear();
}

void PsuSimRecord::refuse(const QByteArray& item) { m_unknown.push_back(item.toStdString()); }

} // namespace kuv::sim
