/*
 * Drives a unit control through numbered dispatch calls, from creating its window to attaching by
 * name and sending parameters. The owner gives CUnit its parent, sink and unit name before
 * Attach(1), which creates the control if needed and marks it as reached. CsetParamS stores fields
 * at any time but sends them only once that mark is set and the window exists. The CUnits of a
 * module share one count, from which new control ids are made.
 */
#include "Units.h"

#include <Unit.h>

#include <kuv/codepage.h>

namespace kuv {

namespace {
// Per module: this file is compiled into each module that uses it.
std::int32_t g_unitCount = 0;
} // namespace

const CLSID& CDUnit::classId() { return unit::UnitCtrl::classId(); }

bool CDUnit::Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id,
                    IEventSink* sink) {
    unit::registerClasses();
    return CreateControlOf(classId(), windowName, style, rect, parent, id, sink);
}

std::int32_t CDUnit::Detach() { return callLong(1); }

std::int32_t CDUnit::GetState(std::int32_t* count, float* values, std::int32_t* status) {
    return callLong(5, count, Address(values), status);
}

std::int32_t CDUnit::GetState(std::int32_t* count, float* values, std::int32_t* status, std::int32_t capacity) {
    return callLong(105, count, Address(values), status, capacity);
}

std::int32_t CDUnit::Attach(const QString& unitName) { return callLong(7, unitName); }
std::int32_t CDUnit::SetParam(std::int32_t index, double value) { return callLong(8, index, value); }
std::int32_t CDUnit::Run(std::int16_t flag) { return callLong(12, flag); }

double CDUnit::GetWorkState() {
    if (!isWindow()) return double(kNoWindow);
    Variant r;
    // A failed call gives the same value as a missing window, so the caller can't tell the two
    // apart.
    if (FAILED(callMethod(m_control.get(), 17, &r))) return double(kNoWindow);
    return r.toDouble();
}

std::int32_t CDUnit::SetParamAnsi(std::int32_t index, const char* text) {
    if (!text) text = "";
    return callLong(23, index, Address(text));
}

std::int32_t CDUnit::SetParamAnsi(std::int32_t index, const QString& text) {
    // The converted bytes need a named local, because the pointer passed on is valid only while
    // they live.
    const QByteArray bytes = toAnsi(text);
    return SetParamAnsi(index, bytes.constData());
}

std::int32_t CDUnit::SetParamString(std::int32_t index, const QString& text, double value) {
    return callLong(28, index, text, value);
}

// ---- CUnit ---------------------------------------------------------------------------------------

std::int32_t CUnit::UnitCount() { return g_unitCount; }

BOOL CUnit::Attach(int mode) {
    if (mode == 1) {
        if (!m_bCreated) {
            // The id uses the count before it is raised: with a count of 2 the control gets 1003.
            // A retry after a failed creation takes a new id, since the count rose anyway.
            m_nControlId = 1001 + g_unitCount;
            m_bCreated = Create(m_hParent, m_nControlId, m_pSink);
        }
        ++g_unitCount;
        if (!m_bCreated) {
            m_pAttached = nullptr;
            return 0;
        }
        // Set before the unit name is tried, so IsAttached can be true although this call returns
        // 0 because the unit refused the name.
        m_pAttached = this;
        return CDUnit::Attach(m_sUnitName) == 0 ? 1 : 0;
    }
    if (mode == 0) {
        if (isWindow()) Detach();
        if (g_unitCount > 0) --g_unitCount;
    }
    return 0;
}

// ---- CsetParamS -----------------------------------------------------------------------------------

bool CsetParamS::SendAllParams() {
    if (!m_pAttached || !isWindow()) return false;
    SendParamList();
    return true;
}

void CsetParamS::SendParamList() {
    for (const Field& f : m_fields) SetParam(f.number, f.value);
}

void CsetParamS::SetField(std::int32_t number, double value, bool sendNow) {
    // An update keeps the field's place, and so the sending order: setting 3, 1 and 3 again sends
    // 3 first, then 1.
    auto it = std::find_if(m_fields.begin(), m_fields.end(), [&](const Field& f) { return f.number == number; });
    if (it == m_fields.end()) m_fields.push_back({number, value});
    else it->value = value;
    // A value that can't go out now stays in the list, where a later SendAllParams picks it up.
    if (sendNow && m_pAttached && isWindow()) SetParam(number, value);
}

double CsetParamS::FieldValue(std::int32_t number, double def) const {
    for (const Field& f : m_fields)
        if (f.number == number) return f.value;
    return def;
}

} // namespace kuv
