// Мультиканальная проверка: watches a list of data-server channels. A worker
// reads a block of every channel once per averaging time, reduces it to one
// level (the block mean against the channel's zero, absolute or in percent of
// its range width), keeps each channel's extreme level with its time and a
// colour mark; every 100 ms the window publishes the channels in the order of
// their maxima and the per-channel arrays.
//
// The worker and the window share the check state under one mutex that is
// never held across a call of the data-server control; the worker is stopped
// and joined (handling what it sends the window meanwhile) at run stop and close.
#include <CDFlux.h>
#include <ComponentModule.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <pthread.h>
#include <thread>
#include <vector>

namespace kuv {

namespace {

constexpr int kFluxId = 1024;
constexpr std::uintptr_t kPublishTimer = 1025;
constexpr int kMaxChannels = 400;          // the host's text buffers hold 400 entries
// Starting size of the worker's sample vector; Work enlarges it when a block needs more, up to
// kMaxBlock.
constexpr int kSampleBuffer = 50000;
constexpr int kMaxBlock = 4000000;         // samples in one block, at most (10 s at 400 kHz)
constexpr int kFloatBuffers = 5, kTextBuffers = 3;

// Colour marks are floats because they leave through a float array. Each value is below 2^24, so a
// float holds it exactly. Red sits in the low byte: kYellow 65535 is kRed 255 plus kGreen 65280.
constexpr float kWhite = 16777215.0f, kGreen = 65280.0f, kRed = 255.0f, kGrey = 8421504.0f, kCyan = 16776960.0f,
                kYellow = 65535.0f, kOrange = 42495.0f;

// The tolerance is relative to b. 0.1f is not exactly the double 0.1, so a plain comparison of the
// two would fail.
bool nearly(float a, double b, double rel) { return std::fabs(double(a) - b) <= rel * std::fabs(b); }

} // namespace

// Two threads meet here. The worker started by StartWorker runs Work and fills m_channels; the
// window's timer runs Publish, which copies them into the output buffers and sends these. Contacts
// and property setters change the same state, so each of them takes m_lock for a short time.
class CKuvMultiChanCheckCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    // The class is an event sink because m_flux.Create is given one. The events themselves are
    // ignored: Work polls the control for its data.
    void OnEvent(std::int32_t, DISPID, DispParams&) override {}

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    QString GetAverageTime() const;
    void SetAverageTime(const QString& text);
    std::int32_t GetReturnQuantity() const { return m_nReturnQuantity; }
    // A negative size becomes 0, so the count Publish derives from it cannot be negative. The
    // upper limit is applied there, against the channel count.
    void SetReturnQuantity(std::int32_t n) {
        m_nReturnQuantity = std::max(0, n);
        SetModifiedFlag();
    }
    QString GetMeasureType() const;
    void SetMeasureType(const QString& text);
    QString GetCalcMethod() const;
    void SetCalcMethod(const QString& text);
    QString GetThresholdType() const;
    void SetThresholdType(const QString& text);

private:
    // What the worker and the window share; every member under m_lock.
    struct Channel {
        QString name;
        std::int32_t index = -1;       // data-server channel; -1 disabled, -2 not found
        // White stays until the first block is evaluated or the channel turns out to be disabled
        // or not found.
        float current = 0, maximum = 0, colour = kWhite;
        // The huge default width keeps levels near zero until real widths arrive: a mean of 5
        // gives 5 / 1e9 * 100 = 5e-7 percent.
        float threshold = 0, zero = 0, width = 1e9f;
        // Work adds the averaging time to this value before each read and stores the sum back. 0
        // means no start is known yet, and reading then begins at the channel's current time.
        double nextRead = 0;           // server time of the next block
        std::int64_t maxTime = 0;      // seconds since 1970
    };

    void SetChannelList(const QString& text);
    // The server's channel names, read without the lock.
    std::vector<QString> ServerNames();
    // A method whose name ends in Locked expects its caller to hold m_lock and must not take it
    // again, because std::mutex is not recursive.
    void ResolveLocked(const std::vector<QString>& server);
    void ResetMaximaLocked();
    float ResetValueLocked() const;
    void EvaluateBlockLocked(Channel& c, const float* samples, int n);
    void ApplyQualityLocked(Channel& c);
    void Publish();
    void StartWorker();
    void StopWorker();
    void Work();

