// Декремент затухания: the damping of a structure from the spectrum a spectrum
// analyser sends with its frequency axis. Successive band spectra are averaged,
// the resonance peak is fitted, and the frequency, decrement, period, quality
// factor and the peak's moments go out on the pins and as structures (result,
// configuration, diagnostics) to the partners and the logger. Spectra shortly
// after an event an STA/LTA detector announces are skipped.
#include "DecrementAnalyzer.h"

#include <CDFlux.h>
#include <ComponentModule.h>
#include <KuvBasicLogger.h>
#include <KuvLoggerClient.h>
#include <KuvStructure.h>
#include <StructureDefinitions.h>
#include <StructureSchema.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace kuv {

namespace {

// Each type number must match the one in its definition text below. Each size is 48 bytes more
// than the fields it carries: 12 four-byte fields make 96 for the result, 10 make 88 for the
// configuration and 8 make 80 for the diagnostics.
constexpr std::uint32_t kResultType = 0x10056, kResultSize = 96;
constexpr std::uint32_t kConfigType = 0x10055, kConfigSize = 88;
constexpr std::uint32_t kDiagType = 0x10057, kDiagSize = 80;
constexpr std::uint32_t kDetectorType = 0x1002A, kDetectorSize = 64;
// Limits both the points taken from an input array and the points copied into the output buffers.
constexpr std::int32_t kMaxArray = 500000;

// Index 0 is the result, 1 the configuration, 2 the diagnostics. The order and width of the fields
// must stay in step with the local structs and the array that Stamp copies as raw bytes, or
// readers would decode the wrong values.
const char* const kDefinitionText[3] = {
    R"(struct Ssm_str_res_Decrement : 0x10056 {
    title "Result of decremnt"
    description "Decrement result"
    f32 frequency[2] { description "Weighted average value of resonance frequency, Hz" }
    f32 peak { description "Peak value of spectrum" }
    f32 energy { description "Energy of peak above 0.7 of maximum" }
    f32 deviation { description "Standard deviation of peak" }
    f32 skewness { description "Skewness of peak" }
    f32 kurtosis { description "Kurtosis of peak" }
    f32 qfactor { description "Quality factor" }
    f32 decrement[2] { description "Logarifmic decrement of damping" minimum 0 maximum 1 }
    f32 snr { description "Deviation of spectrum from resonance curve" }
    u32 number { description "Bands number in calculation" }
})",
    R"(struct Ssm_str_cfg_Decrement : 0x10055 {
    title "Decrement configuration"
    description "Decrement configuration"
    f32 MinFrequency { description "Minimum natural frequency, Hz" default 0.01 }
    f32 MaxFrequency { description "Maximum natural frequency, Hz" default 10000 }
    f32 MinDecrement { description "Minimum decrement" }
    f32 MaxDecrement { description "Maximum decrement" }
    u32 FreqDecade { description "Frequency decade" }
    f32 FreqResolution { description "Frequency resolution, Hz" }
    f32 AveragingTime { description "Averaging time, s" }
    u32 MaxNumber { description "Maximum number of bands" }
    f32 MaxRMD { description "Maximum relative deviation" }
    u32 AccumulatorSize { description "Size of accumulator" default 1 }
})",
    R"(struct Ssm_str_dig_Decrement : 0x10057 {
    title "Diagnostic of decrement"
    description "Diagnostic of decrement"
    u32 total_error { description "Sum of error flags" }
    u32 left_error { description "Left boundary of peak is the first band" }
    u32 right_error { description "Right boundary of peak is the last band" }
    u32 deviation_down { description "Deviation of decrement calculeted in lower level is greater than 10%" }
    u32 deviation_up { description "Deviation of decrement calculeted in upper level is greater than 10%" }
    u32 low_number { description "Bands number in calculation is lower than 12" }
    u32 low_resolution { description "Band numbers of levels are equal" }
    u32 nan_in_result { description "NaN in result" }
})",
};

