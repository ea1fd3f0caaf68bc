#pragma once
// CCommon: the host's state of the open project. The component, link and page
// tables, the editing state the page views share, the folders and file names,
// and the busy and modified flags. It creates and hosts the controls of the
// pages, answers the events the core needs (the view a control lives in,
// partner interfaces, contacts, channel subscriptions) and wires links.
//
// Everything runs on the user-interface thread; the tables are not locked.
// The component table only grows while a project is open (records are emptied,
// never removed) and is emptied by CloseProject; records are added with
// AppendComponent and get their window identifier with SetWindowIdentifier.
#include <hostcore/HostServices.h>
#include <hostcore/Model.h>
#include <hostcore/ProjectConfiguration.h>
#include <hostcore/SlotTable.h>

#include <kuv/events.h>

#include <QString>

#include <array>
#include <unordered_map>
#include <vector>

namespace kuv {

// What a compiled project carries ("CompileParams").
struct CompileParams {
    bool asDialog = false;
    bool asFullWindowMax = false;
    bool saveConfigOnClose = false;
    bool allowMoreProjects = false;
    QString cxText = QStringLiteral("498");    // the width and height edits as typed
    QString cyText = QStringLiteral("500");
    std::int32_t cx = 498;                     // the page width and height the views use
    std::int32_t cy = 400;
    Guid projectGuid;                          // the running compiled project's
};

// Never the index of a record: the tables keep an empty record there.
constexpr std::int32_t kNoComponent = 65535;  // not-found answer of the window lookups
constexpr std::int32_t kNoLink = 65535;

class CCommon : public IEventSink {
public:
    explicit CCommon(HostServices* services = nullptr);
    ~CCommon() override;
    CCommon(const CCommon&) = delete;
    CCommon& operator=(const CCommon&) = delete;

    HostServices& services() const { return *m_services; }
    // Not owned; null restores the built-in services.
    void setServices(HostServices* services);

    // ---- tables ------------------------------------------------------------------------------
    std::vector<ComponentInfo> m_components;   // index = control id - 34000
    std::vector<LinkInfo> m_links;
    std::vector<PageInfo> m_pages;
    std::vector<LibraryComponentInfo> m_library;        // the library description, pages ("ROOT") included
    std::vector<LibraryComponentInfo> m_libraryItems;   // the components the library pane shows, by index
    LibraryComponentInfo m_pendingInsert;      // the class chosen for the next drop
    ProjectConfiguration m_configuration;
    CompileParams m_compile;
    bool m_bCheckConfiguration = false;

    std::vector<std::uint32_t> m_selection;
    std::vector<std::uint32_t> m_selectedLinks;
    struct ChannelSubscriber {
        std::int32_t wnd = 0;
        std::int32_t zero = 0;
    };
    std::vector<ChannelSubscriber> m_channelSubscribers;
    std::vector<HWND> m_invokeList;            // the windows window message 1288 calls

    // ---- names and windows ---------------------------------------------------------------
    QString m_libInfoFile = QStringLiteral("_LibInfo.xml");
    QString m_ignoreFile = QStringLiteral("_IgnoreInfo.inf");
    QString m_projectPath;                     // the open project file
    QString m_programFolder;                   // "DirScada"
    QString m_projectsFolder;                  // base of "Projects"
    QString m_installFolder;                   // "InstallLocation"
    QString m_sparePath;
    QString m_configFolder;                    // "DirConfig"
    HWND m_mainFrame = 0;                      // receives the messages the model posts
    HWND m_lastActivePage = 0;                 // the page window last activated

    // ---- editing state of the views ----------------------------------------------------------
    std::int32_t m_currentLink = kNoLink;
    std::int32_t m_pasteCounter = 0;
    std::int32_t m_dragMode = 0;
    std::int32_t m_editA = 0, m_editB = 0;
    std::int32_t m_screenWidth = 0, m_screenHeight = 0;
    std::int32_t m_firstContactType = 0, m_secondContactType = 0;
    std::int32_t m_nPrimary = kNoComponent;
    std::array<HostRect, 3> m_dragRects{};
    std::int32_t m_nHandle = 0;

    bool m_bBulkUpdate = false;
    bool m_bInsertPending = false;
    bool m_bRunning = false;
    bool m_bLinkDrawing = false;
    bool m_bRunOnly = false;
    bool m_bButtonDown = false;
    std::array<bool, 6> m_dragFlags{};
    bool m_bSnapToGrid = false;
    bool m_bLibraryFlag = false;
    bool m_bClosingWindows = false;
    bool m_bPressOnSelection = false;
    bool m_bKeyMove = false;
    bool m_bModified = false;
    bool m_bFitMode = false;
    // A drag from the library pane: set when it starts, cleared by the view that places the
    // component or when the button is released; the source is "VI_COMPONENTS".
    bool m_bLibraryDrag = false;
    QString m_dragSource;

