#pragma once
// "Перечень компонентов ВП": the component library pane (CClassView), its tree
// (CViewTree, also the project tree's), the ignore list "_IgnoreInfo.inf" and
// the library's icons.
//
// The pane shows the library list of CCommon (m_libraryItems: the components
// actually added, by index) under one item per library page. A hidden master
// tree keeps the complete library; the filter edit narrows the shown copy 500 ms
// after the last change. Dragging a component item sets CCommon's drag state
// (m_pendingInsert, m_bInsertPending, m_bLibraryDrag, m_dragSource
// "VI_COMPONENTS"); no drag-and-drop session is started: while the button is
// held the tree keeps the mouse and hands every move and the release to the
// window under the pointer as WM_MOUSEMOVE / WM_LBUTTONUP (MK_LBUTTON, client
// coordinates), so a page view sees the mouse move over it as on Windows.
#include "FramePane.h"

#include <hostcore/Model.h>

#include <kuv/types.h>

#include <QImage>
#include <QPoint>
#include <QTreeWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;

namespace kuv {

class CCommon;
class HostServices;
class Window;

constexpr char kLibraryDragSource[] = "VI_COMPONENTS";

enum : int {
    IDI_LIBRARY_GROUP = 385,       // a page without an icon of its own (also the root's)
    IDI_LIBRARY_COMPONENT = 317,   // a component without an icon of its own
};
enum : std::uintptr_t { TIMER_LIBRARY_FILTER = 11025, TIMER_PROJECT_FILTER = 11026 };

// The library's own icons (32 x 32): 1..18 the family pages, 385 and 317; null for other ids.
QImage LibraryIcon(int id);
// The icon of a component: "<ProgID>.png" beside its registered module. *result is 0 when
// the class has a module (the image is null when there is no picture), 2 when it has none.
QImage GetComponentIcon(const QString& progId, const CLSID& clsid, int* result);

// The item data of a component item of the library tree.
struct LibraryItemData {
    QTreeWidgetItem* item = nullptr;
    QString name;
    std::int32_t index = -1;            // into CCommon::m_libraryItems
    QString kind = QString::fromLatin1(kLibraryDragSource);
};

// One library page of the tree.
struct LibraryGroup {
    std::int32_t reserved1 = 0, reserved2 = 0;
    std::int32_t number = 0;
    QString name;
    QTreeWidgetItem* item = nullptr;
};

// One block of "_IgnoreInfo.inf": <begin><number><name><ProgID><text><end>.
struct IgnoreRecord {
    std::uint8_t flag1 = 0, flag2 = 0;
    std::int32_t number = 0;
    std::int32_t second = 0;
    QString name;
    QString progId;
    QString text;
    std::int32_t last = 0;
};

constexpr int kMaxIgnoreBlocks = 1000;
constexpr qint64 kMaxIgnoreFileBytes = 16 * 1024 * 1024;

// The text of "_IgnoreInfo.inf" in folder: empty for an empty folder; a missing file logs
// "<path>: файл не найден" (kind 2) through services and gives the empty text. UTF-8 unless a
// byte-order mark says UTF-16; CR LF becomes LF. Files over 16 MiB are read as empty.
QString ReadIgnoreText(const QString& folder, const QString& fileName, HostServices& services);
// The records of the blocks, in order: each "<begin>" pairs with the next "<end>" after it
// (an unterminated last block runs to the end); at most 1000 blocks are looked at; a block
// with an empty name is dropped.
std::vector<IgnoreRecord> ParseIgnoreBlocks(const QString& text);

// The tree of the library and project panes.
class CViewTree : public QTreeWidget {
public:
    static constexpr int kLibraryDataRole = Qt::UserRole;       // LibraryItemData*
    static constexpr int kInstanceDataRole = Qt::UserRole + 1;  // ProjectTreeItem*

    explicit CViewTree(QWidget* parent = nullptr);
    QString Name;                       // "Library" for the visible trees of both panes
    void setCommon(CCommon* common) { m_common = common; }
    // The tree shows the items' icons (the library) or none (the project tree).
    void setShowIcons(bool show);

