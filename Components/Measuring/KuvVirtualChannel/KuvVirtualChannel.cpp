// Виртуальный канал: values that arrive on contact 1 become a new channel of
// the data server. The component reserves and describes one output channel of
// its own data-server control and, from the first scalar value on, writes one
// block per 20 ms tick, time-stamped on the clock of a time-master channel or
// of the server. Scalars collected during a block are resampled to the block
// length; an array is written block by block and followed by zeros. The
// channel's name goes out as text on contact 2.
#include <CDFlux.h>
#include <ComponentModule.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace kuv {

namespace {

// Used both to create the data-server control and as source in the event map of OnEvent; the two
// must agree or its events find no handler.
constexpr int kFluxId = 1000;
constexpr std::uintptr_t kAnnounceTimer = 1, kBlockTimer = 2;
// The block tick is shorter than the shortest block, which lasts 0.1 s, so a due block is noticed
// soon and there is room to catch up after a delay.
constexpr unsigned kAnnounceMs = 1500, kBlockMs = 20;
// The most values kept: of an array, and of scalars waiting for their block.
constexpr std::int32_t kMaxValues = 500000;
// The longest block (a frequency above 167 MHz gets shorter blocks than its duration holds).
constexpr double kMaxBlock = double(1 << 24);

} // namespace

// Block i of b samples from n collected values: value ⌊i · n / (b + 1)⌋, the
// quotient in single precision. n == b copies them.
void ResampleBlock(const float* values, std::int32_t n, float* block, std::int32_t b) {
    // With no values the block stays as it was. In scalar mode WriteBlock therefore sends the
    // previous block again when nothing has arrived, which holds the signal.
    if (n <= 0 || b <= 0) return;
    if (n == b) {
        std::copy(values, values + n, block);
        return;
    }
    // Dividing by b + 1 keeps the index below n. For n = 3 and b = 5 the quotient is 0.5 and the
    // values taken are 0, 0, 1, 1, 2; for n = 5 and b = 2 it is 1.67 and the values are 0 and 1.
    const float q = float(n) / float(b + 1);
    for (std::int32_t i = 0; i < b; ++i) {
        std::int32_t k = std::int32_t(float(i) * q);
        // The bound guards against single-precision rounding that would reach n.
        block[i] = values[std::min(k, n - 1)];
    }
}

// RefreshData and RefreshData2 fill buffers under m_lock, and the block timer empties them through
// WriteBlock. The component is also the event sink of its own server control, whose channel-list
// event leads to LocateChannels.
class CKuvVirtualChannelCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    struct VirtualChannelParams {
        QString name = QStringLiteral("-.-");
        QString unit = QStringLiteral("-.-");
        float frequency = 1000.0f;
        float maxLevel = 10000.0f;
        float minLevel = 0.0f;
        float reference = 0.001f;
        // Samples per block, derived from the frequency by ApplyFrequency and at least 1 after it.
        std::int32_t blockLength = 0;
        // Time stamp of the next block in seconds, on the master's or the server's clock.
        // WriteBlock waits until that clock reaches it.
        double writeTime = 0;
    };

    CKuvVirtualChannelCtrl();
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    // ---- properties ----
    QString GetName() const { return m_params.name; }
    // Like the other setters, this declares the whole output channel anew, because
    // CreateOutputChannel takes the full description in one call.
    void SetName(const QString& v) { m_params.name = v; RefreshOutputChannel(); SetModifiedFlag(); }
    QString GetConversion() const { return m_params.unit; }
    void SetConversion(const QString& v) { m_params.unit = v; RefreshOutputChannel(); SetModifiedFlag(); }
    float GetFrequency() const { return m_params.frequency; }
    // A value that is not positive and finite is refused by ApplyFrequency; the channel is then
    // declared again with the old frequency.
    void SetFrequency(float v) { ApplyFrequency(v); RefreshOutputChannel(); SetModifiedFlag(); }
    float GetMaxLevel() const { return m_params.maxLevel; }
    void SetMaxLevel(float v) { m_params.maxLevel = v; RefreshOutputChannel(); SetModifiedFlag(); }
    float GetMinLevel() const { return m_params.minLevel; }
    void SetMinLevel(float v) { m_params.minLevel = v; RefreshOutputChannel(); SetModifiedFlag(); }
    float GetReferense() const { return m_params.reference; }
    void SetReferense(float v) { m_params.reference = v; RefreshOutputChannel(); SetModifiedFlag(); }
    std::int32_t GetTimeMasterChannel() const { return m_nMaster; }
    void SetTimeMasterChannel(std::int32_t v);
    // The argument is not needed, since LocateChannels reads the whole list again.
    void OnServerChannels(std::int32_t) { LocateChannels(); }

