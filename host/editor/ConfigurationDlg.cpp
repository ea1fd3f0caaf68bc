// The project configuration dialog and the component property binding.
#include "ConfigurationDlg.h"

#include "ProjectView.h"
#include "SmallControls.h"

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>

#include <kuv/commctrl.h>
#include <kuv/msgbox.h>

#include <QCursor>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>

namespace kuv {

namespace {

// A row's width is the strip's left edge plus its width plus a 2 pixel margin: 248 + 506 + 2 =
// 756. Changing one of these figures means changing the others, because ShowBinding computes the
// sum while RemoveBinding uses this constant.
constexpr int kRowWidth = 756;
constexpr int kRowHeight = 56;
constexpr int kStripWidth = 506;
constexpr int kStripHeight = 23;
constexpr int kStripLeft = 248;

// Strip 1 starts at 32, level with the value box, and strip 2 at 57, so strips of 23 pixels have a
// 2 pixel gap between them.
int stripTop(int n) { return 25 * n + 7; }   // the n-th strip, counted from 1

// LPARAM carries a QString to be filled, not a character buffer. The count still leaves room for a
// terminator, as in the Win32 message.
QString editText(HWND h) {
    const int n = int(SendMessage(h, WM_GETTEXTLENGTH));
    QString text;
    SendMessage(h, WM_GETTEXT, WPARAM(n + 1), LPARAM(&text));
    return text;
}

} // namespace

// ---- binding menus ------------------------------------------------------------------------------

UINT BindingMenu::add(Menu& into, const QString& text, BindingTarget target) {
    // The command id is the target's position plus one, which keeps 0 free to mean that nothing
    // was chosen. Submenus share this one list, so ids run on across them: if the first submenu
    // has 3 entries, the next one starts at 4.
    targets.push_back(target);
    const UINT id = UINT(targets.size());
    into.append(MF_STRING, id, text);
    return id;
}

BindingTarget BindingMenu::targetOf(UINT command) const {
    // Id 0 (menu dismissed) and ids past the list give a default target. Callers take a negative
    // first member as "nothing chosen".
    if (command == 0 || command > targets.size()) return {};
    return targets[command - 1];
}

// Expects a tree of root, pages, kinds and components, and mirrors the three levels below the root
// as nested popups. A target's first member is the component's index; the second is unused here
// and set to -1. A missing tree or root gives an empty menu.
BindingMenu BuildComponentMenu(const QTreeWidget* tree) {
    BindingMenu out;
    const QTreeWidgetItem* root = tree && tree->topLevelItemCount() ? tree->topLevelItem(0) : nullptr;
    if (!root) return out;
    for (int p = 0; p < root->childCount(); ++p) {
        const QTreeWidgetItem* page = root->child(p);
        Menu pageMenu;
        for (int k = 0; k < page->childCount(); ++k) {
            const QTreeWidgetItem* kind = page->child(k);
            Menu kindMenu;
            for (int c = 0; c < kind->childCount(); ++c) {
                const QTreeWidgetItem* item = kind->child(c);
                const ProjectTreeItem* data = CProjectView::instanceData(item);
                // Without item data or with a negative index there is no component to bind to, so
                // the item gets no entry.
                if (!data || data->index < 0) continue;
                out.add(kindMenu, item->text(0), {data->index, -1});
            }
            pageMenu.append(MF_POPUP, 0, kind->text(0), &kindMenu);
        }
        out.menu.append(MF_POPUP, 0, page->text(0), &pageMenu);
    }
    return out;
}

// Fills list.rows as a side effect. A target's first member is a row number in that list, so the
// list must stay unchanged until the choice has been looked up. The component needs a live
// control, since the properties are read from it; without one both menu and rows stay empty.
BindingMenu BuildPropertyMenu(CCommon& common, PropertyList& list, std::int32_t component) {
    BindingMenu out;
    list.rows.clear();
    Control* control = common.GetLiveComponentWnd(component);
    if (!control) return out;
    list.ReadComponentProperties(component, control, common.m_components[std::size_t(component)].progId);
    for (std::size_t i = 0; i < list.rows.size(); ++i) out.add(out.menu, list.rows[i].name, {std::int32_t(i), -1});
    return out;
}

// Targets are {tab, parameter} pairs. With tabs of 2 and 3 parameters, commands 1 and 2 give {0,0}
// and {0,1}, and command 4 gives {1,1}.
BindingMenu BuildParameterMenu(const ProjectConfiguration& configuration) {
    BindingMenu out;
    for (std::size_t t = 0; t < configuration.tabs.size(); ++t) {
        Menu tab;
        const ConfigTab& ct = configuration.tabs[t];
        for (std::size_t p = 0; p < ct.parameters.size(); ++p)
            out.add(tab, ct.parameters[p].name, {std::int32_t(t), std::int32_t(p)});
        out.menu.append(MF_POPUP, 0, ct.name, &tab);
    }
    return out;
}

BindingTarget TrackBindingMenu(const BindingMenu& menu, HWND owner) {
    if (menu.empty()) return {};
    const QPoint p = QCursor::pos();
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND to the
    // owner. Menu ids start at 1 and could otherwise be mistaken for control ids there.
    return menu.targetOf(UINT(TrackPopupMenu(menu.menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x(), p.y(), owner)));
}

// Appends a binding to the model without touching the dialog's windows, so an existing dialog must
// be rebuilt afterwards, as BindFromGrid does. Returns false, with nothing changed, when one of
// the three indices is out of range.
bool BindProperty(CCommon& common, std::int32_t tab, std::int32_t parameter, std::int32_t component,
                  const QString& property) {
    ProjectConfiguration& c = common.m_configuration;
    if (tab < 0 || std::size_t(tab) >= c.tabs.size()) return false;
    auto& params = c.tabs[std::size_t(tab)].parameters;
    if (parameter < 0 || std::size_t(parameter) >= params.size() || !common.isValidIndex(component)) return false;
    ConfigBinding b;
    ProjectConfiguration::Choose(b, common, component);
    b.property = property;
    params[std::size_t(parameter)].bindings.push_back(std::move(b));
    common.SetModified(true);
    return true;
}

// ---- push button --------------------------------------------------------------------------------

QWidget* CPushButton::createWidget(QWidget* parent) {
    // The window's text is known already (the handle is made first).
    auto* b = new QPushButton(GetWindowText(hwnd()), parent);
    // The button takes focus by tabbing but not by a click, so clicking it leaves the keyboard
    // focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
    // The button is also the connection's context object, so the handler is disconnected when the
    // button is deleted.
    QObject::connect(b, &QPushButton::clicked, b, [this] { click(); });
    return b;
}

LRESULT CPushButton::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // WM_SETTEXT carries a QString pointer. The text goes to the Qt button here and the message
    // then continues to the base class, so both receive it.
    if (msg == WM_SETTEXT && l)
        if (auto* b = qobject_cast<QPushButton*>(widget())) b->setText(*reinterpret_cast<const QString*>(l));
    return Window::windowProc(msg, w, l);
}

