/*
 * Sends the command words of one device, found by its serial number, through the mapping held in
 * m_mem. A run opens the mapping and starts a timer; each tick looks the sensor up again, writes
 * the whole block when the sensor is newly found, and afterwards writes only when m_changed is
 * set. The property setters and the Receive functions just change members and raise that flag,
 * leaving the writing to OnTimer.
 */
#include "CommandRecordCtrl.h"

#include <kuv/window.h>

#include <cmath>

namespace kuv {

using namespace sensornet;

const DispatchTable& CKuvCommandRecordCtrl::staticDispatchTable() {
    using C = CKuvCommandRecordCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCommandRecord"), {
        property<&C::GetSerialNumber, &C::SetSerialNumber>(1, "SerialNumber").help("Серийный номер устройства"),
    });
    return t;
}

CKuvCommandRecordCtrl::CKuvCommandRecordCtrl(const CommandFamily& family) : m_family(family) {
    for (const auto& [type, address] : family.types) m_types.push_back(type);
}

CKuvCommandRecordCtrl::~CKuvCommandRecordCtrl() { m_mem.close(); }

// A relative test, about 1e-4 of the value. From 100 to 100.005 the difference 0.005 is below 5e-5
// * 200.005 = 0.01, so nothing changed; 100.02 counts as a change. Two zeros are equal, and
// leaving zero is always a change.
bool CKuvCommandRecordCtrl::floatChanged(float stored, float value) {
    const float d = std::fabs(stored - value);
    const float s = std::fabs(stored + value);
    return d > 5e-5f * s;
}

int CKuvCommandRecordCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QString::fromUtf8(m_family.blockTitle);
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(QString::fromUtf8(m_family.captionBase));
    AddDeviceContacts();
    AddPropertyManagerContact();
    return 0;
}

QString CKuvCommandRecordCtrl::GetSerialNumber() const { return QString::fromStdString(formatSerial(m_serial)); }

void CKuvCommandRecordCtrl::SetSerialNumber(const QString& text) {
    // Text that does not parse leaves the old serial number in place.
    if (const auto v = parseSerial(text.toStdString())) m_serial = *v;
    SetModifiedFlag();
}

void CKuvCommandRecordCtrl::SetFloatProperty(float& member, float value) {
    if (floatChanged(member, value)) {
        member = value;
        // Outside a run no mark is needed: the next run writes the whole block once it finds the
        // sensor.
        if (m_bRunning) m_changed = true;
    }
    SetModifiedFlag();
}

void CKuvCommandRecordCtrl::SetLongProperty(std::int32_t& member, std::int32_t value) {
    if (member != value) {
        member = value;
        if (m_bRunning) m_changed = true;
    }
    SetModifiedFlag();
}

void CKuvCommandRecordCtrl::ReceiveFloat(float& member, float value) {
    if (!floatChanged(member, value)) return;
    member = value;
    m_changed = true;
}

void CKuvCommandRecordCtrl::ReceiveLong(std::int32_t& member, std::int32_t value) {
    if (member == value) return;
    member = value;
    m_changed = true;
}

void CKuvCommandRecordCtrl::OpenMapping() {
    m_mem.close();
    m_mem.open();   // a missing server leaves the view empty for this run
}

LRESULT CKuvCommandRecordCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        // One instance per device writes: the design view's; an operator twin stays silent.
        if (m_bOperateView) return 0;
        OpenMapping();
        m_found = false;
        // Means no address; OnTimer looks it up from the sensor's type.
        m_paramAddress = -1;
        SetTimer(hwnd(), kTimer, kPeriodMs);
        m_timerOn = true;
    } else {
        if (m_timerOn) KillTimer(hwnd(), kTimer);
        m_timerOn = false;
        m_mem.close();
    }
    return 0;
}

bool CKuvCommandRecordCtrl::Write(int sensor) {
    const std::vector<std::int32_t> words = CommandWords();
    m_lastWrite = writeSensorCommand(m_mem, sensor, m_paramAddress, words);
    // Nothing is counted as sent that did not reach a slot; a type without an
    // address gets nothing, now or later.
    return m_lastWrite == CommandWrite::Written || m_lastWrite == CommandWrite::NoAddress;
}

void CKuvCommandRecordCtrl::OnTimer(std::uintptr_t id) {
    if (id == kTimer && m_timerOn) {
        // The index is looked up on every tick and never kept, so a sensor that moves to another
        // place is still followed.
        const int i = m_mem.isOpen() && m_serial != 0 ? findSensorForCommand(m_mem, m_serial, m_types) : -1;
        if (i < 0) {
            // Once the sensor is gone, its return counts as a new find and it gets the whole block
            // again.
            m_found = false;
        } else if (!m_found) {
            const std::int32_t type = m_mem.sensorDevice(i).type;
            m_paramAddress = -1;
            for (const auto& [t, address] : m_family.types)
                if (t == type) m_paramAddress = address;
            // The whole block; found only once it went out, so a full queue is tried again.
            m_found = Write(i);
        } else if (m_changed) {
            // The flag is cleared only after a successful write, so a refused one is repeated on
            // the next tick with the values current by then.
            if (Write(i)) {
                m_changed = false;
                AfterChangeWritten();
            }
        }
    }
    CKuvBasicOle::OnTimer(id);
}

void CKuvCommandRecordCtrl::OnClose() {
    if (m_timerOn) KillTimer(hwnd(), kTimer);
    m_timerOn = false;
    m_mem.close();
    CKuvBasicOle::OnClose();
}

} // namespace kuv
