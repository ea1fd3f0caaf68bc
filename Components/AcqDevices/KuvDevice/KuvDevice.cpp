// Устройство Kuv: any ADC/DAC device KADC opens. Every type code and device
// number is probed; the project picks one device (optionally among one model)
// and sets its ADC channel and gain, its ADC and DAC rates, its DAC channel and
// attenuation, switches a channel's ICP supply through the data server, and
// gets the device's name, rates and channel count back.
#include <KadcSettingsFamily.h>

#include <kuv/window.h>

#include <QComboBox>

#include <array>
#include <cmath>

namespace kuv {

using kadc::KadcLibrary;
using kadc::KadcSettingsSheet;

// One device found by the scan. Lists and per-channel arrays hold at most
// 100 entries, and the channel counts are bounded to that.
struct KuvDeviceInfo {
    std::int32_t type = 0;
    std::int32_t number = 0;
    // Text shown in the settings sheet's device list and sent on contact 6.
    QString display;
    std::int32_t adcPresent = 0;
    std::int32_t adcChannels = 0;
    std::vector<double> adcRates;
    // Index into adcRates, not a rate. It stays 0 when the current rate could not be read or is
    // not in the list; dacRate works the same way.
    std::int32_t adcRate = 0;
    std::vector<double> gains;
    // For each channel, counted from 0, the index of its gain in gains. A gain that could not be
    // read or matched leaves index 0.
    std::array<std::int32_t, kadc::kMaxChannels> channelGain{};
    std::int32_t dacPresent = 0;
    std::int32_t dacChannels = 0;
    std::vector<double> dacRates;
    std::int32_t dacRate = 0;
    // Non-zero when the device reports software attenuation. The scan reads atten only then, and
    // contact 13 is sent only then.
    std::int32_t softAtten = 0;
    // Attenuation values themselves, unlike channelGain, which holds indexes.
    std::array<double, kadc::kMaxChannels> atten{};
    // Must be non-zero for contact 14 to switch the ICP supply.
    std::int32_t icp = 0;

    double rate(const std::vector<double>& list, std::int32_t index) const {
        // An empty list gives 0.0 even though the index defaults to 0.
        return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)] : 0.0;
    }
    double gainOf(std::int32_t channel) const {
        // Channels count from 1 here: channel 3 reads channelGain[2]. Since the scan limits
        // adcChannels to kMaxChannels, this check also keeps the index inside the array.
        if (channel < 1 || channel > adcChannels) return 0.0;
        const std::int32_t i = channelGain[std::size_t(channel - 1)];
        return i >= 0 && std::size_t(i) < gains.size() ? gains[std::size_t(i)] : 0.0;
    }
};

namespace {

struct ModelName {
    std::int32_t type;
    const char* name;
};
// Links KADC type codes to the DeviceType texts in both directions. A new model needs a line here,
// and its name belongs in the property's help text as well.
constexpr ModelName kModels[] = {
    {KADC_TYPE_MXX_U2, "Kuv-Mxx-U2"}, {KADC_TYPE_M50, "Kuv-M50-xx"}, {KADC_TYPE_D10, "Kuv-D10"},
    {KADC_TYPE_D21, "Kuv-D21"},       {KADC_TYPE_D22, "Kuv-D22"},    {KADC_TYPE_D23, "Kuv-D23"},
    {KADC_TYPE_M60, "Kuv-M60"},
};

// Relative tolerance: a listed gain of 10 accepts a reported gain between 8 and 12, limits
// excluded.
constexpr double kGainTolerance = 0.2;

} // namespace