    // The busy flags: loading (reader only) and working (reader, writer, merge, paste).
    bool m_bLoading = false;
    bool m_bWorking = false;
    // The program runs a compiled project.
    bool m_bCompiledMode = false;

    // ---- small operations ------------------------------------------------------------------
    void SetModified(bool modified) { m_bModified = modified; }
    bool isBusy() const { return m_bLoading || m_bWorking; }
    bool isValidIndex(std::int32_t index) const;
    // The control of a record when its window is alive, else null.
    Control* GetLiveComponentWnd(std::int32_t index) const;
    // Appends a record; its index.
    std::int32_t AppendComponent(ComponentInfo record);
    // Stores a record's window identifier (the lookups by window follow it).
    void SetWindowIdentifier(std::int32_t index, std::int32_t wnd);
    // The other view's record of the same component (same GUID and ProgID,
    // live control), searched from the last record down; -1 when none.
    std::int32_t FindTwinComponent(std::int32_t index) const;
    // The lowest index whose window identifier is ident and which has a control; 65535 when none.
    std::int32_t FindComponentByHwnd(std::int32_t ident) const;
    // Records with this instance GUID, in table order.
    std::vector<std::int32_t> FindByGuid(const Guid& guid) const;
    // fn(index) for each record with this instance GUID, in table order; fn must not add records.
    template <class F>
    void forEachByGuid(const Guid& guid, F&& fn) const {
        for (std::int32_t i = guidFirst(guid); i >= 0; i = m_guidNext[std::size_t(i)])
            if (std::size_t(i) < m_components.size() && m_components[std::size_t(i)].guid == guid) fn(i);
    }
    // The page whose window or view is wnd; -1 when none.
    std::int32_t PageOfWindow(HWND wnd) const;
    std::int32_t PageOfView(HWND view) const;

    void ClearSelection();
    void BeginDrag(std::int32_t x, std::int32_t y, HWND view, bool useMainRectangle);
    void SetLinkColor();
    // Appends a link record; its index. AddLink appends an empty one and makes it the current link.
    std::int32_t AppendLink(LinkInfo link);
    std::int32_t AddLink();
    // Room for this many more link records and their keys (a read that knows how many come).
    void ReserveLinks(std::size_t more);

    // ---- hosting ---------------------------------------------------------------------------
    // Creates the pending library class in a view at a client point (design 1
    // for the design view); the new index, or -1.
    std::int32_t CreateDroppedComponent(bool skipNotify, HWND view, std::int32_t x, std::int32_t y, std::int32_t design,
                                        std::int32_t scrollX, std::int32_t scrollY);
    // Creates one stored component; the new record's index (its control is null
    // when creation failed; *error says why), or -1 when nothing was created.
    std::int32_t CreateLoadedComponent(HWND view, bool isOperatorView, const QString& progId, const Guid& instanceGuid,
                                       const CLSID& clsid, QString* error = nullptr);
    void NotifyComponent(std::int32_t design, const QString& text, std::int32_t index, std::int32_t x, std::int32_t y,
                         std::int32_t identifier, std::int32_t colour, std::int32_t scrollX, std::int32_t scrollY);
    void UpdateComponent(std::int32_t index, HWND view, std::int32_t colour);
    bool PushChannelsIfSubscribed(HWND wnd);
    // A group record ("GroupBox", no control) in a design view; its index.
    std::int32_t InsertGroupRecord(HWND view);
    // Deletes one component: its control goes, its links are unwired, the record stays empty.
    void DeleteComponent(std::int32_t index);
    // Deletes the selected components with their twins.
    void DeleteSelection();

    // The start passes of the run logic: PostRunFromScada(0) on every design
    // control whose QueOnRun is pass.
    void PostRunPass(std::int32_t pass);
    // WM_KUV_INITIALIZE and a run-mode pulse to the "Kuv.Initialization.1"
    // components, then the channel list to every subscriber.
    void StartInitializationComponents();
    // Brings the controls to the top by SortIndex (operate records; design
    // records count 0) and renumbers the operate records' SortIndex in that order.
    void RestoreZOrder();
    // Selects the records from first on that live in the active view of the active page.
    void SelectPastedComponents(std::int32_t first);
    // Copies the properties of each component of a view onto its twin.
    void TransferTwinProperties(HWND view);
    // Before saving: the twins of every page's current view.
    void SaveInterfaceState();

