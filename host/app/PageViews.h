#pragma once
// The pages of a project: CChildFrame, the page window holding the design
// view CKuvView2View and the operator view CKuvView2ViewOperate. Both views
// derive from CBasic, which hosts the page's component controls and answers
// the components' events through the view's event table.
#include <hostcore/Common.h>

#include <CGLScene.h>

#include <kuv/events.h>
#include <kuv/window.h>

#include <QColor>
#include <QObject>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace kuv {

class CMainFrame;
class CBasic;
class CKuvView2View;
class CKuvView2ViewOperate;

class CChildFrame : public Window {
public:
    explicit CChildFrame(CMainFrame& frame);
    ~CChildFrame() override;

    // Creates the page window under the frame's client with its two views
    // (hidden) and appends its page record; false on failure.
    bool Create(HWND client, const QString& name);
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // An opaque widget: the pages stacked under the top one are not painted.
    QWidget* createWidget(QWidget* parent) override;

    CKuvView2View* design() const { return m_design.get(); }
    CKuvView2ViewOperate* operate() const { return m_operate.get(); }
    // The page record of this frame (null when it has none).
    PageInfo* page() const;
    int pageIndex() const;
    QString mode() const;
    // Closing by the user: refused while running; a page with components asks first
    // (naming how many go), then its components go as a deletion would and the page is removed.
    void OnClose();
    // Destroys the views and the window (the project closes).
    void DestroyPage();

private:
    CMainFrame& m_frame;
    std::unique_ptr<CKuvView2View> m_design;
    std::unique_ptr<CKuvView2ViewOperate> m_operate;
};

class CBasic : public QObject, public Window {
public:
    CBasic(CMainFrame& frame, CChildFrame& page, bool operatorView);
    ~CBasic() override;

    bool Create(HWND parent, bool visible);
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    bool isOperatorView() const { return m_bOperatorView; }
    CChildFrame& pageFrame() const { return m_page; }
    CMainFrame& frame() const { return m_frame; }
    CCommon& common() const;
    // The other view of the page.
    CBasic* otherView() const;

    // ---- component records -------------------------------------------------------------------
    ComponentInfo* GetComponent(std::int32_t index) const;
    Control* GetComponentWnd(std::int32_t index) const;
    bool IsComponentValid(std::int32_t index) const;
    bool IsComponentEnabled(std::int32_t index) const;
    void EnableComponentsOf(bool enable, HWND parent);

    // ---- page state ----------------------------------------------------------------------------
    void SetBackColor(std::uint32_t colour);
    void SetGridColor(std::uint32_t colour);
    std::uint32_t backColor() const { return m_backColor; }
    std::uint32_t gridColor() const { return m_gridColor; }
    bool viewFlag() const { return m_viewFlag; }
    QColor highlightPen() const { return m_highlightPen; }
    QColor highlightFill() const { return m_highlightFill; }
    QPoint scrollPosition() const { return m_scroll; }
    // Page and client coordinates: mode 0 moves both corners by the scroll
    // position, mode 1 all but the top; any other mode changes nothing.
    HostRect PageToClientRect(HostRect r, bool toClient, int mode) const;
    // The scroll geometry: a zero total becomes 1 x 1, a zero page step a tenth
    // of the total, a zero line step a tenth of the page step; steps are positive.
    struct ScrollSizes {
        QSize total, page, line;
    };
    void SetScrollSizes(QSize total, QSize page, QSize line);
    const ScrollSizes& scrollSizes() const { return m_scrollSizes; }
    // Scrolls the view (the hosted controls move with it).
    void ScrollBy(int dx, int dy);
    void SetScrollPosition(int x, int y);
    // The operator page's content: the union of its shown component windows, in page
    // coordinates from the origin.
    QSize contentExtent() const;
    // The operator view's scroll bars over the content (design mode, and while running when
    // "scroll bars" is on): which show, the client beside them, the bars' totals (the content,
    // or the position scrolled to when that is further) and the furthest position the user
    // reaches (the content's end at the view's edge).
    struct ScrollBars {
        bool horizontal = false, vertical = false;
        QSize client, total;
        QPoint limit;
    };
    ScrollBars scrollBars() const;
    // Sets the bars as scrollBars() says (the views post it to themselves after changes).
    void UpdateScrollBars();
    // The user's scrolling (wheel, bars): towards the content's end no further than it.
    void ScrollWithin(int dx, int dy);
    // What event 178 answers.
    void SetPageOrigin(std::int32_t x, std::int32_t y) { m_origin = {x, y}; }
    // The interface switch (command 32772): the page goes to the other view.
    void SwitchInterface();
    // Fills shown by the highlight (message 1238) so far.
    int flashFills() const { return m_flashFills; }