// Properties and contacts act on the device at m_nDeviceIndex in m_devices. ScanDevices fills that
// list with rates, gains and attenuations, the getters answer from it without calling the device,
// and the setters update it from what the device reports.
class CKuvDeviceCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The report timer fires once per start and sends the device's data; the poll timer runs from
    // creation to closing and serves the data-server link.
    static constexpr std::uintptr_t kReportTimer = 1;
    static constexpr std::uintptr_t kPollTimer = 2;
    static constexpr UINT kTimerMs = 100;

    CKuvDeviceCtrl();
    ~CKuvDeviceCtrl() override;

    int OnCreateComponent() override;
    void OnClose() override;
    void DoPropExchange(PropExchange& px) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    double GetAmplify(std::int32_t channel);
    void SetAmplify(std::int32_t channel, double gain);
    double GetFreqADC();
    void SetFreqADC(double rate);
    double GetFreqDAC();
    void SetFreqDAC(double rate);
    // With a model chosen, the number seen by the project is the position among devices of that
    // model, not the position in the full list.
    std::int32_t GetDevice() const { return m_nTypeFilter ? m_nDeviceOrdinal : m_nDeviceIndex; }
    void SetDevice(std::int32_t value);
    double GetAtten(std::int32_t channel);
    void SetAtten(std::int32_t channel, double value);
    QString GetDeviceType() const;
    void SetDeviceType(const QString& text);

    void ScanDevices();
    KadcSettingsSheet& sheet() { return *m_sheet; }
    const std::vector<KuvDeviceInfo>& devices() const { return m_devices; }

    std::vector<KuvDeviceInfo> m_devices;
    // Zero-based position in m_devices. It equals the list size when no device of the chosen model
    // matches, and Selected then returns null.
    std::int32_t m_nDeviceIndex = 0;
    // KADC type code of the chosen model; 0 means devices of any model.
    std::int32_t m_nTypeFilter = 0;
    // Position among the devices of the chosen model; it has meaning only while m_nTypeFilter is
    // not 0.
    std::int32_t m_nDeviceOrdinal = 0;
    // Counted from 1. Contact 1 sets it, and contacts 2 and 14 act on it.
    std::int32_t m_nAdcChannel = 1;
    std::int32_t m_nDacChannel = 1;

private:
    KuvDeviceInfo* Selected();
    // The selected device for a call that changes it; null (and the user told why) when none.
    KuvDeviceInfo* Usable();
    // Whether the device carried out what it was asked (result of the call); the user is told when not.
    bool Took(const kadc::KadcOpen& open, std::int32_t result, const QString& what);
    std::int32_t FindDeviceOfType(std::int32_t ordinal) const;
    std::int32_t CountEnabledInputs(KadcLibrary& k, const KuvDeviceInfo& d);
    void UpdateGainIndex(KuvDeviceInfo& d, std::int32_t channel, double taken);
    void OnAdcChannel(std::int32_t channel);
    void FillControls();
    KadcLibrary& lib() { return kadc::library(); }

    kadc::DeviceUse m_use{QStringLiteral("KuvDevice")};
    CDFlux m_flux;
    // The name record is built from this string's address, so the string is a member and not a
    // local of OnTimer.
    QString m_nameText;
    ValueRecord m_nameRecord;
    std::unique_ptr<KadcSettingsSheet> m_sheet;
};

const DispatchTable& CKuvDeviceCtrl::staticDispatchTable() {
    using C = CKuvDeviceCtrl;
    static const DispatchTable t(
        &CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDevice"),
        {
            property<&C::GetAmplify, &C::SetAmplify>(1, "Amplify").help(QStringLiteral("Коэффициент усиления по каналу АЦП")),
            property<&C::GetFreqADC, &C::SetFreqADC>(2, "FreqADC").help(QStringLiteral("Частота дискретизации АЦП")),
            property<&C::GetFreqDAC, &C::SetFreqDAC>(3, "FreqDAC").help(QStringLiteral("Частота дискретизации ЦАП")),
            property<&C::GetDevice, &C::SetDevice>(4, "Device").help(QStringLiteral("Порядковый номер устройства")),
            property<&C::GetAtten, &C::SetAtten>(5, "Atten").help(QStringLiteral("Коэффициент ослабления по каналу ЦАП")),
            property<&C::GetDeviceType, &C::SetDeviceType>(6, "DeviceType")
                .help(QStringLiteral("Тип устройства: ;Kuv-Mxx-U2;Kuv-M50-xx;Kuv-D10;Kuv-D21;Kuv-D22;Kuv-D23;Kuv-M60;")),
        });
    return t;
}

