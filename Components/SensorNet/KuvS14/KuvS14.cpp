// Термометр термопары: one thermocouple thermometer S14 (or S24) of the sensor
// network. A presence loop finds the device among the data server's channels
// (group name with the model's word, source kind 6) and reads its parameter set
// through the device server's mailbox; a parameter loop writes the sensor type,
// rate, ADC correction and offset when they change; a value loop sends the newest
// sample of the device's channel and its information texts. Only the instance of
// the operate view writes to the device.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <SensorDevice.h>

#include <kuv/eventlog.h>
#include <kuv/numbers.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace kuv {

using namespace sensornet;

namespace {

constexpr int kFluxId = 1000;
// Compared in FindDevice with the first word of the device entry that the device itself reports.
constexpr std::int32_t kModelS14 = 10, kModelS24 = 5;
constexpr std::uint64_t kPresenceMs = 500, kParameterMs = 20, kValueMs = 100;

// The position is the type code that is written to the device, so the order must not change. The
// list in the dispatch table repeats these names in the same order.
const char* const kTypeNames[16] = {"Напряжение", "Резистор", "КХС",    "Тип R",  "Тип S",  "Тип B",
                                    "Тип J",      "Тип T",    "Тип E",  "Тип K",  "Тип N",  "Тип A1",
                                    "Тип A2",     "Тип A3",   "Тип L",  "Тип M"};
const char* const kRateNames[2] = {"1 Гц", "4 Гц"};

} // namespace

// Three worker threads share the parameter set, the channel and device indexes and the device
// information under m_lock; settings cross from the window thread as atomics. ValueLoop and
// reportWrites hand work to the window thread while the lock is held, so code on the window thread
// must not wait for m_lock.
class CKuvS14Ctrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvS14Ctrl();
    ~CKuvS14Ctrl() override;
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicOle::OnRunMode(w, l);
        return 0;
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetType();
    void SetType(const QString& text);
    QString GetFreq();
    void SetFreq(const QString& text);
    float GetCalibr() const { return m_correction.load(); }
    // Only stores the value; the parameter loop notices the difference on its next pass and writes
    // it to the device.
    void SetCalibr(float v) { m_correction = v; SetModifiedFlag(); }
    float GetOffset() const { return m_offset.load(); }
    void SetOffset(float v) { m_offset = v; SetModifiedFlag(); }
    float GetValue() const { return m_value.load(); }
    // Lasts only until the value loop stores the next sample of a found device.
    void SetValue(float v) { m_value = v; SetModifiedFlag(); }
    QString GetSensorType() const {
        return m_model.load() == kModelS24 ? QStringLiteral("Kuv_S24") : QStringLiteral("Kuv_S14");
    }
    void SetSensorType(const QString& text) {
        // Any text other than the S24 name selects the S14. The presence loop uses the model at
        // its next search.
        m_model = text == QStringLiteral("Kuv_S24") ? kModelS24 : kModelS14;
        SetModifiedFlag();
    }