    // ---- mouse and keys (the operator view's editing; the design view overrides) ----------
    virtual void OnLButtonDown(UINT flags, int x, int y);
    virtual void OnMouseMove(UINT flags, int x, int y);
    virtual void OnLButtonUp(UINT flags, int x, int y);
    virtual void OnLButtonDblClk(UINT flags, int x, int y);
    virtual void OnRButtonDown(UINT flags, int x, int y);
    virtual void OnKeyDown(UINT key);
    virtual void OnKeyUp(UINT key);
    virtual void OnMouseWheel(UINT flags, int delta, QPoint point);
    virtual void OnKillFocus();

    // ---- selection and editing -----------------------------------------------------------------
    // The handle code under (x, y) of the primary component (CCommon::m_nHandle) and the cursor.
    void UpdateSelectionHandles(int x, int y);
    // The handle rectangles of the primary component: 0 the body, 1-8 handles 2-9, 9 the catch area.
    const std::array<HostRect, 10>& handleRects() const { return m_handles; }
    // Moves or resizes one selected component to the mouse point (operator view).
    void MoveResize(int x, int y, std::int32_t index);
    // Selection by a click (a band below 2 x 2) or a band, in client coordinates.
    void SelectAtPoint(int x1, int y1, int x2, int y2);
    // The control to its main rectangle at a scroll position (LeftX, LeftY, window).
    void ScrollToComponent(std::int32_t index, int scrollX, int scrollY);
    // Message 1275 (first selected, 1) when the first selected component is valid.
    void NotifySelection();
    // Remainder 0-5 down, 6-9 up, on both axes.
    static QPoint SnapToGrid(QPoint p);
    // Places CCommon::m_pendingInsert at a client point; the new last index, or -1.
    std::int32_t PlacePendingComponent(int x, int y);
    void OnInsertLibraryComponent(UINT id);
    void OnInsertPageLink(UINT id);
    void OnGroupComment();
    void OnPasteHere();
    void DeleteSelection();
    void OnAlignCommand(UINT id);
    void OnContextCommand(UINT id);
    void OnPageMenu(int x, int y);
    void OnComponentMenu(int x, int y);
    // Shows the twin of a component in the other view.
    void LocateComponent(std::int32_t index, bool refreshPanes);
    // The view's commands (context menus, page menu, align); false when id is none of them.
    bool OnViewCommand(UINT id);
    // The page list of the last page menu (window, name).
    const std::vector<std::pair<HWND, QString>>& pageList() const { return m_pageList; }
    QPoint insertionPoint() const { return m_insertPoint; }
    QPoint contextPoint() const { return m_contextPoint; }
    void setInsertionPoint(QPoint p) { m_insertPoint = p; }
    const std::vector<std::pair<HostRect, std::int32_t>>& changedRects() const { return m_changedRects; }
    bool shiftHeld() const { return m_bShift; }
    bool ctrlHeld() const { return m_bCtrl; }

    // ---- keys and services --------------------------------------------------------------------
    // The last three released keys (the hidden sequences).
    const QString& typedKeys() const { return m_typedKeys; }
    // A released key: the hidden sequences "wz1", "wz0" and "bxt" (both views, also running).
    void OnTypedKey(UINT key);
    // The host's own counting allocator (blocks, bytes); the program sets it.
    static std::function<std::pair<std::int32_t, std::int32_t>()> hostHeapCounters;
    // Posts 1293 (on, on) to every component with a window, then the unit controls.
    void SetServiceMode(bool on);
    // Chooses the next "kuvview_snapshot_%04d.png" in the snapshot folder and asks for a paint.
    void TakeSnapshot();
    const QString& snapshotName() const { return m_snapshotName; }
    bool snapshotPending() const { return m_bSnapshotPending; }
    // The folder of the snapshots: the process's current folder.
    static QString snapshotFolder();
    // Appends the heap statistics to "<project>.txt" and confirms it in a box.
    void WriteHeapStatistics();
    static QString heapStatisticsPath(const QString& projectPath);
    void WireScriptComponent(std::int32_t index);
    void WireAssistantComponent(std::int32_t index);
    void WireExternalConnect(std::int32_t index);
    // Page to scene for the design view's commands (identity in the operator view).
    virtual QPoint commandPoint(QPoint client) const { return client; }
    // Before a component opens its settings (message 1250): gives it the place it
    // is seen at, for menus shown under it. The operator view's controls know theirs.
    virtual void PlaceForSettings(std::int32_t index) { (void)index; }

