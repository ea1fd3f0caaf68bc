// Синхронизатор 4-х канальный: watches four data-server channels. Every 100 ms
// of a run it reads what each channel gained since the last pass and sends, per
// channel, the server time of the first sample that reaches the band centre;
// SynchroImpulse sends a pulse with the first channel's time. It shows nothing.
#include "SynchroScan.h"

#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <array>
#include <cmath>
#include <memory>

namespace kuv {

namespace {
// OnTimer tells the timers apart by id alone and passes each id on to the base class, so these
// numbers must stay distinct.
constexpr std::uintptr_t kResolveTimer = 1;
constexpr std::uintptr_t kKeepAliveTimer = 2;
constexpr std::uintptr_t kCompareTimer = 3;
// The compare timer uses 200 ms when a run starts with channels already found, and 100 ms in the
// other places that start it.
constexpr UINT kResolveMs = 20, kKeepAliveMs = 20, kCompareMs = 100, kFirstCompareMs = 200;
constexpr int kChannels = 4;
// Upper limit of one block in samples and the length of each buffer, so no read can run past a
// buffer. At 1000 Hz it covers 500 s.
constexpr std::int32_t kMaxBlock = 500000;
constexpr int kFluxId = 0;
} // namespace

class CKuvCompareCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvCompareCtrl() {
        // ippInit picks the IPP code for the processor in use, so it comes before any ipps call.
        ippInit();
        // The eight buffers are allocated once at full length, 500000 floats or about 2 MB each,
        // so a pass never allocates memory.
        for (auto& b : m_input) b = std::make_unique<float[]>(kMaxBlock);
        for (auto& b : m_smoothed) b = std::make_unique<float[]>(kMaxBlock);
        // The default value 0 is a valid position and would pass for a found channel, hence the
        // explicit -1.
        m_channels.fill(-1);
    }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT OnRemoveLink(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // The message is answered here and does not reach the base class, as the block has no
        // settings to show.
        if (msg == WM_KUV_SHOW_SETTINGS) return 1;
        return CKuvBasicOle::windowProc(msg, w, l);
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void ExchangeOwnProperties(PropExchange& px) override;

    void SynchroImpulse();
    bool GetAbsInput() const { return m_absInput; }
    void SetAbsInput(bool v) { m_absInput = v; SetModifiedFlag(); }
    bool GetJustFirstValue() const { return m_justFirstValue; }
    void SetJustFirstValue(bool v) { m_justFirstValue = v; SetModifiedFlag(); }
    std::int32_t GetRequestTime() const { return 0; }
    // The value is dropped and reads back as 0, yet setting it still marks the block as modified.
    void SetRequestTime(std::int32_t) { SetModifiedFlag(); }

private:
    // The first channel supplies the time and the frequency for all four, so a pass depends on
    // this one alone and skips the others singly if they are missing.
    bool firstFound() const { return m_channels[0] >= 0; }
    bool fluxLive() const { return m_flux && m_flux->isWindow(); }
    // Without a flux control the time is -101. Callers treat a negative time together with a dead
    // control as a lost server.
    double firstChannelTime() { return m_flux ? m_flux->GetChannelTime(m_channels[0]) : -101.0; }
    // The last time is set to the present before the timer starts, so samples that arrived while
    // the comparison was off are not scanned.
    void StartCompare(UINT ms) {
        m_lastTime = firstChannelTime();
        SetTimer(hwnd(), kCompareTimer, ms);
    }
    void ResolveChannels();
    void ComparePass();

    std::unique_ptr<CDFlux> m_flux;
    // Position of each named channel in the requested list, -1 while not found. The same number is
    // passed to the flux control.
    std::array<std::int32_t, kChannels> m_channels{};
    std::array<std::unique_ptr<float[]>, kChannels> m_input, m_smoothed;
    QString m_channelText;
    float m_bandCentre = 0.0f;
    float m_halfWidth = 0.05f;
    std::int32_t m_edgeType = 0;
    std::int32_t m_comparatorOn = 1;
    bool m_absInput = false;
    bool m_justFirstValue = false;
    // Server times in seconds that bound the block: m_lastTime is where the previous pass ended,
    // m_blockTime where the present one ends.
    double m_blockTime = 0.0, m_lastTime = 0.0;
    std::int32_t m_blockSize = 0;
    bool m_reportedNoServer = false;
};

const DispatchTable& CKuvCompareCtrl::staticDispatchTable() {
    using C = CKuvCompareCtrl;
    // The numbers are dispatch ids to which automation clients may be bound, so an existing id
    // must keep its member.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCompare"), {
        method<&C::SynchroImpulse>(1, "Синхроимпульс").libname(QStringLiteral("SynchroImpulse")).help("Синхроимпульс"),
        property<&C::GetAbsInput, &C::SetAbsInput>(2, "ABSInputData").help("Входные данные брать по модулю"),
        property<&C::GetJustFirstValue, &C::SetJustFirstValue>(3, "JustFirstValue")
            .help("Синхронизироваться только по первому значению"),
        property<&C::GetRequestTime, &C::SetRequestTime>(4, "RequestTime").hidden(),
    });
    return t;
}

int CKuvCompareCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Синхронизатор 4-х канальный");
    SetConnectToServer();
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact numbers are the pin numbers that RefreshData switches on and SendRefreshData
    // sends to, so both must change together.
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Имя канала"), 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Ц.полосы"), QStringLiteral("Центральное значение полосы"), 0.0f, 0.4f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Ш.полосы"), QStringLiteral("Ширина полосы"), 0.0f, 0.6f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение компаратора"), 0.0f, 0.8f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Импульс"), QStringLiteral("На выходе получаем импульс\nДа - больше.\nНет - меньше."),
               1.0f, 0.125f, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    // Channel k gets output 6 + k, the same sum ComparePass uses; the four sit at heights 0.25,
    // 0.375, 0.5 and 0.625.
    for (int k = 0; k < kChannels; ++k)
        AddContact(6 + k, QStringLiteral("Время"), QStringLiteral("Время импульса"), 1.0f, 0.25f + 0.125f * float(k),
                   CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(10, QStringLiteral("Данные"), QStringLiteral("Массив данных"), 1.0f, 0.75f, CONTACT_OUTPUT, OUT_PARRAY,
               101, true, true, true);
    AddContact(11, QStringLiteral("t данных"), QStringLiteral("Размерность"), 1.0f, 0.875f, CONTACT_OUTPUT,
               OUT_PARRAY, 101, true, true, true);
    m_flux = std::make_unique<CDFlux>();
    CreateFluxControl(*m_flux, hwnd());
    AddPropertyManagerContact();
    SetTimer(hwnd(), kKeepAliveTimer, kKeepAliveMs);
    return 0;
}

void CKuvCompareCtrl::OnClose() {
    // Timers stop before the flux control is released, so no later tick polls it, and the base
    // class closes last.
    KillTimer(hwnd(), kKeepAliveTimer);
    KillTimer(hwnd(), kResolveTimer);
    KillTimer(hwnd(), kCompareTimer);
    releaseFlux(m_flux);
    CKuvBasicOle::OnClose();
}

void CKuvCompareCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (m_nLoadedVersion >= 0x10000) {
        px.exchange(QStringLiteral("Центральное значение полосы"), m_bandCentre, std::optional<float>(0.0f));
        px.exchange(QStringLiteral("Ширина полосы"), m_halfWidth, std::optional<float>(0.05f));
        px.exchange(QStringLiteral("Тип фронта"), m_edgeType, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Состояние"), m_comparatorOn, std::optional<std::int32_t>(1));
    }
    // These two flags go with version 0x10001, one step later than the four values above.
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Брать входные данные по модулю"), m_absInput, std::optional<bool>(false));
        px.exchange(QStringLiteral("Синхронизироваться только по первому значению"), m_justFirstValue,
                    std::optional<bool>(false));
    }
}