void CPushButton::click() {
    // Notification code 0 goes in the high word of WPARAM. The parents tell the buttons apart by
    // the id in the low word.
    if (hwnd()) commandParent(hwnd(), 0 /* BN_CLICKED */);
}

// ---- CComponentProperty -------------------------------------------------------------------------

CComponentProperty::CComponentProperty(CConfigurationDlg& dialog, std::int32_t tab, std::int32_t parameter,
                                       std::int32_t binding)
    : m_dialog(dialog), m_tab(tab), m_parameter(parameter), m_binding(binding) {}

// The binding with this strip's index must already be in the model, because refreshTexts reads it.
// n is the strip's position counted from 1 and sets only where it is placed.
bool CComponentProperty::Create(CConfigProperty& row, std::int32_t n) {
    if (!create(row.hwnd(), QRect(kStripLeft, stripTop(n), kStripWidth, kStripHeight), WS_CHILD | WS_VISIBLE)) return false;
    m_list = std::make_unique<PropertyList>(m_dialog.common());
    const QString created = LoadTranslatedString(IDS_NEW_COMPONENT);
    m_component.create(hwnd(), QRect(0, 0, 300, 21), WS_CHILD | WS_VISIBLE, IDC_BINDING_COMPONENT, created);
    m_property.create(hwnd(), QRect(304, 0, 200, 21), WS_CHILD | WS_VISIBLE, IDC_BINDING_PROPERTY, created);
    refreshTexts();
    return true;
}

// Looked up anew at each call, because adding tabs, parameters or bindings can reallocate the
// vectors and would leave a stored reference dangling. The indices are not checked: a strip must
// be destroyed before its binding leaves the model.
ConfigBinding& CComponentProperty::binding() const {
    return m_dialog.model().tabs[std::size_t(m_tab)].parameters[std::size_t(m_parameter)].bindings[std::size_t(m_binding)];
}

QString CComponentProperty::componentText() const { return GetWindowText(m_component.hwnd()); }
QString CComponentProperty::propertyText() const { return GetWindowText(m_property.hwnd()); }

