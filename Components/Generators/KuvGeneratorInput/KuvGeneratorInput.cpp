// Входной канал: a generator channel of a DAC device replays a measured
// data-server channel times a gain while it is on (signal kind 12 of the
// "DAC_OCX" unit). The input channel comes by name on contact 2 and goes to the
// unit as its position in the pushed channel list. A superposition component
// can host it: its parameters then go there as codes 56 to 58. It draws nothing.
#include <ComponentModule.h>
#include <GeneratorRules.h>
#include <Units.h>

#include <kuv/commdlg.h>

#include <cmath>
#include <memory>
#include <optional>

namespace kuv {

namespace {
using namespace generator;

const QString kTitle = QStringLiteral("Входной канал");
constexpr int kUnitId = 1001;
constexpr std::int32_t kInputKind = 12;
constexpr std::int32_t kSuperContact = 13;
enum : std::int32_t { kCodeIndex = 56, kCodeGain = 57, kCodeOn = 58 };
enum : std::int32_t { kParamIndex = 43, kParamGain = 44 };

// A contact value converted by its type; false when it carries no number.
bool contactNumber(std::int32_t word, std::int32_t type, const QString& text, float* out) {
    bool ok = false;
    *out = ContactFloat(word, type, text, &ok);
    return ok && std::isfinite(*out);
}
} // namespace

class CKuvGeneratorInputCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t value, std::int32_t type) override;
    void ApplyChannels() override;
    std::int32_t OnChangeGenParam(std::int32_t code, float value, const QString& text) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::uint32_t componentVersion() const override { return 0x10000; }
    void ExchangeOwnProperties(PropExchange&) override {}

    // ---- dispatch members ----
    float GetKoefficient() const { return m_fGain; }
    void SetKoefficient(float v) {
        TakeGain(v);
        SetModifiedFlag();
    }
    bool GetActivate() const { return m_bOn != 0; }
    void SetActivate(bool on) {
        TakeOn(on);
        SetModifiedFlag();
    }
    std::int32_t GetNumber() const { return m_nNumber; }
    void SetNumber(std::int32_t n) {
        if (m_bHosted) return;
        m_nNumber = n;
        SetModifiedFlag();
    }
    QString GetDeviceType() const { return DeviceTypeText(m_nDeviceCode); }
    void SetDeviceType(const QString& text) {
        if (const auto code = DeviceTypeCode(text)) m_nDeviceCode = *code;
        SetModifiedFlag();
    }
    std::int32_t GetSerialNumber() const { return m_nSerial; }
    void SetSerialNumber(std::int32_t n) {
        m_nSerial = n;
        SetModifiedFlag();
    }

    // ---- state (declaration order of the record) ----
    std::unique_ptr<CDUnit> m_unit;
    std::int32_t m_nNumber = 0;
    std::int32_t m_nChannelIndex = 0;
    QString m_sChannelName;
    float m_fGain = 0;
    std::uint8_t m_bOn = 0;
    Menu m_menu;
    QString m_sChannelText;
    std::int32_t m_nDeviceCode = 0;
    std::int32_t m_nSerial = 0;
    std::int32_t m_bHosted = 0;
    HWND m_hHostTarget = 0;
    QString m_sGeneratorWord;
    bool m_bAttached = false;    // the unit answered the run start's Attach

private:
    bool UnitReady() const { return m_bRunning && m_bAttached && m_unit && m_unit->isWindow(); }
    void Fire(HWND target, std::int32_t code, float value) {
        fireEvent(kEventInvokeComponent, std::int32_t(target), code, value, QString());
    }
    void SendIndex();
    void SendOnPair();
    void TakeGain(float v);
    void TakeOn(bool on);
    void TakeChannelName(const QString& text);
    void ShowMenu();
    void OnMenuCommand(UINT id);
    void ReportChannel(std::int32_t controlId);
};

const DispatchTable& CKuvGeneratorInputCtrl::staticDispatchTable() {
    using C = CKuvGeneratorInputCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGeneratorInput"), {
        property<&C::GetKoefficient, &C::SetKoefficient>(1, "Koefficient")
            .help("Коэффициент усиления/ослабления сигнала"),
        property<&C::GetActivate, &C::SetActivate>(2, "Activate").help("Наличие сигнала"),
        property<&C::GetNumber, &C::SetNumber>(3, "Number").help(kNumberHelp),
        property<&C::GetDeviceType, &C::SetDeviceType>(4, "DeviceType")
            .help(kDeviceTypeHelp),
        property<&C::GetSerialNumber, &C::SetSerialNumber>(5, "SerialNumber").help(kSerialHelp),
    });
    return t;
}

