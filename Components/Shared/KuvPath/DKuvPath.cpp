#include "DKuvPath.h"

#include <KuvPathCtrl.h>

namespace kuv {

const CLSID& CDKuvPath::classId() { return path::KuvPathCtrl::classId(); }

CDKuvPath::~CDKuvPath() { DestroyWindow(); }

bool CDKuvPath::Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id) {
    path::registerClasses();
    DestroyWindow();
    ComPtr<Control> c;
    if (FAILED(CreateControl(classId(), style, rect, parent, id, nullptr, &c))) return false;
    if (!windowName.isEmpty()) SetWindowText(c->hwnd(), windowName);
    m_control = c;
    return true;
}

void CDKuvPath::DestroyWindow() {
    if (!m_control) return;
    const HWND h = m_control->hwnd();
    if (IsWindow(h)) runOnWindowThread(h, [h] { ::kuv::DestroyWindow(h); });
    m_control.reset();
}

bool CDKuvPath::isWindow() const { return m_control && IsWindow(m_control->hwnd()); }
HWND CDKuvPath::hwnd() const { return m_control ? m_control->hwnd() : 0; }

QString CDKuvPath::GetFolder(const QString& name) {
    if (!isWindow()) return {};
    QString n = name;
    Variant r;
    if (FAILED(callMethod(m_control.get(), 6, &r, &n))) return {};
    return r.toString();
}

QString CDKuvPath::GetPath(const QString& folder, const QString& name, const QString& extension) {
    if (!isWindow()) return {};
    QString a = folder, b = name, c = extension;
    Variant r;
    if (FAILED(callMethod(m_control.get(), 5, &r, &a, &b, &c))) return {};
    return r.toString();
}

} // namespace kuv