void CComponentProperty::refreshTexts() {
    const ConfigBinding& b = binding();
    const QString created = LoadTranslatedString(IDS_NEW_COMPONENT);
    // An unbound strip has an empty caption and property, and both buttons then show the same "new
    // component" text.
    SetWindowText(m_component.hwnd(), b.caption.isEmpty() ? created : b.caption);
    SetWindowText(m_property.hwnd(), b.property.isEmpty() ? created : b.property);
}

LRESULT CComponentProperty::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_COMMAND) {
        switch (LOWORD(w)) {
        case IDC_BINDING_COMPONENT: OnComponentButton(); return 0;
        case IDC_BINDING_PROPERTY: OnPropertyButton(); return 0;
        // The dialog's default commands are consumed here, as they are in the row, the sheet and
        // the dialog, so they do not reach the base class.
        case IDOK: case IDCANCEL: return 0;
        default: break;
        }
    }
    return Window::windowProc(msg, w, l);
}

void CComponentProperty::OnComponentButton() {
    const BindingTarget t = TrackBindingMenu(m_dialog.componentMenu(), hwnd());
    if (t.first >= 0) ChooseComponent(t.first);
}

// Points the binding at another component and discards the former property, which belonged to the
// old one. The placeholder text is stored in the model itself, so refreshTexts sees a non-empty
// property and shows it.
void CComponentProperty::ChooseComponent(std::int32_t index) {
    CCommon& c = m_dialog.common();
    if (!c.isValidIndex(index)) return;
    ConfigBinding& b = binding();
    ProjectConfiguration::Choose(b, c, index);
    b.property = LoadTranslatedString(IDS_PROPERTY);
    c.SetModified(true);
    refreshTexts();
}

void CComponentProperty::OnPropertyButton() {
    const ConfigBinding& b = binding();
    CCommon& c = m_dialog.common();
    // An index alone may meanwhile refer to a different component, so the GUID recorded in the
    // binding must match as well. Otherwise the button does nothing until a component is chosen
    // again.
    if (b.component < 0 || !c.isValidIndex(b.component) || c.m_components[std::size_t(b.component)].guid != b.guid) return;
    // The menu's row numbers refer to m_list, which this call has just refilled; ChooseProperty
    // below reads the name from the same list.
    const BindingMenu menu = BuildPropertyMenu(c, *m_list, b.component);
    const BindingTarget t = TrackBindingMenu(menu, hwnd());
    if (t.first >= 0) ChooseProperty(t.first);
}

void CComponentProperty::ChooseProperty(std::int32_t row) {
    if (row < 0 || std::size_t(row) >= m_list->rows.size()) return;
    binding().property = m_list->rows[std::size_t(row)].name;
    m_dialog.common().SetModified(true);
    refreshTexts();
}

// Passes the text to the component property this strip is bound to. The model is not marked as
// modified here.
bool CComponentProperty::ApplyValue(const QString& text) {
    return ProjectConfiguration::ApplyValue(m_dialog.common(), binding(), text);
}

// ---- CConfigProperty ----------------------------------------------------------------------------

CConfigProperty::CConfigProperty(CConfigurationDlg& dialog, std::int32_t tab, std::int32_t parameter)
    : m_dialog(dialog), m_tab(tab), m_parameter(parameter), m_label(std::make_unique<CMyStatic>()),
      m_value(std::make_unique<Edit>()), m_editor(std::make_unique<CMyEdit>()) {}

// The strips and controls (members) go before the row's window (the base).
CConfigProperty::~CConfigProperty() = default;

// Has the same rule as the strip's binding(): the indices are resolved at each call without a
// check, so the row must go before its parameter does.
ConfigParameter& CConfigProperty::parameter() const {
    return m_dialog.model().tabs[std::size_t(m_tab)].parameters[std::size_t(m_parameter)];
}

