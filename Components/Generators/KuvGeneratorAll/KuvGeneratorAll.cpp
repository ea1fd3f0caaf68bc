// Суперпозиция генераторов: one generator channel of a DAC device carries the
// sum of several signal forms. Each input takes over (hosts) the generator
// component of its form linked to it: the generator then hands its parameters
// here as numbered codes, and this component writes all thirteen signal slots
// to the "DAC_OCX" unit, 140 ms after the last change. It reports the generator
// channel on contact 1 and offers the generator-number menu. It draws nothing.
#include <ComponentModule.h>
#include <GeneratorRules.h>
#include <Units.h>

#include <kuv/codepage.h>
#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/registry.h>

#include <array>
#include <cmath>
#include <optional>

namespace kuv {

namespace {
using namespace generator;

const QString kTitle = QStringLiteral("Суперпозиция генераторов");
constexpr std::int32_t kCodeCount = 68;         // codes 0 to 67
constexpr std::int32_t kCodeFileName = 34;
constexpr std::int32_t kCodeDelay = 67;         // any change counts
constexpr std::uintptr_t kSendTimer = 1025;
constexpr UINT kSendTimerMs = 20;
constexpr std::int32_t kTicksBeforeSend = 6;    // the send comes at the 7th tick
constexpr std::int32_t kFirstInput = 2, kLastInput = 14;
constexpr std::size_t kInputCount = kLastInput - kFirstInput + 1;
// Asks a generator once more to enter hosted mode (wParam: the contact; lParam: its window).
constexpr UINT WM_KUV_RETAKE_GENERATOR = WM_APP + 151;

// The codes kept as 32-bit integers; 34 is a text, every other code a float.
constexpr bool isIntCode(std::int32_t code) {
    switch (code) {
    case 3: case 8: case 9: case 11: case 14: case 16: case 20: case 22: case 26: case 31: case 33: case 35:
    case 39: case 44: case 49: case 53: case 54: case 55: case 56: case 58: case 61: case 63: case 64: case 65:
    case 66:
        return true;
    default:
        return false;
    }
}

struct Input {
    std::int32_t number;
    const char* caption;
    const char* description;
    const char* progId;     // the generator this input takes over
};
constexpr Input kInputs[kInputCount] = {
    {2, "Синус", "Генератор сигнала синусоидальной формы", "Kuv.GeneratorSinus.1"},
    {3, "Радиоим.", "Генератор сигнала радиоимпульсной формы", "Kuv.GeneratorRadioImp.1"},
    {4, "Шум", "Генератор шумового сигнала", "Kuv.GeneratorNoise.1"},
    {5, "ЛинЧМ", "Генератор частотно-модулированного сигнала с линейной разверткой по частоте",
     "Kuv.GeneratorLinCHM.1"},
    {6, "ЛогЧМ", "Генератор  частотно-модулированного сигнала с логарифмической разверткой по частоте",
     "Kuv.GeneratorLogCHM.1"},
    {7, "Импульс", "Генератор прямоугольных импульсов", "Kuv.GeneratorImp.1"},
    {8, "Файл", "Генератор сигнала из файла", "Kuv.GeneratorFile.1"},
    {9, "Синус2", "Генератор второго сигнала синусоидальной формы", "Kuv.GeneratorSinus.1"},
    {10, "АМ", "Генератор амплитудно-модулированного сигнала", "Kuv.GeneratorAM.1"},
    {11, "ЧМ", "Генератор частотно-модулированного сигнала", "Kuv.GeneratorCHM.1"},
    {12, "Пила", "Генератор пилообразного сигнала", "Kuv.GeneratorSaw.1"},
    {13, "Вход", "Генератор сигнала со входа", "Kuv.GeneratorInput.1"},
    {14, "Баркер", "Генератор сигнала по кодам Баркера", "Kuv.GeneratorBarker.1"},
};

// One unit parameter of a slot: its index and the code whose field it sends.
struct SlotParam {
    std::int32_t index;
    std::int32_t code;
};
// Derived entries of the sweeps' durations.
constexpr std::int32_t kLinearDuration = -1;
constexpr std::int32_t kLogDuration = -2;
struct Slot {
    std::vector<SlotParam> params;
    std::int32_t onCode;
};
const std::array<Slot, 13>& slotTable() {
    static const std::array<Slot, 13> table = {{
        {{{1, 0}, {2, 1}, {5, 2}}, 3},
        {{{8, 4}, {9, 6}, {10, 5}, {11, 7}, {46, 66}, {47, 67}}, 9},
        {{{12, 10}, {13, 12}, {14, 13}, {15, 11}}, 14},
        {{{1, 17}, {6, 18}, {2, 15}, {3, 16}, {4, 19}, {7, kLinearDuration}}, 20},
        {{{1, 23}, {6, 24}, {2, 21}, {3, 22}, {4, 25}, {7, kLogDuration}}, 26},
        {{{16, 27}, {17, 28}, {18, 29}, {19, 30}}, 31},
        {{{70, 32}, {71, 33}, {72, kCodeFileName}}, 35},
        {{{20, 36}, {21, 37}, {22, 38}}, 39},
        {{{23, 41}, {25, 42}, {24, 40}, {26, 43}}, 44},
        {{{27, 46}, {29, 47}, {28, 45}, {30, 48}}, 49},
        {{{31, 51}, {32, 50}, {33, 52}, {34, 53}, {35, 54}}, 55},
        {{{35, 56}, {36, 57}}, 58},
        {{{37, 60}, {38, 61}, {39, 59}, {40, 62}, {41, 64}, {42, 63}}, 65},
    }};
    return table;
}
} // namespace

// The parameters of all thirteen slots, one field per code.
struct SuperpositionParams {
    std::array<float, kCodeCount> f{};
    std::array<std::int32_t, kCodeCount> i{};
    QString fileName;   // code 34

