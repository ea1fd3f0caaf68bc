// Пиковый обнаружитель: every time value on contact 2 reads the chosen channel
// over a window that starts Delay seconds before that time and lasts Interval
// seconds (only up to the channel time when the window reaches past it), and
// sends the smallest and largest sample with the times at which they occur
// (the earliest of equal ones). The module's poll thread posts each instance a
// tick every 20 ms on which it polls its own data-server control.
#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <DecadeMenu.h>
#include <ModuleThread.h>

#include <kuv/finite.h>
#include <kuv/protocol.h>

#include <cmath>
#include <vector>

namespace kuv {

namespace {
// Bits of m_mask; both together make 3, the default for a value missing from the project.
constexpr std::int32_t kMaskMaximum = 1, kMaskMinimum = 2;
// Samples one search reads at most when the server does not tell its buffer length.
constexpr std::int32_t kMaxBlock = 1 << 22;
} // namespace

// A value on contact 2 runs Search at once, whereas the delay, interval and channel inputs only
// store what the next search will use. They therefore have to arrive before the time they are
// meant for. The poll tick keeps the server control going separately from the searches.
class CKuvPeakCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Covers a window that goes without OnClose; after OnClose, Leave finds m_listed at 0 and does
    // nothing.
    ~CKuvPeakCtrl() override { Leave(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    void OnResetState() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    bool GetMaximum() const { return (m_mask & kMaskMaximum) != 0; }
    void SetMaximum(bool on) {
        m_mask = on ? (m_mask | kMaskMaximum) : (m_mask & ~kMaskMaximum);
        SetModifiedFlag();
    }
    bool GetMinimum() const { return (m_mask & kMaskMinimum) != 0; }
    void SetMinimum(bool on) {
        m_mask = on ? (m_mask | kMaskMinimum) : (m_mask & ~kMaskMinimum);
        SetModifiedFlag();
    }
    float GetDelay() const { return m_delay; }
    // The delay points into the past, so the property turns a positive value into 0. With -2 the
    // window starts two seconds before the received time.
    void SetDelay(float v) {
        m_delay = v > 0 ? 0.0f : v;
        SetModifiedFlag();
    }
    float GetInterval() const { return m_interval; }
    // A negative length becomes 0, and with 0 Search finds less than one sample to read and sends
    // nothing.
    void SetInterval(float v) {
        m_interval = v < 0 ? 0.0f : v;
        SetModifiedFlag();
    }

private:
    void Leave();
    void Search(float time);
    void ShowMenu();

    CDFlux m_server;
    std::int32_t m_channel = 0;
    double m_channelTime = 0;
    std::int32_t m_count = 0;
    std::vector<float> m_block;
    // The results of the last search that succeeded; Search replaces all four together, after its
    // pass over the samples.
    float m_minimum = 0, m_minimumTime = 0;
    float m_maximum = 0, m_maximumTime = 0;
    ResultRefusal m_refusal{QStringLiteral("KuvPeak")};
    // The power of ten by which Search divides the channel frequency: 2 means one hundredth of the
    // full rate.
    std::int32_t m_decade = 0;
    std::int32_t m_mask = 0;
    float m_delay = 0;
    float m_interval = 0;
    double m_time = 0;
    // The handle given to the poll thread, or 0 when not listed. Leave removes this stored handle,
    // so it does not depend on hwnd() still being valid.
    HWND m_listed = 0;
};

// The dispatch ids 1 to 4 are what automation clients call by and have to keep their members.
const DispatchTable& CKuvPeakCtrl::staticDispatchTable() {
    using C = CKuvPeakCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPeak"), {
        property<&C::GetMaximum, &C::SetMaximum>(1, "Maximum").help("Определение максимального пикового значения"),
        property<&C::GetMinimum, &C::SetMinimum>(2, "Minimum").help("Определение минимального пикового значения"),
        property<&C::GetDelay, &C::SetDelay>(3, "Delay")
            .help("Отступ в прошлое для времени начала интервала, с (отрицательное число)"),
        property<&C::GetInterval, &C::SetInterval>(4, "Interval")
            .help("Длительность интервала поиска экстремума, с (положительное число)"),
    });
    return t;
}

int CKuvPeakCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Пиковый обнаружитель");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Имя канала"), 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Время"), QStringLiteral("Время сервера"), 0.0f, 0.4f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Задержка"), QStringLiteral("Задержка поиска пикового значения"), 0.0f, 0.6f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Интервал"), QStringLiteral("Интервал поиска пикового значения"), 0.0f, 0.8f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(5, QStringLiteral("Минимум"), QStringLiteral("На выходе получаем минимальное пиковое значение"), 1.0f,
               0.2f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(6, QStringLiteral("Максимум"), QStringLiteral("На выходе получаем максимальное пиковое значение"), 1.0f,
               0.6f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(7, QStringLiteral("t мин."), QStringLiteral("Время минимального пикового значения"), 1.0f, 0.4f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(8, QStringLiteral("t макс."), QStringLiteral("Время максимального пикового значения"), 1.0f, 0.8f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // The server control is made before the window joins the poll list, so that the ticks find
    // something to poll.
    CreateFluxControl(m_server, hwnd());
    m_listed = hwnd();
    PollWindowsThread::instance().addWindow(m_listed);
    return 0;
}

void CKuvPeakCtrl::Leave() {
    if (!m_listed) return;
    PollWindowsThread::instance().removeWindow(m_listed);
    m_listed = 0;
}

// Disconnects, leaves the poll list and only then destroys the control. A tick that is already
// queued can still arrive afterwards; the isWindow test in windowProc drops it.
void CKuvPeakCtrl::OnClose() {
    if (m_server.isWindow()) m_server.Disconnect();
    Leave();
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

// Both peaks, no delay and a window of 0.1 s. ExchangeOwnProperties names the same values as
// defaults, so the two places have to be changed together.
void CKuvPeakCtrl::OnResetState() {
    CKuvBasicOle::OnResetState();
    m_decade = 0;
    m_mask = kMaskMaximum | kMaskMinimum;
    m_delay = 0.0f;
    m_interval = 0.1f;
}

void CKuvPeakCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Декада"), m_decade, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Обнаружение"), m_mask, std::optional<std::int32_t>(3));
    px.exchange(QStringLiteral("Задержка"), m_delay, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Интервал"), m_interval, std::optional<float>(0.1f));
}

LRESULT CKuvPeakCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_POLL_TICK:
        // Only a tick that carries this window's own handle is taken, and only the selected
        // channel is polled.
        if (w == WPARAM(hwnd()) && m_server.isWindow()) m_server.Poll(m_channel);
        return 0;
    case WM_KUV_SHOW_SETTINGS:
        ShowMenu();
        return 1;
    case WM_COMMAND:
        // The test is whether a decade was found, not its value, so decade 0 is accepted too.
        // Commands that are no decade go on to the base class.
        if (const auto decade = analyzers::DecadeOfCommand(LOWORD(w))) {
            m_decade = *decade;
            return 0;
        }
        break;
    default: break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// Opens the menu at the component's lower left corner in screen coordinates. With the page at
// (100, 50) and the component at (20, 30) with height 40, that is (120, 120). The choice comes
// back to windowProc as WM_COMMAND.
void CKuvPeakCtrl::ShowMenu() {
    const float f = m_server.GetChannelFrequency(m_channel);
    const Menu menu = analyzers::DecadeMenu(f, m_decade, QStringLiteral("кГц"), QStringLiteral("Гц"));
    QRect page;
    GetWindowRect(m_hParentWnd, &page);
    analyzers::ShowDecadeMenu(menu, hwnd(), page.left() + m_nLeft, page.top() + m_nTop + m_nHeight);
}

// Reads the window that belongs to the given time and sends its extremes. Time 10, delay -2 and
// interval 1 give the window from 8 to 9. If the channel has only reached 8.5, the span shrinks to
// 0.5 and the end moves to 8.5. Every early return leaves the outputs without a new value.
void CKuvPeakCtrl::Search(float time) {
    m_time = double(time);
    m_channelTime = m_server.GetChannelTime(m_channel);
    m_block.clear();
    m_count = 0;
    // Without a server or a rate there is nothing to read (its -101 answers would make a block).
    if (!m_server.isWindow()) return;
    const float frequency = m_server.GetChannelFrequency(m_channel);
    // Written as a negation so that NaN is stopped along with zero and negative answers.
    if (!(frequency > 0)) return;

    double start = double(m_delay) + m_time;
    const double windowEnd = double(m_delay) + m_time + double(m_interval);
    double span = double(m_interval), end = windowEnd;
    if (m_channelTime <= windowEnd) {
        // Negative when the channel has not yet reached the start of the window; the test for at
        // least one sample below then ends the search.
        span = m_channelTime - m_time - double(m_delay);
        end = m_channelTime;
    }
    // A frequency of 10000 with decade 2 gives 100 samples per second, so a span of one second
    // asks for 100 samples.
    const double rate = double(frequency) / std::pow(10.0, double(m_decade));
    const double wanted = rate * span;
    if (!(wanted >= 1.0)) return;
    // No more than the server keeps: a longer window is cut to its newest part.
    std::int32_t limit = m_server.GetBufferLength(m_decade);
    // Also caps a longer buffer, so one search allocates at most kMaxBlock floats.
    if (limit <= 0 || limit > kMaxBlock) limit = kMaxBlock;
    // The added 1 matches the truncation in the other branch: a wanted count of 1000.7 with a
    // limit of 1000 is cut to 1000 there. With 1500 wanted at 100 per second, this branch keeps
    // 1000 samples, makes the span 10 and moves the start to 10 seconds before the end.
    if (wanted >= double(limit) + 1.0) {
        m_count = limit;
        span = double(limit) / rate;
        start = end - span;
    } else {
        m_count = std::int32_t(wanted);
    }
    m_block.assign(std::size_t(m_count), 0.0f);
    // The server is given the end of the window and a count, not a start, so end has to be the
    // shortened one when the channel time cuts the window.
    const std::int32_t status = m_server.GetChannelData(m_channel, m_decade, end, m_count, m_block.data());
    if (status != flux::FLUX_OK) {
        // Nothing trustworthy was read: nothing is sent and the last results stand.
        m_block.clear();
        m_count = 0;
        return;
    }

    // Non-finite samples take no part; a window without a finite one gives nothing.
    std::int32_t first = 0;
    while (first < m_count && !std::isfinite(m_block[std::size_t(first)])) ++first;
    if (first == m_count) {
        m_refusal.refuse(GetCaption(), NonFiniteReason());
        return;
    }
    m_refusal.accept(GetCaption());
    const float fspan = float(span), fcount = float(m_count);
    // Sample i lies at start + i * span / count: with start 8, span 1 and 100 samples, sample 25
    // is at 8.25.
    const float firstTime = float(start + double(float(first) * fspan / fcount));
    // Both extremes begin with the first finite sample, so the comparisons below work on finite
    // numbers, and a constant window gives the same value and time for both.
    float maximum = m_block[std::size_t(first)], minimum = maximum;
    float maximumTime = firstTime, minimumTime = firstTime;
    for (std::int32_t i = first; i < m_count; ++i) {
        const float v = m_block[std::size_t(i)];
        if (!std::isfinite(v)) continue;
        if (v > maximum) {
            maximum = v;
            maximumTime = float(start + double(float(i) * fspan / fcount));
        }
        if (v < minimum) {
            minimum = v;
            minimumTime = float(start + double(float(i) * fspan / fcount));
        }
    }
    m_maximum = maximum;
    m_maximumTime = maximumTime;
    m_minimum = minimum;
    m_minimumTime = minimumTime;
    // The mask governs only the sending; both extremes are found and stored whatever it says.
    if (m_mask & kMaskMinimum) {
        SendFloat(5, m_minimum);
        SendFloat(7, m_minimumTime);
    }
    if (m_mask & kMaskMaximum) {
        SendFloat(6, m_maximum);
        SendFloat(8, m_maximumTime);
    }
}

std::int32_t CKuvPeakCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
        // This parameter value leaves the channel as it is, but the call still reaches the base
        // class.
        if (parametr == 0xFFFF) break;
        SelectChannelsByName(helpString, 0);
        // A name that is not found among the requested channels keeps the previous m_channel.
        if (const PickedChannel picked = PickChannel(channelSetup().requestedChannels, helpString); picked.found())
            m_channel = picked.position;
        break;
    // The contact carries a float as the bits of a 32-bit integer, so 1.0 arrives as 0x3F800000;
    // an ordinary conversion would give a wrong number.
    case 2: Search(bitsFloat(parametr)); break;
    case 3: m_delay = bitsFloat(parametr); break;
    case 4: m_interval = bitsFloat(parametr); break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, on the first call, and shared by all later ones; the library version is filled
    // in before the definition becomes visible.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvPeak"), "{24BC5B16-E230-49DF-8227-A6AC55078ED9}",
            ::kuv::componentClass<kuv::CKuvPeakCtrl>("{BF75C1E1-B803-4188-A761-3EC1EB882ECF}",
                                                     QStringLiteral("Kuv.Peak.1"),
                                                     QStringLiteral("Пиковый обнаружитель"), 1, 0,
                                                     QStringLiteral("KuvPeak")));
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
