// Калибратор Yokogawa-CA150: source and measure functions and ranges, source
// and measurement switches, the source value from contact 1, over a COM port
// at 9600 8N2 with two-letter commands ended by CR LF. At run start the
// setting goes out one command per 100 ms; then queued commands go one per
// 100 ms and, between them, "OD" asks for the measured value (500 ms after
// each query), which goes out on contact 2. A query unanswered for more than
// 1 s is given up. At stop source and measurement are switched off.
#include <ComponentModule.h>
#include <SerialMeterCtrl.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace kuv {

namespace {

// Unit texts, translated at window creation.
enum Unit { mV, V, mA, Ohm, kOhm, Hz, kHz, mA420, kUnitCount };
// Indexed by Unit, so the order must follow the enum; kUnitCount stays last there because it gives
// the size of this array.
const char* const kUnitTexts[kUnitCount] = {"мВ", "В", "мА", "Ом", "кОм", "Гц", "кГц", "4-20 мА"};
// The position of a text is the number sent with SF and MF, and also the `function` of the range
// table: "Сопротивление" is 2 and goes out as SF2 or MF2. Reordering the texts would select other
// functions on the instrument.
const char* const kFunctionTexts[6] = {"Постоянное напряжение", "Постоянный ток",     "Сопротивление",
                                       "Термопара",             "Термосопротивление", "Частотный сигнал"};

// One choice of a range: a number and a unit ("4-20 мА": the unit alone), or a text kept as it is.
struct RangeText {
    const char* number;   // null: the unit alone
    int unit;             // -1: `number` is the whole text, untranslated
};
// The position of a choice in `texts` is the number sent with SR or MR: "10 В" is the third choice
// of SignalRangeDCV and goes out as SR2.
struct RangeProperty {
    DISPID id;
    const char* name;
    bool source;   // source (SR) or measure (MR) range
    int function;
    const char* help;
    std::vector<RangeText> texts;
};

// rangeProperties() copies these shared lists on its first call, so that call must come after the
// globals of this file are initialised.
const std::vector<RangeText> kTc = {{"K", -1}, {"E", -1}, {"J", -1}, {"T", -1}, {"R", -1},
                                    {"B", -1}, {"S", -1}, {"N", -1}, {"L", -1}, {"U", -1}};
const std::vector<RangeText> kRtd = {{"PT100", -1}, {"JPT100", -1}};
const std::vector<RangeText> kResistance = {{"500", Ohm}, {"5", kOhm}, {"50", kOhm}};

// The position in this table is the property id minus 6. Positions 0 to 5 are source ranges and 6
// to 11 measure ranges, each group in function order. GetRange, SetRange and Startup count on
// this: MeasureRangeR has id 14, so position 8, which is 6 plus function 2.
const std::array<RangeProperty, 12>& rangeProperties() {
    static const std::array<RangeProperty, 12> props = {{
        {6, "SignalRangeDCV", true, 0, "Диапазон генерации постоянного напряжения:100 мВ;1 В;10 В;30 В;",
         {{"100", mV}, {"1", V}, {"10", V}, {"30", V}}},
        {7, "SignalRangeDCA", true, 1, "Диапазон генерации постоянного тока:20 мА;4-20 мА;", {{"20", mA}, {nullptr, mA420}}},
        {8, "SignalRangeR", true, 2, "Диапазон генерации сопротивления:500 Ом;5 кОм;50 кОм;", kResistance},
        {9, "SignalRangeTC", true, 3, "Тип генерации термопары:K;E;J;T;R;B;S;N;L;U;", kTc},
        {10, "SignalRangeRTD", true, 4, "Тип генерации термосопротивления:PT100;JPT100;", kRtd},
        {11, "SignalRangePulse", true, 5, "Диапазон генерации частотного сигнала:100 Гц;1000 Гц;10 кГц;50 кГц;1000 CPM",
         {{"100", Hz}, {"1000", Hz}, {"10", kHz}, {"50", kHz}, {"1000 CPM", -1}}},
        {12, "MeasureRangeDCV", false, 0, "Диапазон измерения постоянного напряжения:500 мВ;5 В;35 В;",
         {{"500", mV}, {"5", V}, {"35", V}}},
        {13, "MeasureRangeDCA", false, 1, "Диапазон измерения постоянного тока:20 мА;100 мА;", {{"20", mA}, {"100", mA}}},
        {14, "MeasureRangeR", false, 2, "Диапазон измерения сопротивления:500 Ом;5 кОм;50 кОм;", kResistance},
        {15, "MeasureRangeTC", false, 3, "Тип измерения термопары:K;E;J;T;R;B;S;N;L;U;", kTc},
        {16, "MeasureRangeRTD", false, 4, "Тип измерения термосопротивления:PT100;JPT100;", kRtd},
        {17, "MeasureRangePulse", false, 5, "Диапазон измерения частотного сигнала:100 Гц;1000 Гц;10 кГц;CPM;CPH",
         {{"100", Hz}, {"1000", Hz}, {"10", kHz}, {"CPM", -1}, {"CPH", -1}}},
    }};
    return props;
}

kuvserial::PollingConfig ca150Config() {
    kuvserial::PollingConfig c;
    c.tickMs = 100;
    c.startDelayMs = 100;
    c.watchdogMs = 1000;   // more than 1.0 s without an answer
    // Seven kinds of command are queued (SF, SR, MF, MR, SO, MO, SD), so there is room for one of
    // each and some repeats.
    c.queueCapacity = 16;
    c.threadName = "kuvca150";
    return c;
}

} // namespace

