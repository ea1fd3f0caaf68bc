// Синхронизатор: watches one data-server channel against a band (centre plus and
// minus a half-width) and sends an impulse each time the signal leaves the band
// upwards (1 on contact 5) or downwards (0), with the time of that front on
// contact 6. On each tick of the module's poll thread it reads what the channel
// gained since the last pass. After an impulse an optional dead time runs on a
// window timer; fronts in it are not sent but still move the band state.
#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <DecadeMenu.h>
#include <ModuleThread.h>

#include <kuv/protocol.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kuv {

namespace {
// Sent to the component's own window to end the dead time. The handler compares wParam with
// hwnd(), so StartDeadTime and OnTimer both pass the window handle there.
constexpr UINT WM_KUV_INSENSITIVITY_END = WM_USER + 1001;
constexpr std::uintptr_t kInsensitivityTimer = 1;
// Samples one pass reads at most when the server does not tell its buffer length.
constexpr std::int32_t kMaxBlock = 1 << 22;
// The longest dead time a window timer takes, ms.
constexpr double kMaxDeadMs = 2147483647.0;
// The values double as indexes into the first three entries of m_words, so the order here must
// match W_RISING, W_FALLING and W_BOTH. An impulse carries 1 or 0 instead, not these values.
enum Front : std::int32_t { RISING = 0, FALLING = 1, BOTH = 2 };
enum Word { W_RISING, W_FALLING, W_BOTH, W_KHZ, W_HZ };
} // namespace

class CKuvCompareCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvCompareCtrl() override { Leave(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT OnRemoveLink(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    void SynchroImpulse();
    float GetLevel() const { return m_centre; }
    // A new centre or half-width applies from the next pass. The band state is kept, so the next
    // sample outside the opposite limit of the new band can fire a front.
    void SetLevel(float v) { m_centre = v; SetModifiedFlag(); }
    float GetLevelWidth() const { return m_halfWidth; }
    void SetLevelWidth(float v) { m_halfWidth = v; SetModifiedFlag(); }
    // A value outside the three known ones reads as the rising word, which also keeps the index
    // inside m_words.
    QString GetFrontType() const {
        const std::int32_t t = m_frontType >= RISING && m_frontType <= BOTH ? m_frontType : RISING;
        return m_words[std::size_t(t)];
    }
    // Compares with the translated words that OnCreateComponent stores. Text that matches neither
    // the falling nor the both word selects RISING.
    void SetFrontType(const QString& text) {
        m_frontType = text == m_words[W_FALLING] ? FALLING : text == m_words[W_BOTH] ? BOTH : RISING;
        SetModifiedFlag();
    }
    bool GetActive() const { return m_active != 0; }
    // The flag is kept as a long, and any nonzero value means on: this setter stores -1, the
    // default is 1, and contact 4 stores whatever it receives. Switching on during a run rearms,
    // so the signal that passed while the component was off is not searched for fronts.
    void SetActive(bool on) {
        m_active = on ? -1 : 0;
        if (m_bRunning && on) Rearm();
        SetModifiedFlag();
    }
    bool GetModule() const { return m_absolute != 0; }
    void SetModule(bool on) { m_absolute = on ? -1 : 0; SetModifiedFlag(); }
    bool GetUnsensetivity() const { return m_insensitivity != 0; }
    void SetUnsensetivity(bool on) { m_insensitivity = on ? -1 : 0; SetModifiedFlag(); }
    float GetUnsensetivityTime() const { return m_insensitivityTime; }
    void SetUnsensetivityTime(float v) { m_insensitivityTime = v; SetModifiedFlag(); }

private:
    void Leave();
    double ChannelTime() { return m_server.GetChannelTime(m_channel); }
    // Starts detection afresh from the present channel time. The next block that holds data only
    // sets the band state from its first sample, so a signal already above the band at that moment
    // sends no impulse.
    void Rearm() {
        m_firstBlock = true;
        m_lastTime = ChannelTime();
    }
    void DetectFronts();
    void Impulse(std::int32_t front, double time);
    void StartDeadTime();
    void ShowMenu();

    std::int32_t m_channel = 0;
    QString m_channelName;
    double m_channelTime = 0;
    double m_lastTime = 0;
    std::vector<float> m_block;
    bool m_firstBlock = true;
    float m_centre = 0;
    // Half the width of the band. Contact 3 delivers the full width and RefreshData halves it,
    // while the LevelWidth property and the saved settings carry this half as it is.
    float m_halfWidth = 0.05f;
    std::int32_t m_frontType = RISING;
    // 1 after the signal rose above the upper limit, 0 after it fell below the lower one. Samples
    // between the limits leave it alone, so noise inside the band makes no fronts.
    std::int32_t m_bandState = 0;
    std::int32_t m_active = 1;
    double m_frontTime = 0;
    CDFlux m_server;
    std::int32_t m_absolute = 0;
    std::int32_t m_insensitivity = 0;
    float m_insensitivityTime = 0;
    // True from an impulse until WM_KUV_INSENSITIVITY_END arrives. It holds impulses back only
    // while m_insensitivity is on.
    bool m_insensitive = false;
    // Power of ten by which the channel's rate is divided: 0 reads the full rate, 1 a tenth of it,
    // 2 a hundredth. It is picked from the menu and passed to the server with each read.
    std::int32_t m_decade = 0;
    std::array<QString, 5> m_words{QStringLiteral("Восходящий"), QStringLiteral("Нисходящий"), QStringLiteral("Оба"),
                                   QStringLiteral("кГц"), QStringLiteral("Гц")};
    // The window handle registered with the poll thread, or 0. Leave works from this copy, so the
    // destructor does not depend on hwnd() still returning the handle.
    HWND m_listed = 0;
};

const DispatchTable& CKuvCompareCtrl::staticDispatchTable() {
    using C = CKuvCompareCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCompare"), {
        method<&C::SynchroImpulse>(1, "SynchroImpulse").help("Синхроимпульс"),
        property<&C::GetLevel, &C::SetLevel>(2, "Level").help("Уровень синхронизации"),
        property<&C::GetLevelWidth, &C::SetLevelWidth>(3, "LevelWidth").help("Ширина уровня синхронизации"),
        property<&C::GetFrontType, &C::SetFrontType>(4, "FrontType")
            .help("Тип фронта синхронизации:Восходящий;Нисходящий;Оба;"),
        property<&C::GetActive, &C::SetActive>(5, "Active").help("Состояние"),
        property<&C::GetModule, &C::SetModule>(6, "Module").help("Обработка данных по модулю"),
        property<&C::GetUnsensetivity, &C::SetUnsensetivity>(7, "Unsensetivity")
            .help("Отсутствие чувствительности в течение определенного времени после срабатывания"),
        property<&C::GetUnsensetivityTime, &C::SetUnsensetivityTime>(8, "UnsensetivityTime")
            .help("Время отсутствия чувствительности после срабатывания, с"),
    });
    return t;
}

int CKuvCompareCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Синхронизатор");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Имя канала"), 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Ц.полосы"), QStringLiteral("Центральное значение полосы"), 0.0f, 0.4f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Ш.полосы"), QStringLiteral("Ширина полосы"), 0.0f, 0.6f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение синхронизатора"), 0.0f, 0.8f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(5, QStringLiteral("Синхро"), QStringLiteral("Импульс синхронизации"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddContact(6, QStringLiteral("Время"), QStringLiteral("Время импульса синхронизации, с"), 1.0f, 2.0f / 3.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // The words are replaced by their translations once, here. GetFrontType and SetFrontType then
    // speak the translated language, and ShowMenu uses the translated units.
    for (QString& w : m_words) w = Translate(w);
    m_frontType = RISING;
    CreateFluxControl(m_server, hwnd());
    m_listed = hwnd();
    PollWindowsThread::instance().addWindow(m_listed);
    return 0;
}

// May be called repeatedly: OnClose and the destructor both do so, and the cleared handle turns
// the second call into nothing.
void CKuvCompareCtrl::Leave() {
    if (!m_listed) return;
    PollWindowsThread::instance().removeWindow(m_listed);
    m_listed = 0;
}

void CKuvCompareCtrl::OnClose() {
    if (m_server.isWindow()) m_server.Disconnect();
    // The window leaves the poll list before the server control is destroyed, so the thread stops
    // addressing a component that is being taken down.
    Leave();
    KillTimer(hwnd(), kInsensitivityTimer);
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

void CKuvCompareCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Each group is exchanged only when versionsReach accepts the version that introduced it. A
    // new setting needs a group of its own with a higher number, or older saved data would be read
    // with fields it does not hold.
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Центральное значение полосы"), m_centre, std::optional<float>(0.0f));
        px.exchange(QStringLiteral("Ширина полосы"), m_halfWidth, std::optional<float>(0.05f));
        px.exchange(QStringLiteral("Состояние"), m_active, std::optional<std::int32_t>(1));
    }
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Обработка данных по модулю"), m_absolute, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Отсутствие чувствительности в течение определенного времени после срабатывания"),
                    m_insensitivity, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Время нечувствительности после срабатывания"), m_insensitivityTime,
                    std::optional<float>(0.0f));
    }
    if (versionsReach(0x10002)) px.exchange(QStringLiteral("Декада"), m_decade, std::optional<std::int32_t>(0));
}

