// Дисбаланс: the imbalance of a rotor from a tachometer channel (one pulse a
// revolution) and an accelerometer channel. Every averaging period it finds the
// marks in the tachometer window, integrates the acceleration twice, resamples
// each revolution to P points, averages them and sends the rotation speed, the
// imbalance (MultiFactor x FreqBalance^DegreFactor x the displacement amplitude)
// and the angles of the maximum and minimum of the first harmonic. It reads its
// own data-server control a step of 0.1 s at a time on a 20 ms window timer.
#include "ImBalanceMath.h"

#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <IirFiltr.h>
#include <ShiftBuffer.h>

#include <kuv/events.h>
#include <kuv/protocol.h>

#include <QLocale>
#include <QPainter>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace kuv {

namespace {
constexpr std::uintptr_t kReadTimer = 1;
constexpr int kFluxId = 1700;
// Index 0 is the tachometer throughout, and loops over the accelerometers start at 1.
constexpr int kChannels = 2;                 // tachometer, one accelerometer
// A start is refused outside these (window samples, points per revolution).
constexpr int kMaxWindow = 1 << 24;
constexpr int kMinPoints = 4;
constexpr int kMaxPoints = 1 << 20;
} // namespace

// Start, Stop and the read timer form one cycle: Start checks the channels and sizes everything,
// each timer message lets Tick read at most one step, and Calculate runs once enough steps have
// come in. Channel changes and failures go back through Stop, so buffers and tables are resized
// only by Start.
class CKuvImBalanceCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // Initialises the Intel IPP library before anything in the component can use it.
    CKuvImBalanceCtrl() { ippInit(); }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void DrawInBuffer(Address image) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetTimeAverage() const { return QString::asprintf("%.1f", m_timeAverage); }
    void SetTimeAverage(const QString& text) {
        bool ok = false;
        double v = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok) v = 0;
        // Rounds down to whole tenths of a second, because data are read in steps of 0.1 s: 0.25
        // becomes 0.2. Unreadable text counts as 0 and ends up at the minimum of 0.1.
        m_timeAverage = v > 0.1 ? std::trunc(v / 0.1) * 0.1 : 0.1;
        SetModifiedFlag();
    }
    // The property speaks revolutions per minute and the field holds hertz, so the default of 200
    // Hz reads as 12000.
    float GetFreqBalance() const { return m_freqBalance * 60.0f; }
    void SetFreqBalance(float rpm) {
        // Zero and negative speeds are ignored, which keeps the division by m_freqBalance in Start
        // valid.
        if (rpm > 0) m_freqBalance = rpm / 60.0f;
        SetModifiedFlag();
    }
    std::int32_t GetActivate() const { return m_activate ? 1 : 0; }
    void SetActivate(std::int32_t v) { m_activate = v != 0; SetModifiedFlag(); }
    float GetMultiFactor() const { return m_multiFactor; }
    void SetMultiFactor(float v) { m_multiFactor = v; SetModifiedFlag(); }
    float GetDegreFactor() const { return m_degreFactor; }
    void SetDegreFactor(float v) { m_degreFactor = v; SetModifiedFlag(); }

private:
    void Start();
    void Stop();
    void FailureStop(const QString& why);
    void Tick();
    void Calculate();
    void SendResults();
    void ResolveChannels();
    void OnChannelsChanged(double) { ResolveChannels(); }
    // The read position goes back to zero, so Tick waits for the channel times to pass zero and
    // reads on from there.
    void OnServerState(double) { m_readTime = 0; }
    void OnRestart(double state) { if (state != 0) m_readTime = 0; }
    void OnServerTime(double seconds) { m_readTime = seconds; }
    void BuildTables();

    CDFlux m_server;
    std::array<CShiftBuffer<float>, kChannels> m_buffers;
    CIirFiltrSimple m_filter;
    bool m_activate = true;
    bool m_running = false;
    bool m_failed = false;           // stopped by a read failure; the next channel list may restart
    // The channels being read, copied from m_requested by Start. Requests can change during a
    // measurement without disturbing it until Start runs again.
    std::array<std::int32_t, kChannels> m_used{-1, -1};
    // Positions in the server's channel list, -1 for none. Positions shift when the list changes,
    // which is why the identifiers are kept beside them for ResolveChannels.
    std::array<std::int32_t, kChannels> m_requested{-1, -1};
    std::array<std::int32_t, kChannels> m_ids{0, 0};
    int m_count = kChannels;
    int m_blockCounter = 0;
    float m_frequency = 25000.0f;
    float m_freqBalance = 200.0f;
    double m_timeAverage = 1.0;
    double m_readTime = 0;
    // Entry 0 is the scratch space for one resampled revolution, the others hold the running sums
    // per accelerometer. All have m_points elements.
    std::array<std::vector<float>, kChannels> m_accumulators;
    std::vector<float> m_sine, m_cosine;
    float m_multiFactor = 0.00013f;
    float m_degreFactor = 3.5f;
    int m_points = 125;
    int m_stepsPerAverage = 10;
    float m_speed = 0;
    imbalance::Harmonic m_result;
};