// The settings are kept as numbers, not texts. A setter stores the number and, during a run, also
// queues the command; Startup sends the whole stored state when a run begins. Texts exist only at
// the property boundary, where they are matched against translated names, so translation never
// changes a stored choice.
class CKuvYokogawaCA150Ctrl : public CSerialMeterCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvYokogawaCA150Ctrl() : CSerialMeterCtrl(ca150Config()) {
        // Untranslated until the window is created.
        for (int i = 0; i < kUnitCount; ++i) m_units[std::size_t(i)] = QString::fromUtf8(kUnitTexts[i]);
        for (int i = 0; i < 6; ++i) m_functionNames[std::size_t(i)] = QString::fromUtf8(kFunctionTexts[i]);
    }
    // The frame belongs to the base class and would outlive the members declared here, while its
    // threads read them through the hooks; it has to stop first.
    ~CKuvYokogawaCA150Ctrl() override { m_frame.stop(); }

    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    void SetPortNumber(std::int32_t v);
    // The index needs no check: it starts at 0 and is later set only from FunctionIndex, which
    // returns 0 to 5.
    QString GetSignalFunction() const { return m_functionNames[std::size_t(m_sourceFunction)]; }
    void SetSignalFunction(const QString& v);
    QString GetMeasureFunction() const { return m_functionNames[std::size_t(m_measureFunction)]; }
    void SetMeasureFunction(const QString& v);
    bool GetSignalOutput() const { return m_sourceOn; }
    void SetSignalOutput(bool v);
    bool GetMeasureOutput() const { return m_measureOn; }
    void SetMeasureOutput(bool v);
    // N is the property id, 6 to 17; subtracting 6 gives the position both in rangeProperties()
    // and in m_range.
    template <int N>
    QString GetRange() const { return RangeTextOf(N - 6, m_range[N - 6]); }
    template <int N>
    void SetRange(const QString& v) { ApplyRange(N - 6, v); }

private:
    QString RangeTextOf(int prop, int index) const;
    void ApplyRange(int prop, const QString& text);
    int FunctionIndex(const QString& text) const;
    void Queue(const QString& command, const char* key);
    void Startup(kuvserial::PollingFrame& f);
    std::uint64_t Pass(kuvserial::PollingFrame& f);
    // A stop bit code, not a count: 2 stands for two stop bits, and the base default 0 for one.
    std::int16_t RunStopBits() const override { return 2; }
    void Shutdown() override;
    static void Pause(int ms);

    // Atomic because property setters write these while Startup reads them on the frame's start-up
    // thread.
    std::atomic<int> m_sourceFunction{0}, m_measureFunction{0};
    std::atomic<bool> m_sourceOn{false}, m_measureOn{false};
    // Zero everywhere at first, so each range starts at the first choice of its list.
    std::array<std::atomic<int>, 12> m_range{};   // by property: 6 sources, then 6 measures
    float m_sourceValue = 0;
    std::array<QString, 6> m_functionNames;
    std::array<QString, kUnitCount> m_units;
};

