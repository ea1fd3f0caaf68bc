// Усилитель заряда KuvQ70: keeps the gain and the high-pass filter of one charge
// amplifier Q70 of the sensor network equal to its own settings. A presence loop
// finds the amplifier by serial number (0: the first Q70 of the device table) and
// reads its parameter set, whose settings become the component's; a parameter
// loop writes a change. Only the instance of the operate view writes.
#include <ComponentModule.h>
#include <SensorDevice.h>

#include <atomic>
#include <mutex>

namespace kuv {

using namespace sensornet;

namespace {

constexpr std::int32_t kQ70Type = 38;
constexpr std::uint64_t kPresenceMs = 500, kParameterMs = 200;

const float kGains[3] = {1.0f, 10.0f, 100.0f};
const float kGainTolerance[3] = {0.005f, 0.05f, 0.5f};
const float kFilters[3] = {0.1f, 1.0f, 10.0f};
const float kFilterTolerance[3] = {0.0005f, 0.005f, 0.05f};
const char* const kGainNames[3] = {"x1", "x10", "x100"};
const char* const kFilterNames[3] = {"0,1 Гц", "1 Гц", "10 Гц"};

// The code of a gain or frequency: the last nominal value it matches, else 0.
std::int32_t codeOf(float v, const float* nominal, const float* tolerance) {
    // Code 0 is both the first nominal value and the fallback: a gain of 10 gives code 1, a gain
    // of 50 matches nothing and gives 0, that is x1.
    std::int32_t code = 0;
    for (std::int32_t i = 0; i < 3; ++i)
        if (nearNominal(v, nominal[i], tolerance[i])) code = i;
    return code;
}

} // namespace

// Two loops share one parameter set under m_lock. PresenceLoop finds the device and reads the set,
// and LoadParameters copies its codes into m_gain and m_filter; pins and properties change these
// two, and ParameterLoop writes the set back when they differ from the values last sent. m_found
// links the loops: clearing it stops the writing and makes PresenceLoop read again.
class CKuvQ70Ctrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvQ70Ctrl();
    ~CKuvQ70Ctrl() override {
        // Both loops use the members of this object, so they must have ended before it is taken
        // apart.
        m_presence.stop();
        m_parameters.stop();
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

    QString GetSerial() const {
        // FindDevice calls this from the loops while a property call may replace the text.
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
    QString GetAmplification();
    void SetAmplification(const QString& text);
    QString GetFiltrFrequency();
    void SetFiltrFrequency(const QString& text);

private:
    void PresenceLoop();
    void ParameterLoop();
    std::int32_t FindDevice();
    bool ReadParameters(std::int32_t index);
    void LoadParameters();
    void WriteParameters();
    // An emptied set stands for "no parameters known"; m_found is derived from this after each
    // read or write.
    bool holdsSet() const { return !m_set.params.empty() && !m_set.values.empty(); }

    // Atomic because pins and properties write them without m_lock, while LoadParameters writes
    // them from the loops.
    std::atomic<float> m_gain{1.0f};
    std::atomic<float> m_filter{0.1f};
    mutable std::mutex m_serialLock;
    QString m_serialText = QStringLiteral("0x0000000000000000");
    bool m_writer = false;   // the design view's instance writes; an operator twin does not

    // Under m_lock (both loops).
    std::mutex m_lock;
    // The values of the last write, compared with m_gain and m_filter to notice a change.
    float m_sentGain = 1.0f, m_sentFilter = 0.1f;
    SensorParamSet m_set;
    std::int32_t m_tag = -1;   // ParamTag of the last exchange, the NetIndex after a search
    // Atomic because ParameterLoop looks at it before taking m_lock.
    std::atomic<bool> m_found{false};
    SensorNetMemory m_memory;

    QString m_filterNames[3];
    // Declared last, so the workers are destroyed before the lock, the set and the memory they
    // use.
    DeviceWorker m_presence, m_parameters;
};

const DispatchTable& CKuvQ70Ctrl::staticDispatchTable() {
    using C = CKuvQ70Ctrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvQ70"), {
        property<&C::GetSerial, &C::SetSerial>(1, "SerialNumber").help(QStringLiteral("Серийный номер")),
        property<&C::GetAmplification, &C::SetAmplification>(2, "Amplification")
            .help(QStringLiteral("Коэффициент усиления:x1;x10;x100;")),
        property<&C::GetFiltrFrequency, &C::SetFiltrFrequency>(3, "FiltrFrequency")
            .help(QStringLiteral("Частота среза фильтра верхних частот:0,1 Гц;1 Гц;10 Гц;")),
    });
    return t;
}

