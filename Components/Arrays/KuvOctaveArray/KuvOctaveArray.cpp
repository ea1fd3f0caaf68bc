// Долеоктавный ряд: on a pulse, the nominal mid-band frequencies of the octave
// or third-octave bands between the start and the end frequency, on contact 2.
#include "OctaveSeries.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>

#include <algorithm>
#include <climits>

namespace kuv {

// A pulse on contact 1 reads the two frequency limits and the band part and sends a fresh series.
// The setters store a value and mark the block modified but send nothing, so a change of property
// shows on contact 2 only after the next pulse.
class CKuvOctaveArrayCtrl : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    CKuvOctaveArrayCtrl() : CKuvArrayBlock(blockSpec(), 0) {}

    static const ArrayBlockSpec& blockSpec() {
        // The description is built once, on the first call, and then shared by the blocks; the
        // constructor hands it to the base class by reference, which a static can bear.
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Долеоктавный ряд";
            r.version = 0x10000;
            ArrayContactSpec pulse = arrayInputContact(1, "Импульс", "Импульс для выдачи долеоктавного ряда", 0.5f);
            pulse.contactType = IN_BOOL;
            pulse.valueKind = VALUE_LONG;
            r.contacts = {pulse, arrayOutputContact(2, "{ Y }", "Долеоктавный ряд", 0.5f)};
            r.resultBuffers = 1;
            r.arrayNotice = false;
            return r;
        }();
        return s;
    }

    // The integer 1 is a pulse whatever its type; the float 1.0 is not.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // The parameter carries raw 32 bits, whatever its type: 1.0f arrives as 0x3F800000 and so
        // fails this comparison.
        if (pinNum == 1 && parametr == 1) Calculate();
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    float GetStartFrequency() const { return m_fStart; }
    void SetStartFrequency(float v) { m_fStart = clampFrequency(v); SetModifiedFlag(); }
    float GetEndFrequency() const { return m_fEnd; }
    void SetEndFrequency(float v) { m_fEnd = clampFrequency(v); SetModifiedFlag(); }
    QString GetOctavePart() const { return QStringLiteral("1/%1").arg(m_nPart); }
    // "1/<integer>"; any other text leaves the part as it is.
    void SetOctavePart(const QString& text) {
        if (text.startsWith(QLatin1String("1/"))) {
            // "1/ 3 окт" leaves "3 окт" after trimming, and the scan then stops at the first
            // character that is not an ASCII digit, giving 3.
            const QString rest = text.mid(2).trimmed();
            qsizetype end = 0;
            if (end < rest.size() && (rest[end] == QLatin1Char('+') || rest[end] == QLatin1Char('-'))) ++end;
            // Marks where the digits begin, so that a lone sign, as in "1/-", counts as no number
            // and leaves the part alone.
            const qsizetype digits = end;
            while (end < rest.size() && rest[end].isDigit() && rest[end].unicode() < 128) ++end;
            if (end > digits) {
                bool ok = false;
                const qlonglong v = rest.left(end).toLongLong(&ok);
                // At least one digit is certain here, so a failed conversion means a number beyond
                // 64 bits; it is pinned to the limit on the side of its sign, as smaller overflows
                // are.
                m_nPart = ok ? std::int32_t(std::clamp<qlonglong>(v, INT_MIN, INT_MAX))
                             : (rest[0] == QLatin1Char('-') ? INT_MIN : INT_MAX);
            }
        }
        SetModifiedFlag();
    }

protected:
    void Calculate() override {
        float* out = results(0);
        // The defaults, 125 to 2000 with part 1, give 125, 250, 500, 1000 and 2000. Parts other
        // than 1 and 3, or a start above the end, give nothing, and then no message goes out.
        const std::vector<float> values = octave::series(m_nPart, m_fStart, m_fEnd);
        if (!out || values.empty()) return;
        std::copy(values.begin(), values.end(), out);
        SendResult(2, out, std::int32_t(values.size()));
    }

private:
    static float clampFrequency(float v) {
        if (v < 0.1f) v = 0.1f;
        if (v > 1000000.0f) v = 1000000.0f;
        return v;
    }

    float m_fStart = 125;
    float m_fEnd = 2000;
    std::int32_t m_nPart = 1;
};

const DispatchTable& CKuvOctaveArrayCtrl::staticDispatchTable() {
    using C = CKuvOctaveArrayCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvOctaveArray"), {
        property<&C::GetStartFrequency, &C::SetStartFrequency>(1, "StartFrequency")
            .help("Начальная частота для расчета долеоктавного ряда, Гц"),
        property<&C::GetEndFrequency, &C::SetEndFrequency>(2, "EndFrequency")
            .help("Конечная частота для расчета долеоктавного ряда, Гц"),
        property<&C::GetOctavePart, &C::SetOctavePart>(3, "OctavePart").help("Доля октавы:1/1;1/3;"),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvOctaveArrayCtrl, "KuvOctaveArray", "{D29CD004-46D1-4DB7-892B-950E9824B45F}",
                 "{3D069C49-142D-4F4A-983D-837A062DAE5B}", "Kuv.OctaveArray.1", "Долеоктавный ряд")
