// Медианный фильтр: a running median over WindowLen elements (the signal library
// repeats the first and last element beyond the ends; an even window is reduced by one).
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <algorithm>

namespace kuv {

class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = elementwiseSpec("Медианный фильтр", {.persistFrom = 0});
        return s;
    }

    std::int32_t GetWindowLen() const { return m_window; }
    void SetWindowLen(std::int32_t v) {
        m_window = std::clamp(v, 0, KUV_MAX_ARRAY);
        RecalculateWhenRunning();
        SetModifiedFlag();
    }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        if (m_window >= n) return -1;
        ippsCopy_32f(x, y, n);
        ippsFilterMedian_32f_I(y, n, m_window);   // a size the library refuses leaves the copy as it is
        return n;
    }

private:
    std::int32_t m_window = 3;
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {
        property<&C::GetWindowLen, &C::SetWindowLen>(1, "WindowLen")
            .help("Ширина окна медианного фильтра")
            .persist("Размер окна медианного фильтра", Variant(std::int32_t(3))),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerMedian", "{4A7B4A1D-811C-4118-8AA4-2E4853B59027}",
                 "{012422BF-A4D6-4A3E-B13A-93C3AB523273}", "Kuv.ArrayAnalyzerMedian.1", "Медианный фильтр")
