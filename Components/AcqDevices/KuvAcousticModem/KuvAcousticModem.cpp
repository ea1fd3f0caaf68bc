// Акустический модем: reads and sets the clock and surfacing time of an
// acoustic modem on a device's UART, sends it to sleep, resets it, switches the
// UART and reports whether the last read found the modem.
#include <ComponentModule.h>
#include <KadcClient.h>

#include <kuv/commdlg.h>
#include <ModemProtocol.h>


namespace kuv {

using namespace kuv::kadc;

namespace {

// OnRunMode starts the timer with this id and both OnRunMode and OnClose stop it, so the three
// must use the same id.
constexpr std::uintptr_t kStatusTimer = 1;
constexpr UINT kStatusMs = 100;

// The device's UART as the modem's byte link.
class KadcModemLink : public ModemLink {
public:
    // Keeps a reference to the library and the device's type and number, and opens nothing itself.
    // The caller has to hold a KadcOpen on the same device for as long as the link is in use.
    KadcModemLink(KadcLibrary& lib, std::int32_t type, std::int32_t number) : m_lib(lib), m_t(type), m_n(number) {}
    // The count goes in by address as 1, the number of bytes offered, and whatever the library
    // leaves there is the result the modem session sees.
    int writeByte(std::uint8_t byte) override {
        char b = char(byte);
        std::int32_t count = 1;
        m_lib.KWriteUART(m_t, m_n, &b, &count);
        return count;
    }
    // The target is written only when at least one byte arrived; with a count of 0 or less the
    // caller's byte keeps its old value, so the result has to be tested first.
    int readByte(std::uint8_t* byte) override {
        char b = 0;
        std::int32_t count = 1;
        m_lib.KReadFromUART(m_t, m_n, &b, &count);
        if (count >= 1) *byte = std::uint8_t(b);
        return count;
    }
    // Makes one request for up to 64 bytes and drops them.
    void drain() override {
        char buffer[64] = {};
        std::int32_t count = 64;
        m_lib.KReadFromUART(m_t, m_n, buffer, &count);
    }

private:
    KadcLibrary& m_lib;
    std::int32_t m_t, m_n;
};

} // namespace

// Non-zero values on contacts 3, 6, 7 and 8 arrive in RefreshData and run Read, Set, Sleep or
// Reset at once. Each of these opens the chosen device for that one exchange. The texts for Set
// come earlier, through RefreshDataU on contacts 1 and 2, and wait in members. Read sends its two
// times on contacts 4 and 5 and stores a found flag, which the status timer repeats on contact 9
// during a run.
class CKuvAcousticModemCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvAcousticModemCtrl();

    std::uint32_t componentVersion() const override { return 0x30009; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    std::int32_t GetDevice() const { return m_nDevice; }
    void SetDevice(std::int32_t v) {
        m_nDevice = v;   // checked where it is used
        // Windows takes a null handle here as a request to repaint every window, so the call waits
        // until this one exists.
        if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
        SetModifiedFlag();
    }
    void EnableAU(std::uint8_t enable);

private:
    using KuvDevice = ListedDevice;
    void Probe();
    void ShowDeviceMenu();
    // The current device, or null when the index names none.
    const KuvDevice* Current() const;
    void Read();
    void Set();
    void Sleep();
    void Reset();
    void SendText(std::int32_t contact, const QString& text);

    // The result of the last probe. It is replaced whole at creation and whenever the device menu
    // is opened, and m_nDevice selects from it.
    std::vector<KuvDevice> m_devices;
    DeviceUse m_use{QStringLiteral("KuvAcousticModem")};
    std::int32_t m_nDevice = 0;
    // 1 after a read that found the modem. A read without an answer and a completed Sleep or Reset
    // set it to 0; a Sleep or Reset that can't open the device leaves it as it was.
    std::int32_t m_nFound = 0;
    // The first two hold texts received for the next Set, which clears them. The other two hold
    // the last reading, and Set falls back on m_sSurfacing.
    QString m_sClockToSet, m_sSurfacingToSet, m_sClock, m_sSurfacing;
    ValueRecord m_records[4];   // contacts 1, 2 received; 4, 5 sent
};

const DispatchTable& CKuvAcousticModemCtrl::staticDispatchTable() {
    using C = CKuvAcousticModemCtrl;
    // Built once, on the first call, and chained to the base's table. Callers bind to the ids 5
    // and 6, so these have to stay as they are.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCommPort"), {
        property<&C::GetDevice, &C::SetDevice>(5, "Device").help("Установка порядкового номера устройства"),
        method<&C::EnableAU>(6, "EnableAU").params({"enable"})
            .help("Установление Включение/Выключение акустического модема"),
    });
    return t;
}

