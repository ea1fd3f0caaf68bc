// Огибающая: the magnitude of the analytic signal, |hilbert(x, N)| for the first n
// samples, N the smallest power of two above n.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <vector>

namespace kuv {

class CKuvArrayAnalyzerEnvelopeCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // Inputs of this many elements or more are refused (their transforms would not fit the buffer).
    static constexpr std::int32_t kLimit = 262144;

    CKuvArrayAnalyzerEnvelopeCtrl() : CKuvArrayMapCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = elementwiseSpec("Огибающая", {.keepsInputs = false, .minimumCount = 11});
            r.contacts = {arrayInputContact(1, "{ Y }", "Массив", 0.5f, true),
                          arrayOutputContact(2, "{ Y }", "Выходной массив", 0.5f)};
            return r;
        }();
        return s;
    }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        if (n >= kLimit) return -1;
        int order = 0;
        while ((std::int32_t(1) << order) <= n) ++order;
        const std::int32_t size = std::int32_t(1) << order;
        m_signal.assign(std::size_t(size), Ipp32fc{0.0f, 0.0f});
        m_spectrum.resize(std::size_t(size));
        ippsRealToCplx_32f(x, nullptr, m_signal.data(), n);
        IppsFFTSpec_C_32fc* fft = nullptr;
        if (ippsFFTInitAlloc_C_32fc(&fft, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone) < 0) return -1;
        IppStatus status = ippsFFTFwd_CToC_32fc(m_signal.data(), m_spectrum.data(), fft, nullptr);
        if (status >= 0) {
            // The analytic signal's spectrum: DC and N/2 once, positive bins twice, negative ones none.
            const std::int32_t half = size / 2;
            for (std::int32_t k = 1; k < half; ++k) {
                m_spectrum[std::size_t(k)].re *= 2.0f;
                m_spectrum[std::size_t(k)].im *= 2.0f;
            }
            for (std::int32_t k = half + 1; k < size; ++k) m_spectrum[std::size_t(k)] = {0.0f, 0.0f};
            status = ippsFFTInv_CToC_32fc(m_spectrum.data(), m_signal.data(), fft, nullptr);
        }
        ippsFFTFree_C_32fc(fft);
        if (status < 0) return -1;
        ippsPowerSpectr_32fc(m_signal.data(), y, n);
        ippsSqrt_32f_I(y, n);
        return n;
    }

private:
    std::vector<Ipp32fc> m_signal, m_spectrum;
};

const DispatchTable& CKuvArrayAnalyzerEnvelopeCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerEnvelope"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerEnvelopeCtrl, "KuvArrayAnalyzerEnvelope",
                 "{BE33A252-9A9A-47F7-817C-CAC78DBDDB06}", "{E35A95B2-4CB9-4004-B15F-5213932E54C4}",
                 "Kuv.ArrayAnalyzerEnvelope.1", "Огибающая")