LRESULT CKuvCompareCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Runs after the base call, because m_bRunning is tested as that call leaves it. Timer and
    // flag are reset on both start and stop, so a dead time from one run cannot mute the next.
    if (m_bRunning && m_active) Rearm();
    KillTimer(hwnd(), kInsensitivityTimer);
    m_insensitive = false;
    return 0;
}

LRESULT CKuvCompareCtrl::OnRemoveLink(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRemoveLink(w, l);
    // Contact 4 is the fourth one added, hence index 3. Once its link is gone nothing would switch
    // the component on again from outside, so it returns to the active state.
    if (m_contacts.size() >= 4 && !m_contacts[3].linked) m_active = 1;
    return 0;
}

LRESULT CKuvCompareCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_POLL_TICK:
        // Ticks meant for another window are ignored. Polling the server goes on outside a run
        // too; only the search for fronts needs a run, the active flag and a chosen channel.
        if (w != WPARAM(hwnd())) return 0;
        if (m_server.isWindow()) m_server.Poll(m_channel);
        if (m_bRunning && m_active && !m_channelName.isEmpty()) DetectFronts();
        return 0;
    case WM_KUV_INSENSITIVITY_END:
        if (w == WPARAM(hwnd())) m_insensitive = false;
        return 0;
    case WM_KUV_SHOW_SETTINGS:
        ShowMenu();
        return 1;
    case WM_COMMAND:
        if (const auto decade = analyzers::DecadeOfCommand(LOWORD(w))) {
            m_decade = *decade;
            return 0;
        }
        break;
    default: break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvCompareCtrl::ShowMenu() {
    const float f = m_server.GetChannelFrequency(m_channel);
    const Menu menu = analyzers::DecadeMenu(f, m_decade, m_words[W_KHZ], m_words[W_HZ]);
    QRect page;
    GetWindowRect(m_hParentWnd, &page);
    analyzers::ShowDecadeMenu(menu, hwnd(), page.left() + m_nLeft, page.top() + m_nTop + m_nHeight);
}

void CKuvCompareCtrl::Impulse(std::int32_t front, double time) {
    SendLong(5, front);
    SendFloat(6, float(time));
}

// A manual impulse: it reports 1 with the present channel time, whatever the band state, the
// active flag or a dead time say, and starts no dead time itself.
void CKuvCompareCtrl::SynchroImpulse() { Impulse(1, ChannelTime()); }

// One timer per component: the dead time of the newest impulse.
void CKuvCompareCtrl::StartDeadTime() {
    m_insensitive = true;
    // A non-finite time counts as zero, and the clamp keeps the conversion to UINT in range. 0.25
    // s gives 250 ms; 0.0005 s gives 0.5, which truncates to 0 and takes the branch without a
    // timer.
    const double ms = std::clamp(std::isfinite(m_insensitivityTime) ? double(m_insensitivityTime) * 1000.0 : 0.0, 0.0,
                                 kMaxDeadMs);
    KillTimer(hwnd(), kInsensitivityTimer);
    if (UINT(ms) == 0) {
        // Even a zero dead time ends through a posted message and not at once, so the flag is
        // still set for the remaining samples of the block that caused the impulse.
        PostMessage(hwnd(), WM_KUV_INSENSITIVITY_END, WPARAM(hwnd()), 0);
        return;
    }
    SetTimer(hwnd(), kInsensitivityTimer, UINT(ms));
}

void CKuvCompareCtrl::OnTimer(std::uintptr_t id) {
    if (id != kInsensitivityTimer) {
        CKuvBasicOle::OnTimer(id);
        return;
    }
    // Window timers repeat until killed, and the dead time has to end once per impulse.
    KillTimer(hwnd(), kInsensitivityTimer);
    PostMessage(hwnd(), WM_KUV_INSENSITIVITY_END, WPARAM(hwnd()), 0);
}