const DispatchTable& CKuvYokogawaCA150Ctrl::staticDispatchTable() {
    using C = CKuvYokogawaCA150Ctrl;
    // Entry i must be paired with id i + 6 in the lines below; a shifted pair would give a
    // property the name and help of its neighbour.
    const auto& r = rangeProperties();
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvYokogawaCA150"), {
        property<&C::GetPortNumber, &C::SetPortNumber>(1, "PortNumber")
            .help("Номер последовательного (COM) порта для работы с калибратором"),
        property<&C::GetSignalFunction, &C::SetSignalFunction>(2, "SignalFunction")
            .help("Функция генерации:Постоянное напряжение;Постоянный ток;Сопротивление;Термопара;Термосопротивление;Частотный сигнал;"),
        property<&C::GetMeasureFunction, &C::SetMeasureFunction>(3, "MeasureFunction")
            .help("Функция измерения:Постоянное напряжение;Постоянный ток;Сопротивление;Термопара;Термосопротивление;Частотный сигнал;"),
        property<&C::GetSignalOutput, &C::SetSignalOutput>(4, "SignalOutput").help("Состояние режима генерации"),
        property<&C::GetMeasureOutput, &C::SetMeasureOutput>(5, "MeasureOutput").help("Состояние измерения"),
        property<&C::GetRange<6>, &C::SetRange<6>>(6, r[0].name).help(QString::fromUtf8(r[0].help)),
        property<&C::GetRange<7>, &C::SetRange<7>>(7, r[1].name).help(QString::fromUtf8(r[1].help)),
        property<&C::GetRange<8>, &C::SetRange<8>>(8, r[2].name).help(QString::fromUtf8(r[2].help)),
        property<&C::GetRange<9>, &C::SetRange<9>>(9, r[3].name).help(QString::fromUtf8(r[3].help)),
        property<&C::GetRange<10>, &C::SetRange<10>>(10, r[4].name).help(QString::fromUtf8(r[4].help)),
        property<&C::GetRange<11>, &C::SetRange<11>>(11, r[5].name).help(QString::fromUtf8(r[5].help)),
        property<&C::GetRange<12>, &C::SetRange<12>>(12, r[6].name).help(QString::fromUtf8(r[6].help)),
        property<&C::GetRange<13>, &C::SetRange<13>>(13, r[7].name).help(QString::fromUtf8(r[7].help)),
        property<&C::GetRange<14>, &C::SetRange<14>>(14, r[8].name).help(QString::fromUtf8(r[8].help)),
        property<&C::GetRange<15>, &C::SetRange<15>>(15, r[9].name).help(QString::fromUtf8(r[9].help)),
        property<&C::GetRange<16>, &C::SetRange<16>>(16, r[10].name).help(QString::fromUtf8(r[10].help)),
        property<&C::GetRange<17>, &C::SetRange<17>>(17, r[11].name).help(QString::fromUtf8(r[11].help)),
    });
    return t;
}

int CKuvYokogawaCA150Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Калибратор Yokogawa-CA150");
    // A failed window creation ends here, before contacts are added or the port is attached.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Уставка"), QStringLiteral("Значение уставки калибратора"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Значения"), QStringLiteral("Измеренные значения калибратора"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // From here on property texts are compared with the translated names. Choices made earlier
    // survive, since they are held as numbers.
    for (int i = 0; i < kUnitCount; ++i) m_units[std::size_t(i)] = Translate(QString::fromUtf8(kUnitTexts[i]));
    for (int i = 0; i < 6; ++i) m_functionNames[std::size_t(i)] = Translate(QString::fromUtf8(kFunctionTexts[i]));

    kuvserial::PollingHooks h;
    h.startup = [this](kuvserial::PollingFrame& f) { Startup(f); };
    h.pass = [this](kuvserial::PollingFrame& f) { return Pass(f); };
    h.check = &kuvserial::meterLineCheck;
    // The step is ignored because there is only one query, OD; its reading goes to output contact
    // 2.
    h.reply = [this](const QByteArray& reply, int) { SendReading(reply, 2); };
    AttachPort(std::move(h));
    return 0;
}