private:
    void PresenceLoop();
    void ParameterLoop();
    void ValueLoop();
    bool AnyNetDevice() const;
    bool FindDevice();
    MailboxStatus ReadParameters(std::int32_t index);
    void LoadParameters();
    bool WriteParameters(std::int32_t type, float rate, float correction, float offset);
    void reportWrites(bool taken, const QString& why);
    void SendDeviceInfo(bool withSample, float sample);

    // Settings: written on the window thread, read by the loops.
    std::atomic<std::int32_t> m_type{0};
    std::atomic<float> m_rate{1.0f};
    std::atomic<float> m_correction{1.0f};
    std::atomic<float> m_offset{0.0f};
    std::atomic<float> m_value{0.0f};
    std::atomic<std::int32_t> m_model{kModelS14};
    // Set only by the presence loop. While it is true, m_channel and m_deviceIndex come from a
    // successful search.
    std::atomic<bool> m_found{false};
    bool m_writer = false;   // the design view's instance writes; an operator twin does not

    // Under m_lock (the loops).
    std::mutex m_lock;
    // What the device is taken to hold: filled from each parameter set read or answered, and
    // compared with the settings to decide whether a write is due.
    std::int32_t m_sentType = 0;
    float m_sentRate = 0.0f, m_sentCorrection = 0.0f, m_sentOffset = 0.0f;
    // Settings the device answered with other values: not written again until they change.
    std::optional<std::array<float, 4>> m_refused;
    LinkReport m_writes{QStringLiteral("KuvS14"), QStringLiteral("устройство не приняло настройки"),
                        QStringLiteral("устройство принимает настройки")};
    // The last complete set of the device. A write changes a few fields in it and sends all of it,
    // so the other parameters keep the values the device reported.
    SensorParamSet m_set;
    // Two different counts: m_channel is a position among all channels of the data server,
    // m_deviceIndex a position among the matching ones only, used for the mailbox.
    std::int32_t m_channel = -1;
    std::int32_t m_deviceIndex = -1;
    // Tag of the set last read or answered; it goes along with the next write and is renewed from
    // the answer.
    std::int32_t m_tag = -1;
    DeviceInfo m_info;
    SensorNetMemory m_memory;

    std::array<QString, 16> m_typeNames;
    std::array<QString, 2> m_rateNames;
    // Created before the loops start and released after they stop, so they use the pointer without
    // a lock.
    std::unique_ptr<CDFlux> m_flux;
    DeviceWorker m_presence, m_parameters, m_values;
};

const DispatchTable& CKuvS14Ctrl::staticDispatchTable() {
    using C = CKuvS14Ctrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvS14"), {
        property<&C::GetType, &C::SetType>(1, "Type").help(QStringLiteral(
            "Тип подключаемого датчика к термометру термопары:Напряжение;Резистор;КХС;Тип R;Тип S;Тип B;Тип J;"
            "Тип T;Тип E;Тип K;Тип N;Тип A1;Тип A2;Тип A3;Тип L;Тип M;")),
        property<&C::GetFreq, &C::SetFreq>(2, "Freq").libname(QStringLiteral("freq"))
            .help(QStringLiteral("Частота, Гц:1 Гц;4 Гц;")),
        property<&C::GetCalibr, &C::SetCalibr>(3, "Calibr ADC").libname(QStringLiteral("calibrADC"))
            .help(QStringLiteral("Калибровочная поправка коэффициента передачи АЦП")),
        property<&C::GetOffset, &C::SetOffset>(4, "Offset ADC").libname(QStringLiteral("offsetADC"))
            .help(QStringLiteral("Смещение напряжения, В.")),
        property<&C::GetValue, &C::SetValue>(5, "Current value").libname(QStringLiteral("channelVal"))
            .help(QStringLiteral("Текущее значение датчика подключенного к термометру термопары, ед.изм.")),
        property<&C::GetSensorType, &C::SetSensorType>(6, "SensorType").libname(QStringLiteral("sensorType"))
            .help(QStringLiteral("Тип устройства:Kuv_S14;Kuv_S24;")),
    });
    return t;
}

// The untranslated names are filled in here so that GetType, SetType and their rate counterparts
// have names to work with before OnCreateComponent replaces them.
CKuvS14Ctrl::CKuvS14Ctrl() {
    for (std::size_t i = 0; i < m_typeNames.size(); ++i) m_typeNames[i] = QString::fromUtf8(kTypeNames[i]);
    for (std::size_t i = 0; i < m_rateNames.size(); ++i) m_rateNames[i] = QString::fromUtf8(kRateNames[i]);
    // Without the device server's segment the component comes up unmapped; the
    // presence loop tries again.
    m_memory.open();
    m_info.setAbsent();
}

