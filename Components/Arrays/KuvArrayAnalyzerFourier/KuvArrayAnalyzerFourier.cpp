// Преобразование Фурье: the unscaled forward transform of the array padded with
// zeros to the next power of two N; bins 0 .. N/2 - 1 go out as real and imaginary parts.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <vector>

namespace kuv {

class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // Inputs of this many elements or more are refused (their transforms would not fit the buffers).
    static constexpr std::int32_t kLimit = 262144;

    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = elementwiseSpec("Преобразование Фурье", {.keepsInputs = false, .minimumCount = 2});
            r.contacts = {arrayInputContact(1, "{ Y }", "Входной массив", 0.5f),
                          arrayOutputContact(2, "Re(F{ Y })", "Действительные коэффициенты преобразования Фурье",
                                             1.0f / 3.0f),
                          arrayOutputContact(3, "Im(F{ Y })", "Мнимые коэффициенты преобразования Фурье", 2.0f / 3.0f)};
            // One buffer takes the real parts and the other the imaginary parts.
            r.resultBuffers = 2;
            return r;
        }();
        return s;
    }

protected:
    // This override only reports failure, as the result needs two output arrays; the work is done
    // in CalculateOn.
    std::int32_t Transform(const float*, std::int32_t, float*) override { return -1; }

    void CalculateOn(const float* x, std::int32_t n) override {
        // A missing, too short or too long input ends here and nothing is sent.
        if (!x || n < spec().minimumCount || n >= kLimit) return;
        // Finds the smallest power of two that is not below n: 1000 elements give order 10 and
        // size 1024, and 1024 elements stay at 1024.
        int order = 0;
        while ((std::int32_t(1) << order) < n) ++order;
        const std::int32_t size = std::int32_t(1) << order;
        // assign overwrites the whole vector, so the tail beyond n is zero padding and not values
        // of an earlier array.
        m_re.assign(std::size_t(size), 0.0f);
        // The input is real, so its imaginary part is zero throughout.
        m_im.assign(std::size_t(size), 0.0f);
        ippsCopy_32f(x, m_re.data(), n);
        IppsFFTSpec_C_32f* fft = nullptr;
        // This flag scales only the inverse transform, so the forward one stays a plain sum: four
        // ones give 4 in bin 0.
        if (ippsFFTInitAlloc_C_32f(&fft, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone) < 0) return;
        const IppStatus status = ippsFFTFwd_CToC_32f(m_re.data(), m_im.data(), results(0), results(1), fft, nullptr);
        // The specification is released before the status is checked, so a failed transform does
        // not leak it.
        ippsFFTFree_C_32f(fft);
        if (status < 0) return;
        // For real input the upper half mirrors the lower one, so half the bins suffice; 1000
        // elements send 512 values on each contact.
        SendResult(2, results(0), size / 2);
        SendResult(3, results(1), size / 2);
    }

private:
    std::vector<float> m_re, m_im;
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerFourier", "{C5507E85-E5AB-4CF5-AC89-6F2BD357741F}",
                 "{A98BAB05-B984-425A-AE16-9D0445CAB4E4}", "Kuv.ArrayAnalyzerFourier.1", "Преобразование Фурье")
