// Детектор массива: watches a stream of equal-length arrays (one value a band).
// It learns a threshold per band (maximum or mean plus a multiple of the
// deviation) from a number of arrays, or takes thresholds from contact 11; then
// each array counts the bands above their thresholds. Enough bands make an
// exceedance; an exceedance lasting WaitNumber arrays raises the event, and
// ResetNumber arrays without one drop it. The band arrays can be saved to a file.
#include <ArrayCommon.h>
#include <ComponentModule.h>
#include <MakeAbsolutePath.h>

#include <KuvIpp.h>

#include <kuv/numbers.h>
#include <kuv/paths.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kuv {

namespace {

const char* const kThresholdTypeHelp = "Тип вычисления порогового значения:Максимальный;Средний;";

// A value on a switch contact reads as 1: the long 1, or 1.0 of a float type.
bool IsOne(std::int32_t value, std::int32_t type) {
    // For these types the integer holds the bits of a float: 1.0 arrives as 0x3F800000, which a
    // plain comparison with 1 would miss.
    if (type == VT_KUV_FLOAT || type == 7 || type == 8) return bitsFloat(value) == 1.0f;
    return value == 1;
}

} // namespace

// Contact 2 switches the work on and off, contact 3 restarts it, and contact 1 brings the arrays.
// OnData first drops those to be skipped, then gives each to Learn until m_bLearned is set, and
// after that to Detect. Thresholds on contact 11 set m_bLearned directly. The properties are kept
// apart from m_work, the copy that learning and detection use, and most changes reach that copy
// only while the detector is off or being switched off.
class CKuvArrayDetectorCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayDetectorCtrl() { ippInit(); }
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0; }   // own properties at every version
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t value, std::int32_t type) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    std::int32_t GetArrayNumbers() const { return m_nArrayNumbers; }
    void SetArrayNumbers(std::int32_t v) {
        m_nArrayNumbers = v;
        // While enabled, the new number waits in the property, so learning in progress keeps its
        // target.
        if (!m_bEnabled) m_work.arrayNumbers = v;
        SetModifiedFlag();
    }
    float GetCoefficient() const { return m_fCoefficient; }
    void SetCoefficient(float v) {
        // Unlike the other settings this one enters m_work at once, even while enabled.
        m_fCoefficient = m_work.coefficient = v;
        // The sums are still there, so the thresholds can be formed anew without learning: with
        // maximum 3 and deviation 0.5, going from 2 to 4 moves a threshold from 4 to 5. Thresholds
        // from contact 11 are left as they came.
        if (!m_bExternal) ComputeThresholds();
        SetModifiedFlag();
    }
    QString GetThresholdType() {
        if (m_nThresholdType != 1) m_nThresholdType = 0;
        return m_nThresholdType == 1 ? m_sMean : m_sMaximum;
    }
    void SetThresholdType(const QString& text) {
        // The text is compared with the words as translated in OnCreateComponent; any text that
        // matches neither selects the maximum.
        m_nThresholdType = text != m_sMaximum && text == m_sMean ? 1 : 0;
        if (!m_bEnabled) m_work.thresholdType = m_nThresholdType;
        SetModifiedFlag();
    }
    std::int32_t GetWaitNumber() const { return m_nWaitNumber; }
    // Detect reads m_work.waitNumber, so the new value counts only after TakeOverSettings.
    void SetWaitNumber(std::int32_t v) { m_nWaitNumber = v; SetModifiedFlag(); }
    std::int32_t GetResetNumber() const { return m_nResetNumber; }
    void SetResetNumber(std::int32_t v) { m_nResetNumber = v; SetModifiedFlag(); }
    float GetMinExcess() const { return m_fMinExcess; }
    void SetMinExcess(float v) {
        // A percentage of the bands. NaN is caught first because clamp would let it through.
        m_fMinExcess = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 100.0f);
        SetModifiedFlag();
    }
    void SaveArraysToFile(const QString& fileName);
    std::int32_t SetToleranceNumber(std::int32_t number) {
        // With 3, OnData drops the next three arrays and sends 1 on contact 8 after the third.
        m_nSkip = number;
        SendLong(8, 0);
        return 0;
    }

