// Расчет импеданса: the two-microphone transfer-function method of an impedance
// tube. From H12 (real and imaginary part) over its frequency axis it gives, per
// frequency, the reflection coefficient R, the absorption coefficient
// α = 1 - |R|² and the surface impedance Z = ρc (1 + R) / (1 - R), as five arrays.
// The tube's geometry and the air are its properties. It draws nothing.
#include <ArrayCommon.h>
#include <ComponentModule.h>

#include <KuvIpp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace kuv {

namespace {

constexpr int kOutputs = 5;   // α, Re R, Im R, Re Z, Im Z on contacts 4 to 8

// A complex work array of the library's allocator.
class ComplexArray {
public:
    ComplexArray() = default;
    ComplexArray(const ComplexArray&) = delete;
    ComplexArray& operator=(const ComplexArray&) = delete;
    ~ComplexArray() { ippsFree(m_data); }
    bool resize(int n) {
        ippsFree(m_data);
        m_data = ippsMalloc_32fc(n);
        return m_data != nullptr;
    }
    void release() {
        ippsFree(m_data);
        m_data = nullptr;
    }
    Ipp32fc* get() const { return m_data; }

private:
    Ipp32fc* m_data = nullptr;
};

// dst = e^src, each part from double cos, sin and exp rounded to float.
void ComplexExp(const Ipp32fc* src, Ipp32fc* dst, int n, bool negate) {
    for (int i = 0; i < n; ++i) {
        const float re = negate ? -src[i].re : src[i].re;
        const float im = negate ? -src[i].im : src[i].im;
        const float e = float(std::exp(double(re)));
        dst[i].re = float(std::cos(double(im))) * e;
        dst[i].im = float(std::sin(double(im))) * e;
    }
}

} // namespace

// The tube model and its work arrays.
class CImpedanceTube {
public:
    float s = 0, c = 0, d = 0, x1 = 0, rho = 0;

    // Every parameter a positive finite number: anything else gives no result.
    bool ParametersValid() const {
        for (float v : {s, c, d, x1, rho})
            if (!(v > 0.0f) || !std::isfinite(v)) return false;
        return true;
    }

    // n values of f, Re and Im into out[0..4] (α, Re R, Im R, Re Z, Im Z);
    // false on the first step the library does not complete.
    bool Calculate(const float* f, const float* re, const float* im, int n, const std::array<float*, kOutputs>& out) {
        for (float* o : out)
            if (!o) return false;
        if (n != m_length) {
            m_length = 0;
            if (!m_k.resize(n) || !m_h.resize(n) || !m_a.resize(n) || !m_b.resize(n)) {
                m_k.release(), m_h.release(), m_a.release(), m_b.release();
                return false;
            }
            m_length = n;
        }
        Ipp32fc* k = m_k.get();
        Ipp32fc* h = m_h.get();
        Ipp32fc* a = m_a.get();
        Ipp32fc* b = m_b.get();
        const Ipp32fc minusOne{-1.0f, 0.0f}, one{1.0f, 0.0f};

        if (ippsRealToCplx_32f(re, im, h, n) != ippStsNoErr) return false;
        // k0 = k0' - j k0'', the attenuation k0'' = 0.0194 √f / (c d).
        for (int i = 0; i < n; ++i) {
            k[i].re = f[i] * 6.2831855f / c;
            k[i].im = float(double(float(std::sqrt(double(f[i])))) * -0.0194 / c / d);
        }
        if (ippsMulC_32fc_I(Ipp32fc{0.0f, s}, k, n) != ippStsNoErr) return false;
        ComplexExp(k, a, n, true);    // HI = e^(-j k0 s)
        ComplexExp(k, b, n, false);   // HR = e^(j k0 s)
        // A = (H12 - HI) / (HR - H12)
        if (ippsMulC_32fc_I(minusOne, a, n) != ippStsNoErr) return false;
        if (ippsAdd_32fc_I(h, a, n) != ippStsNoErr) return false;
        if (ippsMulC_32fc_I(minusOne, h, n) != ippStsNoErr) return false;
        if (ippsAdd_32fc_I(h, b, n) != ippStsNoErr) return false;
        if (ippsDiv_32fc_I(b, a, n) != ippStsNoErr) return false;
        // R = A e^(2j k0 x1)
        if (ippsMulC_32fc_I(Ipp32fc{x1 * 2.0f / s, 0.0f}, k, n) != ippStsNoErr) return false;
        ComplexExp(k, b, n, false);
        if (ippsMul_32fc_I(b, a, n) != ippStsNoErr) return false;
        if (ippsCplxToReal_32fc(a, out[1], out[2], n) != ippStsNoErr) return false;
        if (ippsPowerSpectr_32fc(a, out[0], n) != ippStsNoErr) return false;
        if (ippsMulC_32f_I(-1.0f, out[0], n) != ippStsNoErr) return false;
        if (ippsAddC_32f_I(1.0f, out[0], n) != ippStsNoErr) return false;
        // Z = ρc (1 + R) / (1 - R)
        if (ippsAddC_32fc(a, one, b, n) != ippStsNoErr) return false;
        if (ippsMulC_32fc_I(minusOne, a, n) != ippStsNoErr) return false;
        if (ippsAddC_32fc_I(one, a, n) != ippStsNoErr) return false;
        if (ippsDiv_32fc_I(a, b, n) != ippStsNoErr) return false;
        if (ippsMulC_32fc_I(Ipp32fc{rho * c, 0.0f}, b, n) != ippStsNoErr) return false;
        return ippsCplxToReal_32fc(b, out[3], out[4], n) == ippStsNoErr;
    }

private:
    ComplexArray m_k, m_h, m_a, m_b;
    int m_length = 0;
};

class CKuvImpedanceCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    float GetDistance() const { return m_tube.s; }
    void SetDistance(float v) { m_tube.s = v; SetModifiedFlag(); }
    float GetEndMicrDistance() const { return m_tube.x1; }
    void SetEndMicrDistance(float v) { m_tube.x1 = v; SetModifiedFlag(); }
    float GetTubeDiametr() const { return m_tube.d; }
    void SetTubeDiametr(float v) { m_tube.d = v; SetModifiedFlag(); }
    float GetSoundSpeed() const { return m_tube.c; }
    void SetSoundSpeed(float v) { m_tube.c = v; SetModifiedFlag(); }
    float GetAirDensity() const { return m_tube.rho; }
    void SetAirDensity(float v) { m_tube.rho = v; SetModifiedFlag(); }

private:
    void Calculate();
    void SplitOutputNames();

    ArrayInput m_frequencies;
    ArrayInput m_real;
    ArrayInput m_imaginary;
    std::array<float*, kOutputs> m_buffers{};
    std::array<std::int32_t, kOutputs> m_bufferIndex{-1, -1, -1, -1, -1};
    CImpedanceTube m_tube;
    QStringList m_outputNames;
};

const DispatchTable& CKuvImpedanceCtrl::staticDispatchTable() {
    using C = CKuvImpedanceCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvImpedance"), {
        property<&C::GetDistance, &C::SetDistance>(1, "Distance").help("Расстояние между микрофонами, м"),
        property<&C::GetEndMicrDistance, &C::SetEndMicrDistance>(2, "EndMicrDistance")
            .help("Расстояние от образца до дальнего микрофона, м"),
        property<&C::GetTubeDiametr, &C::SetTubeDiametr>(3, "TubeDiametr").help("Диаметр импедансной трубы, м"),
        property<&C::GetSoundSpeed, &C::SetSoundSpeed>(4, "SoundSpeed").help("Скорость звука, м/с"),
        property<&C::GetAirDensity, &C::SetAirDensity>(5, "AirDensity").help("Плотность воздуха, кг/м^3"),
    });
    return t;
}

int CKuvImpedanceCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Расчет импеданса");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        const char* caption;
        const char* description;
        float y;
    };
    static const Pin inputs[] = {
        {"Re H12", "Действительная часть передаточной функции H12", 0.25f},
        {"Im H12", "Мнимая часть передаточной функции H12", 0.5f},
        {"Частота", "Частотный ряд для передаточной функции H12", 0.75f},
    };
    static const Pin outputs[] = {
        {"α", "Коэффициент звукопоглощения α", 1.0f / 6.0f},
        {"Re R", "Действительная часть коэффициента отражения R", 1.0f / 3.0f},
        {"Im R", "Мнимая часть коэффициента отражения R", 0.5f},
        {"Re Z", "Действительная часть акустического импеданса Z", 2.0f / 3.0f},
        {"Im Z", "Мнимая часть акустического импеданса Z", 5.0f / 6.0f},
    };
    std::int32_t number = 1;
    for (const Pin& p : inputs)
        AddContact(number++, QString::fromUtf8(p.caption), QString::fromUtf8(p.description), 0.0f, p.y, CONTACT_INPUT,
                   IN_PARRAY, ARRAY_FLOAT, false, false, true);
    for (const Pin& p : outputs)
        AddContact(number++, QString::fromUtf8(p.caption), QString::fromUtf8(p.description), 1.0f, p.y,
                   CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // The host's buffers; where it lends none, the base's private ones.
    for (int i = 0; i < kOutputs; ++i) m_buffers[std::size_t(i)] = AllocSharedBuffer(&m_bufferIndex[std::size_t(i)]);
    m_tube.s = m_tube.c = m_tube.d = m_tube.x1 = m_tube.rho = 0.0f;
    return 0;
}

std::int32_t CKuvImpedanceCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address data, std::int32_t count, std::int32_t kind) {
    ArrayInput* input = pinNum == 1 ? &m_real : pinNum == 2 ? &m_imaginary : pinNum == 3 ? &m_frequencies : nullptr;
    // Only float arrays are read; another kind changes nothing.
    if (input && kind == ARRAY_FLOAT) {
        try {
            input->receive(data, count);
        } catch (const std::bad_alloc&) {
            input->clear();
        }
        if (!m_real.empty() && !m_imaginary.empty() && !m_frequencies.empty()) Calculate();
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

void CKuvImpedanceCtrl::Calculate() {
    if (!m_tube.ParametersValid()) return;
    // Only as many frequencies as all three arrays hold.
    const std::int32_t n = std::min({m_frequencies.count(), m_real.count(), m_imaginary.count()});
    if (!m_tube.Calculate(m_frequencies.data(), m_real.data(), m_imaginary.data(), n, m_buffers)) return;
    SplitOutputNames();
    for (int i = 0; i < kOutputs; ++i)
        SendRefreshData2(4 + i, i < m_outputNames.size() ? m_outputNames[i] : m_sHelpString,
                         m_buffers[std::size_t(i)], n);
}

void CKuvImpedanceCtrl::SplitOutputNames() {
    m_outputNames.clear();
    if (m_sHelpString.isEmpty()) return;
    for (const QString& piece : (m_sHelpString + QLatin1Char(';')).split(QLatin1Char(';')))
        if (!piece.isEmpty()) m_outputNames.append(piece);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvImpedanceCtrl, "KuvImpedance", "{90CBA5EF-8D78-44C2-B368-6F0A2B8714CD}",
                     "{2757DC2C-9B61-46F1-8051-608A9ED3950A}", "Kuv.Impedance.1", "Расчет импеданса", 1, 0)