    // Properties and the window's own state.
    std::int32_t m_nChannel = 0;
    std::int32_t m_nReturnQuantity = 0;
    float m_fAverageTime = 0;
    // Filled with translated words at creation. The getters return these texts and the setters
    // compare against them, so the order of the indices matters to both.
    QString m_words[7];   // сек, абсолютные, относительные, выше, ниже, по диапазону, по порогу

    // Output buffers: current, maxima (ordered), colours, current, maxima (all);
    // names, times (ordered), times (all).
    float* m_floats[kFloatBuffers] = {};
    // Filled by AllocSharedBuffer; SetChannelList passes these indices on in its events.
    std::int32_t m_floatIndex[kFloatBuffers] = {};
    QString* m_texts[kTextBuffers] = {};
    std::int32_t m_textIndex[kTextBuffers] = {};

    // The check state.
    mutable std::mutex m_lock;
    // The position here is the position in the user's list. The threshold, zero and width arrays
    // and the unordered outputs use the same position.
    std::vector<Channel> m_channels;
    // Indexed by data-server channel (Channel::index), not by list position.
    std::vector<float> m_quality;
    // The worker copies this with its snapshot and compares it after each unlocked read. A
    // difference means its list positions no longer belong to the same channels.
    std::uint64_t m_generation = 0;    // bumped by each list change
    // Set by the worker, cleared by Publish and by the reset contacts. While it is false the timer
    // sends nothing.
    bool m_newData = false;
    bool m_absolute = false, m_thresholdMode = false, m_above = true;
    // A rank in the order of maxima, not a list position; -1 when no reset is pending. Publish
    // applies it, because only there is the order known.
    std::int32_t m_resetPosition = -1;
    // The worker's copy of m_fAverageTime, in seconds. The property field itself is not under the
    // lock.
    float m_averaging = 1.0f;

    CDFlux m_flux;
    std::thread m_worker;
    std::atomic<bool> m_run{false};
    // Set as the thread's last act, so StopWorker can wait for it while still handling messages,
    // which a bare join would not do.
    std::atomic<bool> m_workerDone{true};
    SteadySleeper m_sleeper;
};

const DispatchTable& CKuvMultiChanCheckCtrl::staticDispatchTable() {
    using C = CKuvMultiChanCheckCtrl;
    // Built once, on the first call, and chained to the base class's table. The choices listed in
    // the help texts are the words the setters recognise.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMultiChanCheck"), {
        property<&C::GetAverageTime, &C::SetAverageTime>(1, "AverageTime").help("Усреднение:0.1 сек;1 сек;10 сек;"),
        property<&C::GetReturnQuantity, &C::SetReturnQuantity>(2, "ReturnQuantity").help("Размер возвращаемых массивов"),
        property<&C::GetMeasureType, &C::SetMeasureType>(3, "MeasureType")
            .help("Метод измерения значений:абсолютные;относительные;"),
        property<&C::GetCalcMethod, &C::SetCalcMethod>(4, "CalcMethod").help("Методика расчёта:по диапазону;по порогу;"),
        property<&C::GetThresholdType, &C::SetThresholdType>(5, "ThresholdType")
            .help("Предупреждать, когда значение станет относительно порога:выше;ниже;"),
    });
    return t;
}

int CKuvMultiChanCheckCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Мультиканальная проверка");
    SetConnectToServer();
    // A failed base creation ends here, before any contact, buffer or control exists.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        std::int32_t number;
        const char* caption;
        const char* description;
        float x, y;
        std::int32_t direction, type, kind;
    };
    // The contact numbers are repeated as literals in RefreshData, RefreshData2 and Publish, so a
    // number changed here must be changed there too. Inputs and outputs are not in separate
    // ranges: 13 and 16 are inputs among the outputs.
    static const Pin pins[] = {
        {1, "Каналы", "Список входных каналов", 0, 1.0f / 9, CONTACT_INPUT, IN_POLYSIGNAL, 5},
        {2, "Пороги", "Массив пороговых значений для каналов", 0, 2.0f / 9, CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT},
        {3, "Нули", "Массив нулевых значений для каналов", 0, 1.0f / 3, CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT},
        {4, "Ширина", "Массив значений ширины рабочего диапазона", 0, 4.0f / 9, CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT},
        {5, "Номер", "Номер сбрасываемого канала (-1 все)", 0, 5.0f / 9, CONTACT_INPUT, IN_SIGNAL, 1},
        {6, "Сброс", "Сброс максимального значения из списка максимумов", 0, 7.0f / 9, CONTACT_INPUT, IN_BOOL, 5},
        {7, "Каналы", "Названия каналов в порядке максимумов", 1, 1.0f / 9, CONTACT_OUTPUT, OUT_PARRAY_STRING,
         ARRAY_STRING},
        {8, "Значения", "Массив текущих измеренных значений в порядке максимумов", 1, 2.0f / 9, CONTACT_OUTPUT,
         OUT_PARRAY, ARRAY_FLOAT},
        {9, "Максимумы", "Массив максимальных значений по каналам", 1, 1.0f / 3, CONTACT_OUTPUT, OUT_PARRAY,
         ARRAY_FLOAT},
        {10, "Время максимума", "Время получения максимального значения в порядке максимумов", 1, 4.0f / 9,
         CONTACT_OUTPUT, OUT_PARRAY_STRING, ARRAY_STRING},
        {11, "Цвет", "Цвет метки для записи данных в журнал по всем каналам", 1, 5.0f / 9, CONTACT_OUTPUT, OUT_PARRAY,
         ARRAY_FLOAT},
        {12, "Все значения", "Массив измеренных значений по всем каналам", 1, 2.0f / 3, CONTACT_OUTPUT, OUT_PARRAY,
         ARRAY_FLOAT},
        {13, "Качества", "Массив флагов качества входного сигнала", 0, 2.0f / 3, CONTACT_INPUT, IN_PARRAY,
         ARRAY_FLOAT},
        {14, "Все максимумы", "Массив максимальных значений по всем каналам", 1, 7.0f / 9, CONTACT_OUTPUT, OUT_PARRAY,
         ARRAY_FLOAT},
        {15, "Все времена", "Массив времени получения максимума по всем каналам", 1, 8.0f / 9, CONTACT_OUTPUT,
         OUT_PARRAY_STRING, ARRAY_STRING},
        {16, "Сброс канала", "Сброс максимума по каналу", 0, 8.0f / 9, CONTACT_INPUT, IN_BOOL, 5},
    };
    for (const Pin& p : pins) {
        const bool input = p.direction == CONTACT_INPUT;
        AddContact(p.number, QString::fromUtf8(p.caption), QString::fromUtf8(p.description), p.x, p.y, p.direction,
                   p.type, p.kind, input, !input, true);
    }
    AddPropertyManagerContact();

    // The host's buffers in the order it is asked for them.
    m_floats[0] = AllocSharedBuffer(&m_floatIndex[0]);
    m_floats[1] = AllocSharedBuffer(&m_floatIndex[1]);
    // Sized by kMaxChannels. SetChannelList cuts the list to the same limit, which keeps the text
    // indices in Publish inside the buffer.
    m_texts[0] = AllocStringBuffer(kMaxChannels, &m_textIndex[0]);
    m_texts[1] = AllocStringBuffer(kMaxChannels, &m_textIndex[1]);
    m_floats[2] = AllocSharedBuffer(&m_floatIndex[2]);
    m_floats[3] = AllocSharedBuffer(&m_floatIndex[3]);
    m_floats[4] = AllocSharedBuffer(&m_floatIndex[4]);
    m_texts[2] = AllocStringBuffer(kMaxChannels, &m_textIndex[2]);

    static const char* const words[7] = {"сек",    "абсолютные",   "относительные", "выше",
                                         "ниже",   "по диапазону", "по порогу"};
    // The array order must match the fixed indices in the property methods, for example 1 for
    // absolute and 6 for the threshold method.
    for (int i = 0; i < 7; ++i) m_words[i] = Translate(QString::fromUtf8(words[i]));
    m_nReturnQuantity = 0;
    m_absolute = false;
    m_thresholdMode = false;
    m_above = true;
    m_flux.Create(QString(), 0, QRect(), hwnd(), kFluxId, this);
    return 0;
}

// The order matters: the timer goes first so that no further tick publishes, then the worker is
// joined, and only then is the control destroyed, since Work calls it until its last statement.
void CKuvMultiChanCheckCtrl::OnClose() {
    KillTimer(hwnd(), kPublishTimer);
    StopWorker();
    m_flux.DestroyControl();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvMultiChanCheckCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Read after the base handler has run. A repeated start message does not create a second
    // thread, because StartWorker returns when one exists.
    if (m_bRunning) {
        SetTimer(hwnd(), kPublishTimer, 100);
        StartWorker();
    } else {
        KillTimer(hwnd(), kPublishTimer);
        StopWorker();
    }
    return 0;
}

