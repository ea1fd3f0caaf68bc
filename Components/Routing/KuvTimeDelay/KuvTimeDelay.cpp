// Временная задержка: holds back every value of its input and sends it on a set
// time later by the data server's clock, or one value later.
#include <CDFlux.h>
#include <ComponentModule.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace kuv {

namespace {

// Posted by the delay worker when the oldest waiting value is due (wParam: the
// generation of the queue it was meant for).
constexpr UINT WM_KUV_DELAY_DUE = WM_USER + 1000;
constexpr std::uintptr_t kPollTimer = 1;
constexpr int kFluxId = 1001;
constexpr std::int32_t kRecordKind = 13;
constexpr std::uint32_t kMaxStructure = 64u << 20;   // a structure record's size word, at most

// The due times of the waiting values, ordered by time (a value that came later
// with a shorter delay is due first), and the thread that watches the data
// server's clock for them. The thread only reads the clock and posts to the
// block's window; the queue itself belongs to the window thread.
class DelayWorker {
public:
    DelayWorker(HWND wnd, CDFlux* flux) : m_wnd(wnd), m_flux(flux), m_thread([this] { run(); }) {}
    ~DelayWorker() {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void add(double due, WPARAM generation) {
        {
            std::lock_guard lock(m_mutex);
            m_running = true;
            m_dues.emplace(due, generation);   // after equal dues: arrival order
        }
        m_wake.notify_all();
    }
    bool running() const {
        std::lock_guard lock(m_mutex);
        return m_running;
    }
    // Nothing more is posted for the dues taken so far.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_dues.clear();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_running || m_dues.empty()) {
                m_wake.wait(lock);
                continue;
            }
            lock.unlock();
            m_flux->Poll(0);
            const double now = m_flux->GetServerTime();
            lock.lock();
            while (m_running && !m_dues.empty() && now >= m_dues.begin()->first) {
                PostMessage(m_wnd, WM_KUV_DELAY_DUE, m_dues.begin()->second, 0);
                m_dues.erase(m_dues.begin());
            }
            if (!m_dues.empty()) m_wake.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    HWND m_wnd;
    CDFlux* m_flux;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<double, WPARAM> m_dues;   // due time -> generation, earliest first
    bool m_running = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

class CKuvTimeDelayCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30002; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    float GetDelay() const { return float(m_delaySeconds * 1000.0); }
    void SetDelay(float ms) {
        m_delaySeconds = double(ms) * 0.001;
        SetModifiedFlag();
    }
    QString GetType() const { return m_oneTick ? m_textTick : m_textTime; }
    void SetType(const QString& text) {
        m_oneTick = text == m_textTick;
        SetModifiedFlag();
    }
    bool GetSendAll() const { return m_sendAll; }
    void SetSendAll(bool v) {
        m_sendAll = v;
        SetModifiedFlag();
    }
    void StopWorking() {
        if (m_worker && m_worker->running()) Stop();
    }
    void OnServerState(std::int32_t) { Stop(); }

private:
    // One delayed value with its own copies of arrays and texts.
    struct Entry {
        QString name;
        std::int32_t kind = 0;
        std::int32_t value = 0;
        std::vector<float> floats;
        ValueRecord record;
        QString text;
        bool hasText = false;
        std::vector<std::uint8_t> payload;   // a copied list (type 24) or structure (type 26)
        bool hasPayload = false;
    };
    // Copies what a record's payload points to; false when it cannot be kept.
    static bool copyPayload(const ValueRecord& r, Entry& e);
    void Enqueue(Entry e);
    void Start();
    void Due(WPARAM generation);
    void SendNext();
    void Stop();

    double m_delaySeconds = 1.0;
    bool m_oneTick = false;
    bool m_sendAll = true;
    QString m_textTime = QStringLiteral("По времени");
    QString m_textTick = QStringLiteral("На один такт");
    std::deque<Entry> m_queue;
    WPARAM m_generation = 1;
    std::unique_ptr<CDFlux> m_flux;
    std::unique_ptr<DelayWorker> m_worker;
    float* m_buffer = nullptr;
    std::int32_t m_bufferIndex = -1;
};

const DispatchTable& CKuvTimeDelayCtrl::staticDispatchTable() {
    using C = CKuvTimeDelayCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTimeDelay"), {
        property<&C::GetDelay, &C::SetDelay>(1, "Delay").help("Задержка, мс"),
        property<&C::GetType, &C::SetType>(2, "Type").help("Тип задержки:По времени;На один такт;"),
        property<&C::GetSendAll, &C::SetSendAll>(3, "SendAll").help("Передавать все задержанные значения"),
        method<&C::StopWorking>(240, "StopWorking"),
    });
    return t;
}

int CKuvTimeDelayCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Временная задержка");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"),
               QStringLiteral("На вход поступают данные, которые задерживаются на заданное время"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_ALL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("На выходе данные, после задержки"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    m_textTime = Translate(QStringLiteral("По времени"));
    m_textTick = Translate(QStringLiteral("На один такт"));
    m_oneTick = false;
    m_delaySeconds = 1.0;
    m_sendAll = true;
    m_flux = std::make_unique<CDFlux>();
    m_flux->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), kFluxId, this);
    m_worker = std::make_unique<DelayWorker>(hwnd(), m_flux.get());
    // The host's buffer (the operate view lends none: then a private one).
    m_buffer = AllocSharedBuffer(&m_bufferIndex);
    return 0;
}

