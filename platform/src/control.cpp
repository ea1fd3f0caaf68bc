#include <kuv/control.h>
#include <kuv/registry.h>

#include <atomic>

namespace kuv {

namespace {
// The control constructed last (by any thread), cleared as it goes: the object a class
// factory has just made is most often that one, and then needs no dynamic cast.
std::atomic<Control*> g_lastMade{nullptr};
} // namespace

Control::Control() {
    makeFaceOnDemand();
    g_lastMade.store(this, std::memory_order_relaxed);
}

Control::~Control() {
    Control* me = this;
    g_lastMade.compare_exchange_strong(me, nullptr, std::memory_order_relaxed);
    // Normally gone already (destroy()); a control deleted directly still takes its window down.
    if (hwnd()) Window::destroy();
}

bool Control::createControl(HWND parent, const QRect& rect, DWORD style, int id) {
    m_controlId = id;
    return create(parent, rect, style, id);
}

HRESULT Control::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    if (offWindowThread()) {
        HWND h = hwnd();
        HRESULT hr = RPC_E_DISCONNECTED;
        if (!runOnWindowThread(h, [&] { hr = Dispatchable::Invoke(id, flags, params, result, excep); }))
            return RPC_E_DISCONNECTED;
        return hr;
    }
    return Dispatchable::Invoke(id, flags, params, result, excep);
}

void Control::deliverEvent(DISPID id, DispParams& params) {
    if (offWindowThread()) {
        runOnWindowThread(hwnd(), [&] { Dispatchable::deliverEvent(id, params); });
        return;
    }
    Dispatchable::deliverEvent(id, params);
}

void Control::destroy() noexcept {
    if (HWND h = hwnd()) {
        if (GetWindowThreadId(h) == GetCurrentThreadId()) Window::destroy();
        else runOnWindowThread(h, [this] { Window::destroy(); });
    }
    delete this;
}

HRESULT CreateControl(const CLSID& clsid, DWORD style, const QRect& rect, HWND parent, int id, IEventSink* sink,
                      ComPtr<Control>* out, QString* error) {
    if (!out) return E_POINTER;
    ComPtr<IDispatch> obj;
    HRESULT hr = CoCreateInstance(clsid, &obj, error);
    if (FAILED(hr)) return hr;
    // The same subobject: obj is that control (a destroyed one is no longer named there).
    Control* made = g_lastMade.load(std::memory_order_relaxed);
    ComPtr<Control> c = made && static_cast<IDispatch*>(made) == obj.get() ? ComPtr<Control>(made)
                                                                           : queryInterface<Control>(obj);
    if (!c) {
        if (error) *error = QStringLiteral("class %1 is not a control").arg(clsid.toString());
        return E_NOINTERFACE;
    }
    c->Advise(sink, id);
    if (!c->createControl(parent, rect, style, id)) {
        c->Advise(nullptr, 0);
        if (error) *error = QStringLiteral("class %1: creating the control window failed").arg(clsid.toString());
        return E_FAIL;
    }
    *out = c;
    return S_OK;
}

HRESULT CreateControl(const QString& progIdOrClsid, DWORD style, const QRect& rect, HWND parent, int id,
                      IEventSink* sink, ComPtr<Control>* out, QString* error) {
    CLSID clsid;
    HRESULT hr = CLSIDFromText(progIdOrClsid, &clsid);
    if (FAILED(hr)) {
        if (error) *error = QStringLiteral("%1 is not a registered class").arg(progIdOrClsid);
        return hr == CO_E_CLASSSTRING ? REGDB_E_CLASSNOTREG : hr;
    }
    return CreateControl(clsid, style, rect, parent, id, sink, out, error);
}

} // namespace kuv
