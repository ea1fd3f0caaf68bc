/*
 * Runs a modal window for editing a script program as one text or procedure by procedure.
 * CProgDialog keeps the text, objects and error, and creates a ProgDialogWindow for the length of
 * DoModal. The window holds the program twice, in the text area and as panel rows plus a tail;
 * m_nSelected says which row the area shows, with -1 for the whole program. syncFromEditor() must
 * bring the area back into the rows before these are read or rearranged, and apply() writes the
 * result to m_owner.m_sText. Errors are shown on a window message, or on opening when the error
 * flag is set.
 */
#include "ProgDialog.h"

#include "ProgDialogWindow.h"

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>
#include <kuv/savefile.h>
#include <kuv/settings.h>

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kuv {
namespace {

const QString& editorTitle() {
    static const QString t = QStringLiteral("Программа");
    return t;
}

const char16_t kGeneratedText[] = u"Текст приведенной ниже программы сгенерирован автоматически";
const char16_t kVbsFilter[] = u"VBScript KuvLab file (*.vbs)|*.vbs|";

} // namespace

// Tab into the text from anywhere in the dialog; Esc and the window's close
// button ask before closing; moving or resizing hides the popups.
class ProgDialogFilter : public QObject {
public:
    ProgDialogFilter(ProgDialogWindow& owner, QDialog* dialog) : QObject(dialog), m_owner(&owner), m_dialog(dialog) {}
    // The window goes before its widgets: nothing reaches it from then on.
    void detach() { m_owner = nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // After detach() the filter stays installed but only passes events on, so widgets that
        // outlive the window can still send them.
        if (!m_owner) return QObject::eventFilter(watched, event);
        ProgDialogWindow& owner = *m_owner;
        QDialog* d = m_dialog;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            // Tab pressed on another widget goes into the text at its cursor instead of moving the
            // focus. Ctrl and Alt combinations pass through, and the text area handles its own
            // Tab.
            if (k->key() == Qt::Key_Tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
                watched != owner.m_edit) {
                owner.m_edit->textCursor().insertText(QStringLiteral("\t"));
                owner.m_edit->setFocus();
                return true;
            }
            // The first Esc only closes an open member list; the next one asks about closing.
            // Returning true keeps QDialog from rejecting the dialog by itself on Esc.
            if (k->key() == Qt::Key_Escape && watched == d) {
                if (owner.m_edit->memberListShown()) {
                    owner.m_edit->memberList()->Hide();
                    owner.m_edit->setFocus();
                } else {
                    owner.askAndClose();
                }
                return true;
            }
            break;
        }
        case QEvent::Close:
            if (watched == d) {
                // Ignoring the event keeps the dialog open, so that askAndClose() alone decides
                // how it ends and with which result.
                event->ignore();
                owner.askAndClose();
                return true;
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == d) owner.m_edit->HidePopups();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ProgDialogWindow* m_owner;
    QDialog* m_dialog;
};

ProgDialogWindow::ProgDialogWindow(CProgDialog& owner)
    : CDialogWindow(QStringLiteral("ProgDialog"), editorTitle(), QSize(930, 560)), m_owner(owner) {}

ProgDialogWindow::~ProgDialogWindow() {
    // The filter is a child of the dialog and not of this object, so its pointer back must be
    // cleared here.
    if (m_filter) m_filter->detach();
}

bool ProgDialogWindow::OnInitDialog() {
    QDialog* d = dialog();
    if (!d) return false;
    d->setMinimumSize(640, 400);
    d->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    d->setSizeGripEnabled(true);
    d->setWindowTitle(m_owner.m_sCaption.isEmpty() ? editorTitle() : m_owner.m_sCaption);
    m_nNewSub = m_nNewFunction = 0;
    m_nSelected = -1;
    m_applied = false;

    // Each of these buttons sends its id through OnCommand, so clicks and commands take one path.
    // Switching autoDefault off keeps Enter in the dialog from pressing one of them.
    auto button = [&](UINT id, const QString& text, const char* name, const QString& tip = {}) {
        auto* b = new QPushButton(text, d);
        b->setObjectName(QLatin1String(name));
        b->setProperty("commandId", id);
        b->setAutoDefault(false);
        if (!tip.isEmpty()) b->setToolTip(tip);
        QObject::connect(b, &QPushButton::clicked, b, [this, id] { OnCommand(id); });
        return b;
    };
    auto* test = button(kIdTest, QStringLiteral("Тестировать"), "Test",
                        QStringLiteral("Происходит пробный запуск написанной Вами программы\nс заходом только в одну "
                                       "функцию - Initialization(...)"));
    test->setEnabled(false);
    {   // grey even where the application's palette gives every group one text colour
        QPalette pal = test->palette();
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
        test->setPalette(pal);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(test);
    top->addWidget(button(kIdSave, QStringLiteral("Сохранить..."), "Save", QStringLiteral("Запись текущего текста программы в файл")));
    top->addWidget(button(kIdLoad, QStringLiteral("Загрузить..."), "Load",
                          QStringLiteral("Воспроизведение ранее сохраненного текста из файла")));
    top->addWidget(button(kIdShowAll, QStringLiteral("Показать всё"), "ShowAll"));
    top->addWidget(button(kIdNewSub, QStringLiteral("Новая процедура"), "NewSub"));
    top->addWidget(button(kIdNewFunction, QStringLiteral("Новая функция"), "NewFunction"));
    top->addStretch(1);

    m_label = new QLabel(QString::fromUtf16(kGeneratedText), d);
    m_label->setObjectName(QStringLiteral("State"));
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_edit = new CMyRich(&m_owner, d, hwnd());
    m_edit->onEdited = [this] { m_label->setText(QStringLiteral("-.-")); };

    m_scroll = new QScrollArea(d);
    m_scroll->setObjectName(QStringLiteral("Procedures"));
    m_scroll->setFixedWidth(150);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_panel = new QWidget;
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(2, 2, 2, 2);
    m_panelLayout->setSpacing(1);
    // This stretch stays the last item of the layout and pushes the rows to the top; layoutPanel()
    // relies on it when it inserts a row at count() - 1.
    m_panelLayout->addStretch(1);
    m_scroll->setWidget(m_panel);

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_edit, 1);
    middle->addWidget(m_scroll);

    m_grid = new QTableWidget(0, 4, d);
    m_grid->setObjectName(QStringLiteral("ErrorGrid"));
    m_grid->setHorizontalHeaderLabels({QString(), QStringLiteral("Номер ошибки"),
                                       QStringLiteral("Тип ошибки и возможная причина"), QStringLiteral("Номер строки")});
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setFixedHeight(64);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 30);
    m_grid->setColumnWidth(1, 130);
    m_grid->setColumnWidth(2, 420);
    m_grid->setToolTip(QStringLiteral("В данном таблице отображаются возникшие в ходе выполнения программы ошибки."));
    QObject::connect(m_grid, &QTableWidget::cellDoubleClicked, m_grid, [this](int row) {
        // The line number was stored with column 0 by ShowError(). The jump is posted, not called,
        // so it happens in windowProc after the double click has been dealt with.
        if (QTableWidgetItem* item = m_grid->item(row, 0)) PostMessage(hwnd(), WM_KUV_GOTO_LINE, 0, item->data(Qt::UserRole).toInt());
    });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(button(kIdApply, QStringLiteral("Применить"), "Apply"));
    buttons->addWidget(button(kIdCancel, QStringLiteral("Отменить"), "Cancel"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_grid, 1);
    bottom->addLayout(buttons);

    auto* layout = new QVBoxLayout(d);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addWidget(m_label);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    // The filter must exist before buildPanel() runs below, because layoutPanel() installs it on
    // the row buttons. The loop here reaches only the widgets created so far.
    m_filter = new ProgDialogFilter(*this, d);
    d->installEventFilter(m_filter);
    for (QWidget* w : d->findChildren<QWidget*>()) w->installEventFilter(m_filter);

    m_edit->AppendParams(QStringLiteral(" pType helpString param size arrSize MessageID CallMessageName arrVector "));
    m_edit->AppendObjects(QStringLiteral(" IsArray Initialization onTick onClose NeighborCall NeighborCallArr EventFromUnit "
                                         "GetHandle GetHandleNeighbor  Sleep_ RGB_ UBound "));
    m_edit->AppendObjects(QStringLiteral(" This "));
    // The lists are blank-separated, with a blank at both ends. Starting at index 1, named objects
    // "Pump" and "Valve" give " Pump Valve "; the first object is left out and unnamed ones are
    // skipped.
    QString names;
    const auto& objects = m_owner.Objects();
    for (std::size_t i = 1; i < objects.size(); ++i)
        if (!objects[i].textName.isEmpty()) names += u' ' + objects[i].textName;
    m_edit->AppendObjects(names + u' ');
    m_edit->ReadLibraryInfo();

    m_edit->SetProgramText(m_owner.m_sText);
    // The text is read back from the editor, not kept as it was given. syncFromEditor() compares
    // with ProgramText(), so anything the editor changes on the way in must not look like an edit
    // by the user.
    m_owner.m_sText = m_edit->ProgramText();
    m_shownWhole = m_owner.m_sText;
    buildPanel(splitProcedures(m_owner.m_sText));
    // Lays the widgets out now, because ShowError() derives the column widths from the editor's
    // width.
    layout->activate();
    if (m_owner.m_bError) ShowError();
    m_edit->setFocus();
    return true;
}

LRESULT ProgDialogWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KUV_SCRIPT_ERROR) {
        ShowError();
        return 0;
    }
    if (msg == WM_KUV_GOTO_LINE) {
        gotoLine(long(lParam));
        return 0;
    }
    return CDialogWindow::windowProc(msg, wParam, lParam);
}