// The definitions made once from their text, kept for the module's table.
const std::vector<std::uint8_t>& DefinitionBytes(int k) {
    // Built on the first call and never changed afterwards, so the data pointers given to the
    // definition table stay valid until the program's statics are destroyed.
    static const std::vector<std::vector<std::uint8_t>> all = [] {
        std::vector<std::vector<std::uint8_t>> out(3);
        for (int i = 0; i < 3; ++i) {
            schema::SchemaTextParser parser;
            std::vector<schema::SchemaStruct> list;
            // A text that does not parse leaves its entry empty and the other indices unmoved.
            if (!parser.Parse(kDefinitionText[i], list) || list.empty()) continue;
            schema::SchemaStruct& s = list.front();
            // The definition bit keeps the type of the description apart from the type of the data
            // structure it describes.
            s.SetHeaderType(s.StructId() | KT_DEFINITION_BIT);
            s.ComputeLayout();
            schema::WriteSchemaDefinition(s, out[std::size_t(i)]);
        }
        return out;
    }();
    return all[std::size_t(k)];
}

// Constructing one object registers the three definitions; the adders are function statics, so a
// second object would not register them again.
struct DefinitionTable {
    DefinitionTable() {
        static const detail::StructureDefinitionAdder a(1001, DefinitionBytes(0).data(), DefinitionBytes(0).size());
        static const detail::StructureDefinitionAdder b(1002, DefinitionBytes(1).data(), DefinitionBytes(1).size());
        static const detail::StructureDefinitionAdder c(1003, DefinitionBytes(2).data(), DefinitionBytes(2).size());
    }
};
// Exists for its constructor's effect while the module's statics are initialised.
const DefinitionTable g_definitions;

// The module's poll list: one thread keeps the data-server controls of the
// active instances alive every 20 ms while any is registered.
class PollList {
public:
    static PollList& instance() {
        static PollList p;
        return p;
    }
    // The first entry starts the thread. The new thread blocks in run() until this lock is
    // released. The index returned shifts down when an earlier entry is removed, so IndexOf looks
    // it up afresh.
    int Add(CDFlux* flux) {
        std::lock_guard lock(m_lock);
        m_entries.push_back(flux);
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread([this] { run(); });
        }
        return int(m_entries.size()) - 1;
    }
    // Once this returns, the poll thread no longer touches flux: Poll runs under m_lock, so
    // erasing the entry waits for a round in progress. Removing the last entry also ends the
    // thread. It must not be called from inside Poll, as the lock is not recursive.
    void Remove(CDFlux* flux) {
        std::thread ending;
        {
            std::lock_guard lock(m_lock);
            m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), flux), m_entries.end());
            if (m_entries.empty() && m_thread.joinable()) {
                m_stop = true;
                // The thread is moved out here and joined after the lock is released; run() needs
                // the lock to notice m_stop, so joining while holding it would deadlock.
                ending = std::move(m_thread);
            }
        }
        m_wake.notify_all();
        if (ending.joinable()) ending.join();
    }
    int IndexOf(const CDFlux* flux) {
        std::lock_guard lock(m_lock);
        auto it = std::find(m_entries.begin(), m_entries.end(), flux);
        return it == m_entries.end() ? -1 : int(it - m_entries.begin());
    }
    // A std::thread destroyed while joinable terminates the process, so an instance left in the
    // list must not leave the thread running here.
    ~PollList() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    // The lock is held during the polls and released during the 20 ms wait, which is when Add,
    // Remove and IndexOf get their turn. A slow Poll therefore delays them as well.
    void run() {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            for (CDFlux* f : m_entries) f->Poll(0);
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; });
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<CDFlux*> m_entries;
    std::thread m_thread;
    bool m_stop = false;
};

// True for an empty vector, so an empty pair of arrays still reaches Process.
bool AllFinite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

} // namespace

