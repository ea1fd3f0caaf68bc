#pragma once
// Saved state of an object as named values, and the interface through which a
// container has an object save, load or reset its state.
#include <kuv/variant.h>

#include <utility>
#include <vector>

namespace kuv {

// Named values in the order they were written. A name may occur more than once;
// occurrences are counted from 0 in the order of the entries.
class KUV_API PropertyBag {
public:
    const Variant* find(const QString& name, int occurrence = 0) const;
    // Replaces the given occurrence of the name, or appends a new entry when there is none.
    void set(const QString& name, const Variant& v, int occurrence = 0);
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
