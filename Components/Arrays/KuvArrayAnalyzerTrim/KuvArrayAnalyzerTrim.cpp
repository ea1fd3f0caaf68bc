// Сокращение массива: the array without CutSize elements on the right or on the left.
// The part goes out as a copy in the block's own buffer.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <algorithm>

namespace kuv {

class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr const char* kCutTypeHelp = "Вариант сокращения массива:Справа;Слева;";

    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()) { addChoice(m_cutType); }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = elementwiseSpec("Сокращение массива", {.persistFrom = 0});
        return s;
    }

    QString GetCutType() const { return m_cutType.text(); }
    void SetCutType(const QString& text) { m_cutType.select(text); RecalculateWhenRunning(); SetModifiedFlag(); }
    std::int32_t GetCutSize() const { return m_cutSize; }
    void SetCutSize(std::int32_t v) { m_cutSize = std::max(v, 0); RecalculateWhenRunning(); SetModifiedFlag(); }
    // An element of the part sent last, the index kept inside that part; 0 when none was sent.
    float GetValueFromIndex(std::int32_t index) const {
        if (m_sent <= 0) return 0.0f;
        return results(0)[std::clamp(index, 0, m_sent - 1)];
    }

protected:
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        if (m_cutSize > n) return -1;
        const std::int32_t kept = n - m_cutSize;
        ippsCopy_32f(m_cutType.index() == 1 ? x + m_cutSize : x, y, kept);
        m_sent = kept;
        return kept;
    }

private:
    ChoiceProperty m_cutType{kCutTypeHelp};
    std::int32_t m_cutSize = 0;
    std::int32_t m_sent = 0;
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {
        property<&C::GetCutType, &C::SetCutType>(1, "CutType").help(QString::fromUtf8(kCutTypeHelp)),
        property<&C::GetCutSize, &C::SetCutSize>(2, "CutSize")
            .help("Размер сокращения массива")
            .persist("Размер сокращения массива", Variant(std::int32_t(0))),
        method<&C::GetValueFromIndex>(3, "GetValueFromIndex").params({"index"}),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerTrim", "{03635301-4861-4B6A-AABA-9E22286F38E7}",
                 "{814C3266-D7C1-4CA2-9C75-84093BCC541D}", "Kuv.ArrayAnalyzerTrim.1", "Сокращение массива")