CKuvDeviceCtrl::CKuvDeviceCtrl()
    : m_sheet(std::make_unique<KadcSettingsSheet>(QStringLiteral("Параметры устройства"), QStringLiteral("Устройство"))) {
    m_nameRecord.type = RECORD_EMPTY;
    // The callbacks capture this; the sheet is owned by the control, so it does not outlive the
    // object they use.
    m_sheet->onInit = [this] {
        ScanDevices();
        FillControls();
    };
    // The index is stored before the scan, which then limits it to the new list in case a device
    // has gone.
    m_sheet->onDeviceChosen = [this](int index) {
        m_nDeviceIndex = index;
        SetModifiedFlag();
        ScanDevices();
        FillControls();
    };
    // Shows the gain of the channel picked in the sheet without changing the device. The index
    // counts from 0, so it addresses channelGain directly.
    m_sheet->onChannelChosen = [this](int index) {
        const KuvDeviceInfo* d = Selected();
        QComboBox* gains = m_sheet->list(KadcSettingsSheet::kGains);
        if (!d || !gains || index < 0 || index >= d->adcChannels) return;
        const int gi = d->channelGain[std::size_t(index)];
        if (gi >= 0 && gi < gains->count()) gains->setCurrentIndex(gi);
    };
}

CKuvDeviceCtrl::~CKuvDeviceCtrl() = default;

int CKuvDeviceCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Устройство Kuv");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    auto add = [this](std::int32_t n, const char* name, const char* text, float x, float y, std::int32_t kind,
                      std::int32_t type, std::int32_t valueKind, bool f1, bool f2) {
        AddContact(n, QString::fromUtf8(name), QString::fromUtf8(text), x, y, kind, type, valueKind, f1, f2, true);
    };
    // Inputs are spaced by ninths and outputs by eighths of the height. Contact numbers do not
    // follow the visual order: inputs 14, 11 and 12 stand fourth, fifth and sixth.
    const float in = 1.0f / 9.0f, out = 1.0f / 8.0f;
    add(1, "Канал АЦП", "Установка текущего канала АЦП", 0, 1 * in, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    add(2, "КУ", "Установка усиления канала", 0, 2 * in, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    add(3, "Ч.д. АЦП", "Установка частоты дискретизации АЦП", 0, 3 * in, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false,
        false);
    add(4, "Ч.д. ЦАП", "Установка частоты дискретизации ЦАП", 0, 7 * in, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false,
        false);
    add(5, "Загрузка", "Обновление параметров устройства", 0, 8 * in, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false);
    add(6, "Название", "Название устройства", 1, 1 * out, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true);
    add(7, "КУ", "Коэффициент усиления по текущему каналу АЦП", 1, 3 * out, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT,
        true, true);
    add(8, "Ч.д. АЦП", "Текущая частота дискретизации АЦП", 1, 4 * out, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
        true);
    add(9, "Ч.д. ЦАП", "Текущая частота дискретизации ЦАП", 1, 6 * out, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
        true);
    add(10, "Канал", "Выбранный канал", 1, 7 * out, CONTACT_OUTPUT, OUT_POLYSIGNAL, 5, true, true);
    add(11, "Канал ЦАП", "Установка текущего канала ЦАП", 0, 5 * in, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false,
        false);
    add(12, "Аттен.", "Установка коэффициента ослабления по текущему каналу ЦАП", 0, 6 * in, CONTACT_INPUT, IN_SIGNAL,
        VALUE_FLOAT, false, false);
    add(13, "Аттен.", "Текущий коэффициент ослабления по текущему каналу ЦАП", 1, 5 * out, CONTACT_OUTPUT, OUT_SIGNAL,
        VALUE_FLOAT, true, true);
    add(14, "ICP", "Установка питания ICP по каналу", 0, 4 * in, CONTACT_INPUT, IN_BOOL, VALUE_FLOAT, true, false);
    add(15, "Каналы", "Количество каналов АЦП устройства", 1, 2 * out, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
        true);
    AddPropertyManagerContact();
    m_nameRecord.type = RECORD_TEXT;
    CreateFluxControl(m_flux, hwnd());
    // Polling starts here, whether or not the project is running, because OnAdcChannel needs the
    // server's channel list.
    SetTimer(hwnd(), kPollTimer, kTimerMs);
    return 0;
}

void CKuvDeviceCtrl::OnClose() {
    // The timers stop before the link is taken down, so no poll is started on a control being
    // destroyed.
    KillTimer(hwnd(), kReportTimer);
    KillTimer(hwnd(), kPollTimer);
    if (m_flux.isWindow()) m_flux.Disconnect();
    m_flux.DestroyControl();
    CKuvBasicOle::OnClose();
}

void CKuvDeviceCtrl::DoPropExchange(PropExchange& px) {
    CKuvBasicOle::DoPropExchange(px);
    // After loading, the stored index is checked against the devices actually connected; saving
    // does not probe.
    if (!px.isSaving()) ScanDevices();
}

void CKuvDeviceCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000))
        px.exchange(QStringLiteral("Порядковый номер выбранного устройства"), m_nDeviceIndex,
                    std::optional<std::int32_t>(0));
}