bool CConfigProperty::Create(HWND page, const QRect& place) {
    m_place = place;
    if (!create(page, place, WS_CHILD | WS_VISIBLE)) return false;
    const ConfigParameter& p = parameter();
    // QRect's second point is inclusive, hence the subtraction of (1, 1): the label covers x 4 to
    // 243 and y 4 to 27, which is 240 x 24.
    m_label->create(hwnd(), QRect(QPoint(4, 4), QPoint(244, 28) - QPoint(1, 1)), WS_CHILD | WS_VISIBLE, IDC_PARAMETER_NAME,
                    p.name);
    m_value->create(hwnd(), QRect(QPoint(4, 32), QPoint(244, 52) - QPoint(1, 1)), WS_CHILD | WS_VISIBLE | WS_BORDER,
                    IDC_PARAMETER_VALUE);
    // While this flag is set, the EN_CHANGE handler ignores the box. Filling it from the model
    // would otherwise write the value back and mark the project as modified just by building the
    // row.
    m_settingValue = true;
    SetWindowText(m_value->hwnd(), p.value);
    m_settingValue = false;
    // Created hidden and without a size; BeginNameEdit lays it over the label when the name is to
    // be edited.
    m_editor->create(hwnd(), QRect(), WS_CHILD, IDC_NAME_EDITOR);
    m_add.create(hwnd(), QRect(248, 4, 80, 24), WS_CHILD | WS_VISIBLE, IDC_ADD_BINDING, LoadTranslatedString(IDS_ADD));
    m_delete.create(hwnd(), QRect(332, 4, 80, 24), WS_CHILD | WS_VISIBLE, IDC_DELETE_BINDING, LoadTranslatedString(IDS_DELETE));
    return true;
}

// r is in content coordinates, as if the sheet were not scrolled, and is stored that way. Only the
// window is shifted: with r.y() = 300 and a scroll position of 120 it goes to y = 180. Calling
// this again with the same place therefore applies a new scroll position.
void CConfigProperty::setPlace(const QRect& r) {
    m_place = r;
    const int scroll = [&] {
        HWND page = GetParent(hwnd());
        auto* sheet = dynamic_cast<CConfigSheet*>(windowFromHandle(page));
        return sheet ? sheet->scrollPosition() : 0;
    }();
    MoveWindow(hwnd(), r.x(), r.y() - scroll, r.width(), r.height());
}

// Posted rather than sent, so the sheet moves its rows after the current message has been handled.
void CConfigProperty::postRelayout() { PostMessage(GetParent(hwnd()), WM_KUV_CONFIG_RELAYOUT, 0, 0); }

// Adds the strip for a binding that is already in the model. Strips must be added in binding
// order, because RemoveBinding takes the last strip and the last binding as a pair.
void CConfigProperty::ShowBinding(std::int32_t index) {
    auto strip = std::make_unique<CComponentProperty>(m_dialog, m_tab, m_parameter, index);
    const int n = index + 1;
    if (!strip->Create(*this, n)) return;
    m_bindings.push_back(std::move(strip));
    // The row ends 2 pixels right of and below the new strip.
    setPlace(QRect(4, 4, kStripLeft + kStripWidth + 2, stripTop(n) + kStripHeight + 2));
    postRelayout();
}

void CConfigProperty::AddBinding() {
    ConfigParameter& p = parameter();
    // The model entry comes first, since the new strip reads its texts from it.
    p.bindings.emplace_back();
    m_dialog.common().SetModified(true);
    ShowBinding(std::int32_t(p.bindings.size()) - 1);
}

void CConfigProperty::RemoveBinding() {
    ConfigParameter& p = parameter();
    if (m_bindings.empty() || p.bindings.empty()) return;
    // The strip goes before its binding, as it refers to the binding by index.
    m_bindings.back()->destroy();
    m_bindings.pop_back();
    p.bindings.pop_back();
    m_dialog.common().SetModified(true);
    const int n = int(m_bindings.size());
    // Gives the same height as ShowBinding for the strips that remain: one strip gives 61 - 4 =
    // 57, which is 32 + 23 + 2. With none left the minimum applies: 60 - 4 = 56, the height of a
    // new row.
    setPlace(QRect(4, 4, kRowWidth, std::max(25 * n + 36, 60) - 4));
    postRelayout();
}

bool CConfigProperty::editingName() const { return m_editing; }

void CConfigProperty::BeginNameEdit() {
    QRect label;
    GetClientRect(m_label->hwnd(), &label);
    // The client rectangle starts at (0, 0), so it is moved to where Create put the label within
    // the row.
    label.moveTopLeft(QPoint(4, 4));
    MoveWindow(m_editor->hwnd(), label.x(), label.y(), label.width(), label.height());
    SetWindowText(m_editor->hwnd(), parameter().name);
    ShowWindow(m_label->hwnd(), SW_HIDE);
    ShowWindow(m_editor->hwnd(), SW_SHOW);
    // The editor must be visible before it is given the focus, so this follows ShowWindow.
    SetFocus(m_editor->hwnd());
    m_editing = true;
}

