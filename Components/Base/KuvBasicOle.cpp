/*
 * Gives component blocks their common behaviour: window messages, stored properties, geometry,
 * events to the host, translated texts and array buffers. Messages enter through windowProc;
 * creation goes to the component's OnCreateComponent, which calls OnCreate here, and destruction
 * goes to OnClose. Reset, save and load share one path, DoPropExchange, which handles the base
 * properties first and the component's own after them. News for the host leaves through fireEvent
 * or as messages posted to the parent window, whose handle OnCreate stores. The list of design
 * windows and the instance counter are shared by the blocks of a module.
 */
#include "KuvBasicOle.h"

#include <KuvDictionary.h>
#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/registry.h>
#include <module_state.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace kuv {

namespace {

// Module-wide state: one copy per component module.
struct DesignInstance {
    // Becomes 0 when the window closes; the entry itself stays, so the slots remembered by other
    // blocks remain valid.
    HWND wnd;
    std::size_t index;
};
std::vector<DesignInstance>& designInstances() {
    static std::vector<DesignInstance> list;
    return list;
}
// Raised by each successful OnCreate and not lowered again, so the first block gets 1 and numbers
// are not reused.
std::int32_t g_instanceCounter = 0;

constexpr std::int32_t kMaxArray = KUV_MAX_ARRAY;

} // namespace

// The translation section of the module: one text for every instance.
static const QString& moduleSection() {
    // A module named "KuvSum" looks up its texts in the section "KuvSum.ocx".
    static const QString section = CKuvBasicOle::moduleName() + QStringLiteral(".ocx");
    return section;
}

// Counts the design windows created so far, closed ones included, because OnClose blanks an entry
// without erasing it.
std::size_t designInstanceCount() { return designInstances().size(); }

CKuvBasicOle::CKuvBasicOle() { module::objectCreated(); }

CKuvBasicOle::~CKuvBasicOle() {
    // The window (and with it OnClose) must go while the whole object exists;
    // Control::destroy does that for the last reference, this covers direct deletes.
    delete m_channelSetup.load(std::memory_order_acquire);
    module::objectDestroyed();
}

const ChannelSetup& CKuvBasicOle::noChannelSetup() {
    // One empty setup that can be handed out by reference, so that reading needs no allocation.
    static const ChannelSetup none;
    return none;
}

// Makes the setup on first use without a lock. If two threads get here together, the exchange lets
// one pointer win and both callers return that same object.
ChannelSetup& CKuvBasicOle::editChannelSetup() {
    ChannelSetup* s = m_channelSetup.load(std::memory_order_acquire);
    if (s) return *s;
    auto made = std::make_unique<ChannelSetup>();
    // Made on the window's thread; a reader on another thread sees it whole or not at all.
    if (m_channelSetup.compare_exchange_strong(s, made.get(), std::memory_order_acq_rel)) return *made.release();
    // A failed exchange has loaded the winner's pointer into s, while the unique_ptr frees the
    // copy that lost. On success release() passes ownership to the member, which the destructor
    // deletes.
    return *s;
}

CKuvBasicOle::Seldom& CKuvBasicOle::seldom() {
    // Holds data that many blocks may never need, so it is made on the first call. The const
    // readers below don't make it; they return static empty values while it is absent.
    if (!m_seldom) m_seldom = std::make_unique<Seldom>();
    return *m_seldom;
}

const std::vector<SelectedChannel>& CKuvBasicOle::selectedChannels() const {
    static const std::vector<SelectedChannel> none;
    return m_seldom ? m_seldom->selectedChannels : none;
}

const SelectedChannel& CKuvBasicOle::slotChannel(int slot) const {
    static const SelectedChannel none;
    // The remainder keeps the index within three entries: slot 3 reads entry 0 again.
    return m_seldom ? m_seldom->slotChannels[std::size_t(slot) % 3] : none;
}

QString CKuvBasicOle::moduleName() { return kuvModuleDefinition().name; }

// Finds the block's own class id among the module's classes; the result is empty when the id can't
// be had or no class matches.
QString CKuvBasicOle::progId() const {
    CLSID c;
    if (FAILED(GetClassID(&c))) return {};
    for (const ClassDefinition& d : kuvModuleDefinition().classes)
        if (d.clsid == c) return d.progId;
    return {};
}

// ---- table ---------------------------------------------------------------------------------

