// Индекс превышения массива: the index of the first element at or above the reference level (-1 when none).
#include <ArrayBlocks.h>

namespace kuv {

class CKuvArrayAnalyzerUpindexCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerUpindexCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = reductionSpec("Индекс превышения массива");
        return s;
    }

    float GetReperLev() const { return m_level; }
    void SetReperLev(float v) {
        m_level = v;
        RecalculateWhenRunning();
        SetModifiedFlag();
    }

protected:
    bool Reduce(const float* x, std::int32_t n, float& result) override {
        result = -1.0f;
        for (std::int32_t i = 0; i < n; ++i)
            if (x[i] >= m_level) {   // never true for a NaN
                result = float(i);
                break;
            }
        return true;
    }

private:
    float m_level = 0;
};

const DispatchTable& CKuvArrayAnalyzerUpindexCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerUpindexCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerUpindex"), {
        property<&C::GetReperLev, &C::SetReperLev>(1, "ReperLev")
            .help("Уровень реперной линии при поиске индекса превышения")
            .persist("Уровень реперной линии", Variant(0.0f)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerUpindexCtrl, "KuvArrayAnalyzerUpindex",
                 "{D2C8AD7F-F292-4CD1-BEDB-266A39022398}", "{773351C6-3AF1-47A3-AFCE-D6E3E3CB732A}",
                 "Kuv.ArrayAnalyzerCtrlUpindex.1", "Индекс превышения массива")
