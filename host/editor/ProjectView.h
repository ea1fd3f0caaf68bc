#pragma once
// "Компоненты в проекте": the components of the open project under the
// library's root and pages: page, component kind (the library entry), then one
// item per component of that kind, named by its caption and sorted. Selecting a
// component brings its page forward in the view that holds it and highlights it.
#include "ClassView.h"

#include <deque>

namespace kuv {

// The item data of a component item of the project tree.
struct ProjectTreeItem {
    QTreeWidgetItem* kindItem = nullptr;
    QString caption;
    std::int32_t index = -1;            // into the component table
    QString progId;
};

class CProjectView : public CClassView {
public:
    explicit CProjectView(QWidget* parent);
    // The project and the library pane the tree is built from.
    void Attach(CCommon* common, CClassView* library);
    // Refills the tree from the library (message 1294, a project read or closed).
    virtual void Refill();
    int refills() const { return m_refills; }

    // Builds the tree from source (the library's complete tree): every component whose
    // control exists under its kind; kinds and pages left empty go; the root stays.
    void FillTree(const CViewTree& source);
    // Removes the item of component index (and a kind and page left empty) from the
    // shown and the complete tree.
    void RemoveComponentItem(std::int32_t index);
    // A component item was selected.
    void OnSelectComponent(QTreeWidgetItem* item);
    void ResetTree() override;
    std::size_t instanceRecordCount() const { return m_instanceRecords.size(); }
    // The shown tree while no filter narrows it; the hidden copy only while one does.
    const CViewTree* completeTree() const override { return m_filtered ? m_masterTree.get() : m_libraryTree; }
    static const ProjectTreeItem* instanceData(const QTreeWidgetItem* item);

    // Brings a page frame to the top (set by the frame).
    std::function<void(HWND pageFrame)> activatePage;

protected:
    void ApplyFilter() override;

private:
    void removeFrom(CViewTree& tree, std::int32_t index, const QString& progId);
    QString kindProgId(const QTreeWidgetItem* kind) const;

    CClassView* m_library = nullptr;
    std::deque<ProjectTreeItem> m_instanceRecords;
    int m_refills = 0;
    bool m_filling = false;
    bool m_filtered = false;            // the shown tree is narrowed; the hidden one is complete
};

} // namespace kuv
