// Смена адреса Sxx: gives a sensor of the network, named by its current node
// address and the serial number of its interface converter, new channel names
// and a new node address. A change thread finds the sensor's channels in the
// data server (group name with "kuvs38" and the converter's serial as a whole
// number), reads the sensor's parameter set through the device server's mailbox
// and writes the names and then the address back, each followed by a settle
// time; a status thread reports the progress every 500 ms. Only the operate-view
// instance writes to the device.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <SensorDevice.h>
#include <SensorNet.h>

#include <kuv/codepage.h>
#include <kuv/numbers.h>
#include <kuv/variant.h>

#include <array>
#include <atomic>
#include <mutex>

namespace kuv {

using namespace sensornet;

namespace {

constexpr int kFluxId = 1000;
// Pause between two passes of the change thread, period of the status text, and pause before each
// mailbox read during the search.
constexpr std::uint64_t kPassMs = 2000, kStatusMs = 500, kLookMs = 100;
// The units differ: the write wait is in milliseconds, the settle times are in seconds and Write
// multiplies them by 1000. One name takes 2 + 10 = 12 s and the address 2 + 20 = 22 s, so a sensor
// with four channels needs about 70 s.
constexpr std::uint64_t kWriteWaitMs = 2000, kNameSettleS = 10, kAddressSettleS = 20;
// Counted in bytes of the ANSI form, not in characters.
constexpr std::size_t kNameBytes = 31;

// An unscoped enum with a fixed underlying type, so its values go straight into the atomic m_state
// and the switch of StatusLoop.
enum State : std::int32_t { NotFound = 0, Found = 1, Changing = 2 };

// Accepts ASCII digits alone, whereas QChar::isDigit would also take the decimal digits of other
// scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The ANSI form of a name, cut to at most max bytes at a character boundary.
QByteArray ansiNameField(const QString& name, std::size_t max) {
    QByteArray out;
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is converted as one piece, since half of it is not a character.
        const qsizetype n = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QByteArray piece = toAnsi(name.mid(i, n));
        // Stops at the first piece that does not fit: with 30 bytes used and a limit of 31, a
        // two-byte character ends the name at 30 bytes. Later, shorter characters are not tried,
        // so the result is always a beginning of the name.
        if (std::size_t(out.size() + piece.size()) > max) break;
        out += piece;
        i += n;
    }
    return out;
}

// The decimal serial as a whole number of the text (no digit right before or after it).
bool containsNumber(const QString& text, const QString& number) {
    // indexOf finds an empty string at position 0, so without this test an empty number could
    // count as found.
    if (number.isEmpty()) return false;
    // The search goes on after a rejected hit. For "12" in "kuvs38 112 12" the hit inside 112 has
    // a digit before it and is passed over, and the separate 12 is accepted.
    for (qsizetype at = text.indexOf(number); at >= 0; at = text.indexOf(number, at + 1)) {
        const qsizetype end = at + number.size();
        const bool digitBefore = at > 0 && isDigit(text[at - 1]);
        const bool digitAfter = end < text.size() && isDigit(text[end]);
        if (!digitBefore && !digitAfter) return true;
    }
    return false;
}

} // namespace