LRESULT CKuvDeviceCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SHOW_SETTINGS) {
        m_sheet->run(hwnd());
        return 1;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvDeviceCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    // The outputs are sent from the timer, about 100 ms after the run starts, not from within the
    // mode change.
    if (m_bRunning) SetTimer(hwnd(), kReportTimer, kTimerMs);
    return r;
}

void CKuvDeviceCtrl::OnTimer(std::uintptr_t id) {
    if (id == kReportTimer) {
        // Stopping the timer first makes the report a single one; contact 5 starts it again after
        // a rescan.
        KillTimer(hwnd(), kReportTimer);
        // With no device selected nothing is sent. Gain and attenuation are not part of this
        // report; they go out when their contacts are used.
        if (const KuvDeviceInfo* d = Selected()) {
            m_nameText = d->display;
            m_nameRecord = ValueRecord::text(&m_nameText);
            SendRefreshDataU(6, m_sHelpString, &m_nameRecord);
            SendFloat(8, float(d->rate(d->adcRates, d->adcRate)));
            SendFloat(9, float(d->rate(d->dacRates, d->dacRate)));
            SendFloat(15, float(d->adcChannels));
        }
    } else if (id == kPollTimer) {
        if (m_flux.isWindow()) m_flux.Poll(0);
    }
    CKuvBasicOle::OnTimer(id);
}

// ---- the device list ---------------------------------------------------------------------------

KuvDeviceInfo* CKuvDeviceCtrl::Selected() {
    // The pointer leads into m_devices, so it must not be kept across ScanDevices, which replaces
    // the list.
    if (m_nDeviceIndex < 0 || std::size_t(m_nDeviceIndex) >= m_devices.size()) return nullptr;
    return &m_devices[std::size_t(m_nDeviceIndex)];
}

// Used by the setters, which must explain why nothing happened. The getters use Selected and just
// return 0.
KuvDeviceInfo* CKuvDeviceCtrl::Usable() {
    if (KuvDeviceInfo* d = Selected()) return d;
    m_use.failed(GetCaption(), kadc::deviceUnusableReason(lib(), m_nDeviceIndex, m_devices.size()));
    return nullptr;
}

bool CKuvDeviceCtrl::Took(const kadc::KadcOpen& open, std::int32_t result, const QString& what) {
    // The open state is checked before the result, since callers pass 0 as the result when the
    // device did not open.
    if (!m_use.opened(GetCaption(), open)) return false;
    if (result != KADC_OK) {
        m_use.failed(GetCaption(), QStringLiteral("устройство не приняло %1 (код %2)").arg(what).arg(result));
        return false;
    }
    m_use.worked(GetCaption());
    return true;
}

// With devices D10, D21, D10 and the filter on D10, ordinal 1 returns index 2. Ordinal 2 finds
// nothing and returns 3, the list size, which Selected treats as no device.
std::int32_t CKuvDeviceCtrl::FindDeviceOfType(std::int32_t ordinal) const {
    std::int32_t k = 0;
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].type != m_nTypeFilter) continue;
        if (k++ == ordinal) return std::int32_t(i);
    }
    return std::int32_t(m_devices.size());
}