// One instance on the scheme. RefreshData2 pairs a spectrum with its axis, Process averages,
// analyses and sends, and RefreshDataU starts the pause after an event. The structures and output
// arrays live in members because the send calls are given their addresses.
class CKuvDecrementCtrl final : public CKuvBasicLogger {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    float GetMinFrequency() const { return m_fMin; }
    // The limits are not checked against each other; a minimum above the maximum leaves the band
    // empty and the analysis gives NaN.
    void SetMinFrequency(float v) { m_fMin = v; ApplyConfig(); }
    float GetMaxFrequency() const { return m_fMax; }
    void SetMaxFrequency(float v) { m_fMax = v; ApplyConfig(); }
    float GetThresholdCoefficient() const { return m_fThreshold; }
    // The finite test comes first because clamp would let a NaN through. 1.5 becomes 1, 0 becomes
    // 0.1, and NaN or infinity becomes 0.7.
    void SetThresholdCoefficient(float v) { m_fThreshold = std::isfinite(v) ? std::clamp(v, 0.1f, 1.0f) : 0.7f; ApplyConfig(); }
    bool GetWriteLog() const { return m_bWriteLog; }
    void SetWriteLog(bool v) { m_bWriteLog = v; SetModifiedFlag(); }
    std::int32_t GetAccumulatorSize() const { return m_nAccumulator; }
    // At least one slot. Setting the size, even to its present value, empties the stored spectra,
    // so averaging starts anew.
    void SetAccumulatorSize(std::int32_t v) {
        m_nAccumulator = std::max(1, v);
        m_accumulator.SetCapacity(m_nAccumulator);
        SetModifiedFlag();
    }
    float GetDetectorThresold() const { return m_fDetectorThreshold; }
    void SetDetectorThresold(float v) { m_fDetectorThreshold = v; SetModifiedFlag(); }
    std::int32_t GetIgnoreNumber() const { return m_nIgnore; }
    // The new number applies from the next event; a countdown already under way is not changed.
    void SetIgnoreNumber(std::int32_t v) { m_nIgnore = std::max(0, v); SetModifiedFlag(); }
    bool GetUseEMA() const { return m_bUseEma; }
    void SetUseEMA(bool v) { m_bUseEma = v; SetModifiedFlag(); }
    float GetCoefficientEMA() const { return m_fEma; }
    // The weight of the newest spectrum in the running average: 1 means no averaging, smaller
    // values react more slowly. The value is taken as given, without a range check.
    void SetCoefficientEMA(float v) { m_fEma = v; SetModifiedFlag(); }

private:
    // Passes the settings to the analyser, so the next pair of arrays uses them, and logs the new
    // configuration if logging is on.
    void ApplyConfig() {
        m_analyzer.minFrequency = m_fMin;
        m_analyzer.maxFrequency = m_fMax;
        m_analyzer.threshold = m_fThreshold;
        WriteConfigurationStructure();
        SetModifiedFlag();
    }
    void Process();
    double StructureTime();
    bool Stamp(KuvHeader* s, std::uint32_t type, std::uint32_t size, const void* fields, std::size_t bytes);
    void SendStructure(KuvHeader* s);
    void WriteToLogger(KuvHeader* s);
    void WriteConfigurationStructure();
    void RegisterDefinitionsWithDescription();
    // Keeps just the latest message; each call replaces the one before.
    void Debug(const QString& text) { m_sLastDebug = text; }

    float m_fMin = 0.01f, m_fMax = 10000.0f, m_fThreshold = 0.7f, m_fDetectorThreshold = 3.0f, m_fEma = 1.0f;
    bool m_bWriteLog = false, m_bUseEma = false;
    // m_nCountdown is the number of complete input pairs still to be dropped after an event.
    std::int32_t m_nAccumulator = 1, m_nIgnore = 0, m_nCountdown = 0;
    std::vector<float> m_spectrum, m_frequencies;
    // Each is set when its array arrives; both are cleared together when a pair is used or
    // dropped.
    bool m_bSpectrum = false, m_bFrequencies = false;
    SpectrumAccumulator m_accumulator;
    // The running average of EMA mode and the last band that went into it, which the fill pin
    // copies back.
    std::vector<float> m_ema, m_lastBand;
    DecrementAnalyzer m_analyzer;
    // The help string under which Process last registered the definitions.
    QString m_sRegistered;
    QString m_sLastDebug;
    // Aligned to 8 bytes because the structure buffers are accessed through a KuvHeader pointer.
    alignas(8) std::uint8_t m_result[kResultSize] = {};
    alignas(8) std::uint8_t m_config[kConfigSize] = {};
    alignas(8) std::uint8_t m_diag[kDiagSize] = {};
    alignas(8) std::uint8_t m_detector[kDetectorSize] = {};
    ValueRecord m_record;
    // Output arrays by index: 0 averaged spectrum, 1 its frequencies, 2 resonance curve, 3
    // frequency and its delta, 4 decrement and its delta. Process writes them without a null
    // check, so they must be allocated before data is accepted.
    float* m_out[5] = {};
    std::unique_ptr<CDFlux> m_flux;
    // True while m_flux is in the poll list; the control must leave the list before it is
    // destroyed.
    bool m_bPolled = false;
};