private:
    // The order of the fields must match the list in TakeOverSettings, which fills them by
    // position.
    struct Settings {
        std::int32_t thresholdType = 0, arrayNumbers = 100, waitNumber = 40, resetNumber = 6;
        float coefficient = 2.0f, minExcess = 0.0f;
    };

    void TakeOverSettings() {
        m_work = {m_nThresholdType, m_nArrayNumbers, m_nWaitNumber, m_nResetNumber, m_fCoefficient, m_fMinExcess};
    }
    void Reset();
    void Allocate(std::int32_t n);
    void FreeBands();
    void OnData(const float* x, std::int32_t a);
    void OnThresholds(const float* y, std::int32_t a);
    void Learn(const float* x, std::int32_t n);
    void ComputeThresholds();
    void Detect(const float* x, std::int32_t n);

    float* m_pThreshold = nullptr;       // KUV_MAX_ARRAY floats: the host's, or the base's private buffer
    std::int32_t m_nThresholdIndex = -1;
    // The latest array, kept for SaveArraysToFile.
    std::vector<float> m_current;
    // Number of bands: the length of the vectors and of the used part of m_pThreshold.
    std::int32_t m_nSize = 0;
    // Set by Reset: the next data array may then change m_nSize, which otherwise stays fixed.
    bool m_bSizePending = false;
    bool m_bEnabled = false;
    bool m_bLearned = false;
    bool m_bExternal = false;
    std::int32_t m_nLearned = 0;
    // 0 while no event is building up; otherwise the arrays since the first exceedance, that one
    // included.
    std::int32_t m_nEventCounter = 0;
    // Arrays in a row without a counted exceedance.
    std::int32_t m_nClean = 0;
    std::int32_t m_nSkip = 0;
    // Counted exceedances of the present event; divides m_fEventEnergy for the mean on contact 12.
    std::int32_t m_nEventArrays = 0;
    float m_fEventEnergy = 0;
    std::int32_t m_nThresholdType = 0;
    std::int32_t m_nArrayNumbers = 100;
    float m_fCoefficient = 2.0f;
    std::int32_t m_nWaitNumber = 40;
    std::int32_t m_nResetNumber = 6;
    float m_fMinExcess = 0;
    Settings m_work;
    std::vector<float> m_maximum, m_sum, m_sumSquares, m_deviation;
    QString m_sMaximum = QStringLiteral("Максимальный");
    QString m_sMean = QStringLiteral("Средний");
};

const DispatchTable& CKuvArrayDetectorCtrl::staticDispatchTable() {
    using C = CKuvArrayDetectorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayDetector"), {
        property<&C::GetArrayNumbers, &C::SetArrayNumbers>(1, "ArrayNumbers")
            .help("Количество массивов необходимых для вычисления порога")
            .persist("Количество массивов необходимых для вычисления порога", Variant(std::int32_t(100))),
        property<&C::GetCoefficient, &C::SetCoefficient>(2, "Coefficient")
            .help("Коэффициент влияния дисперсии на пороговые значения")
            .persist("Коэффициент влияния дисперсии на пороговые значения", Variant(2.0f)),
        property<&C::GetThresholdType, &C::SetThresholdType>(3, "ThresholdType").help(kThresholdTypeHelp),
        property<&C::GetWaitNumber, &C::SetWaitNumber>(4, "WaitNumber")
            .help("Количество превышений необходимых для уверенного определения события")
            .persist("Количество превышений необходимых для уверенного определения события",
                     Variant(std::int32_t(40))),
        property<&C::GetResetNumber, &C::SetResetNumber>(5, "ResetNumber")
            .help("Количество массивов без превышений необходимых для сброса события")
            .persist("Количество массивов без бревышений необходимых для соброса события", Variant(std::int32_t(6))),
        property<&C::GetMinExcess, &C::SetMinExcess>(6, "MinExcess")
            .help("Минимальное количество полос с превышением порога необходимое для общего превышения (%)")
            .persist("Минимальное количество полос с превышением порога", Variant(0.0f)),
        method<&C::SaveArraysToFile>(7, "SaveArraysToFile").params({"FileName"}).help("Сохранить текущие массивы в файл"),
        method<&C::SetToleranceNumber>(8, "SetToleranceNumber")
            .params({"number"})
            .help("Задать количество пропускаемых входных массивов"),
    });
    return t;
}

int CKuvArrayDetectorCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Детектор массива");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    m_sMaximum = Translate(m_sMaximum);
    m_sMean = Translate(m_sMean);
    struct Pin {
        std::int32_t number;
        const char* caption;
        const char* description;
        float x, y;
        std::int32_t direction, type, kind;
    };
    static const Pin pins[] = {
        {1, "Данные", "Входной массив", 0.0f, 0.2f, CONTACT_INPUT, IN_PARRAY, 1},
        {2, "Вкл/Выкл", "Включение/Выключение", 0.0f, 0.6f, CONTACT_INPUT, IN_BOOL, 0},
        {3, "Сброс", "Сброс и перерасчёт порогов", 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, 0},
        {4, "Порог", "Массив пороговых значений", 1.0f, 0.125f, CONTACT_OUTPUT, OUT_PARRAY, 1},
        {5, "Превышение", "Флаг наличия превышения порогов", 1.0f, 0.25f, CONTACT_OUTPUT, OUT_BOOL, 0},
        {6, "Полосы", "Количество полос превышающих пороги", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL, 1},
        {7, "Энергия", "Энергетическое значение превышения", 1.0f, 0.625f, CONTACT_OUTPUT, OUT_SIGNAL, 1},
        {8, "Обнаружение", "Состояние работы компонента", 1.0f, 0.875f, CONTACT_OUTPUT, OUT_BOOL, 0},
    };
    static const Pin later[] = {
        {10, "Событие", "Импульс сообщающий о событии", 1.0f, 0.375f, CONTACT_OUTPUT, OUT_BOOL, 0},
        {11, "Пороги", "Входной массив пороговых значений", 0.0f, 0.4f, CONTACT_INPUT, IN_PARRAY, 1},
        {12, "Среднее", "Усреднённое значение энергии за события", 1.0f, 0.75f, CONTACT_OUTPUT, OUT_SIGNAL, 1},
    };
    auto add = [this](const Pin& p) {
        AddContact(p.number, QString::fromUtf8(p.caption), QString::fromUtf8(p.description), p.x, p.y, p.direction,
                   p.type, p.kind, true, false, true);
    };
    for (const Pin& p : pins) add(p);
    AddPropertyManagerContact();
    for (const Pin& p : later) add(p);
    m_pThreshold = AllocSharedBuffer(&m_nThresholdIndex);
    return 0;
}

LRESULT CKuvArrayDetectorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        // Each run starts switched off, so contact 2 must bring a 1 before arrays are used.
        m_bEnabled = false;
        SendLong(10, 0);
    } else {
        // Freed before Reset, which then finds a size of 0 and only clears flags and counters. The
        // next run allocates with its first array.
        FreeBands();
    }
    Reset();
    return 0;
}

std::int32_t CKuvArrayDetectorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                std::int32_t value, std::int32_t type) {
    if (!m_bRunning) return 0;
    if (pinNum == 2) {
        if (IsOne(value, type)) {
            m_bEnabled = true;
        } else {
            // Switching off is when changed settings take effect. Statistics and thresholds stay,
            // so switching on again goes on where it stopped.
            TakeOverSettings();
            m_bEnabled = false;
        }
    } else if (pinNum == 3 && IsOne(value, type)) {
        Reset();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, value, type);
}

