#pragma once
// CMyRich: the program's text area: colouring as the user types, the letter case
// of known words corrected, its own undo history (Ctrl+Z, no redo), the member
// list and hints over object names, and a context menu that inserts channel
// names, object names, statement templates and new functions.
#include "LibraryInfo.h"
#include "MemberList.h"
#include "ScriptHighlighter.h"

#include <kuv/commdlg.h>
#include <kuv/types.h>

#include <QPlainTextEdit>
#include <QTimer>

#include <functional>
#include <vector>

namespace kuv {

class CProgDialog;

// Context-menu commands: disjoint ranges.
enum : UINT {
    kCmdChannelFirst = 1024, kMaxMenuChannels = 200,     // 1024..1223
    kCmdObjectFirst = 1224, kMaxMenuObjects = 1000,      // 1224..2223
    kCmdIfThen = 2224, kCmdIfThenElse = 2225, kCmdIfThenElseIf = 2226,
    kCmdDoWhileLoop = 2234, kCmdDoLoopUntil = 2235, kCmdForNext = 2236, kCmdForFor = 2237,
    kCmdAddFunction = 2334,
};

struct EditSnapshot {
    QString text;
    int selStart = 0;
    int selEnd = 0;
};

class CMyRich : public QPlainTextEdit {
public:
    // owner: the dialog whose objects, channels and folder the area offers; window:
    // the dialog window (owner of the popups and of message boxes).
    CMyRich(CProgDialog* owner, QWidget* parent, HWND window);
    ~CMyRich() override;

    // Replaces the whole text (coloured, letter case corrected); not an edit.
    void SetProgramText(const QString& text);
    QString ProgramText() const { return toPlainText(); }

    // Appends words to the object or parameter list (and colours again).
    void AppendObjects(const QString& words);
    void AppendParams(const QString& words);
    const ScriptWordLists& wordLists() const { return m_lists; }

    // Caret to the start of a 1-based line, focus to the text.
    void GotoLine(long line);

    // The library groups built from the folder's "_LibInfo.inf" and the objects.
    void ReadLibraryInfo();
    const std::vector<LibraryGroup>& groups() const { return m_aGroups; }
    const std::vector<LibraryGroupMember>& groupMembers() const { return m_aGroupMembers; }

    // The context menu as it is offered now, and the handling of its commands.
    Menu BuildContextMenu() const;
    void OnMenuCommand(UINT id);
    // Shows the context menu at the caret and runs the command chosen.
    void ShowContextMenu();

    // The 500 ms timer of the member list and hints, and what it does when it fires.
    bool helperTimerActive() const { return m_helperTimer.isActive(); }
    void OnHelperTimer();
    CHelper* memberList() const { return m_memberList; }
    CHintDialog* hint() const { return m_hint; }
    const std::vector<HintEntry>& hintEntries() const { return m_hintEntries; }
    void HidePopups();
    bool memberListShown() const;

    // The undo history.
    const std::vector<EditSnapshot>& history() const { return m_aHistory; }
    int historyPosition() const { return m_nHistory; }

    // Called when the user changed the text.
    std::function<void()> onEdited;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void takeSnapshot();
    void undo();
    void fixCase(int from, int to);
    void applyPendingCase();
    void noteCaretWord();
    void insertAtCaret(const QString& text);
    void addFunction();
    QString askFunctionName();
    QWidget* popupParent() const;

    CProgDialog* m_pDialog;
    HWND m_window;
    ScriptWordLists m_lists;
    ScriptHighlighter* m_highlighter;
    bool m_bAutoCase = true;
    bool m_bColouring = false;
    int m_dirtyFrom = -1, m_dirtyTo = -1;
    int m_lastRevision = -1;

    std::vector<EditSnapshot> m_aHistory;
    int m_nHistory = 0;
    bool m_bSnapshot = false;

    std::vector<LibraryGroup> m_aGroups;
    std::vector<LibraryGroupMember> m_aGroupMembers;

    QTimer m_helperTimer;
    QString m_objectName;          // the last object word recognised before the caret
    int m_objectCaret = -1;        // the caret just after it
    int m_pointCaret = -1;         // the caret just after its point
    int m_memberFrom = 0, m_memberTo = 0;   // the selection when the point was typed
    int m_listCaret = -1;          // the caret where the list was last placed
    CHelper* m_memberList = nullptr;
    CHintDialog* m_hint = nullptr;
    std::vector<HintEntry> m_hintEntries;
};

} // namespace kuv