// Enter accepts and Escape rejects. The label is reloaded from the model in both cases, so a
// rejected edit brings back the old name without a saved copy.
void CConfigProperty::EndNameEdit(bool accept) {
    if (accept) {
        parameter().name = editText(m_editor->hwnd());
        m_dialog.common().SetModified(true);
    }
    SetWindowText(m_label->hwnd(), parameter().name);
    ShowWindow(m_label->hwnd(), SW_SHOW);
    ShowWindow(m_editor->hwnd(), SW_HIDE);
    SendMessage(m_editor->hwnd(), WM_KILLFOCUS);
    m_editing = false;
}

LRESULT CConfigProperty::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_USER:   // the name label was double-clicked
        BeginNameEdit();
        return 0;
    case WM_KUV_EDIT_ENTER:
    case WM_KUV_EDIT_ESCAPE:
        // Either key message is ignored when no name is being edited, so a stray one cannot
        // overwrite the name with the editor's old text.
        if (editingName()) EndNameEdit(msg == WM_KUV_EDIT_ENTER);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDC_PARAMETER_VALUE:
            // Typing goes straight into the model with each change; there is no separate step that
            // applies the value.
            if (HIWORD(w) == EN_CHANGE && !m_settingValue) {
                parameter().value = editText(m_value->hwnd());
                m_dialog.common().SetModified(true);
            }
            return 0;
        case IDC_ADD_BINDING: AddBinding(); return 0;
        case IDC_DELETE_BINDING: RemoveBinding(); return 0;
        case IDOK: case IDCANCEL: return 0;
        default: break;
        }
        break;
    default:
        break;
    }
    return Window::windowProc(msg, w, l);
}

// ---- CConfigSheet -------------------------------------------------------------------------------

CConfigSheet::CConfigSheet(CConfigurationDlg& dialog, std::int32_t tab) : m_dialog(dialog), m_tab(tab) {}

CConfigSheet::~CConfigSheet() = default;

// The sheet is created without WS_VISIBLE, and the dialog's showSelected decides which sheet is
// seen. The scroll figures set here are provisional until updateScrollRange computes them from the
// rows.
bool CConfigSheet::Create(HWND dialog) {
    if (!create(dialog, m_dialog.displayArea(), WS_CHILD | WS_VSCROLL | WS_CLIPCHILDREN)) return false;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 100;
    si.nPage = 10;
    si.nPos = 0;
    SetScrollInfo(hwnd(), SB_VERT, &si);
    return true;
}

CConfigProperty* CConfigSheet::AddRow(std::int32_t parameter) {
    QRect place(4, 8, kRowWidth, kRowHeight);
    if (!m_rows.empty()) {
        const QRect last = m_rows.back()->place();
        // QRect::bottom() is the last pixel inside, so adding 1 gives the edge and 4 more the gap.
        // A first row at y 8 with height 56 has bottom() 63, and the next row starts at 68.
        place.moveTopLeft(QPoint(last.left(), last.bottom() + 1 + 4));
    }
    auto row = std::make_unique<CConfigProperty>(m_dialog, m_tab, parameter);
    if (!row->Create(hwnd(), place.translated(0, -m_scroll))) return nullptr;
    // Create stored the scrolled position it was given. This call replaces it with the content
    // position, which later rows and relayouts build on.
    row->setPlace(place);
    m_rows.push_back(std::move(row));
    m_contentHeight = place.bottom() + 1;
    updateScrollRange();
    return m_rows.back().get();
}

void CConfigSheet::RemoveLastRow() {
    if (m_rows.empty()) return;
    // Destroying the row object also destroys its strips, controls and window. The caller removes
    // the parameter from the model after this.
    m_rows.pop_back();
    if (!m_rows.empty()) m_contentHeight = m_rows.back()->place().bottom() + 1;
    updateScrollRange();
}

// Stacks the rows again after one has changed height. The first row is the anchor and keeps its
// place; the others keep their left edge and size and move to 4 pixels below the row above, so one
// more strip usually pushes them down by 25.
void CConfigSheet::Relayout() {
    for (std::size_t i = 1; i < m_rows.size(); ++i) {
        const QRect prev = m_rows[i - 1]->place();
        QRect r = m_rows[i]->place();
        r.moveTop(prev.bottom() + 1 + 4);
        m_rows[i]->setPlace(r);
    }
    if (!m_rows.empty()) m_contentHeight = m_rows.back()->place().bottom() + 1;
    updateScrollRange();
    InvalidateRect(hwnd());
}

void CConfigSheet::placeRows() {
    // The places do not change; setPlace is repeated so that the windows pick up the current
    // scroll position.
    for (const auto& row : m_rows) row->setPlace(row->place());
}