const DispatchTable& CKuvDecrementCtrl::staticDispatchTable() {
    using C = CKuvDecrementCtrl;
    // The numbers are dispatch ids, by which clients may call without asking for the name again.
    // An existing id must keep its property; gaps do no harm.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDecrement"), {
        property<&C::GetMinFrequency, &C::SetMinFrequency>(1, "MinFrequency").help("Минимальная собственная частота, Гц"),
        property<&C::GetMaxFrequency, &C::SetMaxFrequency>(2, "MaxFrequency").help("Максимальная собственная частота, Гц"),
        property<&C::GetThresholdCoefficient, &C::SetThresholdCoefficient>(5, "ThresholdCoefficient")
            .help("Пороговый коэффициент для выбора точек для расчёта"),
        property<&C::GetWriteLog, &C::SetWriteLog>(9, "WriteLog").help("Записывать исходящие структуры в файл лога"),
        property<&C::GetAccumulatorSize, &C::SetAccumulatorSize>(10, "AccumulatorSize")
            .help("Размер накопителя массивов для усреднения"),
        property<&C::GetDetectorThresold, &C::SetDetectorThresold>(11, "DetectorThresold")
            .help("Пороговое значение детектора STA/LTA для исключения данных"),
        property<&C::GetIgnoreNumber, &C::SetIgnoreNumber>(12, "IgnoreNumber")
            .help("Количество игнорируемых входных данных после наступления события"),
        property<&C::GetUseEMA, &C::SetUseEMA>(13, "UseEMA")
            .help("Использовать экспоненциальное скользящее усреднение вместо линейного накопителя"),
        property<&C::GetCoefficientEMA, &C::SetCoefficientEMA>(14, "CoefficientEMA").help("Коэффициент EMA"),
    });
    return t;
}

// Builds the pins, then the data-server control, its buffers and its polling. A failure of the
// base returns -1 before any of these are made.
int CKuvDecrementCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Декремент затухания");
    if (CKuvBasicLogger::OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    SetModifiedFlag();
    struct Pin {
        std::int32_t n;
        const char16_t* name;
        const char16_t* description;
        bool output;
        std::int32_t type, kind;
        float y;
    };
    // These numbers are the ones tested in the RefreshData methods and used by the sends in
    // Process, so they must change together. Inputs stand on the left at sixths of the height,
    // with pin 21 below at 5/6; the 15 outputs stand on the right at 1/16 to 15/16.
    static const Pin pins[] = {
        {1, u"Спектр", u"Массив спектра", false, IN_PARRAY, 101, 1.0f / 6},
        {2, u"Частоты", u"Массив частотных полос", false, IN_PARRAY, 101, 1.0f / 3},
        {3, u"Событие", u"Структура с сейсмическими событиями", false, 28, 101, 0.5f},
        {4, u"Сброс", u"Сброс данных в накопителе массивов", false, IN_BOOL, 0, 2.0f / 3},
        {5, u"Частота", u"Массив средних взвешенных частот пиков (f±Δf)", true, OUT_PARRAY, 101, 1.0f / 16},
        {6, u"Пик", u"Массив пиковых значений", true, OUT_SIGNAL, 1, 2.0f / 16},
        {7, u"Энергия", u"Массив энергетических значений пиков по уровню 0.7 от максимума", true, OUT_SIGNAL, 1, 3.0f / 16},
        {8, u"Стд. откл.", u"Массив значение стандартных отклонений", true, OUT_SIGNAL, 1, 4.0f / 16},
        {9, u"Асимметрия", u"Массив значений асимметрии пиков", true, OUT_SIGNAL, 1, 5.0f / 16},
        {10, u"Эксцесс", u"Массив значений эксцесса пика", true, OUT_SIGNAL, 1, 6.0f / 16},
        {11, u"Отклонение", u"Отклонение графика спектра от графика резонанса", true, OUT_SIGNAL, 1, 7.0f / 16},
        {12, u"Декремент", u"Массив значений логарифмического декремента затухания (β±Δβ)", true, OUT_PARRAY, 101, 8.0f / 16},
        {13, u"Период", u"Массив значений периода колебаний", true, OUT_SIGNAL, 1, 9.0f / 16},
        {14, u"Добротность", u"Массив значений добротности (по ширине резонанса)", true, OUT_SIGNAL, 1, 10.0f / 16},
        {15, u"Качество", u"Размер выборки использованной в расчётах", true, OUT_SIGNAL, 1, 11.0f / 16},
        {16, u"Спектр", u"Массив спектра усреднённой мощности", true, OUT_PARRAY, 101, 12.0f / 16},
        {17, u"Частоты", u"Массив частот оси графика спектра", true, OUT_PARRAY, 101, 13.0f / 16},
        {18, u"Структура", u"Выходная структура с измеренными параметрами", true, 27, 101, 14.0f / 16},
        {19, u"Резонанс", u"График резонанса с рассчитанными параметрами", true, OUT_PARRAY, 101, 15.0f / 16},
    };
    for (const Pin& p : pins)
        AddContact(p.n, QString::fromUtf16(p.name), QString::fromUtf16(p.description), p.output ? 1.0f : 0.0f, p.y,
                   p.output ? CONTACT_OUTPUT : CONTACT_INPUT, p.type, p.kind, p.output, p.output, true);
    AddPropertyManagerContact();
    AddContact(21, QStringLiteral("Заполнить"), QStringLiteral("Заполнение аккумулятора последним пришедшим массивом"), 0.0f,
               5.0f / 6, CONTACT_INPUT, IN_BOOL, 0, false, false, true);
    m_flux = std::make_unique<CDFlux>();
    CreateFluxControl(*m_flux, hwnd());
    for (float*& b : m_out) b = AllocSharedBuffer();
    // Comes after CreateFluxControl, because the poll thread may call Poll on the control at once.
    PollList::instance().Add(m_flux.get());
    m_bPolled = true;
    // One slot to begin with; OnRunMode sets the configured size when the run starts.
    m_accumulator.SetCapacity(1);
    m_analyzer.minFrequency = m_fMin;
    m_analyzer.maxFrequency = m_fMax;
    m_analyzer.threshold = m_fThreshold;
    return 0;
}

