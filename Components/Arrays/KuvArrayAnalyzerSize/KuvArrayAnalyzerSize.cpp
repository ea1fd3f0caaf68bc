// Размер массива (числовой): the count of the arriving array, of any kind.
#include <ArrayBlocks.h>

namespace kuv {

// Sends the element count of an array as a float, straight from the arrival call and without
// keeping the elements. Reduce gives the same answer from a count alone, for a calculation started
// by the base block.
class CKuvArrayAnalyzerSizeCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerSizeCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            // With a minimum of 0 an empty array is a valid input, whose size is 0.
            ArrayBlockSpec r = reductionSpec("Размер массива", {.minimumCount = 0});
            r.caption = "Размер массива (числовой)";
            return r;
        }();
        return s;
    }

    // Counts only: the elements are not read, so nothing is copied.
    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        // A float holds whole numbers exactly up to 16777216; larger counts may be rounded.
        if (pinNum == 1) SendFloat(outputContact(), float(boundedCount(data, count)));
        // Runs for every contact number, and after the size has been sent.
        NoticeArray(pinNum, data, count, kind);
        return 0;
    }

protected:
    bool Reduce(const float*, std::int32_t n, float& result) override {
        result = float(n);
        return true;
    }
};

const DispatchTable& CKuvArrayAnalyzerSizeCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerSize"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerSizeCtrl, "KuvArrayAnalyzerSize", "{13081577-4B75-44C7-8FE7-A0FFC0FC1565}",
                 "{00D31B39-E115-4544-A4FF-0707293B5CAA}", "Kuv.ArrayAnalyzerCtrlSize.1", "Размер массива")
