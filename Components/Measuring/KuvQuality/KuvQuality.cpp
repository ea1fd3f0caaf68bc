// Качество сигнала: passes on the quality figures of the synchronisation-control
// program: data, synchronisation and power quality arrays. While the project
// runs its unit control is attached to the program; each report of the unit
// gives one array on the matching output. It shows nothing.
#include <ComponentModule.h>
#include <MeterCommon.h>
#include <Units.h>

#include <kuv/eventlog.h>

#include <algorithm>
#include <array>
#include <memory>

namespace kuv {

namespace {
constexpr int kUnitId = 1001;
constexpr std::int32_t kMaxValues = 400;
// Also the number of outputs: kind 0, 1 or 2 of a report goes to contact 1, 2 or 3.
constexpr std::int32_t kFigures = 3;   // data, synchronisation, power
const QString kUnitName = QStringLiteral("KuvSyncControl");

} // namespace

// The unit control lives from OnCreateComponent to OnClose and is attached only during a run. Its
// event reaches OnEvent, whose map calls OnUnitEvent; that fetches the values with GetState,
// copies them into the buffer of their kind and sends them on.
class CKuvQualityCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_SERVICE_MODE) {
            // m_unit is null before OnCreateComponent and after OnClose; the message is then
            // consumed without effect.
            if (m_unit) m_unit->Run(std::int16_t(w));
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override {
        // One map serves all instances, as the object is given at dispatch. The id must match the
        // one passed to Create.
        static const EventSinkMap<CKuvQualityCtrl> sinks = {onEvent<&CKuvQualityCtrl::OnUnitEvent>(1, kUnitId)};
        sinks.dispatch(this, sourceId, id, params);
    }

    void OnUnitEvent(std::int32_t status);

private:
    std::unique_ptr<CDUnit> m_unit;
    // The host's buffers, or the base's private ones where the host lends none.
    std::array<float*, kFigures> m_buffers{};
    std::array<std::int32_t, kFigures> m_bufferIndex{-1, -1, -1};
    std::array<float, kMaxValues> m_incoming{};
};

const DispatchTable& CKuvQualityCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvQuality"), {});
    return t;
}

int CKuvQualityCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Качество сигнала");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The output numbers must stay kind + 1, because OnUnitEvent computes them that way.
    AddContact(1, QStringLiteral("Данные"), QStringLiteral("Качество данных"), 1.0f, 0.25f, CONTACT_OUTPUT, OUT_PARRAY,
               101, true, true, true);
    AddContact(2, QStringLiteral("Синхро"), QStringLiteral("Качество синхронизации"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_PARRAY, 101, true, true, true);
    AddContact(3, QStringLiteral("Питание"), QStringLiteral("Качество питания"), 1.0f, 0.75f, CONTACT_OUTPUT,
               OUT_PARRAY, 101, true, true, true);
    AddPropertyManagerContact();
    m_unit = std::make_unique<CDUnit>();
    m_unit->Create(hwnd(), kUnitId, this);
    // One buffer per kind, obtained once and reused for each report; where it is null, OnUnitEvent
    // drops that kind.
    for (int k = 0; k < kFigures; ++k) m_buffers[std::size_t(k)] = AllocSharedBuffer(&m_bufferIndex[std::size_t(k)]);
    return 0;
}

void CKuvQualityCtrl::OnClose() {
    if (m_unit) {
        m_unit->DestroyWindow();
        m_unit.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvQualityCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_unit) return 0;
    if (m_bRunning) {
        // A failed attach is only reported; the next attempt comes when the run mode is next
        // switched on.
        if (m_unit->Attach(kUnitName) != 0)
            meter::ReportModuleEvent(Translate(QStringLiteral("Не удалось подключиться к программе контроля синхронизации")) +
                     QStringLiteral(" ") + kUnitName);
    } else {
        m_unit->Detach();
    }
    return 0;
}

void CKuvQualityCtrl::OnUnitEvent(std::int32_t) {
    if (!m_unit) return;
    // -1 fails the range check on kind below, so a GetState that succeeds without setting it sends
    // nothing.
    std::int32_t count = -1, kind = -1;
    if (m_unit->GetState(&count, m_incoming.data(), &kind, kMaxValues) != 0) return;
    if (kind < 0 || kind >= kFigures) return;
    // 500 is cut to 400, the size of m_incoming; -5 becomes 0 and is dropped. A reported count of
    // exactly 0 does not enter here and goes out as an empty array.
    if (count < 0 || count > kMaxValues) {
        meter::ReportModuleEvent(Translate(QStringLiteral("Недопустимое число значений качества:")) + QStringLiteral(" %1").arg(count));
        count = std::clamp(count, 0, kMaxValues);
        if (count == 0) return;
    }
    float* buffer = m_buffers[std::size_t(kind)];
    if (!buffer) return;
    // Receivers are given the buffer of this kind, not m_incoming, which the next report of any
    // kind overwrites.
    std::copy_n(m_incoming.begin(), count, buffer);
    SendRefreshData2(kind + 1, m_sHelpString, buffer, count);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvQuality"), "{3045D57E-A9D7-421B-997A-D355362B18D2}",
        kuv::componentClass<kuv::CKuvQualityCtrl>("{A82B2460-2BA8-452B-8371-DBE43CC0BF71}",
                                                  QStringLiteral("Kuv.Quality.1"), QStringLiteral("Качество сигнала"),
                                                  1, 0, QStringLiteral("KuvQuality")));
    return def;
}