private:
    void ApplyFrequency(float f);
    void RefreshOutputChannel();
    void StartClock();
    double ClockTime();
    void WriteBlock();
    void AnnounceChannelName();
    void LocateChannels();
    bool HasServer() const { return m_flux && m_flux->isWindow(); }
    // A line in the event log: the component's name and the text.
    void Report(const QString& text) {
        if (m_flux) ReportFluxEvent(*m_flux, GetWindowText(hwnd()) + QStringLiteral(": ") + text);
    }

    VirtualChannelParams m_params;
    QString m_sDefaultName, m_sDefaultUnit;
    std::vector<float> m_block;          // one block (scalar mode) or the whole array (array mode)
    // Seconds per block: 0.1, or ten times longer as often as a low frequency requires.
    double m_dBlockDuration = 0.1;
    double m_dClockStart = 0;            // the first block's time since the clock started
    std::int64_t m_nBlocks = 0;          // blocks written since then
    std::vector<float> m_received;       // scalars since the last block
    // The latest input on contact 1 decides: RefreshData sets it, RefreshData2 clears it.
    bool m_bScalarMode = true;
    // Index in m_block of the first array value not yet written.
    std::int32_t m_nArrayPos = 0;
    std::int32_t m_nArrayLength = 0;
    bool m_bDroppedValues = false;       // the waiting scalars reached their bound (reported once)
    // A std::mutex is not recursive, so StartClock and ApplyFrequency, which take it themselves,
    // must be called without it.
    std::mutex m_lock;
    std::unique_ptr<CDFlux> m_flux;
    std::int32_t m_nChannelCount = 0;
    // Position of the channel that WriteBlock polls before each attempt. Positions shift when the
    // list changes, so LocateChannels finds it again by the identifier below.
    std::int32_t m_nAnchor = 0;
    std::int32_t m_nAnchorId = 0;
    // Cleared by the first scalar, which starts the clock and the block timer, and not set again.
    // An array alone does not start the output.
    bool m_bFirstValue = true;
    // Position of the time master; -1 stands for the server's clock.
    std::int32_t m_nMaster = 0;
    std::int32_t m_nMasterId = 0;
};

CKuvVirtualChannelCtrl::CKuvVirtualChannelCtrl() {
    // A block for the default frequency, so that a channel without a data-server
    // frequency still gets whole blocks.
    ApplyFrequency(m_params.frequency);
}

const DispatchTable& CKuvVirtualChannelCtrl::staticDispatchTable() {
    using C = CKuvVirtualChannelCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvVirtualChannel"), {
        property<&C::GetName, &C::SetName>(1, "Name").help("Имя канала"),
        property<&C::GetConversion, &C::SetConversion>(2, "Conversion").help("Единица измерения по каналу"),
        property<&C::GetFrequency, &C::SetFrequency>(3, "Frequency").help("Частота дискретизации по каналу, Гц"),
        property<&C::GetMaxLevel, &C::SetMaxLevel>(4, "MaxLevel")
            .help("Максимально допустимый уровень по каналу, ед. изм."),
        property<&C::GetMinLevel, &C::SetMinLevel>(5, "MinLevel")
            .help("Минимально допустимый уровень по каналу, ед. изм."),
        property<&C::GetReferense, &C::SetReferense>(6, "Referense").help("Опора для расчета уровня в дБ, ед. изм."),
        property<&C::GetTimeMasterChannel, &C::SetTimeMasterChannel>(7, "TimeMasterChannel")
            .help("Канал, по времени которого будет синхронизироваться время виртуального канала"),
    });
    return t;
}

int CKuvVirtualChannelCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Виртуальный канал");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Знач (Yn)"), QStringLiteral("Входное значение, записываемое в созданный виртуальный канал"),
               0.0f, 0.5f, CONTACT_INPUT, IN_ALL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Канал"), QStringLiteral("Выходной сигнал"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, 5, true, true, true);
    AddPropertyManagerContact();
    m_sDefaultName = Translate(QStringLiteral("Канал"));
    m_sDefaultUnit = Translate(QStringLiteral("мВ"));
    m_params.name = m_sDefaultName;
    m_params.unit = m_sDefaultUnit;

    // The control is a child of the component's window, so it can be created only after OnCreate
    // has succeeded.
    m_flux = std::make_unique<CDFlux>();
    if (!m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId, this)) {
        Report(Translate(QStringLiteral("Невозможно создать экземпляр компонента Server")));
    } else {
        ReportFluxError(*m_flux, m_flux->Connect(), hwnd());
    }
    m_flux->ReserveOutputChannels(1);
    // If the server reports no usable frequency, ApplyFrequency ignores it and the default set by
    // the constructor stays.
    ApplyFrequency(m_flux->GetChannelFrequency(0));
    m_nChannelCount = m_flux->GetChannelCount();
    m_nAnchor = m_nChannelCount > 0 ? std::clamp(m_nAnchor, 0, m_nChannelCount - 1) : 0;
    m_flux->GetChannelId(m_nChannelCount - 1, &m_nAnchorId);
    // Comes after ApplyFrequency, so that the channel is declared with the frequency its blocks
    // are built for.
    RefreshOutputChannel();
    SetQueue(1);
    // Channel 0 is the time master when it may serve as one.
    m_nMaster = -1;
    m_nMasterId = 0;
    if (HasServer() && m_flux->GetChannelSourceKind(0) == 0) {
        m_nMaster = 0;
        m_flux->GetChannelId(0, &m_nMasterId);
    }
    m_bScalarMode = true;
    m_nArrayPos = 0;
    return 0;
}

