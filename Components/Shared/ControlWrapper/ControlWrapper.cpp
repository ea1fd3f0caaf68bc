/*
 * Creates an outside control as a child window and takes it down again, with m_control as the one
 * state shared by creation, teardown and the window queries.
 */
#include "ControlWrapper.h"

namespace kuv {

ControlWrapper::~ControlWrapper() { DestroyWindow(); }

bool ControlWrapper::CreateControlOf(const CLSID& clsid, const QString& windowName, DWORD style, const QRect& rect,
                                     HWND parent, int id, IEventSink* sink) {
    DestroyWindow();
    ComPtr<Control> c;
    if (FAILED(CreateControl(clsid, style, rect, parent, id, sink, &c))) return false;
    if (!windowName.isEmpty()) SetWindowText(c->hwnd(), windowName);
    m_control = c;
    return true;
}

void ControlWrapper::DestroyWindow() {
    if (!m_control) return;
    // The sink is detached before the window goes, so events raised during teardown do not reach
    // an owner that is itself being destroyed.
    m_control->Advise(nullptr, 0);
    const HWND h = m_control->hwnd();
    if (IsWindow(h)) runOnWindowThread(h, [h] { ::kuv::DestroyWindow(h); });
    m_control.reset();
}

bool ControlWrapper::isWindow() const { return m_control && IsWindow(m_control->hwnd()); }
HWND ControlWrapper::hwnd() const { return m_control ? m_control->hwnd() : 0; }

} // namespace kuv
