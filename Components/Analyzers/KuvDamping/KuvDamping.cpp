// Декремент затухания и собственная частота: the resonance of an amplitude
// spectrum. The highest line is the natural frequency; the width of its peak at
// 1/sqrt(2) of its height (the half-power width of an amplitude spectrum),
// interpolated on both flanks, gives the logarithmic decrement and the quality
// factor. Spectrum and frequency axis arrive as two arrays of one length; each
// estimate consumes both. It draws nothing.
#include <ArrayCommon.h>
#include <ComponentModule.h>

#include <KuvIpp.h>

#include <kuv/finite.h>

#include <new>

namespace kuv {

namespace {
constexpr double kPi = 3.141592653589793;
}

// What one estimate sends; valid is false where the arrays allow no estimate, and
// why then says so.
struct DampingEstimate {
    bool valid = false;
    float period = 0, frequency = 0, decrement = 0, quality = 0;
    QString why;
};

// S and F of n lines. A single line, a peak that is not above zero, a peak on the
// first line (no lower flank), a non-finite value or a result that is not a finite
// positive number give no estimate.
DampingEstimate EstimateDamping(const float* S, const float* F, std::int32_t n) {
    DampingEstimate e;
    if (n < 2) {
        e.why = QStringLiteral("в спектре меньше двух линий");
        return e;
    }
    if (!AllFinite(S, std::size_t(n)) || !AllFinite(F, std::size_t(n))) {
        e.why = NonFiniteReason();
        return e;
    }
    std::int32_t p = 0;
    for (std::int32_t i = 1; i < n; ++i)
        if (S[i] > S[p]) p = i;
    if (!(S[p] > 0.0f)) {
        e.why = QStringLiteral("в спектре нет положительного пика");
        return e;
    }
    if (p == 0) {
        e.why = QStringLiteral("пик на первой линии спектра: ширина пика не определяется");
        return e;
    }

    const float fp = F[p];
    const double g = double(S[p]) / std::sqrt(2.0);
    std::int32_t up = n - 1;
    for (std::int32_t q = p; q < n; ++q)
        if (double(S[q]) - g < 0) {
            up = q;
            break;
        }
    std::int32_t low = 0;
    for (std::int32_t q = p; q >= 1; --q)
        if (double(S[q]) - g < 0) {
            low = q;
            break;
        }
    // With a positive peak, up > p >= 0 when it crossed, else up = n - 1 >= 1;
    // low < p <= n - 1 when it crossed, else 0: both neighbours lie inside.
    const float dh = float(double(F[up] - F[up - 1]) * (g - double(S[up])) / double(S[up - 1] - S[up]));
    const float dl = float(double(F[low + 1] - F[low]) * (g - double(S[low])) / double(S[low + 1] - S[low]));
    const float width = ((F[up] - dl) - F[low]) - dh;

    e.frequency = fp;
    e.period = 1.0f / fp;
    e.decrement = float(double(width) * kPi / double(fp));
    e.quality = float(kPi / double(e.decrement));
    if (!(e.decrement > 0) || !std::isfinite(e.period) || !std::isfinite(e.decrement) || !std::isfinite(e.quality)) {
        e.why = QStringLiteral("ширина пика или его частота не дают конечного декремента");
        return e;
    }
    e.valid = true;
    return e;
}

class CKuvDampingCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvDampingCtrl() { ippInit(); }
    int OnCreateComponent() override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

private:
    void Estimate();

    ArrayInput m_spectrum;
    ArrayInput m_frequencies;
    ResultRefusal m_refusal{QStringLiteral("KuvDamping")};
};

const DispatchTable& CKuvDampingCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDamping"), {});
    return t;
}

int CKuvDampingCtrl::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Декремент затухания")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Декремент затухания колебаний"));
    AddContact(1, QStringLiteral("Спектр"), QStringLiteral("Спектр"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_PARRAY,
               ARRAY_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Ряд"), QStringLiteral("Частотный ряд"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_PARRAY,
               ARRAY_FLOAT, true, false, true);
    AddContact(3, QStringLiteral("Декремент"), QStringLiteral("Логарифмический декремент затухания"), 1.0f, 0.6f,
               CONTACT_OUTPUT, OUT_SIGNAL, 1, false, true, true);
    AddContact(4, QStringLiteral("Частота"), QStringLiteral("Собственная частота"), 1.0f, 0.4f, CONTACT_OUTPUT,
               OUT_SIGNAL, 1, false, true, true);
    AddContact(5, QStringLiteral("Период"), QStringLiteral("Основной период собственных колебаний"), 1.0f, 0.2f,
               CONTACT_OUTPUT, OUT_SIGNAL, 1, false, true, true);
    AddContact(6, QStringLiteral("Добротность"), QStringLiteral("Добротность колебаний"), 1.0f, 0.8f, CONTACT_OUTPUT,
               OUT_SIGNAL, 1, false, true, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvDampingCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           Address data, std::int32_t count, std::int32_t kind) {
    // Only float arrays are read; another kind changes nothing.
    if ((pinNum == 1 || pinNum == 2) && kind == ARRAY_FLOAT) {
        try {
            (pinNum == 1 ? m_spectrum : m_frequencies).receive(data, count);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        Estimate();
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

void CKuvDampingCtrl::Estimate() {
    const std::int32_t n = m_spectrum.count();
    if (n == 0 || n != m_frequencies.count()) return;
    const DampingEstimate e = EstimateDamping(m_spectrum.data(), m_frequencies.data(), n);
    m_spectrum.clear();
    m_frequencies.clear();
    if (!e.valid) {
        m_refusal.refuse(GetCaption(), e.why);
        return;
    }
    m_refusal.accept(GetCaption());
    SendFloat(5, e.period);
    SendFloat(4, e.frequency);
    SendFloat(3, e.decrement);
    SendFloat(6, e.quality);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDampingCtrl, "KuvDamping", "{1E339CBC-BAAE-46CF-BC82-7630E00F7609}",
                     "{4EB4055E-8C0B-459B-9C8A-5C29E063B010}", "Kuv.DAMPING.1",
                     "Декремент затухания и собственная частота", 1, 0)