void CKuvVirtualChannelCtrl::OnClose() {
    if (hwnd()) {
        // The timers stop first, so that no further tick starts a block while the server control
        // is taken down.
        KillTimer(hwnd(), kBlockTimer);
        KillTimer(hwnd(), kAnnounceTimer);
    }
    if (m_flux) {
        if (HasServer()) {
            // The output channel is released while the connection still exists; the control is
            // destroyed after that.
            m_flux->ReleaseOutputChannels();
            m_flux->Disconnect();
        }
        m_flux->DestroyControl();
        m_flux.reset();
    }
    {
        std::lock_guard lock(m_lock);
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<float>().swap(m_block);
        std::vector<float>().swap(m_received);
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvVirtualChannelCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_CHANNEL_ADDED || msg == WM_KUV_CHANNEL_REMOVED) {
        // Added or removed, the positions of other channels may have shifted, so both messages
        // lead to the same full search.
        LocateChannels();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvVirtualChannelCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    static const EventSinkMap<CKuvVirtualChannelCtrl> sinks = {
        onEvent<&CKuvVirtualChannelCtrl::OnServerChannels>(1, kFluxId),
    };
    sinks.dispatch(this, sourceId, id, params);
}

// ---- the output channel ------------------------------------------------------------------------------------------

void CKuvVirtualChannelCtrl::ApplyFrequency(float f) {
    // The negated comparison also catches NaN. A refused value leaves the frequency, the block and
    // the clock unchanged.
    if (!(f > 0) || !std::isfinite(f)) return;
    m_params.frequency = f;
    // 1000 Hz gives 100 samples in 0.1 s at once. 5 Hz gives 0.5, truncated to 0, so the duration
    // becomes 1 s with 5 samples; 0.5 Hz ends at 10 s, also with 5.
    double d = 0.1;
    // Ten times longer until a block holds at least one sample (at most 1e12 s).
    while (std::trunc(double(f) * d) == 0 && d < 1e12) d *= 10;
    // Capped while still a double, because a high frequency could otherwise exceed the range of
    // the 32-bit conversion below.
    const double samples = std::min(std::trunc(double(f) * d), kMaxBlock);
    std::lock_guard lock(m_lock);
    // The minimum of 1 matters for frequencies so low that the loop stops at its limit without a
    // whole sample.
    m_params.blockLength = std::max(1, std::int32_t(samples));
    // A relative comparison: durations closer than about one part in ten thousand count as equal,
    // so a frequency change that keeps the duration does not disturb the running clock.
    if (std::fabs(d - m_dBlockDuration) > 5e-5 * std::fabs(m_dBlockDuration + d)) {
        m_dBlockDuration = d;
        // The new count starts at the stamp already planned. If the next block is due at 13.3 and
        // the duration becomes 1 s, the stamps go on as 13.3, 14.3, 15.3.
        m_dClockStart = m_params.writeTime;
        m_nBlocks = 0;
        std::vector<float>().swap(m_block);
    }
    if (m_block.size() < std::size_t(m_params.blockLength)) m_block.resize(std::size_t(m_params.blockLength), 0.0f);
}

void CKuvVirtualChannelCtrl::RefreshOutputChannel() {
    if (!HasServer()) return;
    // Copies, because the call takes the texts by pointer and the members should not be open to
    // change through it.
    QString name = m_params.name, unit = m_params.unit;
    m_flux->CreateOutputChannel(0, &name, &unit, m_params.frequency, m_params.maxLevel, m_params.minLevel,
                                m_params.reference);
}

void CKuvVirtualChannelCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10000)) {
        // The frequency goes through ApplyFrequency, so that the block follows it.
        float frequency = m_params.frequency;
        // The default of 0 is not a usable frequency: if it comes back, ApplyFrequency refuses it
        // and the present one stays.
        px.exchange(QStringLiteral("Частота дискретизации канала"), frequency, std::optional<float>(0.0f));
        px.exchange(QStringLiteral("Максимально допустимый уровень по каналу"), m_params.maxLevel,
                    std::optional<float>(1000.0f));
        px.exchange(QStringLiteral("Минимально допустимый уровень по каналу"), m_params.minLevel,
                    std::optional<float>(0.0f));
        px.exchange(QStringLiteral("Опора для расчета дБ"), m_params.reference, std::optional<float>(0.001f));
        if (!px.isSaving()) ApplyFrequency(frequency);
    }
    // Levels and reference were loaded straight into the members, so the server has to be told
    // about them here.
    if (px.isLoading() && HasServer()) RefreshOutputChannel();
}

// ---- time master and the channel list ----------------------------------------------------------------------------

void CKuvVirtualChannelCtrl::SetTimeMasterChannel(std::int32_t v) {
    SetModifiedFlag();
    if (v == m_nMaster || !m_flux) return;
    m_nMaster = -1;
    m_nMasterId = 0;
    // The same condition as at creation: only an existing channel of source kind 0 may give the
    // time. Any other request, including a negative one, selects the server's clock.
    if (v >= 0 && v < m_flux->GetChannelCount() && m_flux->GetChannelSourceKind(v) == 0) {
        m_nMaster = v;
        // The identifier is kept along with the position, so that LocateChannels can follow the
        // master when the list shifts.
        m_flux->GetChannelId(v, &m_nMasterId);
    }
}

void CKuvVirtualChannelCtrl::LocateChannels() {
    if (!m_flux) return;
    m_nChannelCount = m_flux->GetChannelCount();
    // Keeps the position valid even if the search below does not find the anchor's identifier; an
    // empty list gives 0.
    m_nAnchor = m_nChannelCount > 0 ? std::clamp(m_nAnchor, 0, m_nChannelCount - 1) : 0;
    bool masterFound = false;
    for (std::int32_t i = 0; i < m_nChannelCount; ++i) {
        std::int32_t id = 0;
        if (m_flux->GetChannelId(i, &id) != 0) continue;
        if (id == m_nAnchorId) m_nAnchor = i;
        // Identifier 0 of "no master" matches no channel.
        if (m_nMaster >= 0 && id == m_nMasterId) {
            m_nMaster = i;
            masterFound = true;
        }
    }
    // A master that left the list gives the clock back to the server.
    if (m_nMaster >= 0 && !masterFound && m_nChannelCount >= 0) {
        m_nMaster = -1;
        m_nMasterId = 0;
    }
    std::int32_t own = 0, anchor = 0;
    // The polled channel should not be the one this component writes. If they coincide, the anchor
    // moves one position down, for example from 4 to 3, but not below 0.
    if (m_flux->GetOutputChannelId(0, &own) == 0 && m_flux->GetChannelId(m_nAnchor, &anchor) == 0 && own == anchor)
        m_nAnchor = std::max(0, m_nAnchor - 1);
    // A list change restarts the time stamps, while scalars already collected stay and go into the
    // next block.
    StartClock();
}

