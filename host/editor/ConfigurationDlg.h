#pragma once
// "Конфигурация проекта": the modeless dialog over the project's configuration
// (CCommon::m_configuration). One page CConfigSheet per tab, one row
// CConfigProperty per parameter (name, value, bindings) and one strip
// CComponentProperty per binding (component button, property button).
//
// The dialog is a view: every edit goes to the model at once, and Rebuild()
// makes the pages again from the model (after a project was read, merged or
// closed). Closing the dialog only hides it.
//
// The binding menus are values: each command carries its target (a component
// index, a property row, a parameter) in the menu's target table, so there is
// no cap on the number of components or rows.
#include <hostcore/ProjectConfiguration.h>
#include <hostcore/PropertyList.h>

#include <kuv/commdlg.h>
#include <kuv/window.h>

#include <memory>
#include <vector>

class QTabBar;
class QTreeWidget;

namespace kuv {

class CClassView;
class CCommon;
class CMyEdit;
class CMyStatic;
class Edit;

// ---- binding menus ------------------------------------------------------------------------------

struct BindingTarget {
    std::int32_t first = -1;           // component index, row index, or tab
    std::int32_t second = -1;          // parameter (the parameter menu)
    bool operator==(const BindingTarget&) const = default;
};

// A popup menu whose command 1 + i chooses targets[i].
struct BindingMenu {
    Menu menu;
    std::vector<BindingTarget> targets;
    UINT add(Menu& into, const QString& text, BindingTarget target);
    // The target of a chosen command; none (first -1) for 0 or an unknown command.
    BindingTarget targetOf(UINT command) const;
    bool empty() const { return targets.empty(); }
};

// The component menu: the project tree three levels below its root (pages, kinds,
// components), each component command carrying its component index.
BindingMenu BuildComponentMenu(const QTreeWidget* projectTree);
// The property menu of a component: one command per row of list (read from the
// component now), in row order, carrying the row index.
BindingMenu BuildPropertyMenu(CCommon& common, PropertyList& list, std::int32_t component);
// The parameter menu: one popup per tab with one command per parameter ({tab, parameter}).
BindingMenu BuildParameterMenu(const ProjectConfiguration& configuration);
// Shows a menu at the cursor (tracking the right button) for owner; the chosen target.
BindingTarget TrackBindingMenu(const BindingMenu& menu, HWND owner);
// Appends a binding of a component's property to a parameter; false for a bad target.
bool BindProperty(CCommon& common, std::int32_t tab, std::int32_t parameter, std::int32_t component,
                  const QString& property);

// ---- the dialog ---------------------------------------------------------------------------------

enum : UINT {
    IDD_CONFIGURATION = 316,
    IDC_CONFIG_TABS = 1097,
    IDC_ADD_TAB = 1098,
    IDC_DELETE_TAB = 1099,
    IDC_ADD_PARAMETER = 1100,
    IDC_DELETE_PARAMETER = 1101,
    IDC_PARAMETER_NAME = 1126,
    IDC_PARAMETER_VALUE = 1127,
    IDC_ADD_BINDING = 1128,
    IDC_DELETE_BINDING = 1129,
    IDC_NAME_EDITOR = 1130,
    IDC_BINDING_COMPONENT = 1134,
    IDC_BINDING_PROPERTY = 1135,
    WM_KUV_CONFIG_RELAYOUT = WM_USER + 10,
};

class CConfigurationDlg;
class CConfigProperty;

// A push button that sends WM_COMMAND(MAKEWPARAM(id, BN_CLICKED), its handle) to its parent.
class CPushButton : public Window {
public:
    QWidget* createWidget(QWidget* parent) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    // Presses the button (as a click does).
    void click();
};

// One binding: a component and one of its properties.
class CComponentProperty : public Window {
public:
    CComponentProperty(CConfigurationDlg& dialog, std::int32_t tab, std::int32_t parameter, std::int32_t binding);
    bool Create(CConfigProperty& row, std::int32_t n);
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    ConfigBinding& binding() const;
    // The component menu at the cursor; a chosen component is taken.
    void OnComponentButton();
    // The property menu of the chosen component; nothing without one.
    void OnPropertyButton();
    void ChooseComponent(std::int32_t index);
    void ChooseProperty(std::int32_t row);
    // Sets the value text on the bound property (converted by its type).
    bool ApplyValue(const QString& text);
    QString componentText() const;
    QString propertyText() const;
    CPushButton& componentButton() { return m_component; }
    CPushButton& propertyButton() { return m_property; }
    // The rows read for the property menu.
    const PropertyList& list() const { return *m_list; }
    void refreshTexts();

private:
    CConfigurationDlg& m_dialog;
    std::int32_t m_tab, m_parameter, m_binding;
    CPushButton m_component, m_property;
    std::unique_ptr<PropertyList> m_list;
};

// One parameter: name, value and its bindings.
class CConfigProperty : public Window {
public:
    CConfigProperty(CConfigurationDlg& dialog, std::int32_t tab, std::int32_t parameter);
    ~CConfigProperty() override;
    bool Create(HWND page, const QRect& place);
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    ConfigParameter& parameter() const;
    // The binding buttons: a new strip (and binding), the last one removed.
    void AddBinding();
    void RemoveBinding();
    // Makes the strip of an existing binding of the model (loading).
    void ShowBinding(std::int32_t index);
    // The in-place name editor: started by a double click on the name.
    void BeginNameEdit();
    void EndNameEdit(bool accept);
    bool editingName() const;

