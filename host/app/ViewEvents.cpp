// The page views' event tables: what the host does for each event a
// component fires (the core answers 103, 109, 119 and 149 before these).
#include "MainFrame.h"
#include "PageViews.h"

#include <hostcore/HostStrings.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QStringList>

namespace kuv {

namespace {

using Map = EventSinkMap<CBasic>;
using Entry = Map::Entry;

constexpr std::int32_t kFirst = KUV_FIRST_COMPONENT_ID;
constexpr std::int32_t kLast = KUV_LAST_COMPONENT_ID;
constexpr std::int32_t kLastWide = KUV_LAST_COMPONENT_ID + 1;   // the entries of 183-197, 215, 216

constexpr char kLoginProgId[] = "Kuv.KuvDataBaseLogin.1";

template <class View, auto Fn>
void typedThunk(CBasic* host, std::int32_t sourceId, DispParams& p) {
    std::vector<Variant> args;
    args.reserve(p.count + 1);
    args.emplace_back(sourceId);
    for (unsigned i = 0; i < p.count; ++i) args.push_back(p.args[i]);
    callWithArgs(static_cast<View*>(host), Fn, args.data(), unsigned(args.size()), nullptr);
}

template <class View, auto Fn>
Entry on(DISPID id, std::int32_t last = kLast) {
    return {id, kFirst, last, &typedThunk<View, Fn>};
}

Entry raw(DISPID id, Map::Handler fn, std::int32_t last = kLast) { return {id, kFirst, last, fn}; }

// The unit-setting events 165-235: registrations, settings, and 179's two forms.
template <DISPID Id>
void unitSettingThunk(CBasic* view, std::int32_t sourceId, DispParams& p) {
    CBasic::OnUnitSetting(view, sourceId, Id, p);
}

template <DISPID... I>
void addUnitEntries(std::vector<Entry>& out, std::integer_sequence<DISPID, I...>) {
    auto add = [&](DISPID id, Map::Handler fn) {
        if (id == 178) return;
        const bool wide = (id >= 183 && id <= 197) || id == 215 || id == 216;
        out.push_back(raw(id, id == 179 ? &CBasic::OnEvent179 : fn, wide ? kLastWide : kLast));
    };
    (add(165 + I, &unitSettingThunk<165 + I>), ...);
}

// The entries both views have.
void addShared(std::vector<Entry>& out) {
    using B = CBasic;
    out.insert(out.end(), {
        on<B, &B::OnSetViewFlag>(114),
        on<B, &B::OnSetPageHighlightColor>(115),
        on<B, &B::OnSetPageBackColor>(116),
        on<B, &B::OnRenamePage>(117),
        on<B, &B::OnRequestChannelList>(EVENT_KUV_REQUEST_CHANNELS),
        on<B, &B::OnGetServerStatus>(EVENT_KUV_GET_MAX_QUAN_DAC),
        on<B, &B::OnGetChannelValue>(EVENT_KUV_SERVER_CURRENT_TIME),
        on<B, &B::OnReadChannelBlock>(EVENT_KUV_SERVER_GET_DATA),
        on<B, &B::OnCheckServer>(EVENT_KUV_SERVER_NUM_FILE_USED),
        on<B, &B::OnSetBoolPropertyOf>(EVENT_KUV_SET_PROPERTY_BOOL),
        on<B, &B::OnSetIntPropertyOf>(EVENT_KUV_SET_PROPERTY_LONG),
        on<B, &B::OnSetFloatPropertyOf>(EVENT_KUV_SET_PROPERTY_FLOAT),
        on<B, &B::OnSetStringPropertyOf>(EVENT_KUV_SET_PROPERTY_BSTR),
        on<B, &B::OnWriteOpcDa>(EVENT_KUV_OPC_DA_WRITE),
        on<B, &B::OnBroadcastToComponents>(EVENT_KUV_REGISTRATION),
        on<B, &B::OnGetBoolPropertyOf>(EVENT_KUV_GET_PROPERTY_BOOL),
        on<B, &B::OnGetIntPropertyOf>(EVENT_KUV_GET_PROPERTY_LONG),
        on<B, &B::OnGetFloatPropertyOf>(EVENT_KUV_GET_PROPERTY_FLOAT),
        on<B, &B::OnGetStringPropertyOf>(EVENT_KUV_GET_PROPERTY_BSTR),
        on<B, &B::OnGetProjectPath>(EVENT_KUV_GET_PROJECT_NAME),
        on<B, &B::OnInvokeComponent>(EVENT_KUV_INVOKE_COMPONENT),
        on<B, &B::OnFilterParamChanged>(155),
        on<B, &B::OnGoToPage>(EVENT_KUV_GO_TO_PAGE),
        on<B, &B::OnGetScrollPosition>(EVENT_KUV_GET_SCROLL_POSITION),
        on<B, &B::OnFormulaParamChanged>(160),
        on<B, &B::OnWatchContactFloat>(EVENT_KUV_CONTACT_VALUE_FLOAT),
        on<B, &B::OnWatchContactInt>(EVENT_KUV_CONTACT_VALUE_LONG),
        on<B, &B::OnWatchContactString>(EVENT_KUV_CONTACT_VALUE_STRING),
        raw(EVENT_KUV_CONTACT_VALUE_ARRAY, &B::OnWatchContactState),
        on<B, &B::OnGetPageOrigin>(178),
    });
    addUnitEntries(out, std::make_integer_sequence<DISPID, 235 - 165 + 1>{});
}

Map makeDesignMap() {
    using D = CKuvView2View;
    std::vector<Entry> e = {
        on<D, &D::OnBeginLink>(EVENT_KUV_CONNECTOR_LINK),
        on<D, &D::OnReleaseComponentWindow>(EVENT_KUV_GEOMETRY_CHANGED),
        on<D, &D::OnSetToolTip>(EVENT_KUV_TOOLTIP_CHANGED),
        on<D, &D::OnQueryLinkType>(EVENT_KUV_REQUEST_TYPE),
        raw(EVENT_KUV_ALLOC_SHARED_BUFFER, &D::OnAllocSharedBuffer),
        on<D, &D::OnGetNewComponentGuid>(EVENT_KUV_GET_GUID),
        on<D, &D::OnGetComponentIdentity>(EVENT_KUV_GET_COMPONENT_IDENTITY),
        raw(EVENT_KUV_ALLOC_STRING_BUFFER, &D::OnAllocIntBuffer),
        raw(EVENT_KUV_SHOW_CONSOLE, &CBasic::OnEmpty),
        raw(EVENT_KUV_HIDE_CONSOLE, &CBasic::OnEmpty),
        raw(EVENT_KUV_PRINT_CONSOLE, &CBasic::OnEmpty),
        raw(156, &CBasic::OnEmpty),
        raw(EVENT_KUV_ALLOC_QWORD_BUFFER, &D::OnAllocQwordBuffer),
    };
    addShared(e);
    return Map(std::move(e));
}

Map makeOperateMap() {
    using O = CKuvView2ViewOperate;
    std::vector<Entry> e = {
        on<O, &O::OnComponentActivated>(104),
        on<O, &O::OnSelectByWindow>(EVENT_KUV_GEOMETRY_CHANGED),
        on<O, &O::OnSetToolTip>(EVENT_KUV_TOOLTIP_CHANGED),
    };
    addShared(e);
    return Map(std::move(e));
}

} // namespace

const EventSinkMap<CBasic>& CKuvView2View::eventMap() const {
    static const Map map = makeDesignMap();
    return map;
}

const EventSinkMap<CBasic>& CKuvView2ViewOperate::eventMap() const {
    static const Map map = makeOperateMap();
    return map;
}

// ---- shared handlers ------------------------------------------------------------------------------

void CBasic::OnSetViewFlag(std::int32_t, bool flag) {
    common().SetModified(true);
    m_viewFlag = flag;
    if (CBasic* other = otherView()) {
        other->m_viewFlag = flag;
        InvalidateRect(other->hwnd());
    }
}

void CBasic::OnSetPageHighlightColor(std::int32_t, std::int32_t, std::int32_t colour) {
    common().SetModified(true);
    const std::uint32_t c = std::uint32_t(colour);
    const QColor base(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    for (CBasic* v : {static_cast<CBasic*>(this), otherView()}) {
        if (!v) continue;
        v->m_highlightPen = QColor(base.red(), base.green(), base.blue(), 0x96);
        v->m_highlightFill = QColor(base.red(), base.green(), base.blue(), 0x64);
        InvalidateRect(v->hwnd());
    }
}

void CBasic::OnSetPageBackColor(std::int32_t, std::int32_t, std::int32_t colour) {
    const std::uint32_t c = std::uint32_t(colour);
    CBasic* views[2] = {this, otherView()};
    for (CBasic* v : views)
        if (v) v->SetBackColor(c);
    CCommon& common = this->common();
    for (std::size_t i = 0; i < common.m_components.size(); ++i) {
        Control* w = GetComponentWnd(std::int32_t(i));
        if (!w) continue;
        const HWND parent = GetParent(w->hwnd());
        if ((views[0] && parent == views[0]->hwnd()) || (views[1] && parent == views[1]->hwnd()))
            PostMessage(w->hwnd(), WM_KUV_SET_COLOR, WPARAM(c), 0);
    }
}

void CBasic::OnRenamePage(std::int32_t, const QString& name) {
    common().SetModified(true);
    if (PageInfo* p = m_page.page()) p->name = name;
    PostMessage(hwnd(), WM_KUV_PAGE_TITLE, 0, 0);
}

void CBasic::OnRequestChannelList(std::int32_t, std::int32_t window) {
    if (!IsWindow(HWND(window))) return;
    if (auto* c = dynamic_cast<Control*>(windowFromHandle(HWND(window)))) m_frame.SendChannelList(common(), c);
}

void CBasic::OnGetServerStatus(std::int32_t, std::int32_t* result) {
    if (result && m_frame.flux().isWindow()) *result = m_frame.flux().GetDacOutputCount();
}

void CBasic::OnGetChannelValue(std::int32_t, std::int32_t channel, float* value) {
    if (value) *value = float(m_frame.flux().GetChannelTime(channel));
}

void CBasic::OnReadChannelBlock(std::int32_t, std::int32_t channel, std::int32_t decade, double time,
                                std::int32_t count, Address buffer) {
    CDFlux& flux = m_frame.flux();
    if (!buffer || count <= 0 || count > KUV_MAX_ARRAY) return;
    if (flux.GetChannelTime(channel) >= time) flux.GetChannelData(channel, decade, time, count, buffer.as<float>());
}

void CBasic::OnCheckServer(std::int32_t, std::int32_t value) {
    if (m_frame.flux().isWindow()) m_frame.flux().Poll(value);
}

namespace {

template <class T>
void setPropertyOf(CBasic& view, std::int32_t target, std::int32_t dispid, const T& value) {
    if (!target || !IsWindow(HWND(target))) return;
    CCommon& c = view.common();
    const std::int32_t index = c.FindComponentByHwnd(target);
    if (index == kNoComponent) return;
    ComPtr<Control> control = c.m_components[std::size_t(index)].control;
    if (!control) return;
    try {
        putProperty(control.get(), dispid, value);
    } catch (...) {
    }
}

template <class T>
void getPropertyOf(CBasic& view, std::int32_t target, std::int32_t dispid, T* out) {
    if (!out || !target || !IsWindow(HWND(target))) return;
    CCommon& c = view.common();
    const std::int32_t index = c.FindComponentByHwnd(target);
    if (index == kNoComponent) return;
    ComPtr<Control> control = c.m_components[std::size_t(index)].control;
    if (!control) return;
    try {
        Variant v;
        if (FAILED(getProperty(control.get(), dispid, &v))) return;
        if constexpr (std::is_same_v<T, bool>) *out = v.toBool();
        else if constexpr (std::is_same_v<T, std::int32_t>) *out = v.toInt();
        else if constexpr (std::is_same_v<T, float>) *out = v.toFloat();
        else *out = v.toString();
    } catch (...) {
    }
}

} // namespace

void CBasic::OnSetBoolPropertyOf(std::int32_t, std::int32_t t, std::int32_t d, bool v) { setPropertyOf(*this, t, d, v); }
void CBasic::OnSetIntPropertyOf(std::int32_t, std::int32_t t, std::int32_t d, std::int32_t v) { setPropertyOf(*this, t, d, v); }
void CBasic::OnSetFloatPropertyOf(std::int32_t, std::int32_t t, std::int32_t d, float v) { setPropertyOf(*this, t, d, v); }
void CBasic::OnSetStringPropertyOf(std::int32_t, std::int32_t t, std::int32_t d, const QString& v) {
    setPropertyOf(*this, t, d, v);
}
void CBasic::OnGetBoolPropertyOf(std::int32_t, std::int32_t t, std::int32_t d, bool* v) { getPropertyOf(*this, t, d, v); }
void CBasic::OnGetIntPropertyOf(std::int32_t, std::int32_t t, std::int32_t d, std::int32_t* v) {
    getPropertyOf(*this, t, d, v);
}
void CBasic::OnGetFloatPropertyOf(std::int32_t, std::int32_t t, std::int32_t d, float* v) { getPropertyOf(*this, t, d, v); }
void CBasic::OnGetStringPropertyOf(std::int32_t, std::int32_t t, std::int32_t d, QString* v) {
    getPropertyOf(*this, t, d, v);
}

void CBasic::OnWriteOpcDa(std::int32_t, const Variant& value, std::uint8_t quality, const QString& servers,
                          const QString& tags, const QString& hosts) {
    if (!m_frame.hwnd()) return;
    // The pin passes its value by reference: the item keeps a copy.
    const Variant v = value.deref();
    // Cut as the collection cuts: only an empty last piece after a final ";" goes.
    const QStringList a = SplitOpcNames(servers);
    const QStringList b = SplitOpcNames(tags);
    const QStringList c = SplitOpcNames(hosts);
    const int n = std::max({a.size(), b.size(), c.size()});
    for (int i = 0; i < n; ++i)
        WriteOpcDaValue(m_frame.opcHosts(), v, quality, OpcNamePiece(a, i, n), OpcNamePiece(b, i, n),
                        OpcNamePiece(c, i, n));
}

void CBasic::OnBroadcastToComponents(std::int32_t sourceId, const QString&, std::int32_t value, std::int32_t*) {
    // Only the login point speaks for the logged-in user.
    CCommon& c = common();
    const std::int32_t self = indexOf(sourceId);
    Control* sender = GetComponentWnd(self);
    auto refuse = [&] {
        const QString who = sender ? c.m_components[std::size_t(self)].progId + QStringLiteral(" (") +
                                         c.m_components[std::size_t(self)].caption + QLatin1Char(')')
                                   : QStringLiteral("#%1").arg(sourceId);
        m_frame.AddLogMessage(2, CMainFrame::kLogCode, LoadTranslatedString(IDS_COMPONENT) + QLatin1Char(' ') + who +
                                                           QStringLiteral(": ") + LoadTranslatedString(IDS_REGISTRATION_REFUSED));
    };
    if (!sender || c.m_components[std::size_t(self)].progId.compare(QLatin1String(kLoginProgId), Qt::CaseInsensitive))
        return refuse();
    CLSID clsid, login;
    QString progId;
    if (FAILED(sender->GetClassID(&clsid)) || FAILED(CLSIDFromProgID(QLatin1String(kLoginProgId), &login)) ||
        clsid != login)
        return refuse();
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        ComPtr<Control> w = c.m_components[i].control;
        if (!IsLiveWindow(w.get())) continue;
        Variant q;
        if (SUCCEEDED(getProperty(w.get(), DISPID_KUV_QUEUE, &q)) && i < c.m_components.size())
            c.m_components[i].loadOrder = q.toInt();
        SendMessage(w->hwnd(), WM_KUV_USER_LOGGED_IN, WPARAM(std::uint32_t(value)), 0);
    }
}

void CBasic::OnGetProjectPath(std::int32_t, QString* path) {
    if (path && m_frame.hwnd()) *path = common().m_projectPath;
}

void CBasic::OnInvokeComponent(std::int32_t, std::int32_t window, std::int32_t code, float value, const QString& text) {
    Control* c = controlOfWindow(window);
    if (!c) return;
    try {
        callMethod(c, DISPID_KUV_ONCHANGEGENPARAM, nullptr, code, value, text);
    } catch (...) {
    }
}

void CBasic::OnFilterParamChanged(std::int32_t, std::int32_t identifier, std::int32_t field, float x,
                                  const QString& t) {
    m_frame.units().OnFilterParamChanged(identifier, field, x, t);
}

void CBasic::OnFormulaParamChanged(std::int32_t, std::int32_t identifier, std::int32_t field, float x,
                                   const QString& t) {
    m_frame.units().OnFormulaParamChanged(identifier, field, x, t);
}

void CBasic::OnGoToPage(std::int32_t, const QString& name) {
    for (const PageInfo& p : std::vector<PageInfo>(common().m_pages))
        if (p.name == name && IsWindow(p.frame)) m_frame.ActivatePage(p.frame);
}

void CBasic::OnGetScrollPosition(std::int32_t, std::int32_t* vertical, std::int32_t* horizontal) {
    if (vertical) *vertical = m_scroll.y();
    if (horizontal) *horizontal = m_scroll.x();
}

void CBasic::OnGetPageOrigin(std::int32_t, std::int32_t* x, std::int32_t* y) {
    if (x) *x = m_origin.x();
    if (y) *y = m_origin.y();
}

namespace {

// The contact records a watch value goes to: the design twin's first (an operator
// record learns no contacts of its own), then the firing record's.
template <class F>
void watchUpdate(CBasic& view, std::int32_t sourceId, std::int32_t contact, F&& store) {
    CCommon& c = view.common();
    const std::int32_t index = sourceId - KUV_FIRST_COMPONENT_ID;
    if (!c.isValidIndex(index) || contact < 1) return;
    if (c.m_components[std::size_t(index)].isOperatorView) {
        const std::int32_t twin = c.FindTwinComponent(index);
        if (twin >= 0 && std::size_t(contact) <= c.m_components[std::size_t(twin)].contacts.size()) {
            store(c.m_components[std::size_t(twin)].contacts[std::size_t(contact) - 1]);
            view.frame().OnWatchValue(twin);
        }
    }
    ComponentInfo& r = c.m_components[std::size_t(index)];
    if (std::size_t(contact) > r.contacts.size()) return;
    store(r.contacts[std::size_t(contact) - 1]);
    view.frame().OnWatchValue(index);
}

} // namespace

void CBasic::OnWatchContactFloat(std::int32_t sourceId, std::int32_t, std::int32_t contact, float value) {
    watchUpdate(*this, sourceId, contact, [&](ContactInfo& ci) {
        ci.floatValue = value;
        if (ci.valueKind == ARRAY_FLOAT) ci.valueKind = VALUE_FLOAT;
    });
}

void CBasic::OnWatchContactInt(std::int32_t sourceId, std::int32_t, std::int32_t contact, std::int32_t value) {
    watchUpdate(*this, sourceId, contact, [&](ContactInfo& ci) {
        ci.longValue = value;
        if (ci.valueKind == ARRAY_FLOAT) ci.valueKind = VALUE_LONG;
    });
}

void CBasic::OnWatchContactString(std::int32_t sourceId, std::int32_t, std::int32_t contact, const QString& value) {
    watchUpdate(*this, sourceId, contact, [&](ContactInfo& ci) {
        ci.textValue = value;
        ci.valueKind = 4;
    });
}

void CBasic::OnWatchContactState(CBasic* view, std::int32_t sourceId, DispParams& p) {
    // (parent window, contact, count, the array's address): the values are copied now,
    // the address is not kept.
    if (p.count < 3) return;
    const std::int32_t contact = p.args[1].toInt();
    const std::int32_t count = std::clamp(p.args[2].toInt(), 0, KUV_MAX_ARRAY);
    std::vector<float> copy;
    if (p.count >= 4 && (p.args[3].vt() == VT_INT_PTR || p.args[3].vt() == VT_UINT_PTR) && p.args[3].intPtr()) {
        const float* data = reinterpret_cast<const float*>(p.args[3].intPtr());
        copy.assign(data, data + count);
    }
    const std::int32_t index = sourceId - KUV_FIRST_COMPONENT_ID;
    // The copy is in place before the watch pane hears of the new values.
    if (view->common().isValidIndex(index)) view->frame().m_watchArrays[{index, contact}] = std::move(copy);
    watchUpdate(*view, sourceId, contact, [&](ContactInfo& ci) {
        ci.longValue = count;
        // A contact of any type now carries a float array.
        if (ci.type == OUT_ALL || ci.type == IN_ALL) ci.valueKind = ARRAY_FLOAT;
    });
}

void CBasic::OnUnitSetting(CBasic* view, std::int32_t, DISPID event, DispParams& p) {
    if (p.count < 2) return;
    CDeviceUnits& units = view->frame().units();
    const int program = CDeviceUnits::RegistrationProgram(event);
    if (program >= 0) {
        units.Register(CDeviceUnits::Program(program), p.args[0].toInt(), p.args[1].toInt());
        return;
    }
    // The front-ends fire (own window, record index, value); the short form (record index, value) is kept.
    const unsigned first = p.count >= 3 ? 1 : 0;
    const Variant& value = p.args[first + 1].isByRef() ? p.args[first + 1].deref() : p.args[first + 1];
    units.OnSettingEvent(event, p.args[first].toInt(), value, first == 1 ? p.args[0].toInt() : 0);
}

void CBasic::OnEvent179(CBasic* view, std::int32_t sourceId, DispParams& p) {
    CMainFrame& frame = view->frame();
    if (p.count == 2) {
        // The registration form (window, instance).
        frame.units().Register(CDeviceUnits::Synchronization, p.args[0].toInt(), p.args[1].toInt());
        return;
    }
    (void)sourceId;
    if (p.count < 6 || !frame.hwnd()) return;
    // The OPC UA write: (value, quality, endpoint, namespace index, node type, node).
    if (IOpcUaWorker* worker = frame.opcUaWorker()) {
        const QString endpoint = p.args[2].toString();
        const OpcUaNodeRecord node(endpoint, p.args[5].toString(), p.args[4].toInt(), p.args[3].toInt());
        worker->write(endpoint, node, p.args[0].isByRef() ? p.args[0].deref() : p.args[0],
                      std::uint8_t(p.args[1].toInt()));
    }
}

// ---- design view ----------------------------------------------------------------------------------------

void CKuvView2View::OnBeginLink(std::int32_t, std::int32_t identifier, std::int32_t x, std::int32_t y,
                                std::int32_t number, std::int32_t type, std::int32_t, std::int32_t) {
    CCommon& c = common();
    const std::int32_t index = c.FindComponentByHwnd(identifier);
    if (index == kNoComponent) return;
    if (c.BeginLink(index, number) < 0) return;
    if (c.m_currentLink >= 0 && std::size_t(c.m_currentLink) < c.m_links.size()) {
        LinkInfo& link = c.m_links[std::size_t(c.m_currentLink)];
        link.startX = float(x);
        link.startY = float(y);
        link.drawing = true;
    }
    c.m_firstContactType = type;
    c.m_bLinkDrawing = true;
}

void CKuvView2View::OnReleaseComponentWindow(std::int32_t, std::int32_t identifier, std::int32_t, std::int32_t,
                                             std::int32_t, std::int32_t) {
    if (identifier > 0) m_currentIdentifier = identifier;
}

void CKuvView2View::OnSetToolTip(std::int32_t sourceId, const QString& text) {
    CCommon& c = common();
    const std::int32_t index = indexOf(sourceId);
    const std::int32_t twin = c.FindTwinComponent(index);
    Control* t = GetComponentWnd(twin);
    if (!t) return;
    Variant current;
    if (SUCCEEDED(getProperty(t, DISPID_KUV_TOOLTIP, &current)) && current.toString() == text) return;
    putProperty(t, DISPID_KUV_TOOLTIP, text);
}

void CKuvView2View::OnQueryLinkType(std::int32_t, std::int32_t* type) {
    if (type) *type = linkType();
}

void CKuvView2View::OnGetNewComponentGuid(std::int32_t, std::int32_t, QString* guid) {
    const CCommon& c = common();
    if (guid && !c.m_components.empty()) *guid = c.m_components.back().guid.toString();
}

void CKuvView2View::OnGetComponentIdentity(std::int32_t, std::int32_t window, QString* caption, QString* progId) {
    const CCommon& c = common();
    const std::int32_t index = c.FindComponentByHwnd(window);
    if (index == kNoComponent) return;
    const ComponentInfo& r = c.m_components[std::size_t(index)];
    if (caption) *caption = r.caption;
    if (progId) *progId = r.progId;
}

namespace {

std::int32_t* longOut(const Variant& v) { return v.vt() == (VT_BYREF | VT_I4) ? v.ref<std::int32_t>() : nullptr; }

void writeAddress(const Variant& v, const void* p) {
    if (v.vt() == (VT_BYREF | VT_INT_PTR) || v.vt() == (VT_BYREF | VT_UINT_PTR) || v.vt() == (VT_BYREF | VT_VARIANT))
        v.assignThroughRef(Variant::fromPointer(p));
    else if (v.vt() == (VT_BYREF | VT_I8)) *v.ref<std::int64_t>() = std::int64_t(std::intptr_t(p));
}

} // namespace

void CKuvView2View::OnAllocSharedBuffer(CBasic* view, std::int32_t sourceId, DispParams& p) {
    // (long, long, long, long* index, address* address): a zero-filled block of 2000000 bytes.
    if (p.count < 5) return;
    auto* self = static_cast<CKuvView2View*>(view);
    Buffer b;
    b.owner = sourceId;
    b.first = p.args[0].toInt();
    b.third = p.args[2].toInt();
    b.bytes.reset(new std::uint8_t[kSharedBufferBytes]());
    b.size = kSharedBufferBytes;
    const void* address = b.bytes.get();
    self->m_buffers.push_back(std::move(b));
    if (std::int32_t* index = longOut(p.args[3])) *index = std::int32_t(self->m_buffers.size() - 1);
    else p.args[3].assignThroughRef(Variant(std::int32_t(self->m_buffers.size() - 1)));
    writeAddress(p.args[4], address);
}

void CKuvView2View::OnAllocIntBuffer(CBasic* view, std::int32_t sourceId, DispParams& p) {
    // (long, long, count, long* index, address*) or with one more long before the count:
    // an array of count strings (at most the array limit).
    if (p.count < 5) return;
    auto* self = static_cast<CKuvView2View*>(view);
    const unsigned c = p.count >= 6 ? 3 : 2;
    const std::int32_t count = std::clamp(p.args[c].toInt(), 0, KUV_MAX_ARRAY);
    Buffer b;
    b.owner = sourceId;
    b.first = p.args[0].toInt();
    b.strings.reset(new QString[std::size_t(count) + 1]);
    b.size = std::size_t(count);
    const void* address = b.strings.get();
    self->m_buffers.push_back(std::move(b));
    const std::int32_t index = std::int32_t(self->m_buffers.size() - 1);
    if (std::int32_t* out = longOut(p.args[c + 1])) *out = index;
    else p.args[c + 1].assignThroughRef(Variant(index));
    writeAddress(p.args[c + 2], address);
}

void CKuvView2View::OnAllocQwordBuffer(CBasic* view, std::int32_t sourceId, DispParams& p) {
    // (long, long, boolean, count, long* index, 64-bit* address): count 8-byte elements.
    if (p.count < 6) return;
    auto* self = static_cast<CKuvView2View*>(view);
    const std::int32_t count = std::clamp(p.args[3].toInt(), 0, KUV_MAX_ARRAY);
    Buffer b;
    b.owner = sourceId;
    b.first = p.args[0].toInt();
    b.bytes.reset(new std::uint8_t[std::size_t(count) * 8 + 8]());
    b.size = std::size_t(count) * 8;
    const void* address = b.bytes.get();
    self->m_buffers.push_back(std::move(b));
    const std::int32_t index = std::int32_t(self->m_buffers.size() - 1);
    if (std::int32_t* out = longOut(p.args[4])) *out = index;
    else p.args[4].assignThroughRef(Variant(index));
    writeAddress(p.args[5], address);
}

// ---- operator view -------------------------------------------------------------------------------------

void CKuvView2ViewOperate::OnComponentActivated(std::int32_t sourceId, std::int32_t) {
    CCommon& c = common();
    if (!GetComponentWnd(indexOf(sourceId)) || c.m_selection.empty()) return;
    PostMessage(c.m_mainFrame, WM_KUV_SELECTION_CHANGED, c.m_selection.front(), 0);
}

void CKuvView2ViewOperate::OnSelectByWindow(std::int32_t, std::int32_t identifier, std::int32_t x, std::int32_t y,
                                            std::int32_t width, std::int32_t height) {
    CCommon& c = common();
    const std::int32_t index = c.FindComponentByHwnd(identifier);
    Control* w = GetComponentWnd(index);
    if (!w) return;
    c.ClearSelection();
    ComponentInfo& r = c.m_components[std::size_t(index)];
    r.main = {x, y, x + width, y + height};
    MoveWindow(w->hwnd(), x - m_scroll.x(), y - m_scroll.y(), width, height, true);
    const PageInfo* page = m_page.page();
    c.UpdateComponent(index, hwnd(), page ? std::int32_t(page->backColor) : -1);
    c.m_selection.push_back(std::uint32_t(index));
    c.m_components[std::size_t(index)].selected = true;
    InvalidateRect(hwnd());
}

void CKuvView2ViewOperate::OnSetToolTip(std::int32_t sourceId, const QString& text) {
    CCommon& c = common();
    const std::int32_t index = indexOf(sourceId);
    Control* w = GetComponentWnd(index);
    if (!w) return;
    if (c.m_components[std::size_t(index)].isOperatorView) AddToolTip(w->hwnd(), text);
    Control* t = GetComponentWnd(c.FindTwinComponent(index));
    if (!t) return;
    Variant current;
    if (SUCCEEDED(getProperty(t, DISPID_KUV_TOOLTIP, &current)) && current.toString() == text) return;
    putProperty(t, DISPID_KUV_TOOLTIP, text);
}

} // namespace kuv