// The master is polled before its time is read. The caller must make sure that m_flux exists.
double CKuvVirtualChannelCtrl::ClockTime() {
    if (m_nMaster >= 0) {
        m_flux->Poll(m_nMaster);
        return m_flux->GetChannelTime(m_nMaster);
    }
    return m_flux->GetServerTime();
}

void CKuvVirtualChannelCtrl::StartClock() {
    if (!m_flux) return;
    const double t = m_nMaster >= 0 ? m_flux->GetChannelTime(m_nMaster) : m_flux->GetServerTime();
    std::lock_guard lock(m_lock);
    // The first block starts at the next whole second: 12.34 gives 13.0, and exactly 12.0 gives
    // 13.0 too. Until then WriteBlock returns early and scalars pile up.
    m_params.writeTime = std::trunc(t) + 1.0;
    m_dClockStart = m_params.writeTime;
    m_nBlocks = 0;
}

// ---- values in ---------------------------------------------------------------------------------------------------

std::int32_t CKuvVirtualChannelCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                 std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        bool scalar = false;
        {
            std::lock_guard lock(m_lock);
            // Happens for a text as well as for a number, and ends the output of an array that has
            // not been fully written.
            m_bScalarMode = true;
            if (parametrType == VT_KUV_LONG || parametrType == VT_KUV_FLOAT) {
                scalar = true;
                // A float travels as its bit pattern in the integer parameter, so it is
                // reinterpreted and not converted.
                const float v = parametrType == VT_KUV_LONG ? float(parametr) : bitsFloat(parametr);
                if (m_received.size() < std::size_t(kMaxValues)) {
                    m_received.push_back(v);
                } else if (!m_bDroppedValues) {
                    m_bDroppedValues = true;
                    Report(QStringLiteral("more than %1 values wait for a block; the newest are dropped").arg(kMaxValues));
                }
            } else if (parametrType == VT_KUV_TEXT2) {
                SelectChannelsByName(helpString, 0);
            }
        }
        // Stands outside the locked block because StartClock takes the same mutex. The value
        // itself is already stored and goes into the first block.
        if (scalar && m_bFirstValue) {
            m_bFirstValue = false;
            StartClock();
            SetTimer(hwnd(), kBlockTimer, kBlockMs);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvVirtualChannelCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                  Address data, std::int32_t count, std::int32_t kind) {
    if (pinNum != 1) return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
    // An empty array is accepted even without a data pointer; it has length 0 and gives blocks of
    // zeros.
    if (kind == ARRAY_FLOAT && (count < 0 || (count > 0 && !data))) {
        Report(QStringLiteral("an array of %1 values without data is ignored").arg(count));
        return 0;
    }
    std::lock_guard lock(m_lock);
    m_bScalarMode = false;
    // A new array replaces whatever was left of the one before; the two are not joined.
    m_nArrayPos = 0;
    if (kind == ARRAY_FLOAT) {
        const std::int32_t n = std::min(count, kMaxValues);
        if (count > kMaxValues) Report(QStringLiteral("an array of %1 values is cut to %2").arg(count).arg(kMaxValues));
        m_nArrayLength = n;
        // The buffer only grows here, so it still holds a whole block when the array is shorter
        // than one.
        if (m_block.size() < std::size_t(n)) m_block.resize(std::size_t(n));
        if (n > 0) std::copy(data.as<const float>(), data.as<const float>() + n, m_block.begin());
    }
    return 0;
}

// ---- blocks out --------------------------------------------------------------------------------------------------