void CConfigSheet::updateScrollRange() {
    QRect client;
    GetClientRect(hwnd(), &client);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    // The range is inclusive, hence the height minus 1. With content 600 high and a client height
    // of 400, nMax is 599 and the highest position is 599 - 400 + 1 = 200.
    si.nMax = std::max(0, m_contentHeight - 1);
    si.nPage = UINT(std::max(1, client.height()));
    // The position is not set, but the scroll bar may have to reduce it when the content shrinks
    // or the window grows. The rows are then moved to match: at position 200, content shrinking
    // from 600 to 450 in a 400 high window leaves 50.
    const int pos = SetScrollInfo(hwnd(), SB_VERT, &si);
    if (pos != m_scroll) {
        m_scroll = pos;
        placeRows();
    }
}

LRESULT CConfigSheet::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_CONFIG_RELAYOUT:
        Relayout();
        return 0;
    case WM_SIZE:
        updateScrollRange();
        return 0;
    case WM_VSCROLL: {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(hwnd(), SB_VERT, &si);
        int pos = si.nPos;
        switch (LOWORD(w)) {
        case SB_LINEUP: pos -= 1; break;
        case SB_LINEDOWN: pos += 1; break;
        case SB_PAGEUP: pos -= int(si.nPage); break;
        case SB_PAGEDOWN: pos += int(si.nPage); break;
        case SB_TOP: pos = si.nMin; break;
        case SB_BOTTOM: pos = si.nMax; break;
        // The track position comes from SCROLLINFO because the message itself holds only 16 bits
        // of it.
        case SB_THUMBTRACK: case SB_THUMBPOSITION: pos = si.nTrackPos; break;
        default: return 0;
        }
        SetScrollPos(hwnd(), SB_VERT, pos);
        // Read back because the requested position may lie outside the range, for instance after a
        // page step near an end. m_scroll must equal the bar's real position, or the rows would be
        // drawn at the wrong offset.
        m_scroll = GetScrollPos(hwnd(), SB_VERT);
        placeRows();
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) return 0;
        break;
    default:
        break;
    }
    return Window::windowProc(msg, w, l);
}

// ---- CConfigurationDlg --------------------------------------------------------------------------

CConfigurationDlg::CConfigurationDlg() = default;

CConfigurationDlg::~CConfigurationDlg() {
    // Keeps the tab bar's currentChanged handler from calling showSelected during teardown. The
    // sheets are then destroyed while the dialog they refer to still exists.
    m_rebuilding = true;
    m_sheets.clear();
}

// Valid only after Create has stored the CCommon; the pointer is not checked here.
ProjectConfiguration& CConfigurationDlg::model() const { return m_common->m_configuration; }

QWidget* CConfigurationDlg::createWidget(QWidget* parent) {
    QWidget* face = Window::createWidget(parent);
    m_tabs = new QTabBar(face);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    // Tab changes made by the code itself are ignored while m_rebuilding is set, since tabs and
    // sheets do not match at those moments.
    QObject::connect(m_tabs, &QTabBar::currentChanged, face, [this](int) {
        if (!m_rebuilding) showSelected();
    });
    return face;
}

// The window is created hidden and appears through Show. The CCommon must outlive the dialog's use
// of it, as only its address is kept.
bool CConfigurationDlg::Create(CCommon& common) {
    m_common = &common;
    if (!create(0, QRect(120, 120, 800, 440), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, IDD_CONFIGURATION,
                TranslateText(QStringLiteral("Конфигурация проекта"))))
        return false;
    const char* texts[4] = {"Добавить вкладку", "Удалить вкладку", "Добавить параметр", "Удалить параметр"};
    for (int i = 0; i < 4; ++i)
        m_buttons[i].create(hwnd(), QRect(4 + i * 134, 6, 130, 24), WS_CHILD | WS_VISIBLE, int(IDC_ADD_TAB) + i,
                            TranslateText(QString::fromUtf8(texts[i])));
    QRect client;
    GetClientRect(hwnd(), &client);
    // Runs the size handler once by hand so that the tab bar has its geometry before Rebuild
    // creates sheets, which take their rectangle from displayArea.
    SendMessage(hwnd(), WM_SIZE, 0, MAKELPARAM(client.width(), client.height()));
    Rebuild();
    RebuildComponentMenu();
    return true;
}

