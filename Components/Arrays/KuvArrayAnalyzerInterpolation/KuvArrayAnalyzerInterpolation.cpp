// Интерполяция: the function tabulated by X1 (contact 1) and Y1 (contact 2),
// resampled at the points X2 (contact 3), as Y2 on contact 4 whenever one of the
// three arrives and all are there. Linear, linear on logarithmic scales or
// natural cubic spline.
//
// Every call into the control runs on its window's thread (the platform brings
// calls from other threads there), so the arriving arrays are handled one after
// another without a lock of the block's own.
#include "Interpolation.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>

#include <memory>

namespace kuv {

class CKuvArrayAnalyzerInterpolationCtrl : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr const char* kTypeHelp = "Тип интерполяции:Линейная;Линейная (лог.);Сплайн;";

    CKuvArrayAnalyzerInterpolationCtrl() : CKuvArrayBlock(blockSpec(), 3) {
        addChoice(m_type);
        useMethod(MethodLinear);
    }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Интерполяция";
            r.version = 0x10000;
            ArrayContactSpec y2 = arrayOutputContact(4, "{ Y2 }", "Выходной массив Y2", 0.5f);
            y2.flag1 = y2.flag2 = false;
            r.contacts = {arrayInputContact(1, "{ X1 }", "Входной массив X1", 0.25f),
                          arrayInputContact(2, "{ Y1 }", "Входной массив Y1", 0.5f),
                          arrayInputContact(3, "{ X2 }", "Входной массив X2", 0.75f), y2};
            r.resultBuffers = 1;
            r.forgetOnRunMode = true;
            return r;
        }();
        return s;
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        if (KeepArriving(pinNum, data, count, kind)) Calculate();
        NoticeArray(pinNum, data, count, kind);
        return 0;
    }

    QString GetType() { return m_type.text(); }
    void SetType(const QString& text) {
        m_type.select(text);
        useMethod(method());
        SetModifiedFlag();
    }

protected:
    void Calculate() override {
        const ArrayInput& x1 = input(0);
        const ArrayInput& y1 = input(1);
        const ArrayInput& x2 = input(2);
        float* y2 = results(0);
        // X1 and Y1 may differ in length: the points are the pairs both have.
        const std::int32_t n1 = std::min(x1.count(), y1.count());
        if (!y2 || n1 <= 0 || x2.empty() || !m_interpolator) return;
        // An interpolator that cannot work (a spline of one point) sends nothing.
        if (!m_interpolator->Interpolate(x1.data(), y1.data(), n1, x2.data(), y2, x2.count())) return;
        SendResult(4, y2, x2.count());
    }

private:
    // The method code of the choice: the list reads linear, logarithmic, spline.
    std::int32_t method() const {
        static constexpr std::int32_t codes[] = {MethodLinear, MethodLogarithm, MethodSpline};
        const int i = m_type.index();
        return i >= 0 && i < 3 ? codes[i] : MethodLinear;
    }
    // The interpolator of a method; the others go.
    void useMethod(std::int32_t code) {
        if (!m_interpolator || m_interpolator->method() != code) {
            if (code == MethodSpline) m_interpolator = std::make_unique<CSplineInterpolation<float>>();
            else if (code == MethodLogarithm) m_interpolator = std::make_unique<CLogarithmInterpolation<float>>();
            else m_interpolator = std::make_unique<CLinearInterpolation<float>>();
        }
        m_interpolator->SetMethod(code);
    }

    ChoiceProperty m_type{kTypeHelp, 0};
    std::unique_ptr<CCustomInterpolation<float>> m_interpolator;
};

const DispatchTable& CKuvArrayAnalyzerInterpolationCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerInterpolationCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(),
                                 QStringLiteral("_DKuvArrayAnalyzerInterpolation"), {
        property<&C::GetType, &C::SetType>(1, "Type").help(QString::fromUtf8(kTypeHelp)),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerInterpolationCtrl, "KuvArrayAnalyzerInterpolation",
                 "{87DAD9B0-5EDE-4803-A16E-6AFA1CAED81D}", "{142A1997-6BEA-40DB-BD41-E7DA1DA73BAB}",
                 "Kuv.ArrayAnalyzerInterpolation.1", "Интерполяция")
