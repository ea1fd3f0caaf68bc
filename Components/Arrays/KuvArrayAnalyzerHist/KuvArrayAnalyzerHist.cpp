// Гистограмма: the band counts (contact 2) and band centres (contact 3) of the
// array on contact 1, and the weight of the converter's least significant bit
// (contact 5), as the mode selects.
#include "HistogramMath.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>

#include <cfloat>
#include <cmath>

namespace kuv {

class CKuvArrayAnalyzerHistCtrl : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    // The numbers are the positions of the options in the text of m_mode, so both must keep the
    // same order.
    enum Mode : int { HistAndLsb = 0, HistOnly = 1, LsbOnly = 2 };

    CKuvArrayAnalyzerHistCtrl() : CKuvArrayBlock(blockSpec(), 1) {
        addChoice(m_mode);
        // The minimum step and tolerance start at 0 and are derived here from the default voltage
        // and bit count, before any array can arrive.
        updateLsbLimits();
    }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Гистограмма";
            r.contacts = {arrayInputContact(1, "{ Y }", "Массив", 0.5f, true),
                          arrayOutputContact(2, "{ Y }", "Выходной массив", 0.25f),
                          arrayOutputContact(3, "{ X }", "Размерность массива", 0.5f)};
            // Buffer 0 takes the band counts and buffer 1 the band centres.
            r.resultBuffers = 2;
            r.forgetOnRunMode = true;
            return r;
        }();
        return s;
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        // Both calculations read the kept input, so the array has to be stored before either of
        // them runs.
        if (KeepArriving(pinNum, data, count, kind)) {
            // Each test excludes only the opposite mode, so the combined mode passes both and
            // sends the histogram before the weight.
            if (m_mode.index() != LsbOnly) Calculate();
            if (m_mode.index() != HistOnly) SendLsbWeight();
        }
        NoticeArray(pinNum, data, count, kind);
        return 0;
    }

    float GetStart() const { return m_fStart; }
    // The limits are not checked against each other here; Calculate skips a reversed range, so
    // start and finish can be moved one after the other.
    void SetStart(float v) { m_fStart = v; Recalculate(); }
    float GetFinish() const { return m_fFinish; }
    void SetFinish(float v) { m_fFinish = v; Recalculate(); }
    std::int32_t GetQuantity() const { return m_nQuantity; }
    void SetQuantity(std::int32_t v) { m_nQuantity = v; Recalculate(); }
    bool GetNorm() const { return m_bNorm; }
    void SetNorm(bool v) { m_bNorm = v; Recalculate(); }
    QString GetBitADC() const { return m_nBits == 24 ? QStringLiteral("24") : QStringLiteral("16"); }
    // The leading integer of the text; only 16 and 24 are taken.
    void SetBitADC(const QString& text) {
        const QString t = text.trimmed();
        qsizetype end = 0;
        if (end < t.size() && (t[end] == QLatin1Char('+') || t[end] == QLatin1Char('-'))) ++end;
        while (end < t.size() && end < 12 && t[end].unicode() >= '0' && t[end].unicode() <= '9') ++end;
        // Text after the digits is ignored, so "24 bit" gives 24. Text without a leading number,
        // or with one too large for int, converts to 0 and is refused below.
        const int bits = t.left(end).toInt();
        if (bits == 16 || bits == 24) {
            m_nBits = bits;
            // The minimum step depends on the bit count, so it is derived again at once; the next
            // array uses it.
            updateLsbLimits();
        }
        SetModifiedFlag();
    }
    float GetUref() const { return m_fUref; }
    void SetUref(float v) {
        // Zero, negative and NaN voltages are refused and the old one stays, since the minimum
        // step and its tolerance are derived from it.
        if (v > FLT_MIN) {
            m_fUref = v;
            updateLsbLimits();
        }
        SetModifiedFlag();
    }
    QString GetMode() { return m_mode.text(); }
    // "LSB" and "Hist" select their modes, any other text both.
    void SetMode(const QString& text) { m_mode.select(text); SetModifiedFlag(); }