    double sendValue(std::int32_t code) const { return isIntCode(code) ? double(i[std::size_t(code)]) : double(f[std::size_t(code)]); }
    // (end - start) / speed of the linear sweep, in single precision.
    float linearDuration() const { return (f[18] - f[17]) / f[19]; }
    // log2(end / start) / speed * 60 of the logarithmic sweep: the logarithms in double, the rest in float.
    float logDuration() const {
        const float ratio = f[24] / f[23];
        const float octaves = float(std::log10(double(ratio)));
        const float two = float(std::log10(2.0));
        return octaves / two / f[25] * 60.0f;
    }
};

class CKuvGeneratorAllCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT OnRemoveLink(WPARAM w, LPARAM l) override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;
    std::int32_t OnChangeGenParam(std::int32_t code, float value, const QString& text) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;

    // ---- dispatch members ----
    std::int32_t GetNumber() const { return m_nNumber; }
    void SetNumber(std::int32_t n);
    QString GetDeviceType() const { return DeviceTypeText(m_nDeviceCode); }
    void SetDeviceType(const QString& text) {
        if (const auto code = DeviceTypeCode(text)) m_nDeviceCode = *code;
        m_nAddress = DeviceAddress(m_nNumber, m_nSerial, m_nDeviceCode);
        SetModifiedFlag();
    }
    std::int32_t GetSerialNumber() const { return m_nSerial; }
    void SetSerialNumber(std::int32_t n) {
        m_nSerial = n;
        m_nAddress = DeviceAddress(m_nNumber, m_nSerial, m_nDeviceCode);
        SetModifiedFlag();
    }

    // The full send of every slot (SendSuperposition).
    void SendSuperposition();

    // ---- state (declaration order of the record) ----
    std::int32_t m_nSendCounter = 0;
    CUnit m_unit;
    Menu m_menu;
    std::int32_t m_nNumber = 0;
    std::int32_t m_nDeviceCode = 0;
    std::int32_t m_nSerial = 0;
    std::int64_t m_nAddress = 0;
    std::array<HWND, kInputCount> m_hosted{};   // per input contact 2 to 14: the generator hosted there
    SuperpositionParams m_params;
    QString m_sGeneratorWord;
    bool m_bAttached = false;                   // the unit answered the run start's Attach
    std::uint64_t m_nReceived = 0;              // parameters received so far
    // Every generator told to enter hosted mode and not released: (contact, window), in taking order.
    std::vector<std::pair<std::int32_t, HWND>> m_taken;

private:
    bool UnitReady() const { return m_bRunning && m_bAttached && m_unit.isWindow(); }
    void SendDeviceSelection();
    void TakeOver(std::int32_t contact, HWND generator, bool retry);
    void ReleaseGenerator(HWND generator);
    void ForgetUnlinked();
    void ShowMenu();
    void ReportChannel();
};