void CKuvTimeDelayCtrl::OnClose() {
    Stop();
    if (m_flux) m_flux->Disconnect();
    m_worker.reset();     // its thread has ended before the control goes
    if (m_flux) m_flux->DestroyControl();
    m_flux.reset();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvTimeDelayCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_DELAY_DUE) {
        Due(w);
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvTimeDelayCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    static const EventSinkMap<CKuvTimeDelayCtrl> sinks = {
        onEvent<&CKuvTimeDelayCtrl::OnServerState>(2, kFluxId),
    };
    sinks.dispatch(this, sourceId, id, params);
}

LRESULT CKuvTimeDelayCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_flux) return 0;
    if (m_bRunning) {
        m_flux->Connect();
        SetTimer(hwnd(), kPollTimer, 20);
    } else {
        m_flux->Disconnect();
        KillTimer(hwnd(), kPollTimer);
    }
    return 0;
}

void CKuvTimeDelayCtrl::OnTimer(std::uintptr_t id) {
    if (id == kPollTimer) {
        if (m_flux) m_flux->Poll(0);
        return;
    }
    CKuvBasicOle::OnTimer(id);
}

void CKuvTimeDelayCtrl::Enqueue(Entry e) {
    m_queue.push_back(std::move(e));
    Start();
}

void CKuvTimeDelayCtrl::Start() {
    if (m_oneTick) {
        if (m_queue.size() > 1) SendNext();
        return;
    }
    m_flux->Poll(0);
    const double due = m_flux->GetServerTime() + m_delaySeconds;
    m_worker->add(due, m_generation);
}

void CKuvTimeDelayCtrl::Due(WPARAM generation) {
    if (generation != m_generation || m_queue.empty()) return;   // meant for a queue since stopped
    if (m_queue.size() == 1 || m_sendAll) SendNext();
    else m_queue.pop_front();
}

void CKuvTimeDelayCtrl::SendNext() {
    if (m_queue.empty()) return;
    // Taken out first: a receiver may hand the block a new value while it is sent.
    Entry e = std::move(m_queue.front());
    m_queue.pop_front();
    if (e.kind == ARRAY_FLOAT) {
        const std::size_t n = std::min(e.floats.size(), std::size_t(KUV_MAX_ARRAY));
        if (n) std::memcpy(m_buffer, e.floats.data(), n * sizeof(float));
        SendRefreshData2(2, e.name, m_buffer, std::int32_t(n));
    } else if (e.kind == kRecordKind) {
        if (e.hasText) e.record.payload.pointer = &e.text;
        if (e.hasPayload) e.record.payload.pointer = e.payload.data();
        SendRefreshDataU(2, m_sHelpString, &e.record);
    } else {
        SendRefreshData(2, e.name, e.value, e.kind);
    }
}

void CKuvTimeDelayCtrl::Stop() {
    if (m_worker) m_worker->stop();
    ++m_generation;
    m_queue.clear();
}

std::int32_t CKuvTimeDelayCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 && m_bRunning) {
        Entry e;
        e.name = helpString;
        e.kind = parametrType;
        e.value = parametr;
        Enqueue(std::move(e));
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvTimeDelayCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                             Address data, std::int32_t count, std::int32_t) {
    if (pinNum == 1 && m_bRunning) {
        Entry e;
        e.name = helpString;
        e.kind = ARRAY_FLOAT;
        // What can go out is kept; the sender's array is read only now.
        const std::size_t n = data ? std::size_t(std::clamp(count, std::int32_t(0), KUV_MAX_ARRAY)) : 0;
        e.floats.assign(data.as<const float>(), data.as<const float>() + n);
        e.value = std::int32_t(n);
        Enqueue(std::move(e));
    }
    return 0;
}

std::int32_t CKuvTimeDelayCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 1 && m_bRunning && r) {
        Entry e;
        e.name = helpString;
        e.kind = kRecordKind;
        e.record = *r;
        if (const QString* t = r->textPointer()) {
            e.text = *t;
            e.hasText = true;
            e.record.payload.pointer = nullptr;    // the entry's own text when it is sent
        }
        if (copyPayload(*r, e)) Enqueue(std::move(e));
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

bool CKuvTimeDelayCtrl::copyPayload(const ValueRecord& r, Entry& e) {
    // The sender's memory is valid only during its call; what goes out later is a copy.
    if (r.type == RECORD_STAMPED_LIST) {
        if (r.second > std::uint32_t(KUV_MAX_ARRAY) || (r.second > 0 && !r.payload.pointer)) return false;
        const auto* p = static_cast<const std::uint8_t*>(r.payload.pointer);
        e.payload.assign(p, p + std::size_t(r.second) * sizeof(std::uint32_t));
        e.hasPayload = true;
    } else if (r.type == RECORD_POINTER && r.payload.pointer) {
        std::uint32_t size = 0;
        std::memcpy(&size, r.payload.pointer, sizeof size);
        if (size < sizeof size || size > kMaxStructure) return false;
        const auto* p = static_cast<const std::uint8_t*>(r.payload.pointer);
        e.payload.assign(p, p + size);
        e.hasPayload = true;
    }
    return true;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTimeDelayCtrl, "KuvTimeDelay", "{585338DC-A313-4C1B-AE98-27AC259E7EC3}",
                     "{492C1FEF-2618-4B10-857A-79EEA2563F75}", "Kuv.TimeDelay.1", "Временная задержка", 1, 0)