QRect CConfigurationDlg::displayArea() const {
    if (!m_tabs) return QRect(2, 36, 100, 100);
    const QRect bar = m_tabs->geometry();
    QRect client;
    GetClientRect(hwnd(), &client);
    // The size hint counts too, because adding tabs can make the bar want more height than its
    // present geometry gives. With the bar at 36 and 24 high, the sheets start at 60.
    const int top = bar.top() + std::max(bar.height(), m_tabs->sizeHint().height());
    return QRect(bar.left(), top, std::max(1, bar.width()), std::max(1, client.height() - top - 1));
}

void CConfigurationDlg::placeSheets() {
    const QRect area = displayArea();
    for (const auto& s : m_sheets) {
        MoveWindow(s->hwnd(), area.x(), area.y(), area.width(), area.height());
        InvalidateRect(s->hwnd());
    }
}

// Sheet i belongs to tab i. With no tab selected the index is -1, which matches no sheet, so they
// are all hidden.
void CConfigurationDlg::showSelected() {
    const int selected = selectedTab();
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        ShowWindow(m_sheets[i]->hwnd(), int(i) == selected ? SW_SHOW : SW_HIDE);
}

int CConfigurationDlg::selectedTab() const { return m_tabs ? m_tabs->currentIndex() : -1; }
int CConfigurationDlg::tabCount() const { return m_tabs ? m_tabs->count() : 0; }
QString CConfigurationDlg::tabText(int tab) const { return m_tabs ? m_tabs->tabText(tab) : QString(); }

void CConfigurationDlg::SelectTab(int tab) {
    if (!m_tabs || tab < 0 || tab >= m_tabs->count()) return;
    m_tabs->setCurrentIndex(tab);
    // Needed because setCurrentIndex emits no signal when the tab is already current, as after
    // AddTab has added the very first one.
    showSelected();
}

// Builds tabs, sheets, rows and strips anew from the model. Needed when the model was changed from
// outside the dialog's own controls, since the windows refer to it by index.
void CConfigurationDlg::Rebuild() {
    if (!m_common) return;
    const int selected = selectedTab();
    m_rebuilding = true;
    m_sheets.clear();
    while (m_tabs && m_tabs->count()) m_tabs->removeTab(m_tabs->count() - 1);
    const ProjectConfiguration& c = model();
    for (std::size_t t = 0; t < c.tabs.size(); ++t) {
        auto sheet = std::make_unique<CConfigSheet>(*this, std::int32_t(t));
        // Stopping, rather than skipping this tab, keeps sheet numbers equal to model tab numbers.
        if (!sheet->Create(hwnd())) break;
        if (m_tabs) m_tabs->addTab(c.tabs[t].name);
        for (std::size_t p = 0; p < c.tabs[t].parameters.size(); ++p) {
            CConfigProperty* row = sheet->AddRow(std::int32_t(p));
            if (!row) continue;
            for (std::size_t b = 0; b < c.tabs[t].parameters[p].bindings.size(); ++b) row->ShowBinding(std::int32_t(b));
        }
        // Done directly rather than left to the posted messages, because ShowBinding has moved
        // rows to the top of the sheet.
        sheet->Relayout();
        m_sheets.push_back(std::move(sheet));
    }
    m_rebuilding = false;
    // Restores the former selection as far as it still exists: tab 3 of a list cut to 2 tabs
    // becomes tab 1, and -1 becomes 0.
    if (m_tabs && m_tabs->count()) m_tabs->setCurrentIndex(std::clamp(selected, 0, m_tabs->count() - 1));
    placeSheets();
    showSelected();
}

void CConfigurationDlg::AddTab() {
    ProjectConfiguration& c = model();
    const int n = tabCount();
    ConfigTab tab;
    // The number is the count before adding, so the first tab is "TAB 0" and the third "TAB 2".
    tab.name = QStringLiteral("TAB %1").arg(n);
    c.tabs.push_back(tab);
    auto sheet = std::make_unique<CConfigSheet>(*this, std::int32_t(c.tabs.size()) - 1);
    if (!sheet->Create(hwnd())) {
        // Without a sheet the model entry is taken back, so that model tabs, sheets and tab bar
        // entries stay equal in number.
        c.tabs.pop_back();
        return;
    }
    m_sheets.push_back(std::move(sheet));
    // The first tab added to an empty bar becomes current at once; the flag holds back the handler
    // until the sheets have been placed and SelectTab runs.
    m_rebuilding = true;
    m_tabs->addTab(tab.name);
    m_rebuilding = false;
    m_common->SetModified(true);
    placeSheets();
    SelectTab(m_tabs->count() - 1);
}