    // ---- events --------------------------------------------------------------------------------
    // A component's event, through this view's table; false when no entry has it.
    bool OnComponentEvent(std::int32_t sourceId, DISPID id, DispParams& params);
    virtual const EventSinkMap<CBasic>& eventMap() const = 0;

    // Handlers shared by both views (event numbers in the tables of the views).
    void OnSetViewFlag(std::int32_t sourceId, bool flag);
    void OnSetPageHighlightColor(std::int32_t sourceId, std::int32_t value, std::int32_t colour);
    void OnSetPageBackColor(std::int32_t sourceId, std::int32_t value, std::int32_t colour);
    void OnRenamePage(std::int32_t sourceId, const QString& name);
    void OnRequestChannelList(std::int32_t sourceId, std::int32_t window);
    void OnGetServerStatus(std::int32_t sourceId, std::int32_t* result);
    void OnGetChannelValue(std::int32_t sourceId, std::int32_t channel, float* value);
    void OnReadChannelBlock(std::int32_t sourceId, std::int32_t channel, std::int32_t decade, double time,
                            std::int32_t count, Address buffer);
    void OnCheckServer(std::int32_t sourceId, std::int32_t value);
    void OnSetBoolPropertyOf(std::int32_t sourceId, std::int32_t target, std::int32_t dispid, bool value);
    void OnSetIntPropertyOf(std::int32_t sourceId, std::int32_t target, std::int32_t dispid, std::int32_t value);
    void OnSetFloatPropertyOf(std::int32_t sourceId, std::int32_t target, std::int32_t dispid, float value);
    void OnSetStringPropertyOf(std::int32_t sourceId, std::int32_t target, std::int32_t dispid, const QString& value);
    void OnGetBoolPropertyOf(std::int32_t sourceId, std::int32_t target, std::int32_t dispid, bool* value);
    void OnGetIntPropertyOf(std::int32_t sourceId, std::int32_t target, std::int32_t dispid, std::int32_t* value);
    void OnGetFloatPropertyOf(std::int32_t sourceId, std::int32_t target, std::int32_t dispid, float* value);
    void OnGetStringPropertyOf(std::int32_t sourceId, std::int32_t target, std::int32_t dispid, QString* value);
    void OnWriteOpcDa(std::int32_t sourceId, const Variant& value, std::uint8_t quality, const QString& servers,
                      const QString& tags, const QString& hosts);
    void OnBroadcastToComponents(std::int32_t sourceId, const QString& user, std::int32_t value, std::int32_t* out);
    void OnGetProjectPath(std::int32_t sourceId, QString* path);
    void OnInvokeComponent(std::int32_t sourceId, std::int32_t window, std::int32_t code, float value,
                           const QString& text);
    void OnFilterParamChanged(std::int32_t sourceId, std::int32_t identifier, std::int32_t field, float x,
                              const QString& t);
    void OnFormulaParamChanged(std::int32_t sourceId, std::int32_t identifier, std::int32_t field, float x,
                               const QString& t);
    void OnGoToPage(std::int32_t sourceId, const QString& name);
    void OnGetScrollPosition(std::int32_t sourceId, std::int32_t* vertical, std::int32_t* horizontal);
    void OnGetPageOrigin(std::int32_t sourceId, std::int32_t* x, std::int32_t* y);
    void OnWatchContactFloat(std::int32_t sourceId, std::int32_t parent, std::int32_t contact, float value);
    void OnWatchContactInt(std::int32_t sourceId, std::int32_t parent, std::int32_t contact, std::int32_t value);
    void OnWatchContactString(std::int32_t sourceId, std::int32_t parent, std::int32_t contact, const QString& value);
    // Raw handlers: their argument forms vary.
    static void OnWatchContactState(CBasic* view, std::int32_t sourceId, DispParams& p);
    static void OnUnitSetting(CBasic* view, std::int32_t sourceId, DISPID event, DispParams& p);
    static void OnEvent179(CBasic* view, std::int32_t sourceId, DispParams& p);
    static void OnEmpty(CBasic*, std::int32_t, DispParams&) {}

protected:
    // The component that fired (the index of a control id); -1 when none.
    std::int32_t indexOf(std::int32_t sourceId) const;
    // The control of a window handle among the hosted components (null when none or gone).
    Control* controlOfWindow(std::int32_t window) const;
    virtual void paint(QPainter& p);
    void paintBackground(QPainter& p);
    // Drags from the library pane over the page's face.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The selection frames of the operator page (design mode).
    void DrawSelectionFrames(QPainter& p);
    // Writes a pending snapshot of the page (the operator components draw into it).
    void writePendingSnapshot(QSize size);
    void flash();
    // The bars follow the content after the current message (one update for many changes).
    void scheduleScrollBars();
    // WM_HSCROLL / WM_VSCROLL of the operator view's bars.
    void OnScroll(int bar, int code);
    // Where a control's face is (client rectangle of a record in this view).
    HostRect viewRect(const ComponentInfo& r) const;
    void focusRect(const HostRect& r);
    // The component whose menu id is 1025-1042: the primary position is valid.
    bool primaryValid() const;
    std::int32_t primaryIndex() const;

