#pragma once
// Saved state of an object as named values, and the interface through which a
// container has an object save, load or reset its state.
#include <kuv/variant.h>

#include <utility>
#include <vector>

namespace kuv {

// Named values in the order they were written.
class KUV_API PropertyBag {
public:
    const Variant* find(const QString& name) const;
    void set(const QString& name, const Variant& v);
    bool contains(const QString& name) const { return find(name) != nullptr; }
    const std::vector<std::pair<QString, Variant>>& items() const { return m_items; }
    void clear() { m_items.clear(); }

private:
    std::vector<std::pair<QString, Variant>> m_items;
};

class KUV_API IPersistPropertyBag {
public:
    virtual ~IPersistPropertyBag();
    virtual HRESULT InitNew() = 0;                       // the initial state
    virtual HRESULT Load(const PropertyBag& bag) = 0;
    virtual HRESULT Save(PropertyBag& bag) = 0;
};

} // namespace kuv
