/*
 * Lets the user edit a copy of the assistant's step table as a grid with one row a step; the owner
 * takes the steps over only after OK. Mouse events reach the sheet through callbacks, a right
 * click opens a menu for the column, and the chosen command changes m_aSteps. FillGrid then
 * redraws and ValidateSteps colours what does not match the components. Typed text lives only in
 * the grid until CommitParams or OnApply reads it, so that must come before a refill that keeps
 * the steps. A step's nRow ties it to its grid row; deleted steps keep their place but have no
 * row.
 */
#include "StepEditor.h"

#include "AssistantCtrl.h"

#include <KuvFile.h>

#include <kuv/msgbox.h>
#include <kuv/registry.h>

#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace kuv {

using namespace assistant;

namespace {

// Member numbers of the grid control, used through get and put for properties that the wrapper
// class is not asked for by name here.
enum : DISPID {
    GRID_FIXEDROWS = 6, GRID_TOPROW = 8, GRID_ROW = 10, GRID_COL = 11, GRID_MOUSEROW = 27, GRID_MOUSECOL = 28,
    GRID_CELLHEIGHT = 32, GRID_CELLBACKCOLOR = 38, GRID_REDRAW = 52,
};
// The three mouse events that CStepGrid::OnEvent treats specially; the base class handles the
// others alone.
enum : DISPID { GRID_EVENT_DBLCLICK = -601, GRID_EVENT_MOUSEDOWN = -605, GRID_EVENT_MOUSEUP = -607 };

// Pairs of label and pattern divided by bars. The string is translated as a whole, so a
// translation has to keep the bars and the patterns.
const char* kFilter = "Файл сценария (*.scn)|*.scn|Все файлы (*.*)|*.*|";
constexpr int kSheetWidth = 780, kSheetHeight = 440;

// The sheet's own sizing: the layout follows every size change of the face.
class ResizeFilter final : public QObject {
public:
    explicit ResizeFilter(std::function<void(int, int)> fn) : m_fn(std::move(fn)) {}
    // Only listens: the event goes on to the dialog, which still has to handle its own resize.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize) {
            const QSize s = static_cast<QResizeEvent*>(e)->size();
            m_fn(s.width(), s.height());
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void(int, int)> m_fn;
};

// The mouse wheel over the grid scrolls it by one row.
class WheelFilter final : public QObject {
public:
    explicit WheelFilter(CStepGrid& grid) : m_grid(grid) {}
    // Row 0 holds the titles, so the top row is kept between 1 and the last row. Returning true
    // swallows the event; otherwise the grid could scroll a second time by itself.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Wheel) {
            const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
            const std::int32_t top = m_grid.get(GRID_TOPROW) + (delta > 0 ? -1 : 1);
            if (top >= 1 && top < m_grid.GetRows()) m_grid.put(GRID_TOPROW, top);
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    CStepGrid& m_grid;
};

// False for a null object or a class without a registered ProgID; progId is to be read only after
// true.
bool progIdOf(IDispatch* d, QString* progId) {
    CLSID clsid;
    return d && SUCCEEDED(d->GetClassID(&clsid)) && SUCCEEDED(ProgIDFromCLSID(clsid, progId));
}

} // namespace

// ---- the grid ----------------------------------------------------------------------------------------------------------

Control* CStepGrid::control() const {
    const HWND h = hwnd();
    return h ? dynamic_cast<Control*>(windowFromHandle(h)) : nullptr;
}

// A failed read also gives 0, which a caller cannot tell from a real 0.
std::int32_t CStepGrid::get(DISPID id) const {
    Control* c = control();
    Variant v;
    if (!c || FAILED(getProperty(c, id, &v))) return 0;
    return v.toInt();
}

void CStepGrid::put(DISPID id, std::int32_t value) {
    if (Control* c = control()) putProperty(c, id, value);
}

// The grid colours its current cell, so the current cell is moved to the target and then put back.
// Without the restore, each repaint would leave the user's selection on the last cell coloured.
// Cells outside the grid are ignored.
void CStepGrid::SetCellColor(std::int32_t row, std::int32_t col, std::uint32_t colour) {
    Control* c = control();
    if (!c || row < 0 || col < 0 || row >= GetRows() || col >= GetCols()) return;
    const std::int32_t oldRow = get(GRID_ROW), oldCol = get(GRID_COL);
    putProperty(c, GRID_ROW, row);
    putProperty(c, GRID_COL, col);
    putProperty(c, GRID_CELLBACKCOLOR, colour);
    putProperty(c, GRID_ROW, oldRow);
    putProperty(c, GRID_COL, oldCol);
}