const DispatchTable& CKuvBasicOle::staticDispatchTable() {
    using C = CKuvBasicOle;
    // The root of the table chain: nullptr means no parent, and component tables name this one as
    // theirs. Clients call by the numeric id, so an id must keep its meaning when entries are
    // changed.
    static const DispatchTable t(nullptr, QStringLiteral("_DKuvBasicOle"), {
        property<&C::GetCompWidth, &C::SetCompWidth>(DISPID_KUV_COMPWIDTH, "CompWidth").hidden(),
        property<&C::GetCompHeight, &C::SetCompHeight>(DISPID_KUV_COMPHEIGHT, "CompHeight").hidden(),
        property<&C::GetLeftX, &C::SetLeftX>(DISPID_KUV_LEFTX, "LeftX").hidden(),
        property<&C::GetLeftY, &C::SetLeftY>(DISPID_KUV_LEFTY, "LeftY").hidden(),
        property<&C::GetCaption, &C::SetCaption>(DISPID_KUV_CAPTION, "Caption").help("Название компонента"),
        property<&C::GetUniqueIdent, &C::SetUniqueIdent>(DISPID_KUV_UNIQUEIDENT, "uniqueIdent").hidden(),
        property<&C::GetSecondIdent, &C::SetSecondIdent>(DISPID_KUV_SECONDIDENT, "SecondIdent").hidden(),
        property<&C::GetHasLeftOffset, &C::SetHasLeftOffset>(DISPID_KUV_HASLEFTOFFSET, "hasLeftOffset").hidden(),
        property<&C::GetZero, &C::SetIgnored>(DISPID_KUV_COMPATIBLEDC, "CompatibleDC").hidden(),
        method<&C::DispDrawInBuffer>(DISPID_KUV_DRAWINBUFFER, "DrawInBuffer").hidden(),
        property<&C::GetZero, &C::SetMarksModified>(DISPID_KUV_SAVEDHWND, "savedHwnd").hidden(),
        property<&C::GetZero, &C::SetMarksModified>(DISPID_KUV_LABELHWND, "LabelHWND").hidden(),
        property<&C::GetHasRightOffset, &C::SetHasRightOffset>(DISPID_KUV_HASRIGHTOFFSET, "hasRightOffset").hidden(),
        property<&C::GetIdentModify, &C::SetIdentModify>(DISPID_KUV_IDENTMODIFY, "IdentModify").hidden(),
        property<&C::GetToolTip, &C::SetToolTip>(DISPID_KUV_TOOLTIP, "ToolTip").help("Подсказка для пользователя"),
        method<&C::GetMethodsDisp>(DISPID_KUV_GETMETHODSDISP, "GetMethodsDisp").hidden(),
        property<&C::GetZero, &C::SetIsSource>(DISPID_KUV_ISSOURCE, "IsSource").hidden(),
        method<&C::RefreshData>(DISPID_KUV_REFRESHDATA, "RefreshData").hidden()
            .params({"sourceWHND", "pinNum", "helpString", "parametr", "parametrType"}),
        method<&C::ConnectionInfo>(DISPID_KUV_CONNECTIONINFO, "connectionInfo").hidden(),
        method<&C::ContactCaption>(DISPID_KUV_CONTACTCAPTION, "ContactCaption").hidden(),
        property<&C::GetVisibleAtRunTime, &C::SetVisibleAtRunTime>(DISPID_KUV_VISIBLEATRUNTIME, "IsVisibleAtRunTime")
            .libname("VisibleInRun").help("Видимость компонента при запущенном проекте"),
        property<&C::GetHelpString, &C::SetHelpString>(DISPID_KUV_HELPSTRING, "sHelpString")
            .libname("m_sHelpString").help("Строка идентификатор"),
        property<&C::GetQueue, &C::SetQueue>(DISPID_KUV_QUEUE, "queue").hidden(),
        property<&C::GetMeDispatch, &C::SetMeDispatch>(DISPID_KUV_MEDISPATCH, "meDispatch").hidden(),
        method<&C::RefreshDataArray1>(DISPID_KUV_REFRESHDATAARRAY1, "RefreshDataArray1").hidden(),
        property<&C::GetWidthU, &C::SetWidth>(DISPID_KUV_WIDTH, "Width").help("Ширина компонента"),
        property<&C::GetHeightU, &C::SetHeight>(DISPID_KUV_HEIGHT, "Height").help("Высота компонента"),
        property<&C::GetLeftU, &C::SetLeft>(DISPID_KUV_LEFT, "Left").help("Координата Х левого верхнего угла"),
        property<&C::GetTopU, &C::SetTop>(DISPID_KUV_TOP, "Top").help("Координата У левого верхнего угла"),
        method<&C::FillChannels>(DISPID_KUV_FILLCHANNELS, "fillChannels").hidden(),
        method<&C::RemoveAllChannels>(DISPID_KUV_REMOVEALLCHANNELS, "removeAllChannels").hidden(),
        method<&C::ApplyChannels>(DISPID_KUV_APPLYCHANNELS, "applyChannels").hidden(),
        method<&C::RefreshData2>(DISPID_KUV_REFRESHDATA2, "RefreshData2").hidden(),
        method<&C::FillDevices>(DISPID_KUV_FILLDEVICES, "fillDevices").hidden(),
        method<&C::OnChangeGenParam>(DISPID_KUV_ONCHANGEGENPARAM, "OnChangeGenParam").hidden(),
        method<&C::RefreshData3>(DISPID_KUV_REFRESHDATA3, "RefreshData3").hidden(),
        property<&C::GetConfiguration, &C::SetConfiguration>(DISPID_KUV_CONFIGURATION, "Configuration").hidden(),
        method<&C::DispPostRunFromScada>(DISPID_KUV_POSTRUNFROMSCADA, "PostRunFromScada").hidden(),
        method<&C::GetUncertainData>(DISPID_KUV_GETUNCERTAINDATA, "GetUncertainData").hidden(),
        property<&C::GetQueOnRun, &C::SetQueOnRun>(DISPID_KUV_QUEONRUN, "QueOnRun").hidden(),
        method<&C::RefreshData5>(DISPID_KUV_REFRESHDATA5, "RefreshData5").hidden(),
        method<&C::ResetMemoryLeak>(DISPID_KUV_RESETMEMORYLEAK, "ResetMemoryLeak").hidden(),
        method<&C::GetMemoryLeak>(DISPID_KUV_GETMEMORYLEAK, "GetMemoryLeak").hidden(),
        method<&C::RefreshDataU>(DISPID_KUV_REFRESHDATAU, "RefreshDataU").hidden(),
        method<&C::GetAllocHeapBl>(DISPID_KUV_GETALLOCHEAPBL, "GetAllocHeapBl").hidden(),
        method<&C::GetAllocHeapSz>(DISPID_KUV_GETALLOCHEAPSZ, "GetAllocHeapSz").hidden(),
        method<&C::AboutBox>(DISPID_ABOUTBOX, "AboutBox"),
    }, {
        event(EVENT_KUV_CREATE_CONNECTOR, "CreateConnector", {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}),
        event(EVENT_KUV_PLACE_CONNECTOR, "PlaceConnector", {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}),
        event(EVENT_KUV_DEFINE_VIEW, "defineView", {VT_BYREF | VT_I4}),
        event(EVENT_KUV_MOUSE_NEAR_CONTACT, "MouseNearContact", {VT_I4, VT_I4, VT_I4}),
        event(EVENT_KUV_REQUEST_TYPE, "requestType", {VT_BYREF | VT_I4}),
        event(EVENT_KUV_MESSAGE_FROM_COMPONENT, "MessageFromComponent", {VT_BSTR, VT_I4}),
        event(EVENT_KUV_REQUEST_CHANNELS, "requestChannels", {VT_I4}),
        event(EVENT_KUV_CONNECT_TO_SERVER, "connectToServer", {VT_I4, VT_I4}),
        event(EVENT_KUV_GET_MAX_QUAN_DAC, "getMaxQuanDac", {VT_BYREF | VT_I4}),
        event(EVENT_KUV_SERVER_CURRENT_TIME, "serverCurrentTime", {VT_I4, VT_BYREF | VT_R4}),
        event(EVENT_KUV_SERVER_GET_DATA, "serverGetData", {VT_I4, VT_I4, VT_R8, VT_I4, VT_INT_PTR}),
        event(EVENT_KUV_SERVER_NUM_FILE_USED, "serverNumFileUsed", {VT_I4}),
        event(EVENT_KUV_REGISTRATION, "Registration", {VT_BSTR, VT_I4, VT_BYREF | VT_I4}),
        event(EVENT_KUV_GET_PROJECT_NAME, "getProjectName", {VT_BYREF | VT_BSTR}),
        event(EVENT_KUV_GET_GUID, "GetGuid", {VT_I4, VT_BYREF | VT_BSTR}),
        event(EVENT_KUV_CONTACT_PIN_INFORMATION, "ContactPinInformation",
              {VT_I4, VT_I4, VT_BSTR, VT_BSTR, VT_R4, VT_R4, VT_I4, VT_I4, VT_I4, VT_BOOL, VT_BOOL}),
        event(EVENT_KUV_REFRESH_STANDARD_SIZE, "refreshStandardSize",
              {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}),
        event(EVENT_KUV_SHOW_CONSOLE, "ShowScadaConsole"),
        event(EVENT_KUV_HIDE_CONSOLE, "HideScadaConsole"),
        event(EVENT_KUV_PRINT_CONSOLE, "PrintScadaConsole", {VT_BSTR}),
    });
    return t;
}