// The order matters: leave the poll list first, which waits for a running Poll, then disconnect,
// destroy the window and free the object. The base closes last.
void CKuvDecrementCtrl::OnClose() {
    if (m_flux) {
        if (m_bPolled) PollList::instance().Remove(m_flux.get());
        m_bPolled = false;
        if (m_flux->isWindow()) m_flux->Disconnect();
        m_flux->DestroyControl();
        m_flux.reset();
    }
    CKuvBasicLogger::OnClose();
}

// The base is called first, and m_bRunning is read after it.
LRESULT CKuvDecrementCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicLogger::OnRunMode(w, l);
    if (m_bRunning) {
        m_analyzer.minFrequency = m_fMin;
        m_analyzer.maxFrequency = m_fMax;
        m_analyzer.threshold = m_fThreshold;
        WriteConfigurationStructure();
        RegisterDefinitionsWithDescription();
        // EMA mode does not use the accumulator, so its capacity is set to 0. The comparison below
        // avoids a needless SetCapacity, which would throw away spectra kept from an earlier run
        // of the same size.
        const int capacity = m_bUseEma ? 0 : m_nAccumulator;
        if (capacity != m_accumulator.Capacity()) m_accumulator.SetCapacity(capacity);
    }
    return 0;
}

// Pins 4 and 21 act on the value 1 alone and work whether or not the component is running. The
// call then goes on to the base in each case.
std::int32_t CKuvDecrementCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 4 && parametr == 1) m_accumulator.Clear();
    if (pinNum == 21 && parametr == 1) {
        // The average jumps to the last band as if it had already settled there, instead of
        // approaching it over many inputs.
        if (m_bUseEma) m_ema = m_lastBand;
        else m_accumulator.FillWithNewest();
    }
    return CKuvBasicLogger::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Stores whichever array has come and goes on when both are there; the order of arrival does not