std::int32_t CKuvArrayDetectorCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, Address data, std::int32_t count,
                                                 std::int32_t kind) {
    if (!m_bRunning) return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
    // Only float arrays are read; the count is bounded before anything is read.
    const std::int32_t a = kind == ARRAY_FLOAT ? boundedCount(data, count) : 0;
    // While switched off, arrays are neither learned, tested nor counted as skipped.
    if (m_bEnabled && a > 0 && m_pThreshold) {
        if (pinNum == 1)
            OnData(data.as<const float>(), a);
        else if (pinNum == 11)
            OnThresholds(data.as<const float>(), a);
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

void CKuvArrayDetectorCtrl::Reset() {
    // The buffers are zeroed but kept, so an array of the same length as before needs no new
    // allocation.
    m_bSizePending = true;
    m_bLearned = false;
    m_bExternal = false;
    for (std::vector<float>* v : {&m_maximum, &m_sum, &m_sumSquares, &m_deviation, &m_current})
        std::fill(v->begin(), v->end(), 0.0f);
    // Uses the size still in force, clearing just the part of the buffer that was filled.
    if (m_pThreshold) std::fill_n(m_pThreshold, m_nSize, 0.0f);
    m_nLearned = m_nEventCounter = m_nClean = m_nSkip = m_nEventArrays = 0;
    m_fEventEnergy = 0;
    SendLong(8, 0);
}

void CKuvArrayDetectorCtrl::FreeBands() {
    for (std::vector<float>* v : {&m_maximum, &m_sum, &m_sumSquares, &m_deviation, &m_current}) {
        v->clear();
        // clear alone would keep the memory reserved.
        v->shrink_to_fit();
    }
    m_nSize = 0;
}

// Leaves m_nSize at 0, as set by FreeBands; the caller must set it to n afterwards.
void CKuvArrayDetectorCtrl::Allocate(std::int32_t n) {
    FreeBands();
    for (std::vector<float>* v : {&m_maximum, &m_sum, &m_sumSquares, &m_deviation, &m_current})
        v->assign(std::size_t(n), 0.0f);
    if (m_pThreshold) std::fill_n(m_pThreshold, n, 0.0f);
}

void CKuvArrayDetectorCtrl::OnData(const float* x, std::int32_t a) {
    if (m_bSizePending) {
        if (a != m_nSize) Allocate(a);
        m_nSize = a;
        m_bSizePending = false;
    }
    // With a size of 100, an array of 120 loses its last 20 values, and one of 80 updates bands
    // 0-79 only.
    const std::int32_t n = std::min(m_nSize, a);
    // Copied before the skip test, so a saved file shows the latest array even if it was skipped.
    std::copy_n(x, n, m_current.begin());
    if (m_nSkip > 0) {
        if (--m_nSkip == 0) SendLong(8, 1);
        return;
    }
    if (m_bLearned)
        Detect(x, n);
    else
        Learn(x, n);
}

void CKuvArrayDetectorCtrl::Learn(const float* x, std::int32_t n) {
    ++m_nLearned;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::size_t k = std::size_t(i);
        // The maxima start at 0, so values below zero do not enter them.
        m_maximum[k] = std::max(m_maximum[k], x[i]);
        m_sum[k] += x[i];
        m_sumSquares[k] += x[i] * x[i];
    }
    // Thresholds are formed and sent after each learned array, so contact 4 shows them settling.
    ComputeThresholds();
    // Tested after the array was added, so a number of 1 or less ends learning with the first
    // array.
    if (m_nLearned >= m_work.arrayNumbers) {
        m_bLearned = true;
        SendLong(8, 1);
    }
}

void CKuvArrayDetectorCtrl::ComputeThresholds() {
    // Nothing learned yet: no statistics to form thresholds from.
    if (m_nLearned <= 0 || m_nSize <= 0 || !m_pThreshold) return;
    const float N = float(m_nLearned);
    for (std::int32_t i = 0; i < m_nSize; ++i) {
        const std::size_t k = std::size_t(i);
        // Values 1 and 3 in a band give sum 4 and squares 10: mean 2, variance 5 - 4 = 1,
        // deviation 1. With coefficient 2 the threshold is 3 + 2 = 5 by maximum or 2 + 2 = 4 by
        // mean.
        const float mean = m_sum[k] / N;
        // Rounding can make the single-precision variance slightly negative.
        m_deviation[k] = std::sqrt(std::max(0.0f, m_sumSquares[k] / N - mean * mean));
        const float base = m_work.thresholdType == 1 ? mean : m_maximum[k];
        m_pThreshold[i] = base + m_work.coefficient * m_deviation[k];
    }
    SendRefreshData2(4, m_sHelpString, m_pThreshold, m_nSize);
}

void CKuvArrayDetectorCtrl::Detect(const float* x, std::int32_t n) {
    std::int32_t k = 0;
    double ex = 0, et = 0;
    for (std::int32_t j = 0; j < n; ++j)
        if (x[j] > m_pThreshold[j]) {
            ++k;
            // Only exceeding bands enter both energies, so their ratio tells how far those bands
            // stand above their thresholds: a single band of 6 over a threshold of 3 gives the
            // root of 36/9, which is 2.
            ex += double(x[j]) * x[j];
            et += double(m_pThreshold[j]) * m_pThreshold[j];
        }
    // Once started, the counter moves with every array, clean ones too. With WaitNumber 40 the
    // event comes 39 arrays after the first exceedance, unless ResetNumber clean arrays in a row
    // come before.
    if (m_nEventCounter > 0) ++m_nEventCounter;
    if (k == 0) {
        SendLong(5, 0);
        SendFloat(6, 0.0f);
        SendFloat(7, 0.0f);
        ++m_nClean;
    } else {
        // Bands over zero thresholds have no energy ratio: 0 then.
        const float energy = et > 0 ? float(std::sqrt(ex / et)) : 0.0f;
        // The comparison is strict: at 50 percent of 100 bands, 50 are not enough and 51 are. At 0
        // a single band will do.
        if (m_work.minExcess < float(k) / float(n) * 100.0f) {
            SendLong(5, 1);
            m_fEventEnergy += energy;
            ++m_nEventArrays;
            // Set after the increment above, so the first exceedance counts as 1 and not 2.
            if (m_nEventCounter == 0) m_nEventCounter = 1;
            m_nClean = 0;
        } else {
            // Too few bands count as a clean array, though their number and energy are still sent
            // below.
            SendLong(5, 0);
            ++m_nClean;
        }
        SendFloat(6, float(k));
        SendFloat(7, energy);
    }
    // Only a counted exceedance raises the event.
    if (m_nEventCounter > 0 && m_nEventCounter == m_work.waitNumber) {
        // The test is for equality and the counter keeps growing, so the pulse is sent once per
        // event.
        SendLong(10, 1);
        // The divisor is at least 1, since the counter leaves 0 only together with a counted
        // exceedance.
        SendFloat(12, m_fEventEnergy / float(m_nEventArrays));
    }
    // Equality again: a longer quiet stretch does not repeat the 0 on contact 10.
    if (m_nClean == m_work.resetNumber) {
        SendLong(10, 0);
        m_nEventCounter = 0;
        m_fEventEnergy = 0;
        m_nEventArrays = 0;
    }
}

void CKuvArrayDetectorCtrl::OnThresholds(const float* y, std::int32_t a) {
    double sum = 0;
    float lo = y[0], hi = y[0];
    for (std::int32_t i = 0; i < a; ++i) {
        sum += y[i];
        lo = std::min(lo, y[i]);
        hi = std::max(hi, y[i]);
    }
    // An array of zeros does not set thresholds; it ends the use of external ones and returns to
    // learning. Smallest and largest are tested as well because -1 and 1 also add up to 0.
    if (sum == 0 && lo == 0 && hi == 0) {
        if (m_bExternal) Reset();
        return;
    }
    // Thresholds may arrive before any data and then set the number of bands; an existing size is
    // not changed here.
    if (m_nSize == 0 && m_bSizePending) {
        Allocate(a);
        m_nSize = a;
        m_bSizePending = false;
    }
    m_bExternal = true;
    const std::int32_t n = std::min(m_nSize, a);
    std::copy_n(y, n, m_pThreshold);
    // If 80 thresholds come for 100 bands, bands 80-99 get 0, and any positive value there
    // exceeds.
    std::fill(m_pThreshold + n, m_pThreshold + m_nSize, 0.0f);
    // Sends the following arrays straight to Detect, without learning.
    m_bLearned = true;
    m_nLearned = m_work.arrayNumbers;
}

void CKuvArrayDetectorCtrl::SaveArraysToFile(const QString& fileName) {
    if (fileName.isEmpty()) return;
    QFile file(toPosix(MakeAbsolutePath(fileName)));
    // An existing file is replaced. If it cannot be opened, the call ends with no notice to the
    // caller.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const bool mean = m_work.thresholdType == 1;
    QByteArray text = "#TydeYData 0 #TypeXAxis 0 #TypeYAxis\r\n";
    text += mean ? "Number\tArray\tMean\tDeviation\tThreshold\r\n" : "Number\tArray\tMaximum\tDeviation\tThreshold\r\n";
    text += " \t \t \t \t \r\n";
    // The smallest of the three lengths keeps every index valid; after a run has stopped the
    // vectors are empty and only the header is written.
    const std::size_t bands = std::min({std::size_t(m_nSize), m_current.size(), m_maximum.size()});
    for (std::size_t i = 0; i < bands; ++i) {
        // The mean is not stored, so it is formed from the sum, with 0 in its place when nothing
        // was learned and the division would fail.
        const float third = !mean ? m_maximum[i] : m_nLearned > 0 ? m_sum[i] / float(m_nLearned) : 0.0f;
        text += csprintfStd("%d\t%f\t%f\t%f\t%f\r\n", int(i), double(m_current[i]), double(third),
                            double(m_deviation[i]), double(m_pThreshold ? m_pThreshold[i] : 0.0f));
    }
    file.write(text);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayDetectorCtrl, "KuvArrayDetector", "{09091F73-FFC0-41A5-9CD6-026CFB4CF6C5}",
                     "{7F9FEFED-B86B-4CD3-B5FA-FAE7CF18BF7C}", "Kuv.ArrayDetector.1", "Детектор массива", 1, 0)