// ---- messages ---------------------------------------------------------------------------------

LRESULT CKuvBasicOle::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_CREATE:
        // The result is the answer to WM_CREATE; by the Win32 convention -1 makes the creation of
        // the window fail.
        return OnCreateComponent();
    case WM_DESTROY:
        OnClose();
        return 0;
    case WM_SIZE:
        OnSize(UINT(w), GET_X_LPARAM(l), GET_Y_LPARAM(l));
        return 0;
    case WM_TIMER:
        OnTimer(w);
        return 0;
    case WM_WINDOWPOSCHANGING:
        // Design-view windows stay hidden: the host paints them itself.
        if (!m_bOperateView && l) reinterpret_cast<WINDOWPOS*>(l)->flags &= ~UINT(SWP_SHOWWINDOW);
        return 0;
    case WM_KUV_GET_CONTACTS: return OnGetContacts(w, l);
    case WM_KUV_RUN_MODE: return OnRunMode(w, l);
    case WM_KUV_VALUE_EVENTS: return OnValueEvents(w, l);
    case WM_KUV_REMOVE_LINK: return OnRemoveLink(w, l);
    case WM_KUV_SET_COLOR: return OnSetColor(w, l);
    case WM_KUV_TOGGLE_WIDTH: return OnToggleWidth(w, l);
    default:
        return Control::windowProc(msg, w, l);
    }
}

