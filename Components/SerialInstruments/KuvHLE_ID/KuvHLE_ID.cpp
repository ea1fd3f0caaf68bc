// Микрометр HLE-ID: the micrometer read by its measuring program "HLE_ID"
// through the component's own unit control; the program learns the COM port at
// run start and on every COMPort set while attached, and each distance it
// reports goes to the output contact.
#include <ComponentModule.h>
#include <UnitFrontEnd.h>

#include <kuv/protocol.h>

namespace kuv {

class CKuvHLE_IDCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        if (id == 1 && IsOwnUnitEvent(m_unit, sourceId)) OnUnitData();
    }

    // Any number, unchecked: the program decides what a port number means.
    std::int32_t GetCOMPort() const { return m_nComPort; }
    void SetCOMPort(std::int32_t v) {
        m_nComPort = v;
        SendParamsToUnit();
        SetModifiedFlag();
    }

private:
    void SendParamsToUnit();
    void OnUnitData();

    CsetParamS m_unit;
    std::int32_t m_nComPort = 1;
};

const DispatchTable& CKuvHLE_IDCtrl::staticDispatchTable() {
    using C = CKuvHLE_IDCtrl;
    // Reachable by id and name but not described, so the property grid neither shows nor stores it.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvHLE_ID"), {
        property<&C::GetCOMPort, &C::SetCOMPort>(1, "COMPort").hidden(),
    });
    return t;
}

int CKuvHLE_IDCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Микрометр");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Расстояние"), QStringLiteral("Выходные значения микрометра"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    m_unit.SetUnitName(QStringLiteral("HLE_ID"));
    m_unit.SetParent(hwnd(), this);
    SetQueue(10);
    return 0;
}

void CKuvHLE_IDCtrl::OnClose() {
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

void CKuvHLE_IDCtrl::SendParamsToUnit() {
    if (!m_unit.IsAttached()) return;
    m_unit.SetParam(1, 0.0);
    m_unit.SetParam(0, double(m_nComPort));
    m_unit.SetParam(1, 1.0);
}

LRESULT CKuvHLE_IDCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (w == 1) {
        if (m_unit.Attach(1)) {
            SendParamsToUnit();
            m_unit.Run(0);
        }
    } else if (w == 0) {
        m_unit.Attach(0);
    }
    return 0;
}

void CKuvHLE_IDCtrl::OnUnitData() {
    float distance = 0;
    if (ReadUnitState(m_unit, &distance, 1)) SendFloat(1, distance);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvHLE_IDCtrl, "KuvHLE_ID", "{54A90DE2-7799-4894-8517-0DD4F78D65AA}",
                     "{104F1DAA-D43F-4FBD-B5A4-76B45742C9A9}", "Kuv.HLE_ID.1", "Микрометр HLE-ID", 1, 0)
