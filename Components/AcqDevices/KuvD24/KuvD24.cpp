// Kuv D24: on a pulse reads the D24 device's four voltages, its temperature and
// its GPS synchronisation state; a second input puts it into registration mode.
#include <ComponentModule.h>
#include <KadcClient.h>

#include <kuv/commdlg.h>


#include <array>

namespace kuv {

using namespace kuv::kadc;

// Finds the connected devices, lets the user pick one from a menu and talks to it when a non-zero
// value arrives on an input contact. Contact 1 runs Read, which sends four voltages, the
// temperature and the GPS state to contacts 2 to 6 and 8; contact 7 runs RegistrationMode. Both
// look the device up by m_nDevice in m_devices, the list Probe fills, and open it for the length
// of that one call. Probe must therefore run before them, as it does on creation and again before
// the menu is shown. A failed open stops RefreshData before it reaches the base class.
class CKuvD24Ctrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30004; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // Declared as text, exchanged as a long: a text argument is read as a number.
    QString GetDevice() const { return QString::number(m_nDevice); }
    void SetDevice(const QString& v) {
        // Text that is not a number becomes 0, the first device in the list.
        m_nDevice = v.trimmed().toInt();   // checked where it is used
        if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
        SetModifiedFlag();
    }

private:
    using KuvDevice = ListedDevice;
    void Probe();
    void ShowDeviceMenu();
    const KuvDevice* Current() const;
    // false when the device did not open (the call then ends without its echo).
    bool Read();
    bool RegistrationMode();


    std::vector<KuvDevice> m_devices;
    // Zero-based position in m_devices. It is the stored property, so it can point at another
    // device when the set of connected devices changes.
    std::int32_t m_nDevice = 0;
    DeviceUse m_use{QStringLiteral("KuvD24")};
};

const DispatchTable& CKuvD24Ctrl::staticDispatchTable() {
    using C = CKuvD24Ctrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvD24"), {
        property<&C::GetDevice, &C::SetDevice>(1, "Device").help("Порядковый номер выбранного устройства"),
    });
    return t;
}

void CKuvD24Ctrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000))
        px.exchange(QStringLiteral("Порядковый номер выбранного устройства"), m_nDevice, std::optional<std::int32_t>(0));
}

int CKuvD24Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Kuv D24");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // Contacts are added in steps by version, so a component that reaches only a lower version
    // keeps the smaller set of contacts.
    if (versionsReach(0x30002)) {
        AddContact(1, QStringLiteral("Синхро"), QStringLiteral("Получить данные с устройства"), 0.0f, 1.0f / 3.0f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
        // Contacts 2 to 5 sit at heights 1/7 to 4/7, above the temperature at 5/7 and the GPS
        // state at 6/7. Read relies on 2 to 6 being consecutive.
        for (int i = 0; i < 4; ++i)
            AddContact(2 + i, QStringLiteral("Напряжение %1").arg(i + 1), QStringLiteral("Уровень напряжения на устройстве"),
                       1.0f, float(i + 1) / 7.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
        AddContact(6, QStringLiteral("Температура"), QStringLiteral("Температура на устройстве"), 1.0f, 5.0f / 7.0f,
                   CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    }
    if (versionsReach(0x30003))
        AddContact(7, QStringLiteral("Регистр."), QStringLiteral("Перейти в режим регистрации"), 0.0f, 2.0f / 3.0f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    if (versionsReach(0x30004)) {
        AddContact(8, QStringLiteral("Синхр."), QStringLiteral("Состояние синхронизации с GPS"), 1.0f, 6.0f / 7.0f,
                   CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
        AddPropertyManagerContact();
    }
    // Comes last and brings the device index into the range of the devices just found.
    Probe();
    return 0;
}

void CKuvD24Ctrl::OnClose() {
    CKuvBasicOle::OnClose();
}

// Replaces the whole list, so pointers into m_devices obtained earlier are no longer valid.
void CKuvD24Ctrl::Probe() {
    m_devices = ProbeListedDevices();
    m_nDevice = clampDeviceIndex(m_nDevice, m_devices.size());
}

void CKuvD24Ctrl::ShowDeviceMenu() {
    // Probing again makes the menu show the devices present now; with none found no menu appears.
    Probe();
    if (m_devices.empty()) return;
    trackDeviceMenu(hwnd(), m_hParentWnd, QPoint(m_nLeft, m_nTop + m_nHeight), deviceNames(m_devices), m_nDevice);
}

const CKuvD24Ctrl::KuvDevice* CKuvD24Ctrl::Current() const { return deviceAt(m_devices, m_nDevice); }

bool CKuvD24Ctrl::Read() {
    const KuvDevice* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    // Having no device counts as true, so RefreshData still passes the call on; a failed open is
    // what returns false.
    if (!d) return true;
    KadcLibrary& lib = library();
    KadcOpen open(lib, d->type, d->number);
    if (!m_use.opened(GetCaption(), open)) return false;
    float v[5] = {0, 0, 0, 0, 0};
    lib.KReadUT(d->type, d->number, &v[0], &v[1], &v[2], &v[3], &v[4]);
    // The record is zeroed first: a failed KGetInfo reads as not synchronised.
    std::array<std::uint8_t, KADC_INFO_SIZE> info{};
    // Clearing again matters because a failed call may have filled part of the record.
    if (lib.KGetInfo(d->type, d->number, info.data()) != KADC_OK) info.fill(0);
    // v[0] to v[3] are the voltages for contacts 2 to 5 and v[4] is the temperature for contact 6.
    for (int i = 0; i < 5; ++i) SendFloat(2 + i, v[i]);
    // The top bit of the GPS byte is the state; it is sent as 128 when set and 0 when clear.
    SendRefreshData(8, m_sHelpString, (info[KADC_INFO_GPS_BYTE] & 0x80) ? 128 : 0, VT_KUV_LONG);
    m_use.worked(GetCaption());
    return true;
}

// Follows the same return rule as Read: false only when the device did not open.
bool CKuvD24Ctrl::RegistrationMode() {
    const KuvDevice* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    if (!d) return true;
    KadcLibrary& lib = library();
    KadcOpen open(lib, d->type, d->number);
    if (!m_use.opened(GetCaption(), open)) return false;
    lib.KSetRegistratorMode(d->type, d->number);
    m_use.worked(GetCaption());
    return true;
}

LRESULT CKuvD24Ctrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Menu messages are tried first; a message that gives no result here goes on to the base
    // class.
    if (const auto r = deviceMenuMessage(msg, w, m_devices.size(), &m_nDevice, [this] { ShowDeviceMenu(); },
                                         [this] { SetModifiedFlag(); }))
        return *r;
    return CKuvBasicOle::windowProc(msg, w, l);
}

// Sets the run parameter and the running flag itself and does not call the base class; the control
// is hidden while running.
LRESULT CKuvD24Ctrl::OnRunMode(WPARAM w, LPARAM l) {
    m_nRunParam = std::int32_t(l);
    HideControl(w != 0);
    m_bRunning = w != 0;
    return 0;
}

std::int32_t CKuvD24Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                     std::int32_t parametr, std::int32_t parametrType) {
    // A zero, such as the end of a pulse, starts nothing and is just passed on.
    if (parametr != 0) {
        if (pinNum == 1 && !Read()) return 0;
        if (pinNum == 7 && !RegistrationMode()) return 0;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvD24Ctrl, "KuvD24", "{1100CE89-1551-4FED-A00D-B4A573FDB7BB}", "{945E2631-868B-45E0-B4C0-541FD7838454}", "Kuv.KuvD24.1", "Kuv D24", 1, 0)