void CKuvDeviceCtrl::ScanDevices() {
    // Collected in a separate list, so the old one stays whole until probing is over.
    std::vector<KuvDeviceInfo> found;
    kadc::ProbeKadcDevices(0, kadc::kProbeLastNumber, [&found](KadcLibrary& k, const kadc::KadcDeviceId& id) {
        KuvDeviceInfo d;
        d.type = id.type;
        d.number = id.number;
        d.display = id.display;
        const std::int32_t t = id.type, n = id.number;
        // Starts at 0, so a call that fills in nothing leaves the ADC marked as absent.
        std::int32_t on = 0;
        k.KGetEnableADC(t, n, &on);
        d.adcPresent = on;
        if (on != 0) {
            if (kadc::readList(k, &KadcLibrary::KGetListFreqADC, t, n, d.adcRates)) {
                double current = 0.0;
                // lastMatch gives a negative result when the rate is not in the list; max turns
                // that into index 0.
                if (k.KGetFreqADC(t, n, &current) == KADC_OK) d.adcRate = std::max(kadc::lastMatch(d.adcRates, current), 0);
            }
            kadc::readList(k, &KadcLibrary::KGetListInputGainAdc, t, n, d.gains);
            std::int32_t count = 0;
            k.KGetQuantityChannelADC(t, n, &count);
            // The limit matters for memory: the count is used below and in the setters to index
            // arrays of kMaxChannels entries.
            d.adcChannels = std::clamp(count, 0, kadc::kMaxChannels);
            for (std::int32_t j = 0; j < d.adcChannels; ++j) {
                double gain = 0.0;
                // A channel whose gain cannot be read keeps index 0, and the remaining channels
                // are still read.
                if (k.KGetInputGainAdc(t, n, j, &gain) != KADC_OK) continue;
                const std::int32_t i = kadc::lastMatch(d.gains, gain);
                if (i >= 0) d.channelGain[std::size_t(j)] = i;
            }
        }
        // The variable is reused, so it is reset; otherwise the ADC's answer could pass for the
        // DAC's.
        on = 0;
        k.KGetEnableDAC(t, n, &on);
        d.dacPresent = on;
        if (on != 0) {
            if (kadc::readList(k, &KadcLibrary::KGetListFreqDAC, t, n, d.dacRates)) {
                double current = 0.0;
                if (k.KGetFreqDAC(t, n, &current) == KADC_OK) d.dacRate = std::max(kadc::lastMatch(d.dacRates, current), 0);
            }
            std::int32_t count = 0;
            k.KGetQuantityChannelDAC(t, n, &count);
            d.dacChannels = std::clamp(count, 0, kadc::kMaxChannels);
            std::int32_t soft = 0;
            k.KFindSoftAtten(t, n, &soft);
            d.softAtten = soft;
            if (soft != 0)
                for (std::int32_t j = 0; j < d.dacChannels; ++j) {
                    double a = 0.0;
                    if (k.KGetAttenDAC(t, n, j, &a) == KADC_OK) d.atten[std::size_t(j)] = a;
                }
        }
        std::int32_t icp = 0;
        k.KFindHCPADC(t, n, &icp);
        d.icp = icp;
        found.push_back(std::move(d));
    }, lib());
    m_devices = std::move(found);
    // The list may have become shorter, so the index is adjusted right after the swap.
    m_nDeviceIndex = kadc::clampDeviceIndex(m_nDeviceIndex, m_devices.size());
}

void CKuvDeviceCtrl::SetDevice(std::int32_t value) {
    // The number is limited by the full list first and then, with a model chosen, taken as a
    // position within that model. For D10, D21, D21 and the filter on D21, value 1 gives ordinal 1
    // and index 2.
    m_nDeviceIndex = kadc::clampDeviceIndex(value, m_devices.size());
    if (m_nTypeFilter != 0) {
        m_nDeviceOrdinal = m_nDeviceIndex;
        m_nDeviceIndex = FindDeviceOfType(m_nDeviceOrdinal);
    }
    SetModifiedFlag();
}

QString CKuvDeviceCtrl::GetDeviceType() const {
    for (const ModelName& m : kModels)
        if (m.type == m_nTypeFilter) return QString::fromLatin1(m.name);
    // A single space stands for no model. It matches no name in kModels, so setting it back clears
    // the filter.
    return QStringLiteral(" ");
}

