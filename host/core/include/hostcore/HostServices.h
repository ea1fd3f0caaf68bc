#pragma once
// What the project model needs of the main frame. The default implementation
// works without a frame: pages are hidden plain windows (a page window with a
// design and an operate view), log lines go to a message-log control when one
// is given, message boxes through kuv::messageBox. The frame derives from it
// and overrides what it shows itself.
#include <hostcore/Model.h>

#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

namespace kuv {

class CCommon;
class CDLogpane;

class HostServices {
public:
    HostServices();
    virtual ~HostServices();

    // ---- messages --------------------------------------------------------------------------
    // One message-log line (kind, code, text); dropped without a log control.
    virtual void AddLogMessage(std::int32_t kind, std::uint32_t code, const QString& text);
    virtual int ShowMessage(const QString& text, const QString& caption = {}, std::uint32_t type = 0);
    // With a log, the lines components and the platform report for the user (ReportToUser)
    // come to AddLogMessage, on the main thread; without one they go to the event log only.
    void setLog(CDLogpane* log);
    CDLogpane* log() const { return m_log; }

    // ---- pages ---------------------------------------------------------------------------------
    // Creates a hidden page window with its two views and appends its PageInfo
    // (frame, design, operate, name) to the page table; the page's index, or -1.
    virtual int NewHiddenPage(CCommon& common, const QString& name);
    // Destroys the windows of a page (closing a project).
    virtual void ClosePage(CCommon& common, int page);
    // Shows a page read by the project reader (pages are read hidden).
    virtual void ShowPage(CCommon& common, int page);
    // The scroll position of a view (horizontal, vertical).
    virtual QPoint ScrollPosition(HWND view) const;

    // ---- progress and status -------------------------------------------------------------------
    virtual void ShowProgress(bool show, const QString& status = {});
    virtual void SetProgressRange(int range);
    virtual void SetProgressPosition(int position);

    // ---- what other panes and services do ---------------------------------------------------------
    // The library's ignore list: components with this ProgID are not loaded.
    virtual bool IsIgnored(const QString& progId) const;
    // Pushes the data server's channel list into a component.
    virtual void SendChannelList(CCommon& common, Control* control);
    // The watch pane: adds a component (and its twin, -1 for none); shows the pane.
    virtual void AddToWatch(CCommon& common, int index, int other);
    virtual void ShowWatchPane(CCommon& common);
    // A control was created (filter and formula units, the operate view's tool tips) or is
    // about to be deleted.
    virtual void OnComponentCreated(CCommon& common, int index);
    virtual void OnComponentDeleted(CCommon& common, int index);
    // The library pane: reads its ignore list; adds one entry to the library tree.
    virtual void ReadLibraryBlocks(CCommon& common);
    virtual void AddLibraryComponent(const LibraryComponentInfo& entry, std::int32_t a, std::int32_t b);
    // The project reader has finished (complete: it read the whole file).
    virtual void OnProjectRead(CCommon& common, bool complete);
    // The data-server instance number the run-mode messages carry.
    virtual std::int32_t DataServerInstance() const { return 1; }

private:
    struct PageWindows;
    std::vector<std::unique_ptr<PageWindows>> m_pageWindows;
    CDLogpane* m_log = nullptr;
    std::shared_ptr<int> m_alive;   // the receiver's lines queued from other threads check it
};

} // namespace kuv