CKuvQ70Ctrl::CKuvQ70Ctrl() {
    // Untranslated names are set here so that the filter property has its texts before
    // OnCreateComponent runs.
    for (int i = 0; i < 3; ++i) m_filterNames[i] = QString::fromUtf8(kFilterNames[i]);
    // The result is not needed: PresenceLoop tries again as long as the memory is not open.
    m_memory.open();
}

int CKuvQ70Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Усилитель KuvQ70");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Усиление"), QStringLiteral("Коэффициент усиления"), 0.0f, 1.0f / 3, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Фильтр"), QStringLiteral("Фильтрация сигнала"), 0.0f, 2.0f / 3, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddPropertyManagerContact();
    // Must be set before the loops start, since ParameterLoop reads it without a lock.
    m_writer = m_bOperateView == 0;
    m_presence.start("kuv-q70-find", [this] { PresenceLoop(); });
    m_parameters.start("kuv-q70-param", [this] { ParameterLoop(); });
    // Neither loop reads these names, so they can be translated after the start. From here on the
    // filter property returns and accepts the translated texts.
    for (int i = 0; i < 3; ++i) m_filterNames[i] = Translate(QString::fromUtf8(kFilterNames[i]));
    return 0;
}

void CKuvQ70Ctrl::OnClose() {
    stopWorkers({&m_presence, &m_parameters});
    CKuvBasicOle::OnClose();
}

void CKuvQ70Ctrl::DoPropExchange(PropExchange& px) {
    px.exchangeVersion(0x10000);
    // Converts pixels at 96 per inch to hundredths of a millimetre, the unit of OLE extents: 96
    // pixels give 2540, 192 give 5080.
    std::int32_t extentX = m_nWidth * 2540 / 96, extentY = m_nHeight * 2540 / 96;
    px.exchange(QStringLiteral("_ExtentX"), extentX);
    px.exchange(QStringLiteral("_ExtentY"), extentY);
}

std::int32_t CKuvQ70Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      std::int32_t parametr, std::int32_t parametrType) {
    // The float is stored as it came, without rounding to a nominal value; that is done by codeOf
    // when the set is written.
    if (pinNum == 1) m_gain = bitsFloat(parametr);
    else if (pinNum == 2) m_filter = bitsFloat(parametr);
    CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    return 0;
}

// ---- properties ---------------------------------------------------------------------------------

QString CKuvQ70Ctrl::GetAmplification() {
    // One load serves all comparisons, so a pin value arriving meanwhile cannot mix two gains.
    const float g = m_gain.load();
    for (int i = 0; i < 3; ++i)
        if (nearNominal(g, kGains[i], kGainTolerance[i])) return QString::fromLatin1(kGainNames[i]);
    // Reading the property can change the setting: a gain of 50 matches no nominal value, so it
    // becomes 1 and "x1" is returned. ParameterLoop then sees the new value like any other change.
    m_gain = 1.0f;
    return QString::fromLatin1(kGainNames[0]);
}

void CKuvQ70Ctrl::SetAmplification(const QString& text) {
    // A text that is none of the three names selects a gain of 1.
    float g = 1.0f;
    for (int i = 0; i < 3; ++i)
        if (text == QLatin1String(kGainNames[i])) g = kGains[i];
    m_gain = g;
    SetModifiedFlag();
}

QString CKuvQ70Ctrl::GetFiltrFrequency() {
    const float f = m_filter.load();
    for (int i = 0; i < 3; ++i)
        if (nearNominal(f, kFilters[i], kFilterTolerance[i])) return m_filterNames[i];
    // As with the gain, a frequency that fits no nominal value is replaced by the first one, 0.1.
    m_filter = 0.1f;
    return m_filterNames[0];
}

void CKuvQ70Ctrl::SetFiltrFrequency(const QString& text) {
    float f = 0.1f;
    // The text is compared with the translated names, the same ones the getter returns, so a text
    // in another language falls back to 0.1.
    for (int i = 0; i < 3; ++i)
        if (text == m_filterNames[i]) f = kFilters[i];
    m_filter = f;
    SetModifiedFlag();
}

// ---- device ---------------------------------------------------------------------------------------

std::int32_t CKuvQ70Ctrl::FindDevice() {
    if (!m_memory.isOpen()) return -1;
    const std::uint64_t serial = serialFromText(GetSerial());
    // The search and sensorRank work on one snapshot, so the row and its rank belong to the same
    // state of the table.
    TableSnapshot table;
    table.read(m_memory);
    for (std::size_t i = 0; i < table.sensors.size(); ++i) {
        const SensorDeviceRecord& r = table.sensors[i];
        if (r.type != kQ70Type) continue;
        // A serial number of 0 switches this test off, and the first Q70 that has a rank is taken.
        if (serial != 0 && serial != r.serialNumber) continue;
        // A record whose NetIndex names no network device has no place in the order.
        const int rank = sensorRank(table, int(i));
        if (rank < 0) continue;
        m_tag = r.netIndex;
        return rank;
    }
    return -1;
}