int CKuvBasicOle::OnCreate(const QString&) {
    // Works only once the window exists; components pass the -1 on as their own creation result.
    if (!hwnd()) return -1;
    // Asked first because the answer decides whether the block joins the design list and hides its
    // face.
    FireDefineView(&m_bOperateView);
    if (!m_bOperateView) {
        // Taken before the push, so it is the index the new entry will have: 0 for the first
        // design window.
        m_designSlot = designInstances().size();
        designInstances().push_back({hwnd(), designInstances().size()});
        // Hidden for good, also when its page is shown: the host draws the block itself.
        hideFace();
    }
    m_hParentWnd = GetParent(hwnd());
    m_hOwnWnd = hwnd();
    // The flag is read at this moment, so a component has to set it before it calls OnCreate.
    // OnClose fires the same event with 0 as its first argument.
    if (m_bConnectToServer == 1) fireEvent(EVENT_KUV_CONNECT_TO_SERVER, std::int32_t(1), std::int32_t(m_hOwnWnd));
    m_pOwnDispatch = this;
    // From here on a translation without a section uses the module's own; before, it is looked up
    // with an empty one.
    m_bModuleNamed = true;
    m_nInstance = ++g_instanceCounter;
    return 0;
}

void CKuvBasicOle::OnClose() {
    // Its own entry only (a scan of the list per close grows with the square of a page's size).
    std::vector<DesignInstance>& list = designInstances();
    // The window is compared as well as the slot, so a block that took no slot can't blank the
    // entry of another.
    if (m_designSlot < list.size() && list[m_designSlot].wnd == hwnd()) list[m_designSlot].wnd = 0;
    // Posted rather than sent, so closing doesn't wait for the partners; the handle travels as a
    // plain value that tells them which link ended.
    for (const ContactLink& link : m_links) PostMessage(link.partnerWnd, WM_KUV_LINK_CLOSED, WPARAM(hwnd()), 0);
    if (m_bConnectToServer == 1) fireEvent(EVENT_KUV_CONNECT_TO_SERVER, std::int32_t(0), m_nUniqueIdent);
}

bool CKuvBasicOle::marshalToWindowThread(const std::function<void()>& fn) {
    runOnWindowThread(hwnd(), fn);
    return true;
}

// ---- persistence -------------------------------------------------------------------------------

void CKuvBasicOle::DoBasicPropExchange(PropExchange& px, std::uint32_t version) {
    // Both versions are recorded before the early returns, so they are current for the component's
    // own properties even when the base part is skipped.
    m_nDeclaredVersion = version;
    m_nLoadedVersion = px.exchangeVersion(version);
    if (!m_bExchangeBase) return;
    // A block that already has an identifier keeps its caption, geometry and other base
    // properties; a load then reaches only the component's own ones.
    if (px.isLoading() && m_nUniqueIdent != 0) return;
    // The framework's standard part: the extent in HIMETRIC.
    std::int32_t extentX = m_nWidth * 2540 / 96, extentY = m_nHeight * 2540 / 96;
    // Pixels are converted at 96 per inch, with truncation: 100 pixels give 2645. The locals are
    // not copied back, so on loading the size comes from the width and height entries below, not
    // from the extent.
    px.exchange(QStringLiteral("_ExtentX"), extentX);
    px.exchange(QStringLiteral("_ExtentY"), extentY);
    // "Назваzние" carries a Latin z: stored controls depend on the exact spelling.
    static const QString kCaption = QStringLiteral("Назва") + QLatin1Char('z') + QStringLiteral("ние");
    px.exchange(kCaption, m_sCaption);
    px.exchange(QStringLiteral("Ширина"), m_nWidth);
    px.exchange(QStringLiteral("Высота"), m_nHeight);
    px.exchange(QStringLiteral("Лево"), m_nLeft, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Верх"), m_nTop, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Идентификатор"), m_nUniqueIdent, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Идент.2"), m_nSecondIdent, std::optional<std::int32_t>(0));
    // No member stands behind these three names; they are exchanged with a plain 0.
    px.exchangeDropped(QStringLiteral("Идент вн.объекта"), Variant(std::int32_t(0)));
    px.exchangeDropped(QStringLiteral("Левый отступ"), Variant(std::int32_t(0)));
    px.exchangeDropped(QStringLiteral("Правый отступ"), Variant(std::int32_t(0)));
    px.exchange(QStringLiteral("Порядковый номер загрузки"), m_nQueue);
    px.exchange(QStringLiteral("Имя канала"), m_sChannelName, std::optional<QString>(QStringLiteral("№ канала")));
    px.exchange(QStringLiteral("уникальный ID канала"), m_dChannelId);
    px.exchange(QStringLiteral("Подсказка"), m_sHelpString, std::optional<QString>(QString()));
}

void CKuvBasicOle::DoPropExchange(PropExchange& px) {
    DoBasicPropExchange(px, componentVersion());
    // Has to follow the base part, which sets the versions that decide which of the component's
    // properties take part.
    ExchangeOwnProperties(px);
    // The base part therefore runs once for each time the flag has been set; later exchanges carry
    // only the component's own properties.
    m_bExchangeBase = false;
    SetModifiedFlag(true);
}

void CKuvBasicOle::ExchangeOwnProperties(PropExchange& px) {
    // A component that overrides this method, as the time array block does, names its entries
    // itself, and the table walk is left out unless it calls it.
    if (versionsReach(persistThreshold())) ExchangeTableProperties(px);
}