    // ---- links ---------------------------------------------------------------------------
    // connectionInfo on both controls; 0, or -1 / -2 when the first / second call failed.
    std::int32_t ConnectContacts(Control* first, std::int32_t firstContact, Control* second, std::int32_t secondContact);
    // Starts a link at a component's contact; the new current link, or -1.
    std::int32_t BeginLink(std::int32_t component, std::int32_t contact);
    // Completes the current link at another component's contact: refuses a
    // duplicate of a link between the same two controls and contacts (the link
    // is removed again), else wires every pair of the two components' controls.
    // True when the link was made.
    bool EndLink(std::int32_t first, std::int32_t second, std::int32_t secondContact);
    // The links of a deleted control window: partners are told, the links emptied.
    void RemoveLinksOf(std::int32_t wnd, const Guid& guid);
    void RemoveSelectedLinks();

    // ---- project ---------------------------------------------------------------------------
    // Destroys every control and page and empties the tables and the configuration.
    void CloseProject();
    // The per-user folder of the clipboard and merge files (created, owner only).
    QString tempFolder() const;

    // ---- events ----------------------------------------------------------------------------
    // The events of every hosted control arrive here under its control id.
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    // Receives the events the core does not handle (the views' event table).
    void setEventForward(IEventSink* sink) { m_forward = sink; }

    // The core's handlers (named as the views' handlers).
    void OnQueryOperateMode(std::int32_t sourceId, std::int32_t* result);
    void OnGetComponentDispatch(std::int32_t sourceId, std::int32_t wnd, ComPtr<IDispatch>* dispatch, QString* caption);
    void OnConnectToServer(std::int32_t sourceId, std::int32_t mode, std::int32_t value);
    void OnDeclareContact(std::int32_t sourceId, std::int32_t identifier, std::int32_t number, const QString& name,
                          const QString& description, float x, float y, std::int32_t kind, std::int32_t type,
                          std::int32_t valueKind, bool flag1, bool flag2);
private:
    // The first record indexed under a GUID (it may carry another GUID by now), -1 for none;
    // the others follow in table order through m_guidNext.
    std::int32_t guidFirst(const Guid& guid) const;
    void placeGuid(const Guid& guid, std::int32_t index) const;
    // FindTwinComponent of a record known to be live (isValidIndex checked by the caller).
    std::int32_t twinOfLive(std::int32_t index) const;
    // The control of a live record's twin: its twin pointer, or (when it has none yet) the record
    // of the same GUID in the other view of its page, which then becomes its twin. Null for none.
    ComPtr<Control> twinControl(std::int32_t index);
    void indexRecord(std::int32_t index);
    std::int32_t createControlFor(std::int32_t index, const CLSID& clsid, QString* error);
    // OnDeclareContact straight from the event's variants when they have its types; false otherwise.
    bool declareContactDirectly(std::int32_t sourceId, const DispParams& params);

    HostServices* m_services;
    std::unique_ptr<HostServices> m_ownServices;
    IEventSink* m_forward = nullptr;
    mutable std::int32_t m_lastContactOwner = -1;
    // Lookup indexes, extended as records are added and checked on every use.
    mutable std::unordered_map<std::int32_t, std::int32_t> m_byWnd;
    // Each indexed record under the GUID it had then: a slot holds a GUID's first and last
    // record, m_guidNext the rest.
    struct GuidSlot {
        Guid guid;
        std::int32_t first = -1;    // -1: an empty slot
        std::int32_t last = -1;
        bool taken() const { return first >= 0; }
    };
    mutable SlotTable<GuidSlot> m_guidSlots;
    mutable std::vector<std::int32_t> m_guidNext;   // per indexed record: the next one under its GUID, -1
    mutable std::size_t m_guidIndexed = 0;
    struct LinkKey {
        std::int32_t a = 0, b = 0;    // the two controls' window identifiers
        std::int32_t na = 0, nb = 0;
        bool operator==(const LinkKey&) const = default;
    };
    struct LinkKeyHash {
        std::size_t operator()(const LinkKey& k) const noexcept;
    };
    // Each made link under the ends it was made with (the record may have changed since and
    // is checked on every use), a slot each.
    struct LinkSlot {
        LinkKey key;
        std::int32_t index = -1;    // -1: an empty slot
        bool taken() const { return index >= 0; }
    };
    SlotTable<LinkSlot> m_linkSlots;
    void growLinkSlots(std::size_t keys);
    void indexLink(std::int32_t index);
    bool isDuplicateLink(std::int32_t current, std::int32_t a, std::int32_t na, std::int32_t b, std::int32_t nb) const;
};

} // namespace kuv
