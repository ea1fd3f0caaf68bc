// Диапазон значений: reads one data-server channel over an interval that ends
// at a given server time, at the channel's rate divided by 10^decade, and sends
// the samples (Y) and, when that output is linked, their times (X). The block
// reads through its own hidden data-server control; the module's poll thread
// posts each block a message every 20 ms on which it polls that control.
#include <ComponentModule.h>
#include <ServerPoll.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

constexpr UINT WM_KUV_SERVER_POLL = 2024;   // wParam: the window it is meant for
constexpr std::int32_t kDecades = 5;
constexpr std::int32_t kNoChannel = 0xFFFF; // the value word that comes with "no channel"

// Posts WM_KUV_SERVER_POLL to every live block, at most once per 20 ms of steady time.
void postPolls(const std::vector<PollEntry>& entries, std::uint64_t& lastPost) {
    const std::uint64_t now = tickCount64();
    if (now - lastPost <= ModulePollList::kPeriodMs) return;
    lastPost = now;
    for (const PollEntry& e : entries)
        if (IsWindow(e.owner)) PostMessage(e.owner, WM_KUV_SERVER_POLL, WPARAM(e.owner), 0);
}

ModulePollList& pollList() {
    static ModulePollList list("kuv-timepoll", &postPolls);
    return list;
}

// x[i] = start + i * step, in double, stored as float; in runs of 8, which the compiler vectorizes.
void FillTimes(float* __restrict x, std::int32_t n, double start, double step) {
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::int32_t k = 0; k < 8; ++k) x[i + k] = float(start + double(i + k) * step);
    for (; i < n; ++i) x[i] = float(start + double(i) * step);
}

} // namespace

class CKuvTimeArrayCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvTimeArrayCtrl() override {
        if (m_bPolled) pollList().remove(m_pollOwner);
    }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void ApplyChannels() override;

    float GetInterval() const { return m_fInterval; }
    void SetInterval(float v) {
        m_fInterval = v;
        SetModifiedFlag();
    }
    QString GetFreqRange() { return FrequencyTexts().value(m_nDecade); }
    void SetFreqRange(const QString& text) {
        const qsizetype i = FrequencyTexts().indexOf(text);
        m_nDecade = i >= 0 ? std::int32_t(i) : 0;
        SetModifiedFlag();
    }

private:
    // "%.3f" of the first channel's frequency divided by 1, 10, ... 10000.
    QStringList FrequencyTexts();
    void Resolve();
    void ReadBlock(double end);

    float m_fInterval = 0.0f;
    std::int32_t m_nDecade = 0;
    QString m_sName;                       // the channel name last received
    std::int32_t m_nChannel = -1;          // position in the pushed channel list, -1 when none
    double m_dRequested = 0.0;
    std::int32_t m_nCount = KUV_MAX_ARRAY; // samples of the last read
    float* m_pY = nullptr;
    float* m_pX = nullptr;
    std::int32_t m_nYIndex = -1, m_nXIndex = -1;
    CDFlux m_flux;
    HWND m_pollOwner = 0;
    bool m_bPolled = false;
};

const DispatchTable& CKuvTimeArrayCtrl::staticDispatchTable() {
    using C = CKuvTimeArrayCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTimeArray"), {
        property<&C::GetInterval, &C::SetInterval>(1, "Interval").help("Временной интервал, с"),
        property<&C::GetFreqRange, &C::SetFreqRange>(2, "FreqRange").help("Частотный диапазон, Гц"),
    });
    return t;
}

int CKuvTimeArrayCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Диапазон значений");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Имя канала"), 0.0f, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Время(c)"), QStringLiteral("Время сервера"), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Диап (c)"), QStringLiteral("Значение диапазона"), 0.0f, 0.75f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("{ Y }"), QStringLiteral("На выходе получаем диапазон значений"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_PARRAY, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("{ X }"), QStringLiteral("Размерность массива"), 1.0f, 2.0f / 3.0f, CONTACT_OUTPUT,
               OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    CreateFluxControl(m_flux, hwnd());
    m_pY = AllocSharedBuffer(&m_nYIndex);
    m_pX = AllocSharedBuffer(&m_nXIndex);
    m_pollOwner = hwnd();
    pollList().add(m_pollOwner, &m_flux);
    m_bPolled = true;
    AddPropertyManagerContact();
    return 0;
}

