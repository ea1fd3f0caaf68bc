// Таймер: fires periodically by the data server's clock. All timers of the
// module share one registry and one polling thread; the thread posts
// WM_KUV_TIMER_FIRED to a timer that is due, and the timer sends its outputs.
#include <ComponentModule.h>

#include <CDFlux.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kuv {

namespace {

// One registered timer window.
struct TimerEntry {
    HWND owner = 0;                   // 0: free
    double period = 1.0;
    // Moves on in whole periods from the time set by Synchronize, so it is the time at which the
    // firing was due, not the time at which it was noticed.
    double lastFiring = 0;            // server time of the last firing
    // Phase within the period at the last pass that got an answer; SynchronizeKeepPhase rebuilds
    // lastFiring from it.
    double sinceLast = 0;
    // Firings since the last Synchronize. It travels in the posted message and is turned into
    // elapsed seconds by windowProc.
    std::int32_t count = 0;
    // Copies of the component's status and run flag; the polling thread fires an entry only while
    // both are set.
    bool active = false;
    bool running = false;
    std::shared_ptr<CDFlux> flux;
    QString caption;
    bool busy = false;                // the polling thread is calling its data-server control
};

// The module's timers and their polling thread. Every access is made under the
// lock; the thread calls the data-server controls and posts without holding it.
struct TimerRegistry {
    std::mutex mutex;
    std::condition_variable changed;  // an entry is no longer busy, or the thread is to look again
    std::vector<std::shared_ptr<TimerEntry>> entries;
    double startTime = 0;             // the library-wide start time of the server
    std::thread thread;
};

TimerRegistry& timers() {
    static TimerRegistry r;
    return r;
}

// Runs until the entry list is empty, which OnClose brings about when the last timer goes. A pass
// collects the usable entries, asks each data-server control for its times with the lock released,
// updates the entry under the lock, and posts the firings at the end.
void TimerPollThread() {
    TimerRegistry& reg = timers();
    std::unique_lock lock(reg.mutex);
    while (!reg.entries.empty()) {
        std::vector<std::shared_ptr<TimerEntry>> pass;
        for (const auto& e : reg.entries) {
            if (!e->owner || !e->flux) continue;
            // Entries are marked for the whole pass before the lock is first released, so OnClose
            // also waits for those whose turn has not come yet.
            e->busy = true;
            // The shared pointer keeps the entry itself alive even if the registry list is cleared
            // during the pass.
            pass.push_back(e);
        }
        std::vector<std::pair<HWND, std::int32_t>> fired;
        for (const auto& e : pass) {
            lock.unlock();
            CDFlux& flux = *e->flux;   // stays while the entry is busy
            // A control without a window is not polled but is still asked for its times; -1 from
            // Poll means no answer, and the entry then stays unchanged for this pass.
            const bool answered = !flux.isWindow() || flux.Poll(0) != -1;
            const double t = answered ? flux.GetServerTime() : 0.0;
            const double s = answered ? flux.GetStartTime() : 0.0;
            lock.lock();
            e->busy = false;
            // Owner, flags and start time are tested after the lock is taken again because they
            // can change during the calls. A start time other than the registry's blocks firing
            // until one of the Synchronize methods has published the new one.
            if (answered && e->owner && s == reg.startTime && e->active && e->running) {
                if (t > e->lastFiring + e->period) {
                    ++e->count;
                    // Advancing by one period rather than to t keeps lateness from adding up. With
                    // period 1, lastFiring 10 and t 12.3, this pass fires and moves to 11, the
                    // next fires and moves to 12, and then 0.3 s of the new period have already
                    // gone.
                    e->lastFiring += e->period;
                    if (IsWindow(e->owner)) fired.emplace_back(e->owner, e->count);
                }
                e->sinceLast = t - e->lastFiring;
            }
        }
        reg.changed.notify_all();
        lock.unlock();
        // Posted rather than sent, so the thread does not wait for the window to handle it, and
        // the outputs are sent from the window's own thread.
        for (const auto& [wnd, count] : fired) PostMessage(wnd, WM_KUV_TIMER_FIRED, 0, LPARAM(count));
        lock.lock();
        // Releases the lock while waiting, which gives the components their chance to change
        // entries. A notification ends the wait early.
        reg.changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

// The three date-time layouts (DateFormat selects one).
QString formatDateTime(int layout, const LocalTimeFields& f, bool ok) {
    // A failed conversion yields zeros for the date and -1 for the time, so the default layout
    // prints "00.00.00 - -01:-01:-01".
    const int day = ok ? f.day : 0, month = ok ? f.month : 0, year = ok ? f.year : 0;
    const int hour = ok ? f.hour : -1, minute = ok ? f.minute : -1, second = ok ? f.second : -1;
    switch (layout) {
    case 1: return csprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second);
    case 2: return csprintf("%.4d_%.2d_%.2d_%.2d_%.2d_%.2d", year, month, day, hour, minute, second);
    default: return csprintf("%.2d.%.2d.%.2d - %.2d:%.2d:%.2d", day, month, year, hour, minute, second);
    }
}

} // namespace

// The window side of a timer. It copies its period and state into its registry entry, and sends
// its outputs when the polling thread's message arrives. Status changes, the period contact, run
// changes and server events all lead to Synchronize, which starts a new period.
class CKuvTimerCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10001; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    std::int32_t GetStatus() const { return m_status; }
    void SetStatus(std::int32_t v) {
        ChangeStatus(v, m_sHelpString);
        SetModifiedFlag();
    }
    float GetTimer() const { return m_timer; }
    void SetTimer(float v) {
        // Raises shorter intervals to 0.05 s, the same lower limit that RefreshData applies to the
        // period contact.
        m_timer = std::max(v, 0.05f);
        // The Store functions take a zero-based position while the Send functions take the contact
        // number: position 4 is contact 5, the period.
        StoreContactValue(4, m_timer, m_sHelpString);
        SetModifiedFlag();
    }
    QString GetDateFormat() const { return m_dateFormat; }
    void SetDateFormat(const QString& v) {
        m_dateFormat = v;
        SetModifiedFlag();
    }