void CKuvDeviceCtrl::SetDeviceType(const QString& text) {
    // Takes back the earlier translation, so the number the project set survives a change of
    // model. With ordinal 1 at index 2, clearing the filter makes the index 1, and a new model
    // looks for its own device 1.
    if (m_nTypeFilter != 0) m_nDeviceIndex = m_nDeviceOrdinal;
    m_nTypeFilter = 0;
    for (const ModelName& m : kModels)
        if (text == QLatin1String(m.name)) m_nTypeFilter = m.type;
    if (m_nTypeFilter != 0) {
        m_nDeviceOrdinal = m_nDeviceIndex;
        m_nDeviceIndex = FindDeviceOfType(m_nDeviceOrdinal);
    }
    SetModifiedFlag();
}

// ---- settings of the selected device ------------------------------------------------------------

double CKuvDeviceCtrl::GetAmplify(std::int32_t channel) {
    // Answers from the last scan or setting; the device is not asked.
    const KuvDeviceInfo* d = Selected();
    return d ? d->gainOf(channel) : 0.0;
}

// Takes the last listed gain whose tolerance covers the reported one. With gains 1, 10, 100 and a
// reported 9.5, the differences 8.5, 0.5 and 90.5 meet limits 0.2, 2 and 20, so index 1 is stored.
// With no match the index stays.
void CKuvDeviceCtrl::UpdateGainIndex(KuvDeviceInfo& d, std::int32_t channel, double taken) {
    for (std::size_t i = 0; i < d.gains.size(); ++i) {
        const double g = d.gains[i];
        if (kGainTolerance * g > std::fabs(g - taken)) d.channelGain[std::size_t(channel - 1)] = std::int32_t(i);
    }
}

void CKuvDeviceCtrl::SetAmplify(std::int32_t channel, double gain) {
    KuvDeviceInfo* d = Usable();
    if (d && channel >= 1 && channel <= d->adcChannels) {
        kadc::KadcOpen open(lib(), d->type, d->number);
        double taken = 0.0;
        // KADC counts channels from 0, so channel 1 is passed as 0. The 0 used when the device is
        // not open never counts as success, because Took looks at the open state first.
        const std::int32_t r = open.ok() ? lib().KSetInputGainAdc(d->type, d->number, channel - 1, gain, &taken) : 0;
        if (Took(open, r, QStringLiteral("усиление канала %1").arg(channel))) {
            if (taken > 0.0) {
                UpdateGainIndex(*d, channel, taken);
                bool listed = false;
                // A gain the device does not list is asked for just once, since it could never
                // come within the tolerance by repeating.
                for (double g : d->gains) listed = listed || kadc::listMatch(g, gain);
                // A listed gain is asked for again while the device is off by more than 20 %, a bounded number of times.
                for (std::int32_t k = 0; listed && k < kadc::kGainRepeatLimit && std::fabs(taken - gain) > kGainTolerance * gain;
                     ++k) {
                    // Reset so that a call reporting nothing ends the loop. Asked for 10 and told
                    // 7, the difference 3 exceeds 2 and the gain is set again; told 9, the loop
                    // stops.
                    taken = 0.0;
                    lib().KSetInputGainAdc(d->type, d->number, channel - 1, gain, &taken);
                    if (!(taken > 0.0)) break;
                    UpdateGainIndex(*d, channel, taken);
                }
            }
        }
    }
    SetModifiedFlag();
}

double CKuvDeviceCtrl::GetFreqADC() {
    const KuvDeviceInfo* d = Selected();
    return d ? d->rate(d->adcRates, d->adcRate) : 0.0;
}

double CKuvDeviceCtrl::GetFreqDAC() {
    const KuvDeviceInfo* d = Selected();
    return d ? d->rate(d->dacRates, d->dacRate) : 0.0;
}

void CKuvDeviceCtrl::SetFreqADC(double rate) {
    if (KuvDeviceInfo* d = Usable()) {
        kadc::KadcOpen open(lib(), d->type, d->number);
        double taken = 0.0;
        const std::int32_t r = open.ok() ? lib().KSetFreqADC(d->type, d->number, rate, &taken) : 0;
        if (Took(open, r, QStringLiteral("частоту АЦП"))) {
            // The index follows the rate the device took, not the one asked for, so GetFreqADC
            // returns the actual listed rate. A rate outside the list leaves the index unchanged.
            const std::int32_t i = kadc::lastMatch(d->adcRates, taken);
            if (i >= 0) d->adcRate = i;
        }
    }
    SetModifiedFlag();
}