// Pins and properties store the wanted numbers and names at any time; the change thread picks them
// up at its next pass and leaves its progress in m_state, which the status thread turns into text.
// The numbers and the state are atomics, the names have a mutex, and m_flux and m_mem are left to
// the change thread between creation and StopThreads.
class CKuvChangeNodeCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvChangeNodeCtrl() = default;
    ~CKuvChangeNodeCtrl() override {
        // The threads must end before the memory is closed, because a running pass may still be
        // using it.
        StopThreads();
        m_mem.close();
    }

    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Смена адреса Sxx")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Смена адреса Sxx"));
        AddContact(1, QStringLiteral("Тек. адрес"), QStringLiteral("Текущий адрес устройства"), 0.0f, 0.25f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(2, QStringLiteral("Сер. номер"), QStringLiteral("Серийный номер преобразователя интерфейсов"), 0.0f,
                   0.5f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(3, QStringLiteral("Тр. адрес"), QStringLiteral("Требуемый адрес устройства"), 0.0f, 0.75f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(4, QStringLiteral("Тек. состояние"), QStringLiteral("Текущее состояние смены адреса"), 1.0f, 0.5f,
                   CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, false, false, true);
        m_flux = std::make_unique<CDFlux>();
        if (m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId) && m_flux->isWindow()) m_flux->Connect();
        m_mem.open();   // a missing server: looked for again at each pass
        // The threads start last, when the data server link and the memory are set up. The change
        // thread runs where m_bOperateView is zero; the status thread runs in every instance, and
        // one without a change thread keeps reporting the initial NotFound.
        if (!m_bOperateView) m_change.start("kuv-node-chg", [this] { ChangeLoop(); });
        m_status.start("kuv-node-stat", [this] { StatusLoop(); });
        return 0;
    }

    void OnClose() override {
        // FindSensor uses m_flux on the change thread, so that thread has to be finished before
        // the link is released.
        StopThreads();
        releaseFlux(m_flux);
        CKuvBasicOle::OnClose();
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // The pin value arrives as the bits of a float inside an integer and is converted to a
        // whole number here. Unlike the property setters, a value from a pin does not mark the
        // component as modified.
        const std::int32_t v = x86Trunc(double(bitsFloat(parametr)));
        switch (pinNum) {
        case 1: m_currNode = v; break;
        case 2: m_serial = v; break;
        case 3: m_needNode = v; break;
        default: break;
        }
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

    std::int32_t GetCurrNode() const { return m_currNode.load(); }
    void SetCurrNode(std::int32_t v) { m_currNode = v; SetModifiedFlag(); }
    std::int32_t GetSerialNum() const { return m_serial.load(); }
    void SetSerialNum(std::int32_t v) { m_serial = v; SetModifiedFlag(); }
    std::int32_t GetNeedNode() const { return m_needNode.load(); }
    void SetNeedNode(std::int32_t v) { m_needNode = v; SetModifiedFlag(); }
    QString GetChannel1Name() const { return Name(0); }
    void SetChannel1Name(const QString& s) { SetName(0, s); }
    QString GetChannel2Name() const { return Name(1); }
    void SetChannel2Name(const QString& s) { SetName(1, s); }
    QString GetChannel3Name() const { return Name(2); }
    void SetChannel3Name(const QString& s) { SetName(2, s); }
    QString GetChannel4Name() const { return Name(3); }
    void SetChannel4Name(const QString& s) { SetName(3, s); }

private:
    QString Name(int i) const {
        // The change thread reads a name while the user interface may be replacing it, so the copy
        // is made under the lock.
        std::lock_guard lock(m_namesLock);
        return m_names[std::size_t(i)];
    }
    void SetName(int i, const QString& s) {
        {
            // The inner block releases the lock before SetModifiedFlag is called, so it is not
            // held during a call into the base class.
            std::lock_guard lock(m_namesLock);
            m_names[std::size_t(i)] = s;
        }
        SetModifiedFlag();
    }

    void StopThreads() {
        stopWorkers({&m_change, &m_status});
    }

    // The sensor at address a behind the converter with serial s: its parameter set in *set.
    bool FindSensor(std::int32_t a, std::int32_t s, SensorParamSet* set) {
        if (!m_flux || !m_flux->isWindow()) return false;
        const QString serial = QString::number(s);
        // A negative count is treated as no channels.
        const std::int32_t count = std::max(m_flux->GetChannelCount(), 0);
        std::int32_t ordinal = 0;
        for (std::int32_t ch = 0; ch < count && !m_change.stopping(); ++ch) {
            const std::int32_t kind = m_flux->GetChannelSourceKind(ch);
            if (kind != 6 && kind != 8) continue;
            // The mailbox index counts sensor channels of kinds 6 and 8, not all channels: with
            // kinds 0, 6, 1, 8 the channels 1 and 3 get the indexes 0 and 1. It must advance
            // before the group test, or every channel skipped there would shift the indexes after
            // it.
            const std::int32_t index = ordinal++;
            const QString group = m_flux->GetChannelGroupName(ch);
            if (!group.contains(QLatin1String("kuvs38")) || !containsNumber(group, serial)) continue;
            if (!m_change.sleep(kLookMs)) return false;
            SensorParamSet read;
            // A device that does not answer is passed over and the search goes on with the next
            // channel.
            if (m_mem.readDeviceParams(index, &read, m_change.sleeper()) != MailboxStatus::Done) continue;
            if (read.nodeAddress == a) {
                *set = std::move(read);
                return true;
            }
        }
        return false;
    }

    // Puts the set into the mailbox as a write, then waits 2 s and the settle time.
    bool Write(const SensorParamSet& set, std::uint64_t settleSeconds) {
        // The set has to be in the mailbox before the request that refers to it is posted. True
        // means that both waits ran to their end; no answer is read here.
        if (!m_mem.serializeToMailbox(set)) return false;
        m_mem.postRequest(set.deviceIndex, set.paramTag, kRequestWrite);
        if (!m_change.sleep(kWriteWaitMs)) return false;
        m_state = Changing;
        return m_change.sleep(settleSeconds * 1000);
    }

    void Pass() {
        // The three numbers are loaded once, so a pin that changes during the long writes takes
        // effect at the next pass.
        const std::int32_t a = m_currNode.load(), s = m_serial.load(), need = m_needNode.load();
        // Nothing to do while a number is missing or the address is already the one asked for.
        if (a == 0 || s == 0 || need == 0 || need == a) return;
        if (!m_mem.isOpen() && !m_mem.open()) return;
        SensorParamSet set;
        if (!FindSensor(a, s, &set)) {
            // A search cut short by a stop says nothing about the sensor, so the last state is
            // kept.
            if (!m_change.stopping()) m_state = NotFound;
            return;
        }
        m_state = Found;
        for (std::int32_t i = 0; i < set.channelCount; ++i) {
            SensorParamEntry* entry = set.findEntry(kChannelEntry, i);
            if (!entry) break;
            // The test keeps the index inside the four stored names; channels from index 4 on take
            // the first name.
            const QByteArray name = ansiNameField(Name(i < 4 ? i : 0), kNameBytes);
            entry->setChannelName(std::string_view(name.constData(), std::size_t(name.size())));
            // Each write sends the whole set, including the names entered so far. A failed or
            // stopped write leaves the pass here, before the address is touched.
            if (!Write(set, kNameSettleS)) return;
        }
        if (SensorParamEntry* device = set.findEntry(kDeviceEntry)) {
            device->setI32(20, need);
            Write(set, kAddressSettleS);
        }
    }

    void ChangeLoop() {
        // The first pass starts at once. The pause runs from the end of a pass, and a sleep broken
        // by a stop request ends the thread.
        do {
            Pass();
        } while (m_change.sleep(kPassMs));
    }

    void StatusLoop() {
        do {
            // The text is local to the loop body and so still exists when the record made from its
            // address is sent.
            QString text;
            switch (m_state.load()) {
            case NotFound: text = QStringLiteral("Устройство не найдено"); break;
            case Found: text = QStringLiteral("Устройство найдено"); break;
            case Changing: text = QStringLiteral("Адрес устройства меняется"); break;
            default: text = QStringLiteral("--- --- ---"); break;
            }
            const ValueRecord record = ValueRecord::text(&text);
            SendRefreshDataU(4, m_sHelpString, &record);
        } while (m_status.sleep(kStatusMs));
    }

    std::unique_ptr<CDFlux> m_flux;
    SensorNetMemory m_mem;
    std::atomic<std::int32_t> m_currNode{0}, m_serial{0}, m_needNode{0};
    mutable std::mutex m_namesLock;
    std::array<QString, 4> m_names{QStringLiteral("Channel_1"), QStringLiteral("Channel_2"),
                                   QStringLiteral("Channel_3"), QStringLiteral("Channel_4")};
    std::atomic<std::int32_t> m_state{NotFound};
    // Declared last, so the workers are destroyed before the members their loops use.
    DeviceWorker m_change, m_status;
};

const DispatchTable& CKuvChangeNodeCtrl::staticDispatchTable() {
    using C = CKuvChangeNodeCtrl;
    // Clients bind to the dispatch numbers 1 to 7, so an existing property must keep its number.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvChangeNode"), {
        property<&C::GetCurrNode, &C::SetCurrNode>(1, "CurrNode").help("Текущий адрес ноды"),
        property<&C::GetSerialNum, &C::SetSerialNum>(2, "SerialNum").help("Серийный номер преобразователя интерфейсов"),
        property<&C::GetNeedNode, &C::SetNeedNode>(3, "NeedNode").help("Требуемый адрес ноды"),
        property<&C::GetChannel1Name, &C::SetChannel1Name>(4, "ChannelName").libname("Channel1Name")
            .help("Имя первого канала"),
        property<&C::GetChannel2Name, &C::SetChannel2Name>(5, "Channel2Name").help("Имя второго канала"),
        property<&C::GetChannel3Name, &C::SetChannel3Name>(6, "Channel3Name").help("Имя третьего канала"),
        property<&C::GetChannel4Name, &C::SetChannel4Name>(7, "Channel4Name").help("Имя четвёртого канала"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvChangeNodeCtrl, "KuvChangeNode", "{BBA3DBF8-0C7D-443D-B3BA-383ED27BAABE}", "{73673C0B-B43A-47DE-9459-F067D6C2F9D2}", "Kuv.KuvSxxChangeNode.1", "Смена адреса KuvSxx", 1, 0)
