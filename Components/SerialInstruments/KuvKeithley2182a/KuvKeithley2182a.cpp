// Нановольтметр Keithley 2182a: at run start the meter is reset and set up
// (reading rate and channel by front-panel keys, the range by SCPI); then
// "READ?" is asked as soon as the last reading came, every 100 ms, queued
// settings going first, and each reading goes out on contact 1. A reading
// awaited for more than 5 s is given up. At stop the LOCAL key is pressed and
// the port closed.
#include <ComponentModule.h>
#include <SerialMeterCtrl.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <atomic>

namespace kuv {

namespace {

constexpr std::int32_t kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200};
// One selectable range: number and unit form the displayed text, and command is the matching SCPI
// text without its line feed, which the callers add. The command is in volts whatever the unit
// shown, so "10" with unit 0 (10 mV) goes with 0.01.
struct Range {
    const char* number;
    int unit;   // 0 mV, 1 V
    const char* command;
};
constexpr Range kRanges[5] = {{"10", 0, "SENS:VOLT:RANG 0.01"},
                              {"100", 0, "SENS:VOLT:RANG 0.1"},
                              {"1", 1, "SENS:VOLT:RANG 1"},
                              {"10", 1, "SENS:VOLT:RANG 10"},
                              {"100", 1, "SENS:VOLT:RANG 100"}};
// The position plus 2 is the front-panel key: DCV1 is key 2, DCV2 key 3 and V1/V22 key 4.
// Reordering the list would press the wrong keys.
const char* const kChannels[3] = {"DCV1", "DCV2", "V1/V22"};
const char* const kRates[3] = {"Fast", "Medium", "Slow"};

kuvserial::PollingConfig keithleyConfig() {
    kuvserial::PollingConfig c;
    c.tickMs = 100;
    c.startDelayMs = 100;
    c.watchdogMs = 5000;   // more than 5.0 s without a reading
    c.threadName = "kuvk2182";
    return c;
}

} // namespace

// The base class supplies the port and the polling frame; this class adds the meter's commands
// through hooks. Startup sends the stored settings at run start, and during a run the channel and
// range setters also queue their command between readings.
class CKuvKeithley2182aCtrl : public CSerialMeterCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvKeithley2182aCtrl() : CSerialMeterCtrl(keithleyConfig()) {
        m_units[0] = QStringLiteral("мВ");   // the string resources' texts, translated when created
        m_units[1] = QStringLiteral("В");
    }
    // The hooks use this object's members, which are destroyed before the base class, so polling
    // has to stop here and not in the base destructor.
    ~CKuvKeithley2182aCtrl() override { m_frame.stop(); }

    int OnCreateComponent() override;

    void SetPortNumber(std::int32_t v);
    std::int32_t GetBaudRate() const { return m_baudRate; }
    void SetBaudRate(std::int32_t v);
    QString GetChannel() const { return QString::fromLatin1(kChannels[m_channel]); }
    void SetChannel(const QString& v);
    QString GetRange() const { return RangeText(m_range); }
    void SetRange(const QString& v);
    QString GetRate() const { return QString::fromLatin1(kRates[m_rate]); }
    void SetRate(const QString& v);

private:
    QString RangeText(int index) const;
    void Startup(kuvserial::PollingFrame& f);
    void Shutdown() override;

    // Indexes into kChannels, kRanges and kRates. They are atomic because Startup reads them while
    // a setter may be storing a new choice.
    std::atomic<int> m_channel{1}, m_range{0}, m_rate{0};
    QString m_units[2];
};

const DispatchTable& CKuvKeithley2182aCtrl::staticDispatchTable() {
    using C = CKuvKeithley2182aCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvKeithley2182a"), {
        property<&C::GetPortNumber, &C::SetPortNumber>(1, "PortNumber")
            .help("Номер последовательного (COM) порта для работы с генератором"),
        property<&C::GetBaudRate, &C::SetBaudRate>(2, "BaudRate")
            .help("Скорость обмена данными по последовательному (COM) порту с генератором, бит/с"),
        property<&C::GetChannel, &C::SetChannel>(3, "Channel").help("Измеряемый канал:DCV1;DCV2;V1/V2;"),
        property<&C::GetRange, &C::SetRange>(4, "Range").help("Диапазон измерений:10 мВ;100 мВ;1 В;10 В;100 В;"),
        property<&C::GetRate, &C::SetRate>(5, "Rate").help("Скорость обновления данных:Fast;Medium;Slow;"),
    });
    return t;
}

int CKuvKeithley2182aCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Нановольтметр Keithley 2182a");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Значения"), QStringLiteral("Выходные значения нановольтметра"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // An empty translation leaves the constructor's text in place. The units are part of what
    // SetRange compares, so a range text matches only in the language loaded here.
    if (const QString u = LoadTranslatedString(3); !u.isEmpty()) m_units[0] = u;
    if (const QString u = LoadTranslatedString(4); !u.isEmpty()) m_units[1] = u;

    kuvserial::PollingHooks h;
    h.startup = [this](kuvserial::PollingFrame& f) { Startup(f); };
    h.queries = {QStringLiteral("READ?\n")};
    h.check = &kuvserial::meterLineCheck;
    // There is a single query, so the index passed with the reply is ignored.
    h.reply = [this](const QByteArray& reply, int) { SendReading(reply, 1); };
    AttachPort(std::move(h));
    return 0;
}