    // Data-server events.
    void OnChannelsChanged(std::int32_t);
    void OnServerEvent(std::int32_t) { Synchronize(); }
    void OnServerTime(float) { Synchronize(); }

private:
    void ChangeStatus(std::int32_t v, const QString& text);
    void Synchronize();
    void SynchronizeKeepPhase();
    void OnTimerFired(float v);
    template <class F>
    void forOwnEntries(F&& fn);

    std::shared_ptr<CDFlux> m_flux;
    QString m_dateFormat;
    QString m_localText, m_serverText, m_emptyText;
    float m_timer = 1.0f;
    std::int32_t m_status = 0;
    // Server start time as last read; OnChannelsChanged compares against it to notice a new start.
    double m_startTime = 0;
    // Members rather than locals because they are sent by address and point to text members in
    // turn, so both addresses last as long as the component.
    ValueRecord m_localRecord, m_spareRecord, m_serverRecord;
    QString m_formats[3];
};

const DispatchTable& CKuvTimerCtrl::staticDispatchTable() {
    using C = CKuvTimerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTimer"), {
        property<&C::GetStatus, &C::SetStatus>(2, "status").help("Состояние работы таймера"),
        property<&C::GetTimer, &C::SetTimer>(3, "timer").help("Временной интервал срабатывания таймера, с"),
        property<&C::GetDateFormat, &C::SetDateFormat>(4, "DateFormat")
            .help("Формат даты: ДД.ММ.ГГ - ЧЧ:ММ:СС; ГГГГ-ММ-ДД ЧЧ:ММ:СС; ГГГГ_ММ_ДД_ЧЧ_ММ_СС;"),
    });
    return t;
}

int CKuvTimerCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Таймер");
    if (OnCreate(title) == -1) return -1;
    SetQueOnRun(2);
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение или выключение таймера"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Синхро"), QStringLiteral("Синхроимпульс при срабатывании таймера"), 1.0f, 0.2f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddContact(3, QStringLiteral("Время"), QStringLiteral("Текущее время таймера, с"), 1.0f, 0.4f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Дата"), QStringLiteral("Дата и время"), 1.0f, 0.6f, CONTACT_OUTPUT, OUT_STRING,
               VALUE_TEXT, true, true, true);
    AddContact(5, QStringLiteral("Период"), QStringLiteral("Период срабатывания таймера, с"), 0.0f, 2.0f / 3.0f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddPropertyManagerContact();
    AddContact(7, QStringLiteral("Дата"), QStringLiteral("Дата и время по серверу"), 1.0f, 0.8f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, true, true, true);
    for (int i = 0; i < 3; ++i) m_formats[i] = LoadTranslatedString(3 + i);
    m_dateFormat = m_formats[0];

    m_flux = std::make_shared<CDFlux>();
    m_flux->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), 1001, this);
    m_flux->GetState();
    m_startTime = m_flux->GetStartTime();
    TimerRegistry& reg = timers();
    {
        std::lock_guard lock(reg.mutex);
        reg.startTime = m_startTime;
        auto e = std::make_shared<TimerEntry>();
        e->owner = hwnd();
        e->flux = m_flux;
        // The entry starts with active and running false, so the thread may poll its control at
        // once but fires nothing until ChangeStatus and OnRunMode set the flags.
        e->period = m_timer;
        e->caption = m_sCaption;
        reg.entries.push_back(e);
        if (reg.entries.size() == 1) {
            if (reg.thread.joinable()) reg.thread.join();
            // The new thread first blocks on the mutex held here, so it starts its loop with this
            // entry complete and in the list; without an entry it would end at once.
            reg.thread = std::thread(&TimerPollThread);
        }
    }
    // Called after the block above has released the lock, because it takes the same non-recursive
    // mutex.
    Synchronize();
    m_localRecord.type = m_spareRecord.type = m_serverRecord.type = RECORD_TEXT;
    return 0;
}

// Takes the timer down in stages: free its entry, wait until no pass uses the control, destroy the
// control, and stop the thread if no other timer is left. Destroying the control earlier would
// pull it from under a call made by the thread.
void CKuvTimerCtrl::OnClose() {
    TimerRegistry& reg = timers();
    std::vector<std::shared_ptr<TimerEntry>> own;
    {
        std::lock_guard lock(reg.mutex);
        for (const auto& e : reg.entries)
            if (e->owner == hwnd()) {
                e->owner = 0;   // the thread takes it up no more
                own.push_back(e);
            }
    }
    // A pass may be calling the control from the thread: its calls run here meanwhile.
    waitHandlingSent([&] {
        // With the owner already 0, a new pass does not mark these entries busy again, so once the
        // flags are clear they stay clear. The lock is taken afresh for each check, so the thread
        // can get in to clear them.
        std::lock_guard lock(reg.mutex);
        for (const auto& e : own)
            if (e->busy) return false;
        return true;
    });
    if (m_flux) {
        m_flux->Disconnect();
        m_flux->DestroyControl();
    }
    std::thread ended;
    {
        std::lock_guard lock(reg.mutex);
        for (const auto& e : own) e->flux.reset();
        bool inUse = false;
        // Freed entries stay in the list while another timer is in use, and the list is emptied as
        // a whole when none is. A size of 1 in OnCreateComponent therefore means that a thread has
        // to be started.
        for (const auto& e : reg.entries) inUse = inUse || e->owner;
        if (!inUse) {
            reg.entries.clear();   // the thread ends
            // Moved out under the lock but joined after its release: the thread needs the mutex to
            // see the empty list, so joining while holding it would deadlock.
            ended = std::move(reg.thread);
        }
    }
    reg.changed.notify_all();
    if (ended.joinable()) ended.join();
    m_flux.reset();
    CKuvBasicOle::OnClose();
}

// Runs fn on this window's entries with the registry lock held. fn must therefore be short, must
// not call the data-server control, and must not take the mutex again.
template <class F>
void CKuvTimerCtrl::forOwnEntries(F&& fn) {
    TimerRegistry& reg = timers();
    std::lock_guard lock(reg.mutex);
    for (const auto& e : reg.entries)
        if (e->owner == hwnd()) fn(*e);
}

