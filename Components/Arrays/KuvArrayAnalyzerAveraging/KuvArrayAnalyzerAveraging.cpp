// Усреднение массива: the element-wise mean of the arrays received on contact 1
// since the last reset, sent on contact 3 with the number of arrays on contact
// 4 after every array. Each element is the mean of the arrays that reached it.
#include "RunningMean.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>

namespace kuv {

class CKuvArrayAnalyzerAveragingCtrl : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    CKuvArrayAnalyzerAveragingCtrl() : CKuvArrayBlock(blockSpec(), 0) {}

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Усреднение массива";
            r.version = 0x10000;
            // The reset contact starts as an array input description and is then retyped to a
            // boolean input carrying a long, which RefreshData handles.
            ArrayContactSpec reset = arrayInputContact(2, "Сброс", "Сброс усреднения", 2.0f / 3.0f);
            reset.contactType = IN_BOOL;
            reset.valueKind = VALUE_LONG;
            r.contacts = {arrayInputContact(1, "{ Y }", "Входной массив для усреднения", 1.0f / 3.0f), reset,
                          arrayOutputContact(3, "Aver{ Y }", "Выходной усредненный массив", 1.0f / 3.0f),
                          floatOutputContact(4, "Число", "Количество по которому выполнено усреднение", 2.0f / 3.0f)};
            // The single result buffer is where the running mean itself lives; OnBlockCreated
            // attaches it.
            r.resultBuffers = 1;
            return r;
        }();
        return s;
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        const std::int32_t m = boundedCount(data, count);
        // The mean pointer is null until attach has run, and add writes through it unchecked, so
        // the test must come first. Empty arrays and string arrays are neither counted nor sent.
        if (pinNum == 1 && kind != ARRAY_STRING && m > 0 && m_mean.mean()) {
            m_mean.add(data.as<const float>(), m);
            // Only as many elements go out as just arrived. After 2, 4, 6 and then 4, 8 the output
            // is 3, 6, while the third mean stays 6 in the buffer for a later longer array.
            SendResult(3, m_mean.mean(), m);
            SendFloat(4, float(m_mean.arrays()));
        }
        // Reached for every contact and also for arrays refused above.
        NoticeArray(pinNum, data, count, kind);
        return 0;
    }

    // The integer 1 on contact 2 starts a new mean; the float 1.0 does not.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // The word is compared as a raw integer; 1.0f has the bits 0x3F800000 and so does not
        // match.
        if (pinNum == 2 && parametr == 1) {
            m_mean.reset();
            // The zero count is reported at once, but no averaged array is sent until the next
            // input.
            SendFloat(4, 0.0f);
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    // The base handles the message first and its result is returned; the mean is then cleared
    // whatever the parameters say.
    LRESULT OnRunMode(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = CKuvArrayBlock::OnRunMode(wParam, lParam);
        m_mean.reset();
        return r;
    }

protected:
    // The mean keeps this pointer and does not copy the buffer, so the buffer must stay in place
    // while arrays arrive.
    void OnBlockCreated() override { m_mean.attach(results(0), KUV_MAX_ARRAY); }
    // Averaging happens as arrays arrive in RefreshData2, which leaves nothing to recompute here.
    void Calculate() override {}

private:
    RunningMean m_mean;
};

const DispatchTable& CKuvArrayAnalyzerAveragingCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(),
                                 QStringLiteral("_DKuvArrayAnalyzerAveraging"), {});
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerAveragingCtrl, "KuvArrayAnalyzerAveraging",
                 "{F7B5EF9F-7CBE-41EF-9A66-3AD61AE9861A}", "{71723515-DB3F-48F7-9C07-FDAA87BC6D99}",
                 "Kuv.ArrayAnalyzerAveraging.1", "Усреднение массива")
