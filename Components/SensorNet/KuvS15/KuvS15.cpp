// Термометр термосопротивления: one resistance thermometer S15 (or S25) of the
// sensor network, chosen by its serial number (or the last of its model in the
// device table). One loop every 20 ms: when the device becomes present its
// parameter set is read and its settings become the component's; a change of
// type, rate, correction or offset is written back; the newest sample of the
// device's data-server channel (NaN when it cannot be read) and the device's
// information texts are sent. Only the instance of the operate view writes.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <SensorDevice.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace kuv {

using namespace sensornet;

namespace {

constexpr int kFluxId = 1000;
constexpr std::int32_t kModelS15 = 4, kModelS25 = 41;
constexpr std::uint64_t kLoopMs = 20;

// The position in this array is the type code exchanged with the device, so the order must not
// change: code 3, the default of m_type, is Pt100(0,00385). Position 0 doubles as the fallback for
// unknown codes and texts.
const char* const kTypeNames[11] = {"Резистор",      "100П(0,00391)",  "50П(0,00391)", "Pt100(0,00385)",
                                    "Pt50(0,00385)", "100М(0,00428)",  "50M(0,00428)", "Cu100(0,00426)",
                                    "Cu50(0,00426)", "100H(0,00617)",  "50H(0,00617)"};
const char* const kRateNames[2] = {"10 Гц", "50 Гц"};

} // namespace

class CKuvS15Ctrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvS15Ctrl();
    // The loop's lambda holds a bare this, so the thread has to end before the members go, even
    // when OnClose was not called first.
    ~CKuvS15Ctrl() override { m_loop.stop(); }
    int OnCreateComponent() override;
    void OnClose() override;
    void DoPropExchange(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetTermoType() const;
    void SetTermoType(const QString& text);
    QString GetFreq();
    void SetFreq(const QString& text);
    float GetCalibr() const { return m_correction.load(); }
    void SetCalibr(float v) { m_correction = v; SetModifiedFlag(); }
    float GetOffset() const { return m_offset.load(); }
    void SetOffset(float v) { m_offset = v; SetModifiedFlag(); }
    QString GetSerial() const {
        // The text is copied under the lock because the loop thread reads it and, with AutoFind
        // on, also replaces it.
        std::lock_guard lock(m_serialLock);
        return m_serialText;
    }
    void SetSerial(const QString& text) {
        {
            // The inner block ends the lock before SetModifiedFlag runs, so the framework is not
            // called with the serial locked.
            std::lock_guard lock(m_serialLock);
            m_serialText = text;
        }
        SetModifiedFlag();
    }
    QString GetSensorType() const {
        return m_model.load() == kModelS25 ? QStringLiteral("KuvS25") : QStringLiteral("KuvS15");
    }
    void SetSensorType(const QString& text) {
        // A text other than KuvS25 selects the S15. The model also goes into the channel
        // identifier, so a change here makes the loop look for another value channel.
        m_model = text == QStringLiteral("KuvS25") ? kModelS25 : kModelS15;
        SetModifiedFlag();
    }
    bool GetAutoFind() const { return m_autoFind.load(); }
    void SetAutoFind(bool v) { m_autoFind = v; SetModifiedFlag(); }

private:
    void DeviceLoop();
    std::uint64_t Serial() const { return serialFromText(GetSerial()); }
    std::int32_t ChannelIdentifier() const { return sensorChannelId(Serial(), m_model.load(), 0); }
    std::int32_t FindValueChannel();
    std::int32_t GetDeviceIndex();
    bool IsDevicePresent();
    bool ReadParameters();
    void LoadParameters();
    bool WriteParameters();
    void ReadValue();
    void SendDeviceInfo(bool withSample, float sample);

    // The settings are atomics because property setters, input pins and the loop thread all touch
    // them without a common lock. The loop picks up a new value by comparing it with the m_sent
    // copies, not by a signal.
    std::atomic<std::int32_t> m_type{3};
    std::atomic<float> m_rate{10.0f};
    std::atomic<float> m_correction{1.0f};
    std::atomic<float> m_offset{0.0f};
    std::atomic<std::int32_t> m_model{kModelS15};
    std::atomic<bool> m_autoFind{false};
    mutable std::mutex m_serialLock;
    QString m_serialText = QStringLiteral("0x0000000000000000");
    bool m_writer = false;   // the design view's instance writes; an operator twin does not

    // The loop's own.
    std::int32_t m_sentType = 3;
    float m_sentRate = 10.0f, m_sentCorrection = 1.0f, m_sentOffset = 0.0f;
    // The last complete set from the device. WriteParameters alters four values in it and sends
    // the whole set, so the other entries go back as they were read.
    SensorParamSet m_set;
    DeviceInfo m_info;
    QString m_nodeText = QStringLiteral("---");
    std::int32_t m_cachedChannel = -1;   // the value channel found last
    SensorNetMemory m_memory;

    std::array<QString, 2> m_rateNames;
    std::unique_ptr<CDFlux> m_flux;
    // Declared last and therefore destroyed first, while the members its thread uses still exist.
    DeviceWorker m_loop;
};