    CMainFrame& m_frame;
    CChildFrame& m_page;
    bool m_bOperatorView;
    std::uint32_t m_backColor = 0xEFEFEF;
    std::uint32_t m_gridColor = 0xC0C0C0;
    bool m_bGrid = true;
    bool m_viewFlag = false;
    QColor m_highlightPen, m_highlightFill;
    QPoint m_scroll;
    QPoint m_origin;
    ScrollSizes m_scrollSizes;
    std::vector<std::uint32_t> m_savedSelection;
    std::int32_t m_currentIdentifier = 0;
    std::int32_t m_highlighted = -1;
    int m_flashCount = 0;
    bool m_flashing = false;
    int m_flashFills = 0;
    QWidget* m_flashWidget = nullptr;

    std::array<HostRect, 10> m_handles{};
    QPoint m_lastMouse;
    QPoint m_bandStart, m_bandEnd;
    QRect m_preview;                          // the insertion preview, client coordinates
    QPoint m_contextPoint, m_insertPoint;
    QString m_typedKeys;
    QString m_snapshotName;
    bool m_bSnapshotPending = false;
    bool m_bShift = false, m_bCtrl = false, m_bMovedByKey = false;
    int m_wheelH = 0, m_wheelV = 0;
    bool m_bScrollBarsPending = false;
    std::vector<std::pair<HWND, QString>> m_pageList;
    std::vector<std::pair<HostRect, std::int32_t>> m_changedRects;
};

// The design view: the page's design controls (hidden; the view draws the
// blocks and links), link drawing, and the buffers components borrow.
class CKuvView2View : public CBasic {
public:
    CKuvView2View(CMainFrame& frame, CChildFrame& page);
    ~CKuvView2View() override;
    const EventSinkMap<CBasic>& eventMap() const override;

    void OnBeginLink(std::int32_t sourceId, std::int32_t identifier, std::int32_t x, std::int32_t y,
                     std::int32_t number, std::int32_t type, std::int32_t kind, std::int32_t spare);
    void OnReleaseComponentWindow(std::int32_t sourceId, std::int32_t identifier, std::int32_t left, std::int32_t top,
                                  std::int32_t width, std::int32_t height);
    void OnSetToolTip(std::int32_t sourceId, const QString& text);
    void OnQueryLinkType(std::int32_t sourceId, std::int32_t* type);
    void OnGetNewComponentGuid(std::int32_t sourceId, std::int32_t value, QString* guid);
    void OnGetComponentIdentity(std::int32_t sourceId, std::int32_t window, QString* caption, QString* progId);
    static void OnAllocSharedBuffer(CBasic* view, std::int32_t sourceId, DispParams& p);
    static void OnAllocIntBuffer(CBasic* view, std::int32_t sourceId, DispParams& p);
    static void OnAllocQwordBuffer(CBasic* view, std::int32_t sourceId, DispParams& p);

    // Buffers lent to components: each belongs to the component's window and
    // goes when that component is deleted or the view closes.
    struct Buffer {
        std::int32_t owner = 0;                // the borrowing component's control id
        std::int32_t first = 0, third = 0;
        float value = 10.0f;
        std::unique_ptr<std::uint8_t[]> bytes;
        std::unique_ptr<QString[]> strings;
        std::size_t size = 0;                  // bytes or strings
    };
    const std::vector<Buffer>& buffers() const { return m_buffers; }
    void ReleaseBuffersOf(std::int32_t controlId);
    static constexpr std::size_t kSharedBufferBytes = 2000000;

    std::int32_t currentIdentifier() const { return m_currentIdentifier; }
    std::int32_t linkType() const;