// Starts a new period at the current server time: the count returns to 0 and the next firing is
// due once a full period has passed. It also publishes the start time that the polling thread
// compares with.
void CKuvTimerCtrl::Synchronize() {
    // Both times are read before a lock is taken, since the control must not be called under it.
    // Without a control they become -101.0.
    const double start = m_flux ? m_flux->GetStartTime() : -101.0;
    const double now = m_flux ? m_flux->GetServerTime() : -101.0;
    m_startTime = start;
    {
        std::lock_guard lock(timers().mutex);
        timers().startTime = start;
    }
    forOwnEntries([&](TimerEntry& e) {
        e.period = m_timer;
        e.lastFiring = now;
        e.count = 0;
    });
}

// Adopts a new server start time without restarting the period; count and period stay as they are.
// With sinceLast 0.4 and a server time of 2.0, lastFiring becomes 1.6, so a period of 1 s ends at
// 2.6.
void CKuvTimerCtrl::SynchronizeKeepPhase() {
    const double start = m_flux ? m_flux->GetStartTime() : -101.0;
    const double now = m_flux ? m_flux->GetServerTime() : -101.0;
    m_startTime = start;
    {
        std::lock_guard lock(timers().mutex);
        timers().startTime = start;
    }
    forOwnEntries([&](TimerEntry& e) { e.lastFiring = now - e.sinceLast; });
}

void CKuvTimerCtrl::OnChannelsChanged(std::int32_t) {
    // An event that leaves the start time unchanged is ignored, so it does not disturb the phase.
    if (m_flux && m_flux->GetStartTime() != m_startTime) SynchronizeKeepPhase();
}

void CKuvTimerCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    // 1001 is the id under which OnCreateComponent created the data-server control.
    static const EventSinkMap<CKuvTimerCtrl> sinks = {
        onEvent<&CKuvTimerCtrl::OnChannelsChanged>(1, 1001),
        onEvent<&CKuvTimerCtrl::OnServerEvent>(2, 1001),
        onEvent<&CKuvTimerCtrl::OnServerEvent>(3, 1001),
        onEvent<&CKuvTimerCtrl::OnServerTime>(4, 1001),
    };
    sinks.dispatch(this, sourceId, id, params);
}

// ---- values ---------------------------------------------------------------------------------------

void CKuvTimerCtrl::ChangeStatus(std::int32_t v, const QString& text) {
    // Repeating the current status has no effect; otherwise each repeated input would restart the
    // period and the count.
    if (v == m_status) return;
    // Comes before the active flag is set, so that on switching on the thread does not measure
    // against a lastFiring left from earlier.
    Synchronize();
    m_status = v;
    forOwnEntries([&](TimerEntry& e) { e.active = m_status != 0; });
    StoreContactLong(0, v, text);
}

std::int32_t CKuvTimerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                        std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        ChangeStatus(parametr, helpString);
    } else if (pinNum == 5) {
        // Set before Synchronize, which copies m_timer into the entry and begins a period of the
        // new length.
        m_timer = std::max(bitsFloat(parametr), 0.05f);
        Synchronize();
        StoreContactValue(4, m_timer, helpString);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

LRESULT CKuvTimerCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // The thread looks at the entry, not at the component, so the run flag has to be copied. The
    // Synchronize that follows makes count and elapsed time begin anew with the run.
    forOwnEntries([&](TimerEntry& e) { e.running = m_bRunning; });
    Synchronize();
    return 0;
}