bool CKuvQ70Ctrl::ReadParameters(std::int32_t index) {
    SensorParamSet set;
    // The wait uses the sleeper of the presence worker, so this belongs on that thread. On failure
    // m_set keeps what it held, which is why PresenceLoop empties it first.
    if (m_memory.readDeviceParams(index, &set, m_presence.sleeper()) != MailboxStatus::Done) return false;
    m_set = std::move(set);
    m_tag = m_set.paramTag;
    LoadParameters();
    return true;
}

void CKuvQ70Ctrl::LoadParameters() {
    const SensorParamEntry* amp = m_set.findEntry(kAmplifierEntry);
    if (!amp) return;
    // Codes other than 0 and 1 count as the highest step, 100 for the gain and 10 for the filter.
    // A field that cannot be read leaves the setting unchanged.
    if (auto code = amp->i32(0)) m_gain = *code == 0 ? 1.0f : *code == 1 ? 10.0f : 100.0f;
    if (auto code = amp->i32(4)) m_filter = *code == 0 ? 0.1f : *code == 1 ? 1.0f : 10.0f;
}

void CKuvQ70Ctrl::WriteParameters() {
    // Takes the sent values and not the live ones, so the caller has to store the new pair in them
    // before the call.
    const std::int32_t gainCode = codeOf(m_sentGain, kGains, kGainTolerance);
    const std::int32_t filterCode = codeOf(m_sentFilter, kFilters, kFilterTolerance);
    if (SensorParamEntry* amp = m_set.findEntry(kAmplifierEntry)) {
        amp->setI32(0, gainCode);
        amp->setI32(4, filterCode);
    }
    // The rank is looked up again right before the write, because the table may have changed since
    // the set was read. The search also puts the NetIndex into m_tag, which the write passes on.
    const std::int32_t index = FindDevice();
    if (index < 0) {
        // The amplifier is gone: nothing is written, the presence loop looks again.
        m_found = false;
        return;
    }
    SensorParamSet out = m_set;
    out.deviceIndex = index;
    // The held set is emptied before the exchange and comes back with the answer. Without an
    // answer holdsSet() is false, m_found drops, and PresenceLoop reads the device again.
    m_set.params.clear();
    m_set.values.clear();
    SensorParamSet answer;
    if (m_memory.writeDeviceParams(out, m_parameters.sleeper(), kWriteWait, &answer, m_tag) == MailboxStatus::Done) {
        m_set = std::move(answer);
        m_tag = m_set.paramTag;
        LoadParameters();
    }
    m_found = holdsSet();
}

void CKuvQ70Ctrl::PresenceLoop() {
    std::int32_t previous = -1;
    do {
        // The guard lives in the loop body, so the lock is free during the sleep in the loop
        // condition and ParameterLoop gets its turn.
        std::lock_guard lock(m_lock);
        if (!m_memory.isOpen()) m_memory.open();
        const std::int32_t b = FindDevice();
        if (b < 0) {
            m_found = false;
        } else if (b != previous || !m_found) {
            m_set.params.clear();
            m_set.values.clear();
            ReadParameters(b);
            m_found = holdsSet();
        }
        previous = b;
    } while (m_presence.sleep(kPresenceMs));
}

void CKuvQ70Ctrl::ParameterLoop() {
    do {
        // The first look avoids the lock while there is nothing to do. m_found is tested again
        // under the lock, because PresenceLoop may have cleared it while this thread waited.
        if (m_found && m_writer) {
            std::lock_guard lock(m_lock);
            const float gain = m_gain.load(), filter = m_filter.load();
            if (m_found && (relChanged(gain, m_sentGain) || relChanged(filter, m_sentFilter))) {
                // The old pair is kept for the case of failure, since WriteParameters needs the
                // new pair in place before it is known whether the device answers.
                const float oldGain = m_sentGain, oldFilter = m_sentFilter;
                m_sentGain = gain;
                m_sentFilter = filter;
                WriteParameters();
                if (!m_found) {
                    // Not written or not answered: not sent.
                    m_sentGain = oldGain;
                    m_sentFilter = oldFilter;
                }
            }
        }
    } while (m_parameters.sleep(kParameterMs));
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvQ70Ctrl, "KuvQ70", "{9331EA35-A605-4C0B-BF3C-7743D2D35EAC}",
                     "{7CE2434E-9811-4D41-BDAA-1E4B8195D357}", "Kuv.KuvQ70.1", "Усилитель заряда KuvQ70", 1, 0)
