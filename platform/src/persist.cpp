/*
 * Keeps named values in insertion order; occurrence, counted from 0, picks one of several items
 * with the same name, and set() appends when that occurrence does not exist.
 */
#include <kuv/persist.h>

namespace kuv {

IPersistPropertyBag::~IPersistPropertyBag() = default;

const Variant* PropertyBag::find(const QString& name, int occurrence) const {
    for (const auto& [n, v] : m_items)
        if (n == name && occurrence-- == 0) return &v;
    return nullptr;
}

void PropertyBag::set(const QString& name, const Variant& v, int occurrence) {
    for (auto& [n, old] : m_items) {
        if (n == name && occurrence-- == 0) {
            old = v;
            return;
        }
    }
    m_items.emplace_back(name, v);
}

} // namespace kuv
