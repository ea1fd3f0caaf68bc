#pragma once
// The window of the program editor while it is shown (CProgDialog's face): the
// button row, the text area, the procedure panel and the error grid.
#include "DialogWindow.h"
#include "ProgDialog.h"
#include "ScriptEdit.h"
#include "ScriptText.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;

namespace kuv {

// Controls and commands of the editor; the procedure rows have ranges of their
// own, apart from each other and from the context menu's.
enum : UINT {
    kIdText = 204, kIdTest = 205, kIdSave = 206, kIdLoad = 215, kIdState = 216, kIdErrorGrid = 217,
    kIdApply = 224, kIdCancel = 225, kIdShowAll = 232, kIdNewSub = 233, kIdNewFunction = 234, kIdPanel = 235,
    kCmdProcedureFirst = 3000,                                   // 3000..3999: open a procedure
    kCmdDeleteFirst = kCmdProcedureFirst + kMaxScriptProcedures, // 4000..4999: delete it
};

class ProgDialogFilter;

class ProgDialogWindow : public CDialogWindow {
public:
    explicit ProgDialogWindow(CProgDialog& owner);
    ~ProgDialogWindow() override;

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Every button of the editor ends here with its command id.
    void OnCommand(UINT id);
    void ShowError();

    CMyRich* edit() const { return m_edit; }
    QTableWidget* errorGrid() const { return m_grid; }
    QLabel* stateLine() const { return m_label; }
    int selected() const { return m_nSelected; }
    int procedureCount() const { return int(m_rows.size()); }
    QString procedureName(int row) const;
    QString procedureText(int row) const;
    QPushButton* procedureButton(int row) const;
    QPushButton* deleteButton(int row) const;
    const QString& tail() const { return m_tail; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    friend class ProgDialogFilter;
    struct Row {
        QString name;
        QString text;
        QWidget* widget = nullptr;
        QPushButton* button = nullptr;
        QPushButton* del = nullptr;
    };

    void buildPanel(const ScriptProcedureSplit& split);
    void layoutPanel();
    void markSelected();
    ScriptProcedureSplit currentSplit() const;
    bool syncFromEditor();
    void showText(const QString& text);
    void openProcedure(int row);
    void showAll();
    void showAllTexts();
    void newProcedure(bool function);
    void deleteProcedure(int row);
    int resolveRow(int row, const QString& name) const;
    void apply();
    void closeWith(int result);
    void save();
    void load();
    void askAndClose();
    void gotoLine(long line);

    CProgDialog& m_owner;
    CMyRich* m_edit = nullptr;
    QTableWidget* m_grid = nullptr;
    QLabel* m_label = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    QPointer<ProgDialogFilter> m_filter;
    std::vector<Row> m_rows;
    QString m_tail;
    std::vector<std::unique_ptr<QWidget>> m_retired;   // rows taken off the panel, deleted at the next rebuild
    QString m_shownWhole;          // the whole text as last put in the area (edits re-split it)
    int m_nSelected = -1;
    int m_nNewSub = 0;
    int m_nNewFunction = 0;
    bool m_applied = false;
};

} // namespace kuv