void CKuvDeviceCtrl::SetFreqDAC(double rate) {
    if (KuvDeviceInfo* d = Usable()) {
        kadc::KadcOpen open(lib(), d->type, d->number);
        double taken = 0.0;
        const std::int32_t r = open.ok() ? lib().KSetFreqDAC(d->type, d->number, rate, &taken) : 0;
        if (Took(open, r, QStringLiteral("частоту ЦАП"))) {
            // Same rule as for the ADC: the reported rate decides the index.
            const std::int32_t i = kadc::lastMatch(d->dacRates, taken);
            if (i >= 0) d->dacRate = i;
        }
    }
    SetModifiedFlag();
}

double CKuvDeviceCtrl::GetAtten(std::int32_t channel) {
    const KuvDeviceInfo* d = Selected();
    if (!d || channel < 1 || channel > d->dacChannels) return 0.0;
    return d->atten[std::size_t(channel - 1)];
}

void CKuvDeviceCtrl::SetAtten(std::int32_t channel, double value) {
    KuvDeviceInfo* d = Usable();
    if (d && channel >= 1 && channel <= d->dacChannels) {
        kadc::KadcOpen open(lib(), d->type, d->number);
        double taken = 0.0;
        const std::int32_t r = open.ok() ? lib().KSetAttenDAC(d->type, d->number, channel - 1, value, &taken) : 0;
        // Attenuation has no list to match against, so the value the device reports is stored as
        // it is.
        if (Took(open, r, QStringLiteral("ослабление канала %1").arg(channel))) d->atten[std::size_t(channel - 1)] = taken;
    }
    SetModifiedFlag();
}

// ---- contacts ------------------------------------------------------------------------------------

std::int32_t CKuvDeviceCtrl::CountEnabledInputs(KadcLibrary& k, const KuvDeviceInfo& d) {
    // Counts enabled inputs from the first up to the current channel. With channels 1 and 3 on, 2
    // off and channel 3 current, the result is 2. The device must already be open.
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < m_nAdcChannel && i < d.adcChannels; ++i) {
        std::int32_t on = 0;
        if (k.KGetInputADC(d.type, d.number, i, &on) == KADC_OK && on != 0) ++count;
    }
    return count;
}

void CKuvDeviceCtrl::OnAdcChannel(std::int32_t channel) {
    KuvDeviceInfo* d = Selected();
    if (!d || channel < 1 || channel > d->adcChannels) return;
    // Stored before the device is opened, so the gain and ICP contacts use the new channel even if
    // the open fails.
    m_nAdcChannel = channel;
    if (!d->gains.empty()) SendFloat(7, float(d->gainOf(channel)));
    KadcLibrary& k = lib();
    kadc::KadcOpen open(k, d->type, d->number);
    if (!open.ok()) return;
    std::int32_t on = 0;
    k.KGetInputADC(d->type, d->number, channel - 1, &on);
    if (on == 0) {
        // A switched-off input has no server channel, so contact 10 gets an empty name.
        SendRefreshData(10, QString(), 0, VT_KUV_TEXT2);
        return;
    }
    // Relies on m_nAdcChannel having been set above and on the device still being open.
    const std::int32_t wanted = CountEnabledInputs(k, *d);
    if (!m_flux.isWindow()) return;
    const std::int32_t count = std::min(std::max(m_flux.GetChannelCount(), 0), kadc::kMaxServerChannels);
    std::int32_t seen = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (m_flux.GetChannelDeviceType(i) != d->type || m_flux.GetChannelDeviceNumber(i) != d->number) continue;
        // Matches by position: the second enabled input is the second server channel with this
        // type and number. This depends on the server listing a device's enabled inputs in channel
        // order. If the link or a match is missing, contact 10 gets nothing.
        if (++seen == wanted) {
            SendRefreshData(10, m_flux.GetChannelName(i) + QLatin1Char(';'), 0, VT_KUV_TEXT2);
            return;
        }
    }
}