// ---- procedure panel ----------------------------------------------------------------

QString ProgDialogWindow::procedureName(int row) const {
    // A row out of range gives an empty name, so openProcedure() and deleteProcedure() can ask for
    // the name before they have checked the row.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].name : QString();
}
QString ProgDialogWindow::procedureText(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].text : QString();
}
QPushButton* ProgDialogWindow::procedureButton(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].button : nullptr;
}
QPushButton* ProgDialogWindow::deleteButton(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].del : nullptr;
}

// Replaces all rows and the tail with the split's. m_nSelected is not adjusted here although
// layoutPanel() marks buttons by it, so a caller that changes the order or number of rows has to
// set it itself.
void ProgDialogWindow::buildPanel(const ScriptProcedureSplit& split) {
    m_retired.clear();
    for (Row& r : m_rows) {
        if (!r.widget) continue;
        r.widget->hide();
        r.widget->setParent(nullptr);
        m_retired.emplace_back(r.widget);
    }
    m_rows.clear();
    for (const ScriptProcedureText& p : split.procedures) m_rows.push_back({p.name, p.text});
    m_tail = split.tail;
    layoutPanel();
}

// Row widgets for the rows that have none, and every row's commands and names.
void ProgDialogWindow::layoutPanel() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        if (!r.widget) {
            r.widget = new QWidget(m_panel);
            auto* h = new QHBoxLayout(r.widget);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(2);
            r.button = new QPushButton(r.widget);
            r.button->setFixedSize(105, 20);
            r.button->setCheckable(true);
            r.del = new QPushButton(QStringLiteral("X"), r.widget);
            r.del->setFixedSize(20, 20);
            for (QPushButton* b : {r.button, r.del}) {
                b->setFont(font);
                b->setAutoDefault(false);
                // Rows are created long after the dialog's widgets got the filter, so each new
                // button needs it installed here.
                b->installEventFilter(m_filter);
            }
            h->addWidget(r.button);
            h->addWidget(r.del);
            h->addStretch(1);
            // Inserts before the closing stretch, which keeps the rows in program order from the
            // top.
            m_panelLayout->insertWidget(m_panelLayout->count() - 1, r.widget);
        }
        // Commands follow the row's present position: row 2 opens with kCmdProcedureFirst + 2 and
        // is deleted with kCmdDeleteFirst + 2.
        const UINT open = UINT(kCmdProcedureFirst + i), del = UINT(kCmdDeleteFirst + i);
        r.button->setText(r.name);
        r.button->setToolTip(r.name);
        r.button->setObjectName(QStringLiteral("Procedure_%1").arg(i));
        r.button->setProperty("commandId", open);
        r.del->setObjectName(QStringLiteral("Delete_%1").arg(i));
        r.del->setProperty("commandId", del);
        // A row that already has its widgets comes through here again when a procedure is added.
        // Without the disconnect its buttons would keep the earlier handlers as well, and one
        // click would run the command twice.
        QObject::disconnect(r.button, &QPushButton::clicked, nullptr, nullptr);
        QObject::disconnect(r.del, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(r.button, &QPushButton::clicked, r.button, [this, open] { OnCommand(open); });
        QObject::connect(r.del, &QPushButton::clicked, r.del, [this, del] { OnCommand(del); });
    }
    markSelected();
}