void CKuvTimeArrayCtrl::OnClose() {
    if (m_flux.isWindow()) m_flux.Disconnect();
    if (m_bPolled) {
        pollList().remove(m_pollOwner);
        m_bPolled = false;
    }
    m_flux.DestroyControl();
    CKuvBasicOle::OnClose();
}

void CKuvTimeArrayCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000)) px.exchange(QStringLiteral("Значение диапазона"), m_fInterval, std::optional<float>(1.0f));
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Декада"), m_nDecade, std::optional<std::int32_t>(0));
        m_nDecade = std::clamp(m_nDecade, 0, kDecades - 1);   // a stored decade has an entry in the list
    }
}

LRESULT CKuvTimeArrayCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SERVER_POLL) {
        if (w == WPARAM(hwnd()) && m_flux.isWindow()) m_flux.Poll(m_nChannel >= 0 ? m_nChannel : 0);
        return 0;
    }
    if (msg == WM_KUV_SHOW_SETTINGS) return 1;
    return CKuvBasicOle::windowProc(msg, w, l);
}

QStringList CKuvTimeArrayCtrl::FrequencyTexts() {
    const double f = m_flux.GetChannelFrequency(0);
    QStringList list;
    double divisor = 1.0;
    for (std::int32_t d = 0; d < kDecades; ++d, divisor *= 10.0) list.push_back(csprintf("%.3f", f / divisor));
    return list;
}

void CKuvTimeArrayCtrl::Resolve() {
    const std::vector<SelectedChannel>& wanted = selectedChannels();
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    if (wanted.empty() || list.empty()) return;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == wanted.front().name) m_nChannel = std::int32_t(i);   // the last one wins
}

void CKuvTimeArrayCtrl::ApplyChannels() {
    SelectChannelsByName(m_sName, 0);
    Resolve();
    CKuvBasicOle::ApplyChannels();
}

void CKuvTimeArrayCtrl::ReadBlock(double end) {
    const double f = m_flux.GetChannelFrequency(m_nChannel);
    if (!(f > 0)) return;   // no frequency (no control, a gone server, no channel): no read
    const double step = std::pow(10.0, m_nDecade) / double(f);   // seconds between samples
    const double wanted = std::trunc(double(m_fInterval) * double(f) / std::pow(10.0, m_nDecade));
    // A count of 0 or below (an interval of 0 or below) sends an empty array.
    const bool cut = wanted > double(KUV_MAX_ARRAY);
    const std::int32_t n = !(wanted > 0) ? 0 : cut ? KUV_MAX_ARRAY : std::int32_t(wanted);
    m_nCount = n;
    if (n > 0) {
        if (!m_flux.isWindow()) return;
        const std::int32_t status = m_flux.GetChannelData(m_nChannel, m_nDecade, end, n, m_pY);
        // Only a delivered block goes out (with NaN where the oldest samples had no data).
        if (status != flux::FLUX_OK && status != flux::FLUX_PARTIAL) return;
    }
    SendRefreshData2(4, m_sHelpString, m_pY, n);
    const bool xLinked =
        std::any_of(m_contacts.begin(), m_contacts.end(), [](const ContactPin& c) { return c.number == 5 && c.linked; });
    if (xLinked) {
        // A block cut to the buffer starts where its first sample lies, not at the interval's start.
        const double start = cut ? end - double(n) * step : end - double(m_fInterval);
        FillTimes(m_pX, n, start, step);
        SendRefreshData2(5, m_sHelpString, m_pX, n);
    }
}

std::int32_t CKuvTimeArrayCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        m_nChannel = -1;
        if (parametr != kNoChannel) {
            m_sName = helpString;
            SelectChannelsByName(m_sName, 0);
            Resolve();
        } else {
            m_sName.clear();   // cleared for good: a later channel push does not bring it back
        }
    } else if (pinNum == 2) {
        if (m_bRunning && m_nChannel >= 0) {
            m_dRequested = double(bitsFloat(parametr));
            if (m_nChannel < std::int32_t(channelSetup().requestedChannels.size())) {
                const double now = m_flux.GetChannelTime(m_nChannel);
                ReadBlock(m_dRequested <= now ? m_dRequested : m_flux.GetChannelTime(m_nChannel));
            }
        }
    } else if (pinNum == 3) {
        m_fInterval = bitsFloat(parametr);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTimeArrayCtrl, "KuvTimeArray", "{71CD723B-4F99-4C9E-881D-1952A51343F8}",
                     "{F9E915F5-2E27-4F59-A4BA-35E194D663E7}", "Kuv.TimeArray.1", "Диапазон значений", 1, 0)