const DispatchTable& CKuvImBalanceCtrl::staticDispatchTable() {
    using C = CKuvImBalanceCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvImBalance"), {
        property<&C::GetTimeAverage, &C::SetTimeAverage>(1, "TimeAverage")
            .help("Время усреднения, сек:0.1;0.2;0.5;1.0;2.0;5.0;10.0;"),
        property<&C::GetFreqBalance, &C::SetFreqBalance>(2, "FreqBalance")
            .help("Номинальная частота балансировки, об/мин. (частота в Гц должна быть кратна частоте "
                  "дискретизации АЦП в Гц)"),
        property<&C::GetActivate, &C::SetActivate>(3, "Activate").help("Состояние работы компонента"),
        property<&C::GetMultiFactor, &C::SetMultiFactor>(4, "MultiFactor").help("Значение мультипликативного множителя"),
        property<&C::GetDegreFactor, &C::SetDegreFactor>(5, "DegreFactor").help("Значение показателя степени"),
    });
    return t;
}

int CKuvImBalanceCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Параметры дисбаланса");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал ДО"), QStringLiteral("Имя канала датчика оборотов"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Канал А1"), QStringLiteral("Имя канала акселерометра №1"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение/Выключение"), 0.0f, 0.75f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Скорость"), QStringLiteral("Скорость вращения, об/мин"), 1.0f, 0.2f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Дисбаланс"), QStringLiteral("Величина дисбаланса, г*см"), 1.0f, 0.4f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(6, QStringLiteral("Угол Max"), QStringLiteral("Угол максимума, град. от 0 до 360"), 1.0f, 0.6f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(7, QStringLiteral("Угол Min"), QStringLiteral("Угол минимума, град. от 0 до 360"), 1.0f, 0.8f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // Creation goes on when the server control cannot be made. The event is reported, and Start
    // later refuses to run without the window.
    if (!m_server.Create(QStringLiteral("Flux"), WS_CHILD, QRect(), hwnd(), kFluxId, this))
        ReportFluxEvent(m_server, m_server.messageText(8));
    m_frequency = 25000.0f;
    m_filter.SetParameter(&m_frequency);
    m_filter.SetType(IIR_INTEGRATE, 0.0f);
    // Matches the defaults: 25000 Hz for 1 s is a window of 25000 samples, with steps of 2500.
    // Start resizes the buffers if the channel differs.
    for (auto& b : m_buffers) b.Create(25000, 2500);
    // With zero points the tables stay empty, and the first successful Start is certain to see a
    // different count and build them.
    m_points = 0;
    BuildTables();
    return 0;
}

// Gives one full period of sine and cosine over m_points samples, the reference for the first
// harmonic. The accumulators are resized along with it, because Calculate indexes them by the same
// count.
void CKuvImBalanceCtrl::BuildTables() {
    for (auto& a : m_accumulators) a.assign(std::size_t(m_points), 0.0f);
    m_sine.resize(std::size_t(m_points));
    m_cosine.resize(std::size_t(m_points));
    const float step = float(2.0 * 3.14159265358979323846) / float(m_points);
    for (int i = 0; i < m_points; ++i) {
        m_sine[std::size_t(i)] = std::sin(float(i) * step);
        m_cosine[std::size_t(i)] = std::cos(float(i) * step);
    }
}

void CKuvImBalanceCtrl::OnClose() {
    // The timer is stopped and the server disconnected before the buffers and the control go, so
    // no tick can meet them half removed.
    Stop();
    for (auto& a : m_accumulators) a.clear();
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

void CKuvImBalanceCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    static const EventSinkMap<CKuvImBalanceCtrl> sinks = {
        onEvent<&CKuvImBalanceCtrl::OnChannelsChanged>(1, kFluxId),
        onEvent<&CKuvImBalanceCtrl::OnServerState>(2, kFluxId),
        onEvent<&CKuvImBalanceCtrl::OnRestart>(3, kFluxId),
        onEvent<&CKuvImBalanceCtrl::OnServerTime>(4, kFluxId),
    };
    sinks.dispatch(this, sourceId, id, params);
}

LRESULT CKuvImBalanceCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        if (QPainter* p = paintPainter()) {
            QRect r;
            GetClientRect(hwnd(), &r);
            DrawBlockFace(*p, r);
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvImBalanceCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    // Nothing is drawn without a usable image or with an empty block area.
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    DrawBlockFace(p, QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight));
}

