// Событийный канал: the events a sensor-network device records, read from its
// ring in "MyEventChannelsS00" (found by the serial number of its interface
// board and its node number). Every 20 ms while the project runs each new event
// goes out once: its time as text and as a double, one value per channel and,
// optionally, the channels' activity. With the signal window on, the newest
// event window of the device's data-server channel goes out once a second.
// All work runs on the window thread (timers).
#include <CDFlux.h>
#include <ComponentModule.h>
#include <SensorNet.h>

#include <kuv/oletime.h>
#include <kuv/protocol.h>

#include <algorithm>
#include <cmath>

namespace kuv {

using namespace sensornet;

namespace {

// The control identifier under which OnCreateComponent creates the data-server child; the two
// timer identifiers below are told apart in OnTimer.
constexpr int kFluxId = 1000;
constexpr std::uintptr_t kRingTimer = 1;
constexpr std::uintptr_t kWindowTimer = 2;
// Largest signal window, in floats, that WindowPass reads and sends. It must stay at or below the
// 500,000 floats of m_buffer.
constexpr std::int32_t kWindowCapacity = 25000;
// SendEvent needs 4 bytes for each channel and 8 more, so 23 channels take 4 * 23 + 8 = 100 bytes.
constexpr std::int32_t kMaxQuan = kMaxEventChannels;   // floats a 100-byte slot can hold
constexpr std::int32_t kDoubleKind = 14;                // value kind and RefreshData5 type of a double
constexpr std::int32_t kArrayKind = 101;

// "%Y.%m.%d %H:%M:%S" in local time followed by " %.4f" of fraction.
QString stampText(std::int64_t seconds, double fraction) {
    // The caller chooses the unit of the fraction: SendEvent passes parts of a second (0.25 prints
    // as 0.2500), WindowPass passes milliseconds (250.0000).
    const LocalTimeFields f = localFieldsFromUnix(seconds);
    return QString::asprintf("%04d.%02d.%02d %02d:%02d:%02d %.4f", f.year, f.month, f.day, f.hour, f.minute,
                             f.second, fraction);
}

// A float that is a whole number in range, rounded or truncated; nullopt otherwise.
std::optional<std::int32_t> wholeOf(double v) {
    // The range is tested before the cast, because converting a double that does not fit into an
    // int32 is undefined. NaN passes both comparisons, so it needs the isfinite test. Callers that
    // want rounding add 0.5 first: 2.6 becomes 3.1 and then 3.
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) return std::nullopt;
    return std::int32_t(std::trunc(v));
}

} // namespace

// Two sets of state must stay in step. m_board and m_node choose the ring, and m_last belongs to
// that ring, so their setters and inputs call Resync. m_quan, m_window and m_activity decide the
// numbers of the output contacts, so a change of one calls RebuildContacts before anything is sent
// by the new layout.
class CKuvS00EventChanCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // Formatted from the stored number, so text that could not be parsed reads back as serial
    // number 0 and not as it was typed.
    QString GetSerNumber() const { return QString::fromStdString(formatSerial(m_board)); }
    void SetSerNumber(const QString& text);
    float GetNumNode() const { return float(m_node); }
    void SetNumNode(float v);
    float GetQuan() const { return float(m_quan); }
    void SetQuan(float v);
    bool GetWinSignal() const { return m_window; }
    void SetWinSignal(bool on);
    bool GetChannelsActivity() const { return m_activity; }
    void SetChannelsActivity(bool on);
    std::int32_t GetNumPrevEvents() const { return m_numPrev; }
    // Stored without a range check; RunStartPass takes a negative count as 0.
    void SetNumPrevEvents(std::int32_t n) {
        m_numPrev = n;
        SetModifiedFlag();
    }

    std::int64_t lastHandled() const { return m_last; }