// Covers destruction without OnClose: the loops run methods of this object and must end before its
// members go.
CKuvS14Ctrl::~CKuvS14Ctrl() {
    m_presence.stop();
    m_parameters.stop();
    m_values.stop();
}

int CKuvS14Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Термометр термопары");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Тип терм."), QStringLiteral("Тип термопары"), 0.0f, 0.2f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Частота"), QStringLiteral("Частота"), 0.0f, 0.4f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Калибр. АЦП"), QStringLiteral("Калибровочная поправка АЦП"), 0.0f, 0.6f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Смещ. АЦП"), QStringLiteral("Смещение АЦП"), 0.0f, 0.8f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddContact(5, QStringLiteral("Темп."), QStringLiteral("Температура"), 1.0f, 1.0f / 7, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddContact(6, QStringLiteral("Название"), QStringLiteral("Название"), 1.0f, 2.0f / 7, CONTACT_OUTPUT, OUT_STRING,
               VALUE_TEXT, false, false, true);
    AddContact(7, QStringLiteral("Сер. номер"), QStringLiteral("Серийный номер"), 1.0f, 3.0f / 7, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, false, false, true);
    AddContact(8, QStringLiteral("Дата ПО"), QStringLiteral("Дата программы"), 1.0f, 4.0f / 7, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, false, false, true);
    AddContact(9, QStringLiteral("Дата АО"), QStringLiteral("Дата железа"), 1.0f, 5.0f / 7, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, false, false, true);
    AddContact(10, QStringLiteral("Нода"), QStringLiteral("Нода"), 1.0f, 6.0f / 7, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    // A plain bool, so it is set before the parameter loop starts and not changed afterwards.
    m_writer = m_bOperateView == 0;

    m_flux = std::make_unique<CDFlux>();
    if (m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId) && m_flux->isWindow()) m_flux->Connect();

    // Translated once, before the loops start. SetType and SetFreq compare with these strings, so
    // they recognise the translated text.
    for (std::size_t i = 0; i < m_typeNames.size(); ++i) m_typeNames[i] = Translate(QString::fromUtf8(kTypeNames[i]));
    for (std::size_t i = 0; i < m_rateNames.size(); ++i) m_rateNames[i] = Translate(QString::fromUtf8(kRateNames[i]));

    // Started last, when the contacts, the names, the writer flag and the control they rely on are
    // in place.
    m_presence.start("kuv-s14-find", [this] { PresenceLoop(); });
    m_parameters.start("kuv-s14-param", [this] { ParameterLoop(); });
    m_values.start("kuv-s14-value", [this] { ValueLoop(); });
    return 0;
}

void CKuvS14Ctrl::OnClose() {
    // The loops end before the control is released, because all three of them call it.
    stopWorkers({&m_presence, &m_parameters, &m_values});
    releaseFlux(m_flux);
    CKuvBasicOle::OnClose();
}

std::int32_t CKuvS14Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    // Values outside 0-15 are stored too; GetType resets them to 0, and the parameter loop writes
    // 0 in their place.
    case 1: m_type = parametr; break;   // the raw word: an integer is expected
    case 2: m_rate = bitsFloat(parametr); break;
    case 3: m_correction = bitsFloat(parametr); break;
    case 4: m_offset = bitsFloat(parametr); break;
    default: break;
    }
    CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    return 0;
}

// ---- properties ---------------------------------------------------------------------------------

QString CKuvS14Ctrl::GetType() {
    // Reading repairs the setting: a code of 20 is stored back as 0, so the property and the
    // device agree on the first type.
    std::int32_t code = m_type.load();
    if (code < 0 || code > 15) {
        code = 0;
        m_type = 0;
    }
    return m_typeNames[std::size_t(code)];
}

void CKuvS14Ctrl::SetType(const QString& text) {
    // Text that matches no name selects code 0.
    std::int32_t code = 0;
    for (std::size_t i = 0; i < m_typeNames.size(); ++i)
        if (text == m_typeNames[i]) {
            code = std::int32_t(i);
            break;
        }
    m_type = code;
    SetModifiedFlag();
}