CKuvAcousticModemCtrl::CKuvAcousticModemCtrl() {
    for (ValueRecord& r : m_records) r.type = RECORD_TEXT;
}

void CKuvAcousticModemCtrl::ExchangeOwnProperties(PropExchange& px) {
    // If the version test fails, m_nDevice keeps its initial 0. The quoted name is the key of the
    // stored value, so changing it would lose the setting in saved projects.
    if (versionsReach(0x30004)) px.exchange(QStringLiteral("Устройство"), m_nDevice, std::optional<std::int32_t>(0));
}

int CKuvAcousticModemCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Акустический модем");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // k is the vertical slot in sevenths and is separate from the contact number: contact 6 uses
    // slot 4 and so sits at 4/7.
    auto in = [&](std::int32_t n, const char* name, const char* descr, int k, std::int32_t type, std::int32_t kind) {
        AddContact(n, QString::fromUtf8(name), QString::fromUtf8(descr), 0.0f, float(k) / 7.0f, CONTACT_INPUT, type,
                   kind, true, false, true);
    };
    in(1, "Время", "Установка времени АК", 1, IN_STRING, VALUE_TEXT);
    in(2, "Всплытие", "Установка времени всплытия", 2, IN_STRING, VALUE_TEXT);
    in(3, "Синхро", "Получить данные", 3, IN_BOOL, VALUE_LONG);
    // The version tests on contacts 6, 7 and 8 leave a slot empty when they fail. The other
    // contacts keep their numbers, which RefreshData relies on.
    if (versionsReach(0x30008)) in(6, "Уст. время", "Установить время", 4, IN_BOOL, VALUE_LONG);
    if (versionsReach(0x30005)) in(7, "Сон", "Переключить модем в режим сна", 5, IN_BOOL, VALUE_LONG);
    if (versionsReach(0x30006)) in(8, "Перезагр.", "Перезагрузить модем", 6, IN_BOOL, VALUE_LONG);
    AddContact(4, QStringLiteral("Время"), QStringLiteral("Текущее время АК"), 1.0f, 0.2f, CONTACT_OUTPUT, OUT_STRING,
               VALUE_TEXT, true, true, true);
    AddContact(5, QStringLiteral("Всплытие"), QStringLiteral("Текущее время всплытия"), 1.0f, 0.4f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, true, true, true);
    if (versionsReach(0x30007))
        AddContact(9, QStringLiteral("Статус"), QStringLiteral("Состояние связи с модемом"), 0.0f, 0.6f, CONTACT_OUTPUT,
                   OUT_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    // Until this call the device list is empty.
    Probe();
    for (ValueRecord& r : m_records) r.type = RECORD_TEXT;
    return 0;
}

void CKuvAcousticModemCtrl::OnClose() {
    // A close can come during a run, when the timer is still active, so it is stopped here while
    // the window still exists.
    KillTimer(hwnd(), kStatusTimer);
    CKuvBasicOle::OnClose();
}

void CKuvAcousticModemCtrl::Probe() {
    m_devices = ProbeListedDevices();
    // The list may have become shorter since the index was chosen, so the index is fitted to the
    // new size. This has to follow the assignment above.
    m_nDevice = clampDeviceIndex(m_nDevice, m_devices.size());
}