void CKuvBasicOle::ExchangeTableProperties(PropExchange& px) {
    // The persisted properties of the table, in table order, through their accessors;
    // a property is stored as the type of its default (a boolean may be kept as a long).
    for (const DispEntry* e : dispatchTable().entries()) {
        // Passes over methods, properties without a stored name and those lacking a getter or a
        // setter, since a value must travel both ways.
        if (e->persistName.isEmpty() || !e->isProperty || !e->call || !e->put) continue;
        if (px.isSaving()) {
            DispParams none;
            Variant v;
            // A getter that fails leaves its name out of the bag; loading then falls back on the
            // default, if there is one.
            if (FAILED(e->call(this, none, &v))) continue;
            Variant stored = v;
            if (e->hasPersistDefault) VariantChangeType(&stored, v, 0, e->persistDefault.vt());
            px.write(e->persistName, stored);
            continue;
        }
        Variant value;
        // In a reset the lookup is not tried, so each property takes its default. The same default
        // fills a name missing from a loaded bag; a property with neither keeps its present value.
        bool have = px.isLoading() && px.lookup(e->persistName, e->vt, &value);
        if (!have && e->hasPersistDefault) {
            value = e->persistDefault;
            have = true;
        }
        if (!have) continue;
        DispParams p{&value, 1};
        // Goes through the property's setter, so limits applied there also hold for stored values:
        // a start frequency of 0 loads as 0.1.
        e->put(this, p, nullptr);
    }
}

void CKuvBasicOle::OnResetState() {
    // Without a bag there is nothing to read, so the exchange sets the defaults.
    PropExchange px(PropExchange::Reset, nullptr);
    DoPropExchange(px);
}

void CKuvBasicOle::saveState(PropertyBag& bag) {
    PropExchange px(PropExchange::Save, &bag);
    DoPropExchange(px);
}

void CKuvBasicOle::loadState(const PropertyBag& bag) {
    // PropExchange takes the same non-const pointer for saving and loading; the cast only fits the
    // const bag to it.
    PropExchange px(PropExchange::Load, const_cast<PropertyBag*>(&bag));
    DoPropExchange(px);
}

// ---- geometry and layout -------------------------------------------------------------------------

void CKuvBasicOle::MessageBoxFloat(float value) {
    messageBox(nullptr, csprintf("%f", double(value)), moduleName(), MB_OK);
}

void CKuvBasicOle::OnSize(UINT, int cx, int cy) {
    m_nWidth = cx;
    m_nHeight = cy;
    // A hidden inner window is not moved and so keeps its old size until a later WM_SIZE finds it
    // visible.
    if (m_pInnerWnd && m_pInnerWnd->hwnd() && IsWindowVisible(m_pInnerWnd->hwnd())) {
        const int m = m_nMargin;
        const int L = m_bLeftOffset, R = m_bRightOffset, T = m_bTopOffset, B = m_bBottomOffset;
        // Each side with an offset loses 10 pixels on top of the margin. With cx 100, margin 2 and
        // both side offsets, the inner window starts at 12 and is 76 wide.
        MoveWindow(m_pInnerWnd->hwnd(), m + 10 * L, m + 10 * T, cx - 2 * m - 10 * (L + R), cy - 2 * m - 10 * (T + B), true);
    }
}

std::int32_t CKuvBasicOle::GetAllocHeapBl() { return module::allocBlocks(); }
std::int32_t CKuvBasicOle::GetAllocHeapSz() { return module::allocBytes(); }

void CKuvBasicOle::SetCompSize(int cx, int cy) {
    m_nWidth = cx;
    m_nHeight = cy;
    // Moving the window to a new size brings WM_SIZE, and OnSize then lays out the inner window.
    // Without a window only the numbers are kept.
    if (hwnd()) MoveWindow(hwnd(), m_nLeft, m_nTop, cx, cy, true);
}

void CKuvBasicOle::ApplyStandardSize(int designCx, int designCy, int operateCx, int operateCy, bool store) {
    // The operator view drops the side offsets and resizes at once. The design view doesn't touch
    // the window and only records the design size, and that only when store is set.
    if (m_bOperateView == 1) {
        m_bLeftOffset = m_bRightOffset = m_bTopOffset = m_bBottomOffset = false;
        SetCompSize(operateCx, operateCy);
        if (store) {
            m_nStdWidth = m_nWidth;
            m_nStdHeight = m_nHeight;
        }
    } else if (m_bOperateView == 0 && store) {
        m_nStdWidth = designCx;
        m_nStdHeight = designCy;
    }
}

void CKuvBasicOle::SetSideOffsets(std::uint8_t left, std::uint8_t right, std::uint8_t top, std::uint8_t bottom) {
    // Only the value 1 switches a side on; 2 or 255 counts as off.
    m_bLeftOffset = left == 1;
    m_bRightOffset = right == 1;
    m_bTopOffset = top == 1;
    m_bBottomOffset = bottom == 1;
}

LRESULT CKuvBasicOle::HideControl(bool hide) {
    // For a block marked visible at run time both requests are ignored, to hide as well as to
    // show.
    if (m_bVisibleInRun) return 0;
    if (!hide) {
        ShowWindow(hwnd(), SW_SHOW);
    } else {
        ShowWindow(hwnd(), SW_HIDE);
        PostMessage(m_hParentWnd, WM_KUV_CAPTION_CHANGED, WPARAM(hwnd()), 0);
    }
    return 0;
}

