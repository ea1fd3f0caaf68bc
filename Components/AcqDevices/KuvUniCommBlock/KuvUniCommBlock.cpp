// Универсальный комм. блок: sixteen relays on a signal processor of a D21 or
// D24 device, switched by the measuring program's unit "RelayMatrix". The
// component keeps the relay states and the processor's number, sends them as a
// relay mask, and lets the user pick the processor among the devices whose
// channels the host pushed.
#include <ComponentModule.h>
#include <ProcessorChoice.h>
#include <Units.h>

#include <kuv/numbers.h>
#include <kuv/protocol.h>

#include <algorithm>

namespace kuv {

namespace {
constexpr char kUnitName[] = "RelayMatrix";
// Relay n sits at position n - 1 of m_relays and at bit n - 1 of the mask, so sixteen relays fill
// bits 0-15.
constexpr std::int32_t kRelays = 16;
// Shorter than kRelays on purpose: the exchange loop covers positions 0-13, so relays 15 and 16 do
// not pass through it.
constexpr std::int32_t kStoredRelays = 14;   // what a project file holds
// P_RELAY_OFF and P_RELAY_ON are bases to which the relay number 1-16 is added. Off commands thus
// take parameters 10-25 and on commands 30-45, clear of each other and of 0-3.
enum : std::int32_t { P_DEVICE = 0, P_SET = 1, P_RESET = 2, P_MASK = 3, P_RELAY_OFF = 9, P_RELAY_ON = 29 };

} // namespace

// Relay changes reach the unit in two ways. SetRele, Reset and Set send a single command and need
// m_bRunning; SetCombination and SetDeviceNum store first, then send device and mask together if
// the unit is attached. OnRunMode sends that pair again at the start of a run, so what was stored
// earlier takes effect then.
class CKuvUniCommBlockCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // A number out of range reads the nearest relay: 0 gives relay 1 and 20 gives relay 16.
    std::int32_t GetRele(std::int32_t num) const { return m_relays[Relay(num)]; }
    void SetRele(std::int32_t num, std::int32_t value);
    void Reset();
    void Set();
    std::int32_t GetCombination() const;
    void SetCombination(std::int32_t mask);
    std::int32_t GetDeviceNum() const { return m_nDevice; }
    // The mask goes out along with the new number, because SendRelayMaskToUnit sends both.
    void SetDeviceNum(std::int32_t v) {
        m_nDevice = v;
        SendRelayMaskToUnit();
        SetModifiedFlag();
    }

private:
    // Relay numbers 1-16 (clamped) as positions 0-15.
    static std::size_t Relay(std::int32_t num) { return std::size_t(std::clamp(num, 1, kRelays) - 1); }
    void SendRelayMaskToUnit();

    CsetParamS m_unit;
    // Zero is off and any other value on. SetRele stores its value as it came, so readers must
    // test against 0, not 1.
    std::int32_t m_relays[kRelays] = {};
    std::int32_t m_nDevice = 0;
};

const DispatchTable& CKuvUniCommBlockCtrl::staticDispatchTable() {
    using C = CKuvUniCommBlockCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvUniCommBlock"), {
        property<&C::GetRele, &C::SetRele>(1, "Rele").help("Состояние конкретного реле"),
        method<&C::Reset>(2, "Reset").help("Сброс в состояние B"),
        property<&C::GetCombination, &C::SetCombination>(3, "Combination").help("Состояние всех реле"),
        method<&C::Set>(4, "Set").help("Установка в состояние B"),
        property<&C::GetDeviceNum, &C::SetDeviceNum>(5, "DeviceNum").help("Порядковый номер устройства"),
    });
    return t;
}

int CKuvUniCommBlockCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Коммутационный блок");
    // A failed base creation ends here, before contacts are added or the unit gets its name and
    // parent.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Маска"), QStringLiteral("Значение маски состояния реле"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddPropertyManagerContact();
    m_unit.SetUnitName(QString::fromLatin1(kUnitName));
    m_unit.SetParent(hwnd());
    return 0;
}