void CKuvMultiChanCheckCtrl::OnTimer(std::uintptr_t id) {
    if (id == kPublishTimer) {
        Publish();
        return;
    }
    CKuvBasicOle::OnTimer(id);
}

// ---- properties ---------------------------------------------------------------------------------

QString CKuvMultiChanCheckCtrl::GetAverageTime() const {
    // Each number keeps its trailing space, since the setter searches for it. An unset average
    // time of 0 reads as "1 ", which agrees with the default of m_averaging.
    const char* number = "1 ";
    if (nearly(m_fAverageTime, 0.1, 5e-6)) number = "0.1 ";
    else if (nearly(m_fAverageTime, 10.0, 5e-5)) number = "10 ";
    return QString::fromLatin1(number) + m_words[0];
}

void CKuvMultiChanCheckCtrl::SetAverageTime(const QString& text) {
    float v = 1.0f;
    // The test for 0.1 must come first because "0.1 " also contains "1 ". "10 " does not contain
    // it, as its 1 is followed by 0. So "0.1 сек" gives 0.1, "10 сек" gives 10, and unknown text
    // such as "5 сек" falls back to 1.
    if (text.contains(QLatin1String("0.1 "))) v = 0.1f;
    else if (!text.contains(QLatin1String("1 ")) && text.contains(QLatin1String("10 "))) v = 10.0f;
    m_fAverageTime = v;
    {
        std::lock_guard lock(m_lock);
        m_averaging = v;
    }
    SetModifiedFlag();
}

QString CKuvMultiChanCheckCtrl::GetMeasureType() const {
    std::lock_guard lock(m_lock);
    return m_absolute ? m_words[1] : m_words[2];
}

void CKuvMultiChanCheckCtrl::SetMeasureType(const QString& text) {
    {
        std::lock_guard lock(m_lock);
        // Text other than the translated word for absolute selects relative.
        m_absolute = text == m_words[1];
    }
    SetModifiedFlag();
}

QString CKuvMultiChanCheckCtrl::GetCalcMethod() const {
    std::lock_guard lock(m_lock);
    return m_thresholdMode ? m_words[6] : m_words[5];
}

void CKuvMultiChanCheckCtrl::SetCalcMethod(const QString& text) {
    {
        std::lock_guard lock(m_lock);
        // Text other than the threshold word selects the range method.
        m_thresholdMode = text == m_words[6];
    }
    SetModifiedFlag();
}

QString CKuvMultiChanCheckCtrl::GetThresholdType() const {
    std::lock_guard lock(m_lock);
    return m_above ? m_words[3] : m_words[4];
}

void CKuvMultiChanCheckCtrl::SetThresholdType(const QString& text) {
    {
        std::lock_guard lock(m_lock);
        // Unknown text selects below, although above is the initial setting.
        m_above = text == m_words[3];
    }
    SetModifiedFlag();
}

// ---- contacts -----------------------------------------------------------------------------------

std::int32_t CKuvMultiChanCheckCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, std::int32_t parametr,
                                                 std::int32_t parametrType) {
    // A float arrives as raw bits in the integer parameter. Read as an integer, 1.0 would be
    // 1065353216, and the comparisons with 1.0 below would fail.
    const bool isFloat = parametrType == VT_KUV_FLOAT || parametrType == 7 || parametrType == 8;
    const double value = isFloat ? double(bitsFloat(parametr)) : double(parametr);
    switch (pinNum) {
    case 1:
        // The list travels in helpString; the numeric parameter is not used for it.
        if (parametrType == VT_KUV_TEXT || parametrType == VT_KUV_TEXT2) SetChannelList(helpString);
        break;
    case 5: {
        std::lock_guard lock(m_lock);
        // Truncated towards zero; a value beyond the 32-bit range or not a number counts as -1.
        const double t = std::trunc(value);
        std::int64_t n = std::isfinite(t) && std::fabs(t) < 2e9 ? std::int64_t(t) : -1;
        // Limited to the current list: with 10 channels 3.9 becomes 3, 15 becomes 9 and -7 becomes
        // -1. With an empty list the upper limit is itself -1, so the result is -1.
        n = std::max<std::int64_t>(-1, std::min<std::int64_t>(n, std::int64_t(m_channels.size()) - 1));
        m_nChannel = std::int32_t(n);
        break;
    }
    case 6:
        // Only the exact value 1 resets; the return of the signal to 0 does nothing.
        if (value == 1.0) {
            std::lock_guard lock(m_lock);
            m_newData = false;
            // Here the number is taken as a rank in the order of maxima and waits for the next
            // Publish. Contact 16 takes the same number as a list position and acts at once.
            m_resetPosition = m_nChannel;
            if (m_nChannel == -1) ResetMaximaLocked();
        }
        break;
    case 16:
        if (value == 1.0) {
            std::lock_guard lock(m_lock);
            m_newData = false;
            // The number was limited when contact 5 delivered it, but a shorter list may have come
            // since, so it is checked against the size again.
            if (m_nChannel < 0) ResetMaximaLocked();
            else if (std::size_t(m_nChannel) < m_channels.size())
                m_channels[std::size_t(m_nChannel)].maximum = ResetValueLocked();
        }
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvMultiChanCheckCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum,
                                                  const QString& helpString, Address data, std::int32_t count,
                                                  std::int32_t kind) {
    const float* v = data.as<const float>();
    // A null pointer, another kind or a negative count gives 0 elements; a large count is cut to
    // KUV_MAX_ARRAY.
    const std::size_t n = v && kind == ARRAY_FLOAT ? std::size_t(std::clamp(count, std::int32_t(0), KUV_MAX_ARRAY)) : 0;
    // Arrays that arrive while the component is not running are not stored, only passed to the
    // base.
    if (m_bRunning && (pinNum == 2 || pinNum == 3 || pinNum == 4 || pinNum == 13)) {
        std::lock_guard lock(m_lock);
        if (pinNum == 13) {
            // Replaced as a whole. An empty array switches the quality marks off, because
            // ApplyQualityLocked skips indices beyond its end.
            m_quality.assign(v, v + n);
        } else {
            // A longer array is cut to the list; after a shorter one the remaining channels keep
            // their earlier values.
            const std::size_t m = std::min(n, m_channels.size());
            for (std::size_t i = 0; i < m; ++i) {
                Channel& c = m_channels[i];
                (pinNum == 2 ? c.threshold : pinNum == 3 ? c.zero : c.width) = v[i];
            }
        }
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

// ---- channels -----------------------------------------------------------------------------------

void CKuvMultiChanCheckCtrl::SetChannelList(const QString& text) {
    // Empty pieces do not count as positions: "a;;b;" gives a at 0 and b at 1. The arrays for
    // thresholds, zeros and widths must follow this numbering.
    QStringList names = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() > kMaxChannels) {
        qWarning("KuvMultiChanCheck: %lld channel names, the first %d are checked", qlonglong(names.size()),
                 kMaxChannels);
        names = names.mid(0, kMaxChannels);
    }
    // Fetched before the lock is taken, since this calls the control.
    const std::vector<QString> server = ServerNames();
    std::int32_t count = 0;
    {
        std::lock_guard lock(m_lock);
        // Fresh entries: maxima, times, thresholds, zeros and widths all return to their defaults,
        // so the arrays have to be sent again after a new list.
        m_channels.assign(std::size_t(names.size()), Channel());
        for (qsizetype i = 0; i < names.size(); ++i) m_channels[std::size_t(i)].name = names[i];
        ResolveLocked(server);
        // Makes the worker discard a block it is reading for the old list.
        ++m_generation;
        m_resetPosition = -1;
        count = std::int32_t(m_channels.size());
    }
    // Fired after the lock is released, one event per float buffer, with the count saved under the
    // lock.
    for (int i = 0; i < kFloatBuffers; ++i)
        fireEvent(EVENT_KUV_CONTACT_VALUE_ARRAY, std::int32_t(hwnd()), std::int32_t(1), count, m_floatIndex[i]);
}

// A name's position in the result is its data-server index, which ResolveLocked relies on. The
// caller must not hold m_lock.
std::vector<QString> CKuvMultiChanCheckCtrl::ServerNames() {
    std::vector<QString> names;
    const std::int32_t count = m_flux.GetChannelCount();
    for (std::int32_t i = 0; i < count; ++i) names.push_back(m_flux.GetChannelName(i));
    return names;
}

// Names must match exactly, and the first of equal server names wins. With server names A and B,
// "B" gives 1, "C" gives -2 and "-A" gives -1. The worker repeats this regularly, so channels that
// appear, vanish or move on the server are followed.
void CKuvMultiChanCheckCtrl::ResolveLocked(const std::vector<QString>& server) {
    for (Channel& c : m_channels) {
        if (c.name.startsWith(QLatin1Char('-'))) {
            c.index = -1;
            continue;
        }
        const auto it = std::find(server.begin(), server.end(), c.name);
        c.index = it == server.end() ? -2 : std::int32_t(it - server.begin());
    }
}

// The value a new level can beat. By range the magnitude counts, so 0 is lowest. By threshold the
// comparison is signed, so the start lies far on the side opposite to the warning.
float CKuvMultiChanCheckCtrl::ResetValueLocked() const {
    if (!m_thresholdMode) return 0.0f;
    return m_above ? -1e9f : 1e9f;
}

// Only the maxima change; colour and time keep their values until a later block sets them.
void CKuvMultiChanCheckCtrl::ResetMaximaLocked() {
    const float v = ResetValueLocked();
    for (Channel& c : m_channels) c.maximum = v;
}

// Works in a fixed sequence: mean, level, extreme, colour. Each step uses the one before it.
void CKuvMultiChanCheckCtrl::EvaluateBlockLocked(Channel& c, const float* samples, int n) {
    // Summed in double because a block may hold up to four million floats, where a float sum would
    // lose small contributions.
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // One NaN rejects the whole block: the channel turns cyan, and its maximum and time stay
        // as they were.
        if (std::isnan(samples[i])) {
            c.colour = kCyan;
            c.current = NAN;
            return;
        }
        sum += samples[i];
    }
    const float m = n > 0 ? float(sum / n) : 0.0f;
    float level = 0;
    if (m_absolute) {
        level = m - c.zero;
    } else {
        // The sign of the width is ignored, and a width of 1e-4 or less gives level 0 instead of a
        // division. Example: mean 6, zero 2 and width 8 give (6 - 2) / 8 * 100 = 50 percent.
        const float w = std::fabs(c.width);
        level = w > 1e-4f ? (m - c.zero) / w * 100.0f : 0.0f;
    }
    c.current = level;
    // By threshold the signed level is compared in the chosen direction. By range the magnitudes
    // are compared but the sign is kept: after 3, a level of -5 is stored as -5. The comparisons
    // are strict, so an equal level keeps the earlier time.
    bool changed = false;
    if (m_thresholdMode) changed = m_above ? level > c.maximum : level < c.maximum;
    else changed = std::fabs(level) > std::fabs(c.maximum);
    if (changed) {
        c.maximum = level;
        // The wall clock at evaluation, in whole seconds, not the server time of the samples.
        c.maxTime = std::int64_t(std::floor(systemTimeNow()));
    }
    // The colour follows the maximum, not the current level, so red persists until a reset.
    // Relative levels are held against 100 percent in both methods: -120 is red. Absolute ones are
    // held against the threshold or, by range, against the width. The negated comparison also
    // makes a NaN maximum red.
    bool exceeded = false;
    if (!m_absolute) exceeded = !(std::fabs(c.maximum) <= 100.0f);
    else if (m_thresholdMode) exceeded = m_above ? c.maximum > c.threshold : c.threshold > c.maximum;
    else exceeded = std::fabs(c.maximum) > std::fabs(c.width);
    c.colour = exceeded ? kRed : kGreen;
}

// Runs after EvaluateBlockLocked and may replace its red or green. Cyan is left alone, so a block
// with NaN stays visible as such.
void CKuvMultiChanCheckCtrl::ApplyQualityLocked(Channel& c) {
    if (c.index < 0 || std::size_t(c.index) >= m_quality.size() || c.colour == kCyan) return;
    // Half is added before the cut to an integer, so 0.9 becomes 1.4 and then 1.
    const float q = m_quality[std::size_t(c.index)] + 0.5f;
    // Written negated so that NaN is refused too; converting NaN or an oversized float to int
    // would be undefined.
    if (!(std::fabs(q) < 2e9f)) return;
    const int flag = int(q);
    if (flag == 0) c.colour = kYellow;
    else if (flag == 1 || flag == 2) c.colour = kOrange;
}

// ---- publishing ---------------------------------------------------------------------------------

void CKuvMultiChanCheckCtrl::Publish() {
    std::int32_t count = 0, ordered = 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_newData) return;
        count = std::int32_t(m_channels.size());
        // Descending by |maximum|; equal keys keep the list order.
        std::vector<std::size_t> order(m_channels.size());
        // Holds list positions. Sorting them leaves m_channels itself in list order for the
        // unordered outputs.
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::vector<float> key(m_channels.size());
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::fabs(m_channels[i].maximum);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key[a] > key[b]; });
        if (m_resetPosition >= 0 && m_resetPosition < count) {
            // Turns the rank into the channel now standing at it.
            const std::size_t c = order[std::size_t(m_resetPosition)];
            key[c] = 0;
            m_channels[c].maximum = 0;
            // Only the reset channel is out of place, so one pass is enough to carry it down: keys
            // 9, 7, 4 with rank 0 reset become 0, 7, 4 and end as 7, 4, 0.
            for (std::size_t j = 0; j + 1 < order.size(); ++j)
                if (key[order[j + 1]] > key[order[j]]) std::swap(order[j], order[j + 1]);
        }
        // Cleared even when the rank was beyond the list, so a request is not applied to a later
        // order.
        m_resetPosition = -1;
        const auto stamp = [](std::int64_t t) {
            return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("HH:mm:ss dd-MM-yyyy"));
        };
        // With a ReturnQuantity of 10 and 4 channels, 4 entries are sent; with 0 the ordered
        // arrays are empty.
        ordered = std::min({m_nReturnQuantity, count, std::int32_t(kMaxChannels)});
        for (std::int32_t k = 0; k < ordered; ++k) {
            const Channel& c = m_channels[order[std::size_t(k)]];
            m_floats[0][k] = c.current;
            m_floats[1][k] = c.maximum;
            m_texts[0][k] = c.name;
            m_texts[1][k] = stamp(c.maxTime);
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const Channel& c = m_channels[std::size_t(i)];
            m_floats[2][i] = c.colour;
            m_floats[3][i] = c.current;
            m_floats[4][i] = c.maximum;
            m_texts[2][i] = stamp(c.maxTime);
        }
        // Cleared under the same lock as the copying, so results that arrive afterwards set it
        // again and go out on the next tick.
        m_newData = false;
    }
    // Sent without the lock: a receiver may hand the block a new list meanwhile.
    const QString& h = m_sHelpString;
    SendRefreshData2Kind(7, h, m_texts[0], ordered, ARRAY_STRING);
    SendRefreshData2Kind(8, h, m_floats[0], ordered, ARRAY_FLOAT);
    SendRefreshData2Kind(9, h, m_floats[1], ordered, ARRAY_FLOAT);
    SendRefreshData2Kind(10, h, m_texts[1], ordered, ARRAY_STRING);
    SendRefreshData2Kind(11, h, m_floats[2], count, ARRAY_FLOAT);
    SendRefreshData2Kind(12, h, m_floats[3], count, ARRAY_FLOAT);
    SendRefreshData2Kind(14, h, m_floats[4], count, ARRAY_FLOAT);
    SendRefreshData2Kind(15, h, m_texts[2], count, ARRAY_STRING);
}