LRESULT CKuvBasicOle::OnSetColor(WPARAM w, LPARAM) {
    m_crBack = std::uint32_t(w);
    // The colour has red in its lowest byte: 0x00FF8000 splits into red 0, green 128 and blue 255.
    m_wRed = std::uint16_t(m_crBack & 0xFF);
    m_wGreen = std::uint16_t((m_crBack >> 8) & 0xFF);
    m_wBlue = std::uint16_t((m_crBack >> 16) & 0xFF);
    InvalidateRect(hwnd(), nullptr, false);
    return 0;
}

LRESULT CKuvBasicOle::OnToggleWidth(WPARAM, LPARAM) {
    const bool both = m_bLeftOffset && m_bRightOffset;
    // With both side offsets the width alternates between 75 and 180, otherwise between 55 and
    // 115. A width that is neither goes to the smaller one first: 100 becomes 75.
    const std::uint32_t first = both ? 75 : 55, second = both ? 180 : 115;
    SetWidth(std::uint32_t(m_nWidth) == first ? second : first);
    return 0;
}

void CKuvBasicOle::CreateInnerControl(const QString& clsidText, bool enable, const QString&) {
    CLSID clsid;
    HRESULT hr = CLSIDFromString(clsidText, &clsid);
    if (FAILED(hr)) {
        // Text that is no class id clears the status; other conversion errors end the call with
        // the status unchanged.
        if (hr == CO_E_CLASSSTRING) m_nInnerStatus = 0;
        return;
    }
    m_clsidInner = clsid;
    ComPtr<Control> inner;
    // The child is 10 pixels narrower than the block. The cast gives null when the component is no
    // event sink.
    hr = CreateControl(clsid, WS_CHILD | WS_VISIBLE, QRect(0, 0, m_nWidth - 10, m_nHeight), hwnd(), 1001,
                       dynamic_cast<IEventSink*>(this), &inner);
    if (FAILED(hr)) {
        m_nInnerStatus = 0;
        return;
    }
    // Stored only after creation has succeeded, so OnSize, which tests this pointer, doesn't meet
    // a half-made control.
    m_pInnerWnd = inner;
    m_bInnerCreated = true;
    EnableWindow(inner->hwnd(), enable);
}

void CKuvBasicOle::DrawInBuffer(Address) {}

void CKuvBasicOle::DrawBlockFace(QPainter& p, const QRect& r) {
    p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // A one-pixel pen draws one pixel past the right and bottom of the given rectangle; the
    // smaller rectangle keeps the outline inside r.
    p.drawEllipse(r.adjusted(0, 0, -1, -1));
}

void CKuvBasicOle::AboutBox() {
    QString name;
    // When a module has several classes, the name of the last one is shown.
    for (const ClassDefinition& d : kuvModuleDefinition().classes) name = d.displayName;
    messageBox(nullptr, QStringLiteral("%1\n%2").arg(name, moduleName()), QStringLiteral("KuvView"), MB_OK);
}

// ---- properties --------------------------------------------------------------------------------------

void CKuvBasicOle::SetCaption(const QString& caption) {
    m_sCaption = caption;
    // The text is stored before the message is posted, so a host that reads the caption in answer
    // gets the new one.
    PostMessage(m_hParentWnd, WM_KUV_CAPTION_CHANGED, WPARAM(hwnd()), 0);
    SetModifiedFlag();
}

void CKuvBasicOle::SetIndexedCaption(const QString& name) {
    // In the design view OnCreate must come first, as it adds the entry counted here: the third
    // window gets "_3". Closed windows still count, so deleting a block doesn't free its number.
    m_sCaption = Translate(name) + QLatin1Char('_') + QString::number(designInstances().size());
    SetHelpString(m_sCaption);
    SetModifiedFlag();
}

void CKuvBasicOle::SetDefaultCaption(const QString& text) {
    // A caption that was loaded or set earlier is kept.
    if (m_sCaption.isEmpty()) SetCaption(text);
}

void CKuvBasicOle::SetHelpString(const QString& s) {
    m_sHelpString = s;
    SetModifiedFlag();
}

void CKuvBasicOle::SetToolTip(const QString& s) {
    m_sToolTip = s;
    FireToolTipChanged(s);
    SetModifiedFlag();
}

void CKuvBasicOle::SetConfiguration(const QString& s) {
    m_sConfiguration = s;
    PostMessage(m_hParentWnd, WM_KUV_CONFIG_CHANGED, WPARAM(hwnd()), 0);
    SetModifiedFlag();
}

void CKuvBasicOle::SetQueue(std::int32_t q) {
    m_nQueue = q;
    SetModifiedFlag();
}

void CKuvBasicOle::SetQueOnRun(std::int32_t pass) {
    m_nQueOnRun = pass;
    SetModifiedFlag();
}

void CKuvBasicOle::SetWidth(std::uint32_t w) {
    // An unchanged width fires no event, so a host that answers the geometry event by setting the
    // same width doesn't start a loop.
    if (std::int32_t(w) == m_nWidth) return;
    m_nWidth = std::int32_t(w);
    // store is false, so the remembered standard size survives. The operator view moves the window
    // here, while in the design view the event below is what tells the host.
    ApplyStandardSize(m_nWidth, m_nHeight, m_nWidth, m_nHeight, false);
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, m_nWidth, m_nHeight);
    SetModifiedFlag();
}

