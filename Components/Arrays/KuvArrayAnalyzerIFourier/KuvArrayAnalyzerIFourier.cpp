// Обратное преобразование Фурье: the real signal of 2M values rebuilt from M bins
// (M the largest power of two within both arrays): the spectrum is completed
// conjugate-symmetrically with bin M taken as 0 and transformed back unscaled,
// halved, so that the bins of an N-point forward transform give N/2 times the signal.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <algorithm>
#include <vector>

namespace kuv {

class CKuvArrayAnalyzerIFourierCtrl : public CKuvArrayPairCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // Inputs of this many bins or more are refused (the signal would not fit the buffer).
    static constexpr std::int32_t kLimit = 262144;

    CKuvArrayAnalyzerIFourierCtrl() : CKuvArrayPairCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = pairSpec("Обратное преобразование Фурье", "Обратное преобразование Фурье");
            r.contacts = {
                arrayInputContact(1, "Re(F{ Y })", "Действительные коэффициенты преобразования Фурье", 1.0f / 3.0f),
                arrayInputContact(2, "Im(F{ Y })", "Мнимые коэффициенты преобразования Фурье", 2.0f / 3.0f),
                arrayOutputContact(3, "{ Y }", "Выходной массив", 0.5f)};
            r.resultBuffers = 1;
            return r;
        }();
        return s;
    }

protected:
    void Combine(const float* re, std::int32_t nRe, const float* im, std::int32_t nIm) override {
        const std::int32_t m = std::min(nRe, nIm);
        if (m >= kLimit) return;
        int order = 0;
        while ((std::int32_t(2) << order) <= m) ++order;
        const std::int32_t half = std::int32_t(1) << order;   // M
        const std::int32_t size = 2 * half;                      // N
        m_work.assign(std::size_t(size), Ipp32fc{0.0f, 0.0f});
        m_work[0] = {re[0], 0.0f};
        for (std::int32_t k = 1; k < half; ++k) {
            m_work[std::size_t(k)] = {re[k], im[k]};
            m_work[std::size_t(size - k)] = {re[k], -im[k]};
        }
        IppsFFTSpec_C_32fc* fft = nullptr;
        if (ippsFFTInitAlloc_C_32fc(&fft, order + 1, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone) < 0) return;
        const IppStatus status = ippsFFTInv_CToC_32fc_I(m_work.data(), fft, nullptr);
        ippsFFTFree_C_32fc(fft);
        if (status < 0) return;
        float* y = results(0);
        ippsCplxToReal_32fc(m_work.data(), y, nullptr, size);
        ippsMulC_32f_I(0.5f, y, size);
        SendResult(3, y, size);
    }

private:
    std::vector<Ipp32fc> m_work;
};

const DispatchTable& CKuvArrayAnalyzerIFourierCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerIFourier"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerIFourierCtrl, "KuvArrayAnalyzerIFourier",
                 "{65ECF3D2-A22B-4BA2-8C26-1D70CA526FAC}", "{C25FC4FE-F967-46C7-91CC-1D215210E8CA}",
                 "Kuv.ArrayAnalyzerIFourier.1", "Обратное преобразование Фурье")