// matter. If the spectrum comes twice before the frequencies, the second replaces the first.
// Arrays of another kind, or ones arriving while stopped, are left to the base.
std::int32_t CKuvDecrementCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address data, std::int32_t count, std::int32_t kind) {
    if (m_bRunning && (pinNum == 1 || pinNum == 2) && kind == ARRAY_FLOAT) {
        // Null data and a negative count both give length 0, so the pointer is not read.
        const std::int32_t n = data ? std::clamp(count, 0, kMaxArray) : 0;
        const float* p = data.as<const float>();
        std::vector<float>& into = pinNum == 1 ? m_spectrum : m_frequencies;
        into.assign(p, p + n);
        (pinNum == 1 ? m_bSpectrum : m_bFrequencies) = true;
        if (m_bSpectrum && m_bFrequencies) {
            m_bSpectrum = m_bFrequencies = false;
            // A countdown of 3 drops the next three pairs, finite or not, before they reach the
            // average; the fourth is processed.
            if (m_nCountdown > 0) {
                --m_nCountdown;
                Debug(QStringLiteral("%1 ignored input data %2 times left").arg(GetCaption()).arg(m_nCountdown));
            } else if (AllFinite(m_spectrum) && AllFinite(m_frequencies)) {
                // Reached with finite values only: a single NaN would stay in its bin of the
                // running average, since NaN times any weight plus a number is NaN again.
                Process();
            }
        }
    }
    return CKuvBasicLogger::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

// Takes a detector structure from pin 3 and, when it reports an event, starts the countdown that
// RefreshData2 uses up.
std::int32_t CKuvDecrementCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 3 && r && r->type == RECORD_POINTER && r->payload.pointer) {
        const auto* h = static_cast<const KuvHeader*>(r->payload.pointer);
        // The exact size is required because a fixed 64 bytes are copied and a field at a fixed
        // offset is read from the copy.
        if (h->type == kDetectorType && h->size == kDetectorSize && ktIsStructureValid(h) == 0) {
            std::memcpy(m_detector, h, kDetectorSize);
            float peakEnvelope = 0;
            std::memcpy(&peakEnvelope, m_detector + 52, 4);
            // A new event restarts the countdown and does not add to it: with 5 to ignore and 2
            // left, it goes back to 5.
            if (peakEnvelope > 0) m_nCountdown = m_nIgnore;
        }
    }
    return CKuvBasicLogger::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// One measurement: cut the band out of the spectrum, average it, analyse the average, then send
// the structures and the pins. It also sends when no peak is found; the measured values are then
// NaN and the point count is 0.
void CKuvDecrementCtrl::Process() {
    // A pair of unequal lengths is taken up to the shorter.
    const std::size_t n = std::min(m_spectrum.size(), m_frequencies.size());
    // first == n stands for not found yet. The band is taken as count points in a row from first,
    // which relies on a rising frequency axis. For 0.5, 1, 1.5, 2, 2.5 Hz and limits of 1 to 2,
    // first is 1 and count is 3.
    std::size_t first = n, count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (m_frequencies[i] >= m_fMin && m_frequencies[i] <= m_fMax) {
            if (first == n) first = i;
            ++count;
        }
    std::vector<float> band, freq;
    if (count > 0) {
        band.assign(m_spectrum.begin() + std::ptrdiff_t(first), m_spectrum.begin() + std::ptrdiff_t(first + count));
        freq.assign(m_frequencies.begin() + std::ptrdiff_t(first), m_frequencies.begin() + std::ptrdiff_t(first + count));
    }
    std::vector<float> avg;
    if (m_bUseEma) {
        // A band of another length cannot be mixed with the old average, so it restarts from zeros
        // and climbs to the signal over several inputs.
        if (m_ema.size() != band.size()) m_ema.assign(band.size(), 0.0f);
        // With a coefficient of 0.2, an old value of 10 and a new one of 20 give 8 + 4 = 12.
        for (std::size_t i = 0; i < band.size(); ++i) m_ema[i] = m_ema[i] * (1 - m_fEma) + band[i] * m_fEma;
        m_lastBand = band;
        avg = m_ema;
    } else {
        m_accumulator.Add(band, &avg);
    }
    const DecrementResult r = m_analyzer.Analyze(avg, freq);

    // Clears 1000 floats although two are sent, so these buffers must hold at least that many.
    std::fill_n(m_out[3], 1000, 0.0f);
    std::fill_n(m_out[4], 1000, 0.0f);
    m_out[3][0] = r.frequency;
    m_out[3][1] = r.frequencyDelta;
    m_out[4][0] = r.decrement;
    m_out[4][1] = r.decrementDelta;

    // Same order as the result definition. The members are four bytes each, so there is no padding
    // and the struct can be copied whole into the 48 bytes of fields.
    struct {
        float frequency[2], peak, energy, deviation, skewness, kurtosis, qfactor, decrement[2], snr;
        std::uint32_t number;
    } fields = {{r.frequency, r.frequencyDelta}, r.peak, r.energy, r.deviation, r.skewness, r.kurtosis, r.qfactor,
                {r.decrement, r.decrementDelta}, r.snr, r.number};
    auto* res = reinterpret_cast<KuvHeader*>(m_result);
    // If stamping fails, the structures are skipped but the pins below are still served.
    if (Stamp(res, kResultType, kResultSize, &fields, sizeof fields)) {
        SendStructure(res);
        if (m_bWriteLog) {
            WriteToLogger(res);
            const DecrementFlags& f = m_analyzer.flags;
            // The sum comes first, then the flags in the order of the diagnostics definition. A
            // peak cut off on the left with fewer than 12 points gives 1 + 16 = 17.
            const std::uint32_t d[8] = {f.Total(), f.leftBoundary, f.rightBoundary, f.deviationDown, f.deviationUp,
                                        f.lowNumber, f.lowResolution, f.nanInResult};
            auto* diag = reinterpret_cast<KuvHeader*>(m_diag);
            if (Stamp(diag, kDiagType, kDiagSize, d, sizeof d)) {
                SendStructure(diag);
                // The diagnostics go to the partners each time they are stamped, but into the log
                // only when some flag is set.
                if (d[0] > 0) WriteToLogger(diag);
            }
            // The help string is part of the registered description, so a changed one calls for a
            // new registration.
            if (m_sHelpString != m_sRegistered) {
                m_sRegistered = m_sHelpString;
                RegisterDefinitionsWithDescription();
            }
        }
    }

    SendRefreshData2(5, m_sHelpString, m_out[3], 2);
    SendFloat(6, r.peak);
    SendFloat(7, r.energy);
    SendFloat(8, r.deviation);
    SendFloat(9, r.skewness);
    SendFloat(10, r.kurtosis);
    SendFloat(11, r.snr);
    SendRefreshData2(12, m_sHelpString, m_out[4], 2);
    SendFloat(13, r.period);
    SendFloat(14, r.qfactor);
    SendFloat(15, float(r.number));
    // The average and freq have the same length in both averaging modes, since each sizes its
    // average to the band, so nb is a valid count for both copies.
    const std::int32_t nb = std::int32_t(std::min<std::size_t>(avg.size(), kMaxArray));
    std::copy_n(avg.data(), nb, m_out[0]);
    SendRefreshData2(16, m_sHelpString, m_out[0], nb);
    std::copy_n(freq.data(), nb, m_out[1]);
    SendRefreshData2(17, m_sHelpString, m_out[1], nb);
    // A curve shorter than the band (left by an earlier analysis) is padded with zeros.
    const std::int32_t nc = std::min<std::int32_t>(nb, std::int32_t(m_analyzer.curve.size()));
    std::copy_n(m_analyzer.curve.data(), nc, m_out[2]);
    std::fill(m_out[2] + nc, m_out[2] + nb, 0.0f);
    SendRefreshData2(19, m_sHelpString, m_out[2], nb);
}

