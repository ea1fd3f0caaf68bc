// The project tree pane.
#include "ProjectView.h"

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QSignalBlocker>

#include <algorithm>
#include <unordered_map>

namespace kuv {

namespace {

// Builds the project tree by copying the library's pages and kinds and hanging one item under a
// kind for each component that has a control. FillTree, RemoveComponentItem, ApplyFilter and
// ResetTree change the shown tree with its signals blocked and m_filling set, so their own changes
// select no component. While a filter is on, the hidden tree is the complete one, and m_filtered
// tells which of the two to trust. The items hold addresses of records in m_instanceRecords, so
// the records must outlive them.
constexpr UINT kSwitchInterfaceCommand = 32772;

} // namespace

CProjectView::CProjectView(QWidget* parent)
    : CClassView(IDS_PROJECT_PANE, QStringLiteral("ProjectView"), TIMER_PROJECT_FILTER, parent) {
    m_libraryTree->setShowIcons(false);
    m_masterTree->setShowIcons(false);
    QObject::connect(m_libraryTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        // A change of the current item made by a rebuild is no choice of the user, so it must not
        // bring a page forward.
        if (!m_filling) OnSelectComponent(item);
    });
}

void CProjectView::Attach(CCommon* common, CClassView* library) {
    m_common = common;
    m_library = library;
    m_libraryTree->setCommon(common);
    m_masterTree->setCommon(common);
}

void CProjectView::Refill() {
    // Counted even when nothing is attached and no tree is built.
    ++m_refills;
    if (m_common && m_library) FillTree(*m_library->masterTree());
}

const ProjectTreeItem* CProjectView::instanceData(const QTreeWidgetItem* item) {
    // The item data keeps the record's address as an integer; an item without that data yields 0
    // and so a null pointer.
    return item ? reinterpret_cast<const ProjectTreeItem*>(item->data(0, CViewTree::kInstanceDataRole).value<quintptr>())
                : nullptr;
}

QString CProjectView::kindProgId(const QTreeWidgetItem* kind) const {
    const LibraryItemData* d = CViewTree::libraryData(kind);
    // The index is checked against the library table as it is now; an empty result makes FillTree
    // give the kind no components.
    if (!d || !m_common || d->index < 0 || std::size_t(d->index) >= m_common->m_libraryItems.size()) return {};
    return m_common->m_libraryItems[std::size_t(d->index)].progId;
}