private:
    bool Mapped();
    // Looked up again in each pass instead of being kept, so a board that appears or moves in the
    // table is followed. A negative index means that the board is absent.
    int NetIndex() const { return m_data.findNetDevice(m_board); }
    void Resync();
    void RunStartPass();
    void RingPass();
    void WindowPass();
    void SendEvent(const EventCopy& e, int net);
    void AddInputs();
    void BuildContacts();
    void RebuildContacts();
    std::int32_t OutputCount() const;
    // Number of the first event output. The inputs take 1-3; the window's time and data take 4 and
    // 5 when they are shown, which moves the event time from 4 to 6.
    std::int32_t TimeContact() const { return m_window ? 6 : 4; }

    SensorNetMemory m_data;
    SensorEventMemory m_events;
    CDFlux m_server;
    // WindowPass does nothing while this is null.
    float* m_buffer = nullptr;   // the host's (or a private) buffer of 500,000 floats
    std::int32_t m_bufferIndex = -1;

    std::uint64_t m_board = 0;
    std::int32_t m_node = 0;
    std::int32_t m_quan = 0;
    bool m_window = false;
    bool m_activity = false;
    std::int32_t m_numPrev = 0;
    // The last event handled; -1 while none is, so that event 0 of a ring that
    // appears later is not taken for handled.
    std::int64_t m_last = -1;
    // RebuildContacts compares this with the new count to find the numbers that have disappeared.
    std::int32_t m_builtContacts = 0;   // contacts of the last build, manager included

    ValueRecord m_serialRecord;
    // The records below point at these two strings and are built once. A send therefore changes
    // the string first and then passes the same record.
    QString m_eventTimeText, m_windowTimeText;
    ValueRecord m_eventTimeRecord, m_windowTimeRecord;
};

const DispatchTable& CKuvS00EventChanCtrl::staticDispatchTable() {
    using C = CKuvS00EventChanCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvS00EventChan"), {
        property<&C::GetSerNumber, &C::SetSerNumber>(1, "Ser_number").help("Серийный номер интерфейсной платы"),
        property<&C::GetNumNode, &C::SetNumNode>(2, "Num_node").help("Номер ноды"),
        property<&C::GetQuan, &C::SetQuan>(3, "Quan").help("Количество каналов"),
        property<&C::GetWinSignal, &C::SetWinSignal>(4, "WinSignal").help("Окно сигнала"),
        property<&C::GetChannelsActivity, &C::SetChannelsActivity>(5, "ChannelsActivity")
            .help("Отображение активности каналов"),
        property<&C::GetNumPrevEvents, &C::SetNumPrevEvents>(6, "NumPrevEvents")
            .help("Кол-во отображаемых последних событий"),
    });
    return t;
}

int CKuvS00EventChanCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Событийный канал");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    BuildContacts();
    // The design view's host lends a buffer; the operate view gets a private one.
    m_buffer = AllocSharedBuffer(&m_bufferIndex);
    // A data-server control that cannot be created does not fail the component: events come from
    // shared memory, and later uses that need the window test isWindow.
    if (m_server.Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId) && m_server.isWindow()) m_server.Connect();
    // The result is ignored on purpose of the retry: Resync and the passes call Mapped again.
    Mapped();
    SetTimer(hwnd(), kRingTimer, 20);
    SetTimer(hwnd(), kWindowTimer, 1000);
    m_serialRecord = ValueRecord{};
    m_serialRecord.type = RECORD_TEXT;
    m_eventTimeRecord = ValueRecord::text(&m_eventTimeText);
    m_windowTimeRecord = ValueRecord::text(&m_windowTimeText);
    return 0;
}