QString CKuvS14Ctrl::GetFreq() {
    // Only the whole part counts: 4.9 shows as the 4 Hz name, while 2.5 gives 2, which is neither
    // rate, so the setting itself is put back to 1.
    const std::int32_t whole = x86Trunc(double(m_rate.load()));
    if (whole == 4) return m_rateNames[1];
    if (whole != 1) m_rate = 1.0f;
    return m_rateNames[0];
}

void CKuvS14Ctrl::SetFreq(const QString& text) {
    // Every text but the second name means 1 Hz.
    m_rate = text == m_rateNames[1] ? 4.0f : 1.0f;
    SetModifiedFlag();
}

// ---- device ---------------------------------------------------------------------------------------

bool CKuvS14Ctrl::AnyNetDevice() const {
    // One record with a nonzero first word is enough. Without one, the presence loop marks the
    // device as not found and skips the search.
    for (int i = 0; i < kNetRecordCount; ++i)
        if (m_memory.netFirstWord(i) != 0) return true;
    return false;
}

MailboxStatus CKuvS14Ctrl::ReadParameters(std::int32_t index) {
    // Read into a local set, so a failed exchange leaves m_set, its tag and the sent values
    // untouched. The wait uses the presence worker's sleeper, so this belongs to that thread, with
    // m_lock held.
    SensorParamSet set;
    const MailboxStatus st = m_memory.readDeviceParams(index, &set, m_presence.sleeper());
    if (st != MailboxStatus::Done) return st;
    m_set = std::move(set);
    m_tag = m_set.paramTag;
    LoadParameters();
    return st;
}

// Pairs data-server channels with mailbox indexes by counting. If channels 1 and 3 of five match
// by group name and source kind, they are candidates 0 and 1; when the second reports the wanted
// model, m_channel becomes 3 and m_deviceIndex 1.
bool CKuvS14Ctrl::FindDevice() {
    const std::int32_t n = m_flux ? std::max(m_flux->GetChannelCount(), 0) : 0;
    // Emptied first, so that a search without any answer leaves no entries of the former device
    // behind.
    m_set.params.clear();
    m_set.values.clear();
    const QString word = m_model.load() == kModelS24 ? QStringLiteral("kuvs96") : QStringLiteral("kuvs38");
    const std::int32_t model = m_model.load();
    std::int32_t candidate = -1;
    for (std::int32_t k = 0; k < n && !m_presence.stopping(); ++k) {
        if (!m_flux->GetChannelGroupName(k).contains(word, Qt::CaseSensitive)) continue;
        if (m_flux->GetChannelSourceKind(k) != 6) continue;
        // Counted before the read, so a candidate that does not answer still uses up its index and
        // the later ones stay in step.
        ++candidate;
        if (ReadParameters(candidate) != MailboxStatus::Done) continue;
        const SensorParamEntry* dev = m_set.findEntry(kDeviceEntry);
        // A missing entry or a field too short gives -1, which is neither model code.
        if (dev && dev->i32(0).value_or(-1) == model) {
            m_channel = k;
            m_deviceIndex = candidate;
            return true;
        }
    }
    // Found only when a candidate reported the model.
    return false;
}

// Copies the device's values into the sent fields. An entry or field that is absent leaves the
// former value, which ParameterLoop relies on. The byte offsets must match those in
// WriteParameters.
void CKuvS14Ctrl::LoadParameters() {
    if (const SensorParamEntry* tc = m_set.findEntry(kThermocoupleEntry)) {
        if (auto v = tc->i32(0)) m_sentType = *v;
        if (auto v = tc->f32(4)) m_sentRate = *v;
    }
    if (const SensorParamEntry* adc = m_set.findEntry(kAdcCalibrationEntry)) {
        if (auto v = adc->f32(12)) m_sentCorrection = *v;
        if (auto v = adc->f32(16)) m_sentOffset = *v;
    }
    // The channel entry's rate is the channel's own, not the thermocouple rate that is
    // written: compared against it, a device that keeps the two apart is written for ever.
    loadDeviceInfo(m_set, m_info);
}

