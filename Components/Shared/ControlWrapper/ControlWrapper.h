#pragma once
// The base of the wrappers of outside controls: the control is made as a child
// window of its owner, destroyed on its window's thread, and called by dispatch
// id. Without a control window a call does not happen.
#include <kuv/control.h>

#include <QRect>
#include <QString>

namespace kuv {

class ControlWrapper {
public:
    // The answer of a long call without a control window (or when the call fails).
    static constexpr std::int32_t kNoWindow = -101;

    ControlWrapper() = default;
    virtual ~ControlWrapper();
    ControlWrapper(const ControlWrapper&) = delete;
    ControlWrapper& operator=(const ControlWrapper&) = delete;

    void DestroyWindow();
    bool isWindow() const;
    HWND hwnd() const;
    Control* control() const { return m_control.get(); }

protected:
    // Makes the control of the class as a child of parent (an earlier one goes
    // first); its events go to sink under id.
    bool CreateControlOf(const CLSID& clsid, const QString& windowName, DWORD style, const QRect& rect, HWND parent,
                         int id, IEventSink* sink);
    template <class... A>
    std::int32_t callLong(DISPID id, A&&... args) {
        if (!isWindow()) return kNoWindow;
        Variant r;
        if (FAILED(callMethod(m_control.get(), id, &r, std::forward<A>(args)...))) return kNoWindow;
        return r.toInt();
    }

    ComPtr<Control> m_control;
};

} // namespace kuv