LRESULT CKuvImBalanceCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // The Activate property decides only here, at the change of run mode. During the run, input 3
    // starts and stops the measurement without altering the property.
    if (m_bRunning && m_activate) Start();
    else Stop();
    return 0;
}

std::int32_t CKuvImBalanceCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 || pinNum == 2) {
        const std::size_t c = std::size_t(pinNum - 1);
        SelectChannelsByName(helpString, 0);
        const PickedChannel picked = PickChannel(channelSetup().requestedChannels, helpString);
        if (picked.found()) {
            // The position is used for reading and the identifier for finding the channel again
            // after the list changes. A measurement in progress is restarted to take up the new
            // channel.
            m_requested[c] = picked.position;
            m_server.GetChannelIdentifier(picked.position, &m_ids[c]);
            if (m_running) Start();
        } else {
            m_requested[c] = -1;
        }
    } else if (pinNum == 3 && m_bRunning) {
        if (parametr == 1) Start();
        else Stop();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvImBalanceCtrl::Start() {
    // Stopped state comes first, so that any of the early returns below leaves the component idle
    // with no timer. Only the last lines turn it on.
    KillTimer(hwnd(), kReadTimer);
    m_running = false;
    m_blockCounter = 0;
    if (m_requested[0] == -1) return;
    // Packs the chosen channels without gaps, tachometer first. Without a tachometer, or without
    // at least one accelerometer, there is nothing to measure.
    m_count = 1;
    m_used[0] = m_requested[0];
    for (int c = 1; c < kChannels; ++c)
        if (m_requested[std::size_t(c)] != -1) m_used[std::size_t(m_count++)] = m_requested[std::size_t(c)];
    if (m_count < 2) return;
    const std::int32_t r = m_server.Connect();
    ReportFluxError(m_server, r, hwnd());
    const float frequency = m_server.GetChannelFrequency(m_used[0]);
    // All channels must share one sampling frequency, since the marks found in the tachometer
    // window are used as sample indices in the accelerometer windows.
    for (int c = 1; c < m_count; ++c)
        if (m_server.GetChannelFrequency(m_used[std::size_t(c)]) != frequency) return;
    // Without a server (-101) or with sizes beyond the bounds the component stays stopped.
    if (!m_server.isWindow() || !std::isfinite(frequency) || !(frequency > 0)) return;
    // At 25000 Hz with 1 s averaging and 200 Hz balancing frequency the step is 2500 samples, the
    // window 25000 and a revolution 125 points.
    const double step = double(int(frequency * 0.1f));
    const double window = std::trunc(double(frequency) * m_timeAverage);
    const float points = frequency / m_freqBalance;
    // The negated comparison also refuses a NaN, which would slip through a plain "less than". The
    // last condition asks for a window of at least one nominal revolution.
    if (step < 1 || window < step || window > kMaxWindow || !(points >= kMinPoints) || points > kMaxPoints ||
        points > window)
        return;
    m_frequency = frequency;
    // Buffers of the right size are kept as they are, with their old contents. The averaging
    // period then has to pass before they are used again.
    for (auto& b : m_buffers)
        if (b.size() != int(window) || b.step() != int(step)) b.Create(int(window), int(step));
    if (int(points) != m_points) {
        m_points = int(points);
        BuildTables();
    }
    // The number of reads between two calculations: 1.0 s gives 10.
    m_stepsPerAverage = std::max(1, int(m_timeAverage / 0.1));
    const double t = m_server.GetChannelTime(m_used[0]);
    // Reading begins one step after the tenth nearest to the channel's time: 12.34 s rounds to
    // 12.3 and gives 12.4. Tick waits until the data have got past that point.
    m_readTime = double(int(t * 10 + 0.5)) * 0.1 + 0.1;
    m_running = true;
    m_failed = false;
    SetTimer(hwnd(), kReadTimer, 20);
}

void CKuvImBalanceCtrl::Stop() {
    KillTimer(hwnd(), kReadTimer);
    m_running = false;
    if (m_server.isWindow()) m_server.Disconnect();
}

// The component stays (it used to close itself): stopped, logged once, until the
// channel list changes or the next run starts.
void CKuvImBalanceCtrl::FailureStop(const QString& why) {
    // Stop leaves m_failed alone, so the flag still tells whether this failure was already
    // reported. It also lets ResolveChannels see that a measurement was under way. Only a Start
    // that succeeds clears it.
    Stop();
    if (!m_failed) ReportFluxEvent(m_server, GetWindowText(hwnd()) + QStringLiteral(": ") + why);
    m_failed = true;
}

void CKuvImBalanceCtrl::OnTimer(std::uintptr_t id) {
    if (id != kReadTimer) {
        CKuvBasicOle::OnTimer(id);
        return;
    }
    // A timer message may still arrive after the measurement was stopped. It ends the timer and
    // reads nothing.
    if (!m_running) {
        KillTimer(hwnd(), kReadTimer);
        return;
    }
    Tick();
    // Tick may have stopped the component through FailureStop, hence the second test.
    if (m_running) CKuvBasicOle::OnTimer(id);
}

void CKuvImBalanceCtrl::Tick() {
    // The server counts as gone only when Poll returns -1 for every channel. One that still
    // answers keeps the measurement alive.
    bool gone = true;
    for (int c = 0; c < m_count; ++c)
        if (m_server.Poll(m_used[std::size_t(c)]) != -1) gone = false;
    if (gone) {
        FailureStop(QStringLiteral("сервер не обслуживает каналы"));
        return;
    }
    bool ready = true;
    // All channels must have passed the read time before any is read, so the windows stay aligned
    // in time. Otherwise nothing changes and the next tick tries again.
    for (int c = 0; c < m_count && ready; ++c) ready = m_server.GetChannelTime(m_used[std::size_t(c)]) > m_readTime;
    if (!ready) return;
    for (int c = 0; c < m_count; ++c) {
        CShiftBuffer<float>& b = m_buffers[std::size_t(c)];
        // The window is shifted first, and the new step is then read into the place lastStep
        // points to. Every channel gets the same number of samples from the same time.
        b.Shift(b.lastStep());
        const std::int32_t r =
            m_server.GetChannelData(m_used[std::size_t(c)], 0, m_readTime, m_buffers[0].step(), b.lastStep());
        if (!m_server.isWindow() || (r != flux::FLUX_OK && r != flux::FLUX_PARTIAL)) {
            FailureStop(QStringLiteral("ошибка чтения канала"));
            return;
        }
    }
    // The counter goes back to zero after each calculation, so the windows do not overlap: with 10
    // steps of 2500 samples the whole window of 25000 is new each time. That matters because
    // Calculate filters the accelerometer data in place.
    if (++m_blockCounter >= m_stepsPerAverage) {
        Calculate();
        m_blockCounter = 0;
    }
    m_readTime += 0.1;
}

void CKuvImBalanceCtrl::Calculate() {
    const int size = m_buffers[0].size();
    // A constant offset would grow into a ramp when integrated, so the mean goes before each
    // integration and once more after the second. The sum is kept in double to hold precision over
    // long windows.
    auto removeMean = [size](float* w) {
        double sum = 0;
        for (int i = 0; i < size; ++i) sum += w[i];
        const float mean = float(sum / size);
        for (int i = 0; i < size; ++i) w[i] -= mean;
    };
    for (int c = 1; c < m_count; ++c) {
        std::fill(m_accumulators[std::size_t(c)].begin(), m_accumulators[std::size_t(c)].end(), 0.0f);
        float* w = m_buffers[std::size_t(c)].data();
        removeMean(w);
        // The filter carries state from sample to sample and is reset before each pass. The first
        // pass turns acceleration into velocity, the second velocity into displacement.
        m_filter.Reinit();
        m_filter.FilterInPlace(w, size);
        removeMean(w);
        m_filter.Reinit();
        m_filter.FilterInPlace(w, size);
        removeMean(w);
    }
    const imbalance::Marks found = imbalance::FindMarks(m_buffers[0].data(), size);
    int revolutions = 0;
    std::vector<float>& scratch = m_accumulators[0];
    // The first mark's "first" is one sample before it, as measured.
    const int first = found.marks.empty() ? 0 : found.marks.front() - 1;
    for (std::size_t k = 1; k < found.marks.size(); ++k) {
        // Marks 100 and 225 give a = 99, b = 225 and n = 125, the distance between the marks. With
        // 125 points the revolution is simply copied.
        const int a = found.marks[k - 1] - 1, b = found.marks[k];
        const int n = b - a - 1;
        // Because b does not exceed the window size, the sample at a + n, which is b - 1, also
        // lies inside it. Resample may read that one.
        if (n < 1 || a < 0 || b > size) continue;
        for (int c = 1; c < m_count; ++c) {
            imbalance::Resample(m_buffers[std::size_t(c)].data() + a, n, m_points, scratch.data());
            std::vector<float>& acc = m_accumulators[std::size_t(c)];
            for (int i = 0; i < m_points; ++i) acc[std::size_t(i)] += scratch[std::size_t(i)];
        }
        ++revolutions;
    }
    if (revolutions > 0) {
        // Samples per revolution turned into revolutions per minute: marks 100, 225 and 350 at
        // 25000 Hz give 25000 * 60 * 2 / (350 - 99), about 11952.
        m_speed = m_frequency * 60.0f * float(revolutions) / float(found.marks.back() - first);
        const float scale = 1.0f / float(revolutions);
        for (int c = 1; c < m_count; ++c) {
            std::vector<float>& acc = m_accumulators[std::size_t(c)];
            // The sums become averages, which weakens whatever does not repeat with the rotation.
            // Only the first accelerometer goes on to the projection.
            for (float& v : acc) v *= scale;
            if (c == 1) m_result = imbalance::Project(acc.data(), m_sine.data(), m_cosine.data(), m_points);
        }
    } else {
        // Fewer than two usable marks mean no revolution. Zeros are sent then, so that the outputs
        // do not hold on to an old measurement.
        m_speed = 0;
        m_result = {};
    }
    SendResults();
}

void CKuvImBalanceCtrl::SendResults() {
    SendFloat(4, m_speed);
    // The power is taken of the frequency in hertz. With the defaults, 0.00013 * 200^3.5 is about
    // 14708, so an amplitude of 0.001, which the factor 1000 makes 1, gives that imbalance.
    float imbalance = m_multiFactor * float(std::pow(double(m_freqBalance), double(m_degreFactor))) *
                      (m_result.amplitude * 1000.0f);
    // Acceleration in g becomes metres per second squared. The factor can wait until here because
    // integration, averaging and projection are all linear, and the angles do not depend on it.
    if (m_server.GetChannelUnit(m_used[1]) == QStringLiteral("g")) imbalance *= 9.807f;
    SendFloat(5, imbalance);
    SendFloat(6, m_result.angleMax);
    SendFloat(7, m_result.angleMin);
}

void CKuvImBalanceCtrl::ResolveChannels() {
    // Must be read before Stop, which clears m_running.
    const bool wasRunning = m_running || m_failed;
    Stop();
    bool all = true;
    const std::int32_t n = m_server.GetChannelCount();
    for (int c = 0; c < kChannels; ++c) {
        if (m_requested[std::size_t(c)] == -1) continue;
        bool found = false;
        for (std::int32_t j = 0; j < n && !found; ++j) {
            std::int32_t id = 0;
            // Each requested channel is found again by its identifier, and its position is updated
            // to the new list. Inputs that were never connected are skipped and do not count as
            // lost.
            if (m_server.GetChannelIdentifier(j, &id) == flux::FLUX_OK && id == m_ids[std::size_t(c)]) {
                m_requested[std::size_t(c)] = j;
                found = true;
            }
        }
        all = all && found;
    }
    // Restarts only what was running or had failed, and only when every requested channel was
    // found. A component switched off by its input stays off.
    if (wasRunning && all && m_bRunning) Start();
}

} // namespace kuv

// The definition is built on the first call and kept, so every later call returns the same object.
KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvImBalance"), "{66C124AA-742C-4EAE-A774-45527CFA4228}",
            ::kuv::componentClass<kuv::CKuvImBalanceCtrl>("{1EDB6EA6-6E0E-4915-990F-D6C305A03FB8}",
                                                          QStringLiteral("Kuv.ImBalance.1"),
                                                          QStringLiteral("Дисбаланс"), 1, 0,
                                                          QStringLiteral("KuvImBalance")));
        d.libMajor = 1;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