// Local time in days: the server's start date plus its running time in seconds divided by 86400,
// so 21600 s add 0.25. Without the control it returns -101, which can happen when a property is
// set before creation.
double CKuvDecrementCtrl::StructureTime() {
    if (!m_flux) return -101.0;
    return CKuvTime::FromUnixSeconds(m_flux->GetStartTime()).GetDateLocal() + m_flux->GetServerTime() / 86400.0;
}

// Opens the structure, fills it, sets the time and closes it last. Changing it afterwards calls
// for another close, as WriteToLogger does. On false the buffer may be half written, so callers
// must not send it.
bool CKuvDecrementCtrl::Stamp(KuvHeader* s, std::uint32_t type, std::uint32_t size, const void* fields,
                              std::size_t bytes) {
    if (ktOpenStructure(s, type, size) != KT_OK) return false;
    // Fields the component does not set stay zero.
    std::memset(reinterpret_cast<std::uint8_t*>(s) + KT_HEADER_SIZE, 0, size - KT_MIN_STRUCTURE_SIZE);
    // Fields longer than the room in the structure are cut off, so the copy cannot run past its
    // end.
    std::memcpy(reinterpret_cast<std::uint8_t*>(s) + KT_HEADER_SIZE, fields, std::min<std::size_t>(bytes, size - KT_MIN_STRUCTURE_SIZE));
    if (ktSetStructureTimeLocal(s, StructureTime()) != KT_OK) return false;
    return ktCloseStructure(s) == KT_OK;
}

// The record carries the address of s, not a copy, so s must outlive the send; callers pass member
// buffers. Result and diagnostics share pin 18, and a receiver tells them apart by the type in the
// header.
void CKuvDecrementCtrl::SendStructure(KuvHeader* s) {
    m_record = ValueRecord();
    m_record.type = RECORD_POINTER;
    ktGetStructureTimeLocal(s, &m_record.stamp);
    m_record.payload.pointer = s;
    SendRefreshDataU(18, m_sHelpString, &m_record);
}

