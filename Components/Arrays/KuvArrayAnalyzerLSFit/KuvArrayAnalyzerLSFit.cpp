// Метод наименьших квадратов: fits y = f(x; K, B) to the Y array (contact 1)
// and the X array (contact 2) of equal length; sends the fitted values
// (contact 3), a copy of X (contact 4), K (contact 5) and B (contact 6).
#include "LeastSquares.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>

#include <algorithm>

namespace kuv {

// An arriving array is kept by RefreshData2, which notes its sent length and starts Calculate;
// that goes on only when both arrays are present and their sent lengths agree. The chosen
// dependency goes to lsfit::fit by its list index, and the four results leave in contact order.
// Choosing another type refits the kept arrays through RecalculateWhenRunning.
class CKuvArrayAnalyzerLSFitCtrl : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    // The entries stand in the order of lsfit::Dependency, because the index of the choice is
    // passed to fit unchanged; a reordered list would select the wrong formula.
    static constexpr const char* kTypeHelp =
        "Зависимость:Линейная;Степенная;Показательная;Дробно-линейная;Дробно-рациональная;Логарифмическая;"
        "Гиперболическая;";

    CKuvArrayAnalyzerLSFitCtrl() : CKuvArrayBlock(blockSpec(), 2) { addChoice(m_type); }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Метод наименьших квадратов";
            r.version = 0x10000;
            r.contacts = {arrayInputContact(1, "{ Y }", "Массив Y", 1.0f / 3.0f, true),
                          arrayInputContact(2, "{ Х }", "Массив X", 2.0f / 3.0f, true),   // Cyrillic Х
                          arrayOutputContact(3, "{ Y }", "Выходной массив", 0.2f),
                          arrayOutputContact(4, "{ X }", "Размерность массива", 0.4f),
                          floatOutputContact(5, "K", "Коэффициент K результирующей формулы", 0.6f),
                          floatOutputContact(6, "B", "Коэффициент B результирующей формулы", 0.8f)};
            r.resultBuffers = 2;
            r.forgetOnRunMode = true;
            return r;
        }();
        return s;
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        // Either contact starts a fit. When arrays of one constant length keep coming in turn, a
        // new Y is therefore fitted against the previous X first, and again once its own X
        // arrives.
        if (KeepArriving(pinNum, data, count, kind)) {
            // Must precede Calculate, which compares the two lengths; pinNum is 1 or 2 here,
            // giving index 0 or 1.
            m_sentCount[pinNum - 1] = count;
            Calculate();
        }
        NoticeArray(pinNum, data, count, kind);
        return 0;
    }

    QString GetType() { return m_type.text(); }
    void SetType(const QString& text) {
        m_type.select(text);
        SetModifiedFlag();
        RecalculateWhenRunning();
    }

protected:
    void OnBlockCreated() override { m_type.setIndex(lsfit::Linear); }

    void Calculate() override {
        const ArrayInput& y = input(0);
        const ArrayInput& x = input(1);
        float* fitted = results(0);
        float* abscissae = results(1);
        // Equal counts as sent (arrays over KUV_MAX_ARRAY are kept cut to it).
        if (!fitted || !abscissae || x.empty() || y.empty() || m_sentCount[0] != m_sentCount[1]) return;
        const std::int32_t n = x.count();
        // For the linear type, X = 1, 2, 3 with Y = 3, 5, 7 gives K = 2, B = 1 and fitted values
        // equal to Y.
        const lsfit::Coefficients kb = lsfit::fit(m_type.index(), x.data(), y.data(), n, fitted);
        std::copy(x.data(), x.data() + n, abscissae);
        SendResult(3, fitted, n);
        SendResult(4, abscissae, n);
        SendFloat(5, kb.k);
        SendFloat(6, kb.b);
    }

private:
    ChoiceProperty m_type{kTypeHelp, lsfit::Linear};
    // Lengths as sent, before any cut: two arrays of different lengths above KUV_MAX_ARRAY are
    // kept equally long, yet still count as unequal and are not fitted.
    std::int32_t m_sentCount[2] = {0, 0};
};

const DispatchTable& CKuvArrayAnalyzerLSFitCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerLSFitCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerLSFit"), {
        property<&C::GetType, &C::SetType>(1, "Type").help(QString::fromUtf8(kTypeHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerLSFitCtrl, "KuvArrayAnalyzerLSFit", "{1E291FCE-629A-4468-9681-FCAEDB6263B7}",
                 "{30CE9ECB-AE2F-4538-A5D5-8A7C1218DA1B}", "Kuv.ArrayAnalyzerLSFit.1",
                 "Метод наименьших квадратов")
