#include <kuv/persist.h>

namespace kuv {

IPersistPropertyBag::~IPersistPropertyBag() = default;

const Variant* PropertyBag::find(const QString& name) const {
    for (const auto& [n, v] : m_items)
        if (n == name) return &v;
    return nullptr;
}

void PropertyBag::set(const QString& name, const Variant& v) {
    for (auto& [n, old] : m_items) {
        if (n == name) {
            old = v;
            return;
        }
    }
    m_items.emplace_back(name, v);
}

} // namespace kuv