void CKuvBasicOle::SetHeight(std::uint32_t h) {
    if (std::int32_t(h) == m_nHeight) return;
    m_nHeight = std::int32_t(h);
    ApplyStandardSize(m_nWidth, m_nHeight, m_nWidth, m_nHeight, false);
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, m_nWidth, m_nHeight);
    SetModifiedFlag();
}

void CKuvBasicOle::SetLeft(std::uint32_t x) {
    if (std::int32_t(x) == m_nLeft) return;
    m_nLeft = std::int32_t(x);
    // Unlike a change of size, a change of position moves the window in both views.
    if (hwnd()) MoveWindow(hwnd(), m_nLeft, m_nTop, m_nWidth, m_nHeight, true);
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, m_nWidth, m_nHeight);
    SetModifiedFlag();
}

void CKuvBasicOle::SetTop(std::uint32_t y) {
    if (std::int32_t(y) == m_nTop) return;
    m_nTop = std::int32_t(y);
    if (hwnd()) MoveWindow(hwnd(), m_nLeft, m_nTop, m_nWidth, m_nHeight, true);
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, m_nWidth, m_nHeight);
    SetModifiedFlag();
}

void CKuvBasicOle::SetVisibleAtRunTime(bool visible) {
    if (visible == m_bVisibleInRun) return;
    m_bVisibleInRun = visible;
    // The window follows at once only in a running operator view; otherwise just the flag changes,
    // for HideControl to read later.
    if (m_bOperateView && m_bRunning && hwnd()) ShowWindow(hwnd(), visible ? SW_SHOW : SW_HIDE);
    SetModifiedFlag();
}

// ---- fire operations -------------------------------------------------------------------------------------

void CKuvBasicOle::FireCreateConnector(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                       std::int32_t e, std::int32_t f, std::int32_t g) {
    fireEvent(EVENT_KUV_CREATE_CONNECTOR, a, b, c, d, e, f, g);
}
void CKuvBasicOle::FireConnectorLink(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                     std::int32_t e, std::int32_t f, std::int32_t g) {
    fireEvent(EVENT_KUV_CONNECTOR_LINK, a, b, c, d, e, f, g);
}
void CKuvBasicOle::FirePlaceConnector(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                      std::int32_t e, std::int32_t f, std::int32_t g) {
    fireEvent(EVENT_KUV_PLACE_CONNECTOR, a, b, c, d, e, f, g);
}
void CKuvBasicOle::FireGeometryChanged(std::int32_t ident, std::int32_t left, std::int32_t top,
                                       std::int32_t width, std::int32_t height) {
    fireEvent(EVENT_KUV_GEOMETRY_CHANGED, ident, left, top, width, height);
}
void CKuvBasicOle::FireWindowGeometry() {
    QRect r;
    // Only the size is taken from the real window, with the stored size as fallback; the position
    // reported is the stored one.
    if (!hwnd() || !GetWindowRect(hwnd(), &r)) r = QRect(0, 0, m_nWidth, m_nHeight);
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, r.width(), r.height());
}
void CKuvBasicOle::FireGetComponentDispatch(std::int32_t partnerWnd, ComPtr<IDispatch>* dispatch, QString* caption) {
    fireEvent(EVENT_KUV_GET_DISPATCH, partnerWnd, dispatch, caption);
}
void CKuvBasicOle::FireToolTipChanged(const QString& text) { fireEvent(EVENT_KUV_TOOLTIP_CHANGED, text); }
void CKuvBasicOle::FireDefineView(std::int32_t* view) { fireEvent(EVENT_KUV_DEFINE_VIEW, view); }
void CKuvBasicOle::FireRequestType(std::int32_t* type) { fireEvent(EVENT_KUV_REQUEST_TYPE, type); }
void CKuvBasicOle::FireMessageFromComponent(const QString& text, std::int32_t value) {
    fireEvent(EVENT_KUV_MESSAGE_FROM_COMPONENT, text, value);
}
void CKuvBasicOle::ReportToUser(WORD type, const QString& text) const {
    // The namespace prefix is needed: without it the name would resolve to this method, not to the
    // free function that takes the module and caption too.
    kuv::ReportToUser(moduleName(), type, GetCaption(), text);
}
void CKuvBasicOle::FireContactValueString(std::int32_t contact, const QString& text) {
    fireEvent(EVENT_KUV_CONTACT_VALUE_STRING, std::int32_t(m_hParentWnd), contact, text);
}

// ---- translation and names ---------------------------------------------------------------------------------

QString CKuvBasicOle::TranslateKeepBlanks(const QString& section, const QString& text) {
    // An explicit section wins; otherwise the module's own is used, once OnCreate has marked the
    // module as named.
    const QString sec = !section.isEmpty() ? section : m_bModuleNamed ? moduleSection() : QString();
    int length = 0;
    // Only the answer 2 leads to fetching a result, with the length reported here; any other
    // answer returns the text untranslated.
    if (kdTranslate(text, sec, nullptr, &length) != 2) return text;
    QString translated;
    if (kdGetResultTranslate(&translated, length) != 0) return text;
    int leading = 0;
    while (leading < text.size() && text[leading].isSpace()) ++leading;
    // Counts only what the leading run has left, so a text of three blanks gives 3 leading and 0
    // trailing, not the same blanks twice.
    int trailing = 0;
    while (trailing < text.size() - leading && text[text.size() - 1 - trailing].isSpace()) ++trailing;
    if (leading == 0 && trailing == 0) return translated;   // shares the dictionary's text
    // The blanks of the source text are put back around the translation: "  Имя " with the
    // translation "Name" becomes "  Name ".
    return text.left(leading) + translated + text.right(trailing);
}