LRESULT CKuvCompareCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        // Names are looked up again at each start, since the list of requested channels may differ
        // from that of the last run.
        SetTimer(hwnd(), kResolveTimer, kResolveMs);
        // Positions kept from an earlier lookup let the comparison begin at once. When the lookup
        // finds all four, it starts the same timer again with 100 ms.
        if (m_comparatorOn && firstFound()) StartCompare(kFirstCompareMs);
    } else {
        KillTimer(hwnd(), kCompareTimer);
    }
    return 0;
}

LRESULT CKuvCompareCtrl::OnRemoveLink(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRemoveLink(w, l);
    // Index 3 is the on/off contact, pin 4. With its link gone nothing could switch the comparator
    // back on through the pin, so it returns to on. The base class goes first because the link
    // state is read after it.
    if (m_contacts.size() >= 4 && !m_contacts[3].linked) m_comparatorOn = 1;
    return 0;
}

std::int32_t CKuvCompareCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
        if (parametr == 0xFFFF) break;
        SelectChannelsByName(helpString, 0);
        m_channelText = helpString;
        if (m_bRunning) {
            // The old positions belong to the old names. With -1 in place a compare tick does
            // nothing until ResolveChannels has found the new ones.
            m_channels.fill(-1);
            SetTimer(hwnd(), kResolveTimer, kResolveMs);
            KillTimer(hwnd(), kCompareTimer);
        }
        break;
    // The pin's integer carries the bits of a float, not a number to convert: 0x3F800000 means
    // 1.0.
    case 2: m_bandCentre = bitsFloat(parametr); break;
    // The pin gives the full width and the member holds half of it, so 0.1 is kept as 0.05, the
    // default.
    case 3: m_halfWidth = bitsFloat(parametr) * 0.5f; break;
    case 4:
        m_comparatorOn = parametr;
        if (!m_bRunning) break;
        if (parametr != 0 && firstFound()) StartCompare(kCompareMs);
        else KillTimer(hwnd(), kCompareTimer);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvCompareCtrl::OnTimer(std::uintptr_t id) {
    if (id == kResolveTimer) {
        ResolveChannels();
    } else if (id == kKeepAliveTimer) {
        if (fluxLive()) {
            for (std::int32_t c : m_channels)
                if (c >= 0) m_flux->Poll(c);
            // Channel 0 is polled even if no name has been found yet, which keeps requests going
            // to the server in that state too.
            m_flux->Poll(0);
        }
    } else if (id == kCompareTimer) {
        if (m_bRunning && firstFound()) ComparePass();
    }
    CKuvBasicOle::OnTimer(id);
}

// Names are matched exactly (case counts); a name the list lacks selects nothing.
void CKuvCompareCtrl::ResolveChannels() {
    const auto& list = channelSetup().requestedChannels;
    const std::vector<QString> names = ChannelNames(m_channelText);
    // With no list or no names a retry has nothing to look up, so the timer stops until a new name
    // or a new run starts it.
    if (list.empty() || names.empty()) {
        KillTimer(hwnd(), kResolveTimer);
        return;
    }
    bool all = true;
    for (int k = 0; k < kChannels; ++k) {
        m_channels[std::size_t(k)] = -1;
        if (std::size_t(k) < names.size())
            m_channels[std::size_t(k)] = PickChannelByName(list, names[std::size_t(k)], NameMatch::Exact).position;
        all = all && m_channels[std::size_t(k)] >= 0;
    }
    // The timer is left running here, so the lookup repeats after 20 ms until all four names are
    // found.
    if (!all) return;
    KillTimer(hwnd(), kResolveTimer);
    if (m_comparatorOn) StartCompare(kCompareMs);
}