// Probes again first, so the menu shows the devices present now, and with none there is no menu.
// The choice does not come back here: deviceMenuMessage in windowProc receives the address of
// m_nDevice.
void CKuvAcousticModemCtrl::ShowDeviceMenu() {
    Probe();
    if (m_devices.empty()) return;
    trackDeviceMenu(hwnd(), m_hParentWnd, QPoint(m_nLeft, m_nTop + m_nHeight), deviceNames(m_devices), m_nDevice);
}

const CKuvAcousticModemCtrl::KuvDevice* CKuvAcousticModemCtrl::Current() const { return deviceAt(m_devices, m_nDevice); }

void CKuvAcousticModemCtrl::SendText(std::int32_t contact, const QString& text) {
    // Contact 4 uses record 2 and contact 5 uses record 3; records 0 and 1 belong to the received
    // texts.
    ValueRecord& r = m_records[contact == 4 ? 2 : 3];
    r = ValueRecord::text(&text);
    SendRefreshDataU(contact, m_sHelpString, &r);
    // The text belongs to the caller, while the record is a member and lives on. Without this it
    // would keep an address that may no longer be valid.
    r.payload.pointer = nullptr;
}

void CKuvAcousticModemCtrl::Read() {
    m_sClock.clear();
    m_sSurfacing.clear();
    // Stays in its default state when there is no device or the open fails. Both texts and the
    // found flag are still made from it, so a failed read replaces the old results rather than
    // leaving them standing.
    ModemReading reading;
    if (const KuvDevice* d = m_use.at(GetCaption(), m_devices, m_nDevice)) {
        KadcLibrary& lib = library();
        // Has to stay in scope until the session is finished, since the link does not open the
        // device.
        KadcOpen open(lib, d->type, d->number);
        if (m_use.opened(GetCaption(), open)) {
            KadcModemLink link(lib, d->type, d->number);
            reading = AcousticModemSession(link).read();
            m_use.worked(GetCaption());
        }
    }
    m_sClock = modemTimeText(reading.clock());
    m_sSurfacing = modemTimeText(reading.surfacing());
    m_nFound = reading.found() ? 1 : 0;
    SendText(4, m_sClock);
    SendText(5, m_sSurfacing);
}

void CKuvAcousticModemCtrl::Set() {
    // With no new surfacing time, the one from the last reading is sent again, so the clock can be
    // set alone once a Read has succeeded.
    if (m_sSurfacingToSet.isEmpty()) m_sSurfacingToSet = m_sSurfacing;
    ModemTime surfacing, clock;
    const KuvDevice* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    // A valid surfacing time is required. If only a clock text came in and no reading has filled
    // m_sSurfacing, nothing is sent.
    if (!m_sSurfacingToSet.isEmpty() && parseModemTime(m_sSurfacingToSet, &surfacing) && d) {
        KadcLibrary& lib = library();
        KadcOpen open(lib, d->type, d->number);
        if (m_use.opened(GetCaption(), open)) {
            KadcModemLink link(lib, d->type, d->number);
            // The clock is optional: an empty or unreadable text becomes a null pointer, and the
            // surfacing time is still sent.
            const bool withClock = !m_sClockToSet.isEmpty() && parseModemTime(m_sClockToSet, &clock);
            AcousticModemSession(link).set(withClock ? &clock : nullptr, surfacing);
            m_use.worked(GetCaption());
        }
    }
    // Both texts are dropped even if nothing was sent, so a later Set can't pick up an old
    // request.
    m_sClockToSet.clear();
    m_sSurfacingToSet.clear();
}

void CKuvAcousticModemCtrl::Sleep() {
    const KuvDevice* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    if (!d) return;
    KadcLibrary& lib = library();
    KadcOpen open(lib, d->type, d->number);
    if (!m_use.opened(GetCaption(), open)) return;
    KadcModemLink link(lib, d->type, d->number);
    AcousticModemSession(link).sleep();
    m_use.worked(GetCaption());
    m_nFound = 0;
}

