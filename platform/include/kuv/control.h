#pragma once
// Controls: dispatch objects with a window of their own, created by a
// container as child windows with a style, a rectangle and a control id; their
// events go to the container's sink under that id.
#include <kuv/dispatch_table.h>
#include <kuv/events.h>
#include <kuv/window.h>

namespace kuv {

class KUV_API Control : public Dispatchable, public Window {
public:
    Control();
    ~Control() override;

    // Creates the control's window (WM_CREATE runs the control's creation).
    virtual bool createControl(HWND parent, const QRect& rect, DWORD style, int id);
    int controlId() const { return m_controlId; }

    // From a thread other than the window's, calls run on the window's thread
    // while the caller waits; RPC_E_DISCONNECTED when the window goes meanwhile.
    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep = nullptr) override;

protected:
    // Events fired from other threads reach the sink on the window's thread.
    void deliverEvent(DISPID id, DispParams& params) override;
    // The last reference destroys the window first (handlers still see the whole object).
    void destroy() noexcept override;

private:
    int m_controlId = 0;
};

// Creates a control by ProgID or "{CLSID}" text (or by CLSID) as a child of
// parent; the sink receives its events under the control id (sink may be null).
// Errors name the class and the step.
KUV_API HRESULT CreateControl(const QString& progIdOrClsid, DWORD style, const QRect& rect, HWND parent, int id,
                              IEventSink* sink, ComPtr<Control>* out, QString* error = nullptr);
KUV_API HRESULT CreateControl(const CLSID& clsid, DWORD style, const QRect& rect, HWND parent, int id,
                              IEventSink* sink, ComPtr<Control>* out, QString* error = nullptr);

} // namespace kuv