void CKuvUniCommBlockCtrl::OnClose() {
    // The unit's window has this component's window as parent, so it goes first, while the parent
    // still stands.
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

void CKuvUniCommBlockCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    // Old files keep fourteen relay states under one name; kept so that they load as before.
    for (std::int32_t i = 0; i < kStoredRelays; ++i)
        px.exchange(QStringLiteral("Состояние"), m_relays[i], std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Номер сигнального процессора"), m_nDevice, std::optional<std::int32_t>(0));
}

void CKuvUniCommBlockCtrl::SetRele(std::int32_t num, std::int32_t value) {
    if (m_bRunning) {
        // Back to 1-16 after clamping, so the sums below stay inside their ranges: relay 3 is
        // switched on by parameter 32 and off by 12.
        const std::int32_t relay = std::int32_t(Relay(num)) + 1;
        if (value != 0) m_unit.SetParam(P_RELAY_ON + relay, 0.0);
        else m_unit.SetParam(P_RELAY_OFF + relay, 1.0);
        m_relays[Relay(num)] = value;
    }
    SetModifiedFlag();
}

void CKuvUniCommBlockCtrl::Reset() {
    if (!m_bRunning) return;
    m_unit.SetParam(P_RESET, 0.0);
    // One command switched the whole block, so the kept states must follow, or GetCombination
    // would report the old mask.
    std::fill(std::begin(m_relays), std::end(m_relays), 0);
}

void CKuvUniCommBlockCtrl::Set() {
    if (!m_bRunning) return;
    m_unit.SetParam(P_SET, 0.0);
    std::fill(std::begin(m_relays), std::end(m_relays), 1);
}

std::int32_t CKuvUniCommBlockCtrl::GetCombination() const {
    std::int32_t mask = 0;
    // Relays 1 and 3 on give 1 + 4 = 5.
    for (std::int32_t i = 0; i < kRelays; ++i)
        if (m_relays[i] != 0) mask |= 1 << i;
    return mask;
}

void CKuvUniCommBlockCtrl::SetCombination(std::int32_t mask) {
    // Bits 16-31 are dropped: a mask of -1 switches all sixteen relays on and reads back as 65535.
    for (std::int32_t i = 0; i < kRelays; ++i) m_relays[i] = (mask >> i) & 1;
    SendRelayMaskToUnit();
    SetModifiedFlag();
}

void CKuvUniCommBlockCtrl::SendRelayMaskToUnit() {
    // Without an attached unit the call sends nothing; the state stays in the members for
    // OnRunMode to send.
    if (!m_unit.IsAttached()) return;
    m_unit.SetParam(P_DEVICE, m_nDevice);
    m_unit.SetParam(P_MASK, GetCombination());
}

LRESULT CKuvUniCommBlockCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Attach stands first in the condition so that it is called for every w, not just for 1.
    if (m_unit.Attach(int(w)) && w == 1) {
        // Device and mask go before Run, so the unit already has them when it starts.
        SendRelayMaskToUnit();
        m_unit.Run(0);
    }
    return 0;
}

LRESULT CKuvUniCommBlockCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SHOW_SETTINGS) {
        ChooseSignalProcessor(*this, QStringLiteral("Коммутационный блок"), &m_nDevice);
        return 1;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvUniCommBlockCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    // The contact passes the bits of a float in an integer. 0x40A00000 is 5.0, which truncates to
    // mask 5, relays 1 and 3. A float holds every 16-bit mask exactly.
    if (pinNum == 1 && m_bRunning) SetCombination(x86Trunc(bitsFloat(parametr)));
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvUniCommBlockCtrl, "KuvUniCommBlock", "{55711DF6-CC30-4372-A37B-3E3C5782A252}",
                     "{BF39F65A-03F3-467B-87E2-12005A8660E7}", "Kuv.UniCommBlock.1", "Универсальный комм. блок", 1, 0)