const DispatchTable& CKuvS15Ctrl::staticDispatchTable() {
    using C = CKuvS15Ctrl;
    // Built once, on the first call. SetTermoType compares whole texts, so a choice listed in the
    // help must be spelled character for character as in kTypeNames; otherwise it ends up as code
    // 0.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvS15"), {
        property<&C::GetTermoType, &C::SetTermoType>(1, "TermoResistor").libname(QStringLiteral("TermoType"))
            .help(QStringLiteral("Тип подключаемого терморезистора:Резистор;100П(0,00391);50П(0,00391);"
                                 "Pt100(0,00385);Pt50(0,00385);100М(0,00428);50M(0,00428);Cu100(0,00426);"
                                 "Cu50(0,00426);100H(0,00617);50H(0,00617);")),
        property<&C::GetFreq, &C::SetFreq>(2, "Frequency").libname(QStringLiteral("Freq"))
            .help(QStringLiteral("Частота:10 Гц;50 Гц;")),
        property<&C::GetCalibr, &C::SetCalibr>(3, "CalibrKoeff").libname(QStringLiteral("Calibr"))
            .help(QStringLiteral("Калибровочная поправка")),
        property<&C::GetOffset, &C::SetOffset>(4, "CalibrOffset").libname(QStringLiteral("Offset"))
            .help(QStringLiteral("Калибровочное смещение")),
        property<&C::GetSerial, &C::SetSerial>(5, "DeviceSerialNum").help(QStringLiteral("Серийный номер устройства")),
        property<&C::GetSensorType, &C::SetSensorType>(6, "SensorType")
            .help(QStringLiteral("Тип устройства:KuvS15;KuvS25;")),
        property<&C::GetAutoFind, &C::SetAutoFind>(7, "AutoFind")
            .help(QStringLiteral("Автоматический поиск первого устройства")),
    });
    return t;
}

CKuvS15Ctrl::CKuvS15Ctrl() {
    // Untranslated names stand in until OnCreateComponent replaces them, so GetFreq and SetFreq
    // already work on a component that has not been created.
    for (std::size_t i = 0; i < m_rateNames.size(); ++i) m_rateNames[i] = QString::fromUtf8(kRateNames[i]);
    // The result is not checked here, because DeviceLoop tries again on each pass while the memory
    // is not open.
    m_memory.open();
    m_info.setAbsent();
}

int CKuvS15Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Интеллектуальный терморезистор");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The pin numbers are a contract with the rest of the class: RefreshData takes 1 and 2, and
    // SendDeviceInfo sends the sample to 3 and the texts to 4 through 8. The last two numbers
    // before the direction are fractions: two inputs sit at 1/3 and 2/3, six outputs at 1/7
    // through 6/7.
    AddContact(1, QStringLiteral("Калиб. поп-ка"), QStringLiteral("Калибровочная поправка"), 0.0f, 1.0f / 3,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Смещение"), QStringLiteral("Калибровочное смещение"), 0.0f, 2.0f / 3, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Термосопр."), QStringLiteral("Термосопротивление"), 1.0f, 1.0f / 7, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Имя канала"), QStringLiteral("Название канала"), 1.0f, 2.0f / 7, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, false, false, true);
    AddContact(5, QStringLiteral("Сер. номер"), QStringLiteral("Серийный номер устройства"), 1.0f, 3.0f / 7,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, false, false, true);
    AddContact(6, QStringLiteral("Дата ПО"), QStringLiteral("Дата программного обеспечения"), 1.0f, 4.0f / 7,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, false, false, true);
    AddContact(7, QStringLiteral("Дата АО"), QStringLiteral("Дата аппаратного обеспечения"), 1.0f, 5.0f / 7,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, false, false, true);
    AddContact(8, QStringLiteral("Нода"), QStringLiteral("Адрес устройства"), 1.0f, 6.0f / 7, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, false, false, true);
    AddPropertyManagerContact();
    // Set before the loop starts and not changed afterwards, which is why the loop reads this
    // plain bool without a lock.
    m_writer = m_bOperateView == 0;
    for (std::size_t i = 0; i < m_rateNames.size(); ++i) m_rateNames[i] = Translate(QString::fromUtf8(kRateNames[i]));

    // The loop uses m_flux without a lock, so the object has to be in place before the thread
    // starts. If the window cannot be created the object stays, unconnected, and the loop still
    // runs.
    m_flux = std::make_unique<CDFlux>();
    if (m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId) && m_flux->isWindow()) m_flux->Connect();
    m_loop.start("kuv-s15", [this] { DeviceLoop(); });
    return 0;
}