    // Deletes every item, then copies source's items depth first with text (up to 256
    // characters), icon, data, expansion and selection.
    void CopyFrom(const CViewTree& source);
    // Keeps the component items whose text contains text (lower case) in any letter
    // case and the pages and root above them, expanded; pages left empty go. Nothing
    // happens for an empty text.
    void FilterTree(const QString& text);
    // The root item (null when there is none).
    QTreeWidgetItem* root() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    static const LibraryItemData* libraryData(const QTreeWidgetItem* item);

    // Called when a component item is dragged (the button is held and moved).
    std::function<void(QTreeWidgetItem*)> onBeginDrag;
    bool isDragging() const { return m_dragging; }
    // The window under a screen point that a held mouse is handed to (tests may replace it).
    std::function<HWND(QPoint)> windowAt;

    QTreeWidgetItem* lastDoubleClicked() const { return m_dblClickItem; }
    QTreeWidgetItem* lastSelected() const { return m_selectItem; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool keep(QTreeWidgetItem* item, const QString& text);
    void forward(UINT msg, QMouseEvent* e);
    void updateCursor();

    CCommon* m_common = nullptr;
    bool m_showIcons = true;
    bool m_dragging = false;
    QPoint m_pressPos;
    QTreeWidgetItem* m_pressItem = nullptr;
    QTreeWidgetItem* m_dblClickItem = nullptr;
    QTreeWidgetItem* m_selectItem = nullptr;
};

// The component library pane.
class CClassView : public CFramePane {
public:
    explicit CClassView(QWidget* parent);
    ~CClassView() override;

    // ---- the fill (the frame's FillLibraryTree) ----------------------------------------------
    // Starts a fill: wait cursor, image lists with icon 385 first, the trees, groups,
    // item records and the library list emptied, the root "Компоненты KUVVIEW" (bold).
    void BeginFill(CCommon& common);
    // One entry of the library description: a page ("ROOT") becomes a group under the
    // root; a component is added under the last group of its number to the tree and to
    // CCommon::m_libraryItems. 0 (also when nothing is to be done), -1 when the ProgID is
    // not a registered class, 2 when the class has no module (logged, not added).
    int AddLibraryComponent(CCommon& common, const LibraryComponentInfo& entry);
    // Ends a fill: the complete tree goes to the master tree and back; the arrow returns.
    void EndFill();
    // Empties the trees, the item records and the image lists (the frame closes).
    virtual void ResetTree();

    // ---- the filter -------------------------------------------------------------------------
    // What a change of the filter edit does: the text in lower case; the timer restarts.
    void OnFilterChanged(const QString& text);
    void OnTimer(std::uintptr_t id);
    const QString& filterText() const { return m_filterText; }
    bool filterPending() const { return m_filterPending; }

    // ---- drag ---------------------------------------------------------------------------------
    void OnBeginDrag(QTreeWidgetItem* item);

    CViewTree* libraryTree() const { return m_libraryTree; }
    CViewTree* masterTree() const { return m_masterTree.get(); }
    // The tree that holds every item, whatever the filter shows.
    virtual const CViewTree* completeTree() const { return m_masterTree.get(); }
    QLineEdit* filterEdit() const { return m_filterEdit; }
    const std::vector<LibraryGroup>& groups() const { return m_groups; }
    std::size_t itemRecordCount() const { return m_itemRecords.size(); }
    const std::vector<QImage>& images() const { return m_images; }
    CCommon* common() const { return m_common; }

protected:
    CClassView(int captionId, const QString& objectName, std::uintptr_t filterTimer, QWidget* parent);
    // The filter timer has run out: the master tree filtered into the shown tree.
    virtual void ApplyFilter();

    CCommon* m_common = nullptr;
    QString m_filterText;
    int m_sortMode = 145;
    CViewTree* m_libraryTree = nullptr;
    std::unique_ptr<CViewTree> m_masterTree;
    QLineEdit* m_filterEdit = nullptr;
    std::vector<QImage> m_images;

private:
    std::uintptr_t m_filterTimer;
    bool m_filterPending = false;
    std::unique_ptr<Window> m_timerWindow;
    std::deque<LibraryItemData> m_itemRecords;
    std::vector<LibraryGroup> m_groups;
    QTreeWidgetItem* m_rootItem = nullptr;
};

} // namespace kuv