LRESULT CKuvTimerCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_TIMER_FIRED) {
        // l carries the firing count: the third firing at a period of 0.5 s gives 1.5 s. The
        // status is tested again because a message may still be queued when the timer is switched
        // off.
        if (m_status != 0) OnTimerFired(float(double(l) * double(m_timer)));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvTimerCtrl::OnTimerFired(float v) {
    // The layout is found by comparing the property text with the translated formats; text that
    // matches neither of the last two gives the default layout.
    const int layout = m_dateFormat == m_formats[1] ? 1 : m_dateFormat == m_formats[2] ? 2 : 0;
    bool ok = false;
    const LocalTimeFields local = localFieldsFromUnix(std::int64_t(std::floor(systemTimeNow())), &ok);
    m_localText = formatDateTime(layout, local, ok);
    const double serverTime = m_flux ? m_flux->GetServerTime() : -101.0;
    const double startTime = m_flux ? m_flux->GetStartTime() : -101.0;
    // Both times are cut to whole seconds before they are added: 100.7 and 50.6 give 150, not 151.
    const LocalTimeFields server =
        localFieldsFromUnix(x86Trunc64(serverTime) + x86Trunc64(startTime), &ok);
    m_serverText = formatDateTime(layout, server, ok);

    // Decided once, so the four outputs of a firing are sent or held back together even if a
    // receiver changes the state in between. The values are stored on the contacts either way.
    const bool send = m_status != 0 && m_bRunning;
    StoreContactLong(1, 1, m_sHelpString);
    if (send) SendRefreshData(2, m_sHelpString, 1, VT_KUV_LONG);
    StoreContactValue(2, v, m_sHelpString);
    if (send) SendRefreshData(3, m_sHelpString, floatBits(v), VT_KUV_FLOAT);
    StoreContactString(3, m_localText, m_sHelpString);
    m_localRecord = ValueRecord::text(&m_localText);
    if (send) SendRefreshDataU(4, m_sHelpString, &m_localRecord);
    StoreContactString(6, m_serverText, m_sHelpString);
    m_serverRecord = ValueRecord::text(&m_serverText);
    if (send) SendRefreshDataU(7, m_sHelpString, &m_serverRecord);
}

// Answers a request for data without counting as a firing: it asks for missing inputs, then sends
// the stored synchro value if there is one and an elapsed time of 0 in any case.
std::int32_t CKuvTimerCtrl::GetUncertainData(std::int32_t, std::int32_t, std::int32_t) {
    // A position beyond the contact list counts as having no value, so the accesses below stay in
    // range.
    auto has = [&](std::size_t position) { return position < m_contacts.size() && m_contacts[position].hasValue; };
    if (!has(4)) RequestContactData(4);
    if (!has(0)) RequestContactData(0);
    if (has(1)) SendRefreshData(2, m_contacts[1].valueHelpText, m_contacts[1].longValue, VT_KUV_LONG);
    SendRefreshData(3, m_sHelpString, floatBits(0.0f), VT_KUV_FLOAT);
    if (has(3)) {
        m_localRecord = ValueRecord::text(&m_emptyText);
        SendRefreshDataU(4, m_sHelpString, &m_localRecord);
    }
    if (has(6)) {
        m_spareRecord = ValueRecord::text(&m_emptyText);
        SendRefreshDataU(7, m_sHelpString, &m_spareRecord);
    }
    return 0;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = [] {
        auto cls = kuv::componentClass<kuv::CKuvTimerCtrl>("{5181EA65-0007-466E-9378-E2DF750F2773}",
                                                           QStringLiteral("Kuv.Timer.1"), QStringLiteral("Таймер"), 1,
                                                           0, QStringLiteral("KuvTimer"));
        cls.miscStatus = 0x30191;
        // Strings 3 to 5 are the ones that OnCreateComponent loads into m_formats. Their order
        // must match the layout numbers in formatDateTime: 3 goes with the default layout, 4 with
        // case 1, 5 with case 2.
        auto d = kuv::componentModule(QStringLiteral("KuvTimer"), "{DD5D62EA-115D-4BCC-B645-A7EEF0BDD0A5}", cls,
                                      {{3, QStringLiteral("ДД.ММ.ГГ - ЧЧ:ММ:СС")},
                                       {4, QStringLiteral("ГГГГ-ММ-ДД ЧЧ:ММ:СС")},
                                       {5, QStringLiteral("ГГГГ_ММ_ДД_ЧЧ_ММ_СС")}});
        d.libMinor = 1;
        return d;
    }();
    return def;
}