void CKuvS15Ctrl::OnClose() {
    // The loop must have ended before m_flux is released, since its channel lookups go through
    // that pointer.
    m_loop.stop();
    releaseFlux(m_flux);
    CKuvBasicOle::OnClose();
}

// The control's version and the framework's own part only.
void CKuvS15Ctrl::DoPropExchange(PropExchange& px) {
    px.exchangeVersion(0x10000);
    // Converts pixels at 96 per inch to hundredths of a millimetre: 96 pixels give 2540, and 100
    // pixels give 2645 after integer division. The values pass through locals, so nothing read
    // here changes m_nWidth or m_nHeight.
    std::int32_t extentX = m_nWidth * 2540 / 96, extentY = m_nHeight * 2540 / 96;
    px.exchange(QStringLiteral("_ExtentX"), extentX);
    px.exchange(QStringLiteral("_ExtentY"), extentY);
}

std::int32_t CKuvS15Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      std::int32_t parametr, std::int32_t parametrType) {
    // The pin's 32-bit integer carries the bits of a float, not a number: 0x3F800000 means 1.0.
    // Unlike the property setters, an input does not set the modified flag here; the loop notices
    // the new value on its next pass.
    if (pinNum == 1) m_correction = bitsFloat(parametr);
    else if (pinNum == 2) m_offset = bitsFloat(parametr);
    CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    return 0;
}

// ---- properties ---------------------------------------------------------------------------------

QString CKuvS15Ctrl::GetTermoType() const {
    const std::int32_t code = m_type.load();
    // A code outside 1 to 10 shows as entry 0, so the array is not read out of bounds whatever the
    // device reported: 12 gives the same name as 0.
    return QString::fromUtf8(kTypeNames[code >= 1 && code <= 10 ? code : 0]);
}

void CKuvS15Ctrl::SetTermoType(const QString& text) {
    // Stays 0 when no name matches, so an unknown text selects the first entry instead of leaving
    // the old type in place.
    std::int32_t code = 0;
    for (std::int32_t i = 0; i < 11; ++i)
        if (text == QString::fromUtf8(kTypeNames[i])) {
            code = i;
            break;
        }
    m_type = code;
    SetModifiedFlag();
}

QString CKuvS15Ctrl::GetFreq() {
    const float r = m_rate.load();
    if (nearNominal(r, 10.0f, 0.0005f)) return m_rateNames[0];
    if (nearNominal(r, 50.0f, 0.0025f)) return m_rateNames[1];
    // A rate near neither nominal value is reset, not just displayed as 10 Hz: a stored 25 becomes
    // 10. That is why this getter is not const.
    m_rate = 10.0f;
    return m_rateNames[0];
}

void CKuvS15Ctrl::SetFreq(const QString& text) {
    // The comparison is with the translated name, the same text GetFreq returns. Whatever does not
    // match it means 10 Hz.
    m_rate = text == m_rateNames[1] ? 50.0f : 10.0f;
    SetModifiedFlag();
}

// ---- device ---------------------------------------------------------------------------------------

std::int32_t CKuvS15Ctrl::FindValueChannel() {
    if (!m_flux) return -1;
    const std::int32_t id = ChannelIdentifier();
    // The channel found last, while it still carries the identifier.
    if (m_cachedChannel >= 0) {
        // The identifier is compared afresh on each call, so a changed serial number or model, or
        // a reordered channel list, drops the cached position and leads to a full search. The
        // count check rejects a position past the end of a list that has shrunk.
        std::int32_t got = 0;
        m_flux->GetChannelId(m_cachedChannel, &got);
        if (got == id && m_cachedChannel < m_flux->GetChannelCount()) return m_cachedChannel;
        m_cachedChannel = -1;
    }
    const std::int32_t n = std::max(m_flux->GetChannelCount(), 0);
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t got = 0;
        m_flux->GetChannelId(k, &got);
        // Remembers the position for the next pass and returns it in one step.
        if (got == id) return m_cachedChannel = k;
    }
    return -1;
}