protected:
    // The histogram of the kept array.
    void Calculate() override {
        const ArrayInput& x = input(0);
        float* counts = results(0);
        float* centres = results(1);
        // Needs more than three values and at least one band, as the band width divides by the
        // quantity. The negated comparison also rejects a NaN limit.
        if (!counts || !centres || x.count() <= 3 || !(m_fFinish > m_fStart) || m_nQuantity < 1) return;
        // The band buffers hold KUV_MAX_ARRAY bands.
        const std::int32_t q = std::min(m_nQuantity, KUV_MAX_ARRAY);
        // With the defaults, 0 to 10 in 10 bands, each band is 1 wide: a value of 3.7 is counted
        // in band 3, whose centre is 3.5.
        hist::histogram(x.data(), x.count(), m_fStart, m_fFinish, q, m_bNorm, counts, centres);
        SendResult(2, counts, q);
        SendResult(3, centres, q);
    }

private:
    // Start, finish, quantity and norm recompute the histogram in the histogram
    // mode, and in the mode of both while the project runs.
    void Recalculate() {
        // In the combined mode a change made while stopped waits for the next array; in the LSB
        // mode these settings have no effect on the output.
        if (m_mode.index() == HistOnly || (m_mode.index() == HistAndLsb && m_bRunning)) Calculate();
        SetModifiedFlag();
    }
    void SendLsbWeight() {
        const ArrayInput& x = input(0);
        // lsbWeight expects more than three values; with fewer nothing is sent.
        if (x.count() <= 3) return;
        // The weight is -1 when no step was found. Magnitudes are sorted in m_work, which leaves
        // the kept input in its order and reuses the memory between arrays.
        SendFloat(5, hist::lsbWeight(x.data(), x.count(), m_fLmin, m_fTolerance, m_work));
    }
    void updateLsbLimits() {
        // The reference voltage is divided by 2 to the power of bits - 1. For 7620 this is 7620 /
        // 32768, about 0.2325, at 16 bits and about 0.00091 at 24 bits; commonStep discards any
        // step below it.
        m_fLmin = float(double(m_fUref) / std::ldexp(1.0, m_nBits - 1));
        // Remainders smaller than this count as zero in commonStep, about 0.00116 at the 16-bit
        // default.
        m_fTolerance = m_fLmin / 200.0f;
    }

    void OnBlockCreated() override {
        // The weight contact is added here and not in the specification; its number must match the
        // one SendLsbWeight sends to.
        AddContact(5, QStringLiteral("Вес"), QStringLiteral("Вес младшего разряда"), 1.0f, 0.75f, CONTACT_OUTPUT,
                   OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    }

    float m_fStart = 0;
    float m_fFinish = 10;
    std::int32_t m_nQuantity = 10;
    bool m_bNorm = false;
    std::int32_t m_nBits = 16;
    float m_fUref = 7620;
    // This and the tolerance are derived values: call updateLsbLimits after changing m_fUref or
    // m_nBits.
    float m_fLmin = 0;
    float m_fTolerance = 0;
    ChoiceProperty m_mode{"Режим работы:Hist & LSB;Hist;LSB;", HistAndLsb};
    std::vector<float> m_work;
};

const DispatchTable& CKuvArrayAnalyzerHistCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerHistCtrl;
    // The persist defaults of start, finish and quantity repeat the member initialisers 0, 10 and
    // 10 and should change with them.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerHist"), {
        property<&C::GetStart, &C::SetStart>(1, "Start")
            .help("Начальное значение расчета гистограммы")
            .persist("Начало расчета гистограммы", Variant(0.0f)),
        property<&C::GetFinish, &C::SetFinish>(2, "Finish")
            .help("Конечное значение расчета гистограммы")
            .persist("Конец расчета гистограммы", Variant(10.0f)),
        property<&C::GetQuantity, &C::SetQuantity>(3, "Quantity")
            .help("Количество полос расчета гистограммы")
            .persist("Количество полос", Variant(std::int32_t(10))),
        property<&C::GetNorm, &C::SetNorm>(4, "Norm").help("Разрешение нормировки"),
        property<&C::GetBitADC, &C::SetBitADC>(5, "BitADC").help("Разрядность АЦП:16;24;"),
        property<&C::GetUref, &C::SetUref>(6, "Uref").help("Опорное напряжение АЦП, мВ"),
        property<&C::GetMode, &C::SetMode>(7, "Mode").help("Режим работы:Hist & LSB;Hist;LSB;"),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerHistCtrl, "KuvArrayAnalyzerHist", "{DB292E36-0F3B-47DC-8DF4-C915521979B6}",
                 "{6B69B761-FB7F-4C7F-8D68-E8FFB094748F}", "Kuv.ArrayAnalyzerHist.1", "Гистограмма")
