// Минимальное значение массива: the smallest element of the array, or the index of its first occurrence.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

namespace kuv {

class CKuvArrayAnalyzerMinCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr const char* kTypeHelp =
        "Вариант искомой величины при поиске минимума в массиве:Значение;Индекс в массиве;";

    CKuvArrayAnalyzerMinCtrl() : CKuvArrayReductionCtrl(blockSpec()) { addChoice(m_type); }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = reductionSpec("Минимальное значение массива");
        return s;
    }

    QString GetMinType() const { return m_type.text(); }
    void SetMinType(const QString& text) {
        m_type.select(text);
        RecalculateWhenRunning();
        SetModifiedFlag();
    }

protected:
    bool Reduce(const float* x, std::int32_t n, float& result) override {
        int index = 0;
        if (ippsMinIndx_32f(x, n, &result, &index) < 0) return false;
        if (m_type.index() == 1) result = float(index);
        return true;
    }

private:
    ChoiceProperty m_type{kTypeHelp};
};

const DispatchTable& CKuvArrayAnalyzerMinCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerMinCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerMin"), {
        property<&C::GetMinType, &C::SetMinType>(1, "MinType").help(QString::fromUtf8(kTypeHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerMinCtrl, "KuvArrayAnalyzerMin", "{752B7878-585A-4CFF-B0DA-CD8F2C2BD847}",
                 "{6E8B89AF-4A4C-45CD-8AB1-A3302C7166DE}", "Kuv.ArrayAnalyzerCtrlMin.1",
                 "Минимальное значение массива")
