// Цифровой генератор: the pulse generator of an S43-G device of the sensor
// network. A watch loop finds the device (serial number, 0: the first S43-G of
// the table) and reads its parameter set, whose frequency, duty ratio and enable
// word become the component's; a send loop writes later changes: the enable word
// as a command record into the network device's queue (a full queue keeps it due
// for the next pass), frequency and duty ratio through the mailbox. Both loops
// take one lock for the mailbox and the set. Only the operate view's instance writes.
#include <ComponentModule.h>
#include <SensorCommands.h>
#include <SensorDevice.h>

#include <kuv/numbers.h>

#include <atomic>
#include <mutex>

namespace kuv {

using namespace sensornet;

namespace {

constexpr std::int32_t kS43GType = 16;
constexpr std::uint32_t kPulseGenEntry = 0x209;
constexpr std::uint32_t kGenEnableEntry = 0x169;
// The enable word is read from the set under kGenEnableEntry but written as a command to this
// address, so its two directions do not share a path.
constexpr std::int32_t kEnableAddress = 204;
constexpr std::uint64_t kWatchMs = 500, kSendMs = 200, kAfterWriteMs = 500;
// A write is answered after the device has settled: 6 s, then 500 polls of 100 ms.
constexpr MailboxWait kGeneratorWriteWait{6000, 100, 500, 0};

} // namespace

class CKuvS43GCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvS43GCtrl() { m_memory.open(); }
    // Both threads run lambdas holding a bare this and share m_set and m_memory, so both must end
    // before the members are destroyed.
    ~CKuvS43GCtrl() override {
        m_watch.stop();
        m_send.stop();
    }
    int OnCreateComponent() override;
    void OnClose() override;
    void DoPropExchange(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicOle::OnRunMode(w, l);
        return 0;
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    std::int32_t GetFrequency() const { return m_frequency.load(); }
    void SetFrequency(std::int32_t v) { m_frequency = v; SetModifiedFlag(); }
    float GetPorosity() const { return m_duty.load(); }
    void SetPorosity(float v) { m_duty = v; SetModifiedFlag(); }
    bool GetEnable() const { return m_enable.load() != 0; }
    // On is stored as -1, while pin 3 stores its long unchanged. GetEnable accepts any non-zero
    // word, but SendLoop compares raw words, so going from 1 to -1 counts as a change and is sent
    // again.
    void SetEnable(bool v) { m_enable = v ? -1 : 0; SetModifiedFlag(); }
    QString GetSerial() const {
        std::lock_guard lock(m_serialLock);
        return m_serialText;
    }
    void SetSerial(const QString& text) {
        {
            std::lock_guard lock(m_serialLock);
            m_serialText = text;
        }
        SetModifiedFlag();
    }

private:
    void WatchLoop();
    void SendLoop();
    std::int32_t FindMailboxIndex();
    bool ReadParams(std::int32_t index);
    void ApplyParams();
    void WriteParams(std::int32_t frequency, float duty);
    bool PutEnable(std::int32_t word);
    // The set doubles as a success marker: it is emptied before a read or write, and still being
    // empty afterwards means that there was no usable answer.
    bool holdsSet() const { return !m_set.params.empty() && !m_set.values.empty(); }
    void TakeNetIndex(std::int32_t tag) {
        // A tag outside the table is ignored and the index found by FindMailboxIndex stays in use.
        if (tag >= 0 && tag < kNetRecordCount) m_netIndex = tag;
    }

    std::atomic<std::int32_t> m_frequency{240};
    std::atomic<float> m_duty{0.00096f};
    std::atomic<std::int32_t> m_enable{0};
    mutable std::mutex m_serialLock;
    QString m_serialText = QStringLiteral("0x0000000000000000");
    bool m_writer = false;   // the design view's instance writes; an operator twin does not

    // Under m_lock (both loops).
    std::mutex m_lock;
    // These match the defaults of the settings above, so an untouched component has nothing to
    // send.
    std::int32_t m_sentFrequency = 240;
    float m_sentDuty = 0.00096f;
    std::int32_t m_sentEnable = 0;
    SensorParamSet m_set;
    std::int32_t m_mailboxIndex = -1;
    std::int32_t m_netIndex = -1;
    std::int32_t m_nodeIndex = 0;
    // Atomic although it is changed under m_lock, because SendLoop looks at it once before taking
    // the lock.
    std::atomic<bool> m_ready{false};
    SensorNetMemory m_memory;

    // Last in the class, so the workers are destroyed before the lock, the set and the memory they
    // use.
    DeviceWorker m_watch, m_send;
};

const DispatchTable& CKuvS43GCtrl::staticDispatchTable() {
    using C = CKuvS43GCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvS43G"), {
        property<&C::GetFrequency, &C::SetFrequency>(1, "Frequency").help(QStringLiteral("Частота сигнала, Гц")),
        property<&C::GetPorosity, &C::SetPorosity>(2, "Porosity").help(QStringLiteral("Скважность сигнала")),
        property<&C::GetEnable, &C::SetEnable>(3, "Enable").help(QStringLiteral("Включение/Выключение генератора")),
        property<&C::GetSerial, &C::SetSerial>(4, "DeviceSerialNumber").libname(QStringLiteral("SerialNumber"))
            .help(QStringLiteral("Серийный номер устройства")),
    });
    return t;
}