std::int32_t CKuvDeviceCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    // Numeric contacts carry a float in the bits of the integer parameter; contact 14 tests the
    // raw parameter instead.
    const float value = bitsFloat(parametr);
    const bool selected = Selected() != nullptr;
    switch (pinNum) {
    case 1:
        // A value that gives no whole channel number is ignored, and OnAdcChannel checks the
        // range.
        if (const auto ch = kadc::truncatedNumber(value); selected && ch) OnAdcChannel(*ch);
        break;
    case 2:
        if (!selected) break;
        SetAmplify(m_nAdcChannel, double(value));
        // Sends the gain now on record, which may differ from the one requested. Selected is still
        // not null here because SetAmplify does not rescan.
        if (!Selected()->gains.empty()) SendFloat(7, float(GetAmplify(m_nAdcChannel)));
        break;
    case 3:
        if (!selected) break;
        SetFreqADC(double(value));
        if (!Selected()->adcRates.empty()) SendFloat(8, float(GetFreqADC()));
        break;
    case 4:
        if (!selected) break;
        SetFreqDAC(double(value));
        if (!Selected()->dacRates.empty()) SendFloat(9, float(GetFreqDAC()));
        break;
    case 5:
        ScanDevices();
        // The report goes out from the timer, after this call has returned, and uses the fresh
        // list.
        SetTimer(hwnd(), kReportTimer, kTimerMs);
        break;
    case 11:
        if (const auto ch = kadc::truncatedNumber(value); selected && ch) {
            const KuvDeviceInfo* d = Selected();
            // The channel is checked before it is stored, so a bad number leaves the previous DAC
            // channel in use for contact 12.
            if (*ch >= 1 && *ch <= d->dacChannels) {
                m_nDacChannel = *ch;
                if (d->softAtten) SendFloat(13, float(GetAtten(m_nDacChannel)));
            }
        }
        break;
    case 12:
        if (!selected) break;
        SetAtten(m_nDacChannel, double(value));
        if (Selected()->softAtten) SendFloat(13, float(GetAtten(m_nDacChannel)));
        break;
    case 14:
        // The supply is switched through the data server and not through KADC, so the link must
        // exist. The channel is passed counted from 0.
        if (selected && Selected()->icp && m_flux.isWindow())
            m_flux.SetIcpPower(m_nDeviceIndex, m_nAdcChannel - 1, parametr != 0 ? 2 : 0);
        break;
    default: break;
    }
    // Reached for every contact number, including those that did nothing above.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// ---- the settings sheet ------------------------------------------------------------------------------

void CKuvDeviceCtrl::FillControls() {
    KadcSettingsSheet& s = *m_sheet;
    QStringList names;
    for (const KuvDeviceInfo& d : m_devices) names << d.display;
    s.setItems(KadcSettingsSheet::kDevices, names, m_nDeviceIndex);
    auto texts = [](const std::vector<double>& list) {
        QStringList out;
        for (double v : list) out << kadc::formatListValue(v);
        return out;
    };
    // With no device selected the lists are emptied and -1 is passed as the selection.
    const KuvDeviceInfo* d = Selected();
    s.setItems(KadcSettingsSheet::kAdcRates, d ? texts(d->adcRates) : QStringList(), d ? d->adcRate : -1);
    s.setItems(KadcSettingsSheet::kDacRates, d ? texts(d->dacRates) : QStringList(), d ? d->dacRate : -1);
    QStringList channels;
    for (std::int32_t c = 1; d && c <= d->adcChannels; ++c) channels << QString::asprintf("%d", c);
    // The first channel is preselected, which is why the gain list below starts at channelGain[0];
    // onChannelChosen moves it later.
    s.setItems(KadcSettingsSheet::kChannels, channels, 0);
    s.setItems(KadcSettingsSheet::kGains, d ? texts(d->gains) : QStringList(),
               d && d->adcChannels > 0 ? d->channelGain[0] : -1);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDeviceCtrl, "KuvDevice", "{77CB0CA7-5E8C-4DD3-8982-889BAA2FCCA4}",
                     "{0BC575CB-3435-4D3B-8137-91EB7CEACFA6}", "Kuv.Device.1", "Устройство Kuv", 1, 0)