void CKuvCompareCtrl::ComparePass() {
    const auto& list = channelSetup().requestedChannels;
    m_blockTime = firstChannelTime();
    // A time that went backwards means the server's clock began anew. With 50 s before and 2 s
    // now, the block is counted from 0 and covers those 2 s.
    if (m_lastTime > m_blockTime) m_lastTime = 0.0;
    if (m_blockTime < 0.0 && !fluxLive()) {
        // The flag limits the message to one; without it each pass would report again, ten times a
        // second.
        if (!m_reportedNoServer && m_flux) ReportFluxEvent(*m_flux, Translate(QStringLiteral("Нет связи с сервером данных")));
        m_reportedNoServer = true;
        return;
    }
    const std::size_t first = std::size_t(m_channels[0]);
    // The position may lie past the end if the list has become shorter; frequency 0 then gives an
    // empty block.
    const double frequency = first < list.size() ? double(list[first].frequency) : 0.0;
    // Channel times fall on samples: the whole samples between them, rounded, so
    // that a difference like 0.0999999 s still counts 100 samples at 1000 Hz.
    const double samples = std::round(frequency * m_blockTime) - std::round(frequency * m_lastTime);
    // Converting NaN or an oversized double to an integer is undefined, so the value is tested and
    // capped first. At 1000 Hz, from 1.0 s to 1.1 s, it is 1100 - 1000 = 100 samples. A longer
    // gain than the limit keeps its newest part, as the block ends at m_blockTime.
    m_blockSize = std::isfinite(samples) && samples > 0.0 ? std::int32_t(std::min(samples, double(kMaxBlock))) : 0;
    if (m_blockSize > 0 && frequency > 0.0) {
        for (int k = 0; k < kChannels; ++k) {
            const std::int32_t channel = m_channels[std::size_t(k)];
            if (channel < 0) continue;
            float* input = m_input[std::size_t(k)].get();
            if (m_flux->GetChannelData(channel, 0, m_blockTime, m_blockSize, input) != 0) continue;
            const float* compared = input;
            if (m_absInput) {
                ippsAbs_32f_I(input, m_blockSize);
                // The sum needs a buffer of its own, because the output is cleared before the
                // input is added. The level is then compared with a sum, not a mean: a steady 0.2
                // counts as about 2.0.
                synchro::TenSampleSum(input, m_smoothed[std::size_t(k)].get(), m_blockSize);
                compared = m_smoothed[std::size_t(k)].get();
            }
            const int j = synchro::FirstAtLeast(compared, m_blockSize, m_bandCentre);
            if (j < 0) continue;
            // Sample j of a block that ends at blockTime.
            const double t = m_blockTime - double(m_blockSize - 1 - j) / frequency;
            SendRefreshData(6 + k, m_sHelpString, floatBits(float(t)), VT_KUV_FLOAT);
        }
    }
    // The next block starts where this one ended, so a sample is not scanned twice.
    m_lastTime = m_blockTime;
}

void CKuvCompareCtrl::SynchroImpulse() {
    if (!firstFound()) return;
    // The time is taken before the pulse is sent, so work done by the pulse's receivers does not
    // delay it. The pulse itself goes out even without a server; the time on pin 6 does not.
    const double t = firstChannelTime();
    SendRefreshData(5, m_sHelpString, 1, VT_KUV_LONG);
    if (!fluxLive() || t < 0.0) {
        if (m_flux) ReportFluxEvent(*m_flux, Translate(QStringLiteral("Нет связи с сервером данных")));
        return;
    }
    SendRefreshData(6, m_sHelpString, floatBits(float(t)), VT_KUV_FLOAT);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = [] {
        kuv::ModuleDefinition d = kuv::componentModule(
            QStringLiteral("KuvSynchro4ch"), "{143692A9-DB45-4AFF-BB29-0829760054C4}",
            kuv::componentClass<kuv::CKuvCompareCtrl>("{3CE17792-2FDD-4143-9C05-E37C52540DBE}",
                                                      QStringLiteral("Kuv.Synchro4ch.1"),
                                                      QStringLiteral("Синхронизатор 4-х канальный"), 1, 0,
                                                      QStringLiteral("KuvSynchro4ch")));
        // The library version is set to 3.0 to match componentVersion(), whose 0x30000 holds 3 in
        // its high word.
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
