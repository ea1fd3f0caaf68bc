/*
 * Wraps the path control for Qt callers: Create registers the control classes before it builds the
 * window, and the two queries are dispatch calls whose failure also gives an empty text.
 */
#include "DKuvPath.h"

#include <KuvPathCtrl.h>

namespace kuv {

const CLSID& CDKuvPath::classId() { return path::KuvPathCtrl::classId(); }

bool CDKuvPath::Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id) {
    path::registerClasses();
    return CreateControlOf(classId(), windowName, style, rect, parent, id, nullptr);
}

QString CDKuvPath::GetFolder(const QString& name) {
    if (!isWindow()) return {};
    // The call takes the addresses of writable strings, so the const argument is copied first.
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
