// Взятие модуля: the absolute value of every element.
#include <ArrayBlocks.h>
#include <KuvIpp.h>

namespace kuv {

class CKuvArrayAnalyzerAbsCtrl : public CKuvArrayMapCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerAbsCtrl() : CKuvArrayMapCtrl(blockSpec()) {}

    // The function-local static is built on first use and then shared, so it is ready when the
    // constructor hands it to the base.
    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r = elementwiseSpec("Взятие модуля", {.keepsInputs = false});
            // Index 1 is the second entry of the list made by elementwiseSpec, so this line
            // depends on the order used there.
            r.contacts[1].name = "Модуль{ Y }";
            r.forgetOnRunMode = false;
            return r;
        }();
        return s;
    }

protected:
    // Returns n because the length does not change; -2, 0, 3 becomes 2, 0, 3.
    std::int32_t Transform(const float* x, std::int32_t n, float* y) override {
        ippsAbs_32f(x, y, n);
        return n;
    }
};

const DispatchTable& CKuvArrayAnalyzerAbsCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerAbs"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerAbsCtrl, "KuvArrayAnalyzerAbs", "{6F3C2AE9-F958-4BF9-8E64-BA514B81B732}",
                 "{DCDF9EB6-1E14-48B8-8A8C-1636D73F6E08}", "Kuv.ArrayAnalyzerCtrlAbs.1", "Взятие модуля")
