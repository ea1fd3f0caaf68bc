// Матрица: a table of values kept as text (rows of tab-separated cells), edited
// in a grid dialog; one row or one column of it, chosen by number, goes out as a
// float array on contact 2.
#include "MatrixText.h"
#include "TableDlg.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <algorithm>

namespace kuv {

using matrix::MatrixText;

// The matrix is held as text and parsed at each calculation, so there is no parsed copy to keep in
// step. The contact and the Number property both set m_nNumber and lead to Calculate, which sends
// one line of the matrix.
class CKuvMatrixCtrl final : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    CKuvMatrixCtrl() : CKuvArrayBlock(blockSpec(), 0) { addChoice(m_outType); }

    static const ArrayBlockSpec& blockSpec() {
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Матрица";
            ArrayContactSpec number = arrayInputContact(1, "Номер", "Номер выдаваемых строки/столбца", 0.5f, true);
            number.contactType = IN_SIGNAL;
            number.valueKind = VALUE_FLOAT;
            ArrayContactSpec data = arrayOutputContact(2, "{Данные}", "Выходной массив данных", 0.5f);
            data.valueKind = VALUE_LONG;
            data.flag2 = false;
            r.contacts = {number, data};
            r.resultBuffers = 1;
            r.arrayNotice = false;
            return r;
        }();
        return s;
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_SHOW_SETTINGS) {
            ShowSettings();
            return 1;
        }
        return CKuvArrayBlock::windowProc(msg, w, l);
    }

    // Contact 1 while running: the word as a float, truncated, is the number.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1 && m_bRunning) {
            // The integer carries the bits of a float: 1075838976 is 2.5 and selects number 2. A
            // negative number is kept as it is and makes Calculate send nothing, while SetNumber
            // raises it to 0.
            m_nNumber = x86Trunc(bitsFloat(parametr));
            Calculate();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    void ExchangeOwnProperties(PropExchange& px) override {
        if (!versionsReach(0x10000)) return;
        // The default text is a matrix of one cell holding 0, the same as in a new component.
        px.exchange(QStringLiteral("Матрица значений"), m_sText, std::optional<QString>(QStringLiteral("0\n")));
        // The choice holds its own index, so the value passes through a local variable and is put
        // back after the exchange.
        std::int32_t type = m_outType.index();
        px.exchange(QStringLiteral("Тип выдачи матрицы"), type, std::optional<std::int32_t>(0));
        m_outType.setIndex(type);
        px.exchange(QStringLiteral("Номер выдаваемых строки/столбца"), m_nNumber, std::optional<std::int32_t>(0));
    }

    QString GetOutType() const { return m_outType.text(); }
    void SetOutType(const QString& text) {
        m_outType.select(text);
        SetModifiedFlag();
    }
    std::int32_t GetNumber() const { return m_nNumber; }
    void SetNumber(std::int32_t v) {
        m_nNumber = std::max(v, 0);
        RecalculateWhenRunning();
        SetModifiedFlag();
    }
    QString GetVariableList() const { return m_sText; }
    void SetVariableList(const QString& text) {
        m_sText = text;
        SetModifiedFlag();
    }

protected:
    // The row or column `Number` (a number beyond the matrix is lowered to its last
    // one and kept); nothing for a negative number or a row too short for the column.
    void Calculate() override {
        float* out = results(0);
        if (!out || m_nNumber < 0) return;
        const MatrixText m = MatrixText::parse(m_sText);
        std::vector<float> values;
        if (m_outType.index() == 0) {
            // Number 7 in a matrix of 3 rows becomes 2, and the property then reads 2. With no
            // rows it becomes -1, which the next test catches before the index is used, and an
            // array of length 0 goes out.
            if (m_nNumber >= m.rowCount()) m_nNumber = m.rowCount() - 1;
            if (m_nNumber >= 0)
                for (const QString& cell : m.rows[std::size_t(m_nNumber)]) values.push_back(matrix::cellValue(cell));
        } else {
            // The first row alone sets the column count, so a longer row further down does not
            // widen the range.
            if (m_nNumber >= m.colCount()) m_nNumber = m.colCount() - 1;
            if (m_nNumber >= 0)
                for (const std::vector<QString>& row : m.rows) {
                    // Leaves before SendResult, so no shortened column goes out. With rows of 3
                    // and 2 cells, column 1 gives two values, but column 2 sends nothing.
                    if (std::size_t(m_nNumber) >= row.size()) return;
                    values.push_back(matrix::cellValue(row[std::size_t(m_nNumber)]));
                }
        }
        // A line longer than the array limit is cut to its first KUV_MAX_ARRAY values.
        const std::int32_t n = std::min<std::int32_t>(std::int32_t(values.size()), KUV_MAX_ARRAY);
        std::copy_n(values.begin(), n, out);
        SendResult(2, out, n);
    }

private:
    void ShowSettings() {
        // The dialog works on m_sText itself, by reference, and may change it before it is closed
        // by OK. That is why the modified flag is set whatever DoModal returns.
        matrix::CTableDlg dlg(m_sText, [this](const QString& t) { return Translate(t); });
        dlg.DoModal(hwnd());
        SetModifiedFlag();
    }

    ChoiceProperty m_outType{"Способ выдачи матрицы:Выдача строки по номеру;Выдача столбца по номеру;"};
    std::int32_t m_nNumber = 0;
    QString m_sText = QStringLiteral("0\n");
};

const DispatchTable& CKuvMatrixCtrl::staticDispatchTable() {
    using C = CKuvMatrixCtrl;
    // The numbers are dispatch ids used by clients, so existing properties must keep theirs.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMatrix"), {
        property<&C::GetOutType, &C::SetOutType>(1, "OutType")
            .help("Способ выдачи матрицы:Выдача строки по номеру;Выдача столбца по номеру;"),
        property<&C::GetNumber, &C::SetNumber>(2, "Number").help("Номер выдаваемых строки/столбца"),
        property<&C::GetVariableList, &C::SetVariableList>(3, "VariableList").help("Данные матрицы"),
    });
    return t;
}

} // namespace kuv

// Containers find the component by these identifiers, so saved documents depend on them.
KUV_COMPONENT_MODULE(kuv::CKuvMatrixCtrl, "KuvMatrix", "{1869A87A-8DD7-4364-9355-361FDF33AA04}",
                     "{F15E4FA1-09B0-4D17-9539-4878D3CEB990}", "Kuv.Matrix.1", "Матрица", 1, 0)