// ---- creation and closing ---------------------------------------------------------------------------------

int CKuvGeneratorInputCtrl::OnCreateComponent() {
    SetConnectToServer();
    if (OnCreate(kTitle) == -1) return -1;
    SetIndexedCaption(kTitle);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Выход - канал генератора"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, 5, true, true, true);
    AddContact(2, QStringLiteral("Канал"), QStringLiteral("Входной канал"), 0.0f, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL,
               5, false, false, true);
    AddContact(3, QStringLiteral("Коэфф."), QStringLiteral("Коэффициент усиления/ослабления сигнала"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение генератора"), 0.0f, 0.75f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    m_unit = std::make_unique<CDUnit>();
    m_unit->Create(hwnd(), kUnitId, this);
    m_sGeneratorWord = Translate(QStringLiteral("Генератор"));
    SetQueue(5);
    return 0;
}

void CKuvGeneratorInputCtrl::OnClose() {
    if (m_unit) {
        // Closed while running: the unit is let go first.
        if (m_bAttached && m_unit->isWindow()) m_unit->Detach();
        m_bAttached = false;
        if (m_unit->isWindow()) m_unit->DestroyWindow();
        m_unit.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvGeneratorInputCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SHOW_SETTINGS:
        if (!m_bHosted) ShowMenu();
        return 1;
    case WM_KUV_SERVICE_MODE:
        if (m_unit && m_unit->isWindow()) m_unit->SetServiceMode(std::int16_t(w));
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(w);
        if (id >= kFirstMenuCommand && id <= kLastMenuCommand) {
            OnMenuCommand(id);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// ---- run start and stop -------------------------------------------------------------------------------------

LRESULT CKuvGeneratorInputCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    if (!m_unit || !m_unit->isWindow()) return r;
    if (m_bRunning) {
        if (m_bHosted) return r;
        m_bAttached = m_unit->Attach(QStringLiteral("DAC_OCX")) == 0;
        if (!m_bAttached) return r;   // a unit that does not answer gets nothing
        m_unit->SetServiceMode(0);
        m_unit->SetParam(0, double(kInputKind));
        // The device's own address when its type and serial number are known, else the number.
        const std::int64_t address = DeviceAddress(m_nNumber, m_nSerial, m_nDeviceCode);
        if (address > 0) m_unit->SetParam(125, double(address));
        else m_unit->SetParam(126, double(m_nNumber));
        m_unit->SetParam(kParamIndex, double(m_nChannelIndex));
        if (std::isfinite(m_fGain)) m_unit->SetParam(kParamGain, double(m_fGain));
        SendOnPair();
    } else if (m_bAttached) {
        // Also when hosted since the run start: no unit stays attached.
        m_unit->Detach();
        m_bAttached = false;
    }
    return r;
}

void CKuvGeneratorInputCtrl::SendOnPair() {
    if (!UnitReady()) return;
    m_unit->SetParam(m_bOn ? 256 : 128, 0.0);
    m_unit->SetParam(m_bOn ? 255 : 127, 0.0);
}

void CKuvGeneratorInputCtrl::SendIndex() {
    if (m_bHosted) Fire(m_hHostTarget, kCodeIndex, float(m_nChannelIndex));
    else if (UnitReady()) m_unit->SetParam(kParamIndex, double(m_nChannelIndex));
}

// ---- parameters -------------------------------------------------------------------------------------------------

void CKuvGeneratorInputCtrl::TakeGain(float v) {
    if (!std::isfinite(v) || !FloatPutChanges(m_fGain, v)) return;
    m_fGain = v;
    if (m_bHosted) Fire(m_hHostTarget, kCodeGain, m_fGain);
    else if (UnitReady()) m_unit->SetParam(kParamGain, double(m_fGain));
}

void CKuvGeneratorInputCtrl::TakeOn(bool on) {
    if ((m_bOn != 0) == on) return;
    m_bOn = on ? 1 : 0;
    if (m_bHosted) Fire(m_hHostTarget, kCodeOn, m_bOn ? 1.0f : 0.0f);
    else SendOnPair();
}

void CKuvGeneratorInputCtrl::TakeChannelName(const QString& text) {
    SelectChannelsByName(text, 0);
    const auto& selected = selectedChannels();
    const auto& list = channelSetup().requestedChannels;
    if (selected.empty() || list.empty()) return;
    const SelectedChannel& first = selected.front();
    if (first.id == 0) return;   // a name the pushed list does not hold changes nothing
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != first.id) continue;
        m_nChannelIndex = std::int32_t(i);
        m_sChannelName = list[i].name;   // the channel's own name (the text may differ in case)
        SendIndex();
        break;
    }
}

std::int32_t CKuvGeneratorInputCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                 std::int32_t value, std::int32_t type) {
    float f = 0;
    switch (pinNum) {
    case 2:
        if (type == VT_KUV_TEXT || type == VT_KUV_TEXT2) TakeChannelName(helpString);
        break;
    case 3:
        if (contactNumber(value, type, helpString, &f)) TakeGain(f);
        break;
    case 4:
        if (contactNumber(value, type, helpString, &f)) TakeOn(f != 0);
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, value, type);
}

void CKuvGeneratorInputCtrl::ApplyChannels() {
    CKuvBasicOle::ApplyChannels();
    if (m_sChannelName.isEmpty()) return;
    const auto& list = channelSetup().requestedChannels;
    // The channel stays where it is while its position still holds it; else its first position.
    if (m_nChannelIndex >= 0 && std::size_t(m_nChannelIndex) < list.size() &&
        list[std::size_t(m_nChannelIndex)].name == m_sChannelName)
        return;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name != m_sChannelName) continue;
        m_nChannelIndex = std::int32_t(i);
        SendIndex();
        return;
    }
}