std::int32_t CKuvS15Ctrl::GetDeviceIndex() {
    if (!m_flux) return -1;
    const std::int32_t id = ChannelIdentifier();
    const std::int32_t n = std::max(m_flux->GetChannelCount(), 0);
    std::int32_t index = -1;
    for (std::int32_t k = 0; k < n; ++k) {
        // The result is not the channel number but the rank among channels of source kind 6,
        // counted from 0. With kinds 6, 2, 6 and the match at channel 2, the counter goes 0, 0, 1
        // and the device index is 1.
        if (m_flux->GetChannelSourceKind(k) == 6) ++index;
        std::int32_t got = 0;
        m_flux->GetChannelId(k, &got);
        if (got == id) return index;
    }
    return -1;
}

bool CKuvS15Ctrl::IsDevicePresent() {
    const std::uint64_t serial = Serial();
    // Both 32-bit halves must be non-zero: 0x0000000500000000 is turned down without looking at
    // the table.
    if ((serial >> 32) == 0 || (serial & 0xFFFFFFFFu) == 0) return false;
    bool inTable = false;
    for (int i = 0; i < kSensorRecordCount && !inTable; ++i) inTable = m_memory.sensorDevice(i).serialNumber == serial;
    // Being listed in the table is not enough; the value channel must exist too, or there would be
    // nothing to read in ReadValue.
    return inTable && FindValueChannel() >= 0;
}

bool CKuvS15Ctrl::ReadParameters() {
    const std::int32_t index = GetDeviceIndex();
    if (index < 0) return false;
    // Read into a local so that a failed or unanswered request leaves the previous m_set and the
    // settings untouched.
    SensorParamSet set;
    if (m_memory.readDeviceParams(index, &set, m_loop.sleeper()) != MailboxStatus::Done) return false;
    m_set = std::move(set);
    LoadParameters();
    return true;
}

void CKuvS15Ctrl::LoadParameters() {
    if (const SensorParamEntry* rtd = m_set.findEntry(kRtdEntry)) {
        // An entry or value missing from the set leaves the setting as it is; one that is there
        // replaces whatever a property or pin stored before. The offsets 0, 4, 12 and 16 have to
        // agree with those in WriteParameters.
        if (auto v = rtd->i32(0)) m_type = *v;
        if (auto v = rtd->f32(4)) m_rate = *v;
    }
    if (const SensorParamEntry* adc = m_set.findEntry(kAdcCalibrationEntry)) {
        if (auto v = adc->f32(12)) m_correction = *v;
        if (auto v = adc->f32(16)) m_offset = *v;
    }
    loadDeviceInfo(m_set, m_info);
    // Without a node in the set the earlier text stays; DeviceLoop puts the dashes back when the
    // device goes absent.
    if (m_info.hasNode) m_nodeText = QString::number(std::int32_t(m_info.node));
}

bool CKuvS15Ctrl::WriteParameters() {
    // Nothing is written to the mailbox for a device without an index.
    const std::int32_t index = GetDeviceIndex();
    if (index < 0 || m_set.empty()) return false;
    if (SensorParamEntry* rtd = m_set.findEntry(kRtdEntry)) {
        // The values come from the m_sent members, so the caller must fill those before the call.
        // They are stored in m_set itself, and a failed write leaves them there until the next
        // attempt overwrites them.
        rtd->setI32(0, m_sentType);
        rtd->setF32(4, m_sentRate);
    }
    if (SensorParamEntry* adc = m_set.findEntry(kAdcCalibrationEntry)) {
        adc->setF32(12, m_sentCorrection);
        adc->setF32(16, m_sentOffset);
    }
    SensorParamSet out = m_set;
    out.deviceIndex = index;
    SensorParamSet answer;
    if (m_memory.writeDeviceParams(out, m_loop.sleeper(), kWriteWait, &answer, -1) != MailboxStatus::Done)
        return false;
    // The device's answer, not the set that was sent, becomes the current state, so the properties
    // show what the device reports.
    m_set = std::move(answer);
    LoadParameters();
    return true;
}

