// Весы BP05mc: the scales read by their measuring program "BP05MC" through the
// component's own unit control. The unit is attached at run start and started
// three seconds later (one shot); each weight it reports goes to the output
// contact. A stop before the start disarms it.
#include <ComponentModule.h>
#include <UnitFrontEnd.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

namespace kuv {

namespace {
constexpr std::uintptr_t kStartTimer = 1;
constexpr unsigned kStartDelayMs = 3000;
} // namespace

class CKuvBP05MCCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        if (id == 1 && IsOwnUnitEvent(m_unit, sourceId)) OnUnitData();
    }

private:
    void OnUnitData();

    CUnit m_unit;
};

const DispatchTable& CKuvBP05MCCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvBP05MC"), {});
    return t;
}

int CKuvBP05MCCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Весы BP05mc");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вес"), QStringLiteral("Выходные значения весов"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    m_unit.SetUnitName(QStringLiteral("BP05MC"));
    m_unit.SetParent(hwnd(), this);
    SetQueue(10);
    AddPropertyManagerContact();
    return 0;
}

void CKuvBP05MCCtrl::OnClose() {
    if (hwnd()) KillTimer(hwnd(), kStartTimer);
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvBP05MCCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (w == 1) {
        if (m_unit.Attach(1)) SetTimer(hwnd(), kStartTimer, kStartDelayMs);
    } else if (w == 0) {
        KillTimer(hwnd(), kStartTimer);
        m_unit.Attach(0);
    }
    return 0;
}

void CKuvBP05MCCtrl::OnTimer(std::uintptr_t id) {
    if (id == kStartTimer) {
        KillTimer(hwnd(), kStartTimer);
        m_unit.Run(0);
    }
    CKuvBasicOle::OnTimer(id);
}

void CKuvBP05MCCtrl::OnUnitData() {
    float weight = 0;
    if (ReadUnitState(m_unit, &weight, 1)) SendFloat(1, weight);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvBP05MCCtrl, "KuvBP05MC", "{BF35F164-C0D0-40F2-AF0D-3829524A3976}",
                     "{0BD9B009-B3CF-4676-B7FA-128048228BEE}", "Kuv.BP05MC.1", "Весы BP05mc", 1, 0)