// ---- the worker ---------------------------------------------------------------------------------

void CKuvMultiChanCheckCtrl::StartWorker() {
    if (m_worker.joinable()) return;
    // The flags and the sleeper are set before the thread exists. Set later, they could overwrite
    // what the thread or a stop has already written.
    m_run = true;
    m_workerDone = false;
    m_sleeper.reset();
    m_worker = std::thread([this] {
        pthread_setname_np(pthread_self(), "kuv-chancheck");
        Work();
        m_workerDone = true;
    });
}

void CKuvMultiChanCheckCtrl::StopWorker() {
    if (!m_worker.joinable()) return;
    // Work checks this flag between channels as well as between passes, so a long list does not
    // delay the stop by a whole pass.
    m_run = false;
    m_sleeper.stop();
    // Calls of the worker into the control run on this thread: handle them until it ends.
    waitHandlingSent([this] { return m_workerDone.load(); });
    m_worker.join();
}

// The thread's body: connect, give each channel its starting time, then repeat every 50 ms. Each
// pass takes a snapshot under the lock, reads from the control without it, and stores each result
// under it again.
void CKuvMultiChanCheckCtrl::Work() {
    std::vector<float> samples(kSampleBuffer);
    m_flux.Connect();
    m_sleeper.sleepFor(20);

    std::vector<std::int32_t> indices;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_lock);
        for (const Channel& c : m_channels) indices.push_back(c.index);
        generation = m_generation;
    }
    std::vector<double> starts(indices.size(), 0.0);
    // Rounded up to a whole second, so 12.3 starts at 13 and channels with nearly equal times
    // begin together. Unresolved channels keep 0.
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= 0) starts[i] = std::ceil(m_flux.GetChannelTime(indices[i]));
    {
        std::lock_guard lock(m_lock);
        // If the list changed during the queries, these starts belong to other channels and are
        // dropped; the new entries begin at their own current time.
        if (generation == m_generation)
            for (std::size_t i = 0; i < indices.size(); ++i) m_channels[i].nextRead = starts[i];
        m_newData = false;
    }

    int sinceResolve = 0;
    while (m_run) {
        const bool window = m_flux.isWindow();
        if (window) m_flux.Poll(0);
        sinceResolve += 50;
        // Counts nominal sleep, not measured time: the 21st pass reaches 1050 and triggers the
        // lookup, roughly once a second.
        if (sinceResolve > 1000) {
            sinceResolve = 0;
            const std::vector<QString> server = ServerNames();
            std::lock_guard lock(m_lock);
            // The generation is not raised, since list positions stay the same and only the server
            // indices may change.
            ResolveLocked(server);
            // Causes a publish even when no block was read, so disabled and missing channels reach
            // the outputs.
            m_newData = true;
        }
        if (window) {
            struct Job {
                std::int32_t index;
                double nextRead;
            };
            std::vector<Job> jobs;
            float averaging = 1.0f;
            {
                std::lock_guard lock(m_lock);
                generation = m_generation;
                averaging = m_averaging;
                for (Channel& c : m_channels) {
                    if (c.index == -1 || c.index == -2) {
                        c.current = 0;
                        c.maximum = 0;
                        c.colour = c.index == -1 ? kGrey : kCyan;
                    }
                    // Disabled and missing channels are added too, so a job's position equals its
                    // position in m_channels.
                    jobs.push_back({c.index, c.nextRead});
                }
            }
            for (std::size_t i = 0; i < jobs.size() && m_run; ++i) {
                const std::int32_t b = jobs[i].index;
                if (b < 0) continue;
                const double t = m_flux.GetChannelTime(b);
                bool read = false;
                std::int32_t r = 0, n = 0;
                double next = jobs[i].nextRead;
                // At most one block per channel and pass. With averaging 1 and a stored time of
                // 100, nothing happens until the channel's time exceeds 101; then 101 is requested
                // and stored. A channel that lags behind catches up one block per pass.
                if (t > next + averaging) {
                    next = next > 0 ? next + averaging : t;
                    const double want = double(averaging) * double(m_flux.GetChannelFrequency(b));
                    // A frequency that is NaN, infinite or too low for one sample gives no read.
                    // Example: 0.1 s at 25000 Hz gives 2500 samples.
                    n = std::isfinite(want) && want >= 1 ? int(std::min(want, double(kMaxBlock))) : 0;
                    if (n > 0) {
                        // The vector only grows, so later blocks of the same size need no
                        // allocation.
                        if (samples.size() < std::size_t(n)) samples.resize(std::size_t(n));
                        r = m_flux.GetChannelData(b, 0, next, n, samples.data());
                    }
                    // Also set when n is 0, so the schedule moves on instead of staying at the
                    // same time.
                    read = true;
                }
                std::lock_guard lock(m_lock);
                // Also protects the index below, because the new list may be shorter. The
                // remaining jobs are dropped and the next pass takes a fresh snapshot.
                if (generation != m_generation) break;   // the list changed meanwhile
                Channel& c = m_channels[i];
                if (read) {
                    // Stored even when the read failed, so the same block is not requested again.
                    c.nextRead = next;
                    if (n > 0) {
                        if (r >= 0) {
                            EvaluateBlockLocked(c, samples.data(), n);
                            ApplyQualityLocked(c);
                        } else {
                            // A negative result of the read is shown as the current value;
                            // maximum, time and colour stay as they were.
                            c.current = float(r);
                        }
                    }
                    m_newData = true;
                }
                // A channel without a positive time shows 0, whatever was stored before.
                if (t <= 0) c.current = 0;
            }
        }
        m_sleeper.sleepFor(50);
    }
    // Reached on every normal exit of the loop, on the same thread that connected and before
    // m_workerDone is set.
    m_flux.Disconnect();
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvMultiChanCheckCtrl, "KuvMultiChanCheck", "{4E7A4B3F-0285-48C0-9A09-E065CF698A18}",
                     "{80496EC9-FDA5-433F-94CF-34325A1F5AD7}", "Kuv.MultiChanCheck.1", "Мультиканальная проврка", 1, 0)
