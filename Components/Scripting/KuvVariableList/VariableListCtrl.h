#pragma once
// Список переменных: a text of name/value lines sent as one text record on
// contact 2 when a pulse arrives on contact 1 or SendVariables is called (only
// while the project runs). Values on contact 3 whose name holds "&" set their
// variable's line; the list is edited by hand in the settings sheet.
#include <KuvBasicOle.h>

#include <array>

namespace kuv {

class CKuvVariableListCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvVariableListCtrl();
    ~CKuvVariableListCtrl() override;

    int OnCreateComponent() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // ---- dispatch members ----
    void SendVariables();
    QString GetVariableList() const { return m_sVariableList; }
    void SetVariableList(const QString& text) {
        m_sVariableList = text;
        SetModifiedFlag();
    }

    // Sets name's line of the list to value (or appends it).
    void SetLine(const QString& name, const QString& value);
    LRESULT OnShowSettings();

    // Column widths of the sheet's grid in twips, 0 = not set yet.
    std::array<std::int32_t, 3> m_nColWidth{};

private:
    void ReportRefused(std::size_t lines);

    QString m_sVariableList;
    ValueRecord m_recOut;
};

} // namespace kuv