void CKuvVirtualChannelCtrl::WriteBlock() {
    if (!m_flux) return;
    if (HasServer()) m_flux->Poll(m_nAnchor);
    std::lock_guard lock(m_lock);
    // A block lasts at least 0.1 s, so most ticks end at the test below; after a delay, one
    // overdue block goes out per tick. At 1000 Hz the block for 13.0 is due from 12.9995 on. The
    // negated test also returns when the time is NaN.
    const double t = ClockTime();
    // Due once the clock is within half a sample of the block's time.
    if (!(t + 0.5 / double(m_params.frequency) >= m_params.writeTime)) return;
    const std::int32_t b = m_params.blockLength;
    if (m_block.size() < std::size_t(b)) m_block.resize(std::size_t(b), 0.0f);
    const std::int32_t n = std::int32_t(m_received.size());
    if (m_bScalarMode) {
        ResampleBlock(m_received.data(), n, m_block.data(), b);
        m_flux->PutChannelData(0, m_params.writeTime, b, m_block.data());
    } else {
        // One block of b samples: what is left of the array, then zeros.
        const std::int32_t L = m_nArrayLength, p = std::clamp(m_nArrayPos, 0, L);
        // With 250 values and blocks of 100, positions 0 and 100 are sent from here. At 200 the
        // sum 300 is no longer below 250, so the other branch sends the last 50 values and 50
        // zeros. An exact fit also ends there, with no zeros in the block.
        if (p + b < L) {
            m_flux->PutChannelData(0, m_params.writeTime, b, m_block.data() + p);
            m_nArrayPos = p + b;
        } else {
            const std::int32_t rest = L - p;
            if (rest > 0) std::copy(m_block.begin() + p, m_block.begin() + L, m_block.begin());
            // Clears up to the larger of array and block, so nothing of the array remains for
            // later blocks. With length 0 the whole block is zeroed.
            std::fill(m_block.begin() + rest, m_block.begin() + std::max(L, b), 0.0f);
            m_flux->PutChannelData(0, m_params.writeTime, b, m_block.data());
            // The array has gone out: later blocks are zeros.
            m_nArrayLength = 0;
            m_nArrayPos = 0;
        }
    }
    // Applies in array mode too: scalars still waiting from before the array are discarded with
    // the first block. Emptying the queue also allows the overflow to be reported again.
    if (n > 0) {
        m_received.clear();
        m_bDroppedValues = false;
    }
    // Counted from the clock's start, so that the stamps do not drift.
    ++m_nBlocks;
    // After three blocks from 13.0 at 0.1 s the next stamp is 13.0 + 3 · 0.1, computed with one
    // multiplication, so rounding errors do not add up.
    m_params.writeTime = m_dClockStart + double(m_nBlocks) * m_dBlockDuration;
}

void CKuvVirtualChannelCtrl::OnTimer(std::uintptr_t id) {
    if (id == kBlockTimer) WriteBlock();
    else if (id == kAnnounceTimer) AnnounceChannelName();
    CKuvBasicOle::OnTimer(id);
}

// ---- the channel's name ------------------------------------------------------------------------------------------

void CKuvVirtualChannelCtrl::AnnounceChannelName() {
    // Windows timers repeat until killed; this makes the announcement a single one for each
    // SetTimer.
    KillTimer(hwnd(), kAnnounceTimer);
    SendRefreshData(2, m_params.name + QLatin1Char(';'), 0, VT_KUV_TEXT2);
}

LRESULT CKuvVirtualChannelCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // The name goes out at once on every mode change, so an announcement still pending from a new
    // connection is no longer needed.
    KillTimer(hwnd(), kAnnounceTimer);
    AnnounceChannelName();
    return 0;
}

std::int32_t CKuvVirtualChannelCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact,
                                                    std::int32_t partnerWnd, std::int32_t partnerContact) {
    const std::int32_t r = CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    // Setting a timer with the same identifier restarts it, so several connections made in quick
    // succession lead to one announcement, 1.5 s after the last of them.
    SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
    return r;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvVirtualChannelCtrl, "KuvVirtualChannel", "{77F2A6F5-694D-4BA4-87C0-48F2DB72B2DB}",
                     "{4D17827C-B20D-43EC-ABDF-5AC571D1B1D4}", "Kuv.VirtualChannel.1", "Виртуальный канал", 1, 0)
