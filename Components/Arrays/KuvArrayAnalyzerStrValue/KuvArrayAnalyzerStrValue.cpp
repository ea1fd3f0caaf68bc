// Значение элемента массива (строковый): the string at an index of a string array,
// sent as a text record; an index outside the array sends the previous text again.
#include <ArrayBlocks.h>

#include <kuv/numbers.h>

namespace kuv {

// Picks one string out of a kept string array and sends it on contact 3. The array arrives through
// RefreshData2 and the index through RefreshData or the IndexOfValue property; all three paths end
// in Calculate, which reads the shared m_array and m_index.
class CKuvArrayAnalyzerStrValueCtrl : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    // The record is built once around the address of m_result; Calculate then changes only the
    // string and sends the same record.
    CKuvArrayAnalyzerStrValueCtrl() : CKuvArrayBlock(blockSpec(), 0) {
        m_record = ValueRecord::text(&m_result);
    }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Значение элемента массива";
            r.caption = "Значение элемента массива (строковый)";
            r.version = 0x10000;
            r.arrayNotice = false;
            ArrayContactSpec array = arrayInputContact(1, "{ Y }", "Входной массив", 1.0f / 3.0f, true);
            array.contactType = IN_PARRAY_STRING;
            array.valueKind = ARRAY_STRING;
            ArrayContactSpec index = arrayInputContact(2, "Индекс", "Индекс требуемого элемента", 2.0f / 3.0f, true);
            index.contactType = IN_SIGNAL;
            index.valueKind = VALUE_LONG;
            // Starts as a float output and is turned into a text output by the two assignments
            // that follow.
            ArrayContactSpec text = floatOutputContact(3, "Число(Yn)", "Выходное значение", 0.5f);
            text.contactType = OUT_STRING;
            text.valueKind = VALUE_TEXT;
            r.contacts = {array, index, text};
            return r;
        }();
        return s;
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        if (pinNum == 1) {
            // The array has to be stored first, because Calculate reads it from m_array.
            m_array.receive(data, count, kind);
            Calculate();
        }
        return 0;
    }

    // Contact 2: the index, the word read as a float and truncated; sends only for an index inside the array.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 2) {
            // The 32-bit word is reinterpreted as a float, not converted: the bits of 2.9 give
            // index 2, and those of -0.5 give 0. An index outside the array is still stored and
            // applies to the next array that arrives.
            m_index = x86Trunc(double(bitsFloat(parametr)));
            if (inside()) Calculate();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    float GetIndexOfValue() const { return float(m_index); }
    // Unlike contact 2, this calculates for any index, so one outside a non-empty array sends the
    // previous text again.
    void SetIndexOfValue(float v) {
        m_index = x86Trunc(double(v));
        Calculate();
        SetModifiedFlag();
    }

protected:
    bool inside() const { return m_index >= 0 && m_index < m_array.count(); }
    // With {"a", "b", "c"} and index 1 the text "b" is sent; setting the property to 7 sends "b"
    // once more. An empty array sends nothing, and until an index has first been inside an array
    // the text is an empty string.
    void Calculate() override {
        if (m_array.empty()) return;
        if (inside()) m_result = m_array[m_index];
        SendRefreshDataU(3, m_sHelpString, &m_record);
    }

private:
    StringArrayInput m_array;
    std::int32_t m_index = 0;
    QString m_result;
    ValueRecord m_record;
};

const DispatchTable& CKuvArrayAnalyzerStrValueCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerStrValueCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzerStrValue"), {
        property<&C::GetIndexOfValue, &C::SetIndexOfValue>(1, "IndexOfValue")
            .help("Индекс требуемого элемента массива")
            .persist("Индекс требуемого элемента", Variant(std::int32_t(0))),
    });
    return t;
}

} // namespace kuv

KUV_ARRAY_MODULE(kuv::CKuvArrayAnalyzerStrValueCtrl, "KuvArrayAnalyzerStrValue",
                 "{63ED1EB3-BEE6-463D-BAED-544E3B5CF468}", "{B325E682-BAB4-43D1-ACDB-F18C25CC05F7}",
                 "Kuv.ArrayAnalyzerStrValue.1", "Значение элемента массива")
