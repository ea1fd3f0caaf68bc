#pragma once
// The variable list's settings sheet "Список переменных": its one page "Настройки"
// shows the list in a grid (number, name, value) whose cells are edited in place,
// adds rows, and saves the list to or loads it from a text file. The sheet edits a
// copy of the text that OK hands back; rows without a name or a value are dropped.
// Lines beyond what the grid holds are kept unchanged without being shown.
#include <DialogWindow.h>
#include <FlexGrid.h>

#include <array>
#include <vector>

class QPushButton;
class QTabWidget;

namespace kuv {

class CKuvVariableListCtrl;

class CVariableSheet final : public CDialogWindow {
public:
    explicit CVariableSheet(CKuvVariableListCtrl& owner);
    ~CVariableSheet() override;

    static constexpr int kGridId = 1;
    static constexpr int kSheetWidth = 380, kSheetHeight = 360;
    // The data rows the grid shows (with the title row within the grid's cell limit).
    static constexpr std::int32_t kMaxRows = std::int32_t(CMSFlexGrid::kMaxEditorCells / 3) - 1;
    // The largest list file read (bytes).
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 26;

    // The text edited: set before DoModal, read after IDOK.
    QString m_sText;
    std::array<std::int32_t, 3> m_nColWidth{};

    CMSFlexGrid& grid() { return m_grid; }

    // The page's operations (also what the buttons reach).
    void ParseText(const QString& text);
    void FillGrid();
    void OnAddRow();
    void OnApply();
    void OnSave();
    void OnLoad();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // The rows of the grid whose name and value are both set, and the lines not shown, as list text.
    QString GridText();
    // The grid's rows (any with a name or a value) back into the arrays.
    void TakeGridRows();
    void ReportHidden();
    void Layout();
    QString tr(const char* text) const;

    CKuvVariableListCtrl& m_owner;
    CMSFlexGrid m_grid;
    std::vector<QString> m_aNames, m_aValues;
    QString m_sHidden;                 // lines beyond the grid, kept as they are
    std::array<QString, 3> m_sHeader;
    QTabWidget* m_tab = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnLoad = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnApply = nullptr;
};

} // namespace kuv
