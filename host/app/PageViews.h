#pragma once
// The pages of a project: CChildFrame, the page window holding the design
// view CKuvView2View and the operator view CKuvView2ViewOperate. Both views
// derive from CBasic, which hosts the page's component controls and answers
// the components' events through the view's event table.
#include <hostcore/Common.h>

#include <kuv/events.h>
#include <kuv/window.h>

#include <QColor>
#include <QPoint>
#include <QSize>

#include <memory>
#include <vector>

class QPainter;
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

    CKuvView2View* design() const { return m_design.get(); }
    CKuvView2ViewOperate* operate() const { return m_operate.get(); }
    // The page record of this frame (null when it has none).
    PageInfo* page() const;
    int pageIndex() const;
    QString mode() const;
    // Closing by the user: refused while running, asks for an empty page,
    // deletes the page's components and removes the page.
    void OnClose();
    // Destroys the views and the window (the project closes).
    void DestroyPage();

private:
    CMainFrame& m_frame;
    std::unique_ptr<CKuvView2View> m_design;
    std::unique_ptr<CKuvView2ViewOperate> m_operate;
};

class CBasic : public Window {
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
    // What event 178 answers.
    void SetPageOrigin(std::int32_t x, std::int32_t y) { m_origin = {x, y}; }
    // The interface switch (command 32772): the page goes to the other view.
    void SwitchInterface();
    // Fills shown by the highlight (message 1238) so far.
    int flashFills() const { return m_flashFills; }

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
    void flash();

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

protected:
    void paint(QPainter& p) override;

private:
    std::vector<Buffer> m_buffers;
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