    // Where the row is on its page, in the page's content coordinates.
    QRect place() const { return m_place; }
    void setPlace(const QRect& r);
    const std::vector<std::unique_ptr<CComponentProperty>>& bindings() const { return m_bindings; }
    CMyStatic& nameLabel() { return *m_label; }
    Edit& valueEdit() { return *m_value; }
    CMyEdit& nameEditor() { return *m_editor; }
    CPushButton& addButton() { return m_add; }
    CPushButton& deleteButton() { return m_delete; }

private:
    void postRelayout();
    CConfigurationDlg& m_dialog;
    std::int32_t m_tab, m_parameter;
    QRect m_place;
    std::unique_ptr<CMyStatic> m_label;
    std::unique_ptr<Edit> m_value;
    std::unique_ptr<CMyEdit> m_editor;
    CPushButton m_add, m_delete;
    std::vector<std::unique_ptr<CComponentProperty>> m_bindings;
    bool m_settingValue = false;
    bool m_editing = false;
};

// One tab's page: the parameter rows, scrolled vertically.
class CConfigSheet : public Window {
public:
    CConfigSheet(CConfigurationDlg& dialog, std::int32_t tab);
    ~CConfigSheet() override;
    bool Create(HWND dialog);
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    // A row for the model's parameter (appended below the last row).
    CConfigProperty* AddRow(std::int32_t parameter);
    void RemoveLastRow();
    // The rows follow each other 4 pixels apart (message 1034).
    void Relayout();
    const std::vector<std::unique_ptr<CConfigProperty>>& rows() const { return m_rows; }
    int contentHeight() const { return m_contentHeight; }
    int scrollPosition() const { return m_scroll; }
    // Places the rows for the scroll position.
    void placeRows();

private:
    void updateScrollRange();
    CConfigurationDlg& m_dialog;
    std::int32_t m_tab;
    std::vector<std::unique_ptr<CConfigProperty>> m_rows;
    int m_contentHeight = 2500;
    int m_scroll = 0;
};

class CConfigurationDlg : public Window {
public:
    CConfigurationDlg();
    ~CConfigurationDlg() override;
    // Creates the (hidden) dialog window.
    bool Create(CCommon& common);
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    QWidget* createWidget(QWidget* parent) override;

    CCommon& common() const { return *m_common; }
    ProjectConfiguration& model() const;
    // The project tree the component menu mirrors (not owned; null: an empty menu).
    void SetProjectTree(const QTreeWidget* tree) {
        m_projectPane = nullptr;
        m_projectTree = tree;
    }
    // The project pane's complete tree, whichever of its trees holds it at the time.
    void SetProjectPane(const CClassView* pane) {
        m_projectPane = pane;
        m_projectTree = nullptr;
    }
    // Shows the dialog (the component menu is rebuilt) / hides it.
    void Show();
    void Hide();
    // Makes the tabs, pages, rows and strips again from the model.
    void Rebuild();

    // The dialog's buttons.
    void AddTab();
    void DeleteTab();
    void AddParameter();
    void DeleteParameter();
    void SelectTab(int tab);
    int selectedTab() const;
    int tabCount() const;
    QString tabText(int tab) const;

    void RebuildComponentMenu();
    const BindingMenu& componentMenu() const { return m_componentMenu; }
    const std::vector<std::unique_ptr<CConfigSheet>>& sheets() const { return m_sheets; }
    // The display area of the tab control (dialog client coordinates).
    QRect displayArea() const;
    // From a property grid row: the parameter menu; the chosen parameter gets a
    // binding of the component's property. True when one was made.
    bool BindFromGrid(std::int32_t component, const QString& property, HWND owner);

private:
    void placeSheets();
    void showSelected();
    CCommon* m_common = nullptr;
    const QTreeWidget* m_projectTree = nullptr;
    const CClassView* m_projectPane = nullptr;
    QTabBar* m_tabs = nullptr;
    CPushButton m_buttons[4];
    std::vector<std::unique_ptr<CConfigSheet>> m_sheets;
    BindingMenu m_componentMenu;
    bool m_rebuilding = false;
};

} // namespace kuv