// Puts the four values into the known set, sends it and takes the answer as the new truth. True
// means only that the device answered; the caller compares the sent fields to learn whether the
// values were accepted. Called with m_lock held.
bool CKuvS14Ctrl::WriteParameters(std::int32_t type, float rate, float correction, float offset) {
    if (SensorParamEntry* tc = m_set.findEntry(kThermocoupleEntry)) {
        tc->setI32(0, type);
        tc->setF32(4, rate);
    }
    if (SensorParamEntry* adc = m_set.findEntry(kAdcCalibrationEntry)) {
        adc->setF32(12, correction);
        adc->setF32(16, offset);
    }
    // A copy is sent, so the device index is set for the mailbox without changing the stored set.
    SensorParamSet out = m_set;
    out.deviceIndex = m_deviceIndex;
    SensorParamSet answer;
    const MailboxStatus st = m_memory.writeDeviceParams(out, m_parameters.sleeper(), kWriteWait, &answer, m_tag);
    if (st != MailboxStatus::Done) return false;
    // The answer replaces the stored set, tag included, before LoadParameters reads the sent
    // values from it.
    m_set = std::move(answer);
    m_tag = m_set.paramTag;
    LoadParameters();
    return true;
}

// Runs a first pass at once and then every 500 ms. The guard lives inside the loop body, so the
// lock is released before the sleep; it is held through a search, and the other loops wait
// meanwhile.
void CKuvS14Ctrl::PresenceLoop() {
    std::int32_t previousCount = 0;
    do {
        std::lock_guard lock(m_lock);
        if (!m_memory.isOpen()) m_memory.open();
        if (!AnyNetDevice()) {
            m_found = false;
        } else if (!m_found) {
            // The count the search saw: a change after it is noticed even before the next pass.
            previousCount = m_flux ? m_flux->GetChannelCount() : -101;
            m_found = FindDevice();
        } else {
            const std::int32_t c = m_flux ? m_flux->GetChannelCount() : -101;
            // A changed channel count may have moved the device to another position, so the
            // indexes are searched again. An unchanged count keeps the device without any mailbox
            // traffic.
            if (c != previousCount) m_found = FindDevice();
            previousCount = c;
        }
    } while (m_presence.sleep(kPresenceMs));
}