void CKuvAcousticModemCtrl::Reset() {
    const KuvDevice* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    if (!d) return;
    KadcLibrary& lib = library();
    KadcOpen open(lib, d->type, d->number);
    if (!m_use.opened(GetCaption(), open)) return;
    lib.KResetAM(d->type, d->number);
    // Closed explicitly, so the device is already closed when the success is noted below.
    open.close();
    m_use.worked(GetCaption());
    m_nFound = 0;
}

void CKuvAcousticModemCtrl::EnableAU(std::uint8_t enable) {
    const KuvDevice* d = m_use.at(GetCaption(), m_devices, m_nDevice);
    if (!d) return;
    KadcLibrary& lib = library();
    KadcOpen open(lib, d->type, d->number);
    if (!m_use.opened(GetCaption(), open)) return;
    // Any non-zero argument is passed on as 1. The found flag is not touched, so contact 9 goes on
    // showing the last result.
    lib.KSwitchUART(d->type, d->number, enable ? 1 : 0, 1);
    m_use.worked(GetCaption());
}

LRESULT CKuvAcousticModemCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // The menu helper sees each message first, and a result from it ends the handling. It can
    // write m_nDevice directly, past SetDevice, which is why it is also given a callback that
    // marks the project as changed.
    if (const auto r = deviceMenuMessage(msg, w, m_devices.size(), &m_nDevice, [this] { ShowDeviceMenu(); },
                                         [this] { SetModifiedFlag(); }))
        return *r;
    return CKuvBasicOle::windowProc(msg, w, l);
}

// Does not call the base's handler, so the run parameter, the visibility and the running flag are
// all set here.
LRESULT CKuvAcousticModemCtrl::OnRunMode(WPARAM w, LPARAM l) {
    m_nRunParam = std::int32_t(l);
    HideControl(w != 0);
    m_bRunning = w != 0;
    // Starting a timer again with the same window and id replaces it, so a repeated start does not
    // add a second one.
    if (m_bRunning) SetTimer(hwnd(), kStatusTimer, kStatusMs);
    else KillTimer(hwnd(), kStatusTimer);
    return 0;
}

void CKuvAcousticModemCtrl::OnTimer(std::uintptr_t id) {
    // Sends the stored flag without talking to the modem; a change shows on the contact at the
    // next tick, about 100 ms later.
    if (id == kStatusTimer) SendRefreshData(9, m_sHelpString, m_nFound, VT_KUV_LONG);
    CKuvBasicOle::OnTimer(id);
}

std::int32_t CKuvAcousticModemCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                               const QString& helpString, std::int32_t parametr,
                                               std::int32_t parametrType) {
    // Tests the value and not a change of it: each non-zero refresh runs the command again, and a
    // zero goes straight to the base. The exchange with the modem is finished before the base is
    // called.
    if (parametr != 0) {
        switch (pinNum) {
        case 3: Read(); break;
        case 6: Set(); break;
        case 7: Sleep(); break;
        case 8: Reset(); break;
        default: break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvAcousticModemCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, Address record) {
    const auto* r = record.as<const ValueRecord>();
    if (r && (pinNum == 1 || pinNum == 2)) {
        ValueRecord& own = m_records[pinNum - 1];
        own = *r;
        // The copied record would otherwise keep the address of a text that belongs to the sender.
        // The text itself is copied from the incoming record on the next line; if that has none,
        // the earlier text stays.
        own.payload.pointer = nullptr;
        if (const QString* text = r->textPointer()) (pinNum == 1 ? m_sClockToSet : m_sSurfacingToSet) = *text;
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvAcousticModemCtrl, "KuvAcousticModem", "{72F3F482-8EB0-4BDF-BE57-CDDCE3411946}", "{8C50BB32-5617-4EC4-8FFD-4077933A5A1E}", "Kuv.AcousticModem.1",
                     "Акустический модем", 1, 0)