const DispatchTable& CKuvGeneratorAllCtrl::staticDispatchTable() {
    using C = CKuvGeneratorAllCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGeneratorAll"), {
        property<&C::GetNumber, &C::SetNumber>(1, "Number").help(kNumberHelp),
        property<&C::GetDeviceType, &C::SetDeviceType>(2, "DeviceType")
            .help(kDeviceTypeHelp),
        property<&C::GetSerialNumber, &C::SetSerialNumber>(3, "SerialNumber").help(kSerialHelp),
    });
    return t;
}

// ---- creation, closing, persistence -----------------------------------------------------------------------

int CKuvGeneratorAllCtrl::OnCreateComponent() {
    SetConnectToServer();
    if (OnCreate(kTitle) == -1) return -1;
    SetIndexedCaption(kTitle);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Выход - канал генератора"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, 5, true, true, true);
    for (const Input& in : kInputs)
        AddContact(in.number, QString::fromUtf8(in.caption), QString::fromUtf8(in.description), 0.0f,
                   float(in.number - 1) / 14.0f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false, true);
    m_unit.SetUnitName(QStringLiteral("DAC_OCX"));
    m_unit.SetParent(hwnd(), this);
    m_sGeneratorWord = Translate(QStringLiteral("Генератор"));
    SetQueue(5);
    AddPropertyManagerContact();
    return 0;
}

void CKuvGeneratorAllCtrl::OnClose() {
    // The hosted generators go back to their own units, in contact order.
    std::vector<std::pair<std::int32_t, HWND>> taken = m_taken;
    std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_taken.clear();
    m_hosted.fill(0);
    std::vector<HWND> released;
    for (const auto& [contact, wnd] : taken) {
        if (std::find(released.begin(), released.end(), wnd) != released.end()) continue;
        released.push_back(wnd);
        ReleaseGenerator(wnd);
    }
    if (hwnd()) KillTimer(hwnd(), kSendTimer);
    if (m_unit.isWindow()) {
        if (m_bAttached) m_unit.Attach(0);
        m_unit.DestroyWindow();
    }
    m_bAttached = false;
    m_unit.m_pAttached = nullptr;
    CKuvBasicOle::OnClose();
}

void CKuvGeneratorAllCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x30000)) return;
    px.exchange<std::int32_t>(QStringLiteral("Номер генератора"), m_nNumber, 0);
    px.exchange<std::int32_t>(QStringLiteral("Серийный номер устройства"), m_nSerial, 0);
    m_nAddress = DeviceAddress(m_nNumber, m_nSerial, m_nDeviceCode);
}

// ---- messages -------------------------------------------------------------------------------------------------

LRESULT CKuvGeneratorAllCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SHOW_SETTINGS:
        ShowMenu();
        return 1;
    case WM_KUV_SERVICE_MODE:
        if (m_unit.isWindow()) m_unit.SetServiceMode(std::int16_t(w));
        return 0;
    case WM_KUV_RETAKE_GENERATOR: {
        const std::int32_t contact = std::int32_t(w);
        const HWND wnd = HWND(l);
        for (const auto& t : m_taken)
            if (t.first == contact && t.second == wnd) {
                TakeOver(contact, wnd, false);
                break;
            }
        return 0;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(w);
        if (id >= kFirstMenuCommand && id <= kLastMenuCommand) {
            // Only an item of the menu shown (ids from 1001 for number 0).
            if (id > kFirstMenuCommand && m_menu.find(id)) {
                m_nNumber = std::int32_t(id) - 1001;
                SetModifiedFlag();   // the number is saved with the project
            }
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvGeneratorAllCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        m_bAttached = m_unit.Attach(1) != 0;
        if (m_bAttached) {
            SendSuperposition();
            m_unit.SetServiceMode(0);
            m_unit.SetParam(255, 0.0);
        }
    } else if (m_unit.isWindow()) {
        m_unit.Attach(0);
        m_bAttached = false;
    }
    return r;
}

void CKuvGeneratorAllCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (id == 1 && sourceId >= kFirstUnitId && sourceId <= kLastUnitId) ReportChannel();
}

void CKuvGeneratorAllCtrl::OnTimer(std::uintptr_t id) {
    if (id == kSendTimer && ++m_nSendCounter > kTicksBeforeSend) {
        m_nSendCounter = 0;
        KillTimer(hwnd(), kSendTimer);
        SendSuperposition();
    }
    CKuvBasicOle::OnTimer(id);
}