// A double-click arrives as press, release, double-click, release. The last release would reach
// OnGridMouseUp, whose CommitParams closes the cell editor that the double-click has just opened,
// so m_skipRelease swallows that one release. A new press clears the flag in case the release did
// not come.
void CStepGrid::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    if (id == GRID_EVENT_DBLCLICK) {
        if (onDblClick) onDblClick();
        // The release that ends the double-click leaves an editor it opened alone.
        m_skipRelease = editing();
        return;
    }
    CMSFlexGrid::OnEvent(sourceId, id, params);
    if (id == GRID_EVENT_MOUSEDOWN) m_skipRelease = false;
    if (id != GRID_EVENT_MOUSEUP) return;
    if (m_skipRelease) {
        m_skipRelease = false;
        return;
    }
    // The arguments are button, shift state, x and y; the shift state is not passed on.
    if (onMouseUp && params.count >= 4) onMouseUp(std::int16_t(params[0].toInt()), params[2].toInt(), params[3].toInt());
}

// ---- the sheet ---------------------------------------------------------------------------------------------------------

CStepSheet::CStepSheet(CKuvAssistantCtrl& owner)
    : CDialogWindow(QStringLiteral("CStepSheet"), owner.GetCaption(), QSize(kSheetWidth, kSheetHeight)),
      m_owner(owner), m_nColWidth(owner.m_nColWidth), m_aSteps(owner.steps()) {}

CStepSheet::~CStepSheet() = default;

QString CStepSheet::tr(const char* text) const { return m_owner.Translate(QString::fromUtf8(text)); }