void CProjectView::FillTree(const CViewTree& source) {
    if (!m_common) return;
    m_filling = true;
    const QSignalBlocker block(m_libraryTree);
    m_libraryTree->CopyFrom(source);
    // Cleared only after the copy has replaced the items that pointed at these records.
    m_instanceRecords.clear();

    struct Collected {
        std::int32_t index;
        Guid guid;
        QString caption;
        QString progId;
    };
    std::vector<Collected> collected;
    for (std::size_t i = 0; i < m_common->m_components.size(); ++i) {
        const ComponentInfo& r = m_common->m_components[i];
        if (r.control) collected.push_back({std::int32_t(i), r.guid, r.caption, r.progId});
    }

    // Each component under the first kind of its ProgID (in any letter case), in table order.
    std::unordered_map<QString, std::vector<std::size_t>> byKind;
    for (std::size_t i = 0; i < collected.size(); ++i) byKind[collected[i].progId.toCaseFolded()].push_back(i);

    if (QTreeWidgetItem* root = m_libraryTree->root()) {
        // Pages and kinds in tree order: a component goes under the first kind of its ProgID.
        for (int g = 0; g < root->childCount();) {
            QTreeWidgetItem* group = root->child(g);
            for (int k = 0; k < group->childCount();) {
                QTreeWidgetItem* kind = group->child(k);
                struct Keyed {
                    QString key;
                    QTreeWidgetItem* item;
                };
                std::vector<Keyed> children;
                // The kind's existing children are taken out and sorted together with the new
                // component items; the folded key is worked out once per item, not at each
                // comparison.
                for (QTreeWidgetItem* c : kind->takeChildren()) children.push_back({c->text(0).toCaseFolded(), c});
                const QString progId = kindProgId(kind);
                auto bucket = progId.isEmpty() ? byKind.end() : byKind.find(progId.toCaseFolded());
                if (bucket != byKind.end()) {
                    for (std::size_t i : bucket->second) {
                        const Collected& c = collected[i];
                        auto* item = new QTreeWidgetItem(QStringList{c.caption});
                        m_instanceRecords.push_back({kind, c.caption, c.index, c.progId});
                        // The address stays valid while more records are added, because push_back
                        // on a std::deque does not move its elements. A vector would break the
                        // earlier items here.
                        item->setData(0, CViewTree::kInstanceDataRole, QVariant::fromValue(quintptr(&m_instanceRecords.back())));
                        children.push_back({c.caption.toCaseFolded(), item});
                    }
                    // Once placed, the components leave the map, so a second kind with the same
                    // ProgID gets none and goes if it has no children of its own.
                    byKind.erase(bucket);
                }
                // Alphabetical in any letter case (Cyrillic included); equal texts keep their order.
                std::stable_sort(children.begin(), children.end(),
                                 [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
                QList<QTreeWidgetItem*> sorted;
                sorted.reserve(qsizetype(children.size()));
                for (const Keyed& c : children) sorted.append(c.item);
                kind->addChildren(sorted);
                if (kind->childCount() == 0) {
                    // Deleting an item takes it out of its parent, so k already names the next
                    // kind and must not be advanced. The page loop below does the same with g.
                    delete kind;
                    continue;
                }
                kind->setExpanded(true);
                ++k;
            }
            if (group->childCount() == 0) {
                delete group;
                continue;
            }
            group->setExpanded(true);
            ++g;
        }
        root->setExpanded(true);
    }
    // The complete tree is kept a second time only while a filter narrows the shown one.
    m_filtered = !m_filterText.isEmpty();
    if (m_filtered) {
        // Copied before the filter is applied, so the hidden tree receives the items the filter is
        // about to drop.
        m_masterTree->CopyFrom(*m_libraryTree);
        m_libraryTree->FilterTree(m_filterText);
    } else {
        m_masterTree->clear();
    }
    m_filling = false;
}

void CProjectView::removeFrom(CViewTree& tree, std::int32_t index, const QString& progId) {
    QTreeWidgetItem* root = tree.root();
    if (!root) return;
    // Pages, kinds and items are walked from last to first, so a deletion does not shift those
    // still to be visited.
    for (int g = root->childCount() - 1; g >= 0; --g) {
        QTreeWidgetItem* group = root->child(g);
        for (int k = group->childCount() - 1; k >= 0; --k) {
            QTreeWidgetItem* kind = group->child(k);
            if (kindProgId(kind).compare(progId, Qt::CaseInsensitive) != 0) continue;
            for (int c = kind->childCount() - 1; c >= 0; --c)
                if (const ProjectTreeItem* d = instanceData(kind->child(c)); d && d->index == index) delete kind->child(c);
            if (kind->childCount() == 0) delete kind;
        }
        if (group->childCount() == 0) delete group;
    }
}

void CProjectView::RemoveComponentItem(std::int32_t index) {
    if (!m_common || !m_common->isValidIndex(index)) return;
    // The ProgID is read from the component table to find the kind, so the component must still be
    // in the table when this is called.
    const QString progId = m_common->m_components[std::size_t(index)].progId;
    m_filling = true;
    {
        const QSignalBlocker block(m_libraryTree);
        // Only the item goes; its record stays in m_instanceRecords until the next fill or reset.
        removeFrom(*m_libraryTree, index, progId);
    }
    // Without this the item would come back as soon as the filter is cleared.
    removeFrom(*m_masterTree, index, progId);
    m_filling = false;
}

void CProjectView::ApplyFilter() {
    m_filling = true;
    {
        const QSignalBlocker block(m_libraryTree);
        // m_filtered still tells the state before this change. If the tree is already narrowed,
        // the complete one is put back first, so going from "ab" to "a" brings items back; if not,
        // the complete tree is saved before its first narrowing.
        if (m_filtered) m_libraryTree->CopyFrom(*m_masterTree);
        else if (!m_filterText.isEmpty()) m_masterTree->CopyFrom(*m_libraryTree);
        m_filtered = !m_filterText.isEmpty();
        if (m_filtered) m_libraryTree->FilterTree(m_filterText);
        else m_masterTree->clear();
        update();
    }
    m_filling = false;
}

void CProjectView::ResetTree() {
    m_filling = true;
    {
        const QSignalBlocker block(m_libraryTree);
        CClassView::ResetTree();
    }
    m_filtered = false;
    // Cleared after the base class has reset the tree, since its items point at these records.
    m_instanceRecords.clear();
    m_filling = false;
}

void CProjectView::OnSelectComponent(QTreeWidgetItem* item) {
    if (!item || item->childCount() > 0 || !m_common) return;
    const ProjectTreeItem* d = instanceData(item);
    if (!d) return;
    CCommon& c = *m_common;
    if (c.m_components.empty()) return;
    if (!c.isValidIndex(d->index)) return;
    const std::int32_t index = d->index;
    const HWND frame = c.m_mainFrame;
    // Posted, so the frame handles it later from its message queue, while the page change and the
    // highlight below happen at once.
    PostMessage(frame, WM_KUV_SELECTION_CHANGED, WPARAM(index), 0);
    const ComponentInfo& r = c.m_components[std::size_t(index)];
    // The later steps use these copies instead of r, so they hold even if activatePage or the
    // command changes the component table.
    const HWND view = r.view;
    const bool operate = r.isOperatorView;
    const std::int32_t page = c.PageOfView(view);
    if (page < 0 || std::size_t(page) >= c.m_pages.size()) return;
    const HWND pageFrame = c.m_pages[std::size_t(page)].frame;
    if (activatePage) activatePage(pageFrame);
    // The page number is checked again because activatePage has run in between. The command is
    // sent only when the page's mode does not fit the component: one of the operator view needs
    // "operate", one of the design view any other mode.
    if (std::size_t(page) < c.m_pages.size() &&
        (c.m_pages[std::size_t(page)].mode == QLatin1String("operate")) != operate)
        SendMessage(frame, WM_COMMAND, kSwitchInterfaceCommand, 0);
    SendMessage(view, WM_KUV_HIGHLIGHT, WPARAM(index), operate ? 0 : 1);
    // Reports the first selected index as it stands after the steps above; the message posted at
    // the start carried the clicked item's index.
    if (!c.m_selection.empty()) PostMessage(frame, WM_KUV_SELECTION_CHANGED, WPARAM(c.m_selection.front()), 0);
}

} // namespace kuv