// The shown procedure's button stays pressed.
void ProgDialogWindow::markSelected() {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].button) m_rows[i].button->setChecked(int(i) == m_nSelected);
}

ScriptProcedureSplit ProgDialogWindow::currentSplit() const {
    ScriptProcedureSplit split;
    // Reads only the rows, so edits still in the text area are missing unless syncFromEditor() ran
    // before.
    for (const Row& r : m_rows) split.procedures.push_back({r.name, r.text});
    split.tail = m_tail;
    return split;
}

// Takes the text area back into the panel: the shown procedure's text (and the
// name written in it), or, when the whole text was edited, the text split again.
// True when the panel was rebuilt.
bool ProgDialogWindow::syncFromEditor() {
    const QString text = m_edit->ProgramText();
    if (m_nSelected >= 0 && m_nSelected < int(m_rows.size())) {
        // With one procedure shown, the area's whole text goes into its row and is not split
        // again; a second procedure typed there stays in the same row.
        Row& r = m_rows[std::size_t(m_nSelected)];
        r.text = text;
        // The label follows the code: changing "Sub Sub_1()" to "Sub Start()" renames the row to
        // "Start". When no name can be read from the text, the row keeps its old one.
        if (auto name = kuv::procedureName(text)) r.name = *name;
        r.button->setText(r.name);
        r.button->setToolTip(r.name);
        return false;
    }
    // An unedited whole text leaves the rows alone, so row numbers held by the caller stay valid.
    // Only the rebuild below can move them, which the result true reports.
    if (text == m_shownWhole) return false;
    buildPanel(splitProcedures(text));
    m_shownWhole = text;
    return true;
}