// Builds the sheet in a fixed order: library data first, because the component groups are made
// from it, then the buttons, the grid and the resize filter, and last the contents. Creating the
// grid can fail, hence the exists() checks; the sheet then opens without a table.
bool CStepSheet::OnInitDialog() {
    ReadLibraryInfo();
    BuildComponentGroups();
    QDialog* d = dialog();
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    d->setMinimumSize(480, 260);
    d->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_tab = new QTabWidget(d);
    m_tab->addTab(new QWidget, tr("Формировка сценария"));
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, d);
        b->setObjectName(QString::fromLatin1(name));
        // Without this the Enter key could press one of these buttons while the user is typing.
        b->setAutoDefault(false);
        b->resize(b->sizeHint().width() + 10, 26);
        return b;
    };
    m_btnFake = button("fake", QStringLiteral("fake"));
    // Kept outside the face at a size of one pixel; its click does nothing but commit the typed
    // text.
    m_btnFake->setGeometry(-100, -100, 1, 1);
    m_btnAdd = button("addRow", tr("Добавить строку"));
    m_btnSave = button("save", tr("Сохранить в файл..."));
    m_btnLoad = button("load", tr("Загрузить из файла..."));
    m_btnOk = button("ok", QStringLiteral("OK"));
    m_btnCancel = button("cancel", tr("Отмена"));
    m_btnApply = button("apply", tr("Применить"));
    // Layout measures only the OK button and places all three by its size, so they have to be
    // equally large.
    for (QPushButton* b : {m_btnOk, m_btnCancel, m_btnApply}) b->resize(90, 26);
    QObject::connect(m_btnOk, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(m_btnCancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(m_btnApply, &QPushButton::clicked, d, [this] { OnApply(); });
    QObject::connect(m_btnAdd, &QPushButton::clicked, d, [this] { OnAddRow(); });
    QObject::connect(m_btnSave, &QPushButton::clicked, d, [this] { OnSave(); });
    QObject::connect(m_btnLoad, &QPushButton::clicked, d, [this] { OnLoad(); });
    QObject::connect(m_btnFake, &QPushButton::clicked, d, [this] { CommitParams(); });

    m_grid.Create(QStringLiteral("grid"), WS_CHILD | WS_VISIBLE, QRect(15, 35, kSheetWidth - 30, kSheetHeight - 150),
                  hwnd(), kGridId);
    m_grid.onDblClick = [this] { OnGridDblClick(); };
    m_grid.onMouseUp = [this](std::int16_t b, std::int32_t x, std::int32_t y) { OnGridMouseUp(b, x, y); };
    if (QWidget* face = m_grid.control() ? m_grid.control()->widget() : nullptr)
    {
        auto* wheel = new WheelFilter(m_grid);
        wheel->setParent(face);   // goes with the grid's face
        face->installEventFilter(wheel);
    }
    // The sheet owns this filter, whereas the wheel filter belongs to the grid's face.
    m_resizeFilter = std::make_unique<ResizeFilter>([this](int cx, int cy) { Layout(cx, cy); });
    d->installEventFilter(m_resizeFilter.get());
    Layout(kSheetWidth, kSheetHeight);
    if (m_grid.exists()) FillGrid();
    ValidateSteps();
    return true;
}

// Places everything from the bottom right corner. At 780 by 440 with 90 by 26 buttons, OK stands
// at x 495, Cancel at 590 and Apply at 685, each 5 apart. The grid is 324 high and ends at y 359,
// 5 above the row of page buttons at 364. A change to one offset therefore usually needs its
// counterpart changed too.
void CStepSheet::Layout(int cx, int cy) {
    if (!m_btnOk) return;
    const int w = m_btnOk->width(), h = m_btnOk->height();
    m_btnOk->move(cx - 3 * (w + 5), cy - h - 10);
    m_btnCancel->move(cx - 2 * w - 10, cy - h - 10);
    m_btnApply->move(cx - w - 5, cy - h - 10);
    m_tab->setGeometry(5, 5, cx - 10, cy - h - 20);
    // The page's controls, placed relative to the page at (10, 30).
    m_btnAdd->move(10 + 5, 30 + cy - h - 80);
    m_btnSave->move(10 + cx - m_btnSave->width() - m_btnLoad->width() - 30, 30 + cy - h - 80);
    m_btnLoad->move(10 + cx - m_btnLoad->width() - 25, 30 + cy - h - 80);
    if (m_grid.exists()) MoveWindow(m_grid.hwnd(), 15, 35, cx - 30, cy - h - 90);
    InvalidateRect(hwnd());
}

// ---- the library description and the component menu --------------------------------------------------------------------

void CStepSheet::ReadLibraryInfo() {
    m_aLibPages.clear();
    m_aLibComponents.clear();
    const QString path = m_owner.folder() + QStringLiteral("_LibInfo.xml");
    std::uint64_t size = 0;
    if (kfFileExistsW(path) != 1 || kfGetFileSizeInBytes(path, &size) != 0 || size > std::uint64_t(kMaxFileChars))
        return;
    QByteArray bytes;
    if (kfReadFileBinary(path, &bytes) != 0) return;
    ParseLibraryInfo(bytes, &m_aLibPages, &m_aLibComponents);
}

// Joins neighbours and library components by ProgID. A neighbour the library does not describe
// gets no menu entry, and one listed on two pages gets two. Pages left without a neighbour are
// removed so that no empty submenu appears. The component list is emptied at the end, so a second
// call needs ReadLibraryInfo before it.
void CStepSheet::BuildComponentGroups() {
    m_aGroups.clear();
    for (const naibInfoS& n : m_owner.neighbours()) {
        QString progId;
        if (!progIdOf(n.pDispatch, &progId)) continue;
        for (const LibComponent& c : m_aLibComponents)
            if (c.progId == progId) m_aGroups.push_back({n.sCaption, c.page});
    }
    std::erase_if(m_aLibPages, [&](const LibPage& p) {
        return std::none_of(m_aGroups.begin(), m_aGroups.end(), [&](const Group& g) { return g.page == p.number; });
    });
    m_aLibComponents.clear();
}

// Command numbers run on across the pages, as each is an index into m_menuCaptions. If the first
// page has 2 entries, the first entry of the next page is kCmdFirstComponent + 2. The limit keeps
// the numbers inside the range that OnMenuCommand tests for.
Menu CStepSheet::BuildComponentsMenu() {
    Menu components;
    m_menuCaptions.clear();
    for (const LibPage& page : m_aLibPages) {
        Menu sub;
        for (const Group& g : m_aGroups) {
            if (g.page != page.number || m_menuCaptions.size() >= kMaxMenuComponents) continue;
            sub.append(MF_STRING, kCmdFirstComponent + UINT(m_menuCaptions.size()), g.caption);
            m_menuCaptions.push_back(g.caption);
        }
        components.append(MF_POPUP, 0, page.name, &sub);
    }
    return components;
}

// ---- the grid's contents -------------------------------------------------------------------------------------------------

void CStepSheet::FillGrid() {
    if (!m_grid.exists()) return;
    const auto shown = std::count_if(m_aSteps.begin(), m_aSteps.end(), [](const ChosenObjectS& s) { return !s.bDeleted; });
    m_grid.SetCols(6);
    m_grid.SetRows(std::int32_t(2 + shown));
    for (std::int32_t c = 0; c < 6; ++c) m_grid.SetColAlignment(c, 1);
    m_grid.put(GRID_REDRAW, 1);
    // Only zeros means that no widths were stored, and the grid's own are scaled to suit the
    // columns. Starting widths of 1000 become 333, 2000, 2000, 1800, 1700 and 2000.
    if (std::all_of(m_nColWidth.begin(), m_nColWidth.end(), [](std::int32_t w) { return w == 0; })) {
        std::array<std::int32_t, 6> w{};
        for (std::int32_t c = 0; c < 6; ++c) w[std::size_t(c)] = m_grid.GetColWidth(c);
        m_nColWidth = {w[0] / 3, 2 * w[1], 2 * w[2], std::int32_t(w[3] * 1.8), std::int32_t(w[4] * 1.7), 2 * w[5]};
    }
    for (std::int32_t c = 0; c < 6; ++c) m_grid.SetColWidth(c, m_nColWidth[std::size_t(c)]);
    static const char* const titles[6] = {"№", "Объект", "Функция", "Параметры", "Типы аргументов", "Комментарий"};
    for (std::int32_t c = 0; c < 6; ++c) m_grid.SetTextMatrix(0, c, tr(titles[c]));
    std::int32_t r = 0;
    for (ChosenObjectS& s : m_aSteps) {
        // A deleted step stays in the vector so that the indices of the others still match the
        // owner's table, which BindingOf relies on.
        if (s.bDeleted) continue;
        ++r;
        m_grid.SetTextMatrix(r, 0, QString::number(r));
        m_grid.SetTextMatrix(r, 1, s.sCaption);
        m_grid.SetTextMatrix(r, 2, s.sFunction);
        m_grid.SetTextMatrix(r, 3, s.sParams);
        m_grid.SetTextMatrix(r, 4, s.sArgTypes);
        m_grid.SetTextMatrix(r, 5, s.sComment);
        // The only link from a grid row back to its step; FindStepByRow, CommitParams and OnApply
        // depend on it.
        s.nRow = r;
        if (r % 2 == 0)
            for (std::int32_t c = 0; c < 6; ++c) m_grid.SetCellColor(r, c, kEvenRow);
    }
    ++r;
    m_grid.SetTextMatrix(r, 0, QString::number(r));
    for (std::int32_t c = 1; c < 6; ++c) m_grid.SetTextMatrix(r, c, QString());
    if (r % 2 == 0)
        for (std::int32_t c = 0; c < 6; ++c) m_grid.SetCellColor(r, c, kEvenRow);
}

// A step marked bOwnBinding answers for itself; any other takes the binding found at the same
// index in the owner's table. That holds only while both tables line up, so code that shifts steps
// has to set the mark. A zero handle with a null object means unbound.
std::pair<HWND, IDispatch*> CStepSheet::BindingOf(std::size_t index) const {
    const ChosenObjectS& s = m_aSteps[index];
    if (s.bOwnBinding) return {s.hWnd, s.pDispatch};
    const auto& own = m_owner.steps();
    if (index < own.size()) return {own[index].hWnd, own[index].pDispatch};
    return {0, nullptr};
}

// Paints the rows plain first, which clears marks from an earlier check, then colours the object
// cell if the component is not there, the function cell if the name is unknown and the types cell
// if the signature differs. Rows are counted past deleted steps just as in FillGrid, or the marks
// would land on the wrong rows. It leaves m_aFunctions filled for the last bound step.
void CStepSheet::ValidateSteps() {
    if (!m_grid.exists()) return;
    const std::int32_t rows = m_grid.GetRows();
    for (std::int32_t r = 1; r < rows; ++r)
        for (std::int32_t c = 0; c <= 4; ++c) m_grid.SetCellColor(r, c, r % 2 == 1 ? kOddRow : kEvenRow);
    std::int32_t r = 0;
    for (std::size_t i = 0; i < m_aSteps.size(); ++i) {
        const ChosenObjectS& s = m_aSteps[i];
        if (s.bDeleted) continue;
        ++r;
        const auto [wnd, d] = BindingOf(i);
        if (wnd && IsWindow(wnd) && d) {
            FillFunctionList(d);
            const int check = CheckFunction(s.sFunction, s.sArgTypes);
            if (check == 0) m_grid.SetCellColor(r, 2, kMissing);
            else if (check == 2) m_grid.SetCellColor(r, 4, kOtherTypes);
        } else if (!s.sCaption.isEmpty()) {
            m_grid.SetCellColor(r, 1, kMissing);
        }
    }
}

// Collects what a step may call on the given component, methods before properties. The assistant's
// own list gains Wait and loses Execute, since a run cannot usefully start itself, and
// FillNeighbourList is hidden for any assistant. The size limit keeps the menu commands in their
// range.
void CStepSheet::FillFunctionList(IDispatch* d) {
    m_aFunctions.clear();
    const bool own = d == m_owner.ownDispatch();
    if (own) m_aFunctions.push_back({QStringLiteral("Wait"), kMethod, QString(), QStringLiteral("long"), tr("Задержка")});
    const TypeInfo* ti = d ? d->GetTypeInfo() : nullptr;
    if (!ti) return;
    CLSID clsid;
    const bool assistantClass = SUCCEEDED(d->GetClassID(&clsid)) && clsid == m_owner.assistantClass();
    for (const FuncDesc& f : ti->funcs) {
        if (m_aFunctions.size() >= kMaxMenuFunctions) break;
        QStringList args;
        for (const ParamDesc& p : f.params) args << TypeLabel(p.vt);
        // An empty parameter list is written as kVoid, the label ExecuteStep takes for "no
        // arguments". CheckFunction compares the joined text as it stands, so a different
        // separator would mark the steps already stored as mismatched.
        functionInfoS rec{f.name, kMethod, TypeLabel(f.retType == VT_EMPTY ? std::int32_t(VT_VOID) : std::int32_t(f.retType)),
                          args.isEmpty() ? kVoid : args.join(QStringLiteral(", ")), f.doc};
        if ((own && rec.sName == QLatin1String("Execute")) ||
            (assistantClass && rec.sName == QLatin1String("FillNeighbourList")))
            continue;
        // An earlier entry of the same name is dropped if its return type differs and is not void.
        // A getter returning long followed by a setter returning void thus leaves only the setter,
        // the one a step can use with a value.
        std::erase_if(m_aFunctions, [&](const functionInfoS& e) {
            return e.sName == rec.sName && e.sReturnType != rec.sReturnType && e.sReturnType != kVoid;
        });
        m_aFunctions.push_back(std::move(rec));
    }
    std::size_t vars = 0;
    for (const VarDesc& v : ti->vars) {
        if (++vars > 1001 || m_aFunctions.size() >= kMaxMenuFunctions) break;
        m_aFunctions.push_back({v.name, kProperty, kVoid, TypeLabel(v.vt), v.doc});
    }
}

// Looks in m_aFunctions, so FillFunctionList must have run for the same component. The result is 0
// for an unknown name, 1 for a match or a step without a function yet, and 2 for a name whose
// argument types differ. The first entry with the name decides, ignoring case.
int CStepSheet::CheckFunction(const QString& name, const QString& types) const {
    if (name.isEmpty()) return 1;
    for (const functionInfoS& f : m_aFunctions)
        if (f.sName.compare(name, Qt::CaseInsensitive) == 0) return f.sArgTypes == types ? 1 : 2;
    return 0;
}

// ---- mouse and menus -------------------------------------------------------------------------------------------------------

std::int32_t CStepSheet::FindStepByRow(std::int32_t row) const {
    for (std::size_t i = 0; i < m_aSteps.size(); ++i)
        if (!m_aSteps[i].bDeleted && m_aSteps[i].nRow == row) return std::int32_t(i);
    return -1;
}

// On a row without a step m_nCurStep keeps its old value, so it alone does not prove that the
// current row is a step; callers test isStepRow() as well.
void CStepSheet::SelectStep() {
    const std::int32_t i = FindStepByRow(m_nCurRow);
    if (i >= 0) m_nCurStep = i;
}

// With equal captions the last neighbour wins, as in the owner's BindSteps, so the sheet and the
// run pick the same component. The pointer leads into the owner's list and is meant for immediate
// use.
const naibInfoS* CStepSheet::FindNeighbour(const QString& caption) const {
    const naibInfoS* found = nullptr;
    for (const naibInfoS& n : m_owner.neighbours())
        if (n.sCaption == caption) found = &n;
    return found;
}

QString CStepSheet::GetPropertyHelp(const ChosenObjectS& step) const {
    // The index is worked out from the element's address, so step has to be passed as a reference
    // into m_aSteps and not as a copy.
    const std::size_t index = std::size_t(&step - m_aSteps.data());
    IDispatch* d = index < m_aSteps.size() ? BindingOf(index).second : step.pDispatch;
    const TypeInfo* ti = d ? d->GetTypeInfo() : nullptr;
    if (!ti) return {};
    std::size_t n = 0;
    for (const VarDesc& v : ti->vars) {
        if (++n > 1001) break;
        if (v.name == step.sFunction) return v.doc;
    }
    return {};
}

// A left or right release makes the cell current and saves the typed text; a right one then opens
// the menu for its column: 1 for components, 2 for functions, 3 for the values of a property. The
// value menu appears only if the property's help contains a colon, the sign that it lists choices.
void CStepSheet::OnGridMouseUp(std::int16_t button, std::int32_t x, std::int32_t y) {
    if (button == 2 || button == 1) {
        if (button == 2) {
            // The cell under the pointer becomes the current one (a right press does not move it).
            const std::int32_t mr = m_grid.get(GRID_MOUSEROW), mc = m_grid.get(GRID_MOUSECOL);
            if (mr >= 1 && mr < m_grid.GetRows() && mc >= 1 && mc < m_grid.GetCols()) {
                m_grid.put(GRID_ROW, mr);
                m_grid.put(GRID_COL, mc);
            }
        }
        m_nCurRow = m_grid.get(GRID_ROW);
        m_nCurCol = m_grid.get(GRID_COL);
        SelectStep();
    }
    // What was typed is saved before a menu command refills the grid.
    CommitParams();
    if (button == 2) {
        const QPoint at = ClientToScreen(m_grid.hwnd(), QPoint(x, y + 10));
        if (m_nCurCol == 1) {
            Menu components = BuildComponentsMenu();
            Menu context;
            context.append(MF_POPUP, 0, tr("Компоненты"), &components);
            context.appendSeparator();
            context.append(MF_STRING, kCmdDeleteObject, tr("Удалить"));
            const UINT cmd = UINT(TrackPopupMenu(context, TPM_RETURNCMD | TPM_LEFTALIGN, at.x(), at.y(), hwnd()));
            if (cmd) OnMenuCommand(cmd);
        } else if (m_nCurCol == 2) {
            ShowFunctionMenu(at);
        } else if (m_nCurCol == 3 && isStepRow() && m_nCurStep >= 0 && std::size_t(m_nCurStep) < m_aSteps.size()) {
            const ChosenObjectS& s = m_aSteps[std::size_t(m_nCurStep)];
            if (!s.sFunction.isEmpty() && s.sKind == kProperty) {
                const QString help = GetPropertyHelp(s);
                if (help.contains(QLatin1Char(':'))) ShowValueMenu(help, at);
            }
        }
        // A command may have put a new parameter into the grid; this second pass gives it the
        // quoting that typed text gets.
        CommitParams();
    }
}

// The command number is an index into m_aFunctions, so the list must not be refilled between
// building the menu and OnMenuCommand reading the choice.
void CStepSheet::ShowFunctionMenu(QPoint at) {
    if (!isStepRow() || m_nCurStep < 0 || std::size_t(m_nCurStep) >= m_aSteps.size()) return;
    const auto [wnd, d] = BindingOf(std::size_t(m_nCurStep));
    if (!wnd || !IsWindow(wnd) || !d) return;
    FillFunctionList(d);
    if (m_aFunctions.empty()) return;
    Menu m;
    for (std::size_t i = 0; i < m_aFunctions.size(); ++i)
        m.append(MF_STRING, kCmdFirstFunction + UINT(i), m_aFunctions[i].sName);
    m.appendSeparator();
    m.append(MF_STRING, kCmdDeleteFunction, tr("Удалить"));
    const UINT cmd = UINT(TrackPopupMenu(m, TPM_RETURNCMD | TPM_LEFTALIGN, at.x(), at.y(), hwnd()));
    if (cmd) OnMenuCommand(cmd);
}

// The choices are kept in a member because OnMenuCommand gets only the command number and looks
// the text up there.
void CStepSheet::ShowValueMenu(const QString& help, QPoint at) {
    m_menuValues = PropertyValueChoices(help);
    if (m_menuValues.empty()) return;
    Menu m;
    for (std::size_t j = 0; j < m_menuValues.size(); ++j) m.append(MF_STRING, kCmdFirstValue + UINT(j), m_menuValues[j]);
    const UINT cmd = UINT(TrackPopupMenu(m, TPM_RETURNCMD | TPM_LEFTALIGN, at.x(), at.y(), hwnd()));
    if (cmd) OnMenuCommand(cmd);
}

// Opens the cell editor for parameters and comments only, and only once the step has a function. A
// property whose help lists choices is not typed in by hand, as its values come from the
// right-click menu.
void CStepSheet::OnGridDblClick() {
    const std::int32_t row = m_grid.get(GRID_MOUSEROW), col = m_grid.get(GRID_MOUSECOL);
    if (row < m_grid.get(GRID_FIXEDROWS) || col < 1) return;
    m_grid.put(GRID_ROW, row);
    m_grid.put(GRID_COL, col);
    m_nCurRow = row;
    m_nCurCol = col;
    SelectStep();
    if (!isStepRow()) return;
    const std::int32_t i = FindStepByRow(row);
    if (i < 0) return;
    const ChosenObjectS& s = m_aSteps[std::size_t(i)];
    bool edit = false;
    if (col == 3 && !s.sFunction.isEmpty())
        edit = s.sKind == kMethod || (s.sKind == kProperty && !GetPropertyHelp(s).contains(QLatin1Char(':')));
    else if (col == 5)
        edit = !s.sFunction.isEmpty();
    if (edit) m_grid.BeginCellEdit();
}

void CStepSheet::CommitParams() {
    // Comes first so that the text in an open editor is in the grid before the cells are read.
    m_grid.EndCellEdit();
    if (!m_grid.exists()) return;
    for (ChosenObjectS& s : m_aSteps) {
        if (s.bDeleted || s.nRow <= 0 || s.nRow >= m_grid.GetRows()) continue;
        const QString t = m_grid.GetTextMatrix(s.nRow, 3);
        // Text arguments are stored in quotes, and the quoted form is written back so that the
        // grid shows what the step holds.
        if (IsTextArgumentType(s.sArgTypes)) {
            s.sParams = QuoteTextParameter(t);
            m_grid.SetTextMatrix(s.nRow, 3, s.sParams);
        } else {
            s.sParams = t;
        }
        s.sComment = m_grid.GetTextMatrix(s.nRow, 5);   // kept through the next refill of the grid
    }
}

// Applies one menu choice to the current step, then refills and checks the grid. On the empty last
// row there is no current step, so cur is null and only a component choice has an effect: it adds
// a step. A number outside the known ranges changes nothing.
void CStepSheet::OnMenuCommand(UINT command) {
    const bool stepRow = isStepRow() && m_nCurStep >= 0 && std::size_t(m_nCurStep) < m_aSteps.size();
    ChosenObjectS* cur = stepRow ? &m_aSteps[std::size_t(m_nCurStep)] : nullptr;
    const bool newRow = m_nCurRow == m_grid.GetRows() - 1;
    if (command == kCmdDeleteObject) {
        if (cur) {
            // Only marked here; EditSteps leaves marked steps out when the user confirms with OK.
            cur->bDeleted = true;
            cur->nRow = 0;
        }
    } else if (command >= kCmdFirstComponent && command < kCmdFirstComponent + kMaxMenuComponents) {
        const std::size_t k = command - kCmdFirstComponent;
        const naibInfoS* n = k < m_menuCaptions.size() ? FindNeighbour(m_menuCaptions[k]) : nullptr;
        if (n && cur) {
            cur->hWnd = n->hWnd;
            cur->sCaption = n->sCaption;
            cur->sScriptName = n->sScriptName;
            cur->pDispatch = n->pDispatch;
            // The function and its parameters belonged to the former object and may not exist on
            // the new one.
            cur->sFunction.clear();
            cur->sKind.clear();
            cur->sArgTypes.clear();
            cur->sParams.clear();
            cur->bOwnBinding = true;
            cur->bDeleted = false;
        } else if (n && newRow && m_aSteps.size() < kMaxSteps) {
            ChosenObjectS s;
            s.hWnd = n->hWnd;
            s.sCaption = n->sCaption;
            s.sScriptName = n->sScriptName;
            s.pDispatch = n->pDispatch;
            s.bOwnBinding = true;
            m_aSteps.push_back(std::move(s));
            m_nCurStep = std::int32_t(m_aSteps.size()) - 1;
        }
    } else if (command >= kCmdFirstFunction && command < kCmdFirstFunction + kMaxMenuFunctions) {
        const std::size_t i = command - kCmdFirstFunction;
        if (cur && i < m_aFunctions.size()) {
            cur->sFunction = m_aFunctions[i].sName;
            cur->sKind = m_aFunctions[i].sKind;
            cur->sArgTypes = m_aFunctions[i].sArgTypes;
            // The parameter cell starts with the member's help text and keeps it until a value is
            // typed or chosen.
            cur->sParams = m_aFunctions[i].sHelp;
        }
    } else if (command == kCmdDeleteFunction) {
        if (cur) {
            cur->sFunction.clear();
            cur->sKind.clear();
            cur->sArgTypes.clear();
            cur->sParams.clear();
        }
    } else if (command >= kCmdFirstValue && command < kCmdFirstValue + kMaxValueChoices) {
        const std::size_t j = command - kCmdFirstValue;
        if (cur && j < m_menuValues.size()) cur->sParams = QLatin1Char('"') + m_menuValues[j] + QLatin1Char('"');
    }
    FillGrid();
    ValidateSteps();
}

// ---- buttons -----------------------------------------------------------------------------------------------------------------

void CStepSheet::OnAddRow() {
    CommitParams();
    if (m_nCurStep >= 0 && std::size_t(m_nCurStep) < m_aSteps.size() && m_aSteps.size() < kMaxSteps) {
        // The insertion moves these steps one place on, so the owner's table no longer matches
        // them by index: with a step inserted at 2, the old step 2 sits at 3, where the owner
        // holds another. The mark makes BindingOf use the binding each step carries.
        for (std::size_t i = std::size_t(m_nCurStep); i < m_aSteps.size(); ++i) m_aSteps[i].bOwnBinding = true;
        ChosenObjectS empty;
        empty.bOwnBinding = true;
        m_aSteps.insert(m_aSteps.begin() + m_nCurStep, std::move(empty));
    }
    FillGrid();
    ValidateSteps();
}

void CStepSheet::OnSave() {
    // The file is written from m_aSteps, so text still in the grid has to be taken over first.
    CommitParams();
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.owner = hwnd();
    r.initial = tr("Файл сценария.scn");
    r.filter = tr(kFilter);
    r.defaultExt = QStringLiteral("scn");
    const std::optional<QString> path = FileDialog(r);
    if (!path || path->isEmpty()) return;
    if (kfWriteFileTextW(*path, WriteScenarioText(m_aSteps)) != 0)
        messageBox(dialog(), tr("Не удалось записать файл сценария") + QStringLiteral(":\n") + *path,
                   tr("Сценарий"), MB_OK | MB_ICONWARNING);
}

// Replaces the table with the steps of a file, without saving what was typed before. Steps are
// matched with the present neighbours by caption, and lines that could not be read as a step are
// counted and reported at the end.
void CStepSheet::OnLoad() {
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.owner = hwnd();
    r.filter = tr(kFilter);
    r.defaultExt = QStringLiteral("scn");
    const std::optional<QString> path = FileDialog(r);
    if (!path || path->isEmpty()) return;
    std::uint64_t size = 0;
    QString text;
    // An unreadable file leaves the table as it was.
    if (kfGetFileSizeInBytes(*path, &size) != 0 || size > std::uint64_t(kMaxFileChars) ||
        kfReadFileTextW(*path, &text) != 0) {
        messageBox(dialog(), tr("Не удалось прочитать файл сценария") + QStringLiteral(":\n") + *path, tr("Сценарий"),
                   MB_OK | MB_ICONWARNING);
        return;
    }
    // Closes an open editor while the old rows still exist, so that its text does not end up in a
    // row of the new table.
    m_grid.EndCellEdit();
    std::size_t skipped = 0;
    m_aSteps = ParseScenarioText(text, &skipped);
    const QString own = m_owner.GetCaption();
    for (ChosenObjectS& s : m_aSteps) {
        // A provisional script name, which is replaced by the neighbour's own if one has this
        // caption.
        s.sScriptName = s.sCaption == own ? kThis : m_owner.Transliterate(s.sCaption);
        if (const naibInfoS* n = FindNeighbour(s.sCaption)) {
            s.hWnd = n->hWnd;
            s.sCaption = n->sCaption;
            s.sScriptName = n->sScriptName;
            s.pDispatch = n->pDispatch;
        }
    }
    // The old index referred to the replaced table; -1 keeps the menus and OnAddRow from using it.
    m_nCurStep = -1;
    FillGrid();
    ScrollToEnd();
    ValidateSteps();
    if (skipped)
        messageBox(dialog(), tr("Строки файла сценария с неполным набором полей пропущены") + QStringLiteral(": ") +
                                 QString::number(skipped),
                   tr("Сценарий"), MB_OK | MB_ICONWARNING);
}

// Shows the last row if the rows do not fit. The cell height is in twips, 1440 to the inch, so at
// 96 dpi 15 twips make a pixel: 25 rows of 240 twips need 400 pixels and scroll in a window 324
// high. The lower bound of 1 for the resolution avoids a division by zero.
void CStepSheet::ScrollToEnd() {
    if (!m_grid.exists()) return;
    const QWidget* face = m_grid.control() ? m_grid.control()->widget() : nullptr;
    const int dpi = face ? std::max(1, face->logicalDpiX()) : 96;
    const double t = 1440.0 / dpi;
    QRect client;
    GetClientRect(m_grid.hwnd(), &client);
    const std::int32_t rows = m_grid.GetRows();
    if (double(rows) * m_grid.get(GRID_CELLHEIGHT) / t >= client.height() && rows > 1) m_grid.put(GRID_TOPROW, rows - 1);
}

// Takes the column widths and cell texts from the grid. The widths go to the owner at once and
// survive a later Cancel, while the steps stay in the sheet's copy until EditSteps fetches them
// after OK.
void CStepSheet::OnApply() {
    m_grid.EndCellEdit();
    if (!m_grid.exists()) return;
    for (std::int32_t c = 0; c < 6; ++c) m_nColWidth[std::size_t(c)] = m_grid.GetColWidth(c);
    m_owner.m_nColWidth = m_nColWidth;
    for (ChosenObjectS& s : m_aSteps) {
        if (s.bDeleted || s.nRow <= 0 || s.nRow >= m_grid.GetRows()) continue;
        s.sParams = m_grid.GetTextMatrix(s.nRow, 3);
        s.sArgTypes = m_grid.GetTextMatrix(s.nRow, 4);
        s.sComment = m_grid.GetTextMatrix(s.nRow, 5);
    }
}

// EditSteps reads the steps after the sheet has closed, so the last typed text must be taken from
// the grid here.
void CStepSheet::OnOK() { OnApply(); }

} // namespace kuv