void CKuvCompareCtrl::DetectFronts() {
    m_channelTime = ChannelTime();
    // The channel time can lie behind the last pass, for example when the channel's clock began
    // again. Reading then starts from zero, and the limit below cuts the block to its newest part.
    if (m_lastTime > m_channelTime) m_lastTime = 0;
    std::int32_t count = 0;
    double first = m_lastTime;
    const auto& list = channelSetup().requestedChannels;
    if (m_channel >= 0 && std::size_t(m_channel) < list.size()) {
        // At 10000 Hz and decade 1 the rate is 1000 samples per second, so 0.5 s since the last
        // pass asks for 500 samples. With a limit of 200 the block holds the newest 200 and begins
        // 0.2 s before the present channel time.
        const double rate = double(list[std::size_t(m_channel)].frequency) / std::pow(10.0, double(m_decade));
        const double wanted = rate * (m_channelTime - m_lastTime);
        // No more than the server keeps: after a long gap only the newest part is read.
        std::int32_t limit = m_server.GetBufferLength(m_decade);
        if (limit <= 0 || limit > kMaxBlock) limit = kMaxBlock;
        // The rate cannot be zero in this branch, since the wanted count is positive. Below limit
        // + 1 the truncated count is at most the limit, so the cast to 32 bits holds.
        if (wanted >= double(limit) + 1.0) {
            count = limit;
            first = m_channelTime - double(limit) / rate;
        } else if (wanted >= 1.0) {
            count = std::int32_t(wanted);
        }
    }
    if (count > 0) {
        m_block.assign(std::size_t(count), 0.0f);
        const std::int32_t status = m_server.GetChannelData(m_channel, m_decade, m_channelTime, count, m_block.data());
        // A read that delivered nothing is skipped (a partial one has NaN where data was missing).
        if (status != flux::FLUX_OK && status != flux::FLUX_PARTIAL) m_block.clear();
    }
    const bool absolute = m_absolute != 0, deadTime = m_insensitivity != 0;
    const float upper = m_centre + m_halfWidth, lower = m_centre - m_halfWidth;
    if (!m_block.empty() && m_firstBlock) {
        // The first sample after Rearm sets the starting state without an impulse. Inside or below
        // the band gives 0, so from there a rise fires but a fall first needs a rise before it.
        float v = m_block[0];
        if (absolute) v = std::fabs(v);
        m_bandState = v > upper ? 1 : 0;
        m_firstBlock = false;
    }
    const double span = m_channelTime - first;
    for (std::size_t i = 0; i < m_block.size(); ++i) {
        float v = m_block[i];
        if (!std::isfinite(v)) continue;
        if (absolute) v = std::fabs(v);
        // The two limits act as hysteresis. With centre 1 and half-width 0.5, the samples 0, 2, 1,
        // 0.4 starting from state 0 give a rise at 2 (above 1.5), nothing at 1, and a fall at 0.4
        // (below 0.5). A sample equal to a limit changes nothing.
        if (m_bandState == 1 && v < lower) {
            m_bandState = 0;
            // Samples are spread evenly over the block: one that starts at 10.0 s, ends at 10.5 s
            // and holds 500 samples puts sample 100 at 10.1 s.
            m_frontTime = first + span * double(i) / double(count);
            // State and front time are already updated here, so a front of the unselected type, or
            // one inside the dead time, is still followed and the next opposite front is
            // recognised.
            if ((m_frontType == FALLING || m_frontType == BOTH) && (!deadTime || !m_insensitive)) {
                Impulse(0, m_frontTime);
                if (deadTime) StartDeadTime();
            }
        }
        if (m_bandState == 0 && v > upper) {
            m_bandState = 1;
            m_frontTime = first + span * double(i) / double(count);
            if ((m_frontType == RISING || m_frontType == BOTH) && (!deadTime || !m_insensitive)) {
                Impulse(1, m_frontTime);
                if (deadTime) StartDeadTime();
            }
        }
    }
    m_block.clear();
    m_lastTime = m_channelTime;
}

std::int32_t CKuvCompareCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
        // The names are requested first, because the search below looks in the list of requested
        // channels. An empty name stops detection in windowProc, while a name that is not found
        // leaves the previous channel in use.
        SelectChannelsByName(helpString, 0);
        if (ChannelNames(helpString).empty()) {
            m_channelName.clear();
        } else if (const PickedChannel picked = PickChannel(channelSetup().requestedChannels, helpString);
                   picked.found()) {
            m_channel = picked.position;
            m_channelName = picked.name;
        }
        break;
    case 2: m_centre = bitsFloat(parametr); break;
    case 3: m_halfWidth = bitsFloat(parametr) * 0.5f; break;
    case 4:
        // A repeated value is ignored. Rearming on each repeat would move the start time forward
        // and drop the samples gathered since the last pass.
        if (parametr == m_active) break;
        m_active = parametr;
        if (m_bRunning && parametr != 0) Rearm();
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvCompare"), "{036A9A44-9A3F-4875-B97C-DF030CCBAE87}",
            ::kuv::componentClass<kuv::CKuvCompareCtrl>("{405D3437-F41F-415F-AFC9-107617CEE574}",
                                                        QStringLiteral("Kuv.Synchro.1"),
                                                        QStringLiteral("Синхронизатор"), 1, 0,
                                                        QStringLiteral("KuvCompare")));
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
