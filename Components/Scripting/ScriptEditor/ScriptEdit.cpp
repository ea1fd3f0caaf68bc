/*
 * Runs the program text area: it corrects the letter case of known words after an edit, keeps its
 * own undo snapshots, and offers a member list, hints and an insert menu. A key press takes a
 * snapshot, lets the base class change the text, fixes the case of the touched lines and then
 * notes the word before the caret. A noted object name starts a timer, whose handler opens the
 * member list or a hint if the caret has not moved since. The m_bColouring flag marks changes made
 * by the class itself, so they are not reported through onEdited. Library groups appear in the
 * menu once ReadLibraryInfo has run, which needs the dialog's objects and folder to be set.
 */
#include "ScriptEdit.h"

#include "ProgDialog.h"
#include "ScriptHost.h"

#include <kuv/registry.h>

#include <QKeyEvent>
#include <QTreeWidget>
#include <QTextBlock>
#include <QTextDocument>

namespace kuv {
namespace {

constexpr int kMaxHistory = 200;                 // snapshots kept; the oldest go first
// Counted in QChar units: 8 << 20 is 8388608, about 16 MB of UTF-16 text.
constexpr qsizetype kMaxHistoryChars = 8 << 20;  // and no more text than this in all of them

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Returns null for an id that is not a template; OnMenuCommand relies on this to go on to its next
// case.
const char16_t* templateText(UINT id) {
    switch (id) {
    case kCmdIfThen: return u"\n\tIf .. Then\n\t\t'Выражение\n\tEnd If\n\t";
    case kCmdIfThenElse: return u"\n\tIf .. Then\n\t\t'Выражение1\n\tElse\n\t\t'Выражение2\n\tEnd If\n\t";
    case kCmdIfThenElseIf:
        return u"\n\tIf .. Then\n\t\t'Выражение1\n\tElseIF .. Then\n\t\t'Выражение2\n\tElse\n\t\t'Выражение3\n\tEnd If\n\t";
    case kCmdDoWhileLoop: return u"\n\tDo While 'Условие\n\t\t'Выражение\n\tLoop\n\t";
    case kCmdDoLoopUntil: return u"\n\tDo\n\t\t'Выражение1\n\tLoop Until 'Условие\n\t";
    case kCmdForNext: return u"\n\tFor I = 1 To 10\n\t\t'Выражение\n\tNext\n\t";
    case kCmdForFor: return u"\n\tFor I = 1 To 10\n\t\tFor J = 1 To 10\n\t\t\t'Выражение\n\t\tNext\n\tNext\n\t";
    default: return nullptr;
    }
}

// Keeps these two names out of the object menu whatever their letter case, both inside library
// groups and in the flat list.
bool neverOffered(const QString& name) {
    return name.compare(QLatin1String("This"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Unit"), Qt::CaseInsensitive) == 0;
}

} // namespace

CMyRich::CMyRich(CProgDialog* owner, QWidget* parent, HWND window)
    : QPlainTextEdit(parent), m_pDialog(owner), m_window(window) {
    setObjectName(QStringLiteral("ProgramText"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);
    setFont(font);
    setTabStopDistance(32);                      // every third of an inch
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    m_highlighter = new ScriptHighlighter(document(), m_lists);
    // Starting a running timer restarts it, so the popup comes 500 ms after the last noted word,
    // not after the first.
    m_helperTimer.setSingleShot(true);
    m_helperTimer.setInterval(500);
    QObject::connect(&m_helperTimer, &QTimer::timeout, this, [this] { OnHelperTimer(); });
    // Edits of the text (not the colouring's own format changes, which keep the revision).
    QObject::connect(document(), &QTextDocument::contentsChange, this, [this](int pos, int, int added) {
        const int revision = document()->revision();
        // The revision is stored even for the class's own changes, otherwise the next format
        // change would look like a user edit.
        if (m_bColouring || revision == m_lastRevision) {
            m_lastRevision = revision;
            return;
        }
        m_lastRevision = revision;
        // Widens one pending range until applyPendingCase consumes it; -1 means nothing is
        // pending. An edit at 10 adding 3 characters and then one at 20 adding 2 leave the range
        // 10 to 22.
        m_dirtyFrom = m_dirtyFrom < 0 ? pos : std::min(m_dirtyFrom, pos);
        m_dirtyTo = std::max(m_dirtyTo, pos + added);
        if (onEdited) onEdited();
        // Queued because the document must not be changed again from inside its own change signal.
        // It also covers edits that bypass keyPressEvent, such as a drop; if the key handler has
        // already used the range, this call finds nothing to fix.
        QMetaObject::invokeMethod(this, [this] { applyPendingCase(); }, Qt::QueuedConnection);
    });
    m_hintEntries.push_back({QStringLiteral("Unit"), QStringLiteral("ActiveX компоненты: \n\n"),
                             QStringLiteral("ActiveX компонент Unit, производит обмен информацией между стандартными "
                                            "программами KuvLab и скриптом"),
                             3});
}

CMyRich::~CMyRich() {
    // The callback and the signal go first, because detaching the highlighter can still alter
    // formats and must not call back into an owner or an object being torn down.
    onEdited = nullptr;
    m_bColouring = true;
    QObject::disconnect(document(), nullptr, this, nullptr);
    m_highlighter->setDocument(nullptr);
}

// The popups belong to the top-level window, so the edges of the text area do not clip them. The
// member list is positioned in this window's coordinates, the hint in screen coordinates.
QWidget* CMyRich::popupParent() const { return window(); }

// Loads a whole text without calling onEdited: both the replacement and the case correction run
// under m_bColouring. The pending range is reset as well, so nothing is left over from the
// previous text.
void CMyRich::SetProgramText(const QString& text) {
    m_bColouring = true;
    setPlainText(text);
    m_bColouring = false;
    m_lastRevision = document()->revision();
    m_dirtyFrom = m_dirtyTo = -1;
    fixCase(0, int(text.size()));
    document()->clearUndoRedoStacks();
    QTextCursor c = textCursor();
    c.setPosition(0);
    setTextCursor(c);
}

// Recolours the text but does not correct its letter case. Words already in the text keep their
// spelling until their line is edited or the text is set again, so fill the lists before
// SetProgramText.
void CMyRich::AppendObjects(const QString& words) {
    m_lists.objects.append(words);
    m_bColouring = true;
    m_highlighter->rehighlight();
    m_bColouring = false;
}

void CMyRich::AppendParams(const QString& words) {
    m_lists.params.append(words);
    m_bColouring = true;
    m_highlighter->rehighlight();
    m_bColouring = false;
}

void CMyRich::GotoLine(long line) {
    const int count = document()->blockCount();
    // Out-of-range lines go to the nearest end: in a text of 40 lines, 0 gives block 0 and 99
    // gives block 39.
    const int n = int(std::clamp<long>(line, 1, std::max(1, count))) - 1;
    QTextCursor c(document()->findBlockByNumber(n));
    setTextCursor(c);
    ensureCursorVisible();
    setFocus();
}

// ---- letter case ------------------------------------------------------------------

void CMyRich::fixCase(int from, int to) {
    // Works on whole lines: every block from the one holding the start position to the one holding
    // the end position is scanned again, since a token can reach beyond the edited characters.
    if (!m_bAutoCase) return;
    QTextDocument* doc = document();
    QTextBlock block = doc->findBlock(std::max(0, from));
    // The character count includes the final paragraph mark, so count - 1 is the last position
    // that still belongs to a block. Beyond it findBlock gives an invalid block and the loop would
    // run to the end of the document.
    const QTextBlock last = doc->findBlock(std::max(0, std::min(to, doc->characterCount() - 1)));
    const QTextCursor user = textCursor();
    // Saved as plain offsets, which stay valid because a replacement never changes the length of
    // the text.
    const int anchor = user.anchor(), position = user.position();
    bool changed = false;
    QTextCursor c(doc);
    m_bColouring = true;
    for (; block.isValid(); block = block.next()) {
        const QString line = block.text();
        for (const ScriptToken& t : scanScriptLine(line, m_lists)) {
            // Skips tokens without a preferred spelling and those whose spelling differs in
            // length. Equal length also keeps the later token offsets of this line correct while
            // earlier ones are being replaced.
            if (t.written.isEmpty() || t.written.size() != t.length) continue;
            if (QStringView(line).mid(t.start, t.length) == t.written) continue;
            // The edit block is opened at the first real difference, so a text that is already
            // correct is not modified at all.
            if (!changed) c.beginEditBlock();
            changed = true;
            c.setPosition(block.position() + t.start);
            c.setPosition(block.position() + t.start + t.length, QTextCursor::KeepAnchor);
            c.insertText(t.written);
        }
        if (block == last) break;
    }
    if (changed) {
        // Must come before m_bColouring is cleared: Qt reports the grouped change when the block
        // ends, and it would otherwise count as a user edit.
        c.endEditBlock();
        QTextCursor restored(doc);
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(restored);
    }
    m_bColouring = false;
    m_lastRevision = doc->revision();
}

void CMyRich::applyPendingCase() {
    if (m_dirtyFrom >= 0) {
        const int from = m_dirtyFrom, to = m_dirtyTo;
        // Reset before the fix, so the range is used once and a later queued call does not scan
        // the same lines again.
        m_dirtyFrom = m_dirtyTo = -1;
        fixCase(from, to);
    }
    // Qt's own undo stack is kept empty; undo() works from the snapshots, and the case corrections
    // must not become separate undo steps.
    document()->clearUndoRedoStacks();
}

// ---- undo history -------------------------------------------------------------------

void CMyRich::takeSnapshot() {
    // undo() clears this flag, so the first snapshot request after an undo only sets it again and
    // records nothing.
    if (!m_bSnapshot) {
        m_bSnapshot = true;
        return;
    }
    const QString text = toPlainText();
    // Keys that leave the text alone, such as arrows, add no duplicate, and returning here also
    // keeps the undone snapshots that follow.
    if (m_nHistory > 0 && m_nHistory <= int(m_aHistory.size()) && m_aHistory[std::size_t(m_nHistory - 1)].text == text)
        return;
    // Drops the snapshots beyond the current one. With 5 kept and one undo, m_nHistory is 4; the
    // next different text cuts the list to 4 and becomes the fifth.
    m_aHistory.resize(std::size_t(std::clamp(m_nHistory, 0, int(m_aHistory.size()))));
    const QTextCursor c = textCursor();
    m_aHistory.push_back({text, c.selectionStart(), c.selectionEnd()});
    qsizetype chars = 0;
    for (const EditSnapshot& e : m_aHistory) chars += e.text.size();
    // The oldest go until both limits hold, but one snapshot stays even if it alone exceeds the
    // character limit.
    while (m_aHistory.size() > 1 && (int(m_aHistory.size()) > kMaxHistory || chars > kMaxHistoryChars)) {
        chars -= m_aHistory.front().text.size();
        m_aHistory.erase(m_aHistory.begin());
    }
    m_nHistory = int(m_aHistory.size());
}

void CMyRich::undo() {
    // m_nHistory is a count, so the current snapshot has index m_nHistory - 1. From 3 it drops to
    // 2 and index 1 is loaded; below 2 there is no earlier one.
    if (m_nHistory < 2 || m_nHistory > int(m_aHistory.size())) return;
    m_bSnapshot = false;
    --m_nHistory;
    const EditSnapshot s = m_aHistory[std::size_t(m_nHistory - 1)];
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    // Replaces the text as an ordinary edit rather than under m_bColouring, so onEdited fires and
    // the owner learns of the undone text.
    c.insertText(s.text);
    applyPendingCase();
    const int end = int(toPlainText().size());
    QTextCursor sel(document());
    sel.setPosition(std::clamp(s.selStart, 0, end));
    sel.setPosition(std::clamp(s.selEnd, 0, end), QTextCursor::KeepAnchor);
    setTextCursor(sel);
}

// ---- keys and mouse ---------------------------------------------------------------------

void CMyRich::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    // The text keeps the focus while the list is open so that typing goes on; Down is what moves
    // the user into the list.
    if (key == Qt::Key_Down && memberListShown()) {
        m_memberList->tree()->setFocus();
        return;
    }
    if (key == Qt::Key_Escape && memberListShown()) {
        m_memberList->Hide();
        return;
    }
    if (ctrl && key == Qt::Key_Z && !(event->modifiers() & Qt::ShiftModifier)) {
        undo();
        return;
    }
    // Swallowed so the base class does not run its own undo or redo by another shortcut.
    if (event->matches(QKeySequence::Redo) || event->matches(QKeySequence::Undo)) return;   // no redo
    // Taken before the key is handled, so a snapshot holds the text and selection as they were
    // before the change.
    if (key != Qt::Key_Control && key != Qt::Key_Shift) takeSnapshot();
    // Looks up the word at the caret again without typing anything; the popup still comes after
    // the timer's delay.
    if (ctrl && key == Qt::Key_Space) {
        noteCaretWord();
        return;
    }
    if ((key == Qt::Key_Space && !ctrl) || key == Qt::Key_ParenRight || event->text() == QLatin1String(")")) {
        if (m_memberList) m_memberList->Hide();
    }
    QPlainTextEdit::keyPressEvent(event);
    // Done at once instead of waiting for the queued call, so the word noted next already has its
    // corrected spelling.
    applyPendingCase();
    if (!event->text().isEmpty() && !ctrl) noteCaretWord();
}

bool CMyRich::memberListShown() const { return m_memberList && !m_memberList->isHidden(); }

// Esc over an open member list closes the list, before any shortcut takes the key.
bool CMyRich::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        memberListShown()) {
        // Accepting the override makes Qt deliver Esc as a normal key press, and keyPressEvent
        // then hides the list.
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void CMyRich::mousePressEvent(QMouseEvent* event) {
    if (m_memberList) m_memberList->Hide();
    QPlainTextEdit::mousePressEvent(event);
}

void CMyRich::contextMenuEvent(QContextMenuEvent*) { ShowContextMenu(); }

void CMyRich::insertFromMimeData(const QMimeData* source) {
    QPlainTextEdit::insertFromMimeData(source);
    applyPendingCase();
}

// The word just before the caret: an object name (with a point after it: the
// member list), a constant (forgets the object name).
void CMyRich::noteCaretWord() {
    // For "x = Unit." with the caret at column 9, the point is at index 8, so end is 8 and the
    // scan back stops at 4, giving "Unit". The object caret is then the position after the name,
    // the point caret the one after the point.
    const QTextCursor cursor = textCursor();
    const int pos = cursor.position();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    const int col = pos - block.position();
    if (col <= 0 || col > line.size()) return;
    const bool point = line[col - 1] == u'.';
    const int end = point ? col - 1 : col;
    int start = end;
    while (start > 0 && isWordChar(line[start - 1])) --start;
    // Rejects an empty word and one that begins with a digit, so the point in "3." opens no list.
    if (start == end || line[start].isDigit()) return;
    const QStringView word = QStringView(line).mid(start, end - start);
    const ScriptTokenClass cls = m_lists.classify(word);
    if (cls == ScriptTokenClass::Object) {
        m_objectName = word.toString();
        m_objectCaret = block.position() + end;
        m_pointCaret = point ? pos : -1;
        if (point) {
            // The range a chosen member will replace; without a selection it is empty and the name
            // goes in right after the point.
            m_memberFrom = cursor.selectionStart();
            m_memberTo = cursor.selectionEnd();
        }
        m_helperTimer.start();
    } else if (cls == ScriptTokenClass::Constant && !point) {
        // An empty name makes a timer that is already running end without a popup.
        m_objectName.clear();
    }
}

void CMyRich::HidePopups() {
    if (m_memberList) m_memberList->Hide();
    if (m_hint) m_hint->Hide();
}

void CMyRich::OnHelperTimer() {
    m_helperTimer.stop();
    if (m_objectName.isEmpty()) return;
    const int pos = textCursor().position();
    // The caret must still stand right after the point; if the user typed on or moved during the
    // delay, no list opens.
    if (m_pointCaret >= 0 && pos == m_pointCaret) {
        if (!m_memberList) {
            m_memberList = new CHelper(popupParent());
            m_memberList->onChosen = [this](const QString& name) {
                QTextCursor c(document());
                const int end = int(toPlainText().size());
                // Clamped because the text may have become shorter between noting the caret and
                // choosing a member.
                c.setPosition(std::clamp(m_memberFrom, 0, end));
                c.setPosition(std::clamp(m_memberTo, 0, end), QTextCursor::KeepAnchor);
                c.insertText(name);
                setTextCursor(c);
                applyPendingCase();
                setFocus();
            };
            m_memberList->onDismissed = [this] { setFocus(); };
        }
        // A list left open for another caret position is hidden before it is refilled and moved.
        if (m_listCaret != pos) m_memberList->Hide();
        const TypeInfo* info = nullptr;
        for (const ScriptEditorObject& o : m_pDialog->Objects())
            if (o.dispatch && o.textName.compare(m_objectName, Qt::CaseInsensitive) == 0) {
                info = o.dispatch->GetTypeInfo();
                break;
            }
        const QRect caret = cursorRect();
        const QPoint at = viewport()->mapTo(popupParent(), QPoint(caret.left(), caret.top() + 15));
        m_listCaret = pos;
        if (m_memberList->Fill(info)) m_memberList->ShowAt(at);
        else m_memberList->Hide();
        setFocus();
        return;
    }
    // A hint needs the caret right at the end of the name, so it does not appear once a point
    // follows.
    if (pos != m_objectCaret) return;
    for (const HintEntry& e : m_hintEntries) {
        if (e.name.compare(m_objectName, Qt::CaseInsensitive) != 0) continue;
        if (!m_hint) m_hint = new CHintDialog(popupParent());
        m_hint->ShowHint(e.heading + e.description, e.lines, viewport()->mapToGlobal(cursorRect().topLeft()));
        return;
    }
}

// ---- library groups ---------------------------------------------------------------------

void CMyRich::ReadLibraryInfo() {
    const std::vector<LibraryEntry> entries = readLibraryInfo(m_pDialog->DirScada());
    std::vector<LibraryNeighbour> neighbours;
    const auto& objects = m_pDialog->Objects();
    // Starts at 1 because entry 0 is the component itself. An object without a dispatch pointer or
    // class id is still listed, with an empty progId.
    for (std::size_t i = 1; i < objects.size(); ++i) {
        LibraryNeighbour n{objects[i].textName, {}};
        CLSID clsid;
        if (objects[i].dispatch && SUCCEEDED(objects[i].dispatch->GetClassID(&clsid))) ProgIDFromCLSID(clsid, &n.progId);
        neighbours.push_back(std::move(n));
    }
    buildLibraryGroups(entries, neighbours, &m_aGroups, &m_aGroupMembers);
}

// ---- context menu -------------------------------------------------------------------------

Menu CMyRich::BuildContextMenu() const {
    Menu channels;
    const auto& names = m_pDialog->Channels();
    // The command id carries the list index: channel 2 gets kCmdChannelFirst + 2, and
    // OnMenuCommand subtracts the base again. The limit keeps the ids inside their range.
    for (std::size_t i = 0; i < names.size() && i < kMaxMenuChannels; ++i)
        channels.append(MF_STRING, UINT(kCmdChannelFirst + i), names[i]);

    const auto& objects = m_pDialog->Objects();
    auto objectIndex = [&](const QString& textName) -> int {
        for (std::size_t i = 1; i < objects.size() && i < kMaxMenuObjects; ++i)
            if (objects[i].textName == textName) return int(i);
        return -1;
    };
    Menu components;
    // Marks objects already placed in a library group, so the flat list below does not offer them
    // a second time.
    std::vector<bool> grouped(objects.size(), false);
    for (const LibraryGroup& g : m_aGroups) {
        Menu group;
        for (const LibraryGroupMember& m : m_aGroupMembers) {
            // Gives -1 for a member of another group or a name no longer among the objects, so
            // outdated group data adds no menu item.
            const int i = m.group == g.number ? objectIndex(m.textName) : -1;
            if (i < 0 || neverOffered(m.textName)) continue;
            group.append(MF_STRING, UINT(kCmdObjectFirst + i), m.textName);
            grouped[std::size_t(i)] = true;
        }
        if (!group.items.empty()) components.append(MF_POPUP, 0, g.name, &group);
    }
    Menu objectMenu;
    objectMenu.append(MF_POPUP | (components.items.empty() ? UINT(MF_GRAYED) : 0u), 0, QStringLiteral("Компоненты"), &components);
    for (std::size_t i = 1; i < objects.size() && i < kMaxMenuObjects; ++i)
        if (!grouped[i] && !neverOffered(objects[i].textName) && !objects[i].textName.isEmpty())
            objectMenu.append(MF_STRING, UINT(kCmdObjectFirst + i), objects[i].textName);

    Menu ifs, dos, fors, language, procedures;
    ifs.append(MF_STRING, kCmdIfThen, QStringLiteral("If..Then Statement"))
        .append(MF_STRING, kCmdIfThenElse, QStringLiteral("If..Then..Else..Statement"))
        .append(MF_STRING, kCmdIfThenElseIf, QStringLiteral("If..Then..ElseIf..Else..Statement"));
    dos.append(MF_STRING, kCmdDoWhileLoop, QStringLiteral("Do..While..Loop"))
        .append(MF_STRING, kCmdDoLoopUntil, QStringLiteral("Do..Loop..Until"));
    fors.append(MF_STRING, kCmdForNext, QStringLiteral("For..To..Next")).append(MF_STRING, kCmdForFor, QStringLiteral("For..For.."));
    language.append(MF_POPUP, 0, QStringLiteral("If Statement"), &ifs)
        .append(MF_POPUP, 0, QStringLiteral("Do Statement"), &dos)
        .append(MF_POPUP, 0, QStringLiteral("For Statement"), &fors);
    procedures.append(MF_STRING, kCmdAddFunction, QStringLiteral("Добавить функцию"));

    Menu menu;
    menu.append(MF_POPUP | (channels.items.empty() ? UINT(MF_GRAYED) : 0u), 0, QStringLiteral("Каналы"), &channels)
        .append(MF_POPUP, 0, QStringLiteral("Объекты"), &objectMenu)
        .append(MF_POPUP, 0, QStringLiteral("Конструкции языка"), &language)
        .append(MF_POPUP, 0, QStringLiteral("Процедуры и функции"), &procedures);
    return menu;
}

void CMyRich::ShowContextMenu() {
    if (m_memberList) m_memberList->Hide();
    const QRect caret = cursorRect();
    const QPoint at = viewport()->mapToGlobal(QPoint(caret.left(), caret.top() + 10));
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command to the
    // window; 0 means the menu was closed without a choice.
    const UINT id = UINT(TrackPopupMenu(BuildContextMenu(), TPM_LEFTBUTTON | TPM_RETURNCMD, at.x(), at.y(), m_window));
    if (id) OnMenuCommand(id);
}

void CMyRich::insertAtCaret(const QString& text) {
    // Inserting through the current cursor replaces the selected text, if there is any.
    QTextCursor c = textCursor();
    c.insertText(text);
    setTextCursor(c);
    applyPendingCase();
}

void CMyRich::OnMenuCommand(UINT id) {
    if (id >= kCmdChannelFirst && id < kCmdChannelFirst + kMaxMenuChannels) {
        const auto& names = m_pDialog->Channels();
        // The index is checked against the present list as well as the id range, since the list
        // can be shorter than the range. A channel goes in with an apostrophe before its name.
        if (id - kCmdChannelFirst < names.size()) insertAtCaret(u'\'' + names[id - kCmdChannelFirst]);
    } else if (id >= kCmdObjectFirst && id < kCmdObjectFirst + kMaxMenuObjects) {
        const auto& objects = m_pDialog->Objects();
        if (id - kCmdObjectFirst < objects.size()) insertAtCaret(objects[id - kCmdObjectFirst].textName);
    } else if (const char16_t* text = templateText(id)) {
        insertAtCaret(QString::fromUtf16(text));
    } else if (id == kCmdAddFunction) {
        addFunction();
    }
}

QString CMyRich::askFunctionName() {
    // Asks through the script engine: a small function shows InputBox with the passed text as its
    // title and "MyFunc" as the default. A result that is not a string counts as no name, just
    // like an empty one.
    CScriptHost host(m_window);
    host.m_sCode = QStringLiteral("Function Initialization(param)\n"
                                  "Dim Input\n"
                                  "Input = InputBox(\"\", param, \"MyFunc\")\n"
                                  "Initialization = Input\n"
                                  "end Function\n");
    const Variant result = host.RunFunction(QStringLiteral("Initialization"), QStringLiteral("Название добавляемой вкладки:"));
    return result.vt() == VT_BSTR ? result.bstr().trimmed() : QString();
}

void CMyRich::addFunction() {
    const QString name = askFunctionName();
    if (name.isEmpty()) return;                  // cancelled: nothing is inserted
    insertAtCaret(QStringLiteral("\n\tres = ") + name + QStringLiteral("(\"Параметр\", ..)\n\t"));
    // Read after the call is inserted and before the definition goes in at the start of the
    // document.
    const int caret = textCursor().position();
    const QString head = QStringLiteral("\nFunction ") + name + QStringLiteral("(param1, ..)\n\t\t") + name +
                         QStringLiteral("= param1 'Возвращаемое значение\nEnd Function\n");
    QTextCursor c(document());
    c.setPosition(0);
    c.insertText(head);
    applyPendingCase();
    QTextCursor back(document());
    // The definition pushes everything down by its own length: a caret at 120 and a head of 80
    // characters give 200, which is again just after the inserted call.
    back.setPosition(std::min<int>(caret + int(head.size()), int(toPlainText().size())));
    setTextCursor(back);
}

} // namespace kuv