    // ---- the scene and its camera ---------------------------------------------------------------
    static constexpr float kZoomTable[11] = {0.0625f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f};
    // Makes the overlay (not for a compiled project); called by the view's creation.
    void CreateScene();
    CGLScene* scene() const { return m_scene.get(); }
    int zoomLevel() const { return m_zoomLevel; }
    float zoom() const { return kZoomTable[m_zoomLevel]; }
    QPointF pan() const { return m_pan; }
    QPointF committedPan() const { return m_committedPan; }
    void SetCamera(int level, QPointF pan);
    // A client point in scene units (y up).
    QPointF ClientToScene(QPoint client) const;
    QPoint commandPoint(QPoint client) const override;
    // A block as seen: its rectangle in client coordinates under the current camera.
    QRect BlockOnScreen(const HostRect& block) const;
    // The design twin is a window the user never sees: it gets its block's place
    // (LeftX, LeftY, CompWidth, CompHeight) instead.
    void PlaceForSettings(std::int32_t index) override;
    // One wheel step at a client point (the view's centre for the keypad keys).
    void WheelStep(UINT flags, int delta, QPoint client);
    void ZoomToFit();
    void DrawLinkPoint(std::int32_t index);
    // The page title: an empty name becomes "Страница" and the page count " %2d".
    void UpdateCaption(const QString& name);
    // The pick code at a client point (size of the pick square): -1 nothing.
    int Pick(int x, int y, int size);
    void Redraw();
    // The view as a picture of the given size (the page name over the scene).
    QImage RenderThumbnail(QSize size);
    // Commands 57607 (print with the dialog), 57608 (print) and 57609 (preview).
    static constexpr UINT ID_FILE_PRINT = 57607, ID_FILE_PRINT_DIRECT = 57608, ID_FILE_PRINT_PREVIEW = 57609;
    void OnPrint(UINT id);
    // The view's scene on the printer's page, proportions kept.
    bool PrintScene(QPrinter& printer);
    // Prints the scene into a PDF file.
    bool PrintToFile(const QString& pdfPath);
    // When set, the print commands write a PDF to the file it names (tests).
    static std::function<QString()> printTarget;

    // A contact pressed while a link is drawn.
    struct ContactHit {
        std::int32_t component = -1;
        std::int32_t number = 0;
        std::int32_t type = 0;
        QPointF point;
    };
    // Ends the current link at a contact; true when a link was made and kept.
    bool CompleteLink(const ContactHit& hit);

    void OnLButtonDown(UINT flags, int x, int y) override;
    void OnMouseMove(UINT flags, int x, int y) override;
    void OnLButtonUp(UINT flags, int x, int y) override;
    void OnLButtonDblClk(UINT flags, int x, int y) override;
    void OnRButtonDown(UINT flags, int x, int y) override;
    void OnKeyDown(UINT key) override;
    void OnKeyUp(UINT key) override;
    void OnMouseWheel(UINT flags, int delta, QPoint point) override;

    // Drag state of a press (cleared on release).
    // kLinkPress: this press started a link, so a release on an input contact completes it.
    enum DragFlag { kComponentHit, kLinkHit, kContactHit, kHandleDrag, kBand, kPan, kLinkPress };
    bool dragFlag(DragFlag f) const { return m_drag[f]; }

protected:
    void paint(QPainter& p) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void selectComponentOnPress(std::int32_t index, bool ctrl);
    void selectLinkOnPress(std::int32_t index, bool ctrl);
    void removeLink(std::int32_t index);
    void endDrawing(bool popHalfDrawn);
    // A press (or the release of a press-drag) on contact `number` of a component while a link
    // is drawn: an input contact completes it (Ctrl chains a new one from the same output).
    void endLinkOnContact(std::int32_t index, std::int32_t number, bool ctrl);

    std::vector<Buffer> m_buffers;
    std::unique_ptr<CGLScene> m_scene;
    int m_zoomLevel = 5;
    QPointF m_pan, m_committedPan, m_pressPoint;
    std::array<float, 4> m_band{-1000000.0f, -1000000.0f, -1000000.0f, -1000000.0f};
    std::array<bool, 7> m_drag{};
    int m_handleType = 0;
};

// The operator view: the live component windows at their places.
class CKuvView2ViewOperate : public CBasic {
public:
    CKuvView2ViewOperate(CMainFrame& frame, CChildFrame& page);
    const EventSinkMap<CBasic>& eventMap() const override;

    void OnComponentActivated(std::int32_t sourceId, std::int32_t value);
    void OnSelectByWindow(std::int32_t sourceId, std::int32_t identifier, std::int32_t x, std::int32_t y,
                          std::int32_t width, std::int32_t height);
    void OnSetToolTip(std::int32_t sourceId, const QString& text);
    // The tool tips of the hosted windows.
    void AddToolTip(HWND window, const QString& text);
    QString toolTipOf(HWND window) const;

protected:
    void paint(QPainter& p) override;
};

} // namespace kuv