// The timers end first, so that no pass is started on a control that is already disconnected or
// destroyed.
void CKuvS00EventChanCtrl::OnClose() {
    KillTimer(hwnd(), kRingTimer);
    KillTimer(hwnd(), kWindowTimer);
    if (m_server.isWindow()) m_server.Disconnect();
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

// Both segments; one missing at creation is looked for again later.
bool CKuvS00EventChanCtrl::Mapped() {
    // Only a segment that is not open yet is opened, so this can be called on every tick, and one
    // segment may appear long before the other.
    if (!m_data.isOpen()) m_data.open();
    if (!m_events.isOpen()) m_events.open();
    return m_data.isOpen() && m_events.isOpen();
}

// With the window and the activity on, 3 channels give 2 + 2 + 3 * 2 = 10 outputs. Without
// channels there are none at all, not even those of the window.
std::int32_t CKuvS00EventChanCtrl::OutputCount() const {
    if (m_quan <= 0) return 0;
    return (m_window ? 2 : 0) + 2 + m_quan * (m_activity ? 2 : 1);
}

// These numbers are fixed: RefreshData tests for 2 and RefreshDataU for 1, whatever the outputs
// are.
void CKuvS00EventChanCtrl::AddInputs() {
    AddContact(1, QStringLiteral("Сер. номер"), QStringLiteral("Серийный номер интерфейсной платы"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_STRING, VALUE_TEXT, false, false, true);
    AddContact(2, QStringLiteral("Нода"), QStringLiteral("Номер ноды подключаемого устройства"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Кол-во каналов"), QStringLiteral("Количество событийных каналов"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_LONG, false, false, true);
}

// Builds the whole list from the settings. The order of the calls gives the outputs their numbers,
// and SendEvent and WindowPass compute the same numbers on their own, so a change of order here
// must be made there too.
void CKuvS00EventChanCtrl::BuildContacts() {
    m_contacts.clear();
    AddInputs();
    const std::int32_t outputs = OutputCount();
    std::int32_t number = 4, position = 1;
    // Spreads the outputs evenly down the right edge: of 4 outputs the first sits at 1/5 and the
    // last at 4/5 of the height.
    auto out = [&](const char* name, const char* description, std::int32_t type, std::int32_t kind) {
        AddContact(number++, QString::fromUtf8(name), QString::fromUtf8(description), 1.0f,
                   float(position++) / float(outputs + 1), CONTACT_OUTPUT, type, kind, true, false, true);
    };
    if (outputs > 0) {
        if (m_window) {
            out("Время О", "Время окна", OUT_STRING, VALUE_TEXT);
            out("Окно", "Окно события", OUT_PARRAY, kArrayKind);
        }
        out("Время С", "Время события", OUT_STRING, VALUE_TEXT);
        out("Время С", "Время события", OUT_DOUBLE, kDoubleKind);
        for (std::int32_t i = 0; i < m_quan; ++i) {
            out("Пар. канал", "Параметрический канал", OUT_SIGNAL, VALUE_FLOAT);
            if (m_activity) out("Акт. канала", "Активность канала", OUT_BOOL, VALUE_LONG);
        }
    }
    // Added last, so its number moves whenever the number of outputs changes.
    AddPropertyManagerContact();
    m_builtContacts = std::int32_t(m_contacts.size());
}

void CKuvS00EventChanCtrl::RebuildContacts() {
    // Read before BuildContacts overwrites it. Going from 5 channels to 2, without window and
    // activity, shrinks the list from 3 + 7 + 1 = 11 contacts to 8, and the numbers 9 to 11 are
    // withdrawn.
    const std::int32_t before = m_builtContacts;
    BuildContacts();
    const std::int32_t outputs = OutputCount();
    // Five outputs give 16 * 5 + 20 = 100; a component without outputs keeps a height of 40.
    const std::int32_t height = outputs > 0 ? 16 * outputs + 20 : 40;
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
    // The host forgets every number that is gone, the old manager contact included.
    if (!m_bOperateView && m_nUniqueIdent != 0)
        for (std::int32_t number = m_builtContacts + 1; number <= before; ++number) WithdrawContact(number);
    OnGetContacts(0, 0);
}

// Makes the newest event of the selected ring count as handled, so that choosing another device
// does not replay its past. When a segment, the board or the node is absent, m_last stays -1 and
// the ring is taken from its oldest slot once it appears.
void CKuvS00EventChanCtrl::Resync() {
    m_last = -1;
    if (!Mapped()) return;
    const int net = NetIndex();
    if (net < 0 || m_events.findEventChannel(net, m_node) < 0) return;
    m_last = m_events.lastEventNumber(net, m_node);
}

void CKuvS00EventChanCtrl::SetSerNumber(const QString& text) {
    // Text that is no serial number selects board 0.
    m_board = parseSerial(text.toStdString()).value_or(0);
    Resync();
    SetModifiedFlag();
}

void CKuvS00EventChanCtrl::SetNumNode(float v) {
    // A value that is not finite or does not fit leaves the old node in place.
    if (const auto n = wholeOf(double(v) + 0.5)) m_node = *n;   // rounded
    Resync();
    SetModifiedFlag();
}

void CKuvS00EventChanCtrl::SetQuan(float v) {
    if (const auto n = wholeOf(double(v) + 0.5)) {
        // The upper limit keeps the values within one ring slot; a negative count becomes 0, which
        // removes the outputs.
        const std::int32_t q = std::clamp(*n, 0, kMaxQuan);
        // Rebuilding renumbers and withdraws contacts, so it is done only for a real change.
        if (q != m_quan) {
            m_quan = q;
            RebuildContacts();
        }
    }
    SetModifiedFlag();
}

void CKuvS00EventChanCtrl::SetWinSignal(bool on) {
    if (on != m_window) {
        // Moves the event outputs by two numbers, which is why the contacts are rebuilt at once.
        m_window = on;
        RebuildContacts();
    }
    SetModifiedFlag();
}

void CKuvS00EventChanCtrl::SetChannelsActivity(bool on) {
    if (on != m_activity) {
        m_activity = on;
        RebuildContacts();
    }
    SetModifiedFlag();
}

std::int32_t CKuvS00EventChanCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 2) {
        // An integer is taken as it stands; a word of another type is read as the bits of a float.
        const double v = parametrType == VT_KUV_LONG ? double(parametr) : double(bitsFloat(parametr));
        if (const auto n = wholeOf(v)) {   // truncated
            m_node = *n;
            Resync();
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvS00EventChanCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                Address record) {
    if (pinNum == 1) {
        if (const ValueRecord* r = record.as<const ValueRecord>()) {
            m_serialRecord = *r;   // the sender's text is valid only during the call
            m_serialRecord.payload.pointer = nullptr;
            // A record of another kind, or one without text, leaves the board and m_last
            // unchanged.
            if (r->type == RECORD_TEXT && r->payload.pointer) {
                m_board = parseSerial(r->textPointer()->toStdString()).value_or(0);
                Resync();
            }
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

LRESULT CKuvS00EventChanCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base handler runs first, so that the running flag tested below is the one it leaves.
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) RunStartPass();
    return r;
}

// Sends what was recorded since the last handled event when a run starts, but at most
// NumPrevEvents of it. With 100 handled, 130 the newest and a count of 5, m_last becomes 125 and
// 126 to 130 go out; with a count of 0 nothing does.
void CKuvS00EventChanCtrl::RunStartPass() {
    if (!Mapped()) return;
    const int net = NetIndex();
    if (net < 0 || m_events.findEventChannel(net, m_node) < 0) return;
    const std::int64_t newest = m_events.lastEventNumber(net, m_node);
    if (newest == m_last) return;
    const std::int64_t keep = std::max<std::int32_t>(0, m_numPrev);
    if (newest - m_last > keep) m_last = newest - keep;
    for (std::int64_t n = m_last + 1; n <= newest; ++n) {
        EventCopy e;
        if (m_events.readEvent(net, m_node, n, &e) == n) SendEvent(e, net);
    }
    // Also follows the ring downwards: if its newest number is below m_last, the loop sends
    // nothing and counting goes on from the lower number.
    m_last = newest;
}

void CKuvS00EventChanCtrl::RingPass() {
    // Stands before the running test, so the control is also polled while the project is stopped.
    if (m_server.isWindow()) m_server.Poll(0);
    if (!m_bRunning || !Mapped()) return;
    const int net = NetIndex();
    if (net < 0 || m_events.findEventChannel(net, m_node) < 0) return;
    const std::int64_t newest = m_events.lastEventNumber(net, m_node);
    // Nothing new, or a ring whose newest number is below the last one handled.
    if (newest <= m_last) return;
    // Each event once: from the one after the last handled to the newest, each
    // taken only from a slot that holds its number (older ones are gone from the ring).
    const std::int64_t first = std::max(m_last + 1, newest - std::int64_t(kEventSlotCount) + 1);
    // In a ring of 8 slots, with 10 handled and 30 the newest, the loop would start at 30 - 8 + 1
    // = 23 and not at 11.
    for (std::int64_t n = first; n <= newest; ++n) {
        EventCopy e;
        if (m_events.readEvent(net, m_node, n, &e) == n) SendEvent(e, net);
    }
    // Takes the number read before the loop, so an event recorded meanwhile is left for the next
    // tick. Numbers whose slot no longer matched are passed over for good.
    m_last = newest;
}

void CKuvS00EventChanCtrl::SendEvent(const EventCopy& e, int net) {
    // An event too short for the set number of channels is dropped whole: 5 channels need 4 * 5 +
    // 8 = 28 bytes.
    if (m_quan <= 0 || e.length < 4 * m_quan + 8) return;
    const std::uint32_t seconds = e.seconds();
    const std::int32_t micro = e.microseconds();
    m_eventTimeText = stampText(std::int64_t(seconds), double(micro) / 1000000.0);
    const std::int32_t c = TimeContact();
    SendRefreshDataU(c, m_sHelpString, &m_eventTimeRecord);
    SendRefreshData5(c + 1, m_sHelpString, kDoubleKind, double(seconds) + double(micro) / 1000000.0);
    for (std::int32_t i = 0; i < m_quan; ++i) {
        if (m_activity) {
            // With the window on, c is 6: the first value goes to 8, its activity to 9, the second
            // value to 10. Without activity the values take 8, 9, 10 in turn.
            SendRefreshData(c + 2 + 2 * i, m_sHelpString, floatBits(e.value(i)), VT_KUV_FLOAT);
            // Activity is read from the segment at the time of sending, not from the copied event.
            SendRefreshData(c + 3 + 2 * i, m_sHelpString, m_events.channelActivity(net, m_node, i), VT_KUV_LONG);
        } else {
            SendRefreshData(c + 2 + i, m_sHelpString, floatBits(e.value(i)), VT_KUV_FLOAT);
        }
    }
}

void CKuvS00EventChanCtrl::WindowPass() {
    if (!Mapped() || !m_buffer) return;
    // The lookup is given a node number one lower than the property holds: node 1 is searched as
    // 0.
    const int sensor = m_data.findSensorByNode(m_board, m_node - 1);
    if (sensor < 0) return;
    const SensorDeviceRecord rec = m_data.sensorDevice(sensor);
    const std::int32_t base = sensorChannelId(rec.serialNumber, rec.type, 0);
    const std::int32_t count = std::max(0, m_server.GetChannelCount());
    for (std::int32_t ch = 0; ch < count; ++ch) {
        std::int32_t id = 0;
        m_server.GetChannelId(ch, &id);
        // The low 8 bits hold the channel number, so clearing them compares only the device: base
        // 0x1200 accepts 0x1203 and refuses 0x1300. The first channel that matches ends the pass,
        // whether its window can be read or not.
        if ((std::uint32_t(id) & ~0xFFu) != std::uint32_t(base)) continue;
        double time = 0;
        std::int32_t length = kWindowCapacity, windowId = 0;
        const std::int32_t info = m_server.GetEventWindowInfo(ch, &time, &length, &windowId);
        if (info != flux::FLUX_OK && info != flux::FLUX_TOO_SMALL) return;   // no window yet
        // The reported length may exceed the buffer's share: 30,000 is cut to 25,000 before it is
        // used as the limit of the read.
        std::int32_t got = std::clamp(length, 0, kWindowCapacity);
        const std::int32_t read = m_server.GetEventWindow(ch, windowId, &time, &got, m_buffer);
        if (read != flux::FLUX_OK && read != flux::FLUX_TOO_SMALL) return;
        // The call can write its own count back, so it is limited again before it decides how much
        // is sent.
        got = std::clamp(got, 0, kWindowCapacity);
        const double start = m_server.GetStartTime();
        SendRefreshData2(5, m_sHelpString, m_buffer, got);
        const double whole = std::trunc(time);
        // Window time counts from the server's start: a start of 1000 and a time of 12.25 give
        // second 1012 and a fraction of 250 ms.
        m_windowTimeText = stampText(std::int64_t(std::trunc(start) + whole), (time - whole) * 1000.0);
        SendRefreshDataU(4, m_sHelpString, &m_windowTimeRecord);
        return;
    }
}

void CKuvS00EventChanCtrl::OnTimer(std::uintptr_t id) {
    // The window pass needs contacts 4 and 5, which exist only with the window on and at least one
    // channel.
    if (id == kRingTimer) RingPass();
    else if (id == kWindowTimer && m_window && m_quan > 0) WindowPass();
    CKuvBasicOle::OnTimer(id);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvS00EventChanCtrl, "KuvS00EventChan", "{97299D9B-EE7B-4C7B-8CFF-FE77DF03026C}",
                     "{E3C764E4-7A11-45DD-B0E5-614D1D73CD26}", "Kuv.S00EC.1", "Событийный канал", 1, 0)
