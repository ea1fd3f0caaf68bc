/*
 * Reads stored values out of the property bag converted to the wanted type, and exchanges the
 * version entry and dropped values; without a bag, loading finds nothing and saving writes
 * nothing.
 */
#include "PropExchange.h"

namespace kuv {

bool PropExchange::read(const QString& name, VARTYPE vt, Variant* out, int occurrence) const {
    if (!m_bag) return false;
    const Variant* v = m_bag->find(name, occurrence);
    if (!v) return false;
    return SUCCEEDED(VariantChangeType(out, *v, 0, vt));
}

std::uint32_t PropExchange::exchangeVersion(std::uint32_t versionDefault) {
    static const QString kVersion = QStringLiteral("_Version");
    m_version = versionDefault;
    if (m_mode == Save) {
        if (m_bag) m_bag->set(kVersion, Variant(versionDefault));
    } else if (m_mode == Load) {
        Variant v;
        if (read(kVersion, VT_UI4, &v)) m_version = v.ui4();
    }
    return m_version;
}

// Loading counts the name too, so a later exchange of the same name still meets its own entry.
void PropExchange::exchangeDropped(const QString& name, const Variant& written) {
    const int occurrence = nextOccurrence(name);
    if (m_mode == Save && m_bag) m_bag->set(name, written, occurrence);
}

} // namespace kuv