void ProgDialogWindow::showText(const QString& text) {
    m_edit->SetProgramText(text);
}

// Finds a procedure again after a rebuild. The old position is tried first, so among rows with
// equal names the one that did not move is preferred; otherwise the first row of that name is
// taken, or -1 when it is gone.
int ProgDialogWindow::resolveRow(int row, const QString& name) const {
    if (row >= 0 && row < int(m_rows.size()) && m_rows[std::size_t(row)].name == name) return row;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].name == name) return int(i);
    return -1;
}

// The name is noted before syncing because the sync may rebuild the rows. If the whole text was
// edited so that the procedure moved from row 3 to row 4, the name leads to row 4; if it was
// removed, the whole program is shown.
void ProgDialogWindow::openProcedure(int row) {
    const QString name = procedureName(row);
    if (syncFromEditor()) row = resolveRow(row, name);
    if (row < 0 || row >= int(m_rows.size())) {
        showAllTexts();
        return;
    }
    // Replaces the area's content, so the sync above has to come first or the edits made there
    // would be lost.
    showText(m_rows[std::size_t(row)].text);
    m_nSelected = row;
}

void ProgDialogWindow::showAll() {
    syncFromEditor();
    showAllTexts();
}

// Shows the program joined from the rows and ends the single-procedure mode. It does not sync, so
// the callers do that first; the joined text is read back as the new baseline for detecting edits.
void ProgDialogWindow::showAllTexts() {
    m_nSelected = -1;
    showText(joinProcedures(currentSplit(), QStringLiteral("\n\n")));
    m_shownWhole = m_edit->ProgramText();
}