// Puts the logger's id into the header and closes the structure again, because its content has
// changed since Stamp. Without a logger client nothing is written.
void CKuvDecrementCtrl::WriteToLogger(KuvHeader* s) {
    s->id = loggerId();
    if (ktCloseStructure(s) != KT_OK) return;
    if (CKuvLoggerClient* client = loggerClient()) {
        try {
            client->writeStructureToBuff(s);
        } catch (...) {
            // the logger's trouble is not the measurement's
        }
    }
}

// Fills in the frequency limits and the accumulator's current capacity, which is 0 after a run
// started in EMA mode; the seven fields between are sent as 0. The structure goes to the logger
// alone, and only with logging on, never to pin 18.
void CKuvDecrementCtrl::WriteConfigurationStructure() {
    struct {
        float minFrequency, maxFrequency, minDecrement, maxDecrement;
        std::uint32_t freqDecade;
        float freqResolution, averagingTime;
        std::uint32_t maxNumber;
        float maxRmd;
        std::uint32_t accumulatorSize;
    } fields = {m_fMin, m_fMax, 0, 0, 0, 0, 0, 0, 0, std::uint32_t(std::max(0, m_accumulator.Capacity()))};
    auto* s = reinterpret_cast<KuvHeader*>(m_config);
    if (Stamp(s, kConfigType, kConfigSize, &fields, sizeof fields) && m_bWriteLog) WriteToLogger(s);
}

// Saves each structure definition to the logger with its description replaced by the caption and
// the help string in brackets, so the log shows which instance the data came from. One that cannot
// be read or rewritten is skipped, and the rest still go through.
void CKuvDecrementCtrl::RegisterDefinitionsWithDescription() {
    const QByteArray description = (GetCaption() + QStringLiteral("(") + m_sHelpString + QStringLiteral(")")).toLocal8Bit();
    for (const KuvHeader* def : structureDefinitions()) {
        if (!def) continue;
        const std::uint32_t size = def->size;
        // Works on a copy, so the module's shared definition keeps its original description.
        std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(def),
                                        reinterpret_cast<const std::uint8_t*>(def) + size);
        schema::SchemaStruct tree;
        schema::SchemaReader reader;
        if (!reader.Read(&tree, bytes)) continue;
        schema::SchemaProperty p;
        p.Reset(schema::PropDescription, schema::TypeNone);
        p.values.AppendText(std::string_view(description.constData(), std::size_t(description.size())));
        tree.properties[schema::PropDescription] = p;
        std::vector<std::uint8_t> out;
        schema::WriteSchemaDefinition(tree, out);
        // The output is treated as a KuvHeader below, so it must be long enough for one and a
        // multiple of 8 bytes.
        if (out.size() < KT_MIN_STRUCTURE_SIZE || out.size() % 8 != 0) continue;
        const double t = m_flux ? m_flux->GetChannelTime(0) / 86400.0 +
                                      CKuvTime::FromUnixSeconds(m_flux->GetStartTime()).GetDateLocal()
                                : -1;
        // Written as a negation so that NaN is refused along with zero, negative times and the -1
        // used when there is no control.
        if (!(t > 0)) continue;
        auto* h = reinterpret_cast<KuvHeader*>(out.data());
        // Id and time are set before the close, the same order as in Stamp and WriteToLogger.
        h->id = loggerId();
        ktSetStructureTimeLocal(h, t);
        ktCloseStructure(h);
        if (CKuvLoggerClient* client = loggerClient()) {
            try {
                client->saveStructureDefinition(out.data(), std::uint32_t(out.size()), h->type, loggerId());
            } catch (...) {
            }
        }
        Debug(QStringLiteral("DEFENITION %1 %2 %3").arg(PollList::instance().IndexOf(m_flux.get())).arg(m_sHelpString)
                  .arg(h->type, 8, 16, QLatin1Char('0')));
    }
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built on the first call and returned by reference from then on. The class and library
    // identifiers and the Kuv.Decrement.1 name are how clients and saved documents find the
    // component, so changing them would break existing ones.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvDecrementCtrl>(
            "{2F7D0725-556D-419A-8DC2-B51173FCB0F9}", QStringLiteral("Kuv.Decrement.1"),
            QStringLiteral("Декремент затухания"), 1, 0, QStringLiteral("KuvDecrement"));
        cls.miscStatus = 0x30191;
        return ::kuv::componentModule(QStringLiteral("KuvDecrement"), "{2B8838C7-AF5E-4D0A-BA7D-399F8420BDC8}",
                                      std::move(cls), {});
    }();
    return def;
}