// ---- properties --------------------------------------------------------------------

int CKuvYokogawaCA150Ctrl::FunctionIndex(const QString& text) const {
    // The comparison is exact. A text that matches no name gives 0, the DC voltage function,
    // whereas ApplyRange leaves its setting unchanged in that case.
    for (int i = 0; i < 6; ++i)
        if (text == m_functionNames[std::size_t(i)]) return i;
    return 0;
}

QString CKuvYokogawaCA150Ctrl::RangeTextOf(int prop, int index) const {
    const RangeProperty& p = rangeProperties()[std::size_t(prop)];
    // An index outside the list reads as the first choice, so the lookup below stays within the
    // vector.
    if (index < 0 || index >= int(p.texts.size())) index = 0;
    const RangeText& t = p.texts[std::size_t(index)];
    if (t.unit < 0) return QString::fromUtf8(t.number);
    // A unit whose translation came back empty is shown in its built-in text.
    const QString unit = m_units[std::size_t(t.unit)].isEmpty() ? QString::fromUtf8(kUnitTexts[t.unit])
                                                                : m_units[std::size_t(t.unit)];
    // For property position 0, index 1 gives "1 В"; for position 1, index 1 has no number and
    // gives the unit alone, "4-20 мА".
    return t.number ? QString::fromUtf8(t.number) + u' ' + unit : unit;
}

void CKuvYokogawaCA150Ctrl::ApplyRange(int prop, const QString& text) {
    SetModifiedFlag();
    const RangeProperty& p = rangeProperties()[std::size_t(prop)];
    int index = -1;
    // Matches against the texts exactly as the getter shows them, so a value read from a property
    // can be written back. The loop stops at the first match.
    for (int i = 0; i < int(p.texts.size()) && index < 0; ++i)
        if (text == RangeTextOf(prop, i)) index = i;
    if (index < 0) return;   // a text outside the list keeps the range in force
    m_range[std::size_t(prop)] = index;
    const int function = p.source ? m_sourceFunction.load() : m_measureFunction.load();
    // A range goes out at once only if its function is the one in force; otherwise it is just
    // stored, and Startup sends it when a run begins with that function. With source function 0
    // running, "10 В" for SignalRangeDCV queues SR2, while "JPT100" for SignalRangeRTD only stores
    // 1.
    if (m_bRunning && function == p.function)
        Queue(csprintf(p.source ? "SR%d\r\n" : "MR%d\r\n", index), p.source ? "SR" : "MR");
}

void CKuvYokogawaCA150Ctrl::SetPortNumber(std::int32_t v) {
    // Numbers outside 1 to 100 move to the nearer limit: 0 becomes 1 and 250 becomes 100.
    m_portNumber = std::clamp(v, 1, 100);
    m_port.SetPortNumber(m_portNumber);
    SetModifiedFlag();
}

void CKuvYokogawaCA150Ctrl::SetSignalFunction(const QString& v) {
    m_sourceFunction = FunctionIndex(v);
    // Nothing is queued while stopped, because Startup reads the stored function when the next run
    // begins.
    if (m_bRunning) Queue(csprintf("SF%d\r\n", m_sourceFunction.load()), "SF");
    SetModifiedFlag();
}

void CKuvYokogawaCA150Ctrl::SetMeasureFunction(const QString& v) {
    m_measureFunction = FunctionIndex(v);
    if (m_bRunning) Queue(csprintf("MF%d\r\n", m_measureFunction.load()), "MF");
    SetModifiedFlag();
}

void CKuvYokogawaCA150Ctrl::SetSignalOutput(bool v) {
    m_sourceOn = v;
    if (m_bRunning) Queue(csprintf("SO%d\r\n", v ? 1 : 0), "SO");
    SetModifiedFlag();
}