QString CKuvBasicOle::Translate(const QString& text) { return TranslateKeepBlanks(QString(), text); }

QString CKuvBasicOle::LoadTranslatedString(int id) {
    // The first entry with the id decides; an unknown id gives an empty string, and an empty entry
    // is returned without asking the dictionary.
    for (const auto& [n, s] : kuvModuleDefinition().strings)
        if (n == id) return s.isEmpty() ? s : Translate(s);
    return {};
}

QString CKuvBasicOle::MakeLowerCyrillic(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        // Works by code point, without a locale: A (0x41) becomes a (0x61) and А (U+0410) becomes
        // а (U+0430). Ъ stays a capital, which is why the table in Transliterate lists both forms.
        ushort u = c.unicode();
        if (u >= 'A' && u <= 'Z') c = QChar(u + 32);
        else if (u >= 0x0410 && u <= 0x042F && u != 0x042A) c = QChar(u + 0x20);   // А-Я except Ъ
        else if (u == 0x0401) c = QChar(0x0451);                                    // Ё
    }
    return out;
}

QString CKuvBasicOle::Transliterate(const QString& caption) const {
    // Callers get this fixed text, not an empty string, when script naming is off.
    if (!m_bScriptNaming) return QStringLiteral("b_isScript not Supported");
    // Several letters share a spelling, such as ш and щ as "sh" or и, й and ы as "i", so different
    // captions can give the same name.
    static const std::pair<char16_t, const char*> table[] = {
        {u'а', "a"}, {u'б', "b"}, {u'в', "v"}, {u'г', "g"}, {u'д', "d"}, {u'е', "e"}, {u'ё', "e"}, {u'э', "e"},
        {u'ж', "zh"}, {u'з', "z"}, {u'и', "i"}, {u'й', "i"}, {u'к', "k"}, {u'л', "l"}, {u'м', "m"}, {u'н', "n"},
        {u'о', "o"}, {u'п', "p"}, {u'р', "r"}, {u'с', "s"}, {u'т', "t"}, {u'у', "u"}, {u'ф', "f"}, {u'х', "h"},
        {u'ц', "ts"}, {u'ч', "ch"}, {u'ш', "sh"}, {u'щ', "sh"}, {u'ы', "i"}, {u'ю', "yu"}, {u'я', "ya"},
        {u'ъ', ""}, {u'ь', ""}, {u'Ъ', ""},
    };
    const QString lower = MakeLowerCyrillic(caption);
    QString out;
    // "Сумма 2" becomes "summa_2" and "2 канал" becomes "m2_kanal": a digit in first place gets an
    // m before it, and a blank in first place is dropped.
    for (int i = 0; i < lower.size(); ++i) {
        const QChar c = lower[i];
        if (c == u' ') {
            if (i != 0) out += u'_';
            continue;
        }
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            if (i == 0) out += u'm';
            out += c;
            continue;
        }
        bool mapped = false;
        for (const auto& [from, to] : table) {
            if (c.unicode() == from) {
                out += QLatin1String(to);
                mapped = true;
                break;
            }
        }
        // Characters outside the table, such as Latin letters and punctuation, pass through
        // unchanged.
        if (!mapped) out += c;
    }
    return out;
}

// ---- buffers ------------------------------------------------------------------------------------------------

float* CKuvBasicOle::AllocSharedBuffer(std::int32_t* index) {
    // The index and address start as "none", because an event that nobody answers leaves them as
    // they are; the index then stays -1 for a private buffer.
    std::int32_t idx = -1;
    Address address;
    fireEvent(EVENT_KUV_ALLOC_SHARED_BUFFER, std::int32_t(hwnd()), true, kMaxArray, &idx, &address);
    if (index) *index = idx;
    if (address) return address.as<float>();
    // No answer (the operator view): a private buffer of the same size.
    auto& buffers = seldom().privateFloatBuffers;
    // The parentheses zero the samples. The block owns the array until it is destroyed, and growth
    // of the list moves only the owning pointers, so addresses given out earlier stay valid.
    buffers.emplace_back(new float[kMaxArray]());
    return buffers.back().get();
}

QString* CKuvBasicOle::AllocStringBuffer(std::int32_t n, std::int32_t* index) {
    // A count of 0 or less returns null and leaves *index untouched, so the caller must have set
    // it beforehand.
    if (n <= 0) return nullptr;
    // Larger requests are cut silently to the common array limit, so a caller can't take n itself
    // as the size it received.
    n = std::min(n, kMaxArray);
    std::int32_t idx = -1;
    Address address;
    fireEvent(EVENT_KUV_ALLOC_STRING_BUFFER, std::int32_t(hwnd()), std::int32_t(-1), n, &idx, &address);
    if (index) *index = idx;
    if (address) return address.as<QString>();
    auto& buffers = seldom().privateStringBuffers;
    buffers.emplace_back(new QString[std::size_t(n)]);
    return buffers.back().get();
}

} // namespace kuv