void CConfigurationDlg::DeleteTab() {
    if (tabCount() == 0) return;
    if (messageBox(widget(), LoadTranslatedString(IDS_DELETE_TAB_QUESTION), LoadTranslatedString(IDS_ATTENTION),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The last tab goes, whichever is selected.
    m_sheets.pop_back();
    // The sheet was destroyed first because its rows look up their parameters in this tab.
    model().tabs.pop_back();
    m_rebuilding = true;
    m_tabs->removeTab(m_tabs->count() - 1);
    m_rebuilding = false;
    m_common->SetModified(true);
    showSelected();
}

// Adds to the selected tab. The parameter is put in the model before its row is created, as the
// row reads its name and value from there, and is taken out again if the row cannot be created.
void CConfigurationDlg::AddParameter() {
    const int tab = selectedTab();
    if (tab < 0 || std::size_t(tab) >= m_sheets.size()) return;
    ConfigParameter p;
    p.name = LoadTranslatedString(IDS_PARAMETER_NAME);
    auto& params = model().tabs[std::size_t(tab)].parameters;
    params.push_back(p);
    if (!m_sheets[std::size_t(tab)]->AddRow(std::int32_t(params.size()) - 1)) {
        params.pop_back();
        return;
    }
    m_common->SetModified(true);
}

void CConfigurationDlg::DeleteParameter() {
    const int tab = selectedTab();
    if (tab < 0 || std::size_t(tab) >= m_sheets.size() || m_sheets[std::size_t(tab)]->rows().empty()) return;
    if (messageBox(widget(), LoadTranslatedString(IDS_DELETE_PARAMETER_QUESTION), LoadTranslatedString(IDS_ATTENTION),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The last parameter of the selected tab goes, its row before its model entry, because the row
    // finds the entry by index.
    m_sheets[std::size_t(tab)]->RemoveLastRow();
    model().tabs[std::size_t(tab)].parameters.pop_back();
    m_common->SetModified(true);
}

void CConfigurationDlg::RebuildComponentMenu() {
    // The pane's complete tree is preferred, so a filter on the visible tree does not hide
    // components from the menu. The result is a snapshot that the strips share through
    // componentMenu().
    m_componentMenu = BuildComponentMenu(m_projectPane ? m_projectPane->completeTree() : m_projectTree);
}

void CConfigurationDlg::Show() {
    ShowWindow(hwnd(), SW_SHOW);
    // Showing does not bring forward a dialog that is already visible behind another window, so it
    // is also raised and activated.
    if (widget()) {
        widget()->raise();
        widget()->activateWindow();
    }
}

void CConfigurationDlg::Hide() { ShowWindow(hwnd(), SW_HIDE); }

// Binds a component's property to a parameter picked from a popup menu. Rebuild follows because
// the new binding has no strip yet. False means that nothing was chosen or an index was invalid.
bool CConfigurationDlg::BindFromGrid(std::int32_t component, const QString& property, HWND owner) {
    const BindingTarget t = TrackBindingMenu(BuildParameterMenu(model()), owner);
    if (t.first < 0 || !BindProperty(*m_common, t.first, t.second, component, property)) return false;
    Rebuild();
    return true;
}

LRESULT CConfigurationDlg::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDC_ADD_TAB: AddTab(); return 0;
        case IDC_DELETE_TAB: DeleteTab(); return 0;
        case IDC_ADD_PARAMETER: AddParameter(); return 0;
        case IDC_DELETE_PARAMETER: DeleteParameter(); return 0;
        case IDOK: case IDCANCEL: return 0;
        default: break;
        }
        break;
    case WM_SHOWWINDOW:
        if (w) {
            // Components may have been added or removed while the dialog was hidden, so the menu
            // is taken from the tree again at each showing.
            RebuildComponentMenu();
            showSelected();
        }
        return 0;
    case WM_SIZE:
        if (m_tabs) {
            const int cx = LOWORD(l), cy = HIWORD(l);
            // The bar sits below the buttons, which end at y 30. It must be placed before the
            // sheets, since displayArea works from its geometry.
            m_tabs->setGeometry(2, 36, std::max(1, cx - 2), std::max(24, m_tabs->sizeHint().height()));
            m_tabs->show();
            m_tabs->raise();
            (void)cy;
            placeSheets();
        }
        return 0;
    case WM_MOVE:
        placeSheets();
        return 0;
    case WM_CLOSE:
        // Closing only hides the dialog; the configuration stays as it is.
        Hide();
        return 0;
    default:
        break;
    }
    return Window::windowProc(msg, w, l);
}

} // namespace kuv