// ---- taking generators over ------------------------------------------------------------------------------------

std::int32_t CKuvGeneratorAllCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                                  std::int32_t partnerContact) {
    CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    if (ownContact < kFirstInput || ownContact > kLastInput) return 0;
    const HWND partner = HWND(partnerWnd);
    const char* wanted = kInputs[std::size_t(ownContact - kFirstInput)].progId;
    // The link of this call only; a partner whose class is not known is skipped.
    for (const ContactLink& link : std::vector<ContactLink>(m_links)) {
        if (link.ownContact != ownContact || link.partnerWnd != partner || !link.partnerDispatch) continue;
        if (!IsWindow(link.partnerWnd)) continue;
        CLSID clsid;
        QString progId;
        if (FAILED(link.partnerDispatch->GetClassID(&clsid)) || FAILED(ProgIDFromCLSID(clsid, &progId))) continue;
        if (progId != QLatin1String(wanted)) continue;
        m_hosted[std::size_t(ownContact - kFirstInput)] = partner;
        if (std::find(m_taken.begin(), m_taken.end(), std::make_pair(ownContact, partner)) == m_taken.end())
            m_taken.emplace_back(ownContact, partner);
        TakeOver(ownContact, partner, true);
        break;
    }
    return 0;
}

void CKuvGeneratorAllCtrl::TakeOver(std::int32_t contact, HWND generator, bool retry) {
    const std::uint64_t before = m_nReceived;
    fireEvent(kEventInvokeComponent, std::int32_t(generator), kCodeHosted, 1.0f, QString());
    if (contact == 2) fireEvent(kEventInvokeComponent, std::int32_t(generator), kCodeSineSlot, 1.0f, QString());
    else if (contact == 9) fireEvent(kEventInvokeComponent, std::int32_t(generator), kCodeSineSlot, 2.0f, QString());
    // Nothing came back: the generator's own end of the link is not wired yet (the link was
    // drawn from this end). Once both ends are wired it is asked again.
    if (retry && m_nReceived == before)
        PostMessage(hwnd(), WM_KUV_RETAKE_GENERATOR, WPARAM(contact), LPARAM(generator));
}

void CKuvGeneratorAllCtrl::ReleaseGenerator(HWND generator) {
    if (generator && IsWindow(generator))
        fireEvent(kEventInvokeComponent, std::int32_t(generator), kCodeHosted, 0.0f, QString());
}

LRESULT CKuvGeneratorAllCtrl::OnRemoveLink(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRemoveLink(w, l);
    ForgetUnlinked();
    return r;
}

void CKuvGeneratorAllCtrl::ForgetUnlinked() {
    auto linked = [this](std::int32_t contact, HWND wnd) {
        for (const ContactLink& link : m_links)
            if (link.ownContact == contact && link.partnerWnd == wnd) return true;
        return false;
    };
    std::vector<HWND> gone;
    std::vector<std::pair<std::int32_t, HWND>> goneLinks;
    for (std::size_t k = m_taken.size(); k-- > 0;) {
        const auto [contact, wnd] = m_taken[k];
        if (linked(contact, wnd)) continue;
        m_taken.erase(m_taken.begin() + std::ptrdiff_t(k));
        gone.push_back(wnd);
        goneLinks.emplace_back(contact, wnd);
    }
    // The slot keeps the generator still taken there, if any.
    for (const Input& in : kInputs) {
        HWND& h = m_hosted[std::size_t(in.number - kFirstInput)];
        h = 0;
        for (const auto& [contact, wnd] : m_taken)
            if (contact == in.number) h = wnd;
    }
    // The slot of an input left without a generator is switched out with the next send:
    // the released generator drives its own unit again.
    bool switched = false;
    for (const auto& [contact, wnd] : goneLinks) {
        if (m_hosted[std::size_t(contact - kFirstInput)]) continue;
        std::int32_t& on = m_params.i[std::size_t(slotTable()[std::size_t(contact - kFirstInput)].onCode)];
        switched = switched || on != 0;
        on = 0;
    }
    if (switched) SetTimer(hwnd(), kSendTimer, kSendTimerMs);
    // A generator no longer linked here leaves hosted mode (unless another input still hosts it).
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        bool still = false;
        for (const auto& t : m_taken) still = still || t.second == *it;
        if (!still) ReleaseGenerator(*it);
    }
}

