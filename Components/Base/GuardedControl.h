#pragma once
// Calls on a component's hosted control that do nothing while the control has
// no window (not made yet, or already gone).
#include <kuv/control.h>
#include <kuv/dispatch.h>
#include <kuv/window.h>

#include <utility>

namespace kuv {

class GuardedControl {
public:
    explicit GuardedControl(const ComPtr<Control>& control) : m_control(control) {}

    bool alive() const { return m_control && IsWindow(m_control->hwnd()); }
    template <class T>
    void put(DISPID id, T value) const {
        if (alive()) putProperty(m_control.get(), id, value);
    }
    Variant get(DISPID id) const {
        Variant v;
        if (alive()) getProperty(m_control.get(), id, &v);
        return v;
    }
    template <class... A>
    Variant call(DISPID id, A&&... args) const {
        Variant result;
        if (alive()) callMethod(m_control.get(), id, &result, std::forward<A>(args)...);
        return result;
    }

private:
    const ComPtr<Control>& m_control;
};

} // namespace kuv
