// The project tree pane.
#include "ProjectView.h"

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QSignalBlocker>

#include <algorithm>

namespace kuv {

namespace {

constexpr UINT kSwitchInterfaceCommand = 32772;

} // namespace

CProjectView::CProjectView(QWidget* parent)
    : CClassView(IDS_PROJECT_PANE, QStringLiteral("ProjectView"), TIMER_PROJECT_FILTER, parent) {
    m_libraryTree->setShowIcons(false);
    m_masterTree->setShowIcons(false);
    QObject::connect(m_libraryTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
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
    ++m_refills;
    if (m_common && m_library) FillTree(*m_library->masterTree());
}

const ProjectTreeItem* CProjectView::instanceData(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<const ProjectTreeItem*>(item->data(0, CViewTree::kInstanceDataRole).value<quintptr>())
                : nullptr;
}

QString CProjectView::kindProgId(const QTreeWidgetItem* kind) const {
    const LibraryItemData* d = CViewTree::libraryData(kind);
    if (!d || !m_common || d->index < 0 || std::size_t(d->index) >= m_common->m_libraryItems.size()) return {};
    return m_common->m_libraryItems[std::size_t(d->index)].progId;
}

void CProjectView::FillTree(const CViewTree& source) {
    if (!m_common) return;
    m_filling = true;
    const QSignalBlocker block(m_libraryTree);
    m_libraryTree->CopyFrom(source);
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

    if (QTreeWidgetItem* root = m_libraryTree->root()) {
        // Pages and kinds in tree order: a component goes under the first kind of its ProgID.
        for (int g = 0; g < root->childCount();) {
            QTreeWidgetItem* group = root->child(g);
            for (int k = 0; k < group->childCount();) {
                QTreeWidgetItem* kind = group->child(k);
                const QString progId = kindProgId(kind);
                if (!progId.isEmpty()) {
                    for (auto it = collected.begin(); it != collected.end();) {
                        if (it->progId.compare(progId, Qt::CaseInsensitive) != 0) {
                            ++it;
                            continue;
                        }
                        auto* item = new QTreeWidgetItem(kind, {it->caption});
                        m_instanceRecords.push_back({kind, it->caption, it->index, it->progId});
                        item->setData(0, CViewTree::kInstanceDataRole, QVariant::fromValue(quintptr(&m_instanceRecords.back())));
                        it = collected.erase(it);
                    }
                }
                // Alphabetical in any letter case (Cyrillic included); equal texts keep their order.
                QList<QTreeWidgetItem*> children = kind->takeChildren();
                std::stable_sort(children.begin(), children.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                    return a->text(0).toCaseFolded() < b->text(0).toCaseFolded();
                });
                kind->addChildren(children);
                if (kind->childCount() == 0) {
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
    m_masterTree->CopyFrom(*m_libraryTree);
    if (!m_filterText.isEmpty()) m_libraryTree->FilterTree(m_filterText);
    m_filling = false;
}

void CProjectView::removeFrom(CViewTree& tree, std::int32_t index, const QString& progId) {
    QTreeWidgetItem* root = tree.root();
    if (!root) return;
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
    const QString progId = m_common->m_components[std::size_t(index)].progId;
    m_filling = true;
    {
        const QSignalBlocker block(m_libraryTree);
        removeFrom(*m_libraryTree, index, progId);
    }
    removeFrom(*m_masterTree, index, progId);
    m_filling = false;
}

void CProjectView::ApplyFilter() {
    m_filling = true;
    {
        const QSignalBlocker block(m_libraryTree);
        CClassView::ApplyFilter();
    }
    m_filling = false;
}

void CProjectView::ResetTree() {
    m_filling = true;
    {
        const QSignalBlocker block(m_libraryTree);
        CClassView::ResetTree();
    }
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
    PostMessage(frame, WM_KUV_SELECTION_CHANGED, WPARAM(index), 0);
    const ComponentInfo& r = c.m_components[std::size_t(index)];
    const HWND view = r.view;
    const bool operate = r.isOperatorView;
    const std::int32_t page = c.PageOfView(view);
    if (page < 0 || std::size_t(page) >= c.m_pages.size()) return;
    const HWND pageFrame = c.m_pages[std::size_t(page)].frame;
    if (activatePage) activatePage(pageFrame);
    if (std::size_t(page) < c.m_pages.size() &&
        (c.m_pages[std::size_t(page)].mode == QLatin1String("operate")) != operate)
        SendMessage(frame, WM_COMMAND, kSwitchInterfaceCommand, 0);
    SendMessage(view, WM_KUV_HIGHLIGHT, WPARAM(index), operate ? 0 : 1);
    if (!c.m_selection.empty()) PostMessage(frame, WM_KUV_SELECTION_CHANGED, WPARAM(c.m_selection.front()), 0);
}

} // namespace kuv