void CKuvS14Ctrl::ParameterLoop() {
    do {
        // Polling needs no shared state, so it is done before the lock is taken and also while no
        // device is found.
        if (m_flux && m_flux->isWindow()) m_flux->Poll(0);
        if (m_found && m_writer) {
            std::lock_guard lock(m_lock);
            // The device takes sensor types 0-15 and the rates 1 and 4 Hz only.
            std::int32_t type = m_type.load();
            // Limited here as well, since contact 1 stores any word and GetType may never have
            // been called.
            if (type < 0 || type > 15) type = 0;
            const float rate = x86Trunc(double(m_rate.load())) == 4 ? 4.0f : 1.0f;
            const float correction = m_correction.load(), offset = m_offset.load();
            const bool changed = relChanged(float(type), float(m_sentType)) || relChanged(rate, m_sentRate) ||
                                 relChanged(correction, m_sentCorrection) || relChanged(offset, m_sentOffset);
            const std::array<float, 4> wanted {float(type), rate, correction, offset};
            // m_found is tested again because the presence loop may have cleared it while this
            // thread waited for the lock. A refused combination is held back as a whole: after
            // offset 0.5 was refused, 0.6 makes the arrays differ and is written.
            if (changed && m_found && m_refused != wanted) {
                const std::int32_t oldType = m_sentType;
                const float oldRate = m_sentRate, oldCorrection = m_sentCorrection, oldOffset = m_sentOffset;
                // Taken as sent before the write, because the answer overwrites only the fields it
                // contains. If it lacks the ADC entry, correction and offset keep the wanted
                // values and are not written again on every pass.
                m_sentType = type;
                m_sentRate = rate;
                m_sentCorrection = correction;
                m_sentOffset = offset;
                if (!WriteParameters(type, rate, correction, offset)) {
                    // Not answered: nothing counts as sent, the next pass tries again.
                    m_sentType = oldType;
                    m_sentRate = oldRate;
                    m_sentCorrection = oldCorrection;
                    m_sentOffset = oldOffset;
                    reportWrites(false, QStringLiteral("нет ответа на запись"));
                } else if (relChanged(float(type), float(m_sentType)) || relChanged(rate, m_sentRate) ||
                           relChanged(correction, m_sentCorrection) || relChanged(offset, m_sentOffset)) {
                    // The answer holds other values: the device keeps its own.
                    m_refused = wanted;
                    reportWrites(false, QStringLiteral("ответ не совпадает с записанным"));
                } else {
                    // An accepted write forgets the refusal, so a combination refused earlier may
                    // be tried once more.
                    m_refused.reset();
                    reportWrites(true, {});
                }
            }
        }
    } while (m_parameters.sleep(kParameterMs));
}

void CKuvS14Ctrl::reportWrites(bool taken, const QString& why) {
    // The report state and the caption are used on the window thread only. The lambda refers to
    // this call's arguments, so it must have finished when the call returns.
    marshalToWindowThread([&] {
        if (taken) m_writes.up(GetCaption());
        else m_writes.down(GetCaption(), why);
    });
}

void CKuvS14Ctrl::ValueLoop() {
    // Kept across passes, so a read that delivers nothing repeats the previous sample.
    float sample = 0.0f;
    do {
        std::lock_guard lock(m_lock);
        const bool found = m_found.load();
        if (found && m_flux) {
            // The channel's newest time is the starting point for reading a single sample. The
            // lock keeps m_channel valid between the test of m_found and this read.
            const double t = m_flux->GetChannelTime(m_channel);
            m_flux->GetChannelData(m_channel, 0, t, 1, &sample);
            m_value = sample;
        } else if (!found) {
            m_info.setAbsent();
        }
        // Called with or without a device: the sample goes out only when one is found, the texts
        // and the node every time, so that the outputs show an absent device.
        SendDeviceInfo(found, sample);
    } while (m_values.sleep(kValueMs));
}

// Runs the sends on the window thread (the texts are read there).
void CKuvS14Ctrl::SendDeviceInfo(bool withSample, float sample) {
    marshalToWindowThread([&] {
        if (withSample) {
            SendRefreshData(5, m_sChannelName, floatBits(sample), VT_KUV_FLOAT);
            SetModifiedFlag();
        }
        // The order follows contacts 6 to 9: name, serial number, software date, hardware date.
        const QString* texts[4] = {&m_info.name, &m_info.serial, &m_info.softwareDate, &m_info.hardwareDate};
        for (int i = 0; i < 4; ++i) {
            // The record points at the text in m_info; the caller's lock keeps the other loops
            // from changing it during the send.
            const ValueRecord record = ValueRecord::text(texts[i]);
            SendRefreshDataU(6 + i, m_sHelpString, &record);
        }
        SendRefreshData(10, m_sChannelName, floatBits(float(m_info.node)), VT_KUV_FLOAT);
    });
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvS14Ctrl, "KuvS14", "{781029CA-1C03-4503-A432-6B5211059C83}",
                     "{2965F27B-0DA8-4DA4-AF36-497DDAD4A40A}", "Kuv.S14.1", "Термометр термопары", 1, 0)
