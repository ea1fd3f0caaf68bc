#pragma once
// "Окно отладки": the components under debugging, one root per component with
// its contacts ("Контакты": name, value, type) and its properties below
// dispatch id 200 ("Свойства": name, value text, type), in a tree-list with
// three columns.
//
// Values arrive as watch events (many per second); ScheduleUpdate marks the
// component and the marked nodes are refreshed together when the refresh timer
// runs (kWatchRefreshMs), so a fast source costs one refresh per period. Array
// contacts show the host's own copies of the last values (the array source),
// never memory of the sender.
#include "FramePane.h"

#include <CTreeListCtrl.h>

#include <hostcore/PropertyList.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace kuv {

class CCommon;

// The item data of a root item (owned by the pane).
struct WatchRecord {
    std::int32_t index = -1;           // the component's record
    std::int32_t other = -1;           // the other view's record of it; -1 when none
    QString caption;
    QString progId;
    HTREEITEM root = 0;
};

constexpr UINT kWatchRefreshMs = 100;
constexpr std::uintptr_t TIMER_WATCH_REFRESH = 1;
constexpr int kWatchTreeId = 2;

class CWatchView : public CFramePane {
public:
    explicit CWatchView(QWidget* parent);
    ~CWatchView() override;

    // The project whose components are watched (not owned).
    void Attach(CCommon* common);
    // The copied values of an array contact (record, contact number); null when none.
    using ArraySource = std::function<const std::vector<float>*(std::int32_t index, std::int32_t contact)>;
    void setArraySource(ArraySource source) { m_arrays = std::move(source); }

    // Adds a component (and the other view's record of it, -1 for none) once.
    void AddComponent(std::int32_t index, std::int32_t other = -1);
    // Removes the component's node (nothing for a group box).
    void RemoveComponent(std::int32_t index);
    // Frees every record and deletes every item.
    void Clear();
    // Drops every watched item (the frame closes).
    virtual void RemoveAll() { Clear(); }
    // Rewrites the node's values from the records now.
    void UpdateComponentNode(std::int32_t index);
    // The first root whose record holds index as its own or other index; 0 when none.
    HTREEITEM FindItem(std::int32_t index) const;
    // Delete on an item (message 0x1000): -1 without an item, -2 for a child item;
    // a root leaves the pane, both records stop being debugged and their value
    // events are turned off; 0.
    LRESULT OnDeleteItem(HTREEITEM item);

    // A watched component reported a value: its node is refreshed with the next
    // timer (at once when the interval is 0). Nothing for components not watched.
    void ScheduleUpdate(std::int32_t index);
    // Refreshes the marked nodes now.
    void FlushUpdates();
    void setRefreshInterval(UINT ms) { m_intervalMs = ms; }
    UINT refreshInterval() const { return m_intervalMs; }
    bool updatePending() const { return !m_dirty.empty(); }
    // Nodes refreshed so far.
    std::int64_t refreshCount() const { return m_refreshes; }

    CTreeListCtrl& tree() { return m_tree; }
    HWND bodyWindow() const;
    const WatchRecord* recordOf(HTREEITEM item) const;
    std::size_t watchedCount() const { return m_records.size(); }
    // The child of parent with this column-0 text (0 when none).
    HTREEITEM childNamed(HTREEITEM parent, const QString& text) const;
    std::vector<HTREEITEM> children(HTREEITEM parent) const;

    LRESULT bodyProc(UINT msg, WPARAM w, LPARAM l);

private:
    struct Body;
    // The contacts a node lists: announced ones up to the first absent, without MANAGE.
    static std::vector<std::int32_t> listedContacts(const ComponentInfo& r);
    const std::vector<float>* arrayOf(const WatchRecord& rec, std::int32_t contact) const;
    void fillArray(HTREEITEM item, const std::vector<float>* values);
    void removeRecord(HTREEITEM root);
    std::int32_t designOf(const WatchRecord& rec) const;
    std::int32_t operateOf(const WatchRecord& rec) const;

    CCommon* m_common = nullptr;
    std::unique_ptr<Body> m_body;
    CTreeListCtrl m_tree;
    std::unique_ptr<PropertyList> m_list;
    std::vector<std::unique_ptr<WatchRecord>> m_records;
    ArraySource m_arrays;
    std::set<std::int32_t> m_dirty;
    UINT m_intervalMs = kWatchRefreshMs;
    bool m_timerRunning = false;
    std::int64_t m_refreshes = 0;
};

} // namespace kuv
