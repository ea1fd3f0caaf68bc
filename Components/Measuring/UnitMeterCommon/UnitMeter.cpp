/*
 * Ties a block to the measuring unit it owns, from creation to close. A derived block calls
 * CreateMeter and then SetUpUnit, attaches when the project runs, and gets OnUnitResult when the
 * unit reports event 1. It then fetches the value itself with ReadUnit or ReadWhileActive, since
 * the event is used merely as a signal. The channel helpers work on the list in channelSetup and
 * change the caller's position, name or identifier by reference.
 */
#include "UnitMeter.h"

namespace kuv {

CKuvUnitMeterBase::CKuvUnitMeterBase() = default;

int CKuvUnitMeterBase::CreateMeter(const QString& title) {
    SetConnectToServer();
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    return 0;
}

void CKuvUnitMeterBase::SetUpUnit(const QString& unitName) {
    m_unit.SetUnitName(unitName);
    m_unit.SetParent(hwnd(), this);
}

void CKuvUnitMeterBase::OnClose() {
    // The list goes first, so nothing that happens while the unit is destroyed can call back into
    // the owner's members. Clearing m_pAttached afterwards makes SendParam do nothing, and the
    // base closes last.
    m_unit.sendList = nullptr;
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    m_unit.m_pAttached = nullptr;
    CKuvBasicOle::OnClose();
}

void CKuvUnitMeterBase::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    // The event's arguments (one or two longs, by program) are not used.
    if (id == 1 && sourceId >= kFirstUnitId && sourceId <= kLastUnitId) OnUnitResult();
}

LRESULT CKuvUnitMeterBase::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SERVICE_MODE && m_serviceModeRunsUnit) {
        m_unit.Run(std::int16_t(w));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

bool CKuvUnitMeterBase::ReadUnit(UnitReading* out) {
    UnitReading r;
    // Room for one value is offered and 0 means success. The local copy leaves *out untouched when
    // the call fails.
    if (m_unit.GetState(&r.count, &r.value, &r.kind, 1) != 0) return false;
    *out = r;
    return true;
}

bool CKuvUnitMeterBase::ReadWhileActive(UnitReading* out, const QString* channelName) {
    // The unit is read before the other tests, so *out may hold a new reading even when the result
    // is false.
    return ReadUnit(out) && m_nActive != 0 && !(channelName && channelName->isEmpty());
}

void CKuvUnitMeterBase::SendParam(std::int32_t index, double value) {
    if (m_unit.m_pAttached && m_unit.isWindow()) m_unit.SetParam(index, value);
}

PickedChannel CKuvUnitMeterBase::PickByName(const QString& text, int slot) {
    SelectChannelsByName(text, slot);
    return PickChannel(channelSetup().requestedChannels, text, NameMatch::IgnoreCase);
}

CKuvUnitMeterBase::ChannelText CKuvUnitMeterBase::TakeChannel(const QString& text, std::int32_t& position,
                                                              QString* name, int slot) {
    // Picking also sets the selection that the next line examines, so the order matters. On Empty
    // and NotFound the caller's position and name stay as they were.
    const PickedChannel picked = PickByName(text, slot);
    if (selectedChannels().empty()) return ChannelText::Empty;
    if (!picked.found()) return ChannelText::NotFound;
    position = picked.position;
    if (name) *name = picked.name;
    return ChannelText::Found;
}

void CKuvUnitMeterBase::KeepInList(std::int32_t& position, QString* name) const {
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    // With three channels, position 2 stays and 3 becomes 0. With an empty list the position
    // becomes 0 and the name is left alone.
    if (position < std::int32_t(list.size())) return;
    position = 0;
    if (name && !list.empty()) *name = list.front().name;
}

QString CKuvUnitMeterBase::PrefixedName(const QString& prefix, QString& source) const {
    FillFromFirstChannel(source);
    return prefix + QLatin1Char(' ') + source;
}

void CKuvUnitMeterBase::AnnounceChannel(std::int32_t contact, const QString& name, std::int32_t& id,
                                        std::int32_t type) {
    // The old id serves as the fallback, so an unknown name goes out with the identifier used
    // before.
    id = IdOfExactName(name, id);
    SendRefreshData(contact, name + QLatin1Char(';'), id, type);
}

std::int32_t CKuvUnitMeterBase::IdOfExactName(const QString& name, std::int32_t fallback) const {
    std::int32_t id = fallback;
    for (const ChannelRequest& c : channelSetup().requestedChannels)
        if (c.name == name) id = c.id;   // the last one wins
    return id;
}

void CKuvUnitMeterBase::FillFromFirstChannel(QString& name) const {
    if (name.isEmpty() && !channelSetup().requestedChannels.empty()) name = channelSetup().requestedChannels.front().name;
}

QString AverageText(std::int32_t& index, const QString& seconds) {
    static const char* const texts[] = {"0.1 ", "1 ", "10 "};
    // Unlike the function of this name in kuv::meter, an index out of range becomes 1, not 0.
    if (index < 0 || index > 2) index = 1;
    return QString::fromLatin1(texts[index]) + seconds;
}

std::int32_t AverageIndex(const QString& text) {
    // Has to precede the next test, since "0.1 сек" contains "1 " as well.
    if (text.contains(QLatin1String("0.1 "))) return 0;
    if (text.contains(QLatin1String("1 "))) return 1;
    if (text.contains(QLatin1String("10 "))) return 2;
    return 1;
}

std::int32_t IndexOfExact(const QStringList& list, const QString& text, std::int32_t fallback) {
    const qsizetype i = list.indexOf(text);
    // indexOf gives the first exact match, case included, or -1, which selects the fallback.
    return i >= 0 ? std::int32_t(i) : fallback;
}

} // namespace kuv
