// Размер массива (строковый): the count of the arriving string array.
#include <ArrayBlocks.h>

namespace kuv {

// Sends the element count of a string array as a float, straight from the arrival call and without
// reading the strings. The block description is that of a numeric reduction with its input contact
// changed to strings.
class CKuvArrayAnalyzerStrSizeCtrl : public CKuvArrayReductionCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerStrSizeCtrl() : CKuvArrayReductionCtrl(blockSpec()) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            // A minimum of 0 makes an empty array a valid input of size 0.
            ArrayBlockSpec r = reductionSpec("Размер массива", {.minimumCount = 0});
            r.caption = "Размер массива (строковый)";
            r.version = 0x10000;
            // Contact type and value kind both have to name a string array; contacts[0] is the
            // input, which arrives as contact number 1.
            r.contacts[0].contactType = IN_PARRAY_STRING;
            r.contacts[0].valueKind = ARRAY_STRING;
            // Goes with RefreshData2 below, which makes no NoticeArray call.
            r.arrayNotice = false;
            return r;
        }();
        return s;
    }

    // Counts only: the strings are not read, so nothing is copied.
    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t) override {
        if (pinNum == 1) SendFloat(outputContact(), float(boundedCount(data, count)));
        return 0;
    }

protected:
    // Needs only the count, so the element pointer is left unnamed and unread.
    bool Reduce(const float*, std::int32_t n, float& result) override {
        result = float(n);
        return true;
    }
};

const DispatchTable& CKuvArrayAnalyzerStrSizeCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerStrSize"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerStrSizeCtrl, "KuvArrayAnalyzerStrSize",
                 "{57E84ACB-8834-4986-9FD3-B0A9ABD352B4}", "{D25C9279-9DD7-4B31-94BD-A67C65E39015}",
                 "Kuv.ArrayAnalyzerStrSize.1", "Размер массива")