void CKuvS15Ctrl::ReadValue() {
    // NaN marks a sample that could not be read, so a missing channel or a failed call is not
    // mistaken for a real temperature of 0.
    float sample = std::numeric_limits<float>::quiet_NaN();
    const std::int32_t k = FindValueChannel();
    if (k >= 0) {
        // The channel's own latest time is fetched first, and one sample is then requested at
        // exactly that time. A return of 0 is success.
        const double t = m_flux->GetChannelTime(k);
        float got = 0.0f;
        if (m_flux->GetChannelData(k, 0, t, 1, &got) == 0) sample = got;
    }
    SendDeviceInfo(true, sample);
}

void CKuvS15Ctrl::DeviceLoop() {
    bool previous = false;
    bool haveSet = false;
    do {
        if (!m_memory.isOpen()) m_memory.open();
        if (m_autoFind && m_memory.isOpen()) {
            QString found;
            const std::int32_t model = m_model.load();
            for (int i = 0; i < kSensorRecordCount; ++i) {
                const SensorDeviceRecord r = m_memory.sensorDevice(i);
                // No break here, so a later record overwrites an earlier one and the last device
                // of the model wins.
                if (r.type == model) found = QStringLiteral("0x") + serialText(r.serialNumber);
            }
            if (!found.isEmpty() && found != GetSerial()) {
                {
                    std::lock_guard lock(m_serialLock);
                    m_serialText = found;
                }
                // The flag belongs to the component's window side, so the loop thread hands the
                // call over instead of making it directly.
                marshalToWindowThread([this] { SetModifiedFlag(); });
            }
        }
        const bool present = IsDevicePresent();
        if (present) {
            // A set not read yet (or not answered) is asked for again.
            if (!previous || !haveSet) haveSet = ReadParameters();
            // The device takes the types of the table and the rates 10 and 50 Hz only.
            std::int32_t type = m_type.load();
            // Values are brought into the accepted range before the comparison, so what is
            // compared is also what gets written. A type of 12 becomes 0 and a rate of 25 becomes
            // 10.
            if (type < 0 || type > 10) type = 0;
            const float r = m_rate.load();
            const float rate = !nearNominal(r, 10.0f, 0.0005f) && nearNominal(r, 50.0f, 0.0025f) ? 50.0f : 10.0f;
            const float correction = m_correction.load(), offset = m_offset.load();
            const bool changed = relChanged(float(type), float(m_sentType)) || relChanged(rate, m_sentRate) ||
                                 relChanged(correction, m_sentCorrection) || relChanged(offset, m_sentOffset);
            // Without a set from the device there is nothing to put the four values into, so a
            // change waits until ReadParameters has succeeded.
            if (changed && m_writer && haveSet) {
                const std::int32_t oldType = m_sentType;
                const float oldRate = m_sentRate, oldCorrection = m_sentCorrection, oldOffset = m_sentOffset;
                m_sentType = type;
                m_sentRate = rate;
                m_sentCorrection = correction;
                m_sentOffset = offset;
                if (!WriteParameters()) {
                    // Not written: nothing counts as sent.
                    m_sentType = oldType;
                    m_sentRate = oldRate;
                    m_sentCorrection = oldCorrection;
                    m_sentOffset = oldOffset;
                }
            }
            ReadValue();
        } else {
            m_info.setAbsent();
            m_nodeText = QStringLiteral("---");
            // Forces a fresh read when the device returns, since its settings may have changed in
            // the meantime.
            haveSet = false;
            // No sample goes out for an absent device, so pin 3 receives nothing, whereas a
            // present device with an unreadable channel sends NaN.
            SendDeviceInfo(false, 0.0f);
        }
        previous = present;
    } while (m_loop.sleep(kLoopMs));
}

void CKuvS15Ctrl::SendDeviceInfo(bool withSample, float sample) {
    // The lambda captures by reference, including the parameters on this stack frame, so it has to
    // finish before this method returns.
    marshalToWindowThread([&] {
        if (withSample) SendRefreshData(3, m_sChannelName, floatBits(sample), VT_KUV_FLOAT);
        const QString* texts[5] = {&m_info.name, &m_info.serial, &m_info.softwareDate, &m_info.hardwareDate, &m_nodeText};
        for (int i = 0; i < 5; ++i) {
            const ValueRecord record = ValueRecord::text(texts[i]);
            // The order of texts fixes the pins: index 0, the name, goes to pin 4 and index 4, the
            // node text, to pin 8.
            SendRefreshDataU(4 + i, m_sHelpString, &record);
        }
    });
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvS15Ctrl, "KuvS15", "{D09681C3-9A32-470D-9967-2BBAD22DC9FB}",
                     "{8E501F26-3E19-4039-8DF4-D4C820C473AA}", "Kuv.S15.1", "Термометр термосопротивления", 1, 0)
