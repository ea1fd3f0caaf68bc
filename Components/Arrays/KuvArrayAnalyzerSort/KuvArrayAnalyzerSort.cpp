// Сортировка массива: a sorted copy, descending or ascending; NaN elements go last.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

#include <algorithm>
#include <cmath>

namespace kuv {

// Sorts a copy of the arriving array through the Transform hook, in the direction chosen by the
// SortType property. The output has as many elements as the input, since NaN elements are moved to
// the end and not dropped.
class CKuvArrayAnalyzerCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    // The second choice, index 1, is ascending; Transform treats every other index as descending.
    static constexpr const char* kSortTypeHelp = "Тип сортировки:По убыванию;По возрастанию;";

    CKuvArrayAnalyzerCtrl() : CKuvArrayMapCtrl(blockSpec()) { addChoice(m_sortType); }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = elementwiseSpec("Обработчик массивов (массив->массив)", {.keepsInputs = false});
            r.caption = "Сортировка массива";
            return r;
        }();
        return s;
    }

    QString GetSortType() const { return m_sortType.text(); }
    void SetSortType(const QString& text) { m_sortType.select(text); SetModifiedFlag(); }

protected:
    // With {2, NaN, 5, 1} ascending gives {1, 2, 5, NaN} and descending {5, 2, 1, NaN}. A plain a
    // < b would make NaN equivalent to every number, which breaks the ordering std::sort requires
    // and makes its behaviour undefined.
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        // std::sort works in place, so the copy keeps the input unchanged.
        ippsCopy_32f(x, y, n);
        // A strict order also with NaN elements (they compare with nothing).
        if (m_sortType.index() == 1)
            std::sort(y, y + n, [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
        else
            std::sort(y, y + n, [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a > b); });
        return n;
    }

private:
    ChoiceProperty m_sortType{kSortTypeHelp};
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {
        property<&C::GetSortType, &C::SetSortType>(1, "SortType").help(QString::fromUtf8(kSortTypeHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerSort", "{AFA39975-5FE2-471C-B033-265A5F96421D}",
                 "{46D37361-C4E6-41F8-B403-FF67217DA362}", "Kuv.ArrayAnalyzerSort.1", "Сортировка массива")