void ProgDialogWindow::newProcedure(bool function) {
    // Syncing comes before the count is tested, since splitting an edited text can change the
    // number of rows. The limit also keeps row numbers within the range of command ids set aside
    // for them.
    syncFromEditor();
    if (int(m_rows.size()) >= kMaxScriptProcedures) {
        messageBox(dialog(), QStringLiteral("В программе не может быть больше %1 процедур и функций.").arg(kMaxScriptProcedures),
                   editorTitle(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    int& counter = function ? m_nNewFunction : m_nNewSub;
    const QString prefix = function ? QStringLiteral("Function_") : QStringLiteral("Sub_");
    QString name;
    // VBScript names ignore case, so the comparison does too: with "sub_1" in the program, the
    // first new procedure is "Sub_2". The counters only go up while the window is open, so a
    // number is not handed out twice even after a deletion.
    do {                          // a name the program does not have yet
        name = prefix + QString::number(++counter);
    } while (std::any_of(m_rows.begin(), m_rows.end(),
                         [&](const Row& r) { return r.name.compare(name, Qt::CaseInsensitive) == 0; }));
    const QString text = function ? QStringLiteral("Function %1()\nEnd Function\n\n").arg(name)
                                  : QStringLiteral("Sub %1()\nEnd Sub\n\n").arg(name);
    m_rows.push_back({name, text});
    // Only the added row lacks widgets, so the others keep theirs.
    layoutPanel();
    showAllTexts();
}

void ProgDialogWindow::deleteProcedure(int row) {
    const QString name = procedureName(row);
    // As in openProcedure(), the sync may renumber the rows, so the row is found again by name
    // before anything is deleted.
    if (syncFromEditor()) row = resolveRow(row, name);
    if (row < 0 || row >= int(m_rows.size())) return;
    // Position 8 is just before the question mark, so for "Sub_1" the question reads "Удалить
    // Sub_1?".
    const QString question = QStringLiteral("Удалить ?").insert(8, m_rows[std::size_t(row)].name);
    if (messageBox(dialog(), question, editorTitle(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    ScriptProcedureSplit split = currentSplit();
    split.procedures.erase(split.procedures.begin() + row);
    // Remembered from before the rebuild to decide what the area shows next. With row 3 open and
    // row 1 deleted, the open procedure is now row 2 and its text stays in the area; a row before
    // the deleted one keeps its number.
    const int selected = m_nSelected;
    buildPanel(split);
    if (selected < 0 || selected == row) {
        showAllTexts();       // the deleted procedure's text leaves the area too
    } else {
        m_nSelected = selected > row ? selected - 1 : selected;
    }
}

void ProgDialogWindow::OnCommand(UINT id) {
    // Clicking a checkable button toggles it, even if the command then shows nothing new. The
    // destructor sets the pressed states right on every way out of OnCommand, so this window must
    // still exist when the function returns.
    struct Mark {
        ProgDialogWindow* w;
        ~Mark() { w->markSelected(); }
    } mark{this};
    // Each of the two id ranges has kMaxScriptProcedures places, and the offset within the range
    // is the row number.
    if (id >= kCmdProcedureFirst && id < kCmdProcedureFirst + kMaxScriptProcedures) {
        openProcedure(int(id - kCmdProcedureFirst));
        return;
    }
    if (id >= kCmdDeleteFirst && id < kCmdDeleteFirst + kMaxScriptProcedures) {
        deleteProcedure(int(id - kCmdDeleteFirst));
        return;
    }
    switch (id) {
    case kIdSave: save(); break;
    case kIdLoad: load(); break;
    case kIdShowAll: showAll(); break;
    case kIdNewSub: newProcedure(false); break;
    case kIdNewFunction: newProcedure(true); break;
    case kIdApply:
        // apply() goes first, so the owner's text is up to date when the dialog ends.
        apply();
        closeWith(QDialog::Accepted);
        break;
    case kIdCancel: closeWith(QDialog::Rejected); break;
    default: break;
    }
}

// ---- closing -------------------------------------------------------------------------

void ProgDialogWindow::apply() {
    syncFromEditor();
    // With the whole program shown, its text is taken exactly as it stands in the area. With one
    // procedure shown, the area holds just a part, so the program is put together from the rows.
    m_owner.m_sText = m_nSelected < 0 ? m_edit->ProgramText() : joinProcedures(currentSplit(), QStringLiteral("\n"));
    m_applied = true;
}

// The popups are hidden before the dialog ends, so none is left on the screen without it.
void ProgDialogWindow::closeWith(int result) {
    m_edit->HidePopups();
    if (QDialog* d = dialog()) d->done(result);
}

// Both answers close the window: OK applies the changes first, the other one ends the dialog
// without calling apply().
void ProgDialogWindow::askAndClose() {
    const int answer = messageBox(dialog(), QStringLiteral("Сохранить изменения в тексте программы ?"),
                                  QStringLiteral("Внимание"), MB_OKCANCEL | MB_ICONQUESTION);
    if (answer == IDOK) {
        apply();
        closeWith(QDialog::Accepted);
    } else {
        closeWith(QDialog::Rejected);
    }
}

void ProgDialogWindow::OnOK() {
    // m_applied is set when Apply or the closing question has already stored the text; the test
    // keeps this from doing the work a second time.
    if (!m_applied) apply();
    m_edit->HidePopups();
}

void ProgDialogWindow::OnCancel() { m_edit->HidePopups(); }

// ---- errors ----------------------------------------------------------------------------

void ProgDialogWindow::ShowError() {
    // Leaving a single procedure also syncs it, so its edits are in the text where the line is
    // looked up.
    if (m_nSelected >= 0) showAll();            // the line counts in the whole text
    m_grid->setRowCount(0);
    m_grid->setColumnCount(4);
    // The width is split in twips and divided by 15 to get pixels; the last column takes what the
    // integer divisions leave. An editor 700 pixels wide gives columns of 27, 115, 461 and 87
    // pixels.
    const int w = int(m_edit->width() * 14.82); // twips
    const int widths[] = {w / 25, w / 6, 2 * w / 3, w - w / 25 - w / 6 - 2 * w / 3};
    for (int c = 0; c < 4; ++c) m_grid->setColumnWidth(c, std::max(0, widths[c] / 15));
    // The error text carries the four columns separated by tabs. value(c) gives an empty string
    // for a missing part, so each cell gets an item, and the grid holds only the latest error.
    const QStringList parts = m_owner.m_sErrorText.split(u'\t');
    m_grid->setRowCount(1);
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(parts.value(c));
        item->setToolTip(parts.value(c));
        m_grid->setItem(0, c, item);
    }
    // Keeps the line as a number for the double-click handler, independent of what the last column
    // says.
    m_grid->item(0, 0)->setData(Qt::UserRole, qlonglong(m_owner.m_nErrorLine));
    m_grid->setCurrentCell(0, 1);
    gotoLine(m_owner.m_nErrorLine);
}

void ProgDialogWindow::gotoLine(long line) { m_edit->GotoLine(line); }

// ---- files ------------------------------------------------------------------------------

void ProgDialogWindow::save() {
    // Writes what the text area shows, so with a single procedure open just that procedure goes
    // into the file. Neither the rows nor the owner's text change.
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.owner = hwnd();
    request.title = QStringLiteral("Сохранение файла VBScript");
    request.filter = QString::fromUtf16(kVbsFilter);
    std::optional<QString> path = FileDialog(request);
    if (!path) return;
    if (!path->contains(QLatin1String(".vbs"), Qt::CaseInsensitive)) *path += QStringLiteral(".vbs");
    QString why;
    // On failure the reason comes back in `why`, and the label keeps its old text; it shows the
    // path only after a successful write.
    if (!SaveFileBytes(*path, archiveString(m_edit->ProgramText()), &why)) {
        messageBox(dialog(), QStringLiteral("Не удалось записать файл \"%1\":\n%2").arg(*path, why),
                   editorTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    m_label->setText(*path);
}

void ProgDialogWindow::load() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.owner = hwnd();
    request.title = QStringLiteral("Открытие файла VBScript");
    request.filter = QString::fromUtf16(kVbsFilter);
    const std::optional<QString> path = FileDialog(request);
    if (!path) return;
    QFile f(*path);
    QString error;
    QByteArray bytes;
    // The size is checked before reading, so an oversized file is never brought into memory. A
    // read that returns fewer bytes than the file has counts as an error too. Up to this point the
    // editor and the rows are untouched, so a failure leaves the program as it was.
    if (!f.open(QIODevice::ReadOnly)) error = f.errorString();
    else if (f.size() > kMaxScriptFileSize) error = QStringLiteral("файл больше %1 МБ").arg(kMaxScriptFileSize >> 20);
    else if (bytes = f.readAll(); bytes.size() != f.size()) error = f.errorString();
    if (!error.isEmpty()) {
        messageBox(dialog(), QStringLiteral("Не удалось прочитать файл \"%1\":\n%2").arg(*path, error), editorTitle(),
                   MB_OK | MB_ICONERROR);
        return;
    }
    // There is no sync here, since the file replaces the whole program. The text goes into
    // m_owner.m_sText at once, without waiting for Apply, and is read back from the editor to
    // serve as the baseline for later edits.
    m_edit->SetProgramText(decodeScriptFile(bytes));
    m_label->setText(*path);
    m_owner.m_sText = m_edit->ProgramText();
    m_shownWhole = m_owner.m_sText;
    // Set before the panel is built, because buildPanel() marks the selected row and an old number
    // could press a button of the new program.
    m_nSelected = -1;
    buildPanel(splitProcedures(m_owner.m_sText));
}

// ---- the dialog object -------------------------------------------------------------------

CProgDialog::CProgDialog() = default;
// Defined here, where ProgDialogWindow is a complete type, because destroying m_window needs its
// destructor.
CProgDialog::~CProgDialog() = default;

void CProgDialog::SetObjects(std::vector<ScriptEditorObject> objects) { m_objects = std::move(objects); }
void CProgDialog::SetChannels(std::vector<QString> channels) { m_channels = std::move(channels); }

// Only records the error. An open window shows it on WM_KUV_SCRIPT_ERROR, and one opened later
// shows it from OnInitDialog() because m_bError is set.
void CProgDialog::SetError(long line, const QString& text) {
    m_nErrorLine = line;
    m_sErrorText = text;
    m_bError = true;
}

// The window object lives only while this call runs, so a second call made during that time
// returns IDCANCEL and changes nothing. The edited program is left in m_sText, and GetSafeHwnd()
// gives 0 again afterwards.
int CProgDialog::DoModal(HWND owner) {
    if (m_window) return IDCANCEL;    // already shown
    m_window = std::make_unique<ProgDialogWindow>(*this);
    const int result = m_window->DoModal(owner);
    m_window.reset();
    return result;
}

HWND CProgDialog::GetSafeHwnd() const { return m_window ? m_window->hwnd() : 0; }

QString readScadaFolder() {
    // A longer setting is cut to 259 characters, here and in readInstallLocation().
    return Settings::instance().readString(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"), QStringLiteral("DirScada")).left(259);
}

QString readInstallLocation() {
    return Settings::instance().readString(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"), QStringLiteral("InstallLocation")).left(259);
}

} // namespace kuv
