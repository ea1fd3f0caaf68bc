#pragma once
// The assistant's settings sheet: its one page "Формировка сценария" shows the
// step table in a grid. Right clicks choose a step's component (from the library
// description's pages), its method or property and a property's values; cells of
// the parameters and comments are edited in place. Scenario files (".scn") save
// and load the table. The sheet edits a copy that OK hands back.
#include <StepTable.h>

#include <DialogWindow.h>
#include <FlexGrid.h>

#include <kuv/commdlg.h>

#include <array>
#include <functional>
#include <memory>

class QPushButton;
class QTabWidget;

namespace kuv {

class CKuvAssistantCtrl;
struct naibInfoS;

// One method or property of a component, as the function menu offers it.
struct functionInfoS {
    QString sName;
    QString sKind;
    QString sReturnType;
    QString sArgTypes;
    QString sHelp;
};

// Menu commands: ranges that never meet, however many members a component has.
enum : UINT {
    kCmdDeleteObject = 1,
    kCmdDeleteFunction = 300,
    kCmdFirstComponent = 1000,
    kMaxMenuComponents = 9000,
    kCmdFirstFunction = 10000,
    kMaxMenuFunctions = 10000,
    kCmdFirstValue = 20000,
};

// The grid of the page: double-clicks are the page's to decide.
class CStepGrid final : public CMSFlexGrid {
public:
    std::function<void()> onDblClick;
    std::function<void(std::int16_t button, std::int32_t x, std::int32_t y)> onMouseUp;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    Control* control() const;
    std::int32_t get(DISPID id) const;
    void put(DISPID id, std::int32_t value);
    // The background of one cell (the current cell moves there and back).
    void SetCellColor(std::int32_t row, std::int32_t col, std::uint32_t colour);

private:
    bool m_skipRelease = false;
};

class CStepSheet final : public CDialogWindow {
public:
    explicit CStepSheet(CKuvAssistantCtrl& owner);
    ~CStepSheet() override;

    static constexpr int kGridId = 1;
    static constexpr std::uint32_t kOddRow = 0xFFFFFF, kEvenRow = 0xDCDCDC, kMissing = 0x4646FF, kOtherTypes = 0x64FFFF;

    const std::vector<assistant::ChosenObjectS>& steps() const { return m_aSteps; }
    const std::vector<functionInfoS>& functions() const { return m_aFunctions; }
    CStepGrid& grid() { return m_grid; }

    // The page's operations (also what the grid events and buttons reach).
    void FillGrid();
    void ValidateSteps();
    void FillFunctionList(IDispatch* d);
    int CheckFunction(const QString& name, const QString& types) const;
    Menu BuildComponentsMenu();
    void OnGridMouseUp(std::int16_t button, std::int32_t x, std::int32_t y);
    void OnGridDblClick();
    void OnMenuCommand(UINT command);
    void CommitParams();
    void OnAddRow();
    void OnSave();
    void OnLoad();
    void OnApply();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ReadLibraryInfo();
    void BuildComponentGroups();
    void Layout(int cx, int cy);
    void SelectStep();
    std::int32_t FindStepByRow(std::int32_t row) const;
    const naibInfoS* FindNeighbour(const QString& caption) const;
    QString GetPropertyHelp(const assistant::ChosenObjectS& step) const;
    // The window and interface a step's checks and menus use.
    std::pair<HWND, IDispatch*> BindingOf(std::size_t index) const;
    void ShowFunctionMenu(QPoint at);
    void ShowValueMenu(const QString& help, QPoint at);
    void ScrollToEnd();
    QString tr(const char* text) const;
    bool isStepRow() const { return m_nCurRow >= 1 && m_nCurRow < m_grid.GetRows() - 1; }

    CKuvAssistantCtrl& m_owner;
    CStepGrid m_grid;
    std::array<std::int32_t, 6> m_nColWidth{};
    std::vector<assistant::ChosenObjectS> m_aSteps;
    std::vector<functionInfoS> m_aFunctions;
    std::vector<assistant::LibComponent> m_aLibComponents;
    std::vector<assistant::LibPage> m_aLibPages;
    struct Group {
        QString caption;
        std::int32_t page = 0;
    };
    std::vector<Group> m_aGroups;
    std::vector<QString> m_menuCaptions;     // the component commands' captions, by command - kCmdFirstComponent
    std::vector<QString> m_menuValues;       // the value commands' texts
    std::int32_t m_nCurRow = 0, m_nCurCol = 0, m_nCurStep = -1;
    QTabWidget* m_tab = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnLoad = nullptr;
    QPushButton* m_btnFake = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnApply = nullptr;
    std::unique_ptr<QObject> m_resizeFilter;
};

} // namespace kuv