void CKuvYokogawaCA150Ctrl::SetMeasureOutput(bool v) {
    m_measureOn = v;
    if (m_bRunning) Queue(csprintf("MO%d\r\n", v ? 1 : 0), "MO");
    SetModifiedFlag();
}

std::int32_t CKuvYokogawaCA150Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, std::int32_t parametr,
                                                 std::int32_t parametrType) {
    if (pinNum == 1) {
        // The contact passes the bits of a float in an integer, so they are reinterpreted, not
        // converted.
        const float v = bitsFloat(parametr);
        // Queued running or not; a value that is not a number never goes to the calibrator.
        if (std::isfinite(v)) {
            m_sourceValue = v;
            // %f writes six decimals: 1.5 goes out as SD1.500000.
            Queue(csprintf("SD%f\r\n", double(v)), "SD");
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// The queue is bounded: when it is full a newer command of the same kind takes
// the place of the waiting one, so the newest setting still goes out.
void CKuvYokogawaCA150Ctrl::Queue(const QString& command, const char* key) {
    m_frame.queue().push(command, QString::fromLatin1(key));
}

// ---- run and stop ----------------------------------------------------------------

void CKuvYokogawaCA150Ctrl::Startup(kuvserial::PollingFrame& f) {
    // Both functions are read once, so the range lines belong to the same functions as the SF and
    // MF lines even if a property changes meanwhile. With source function 1 and its range at 1,
    // the first two lines are SF1 and SR1.
    const int sf = m_sourceFunction, mf = m_measureFunction;
    // Function comes before range on each side, and the two switches come last, so source and
    // measurement are switched on only after they have been set up.
    const QString lines[] = {
        csprintf("SF%d\r\n", sf),
        csprintf("SR%d\r\n", m_range[std::size_t(sf)].load()),
        csprintf("MF%d\r\n", mf),
        csprintf("MR%d\r\n", m_range[std::size_t(6 + mf)].load()),
        csprintf("SO%d\r\n", m_sourceOn ? 1 : 0),
        csprintf("MO%d\r\n", m_measureOn ? 1 : 0),
    };
    for (int i = 0; i < 6; ++i) {
        f.write(lines[i]);
        // Reading is requested right after the last line is written, before its closing pause; a
        // start-up cut short earlier never requests it.
        if (i == 5) StartReadingSoon();
        if (!f.sleep(100)) return;
    }
}

// The returned value is the time in ms until the next pass. A queued command takes the place of
// the query in its pass, so several waiting commands go out one by one before measuring resumes.
std::uint64_t CKuvYokogawaCA150Ctrl::Pass(kuvserial::PollingFrame& f) {
    // While a reply is awaited nothing is sent, and the check is repeated every 100 ms.
    if (f.takeQuietPass() || f.awaiting()) return 100;
    if (f.sendQueuedCommand()) return 100;
    f.sendQuery(QStringLiteral("OD\r\n"));
    return 500;
}

void CKuvYokogawaCA150Ctrl::Pause(int ms) {
    // The condition is always false, so only the time limit ends the wait.
    waitHandlingSent([] { return false; }, ms);
}

// Source and measurement off, then the port closes.
void CKuvYokogawaCA150Ctrl::Shutdown() {
    // The base class stops the frame before calling this, so no pass can send anything in between
    // and the commands go straight to the port instead of the queue. The stored switches keep
    // their values, and the next run start sends them again.
    m_port.Write(QStringLiteral("SO0\r\n"));
    Pause(100);
    m_port.Write(QStringLiteral("MO0\r\n"));
    // Closing must wait for the writes, or the last switch-off could be lost with the port; the
    // wait is limited to 1 s.
    m_port.WaitWritesDone(1000);
    Pause(100);
    m_port.Close();
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvYokogawaCA150Ctrl, "KuvYokogawaCA150", "{F1A7FD83-BD47-4E75-AD17-7DD9EA4C8E48}",
                     "{EE0CF8C3-DBCD-4495-8FC7-289E116815BC}", "Kuv.YokogawaCA150.1", "Калибратор Yokogawa-CA150",
                     1, 0)