int CKuvS43GCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Управление цифровым генератором");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Частота"), QStringLiteral("Частота генерируемых импульсов"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Скважность"), QStringLiteral("Скважность генерируемых импульсов"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение генератора"), 0.0f, 0.75f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    // Has to precede the start of the send loop, which reads this plain bool without a lock.
    m_writer = m_bOperateView == 0;
    m_watch.start("kuv-s43g-watch", [this] { WatchLoop(); });
    m_send.start("kuv-s43g-send", [this] { SendLoop(); });
    return 0;
}

void CKuvS43GCtrl::OnClose() {
    // Both loops have to end before the base class closes the component they work for.
    stopWorkers({&m_watch, &m_send});
    CKuvBasicOle::OnClose();
}

void CKuvS43GCtrl::DoPropExchange(PropExchange& px) {
    px.exchangeVersion(0x10000);
    std::int32_t extentX = m_nWidth * 2540 / 96, extentY = m_nHeight * 2540 / 96;
    px.exchange(QStringLiteral("_ExtentX"), extentX);
    px.exchange(QStringLiteral("_ExtentY"), extentY);
}

std::int32_t CKuvS43GCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    // The frequency pin carries float bits but the setting is an integer, so the fraction is cut
    // off: 240.9 becomes 240. Pin 2 keeps its float, and pin 3 is a plain long taken as it comes.
    case 1: m_frequency = x86Trunc(double(bitsFloat(parametr))); break;
    case 2: m_duty = bitsFloat(parametr); break;
    case 3: m_enable = parametr; break;
    default: break;
    }
    CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    return 0;
}

// ---- device ---------------------------------------------------------------------------------------

std::int32_t CKuvS43GCtrl::FindMailboxIndex() {
    if (!m_memory.isOpen()) return -1;
    // Takes m_serialLock while the caller holds m_lock. The property methods take m_serialLock
    // alone, so the two are not acquired in the opposite order; keep it that way.
    const std::uint64_t serial = serialFromText(GetSerial());
    TableSnapshot table;
    // The search and the rank both use this one snapshot, so they cannot disagree about the
    // table's order.
    table.read(m_memory);
    for (std::size_t i = 0; i < table.sensors.size(); ++i) {
        const SensorDeviceRecord& r = table.sensors[i];
        if (r.type != kS43GType) continue;
        if (serial != 0 && serial != r.serialNumber) continue;
        // The mailbox is addressed by this rank, not by the position i in the table.
        const int rank = sensorRank(table, int(i));
        if (rank < 0) continue;   // NetIndex names no network device
        // Stored as a side effect for PutEnable and the mailbox write, so callers must hold
        // m_lock. On failure the old values remain, and the return of -1 is what tells the caller.
        m_netIndex = r.netIndex;
        m_nodeIndex = r.nodeIndex;
        return rank;
    }
    return -1;
}

bool CKuvS43GCtrl::ReadParams(std::int32_t index) {
    SensorParamSet set;
    // Waits on the watch worker's sleeper, so this belongs to the watch loop's thread; WriteParams
    // uses the send worker's in the same way.
    if (m_memory.readDeviceParams(index, &set, m_watch.sleeper()) != MailboxStatus::Done) return false;
    m_set = std::move(set);
    TakeNetIndex(m_set.paramTag);
    ApplyParams();
    return true;
}

void CKuvS43GCtrl::ApplyParams() {
    if (const SensorParamEntry* gen = m_set.findEntry(kPulseGenEntry)) {
        // What the device reports replaces the component's values; a missing entry leaves its
        // setting alone.
        if (auto v = gen->i32(0)) m_frequency = *v;
        if (auto v = gen->f32(4)) m_duty = *v;
    }
    if (const SensorParamEntry* en = m_set.findEntry(kGenEnableEntry))
        if (auto v = en->i32(0)) m_enable = *v;
}