// ---- parameters in and out ---------------------------------------------------------------------------------------

std::int32_t CKuvGeneratorAllCtrl::OnChangeGenParam(std::int32_t code, float value, const QString& text) {
    ++m_nReceived;
    if (code >= 0 && code < kCodeCount) {
        const std::size_t c = std::size_t(code);
        if (code == kCodeFileName) {
            if (text != m_params.fileName) m_params.fileName = text;
        } else if (isIntCode(code)) {
            if (std::isfinite(value)) m_params.i[c] = UnitSafeCode(value);
        } else if (code == kCodeDelay) {
            if (std::isfinite(value) && value != m_params.f[c]) m_params.f[c] = value;
        } else if (FloatPutChanges(m_params.f[c], value)) {   // never true for a value that is no number
            m_params.f[c] = value;
        }
    }
    SetTimer(hwnd(), kSendTimer, kSendTimerMs);
    return 0;
}

void CKuvGeneratorAllCtrl::SendDeviceSelection() {
    if (m_nAddress > 0) m_unit.SetParam(125, double(m_nAddress));
    else m_unit.SetParam(126, double(m_nNumber));
}

void CKuvGeneratorAllCtrl::SendSuperposition() {
    if (!UnitReady()) return;
    SendDeviceSelection();
    const SuperpositionParams& p = m_params;
    for (std::size_t s = 0; s < slotTable().size(); ++s) {
        const Slot& slot = slotTable()[s];
        m_unit.SetParam(0, double(s + 1));
        for (const SlotParam& sp : slot.params) {
            if (sp.code == kCodeFileName) {
                const QByteArray bytes = toAnsi(p.fileName);
                if (fromAnsi(bytes) == p.fileName) {
                    m_unit.SetParamAnsi(sp.index, bytes.constData());
                } else {
                    ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, 0xC0020008,
                                {moduleName() + QStringLiteral(": ") +
                                 Translate(QStringLiteral("Текст не передан генератору: ")) + p.fileName});
                }
                continue;
            }
            double v = 0;
            if (sp.code == kLinearDuration) v = double(p.linearDuration());
            else if (sp.code == kLogDuration) v = double(p.logDuration());
            else v = p.sendValue(sp.code);
            if (std::isfinite(v)) m_unit.SetParam(sp.index, v);   // a duration of no number is not sent
        }
        m_unit.SetParam(p.i[std::size_t(slot.onCode)] != 0 ? 256 : 128, 0.0);
    }
}

void CKuvGeneratorAllCtrl::SetNumber(std::int32_t n) {
    if (n != m_nNumber) {
        m_nNumber = n;
        const std::int32_t count = GeneratorCount(*this);
        if (m_nNumber >= count) m_nNumber = count - 1;
        if (m_nNumber < 0) m_nNumber = 0;
        if (UnitReady()) SendDeviceSelection();
    }
    SetModifiedFlag();
}

// ---- channel report and menu ----------------------------------------------------------------------------------------

void CKuvGeneratorAllCtrl::ReportChannel() {
    if (!m_unit.isWindow()) return;
    const auto text = ReportedChannelText(m_unit, m_sGeneratorWord);
    if (!text) return;
    // The channel's identifier when the pushed list holds it; 0 (none) otherwise.
    const std::int32_t id = FindChannelId(channelSetup().requestedChannels, *text).value_or(0);
    SendRefreshData(1, *text + QLatin1Char(';'), id, VT_KUV_TEXT2);
}

void CKuvGeneratorAllCtrl::ShowMenu() {
    const std::int32_t count = GeneratorCount(*this);
    if (m_nNumber >= count) m_nNumber = count - 1;
    if (m_nNumber < 0) m_nNumber = 0;
    // The items read the generator word and the number with no blank between.
    m_menu = NumberMenu(count, m_nNumber, m_sGeneratorWord);
    TrackNumberMenu(*this, m_menu);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvGeneratorAllCtrl, "KuvGeneratorAll", "{D4C62454-0FA9-4D6A-A2D0-EB77D2A524E7}",
                     "{84B70E22-4FDF-49AB-B738-35B1B10DE4B1}", "Kuv.GeneratorAll.1", "Суперпозиция генераторов", 1, 0)