// ---- hosted mode --------------------------------------------------------------------------------------------------

std::int32_t CKuvGeneratorInputCtrl::OnChangeGenParam(std::int32_t code, float value, const QString&) {
    if (code != kCodeHosted) return 0;
    m_bHosted = UnitSafeCode(value);
    if (!m_bHosted) {
        m_hHostTarget = 0;
        return 0;
    }
    std::vector<HWND> partners;
    for (const ContactLink& l : m_links)
        if (l.ownContact == 1 && l.partnerContact == kSuperContact) partners.push_back(l.partnerWnd);
    for (HWND partner : partners) {
        Fire(partner, kCodeIndex, float(m_nChannelIndex));
        Fire(partner, kCodeGain, m_fGain);
        Fire(partner, kCodeOn, m_bOn ? 1.0f : 0.0f);
        m_hHostTarget = partner;
    }
    return 0;
}

// ---- channel report and menu ----------------------------------------------------------------------------------------

void CKuvGeneratorInputCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (id == 1 && sourceId >= kFirstUnitId && sourceId <= kLastUnitId) ReportChannel(sourceId);
}

void CKuvGeneratorInputCtrl::ReportChannel(std::int32_t) {
    if (m_bHosted || !m_unit || !m_unit->isWindow()) return;
    const auto text = ReportedChannelText(*m_unit, m_sGeneratorWord);
    if (!text) return;
    m_sChannelText = *text;
    // The channel's identifier when the pushed list holds it; 0 (none) otherwise.
    const std::int32_t id = FindChannelId(channelSetup().requestedChannels, m_sChannelText).value_or(0);
    SendRefreshData(1, m_sChannelText + QLatin1Char(';'), id, VT_KUV_TEXT2);
}

void CKuvGeneratorInputCtrl::ShowMenu() {
    const std::int32_t count = GeneratorCount(*this);
    if (m_nNumber >= count) m_nNumber = count - 1;
    if (m_nNumber < 0) m_nNumber = 0;
    // The items read "Generator n" whatever the language.
    m_menu = NumberMenu(count, m_nNumber, QStringLiteral("Generator "));
    TrackNumberMenu(*this, m_menu);
}

void CKuvGeneratorInputCtrl::OnMenuCommand(UINT id) {
    if (id <= kFirstMenuCommand) return;   // ids start at 1001 (number 0)
    const MenuItem* item = m_menu.find(id);
    if (!item) return;   // no item of the menu shown
    m_nNumber = std::int32_t(id) - 1001;
    m_sChannelText = item->text;
    SetModifiedFlag();   // the host keeps Number in the project
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvGeneratorInputCtrl, "KuvGeneratorInput", "{6B2A9B99-D070-4BCD-B0C5-B801299DDED4}",
                     "{4486FEEE-4A68-4C88-8127-21228E4BD21E}", "Kuv.GeneratorInput.1", "Входной канал", 1, 0)