bool CKuvS43GCtrl::PutEnable(std::int32_t word) {
    // The index is checked before it is used to look up the network device and its queue.
    // Returning false leaves m_sentEnable unchanged, so SendLoop tries again on its next pass.
    if (!m_memory.isOpen() || m_netIndex < 0 || m_netIndex >= kNetRecordCount) return false;
    SensorCommandSlot record;
    record.nodeIndex = m_nodeIndex;
    record.paramAddress = kEnableAddress;
    record.netSerialLow = std::uint32_t(m_memory.netDevice(m_netIndex).serialNumber);
    const std::int32_t words[1] = {word};
    record.setWords(words);
    SensorCommandQueue queue(m_memory.base(), kDataSegmentSize, m_netIndex);
    return queue.valid() && queue.put(record) >= 0;
}

void CKuvS43GCtrl::WriteParams(std::int32_t frequency, float duty) {
    if (SensorParamEntry* gen = m_set.findEntry(kPulseGenEntry)) {
        gen->setI32(0, frequency);
        gen->setF32(4, duty);
    }
    // The index is looked up again because the table may have changed since the watch loop last
    // ran. The call also refreshes m_netIndex, which the write below passes on.
    const std::int32_t index = FindMailboxIndex();
    if (index < 0) {
        // The device is gone: nothing is written; the watch loop looks again.
        m_ready = false;
        return;
    }
    SensorParamSet out = m_set;
    out.deviceIndex = index;
    // Emptied after the copy and before the write, so that a write without an answer leaves
    // holdsSet false. m_ready then turns false and the watch loop reads the set anew.
    m_set.params.clear();
    m_set.values.clear();
    SensorParamSet answer;
    if (m_memory.writeDeviceParams(out, m_send.sleeper(), kGeneratorWriteWait, &answer, m_netIndex) ==
        MailboxStatus::Done) {
        m_set = std::move(answer);
        TakeNetIndex(m_set.paramTag);
        ApplyParams();
    }
    // The pause runs with m_lock still held, as does the long wait of the write, so the watch loop
    // cannot use the mailbox until the device has had this time.
    m_send.sleep(kAfterWriteMs);
    m_ready = holdsSet();
}

void CKuvS43GCtrl::WatchLoop() {
    std::int32_t previous = -1;
    do {
        // The lock lasts for the loop body and is released before the sleep in the while
        // condition, which gives the send loop its turn.
        std::lock_guard lock(m_lock);
        if (!m_memory.isOpen()) m_memory.open();
        const std::int32_t m = FindMailboxIndex();
        if (m < 0) {
            m_ready = false;
        } else if (m != previous || !m_ready) {
            // Reached for a new index and also while no set is held, so a failed read is repeated
            // every 500 ms. Clearing first keeps an old device's set from passing as the new
            // one's.
            m_set.params.clear();
            m_set.values.clear();
            m_mailboxIndex = m;
            ReadParams(m);
            m_ready = holdsSet();
        }
        previous = m;
    } while (m_watch.sleep(kWatchMs));
}

void CKuvS43GCtrl::SendLoop() {
    do {
        // In a do-while loop, continue goes to the condition, so this still sleeps 200 ms and does
        // not spin. Testing before the lock spares an instance that has nothing to do from waiting
        // for it.
        if (!m_ready || !m_writer) continue;
        std::lock_guard lock(m_lock);
        // Tested again because the watch loop may have cleared m_ready while this thread waited
        // for the lock.
        if (!m_ready) continue;
        // Each setting is read once, so the value compared, sent and remembered is the same even
        // if a pin changes it meanwhile.
        const std::int32_t frequency = m_frequency.load(), enable = m_enable.load();
        const float duty = m_duty.load();
        const bool frequencyChanged = frequency != m_sentFrequency;
        const bool dutyChanged = relChanged(duty, m_sentDuty);
        // Done before the parameter write, which can hold this loop for 6 seconds or more, so
        // switching on or off does not wait behind it.
        if (enable != m_sentEnable && PutEnable(enable)) m_sentEnable = enable;   // a full queue: due again
        if (frequencyChanged || dutyChanged) {
            const std::int32_t oldFrequency = m_sentFrequency;
            const float oldDuty = m_sentDuty;
            m_sentFrequency = frequency;
            m_sentDuty = duty;
            WriteParams(frequency, duty);
            if (!m_ready) {
                // m_ready is false after a write without an answer or for a vanished device. The
                // old values return, so the new ones do not count as sent.
                m_sentFrequency = oldFrequency;
                m_sentDuty = oldDuty;
            }
        }
    } while (m_send.sleep(kSendMs));
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvS43GCtrl, "KuvS43G", "{DC9E9E08-9648-4E20-A68B-BAB388010B34}",
                     "{32098B52-94E1-4FB4-984D-7FA17784355C}", "Kuv.S43G.1", "Цифровой генератор", 1, 0)
