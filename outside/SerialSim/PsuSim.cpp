// What the power-supply simulators share: the record of items they refused, numbers after a name.
#include "PsuSims.h"

#include <kuv/numbers.h>

#include <cmath>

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

bool PsuSimRecord::valueAfter(const QByteArray& item, const QByteArray& head, double* out) {
    if (!item.startsWith(head + ' ')) return false;
    double v = 0;
    if (!cParseDouble(QString::fromLatin1(item.mid(head.size() + 1)), &v) || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

} // namespace kuv::sim