// ---- properties --------------------------------------------------------------------

QString CKuvKeithley2182aCtrl::RangeText(int index) const {
    // An index outside the table yields the nearest range; index 1 gives "100 мВ".
    const Range& r = kRanges[std::clamp(index, 0, 4)];
    return QString::fromLatin1(r.number) + u' ' + m_units[r.unit];
}

void CKuvKeithley2182aCtrl::SetPortNumber(std::int32_t v) {
    m_portNumber = std::clamp(v, 1, 100);
    m_port.SetPortNumber(m_portNumber);
    SetModifiedFlag();
}

void CKuvKeithley2182aCtrl::SetBaudRate(std::int32_t v) {
    if (std::find(std::begin(kBaudRates), std::end(kBaudRates), v) == std::end(kBaudRates)) v = 9600;
    std::int32_t applied = v;
    m_port.SetBaudRate(v, &applied);
    // Stores the rate the port reports back, which may differ from the one asked for. The variable
    // starts as the requested rate, so that value stays if the call leaves it untouched.
    m_baudRate = applied;
    SetModifiedFlag();
}

void CKuvKeithley2182aCtrl::SetChannel(const QString& v) {
    // Projects hold either form of the ratio channel's text.
    int index = 1;
    if (v == QLatin1String("DCV1")) index = 0;
    else if (v == QLatin1String("V1/V22") || v == QLatin1String("V1/V2")) index = 2;
    m_channel = index;
    if (m_bRunning) m_frame.queue().push(csprintf("SYST:KEY %d\n", index + 2), QStringLiteral("KEY"));
    SetModifiedFlag();
}

void CKuvKeithley2182aCtrl::SetRange(const QString& v) {
    // Text that matches no range selects the first one, 10 mV.
    int index = 0;
    for (int i = 0; i < 5; ++i)
        if (v == RangeText(i)) index = i;
    m_range = index;
    if (m_bRunning)
        m_frame.queue().push(QString::fromLatin1(kRanges[index].command) + u'\n', QStringLiteral("RANG"));
    SetModifiedFlag();
}

void CKuvKeithley2182aCtrl::SetRate(const QString& v) {
    int index = 0;
    for (int i = 0; i < 3; ++i)
        if (v == QLatin1String(kRates[i])) index = i;
    // Nothing is queued because the key presses in Startup are counted from a freshly reset meter;
    // pressing again in mid-run would start from another rate.
    m_rate = index;   // takes effect at the next run
    SetModifiedFlag();
}

// ---- run and stop ----------------------------------------------------------------

void CKuvKeithley2182aCtrl::Startup(kuvserial::PollingFrame& f) {
    f.write(QStringLiteral("SYST:PRES;*RST;*CLS\n"));
    if (!f.sleep(100)) return;
    // The rate key: once for Fast, twice for Medium, three times for Slow.
    for (int i = 0; i <= m_rate; ++i) {
        f.write(QStringLiteral("SYST:KEY 31\n"));
        if (!f.sleep(150)) return;
    }
    // Uses the same index plus 2 rule as SetChannel, so the two must stay in step.
    f.write(csprintf("SYST:KEY %d\n", m_channel + 2));
    if (!f.sleep(100)) return;
    f.write(QString::fromLatin1(kRanges[m_range].command) + u'\n');
    if (!f.sleep(800)) return;
    // Reached only when the whole setup has been written, so no reading is requested from a
    // half-configured meter.
    StartReadingSoon();
}

// The LOCAL key, then the port closes.
void CKuvKeithley2182aCtrl::Shutdown() {
    m_port.Write(QStringLiteral("SYST:KEY 17\n"));
    // Gives the key command up to a second to leave, because closing the port straight away could
    // cut it off.
    m_port.WaitWritesDone(1000);
    // The condition is constantly false, so it cannot end this 100 ms wait early.
    waitHandlingSent([] { return false; }, 100);
    m_port.Close();
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvKeithley2182a"), "{10FD5AB9-C896-4D03-A712-1F2F12DDB79A}",
        ::kuv::componentClass<kuv::CKuvKeithley2182aCtrl>("{E6E4B8AD-C27A-4C30-B40E-DB87E0B3991F}",
                                                          QStringLiteral("Kuv.Keithley2182a.1"),
                                                          QStringLiteral("Нановольтметр Keithley 2182a"), 1, 0,
                                                          QStringLiteral("KuvKeithley2182a")),
        {{3, QStringLiteral("мВ")}, {4, QStringLiteral("В")}});
    return def;
}
