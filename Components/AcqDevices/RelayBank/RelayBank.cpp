// Управление коммутатором: a forty-line relay switch (twenty Tx and twenty Rx
// lines) on a signal processor, switched by the measuring program's unit
// "PortCommutation". The component keeps the lines as two bit masks and the
// processor's number, sends them, and lets the user pick the processor among
// the devices whose channels the host pushed.
#include <ComponentModule.h>
#include <ProcessorChoice.h>
#include <Units.h>

#include <kuv/numbers.h>
#include <kuv/protocol.h>


namespace kuv {

namespace {
constexpr char kUnitName[] = "PortCommutation";
// Twenty bits fit the 24-bit precision of a float, so masks up to 1048575 come through the float
// contacts unchanged.
constexpr std::int32_t kLines = 20;
enum : std::int32_t { P_DEVICE = 0, P_TX = 3, P_RX = 6 };

} // namespace

// Each line is kept as its own 0 or 1, and the masks are rebuilt from the lines when read or sent
// at the start of a run. The setters store at any time but send only while m_bRunning is set; what
// was stored before goes out through OnRunMode and SendParamsToUnit. Contacts and properties meet
// in the same setters.
class CRelayBankCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    // Exchanges nothing, so neither the masks nor the device number pass through this call.
    void ExchangeOwnProperties(PropExchange&) override {}
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    std::int32_t GetMaskTX() const { return Mask(m_tx); }
    // Array and parameter number must be passed as a pair: SetMask cannot tell Tx from Rx by
    // itself.
    void SetMaskTX(std::int32_t v) { SetMask(m_tx, v, P_TX); }
    std::int32_t GetMaskRX() const { return Mask(m_rx); }
    void SetMaskRX(std::int32_t v) { SetMask(m_rx, v, P_RX); }
    std::int32_t GetDeviceNumb() const { return m_nDevice; }
    // During a run only the device parameter goes out; the masks are not sent again with it.
    void SetDeviceNumb(std::int32_t v) {
        m_nDevice = v;
        if (m_bRunning) m_unit.SetParam(P_DEVICE, v);
        SetModifiedFlag();
    }

private:
    static std::int32_t Mask(const std::int32_t (&lines)[kLines]) {
        std::int32_t m = 0;
        for (std::int32_t i = 0; i < kLines; ++i)
            if (lines[i] != 0) m |= 1 << i;
        return m;
    }
    // The lines take bits 0-19; the unit gets the value as it came (bits 20-31 too).
    void SetMask(std::int32_t (&lines)[kLines], std::int32_t v, std::int32_t param) {
        // What is read back can differ from what was sent: 0x100001 goes to the unit whole but is
        // kept, and later returned, as 1.
        for (std::int32_t i = 0; i < kLines; ++i) lines[i] = (v >> i) & 1;
        // Outside a run only the lines change; the next start sends them.
        if (m_bRunning) m_unit.SetParam(param, v);
        SetModifiedFlag();
    }
    void SendParamsToUnit();

    CsetParamS m_unit;
    std::int32_t m_tx[kLines] = {};
    std::int32_t m_rx[kLines] = {};
    std::int32_t m_nDevice = 0;
};

const DispatchTable& CRelayBankCtrl::staticDispatchTable() {
    using C = CRelayBankCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DRelayBank"), {
        property<&C::GetMaskTX, &C::SetMaskTX>(1, "MaskTX").help("Битовая маска TX"),
        property<&C::GetMaskRX, &C::SetMaskRX>(2, "MaskRX").help("Битовая маска RX"),
        property<&C::GetDeviceNumb, &C::SetDeviceNumb>(3, "DeviceNumb").help("Порядковый номер устройства"),
    });
    return t;
}

int CRelayBankCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Управление коммутатором");
    // On failure nothing below runs, so the unit stays without name and parent.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // RefreshData tells the masks apart by these contact numbers: 1 is Tx and 2 is Rx.
    AddContact(1, QStringLiteral("Маска Tx"), QStringLiteral("Значение маски состояния линий Tx"), 0.0f, 1.0f / 3,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Маска Rx"), QStringLiteral("Значение маски состояния линий Rx"), 0.0f, 2.0f / 3,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddPropertyManagerContact();
    m_unit.SetUnitName(QString::fromLatin1(kUnitName));
    m_unit.SetParent(hwnd());
    return 0;
}

void CRelayBankCtrl::OnClose() {
    // The unit's window is a child of this component's and is destroyed before the base closes.
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

void CRelayBankCtrl::SendParamsToUnit() {
    if (!m_unit.IsAttached()) return;
    m_unit.SetParam(P_DEVICE, m_nDevice);
    // Rebuilt from the lines, so bits 20-31 are zero here even if the last SetMaskTX carried them.
    m_unit.SetParam(P_TX, GetMaskTX());
    m_unit.SetParam(P_RX, GetMaskRX());
}

LRESULT CRelayBankCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // The order of the operands matters: Attach must be called for each w, while parameters and
    // Run are for w of 1 only.
    if (m_unit.Attach(int(w)) && w == 1) {
        // All three parameters are set before Run, so the unit does not start with those of an
        // earlier run.
        SendParamsToUnit();
        m_unit.Run(0);
    }
    return 0;
}

LRESULT CRelayBankCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SHOW_SETTINGS) {
        // The dialog gets the address of m_nDevice and does not go through SetDeviceNumb, so no
        // parameter is sent from here.
        ChooseSignalProcessor(*this, QStringLiteral("Управление коммутатором"), &m_nDevice);
        return 1;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CRelayBankCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    // Outside a run the contacts leave the lines alone, unlike the properties, which still store.
    if (m_bRunning) {
        if (pinNum == 1) SetMaskTX(x86Trunc(bitsFloat(parametr)));
        else if (pinNum == 2) SetMaskRX(x86Trunc(bitsFloat(parametr)));
    }
    // The base gets the value of every contact, including the two handled above.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CRelayBankCtrl, "RelayBank", "{F6875E4B-355B-4B88-86AA-86B1355FC204}",
                     "{5A1BC073-9F10-48B0-AB83-019A72F35DA1}", "Kuv.RelayBank.1", "Управление коммутатором", 1, 0)
