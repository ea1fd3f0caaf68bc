#pragma once
// The matrix's settings dialog "Настройка": the grid of the matrix text (row 0
// and column 0 are the numbers of the columns and rows), the size line "Размер"
// [columns] "на" [rows], "Сохранить..." and "Загрузить..." for text files, OK and
// Cancel. A size change and a load write the matrix text at once (Cancel keeps
// them); OK writes the grid into it.
#include <DialogWindow.h>
#include <FlexGrid.h>

#include <functional>

class QLineEdit;

namespace kuv::matrix {

class CTableDlg final : public CDialogWindow {
public:
    using Translator = std::function<QString(const QString&)>;

    // text is the matrix text the dialog edits in place.
    CTableDlg(QString& text, Translator translate);

    static constexpr int kGridId = 1;
    // Grids larger than this are not made: a larger matrix is kept as it is.
    static constexpr std::int64_t kMaxGridCells = CMSFlexGrid::kMaxEditorCells;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillGrid();
    void WriteGrid(std::int32_t cols, std::int32_t rows);
    void ShowSize(std::int32_t cols, std::int32_t rows);
    // The size in the edits: 0 or less becomes 1, a size beyond the grid's limit is
    // lowered in the edit that changed; both shown again when changed.
    void ReadSize(std::int32_t* cols, std::int32_t* rows, bool rowsChanged);
    void OnSizeChanged(bool rowsChanged);
    void OnSave();
    void OnLoad();
    QString tr(const char* text) const { return m_translate(QString::fromUtf8(text)); }

    QString& m_text;
    Translator m_translate;
    CMSFlexGrid m_grid;
    QLineEdit* m_cols = nullptr;
    QLineEdit* m_rows = nullptr;
    std::int32_t m_col0Width = 0;
    bool m_gridHoldsText = true;    // false when the text was too large for the grid: nothing is written back
};

} // namespace kuv::matrix
