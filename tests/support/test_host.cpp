#include "test_host.h"

#include "test_paths.h"

#include <ComponentModule.h>
#include <CurveboardCtrl.h>
#include <KuvPathCtrl.h>
#include <LevelSliderCtrl.h>
#include <HuebarCtrl.h>
#include <MeasurePrograms.h>
#include <StackviewCtrl.h>
#include <TendlineCtrl.h>
#include <PolarCtrl.h>
#include <SonoviewCtrl.h>
#include <TracefieldCtrl.h>
#include <kuv/module.h>

#include <gtest/gtest.h>

#include <algorithm>

// The test program is a module of its own: it serves the probe.
KUV_MODULE_DEFINITION() {
    // Built on the first call and shared from then on, so callers can keep the reference for the
    // life of the process.
    static const kuv::ModuleDefinition def = [] {
        kuv::ModuleDefinition d;
        d.name = QStringLiteral("KuvTestHost");
        d.libid = kuv::Guid::parse(QStringLiteral("{3B7C1E20-5A44-4F0B-8C2D-6E1F00A1B001}"));
        return d;
    }();
    return def;
}

namespace kuv::test {

// Loads the module, then registers its classes. The ASSERT macros leave just this function when a
// step fails; a test that must stop there has to check HasFatalFailure after the call.
void registerComponentModule(const QString& name) {
    const QString path = componentModule(name);
    std::shared_ptr<Module> m;
    QString error;
    HRESULT hr = Module::load(path, &m, &error);
    ASSERT_EQ(hr, S_OK) << error.toStdString();
    hr = m->registerServer();
    ASSERT_EQ(hr, S_OK) << name.toStdString() << ": " << lastModuleError().toStdString();
    // A stand-in class of the test program served under one of the module's ProgIDs
    // would be made in its place: the module registered here serves its ProgIDs.
    if (!m->definition) return;
    // A ProgID that resolves to the module's own class id is left alone. One that resolves to a
    // different id has that other class object revoked, and a ProgID that does not resolve is
    // skipped.
    for (const ClassDefinition& cls : m->definition().classes) {
        CLSID served;
        if (SUCCEEDED(CLSIDFromProgID(cls.progId, &served)) && served != cls.clsid) CoRevokeClassObject(served);
    }
}

// ---- probe -------------------------------------------------------------------------------------

const DispatchTable& Probe::staticDispatchTable() {
    // The probe adds no entries of its own; its table rests on that of CKuvBasicOle, and the
    // overrides below take the calls.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DProbe"), {});
    return t;
}

// Gives the probe eight contacts in output/input pairs: signal, bool, string and all. A failed
// OnCreate returns -1 before a contact is added.
int Probe::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Зонд")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Зонд"));
    const std::int32_t types[] = {OUT_SIGNAL, IN_SIGNAL, OUT_BOOL, IN_BOOL, OUT_STRING, IN_STRING, OUT_ALL, IN_ALL};
    const std::int32_t kinds[] = {VALUE_FLOAT, VALUE_FLOAT, VALUE_LONG, VALUE_LONG, VALUE_TEXT, VALUE_TEXT, VALUE_LONG, VALUE_LONG};
    // Odd numbers are outputs at x = 1, even ones inputs at x = 0, and n / 9 keeps the heights
    // apart and off the edges. Contact 3, for example, is К3 at (1, 0.33) with types[2] = OUT_BOOL
    // and a VALUE_LONG value.
    for (std::int32_t n = 1; n <= 8; ++n) {
        const bool out = n % 2 == 1;
        AddContact(n, QStringLiteral("К%1").arg(n), QString(), out ? 1.0f : 0.0f, float(n) / 9.0f,
                   out ? CONTACT_OUTPUT : CONTACT_INPUT, types[n - 1], kinds[n - 1], true, false, false);
    }
    return 0;
}

namespace {
// What every value a probe receives records: the member, the sender, the contact, the text.
Received heard(DISPID member, std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString) {
    Received r;
    r.member = member;
    r.source = HWND(sourceWnd);
    r.pin = pinNum;
    r.text = helpString;
    return r;
}
} // namespace

std::int32_t Probe::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                std::int32_t parametr, std::int32_t parametrType) {
    Received r = heard(DISPID_KUV_REFRESHDATA, sourceWnd, pinNum, helpString);
    // The word is kept as it came, together with its type code; asFloat or a similar reading is
    // left to the test.
    r.value = parametr;
    r.type = parametrType;
    received.push_back(r);
    // The callback gets the local r and not the element in received, so it stays valid if the
    // callback makes further values arrive and the vector grows. It runs before the base class
    // handles the value.
    if (onValue) onValue(r);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t Probe::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                 Address data, std::int32_t count, std::int32_t kind) {
    Received r = heard(DISPID_KUV_REFRESHDATA2, sourceWnd, pinNum, helpString);
    // For arrays, value holds the count as sent and type holds the kind of array.
    r.value = count;
    r.type = kind;
    r.address = data;
    // Elements are copied during the call, so a test can look at them after the sender has reused
    // its buffer. A null address or a count of zero or less is still recorded, with both vectors
    // empty.
    if (kind == ARRAY_FLOAT && data && count > 0) r.floats.assign(data.as<float>(), data.as<float>() + count);
    if (kind == ARRAY_STRING && data && count > 0)
        r.strings.assign(data.as<QString>(), data.as<QString>() + std::min(count, KUV_MAX_ARRAY));
    received.push_back(r);
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

std::int32_t Probe::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                 double value, std::int32_t type) {
    Received r = heard(DISPID_KUV_REFRESHDATA5, sourceWnd, pinNum, helpString);
    r.dvalue = value;
    r.type = type;
    received.push_back(r);
    // Unlike the other Refresh members, a double ends here: it is recorded in dvalue and not
    // handed to the base class.
    return 0;
}

std::int32_t Probe::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                 Address record) {
    Received r = heard(DISPID_KUV_REFRESHDATAU, sourceWnd, pinNum, helpString);
    if (record) {
        // The record is copied by value, but its text is reached through a pointer. That text is
        // copied into r.text, in place of helpString, so tests should read it there once the call
        // is over. A null record is logged with r.record as Received sets it up.
        r.record = *record.as<ValueRecord>();
        if (const QString* t = r.record.textPointer()) r.text = *t;
    }
    received.push_back(r);
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t Probe::GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact, std::int32_t ownContact) {
    // Noted before the base class answers, so a pull counts even if it yields nothing.
    pullsAnswered.push_back(ownContact);
    return CKuvBasicOle::GetUncertainData(requesterWnd, requesterContact, ownContact);
}

// Searches from the newest value back; a negative pin matches any contact. With values on pins 2,
// 4, 2, last(4) gives the second and last(-1) the third. The pointer goes into received, so the
// next value to arrive may invalidate it.
const Received* Probe::last(std::int32_t pin) const {
    for (auto it = received.rbegin(); it != received.rend(); ++it)
        if (pin < 0 || it->pin == pin) return &*it;
    return nullptr;
}

// ---- host ------------------------------------------------------------------------------------------

struct TestHost::Page {
    // Parent of the two views below. Members are destroyed in reverse order, so the views go
    // before the frame they sit in.
    Window frame;
    Window design;
    Window operate;
    QString name;
    // Plain stored numbers, handed to a component that asks with EVENT_KUV_GET_SCROLL_POSITION; no
    // window is scrolled.
    std::int32_t scrollVertical = 0, scrollHorizontal = 0;
};

// The main frame records what it gets; a WM_CLOSE destroys nothing.
class TestHost::MainFrame : public Window {
public:
    std::vector<Msg> messages;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // WM_USER (0x400) and above covers the messages private to the program. Ordinary window
        // traffic such as WM_PAINT (0x0F) passes on unrecorded, which keeps the log short.
        if (msg >= WM_USER || msg == WM_CLOSE || msg == WM_COMMAND) messages.push_back(Msg{hwnd(), msg, w, l, 0});
        if (msg == WM_CLOSE) return 0;
        return Window::windowProc(msg, w, l);
    }
};

// Null when the control is not a CKuvBasicOle, or when it has been destroyed.
CKuvBasicOle* TestHost::Component::base() const { return dynamic_cast<CKuvBasicOle*>(control.get()); }

TestHost::TestHost() {
    // The classes have to be registered before a test asks for them by ProgID.
    unit::registerClasses();
    tracefield::registerTracefieldControl();
    unit::registerMeasurePrograms(unit::UnitService::instance());
    path::registerClasses();
    curveboard::registerCurveboardControl();
    stackview::registerStackviewControl();
    tendline::registerTendlineControl();
    sonoview::registerSonoviewControl();
    huebar::registerHuebarControl();
    polar::registerPolarControl();
    levelslider::registerLevelSliderControl();
    // The windows are made from the outside in, because each one needs its parent's handle: main
    // frame, client, then the first page, which addPage hangs into the client.
    m_mainFrame = std::make_unique<MainFrame>();
    m_mainFrame->create(0, QRect(0, 0, 800, 600), WS_VISIBLE, 0, QStringLiteral("main frame"));
    m_client = std::make_unique<Window>();
    m_client->create(m_mainFrame->hwnd(), QRect(0, 0, 800, 600), WS_CHILD | WS_VISIBLE, 0xE900);
    addPage();
    // Its handle is the source window that the send methods name, so a block sees a real window as
    // the sender and not window 0.
    m_source = std::make_unique<Window>();
    m_source->create(0, QRect(), 0, 0, QStringLiteral("host source"), true);
    startDataServer();
}

// Events are cut off first, since OnEvent walks the components list that is about to be emptied.
// Then the controls go, and after them the windows around them, from the inside out. The buffers
// lent to components are members and so outlive this body.
TestHost::~TestHost() {
    m_flux.reset();
    for (auto& c : components) {
        if (c->control) c->control->Advise(nullptr, 0);
    }
    components.clear();
    m_pages.clear();
    m_client.reset();
    m_mainFrame.reset();
}

int TestHost::addPage() {
    auto p = std::make_unique<Page>();
    // The name uses the size before the page is added, so the first page is "page 0" and its name
    // agrees with the returned index.
    p->name = QStringLiteral("page %1").arg(m_pages.size());
    p->frame.create(m_client->hwnd(), QRect(0, 0, 800, 600), WS_CHILD | WS_VISIBLE, 0, p->name);
    p->design.create(p->frame.hwnd(), QRect(0, 0, 800, 600), WS_CHILD | WS_VISIBLE, 1);
    p->operate.create(p->frame.hwnd(), QRect(0, 0, 800, 600), WS_CHILD | WS_VISIBLE, 2);
    m_pages.push_back(std::move(p));
    return int(m_pages.size()) - 1;
}

HWND TestHost::view(int page, bool operate) const {
    // A negative page becomes a huge index in the cast, so at() throws for it just as for one past
    // the end.
    const Page& p = *m_pages.at(std::size_t(page));
    return operate ? p.operate.hwnd() : p.design.hwnd();
}

HWND TestHost::pageFrame(int page) const { return m_pages.at(std::size_t(page))->frame.hwnd(); }
HWND TestHost::frameClient() const { return m_client->hwnd(); }
HWND TestHost::mainFrame() const { return m_mainFrame->hwnd(); }
std::vector<Msg> TestHost::mainFrameMessages() const { return m_mainFrame->messages; }

// Changes the name that EVENT_KUV_GO_TO_PAGE compares with; the caption of the frame window stays
// as it was created.
void TestHost::setPageName(int page, const QString& name) { m_pages.at(std::size_t(page))->name = name; }
QString TestHost::pageName(int page) const { return m_pages.at(std::size_t(page))->name; }

// Takes the first child of the client that is the frame of a page, which relies on GetChildWindows
// listing the front window first. Gives -1 when no child is a page frame.
int TestHost::topPage() const {
    const std::vector<HWND> frames = GetChildWindows(m_client->hwnd());
    for (HWND f : frames)
        for (std::size_t i = 0; i < m_pages.size(); ++i)
            if (m_pages[i]->frame.hwnd() == f) return int(i);
    return -1;
}

void TestHost::setScrollPosition(int page, std::int32_t vertical, std::int32_t horizontal) {
    Page& p = *m_pages.at(std::size_t(page));
    p.scrollVertical = vertical;
    p.scrollHorizontal = horizontal;
}

HRESULT TestHost::tryCreate(const QString& progId, bool operate, int page, QRect rect, Component** out,
                            QString* error) {
    auto c = std::make_unique<Component>();
    c->id = m_nextId++;
    c->page = page;
    c->operate = operate;
    c->progId = progId;
    // The component must know its view while it is created (defineView).
    components.push_back(std::move(c));
    // The entry lives on the heap, so this reference and the pointer given out stay valid while
    // the vector grows.
    Component& comp = *components.back();
    // Events fired during creation are matched by comp.id, because comp.wnd is still unset and
    // find cannot yet reach the component by its handle.
    HRESULT hr = CreateControl(progId, WS_CHILD | WS_VISIBLE, QRect(0, 0, 0, 0), view(page, operate), comp.id, this,
                               &comp.control, error);
    if (FAILED(hr)) {
        // The half-made entry is taken out again. Its id is not reused, as m_nextId has already
        // moved on.
        components.pop_back();
        return hr;
    }
    comp.wnd = comp.control->hwnd();
    EnableWindow(comp.wnd, false);
    if (operate) SendMessage(comp.wnd, WM_KUV_SET_COLOR, 0xEFEFEF, 0);
    Variant w, h;
    getProperty(comp.dispatch(), DISPID_KUV_COMPWIDTH, &w);
    getProperty(comp.dispatch(), DISPID_KUV_COMPHEIGHT, &h);
    // A positive size from the component wins over the rectangle of the caller. If it reports 62
    // by 0 and rect is 100 by 40, the result is 62 by 40. The window is moved just in the operate
    // view; in the design view the position goes in through the properties alone.
    int cw = w.toInt() > 0 ? w.toInt() : rect.width();
    int ch = h.toInt() > 0 ? h.toInt() : rect.height();
    if (operate) MoveWindow(comp.wnd, rect.x(), rect.y(), cw, ch, true);
    putProperty(comp.dispatch(), DISPID_KUV_LEFTX, std::int32_t(rect.x()));
    putProperty(comp.dispatch(), DISPID_KUV_LEFTY, std::int32_t(rect.y()));
    // The component learns its identity before it is asked for its contacts, since tests look up
    // the announced contacts under this window handle.
    putProperty(comp.dispatch(), DISPID_KUV_UNIQUEIDENT, std::int32_t(comp.wnd));
    SendMessage(comp.wnd, WM_KUV_GET_CONTACTS, 0, 1);
    if (out) *out = &comp;
    return S_OK;
}

// As tryCreate, but a failure is reported with the error text and then thrown, so that the caller
// can use the reference without a check.
TestHost::Component& TestHost::create(const QString& progId, bool operate, int page, QRect rect) {
    Component* c = nullptr;
    QString error;
    HRESULT hr = tryCreate(progId, operate, page, rect, &c, &error);
    EXPECT_EQ(hr, S_OK) << progId.toStdString() << ": " << error.toStdString();
    if (!c) throw std::runtime_error("component not created");
    return *c;
}

Probe& TestHost::createProbe(bool operate, int page, Component** component) {
    return createLocal<Probe>(QStringLiteral("Kuv.TestProbe.1"), operate, page, component);
}

// Places an object the test program made itself, following the steps of tryCreate but at a fixed
// size of 62 by 52 and without moving or colouring it.
void TestHost::adopt(ComPtr<CKuvBasicOle> object, const QString& progId, bool operate, int page,
                     Component** component) {
    auto c = std::make_unique<Component>();
    c->id = m_nextId++;
    c->page = page;
    c->operate = operate;
    c->progId = progId;
    object->OnResetState();
    // Connected before the window exists, so that events fired during createControl arrive with
    // this id. The entry pushed next lets OnEvent find the view it belongs to.
    object->Advise(this, c->id);
    components.push_back(std::move(c));
    Component& comp = *components.back();
    EXPECT_TRUE(object->createControl(view(page, operate), QRect(0, 0, 62, 52), WS_CHILD | WS_VISIBLE, comp.id));
    comp.control = object;
    comp.wnd = object->hwnd();
    putProperty(comp.dispatch(), DISPID_KUV_UNIQUEIDENT, std::int32_t(comp.wnd));
    SendMessage(comp.wnd, WM_KUV_GET_CONTACTS, 0, 1);
    if (component) *component = &comp;
}

// A destroyed component stays in the list with its old handle, so a hit does not prove that the
// control is alive; callers test control, and IsWindow where they go on to use the window.
TestHost::Component* TestHost::find(HWND wnd) {
    for (auto& c : components)
        if (c->wnd == wnd) return c.get();
    return nullptr;
}

TestHost::Component& TestHost::componentOf(const Probe& p) {
    for (auto& c : components)
        if (c->control.get() == static_cast<const Control*>(&p)) return *c;
    throw std::runtime_error("not a component of this host");
}

// Disconnects first, so that events fired during the teardown do not reach the log. The entry is
// kept with control empty, which leaves references to the Component valid and makes a second call
// do nothing.
void TestHost::destroy(Component& c) {
    if (c.control) {
        c.control->Advise(nullptr, 0);
        DestroyWindow(c.wnd);
        c.control.reset();
    }
}

// Both ends have to be told, and each hears its own window and contact first. Linking contact 1 of
// a to contact 2 of b sends a the order (a, 1, b, 2) and b the order (b, 2, a, 1).
void TestHost::link(const Component& a, std::int32_t contactA, const Component& b, std::int32_t contactB) {
    Variant r;
    callMethod(a.dispatch(), DISPID_KUV_CONNECTIONINFO, &r, std::int32_t(a.wnd), contactA, std::int32_t(b.wnd), contactB);
    callMethod(b.dispatch(), DISPID_KUV_CONNECTIONINFO, &r, std::int32_t(b.wnd), contactB, std::int32_t(a.wnd), contactA);
}

// Each side gets the partner's window and its own contact number; the contact at the far end is
// not sent.
void TestHost::unlink(const Component& a, std::int32_t contactA, const Component& b, std::int32_t contactB) {
    SendMessage(a.wnd, WM_KUV_REMOVE_LINK, WPARAM(b.wnd), contactA);
    SendMessage(b.wnd, WM_KUV_REMOVE_LINK, WPARAM(a.wnd), contactB);
}

void TestHost::runMode(const Component& c, bool run, std::int32_t instance) {
    SendMessage(c.wnd, WM_KUV_RUN_MODE, run ? 1 : 0, instance);
}

namespace {
// Living components sorted by their queue property. The stable sort keeps creation order among
// equals: A, B, C with queues 2, 1, 1 come out as B, C, A. Destroyed ones are left out because
// they can no longer be asked.
std::vector<TestHost::Component*> byLoadOrder(std::vector<std::unique_ptr<TestHost::Component>>& list) {
    std::vector<TestHost::Component*> out;
    for (auto& c : list)
        if (c->control && IsWindow(c->wnd)) out.push_back(c.get());
    std::stable_sort(out.begin(), out.end(), [](TestHost::Component* a, TestHost::Component* b) {
        Variant qa, qb;
        getProperty(a->dispatch(), DISPID_KUV_QUEUE, &qa);
        getProperty(b->dispatch(), DISPID_KUV_QUEUE, &qb);
        return qa.toInt() < qb.toInt();
    });
    return out;
}
} // namespace

// The whole set enters run mode before the first post-run call, so a block that sends values from
// there meets partners that are already running.
void TestHost::start(std::int32_t instance) {
    auto order = byLoadOrder(components);
    for (Component* c : order) runMode(*c, true, instance);
    // The passes run from 3 down to 1. Components with QUEONRUN 1, 3, 2 are called in the order
    // second, third, first; one with another value, such as 0, gets no post-run call.
    for (std::int32_t pass = 3; pass >= 1; --pass) {
        for (Component* c : order) {
            Variant q;
            getProperty(c->dispatch(), DISPID_KUV_QUEONRUN, &q);
            if (q.toInt() != pass) continue;
            Variant r;
            callMethod(c->dispatch(), DISPID_KUV_POSTRUNFROMSCADA, &r, std::int32_t(0));
        }
    }
}

// Uses the same load order as start, not its reverse.
void TestHost::stop() {
    for (Component* c : byLoadOrder(components)) runMode(*c, false, 0);
}

void TestHost::valueEvents(const Component& c, bool on) { SendMessage(c.wnd, WM_KUV_VALUE_EVENTS, on ? 1 : 0, on ? 1 : 0); }

// The float travels as its bit pattern in the 32-bit word, with the type code telling the receiver
// how to read it: 1.0f goes out as 0x3F800000, not as the integer 1.
std::int32_t TestHost::sendFloat(const Component& c, std::int32_t pin, float v, const QString& text) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(m_source->hwnd()), pin, text, floatBits(v),
               std::int32_t(VT_KUV_FLOAT));
    return r.toInt();
}

std::int32_t TestHost::sendLong(const Component& c, std::int32_t pin, std::int32_t v, const QString& text) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(m_source->hwnd()), pin, text, v,
               std::int32_t(VT_KUV_LONG));
    return r.toInt();
}

// The text goes in the string argument, and the word beside it is zero.
std::int32_t TestHost::sendText(const Component& c, std::int32_t pin, const QString& text) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(m_source->hwnd()), pin, text, std::int32_t(0),
               std::int32_t(VT_KUV_TEXT));
    return r.toInt();
}

// Word and type are passed on unchecked, so a test can send pairs that do not belong together.
std::int32_t TestHost::sendValue(const Component& c, std::int32_t pin, std::int32_t value, std::int32_t type,
                                const QString& text) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(m_source->hwnd()), pin, text, value, type);
    return r.toInt();
}

// Just the address is passed. The caller's data must hold count elements of the given kind and
// stay alive for the duration of the call.
std::int32_t TestHost::sendArray(const Component& c, std::int32_t pin, const void* data, std::int32_t count,
                                std::int32_t kind, const QString& text) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(m_source->hwnd()), pin, text, Address(data),
               count, kind);
    return r.toInt();
}

// Goes through RefreshData5, as a double does not fit into the 32-bit word of RefreshData.
std::int32_t TestHost::sendDouble(const Component& c, std::int32_t pin, double value, std::int32_t type,
                                 const QString& text) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATA5, &r, std::int32_t(m_source->hwnd()), pin, text, value, type);
    return r.toInt();
}

std::int32_t TestHost::sendRecord(const Component& c, std::int32_t pin, const ValueRecord* record,
                                 const QString& text) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REFRESHDATAU, &r, std::int32_t(m_source->hwnd()), pin, text,
               Address(record));
    return r.toInt();
}

// Sends a complete set: clear, channels, devices, then apply. With both vectors empty the block
// still gets the clear and the apply.
void TestHost::pushChannels(const Component& c, const std::vector<Channel>& channels,
                            const std::vector<DeviceRequest>& devices) {
    Variant r;
    callMethod(c.dispatch(), DISPID_KUV_REMOVEALLCHANNELS, &r);
    for (const Channel& ch : channels)
        callMethod(c.dispatch(), DISPID_KUV_FILLCHANNELS, &r, ch.id, ch.name, ch.unit, ch.frequency, ch.reference,
                   ch.sourceKind);
    for (const DeviceRequest& d : devices)
        callMethod(c.dispatch(), DISPID_KUV_FILLDEVICES, &r, d.deviceType, d.deviceNumber, d.channelGroup);
    callMethod(c.dispatch(), DISPID_KUV_APPLYCHANNELS, &r);
}

// The HRESULT is dropped here; a test that must tell a failed read from an empty value should call
// getProperty itself.
Variant TestHost::get(const Component& c, DISPID id) {
    Variant r;
    getProperty(c.dispatch(), id, &r);
    return r;
}

HRESULT TestHost::put(const Component& c, DISPID id, const Variant& v) { return putProperty(c.dispatch(), id, v); }

HRESULT TestHost::call(const Component& c, DISPID id, std::vector<Variant> args, Variant* result) {
    return invokeArgs(c.dispatch(), id, DISPATCH_METHOD, args.data(), unsigned(args.size()), result);
}

// A null from accepts events of any component. The pointers go into events, so they are good until
// the next event is recorded or the list is cleared.
std::vector<const FiredEvent*> TestHost::eventsOf(DISPID id, const Component* from) const {
    std::vector<const FiredEvent*> out;
    for (const FiredEvent& e : events)
        if (e.id == id && (!from || e.controlId == from->id)) out.push_back(&e);
    return out;
}

void TestHost::OnEvent(std::int32_t sourceId, DISPID id, DispParams& p) {
    Component* self = nullptr;
    for (auto& c : components)
        if (c->id == sourceId) self = c.get();
    // Arguments beyond the count read as one shared empty Variant, which spares the cases below a
    // check of p.count.
    auto arg = [&](unsigned i) -> const Variant& {
        static const Variant none;
        return i < p.count ? p.args[i] : none;
    };
    // Events of the flux control go to a list of their own, with arguments as passed and without
    // an answer, so they do not show up in eventsOf.
    if (sourceId == kFluxControlId) {
        FiredEvent e{sourceId, m_flux->hwnd(), id, {}};
        for (unsigned i = 0; i < p.count; ++i) e.args.push_back(p.args[i]);
        fluxEvents.push_back(std::move(e));
        return;
    }
    answerServerEvent(id, p);
    switch (id) {
    case EVENT_KUV_DEFINE_VIEW:
        // A component in the design view gets no answer, and its argument keeps the value it came
        // with.
        if (self && self->operate) arg(0).assignThroughRef(Variant(std::int32_t(1)));
        break;
    case EVENT_KUV_GET_DISPATCH: {
        Component* partner = find(HWND(arg(0).toInt()));
        // With no living partner under that window, both by-reference arguments stay untouched.
        if (partner && partner->control) {
            Variant d, caption;
            getProperty(partner->dispatch(), DISPID_KUV_MEDISPATCH, &d);
            getProperty(partner->dispatch(), DISPID_KUV_CAPTION, &caption);
            arg(1).assignThroughRef(d);
            arg(2).assignThroughRef(caption);
        }
        break;
    }
    // 1 subscribes a window and 0 removes it, including repeated entries of the same handle; other
    // values change nothing in the list.
    case EVENT_KUV_CONNECT_TO_SERVER:
        if (arg(0).toInt() == 1) channelSubscribers.push_back(HWND(arg(1).toInt()));
        else if (arg(0).toInt() == 0) std::erase(channelSubscribers, HWND(arg(1).toInt()));
        break;
    case EVENT_KUV_ALLOC_SHARED_BUFFER:
        if (self && (!self->operate || lendBuffersInOperateView)) {
            // The trailing parentheses zero the floats. The number returned is the position in the
            // list: 0 for the first buffer, 1 for the second. When the list grows, just the owning
            // pointers move, so an address already lent stays valid.
            m_floatBuffers.emplace_back(new float[KUV_MAX_ARRAY]());
            arg(3).assignThroughRef(Variant(std::int32_t(m_floatBuffers.size() - 1)));
            arg(4).assignThroughRef(Variant::fromPointer(m_floatBuffers.back().get()));
        }
        break;
    case EVENT_KUV_ALLOC_STRING_BUFFER:
        if (self && (!self->operate || lendBuffersInOperateView)) {
            // One string more than asked for is allocated, after limiting the request: 5 gives 6
            // strings, and 0 or -3 gives 1.
            const std::int32_t n = std::clamp(arg(2).toInt(), 0, KUV_MAX_ARRAY);
            m_stringBuffers.emplace_back(new QString[std::size_t(n) + 1]);
            arg(3).assignThroughRef(Variant(std::int32_t(m_stringBuffers.size() - 1)));
            arg(4).assignThroughRef(Variant::fromPointer(m_stringBuffers.back().get()));
        }
        break;
    case EVENT_KUV_CONTACT_PIN_INFORMATION: {
        AnnouncedContact c;
        c.number = arg(1).toInt();
        c.name = arg(2).toString();
        c.description = arg(3).toString();
        c.x = arg(4).toFloat();
        c.y = arg(5).toFloat();
        c.kind = arg(6).toInt();
        c.contactType = arg(7).toInt();
        c.valueKind = arg(8).toInt();
        c.flag1 = arg(9).toBool();
        c.flag2 = arg(10).toBool();
        // Stored by window and contact number, so a later announcement replaces the earlier one. A
        // blank announcement overwrites the entry and does not remove it.
        contacts[arg(0).toInt()][c.number] = c;
        break;
    }
    case EVENT_KUV_REFRESH_STANDARD_SIZE: {
        std::vector<std::int32_t> v;
        // Starts at 1 because argument 0 is the key under which the list is stored.
        for (unsigned i = 1; i < p.count; ++i) v.push_back(p.args[i].toInt());
        standardSizes[arg(0).toInt()] = v;
        break;
    }
    case EVENT_KUV_GET_PROJECT_NAME:
        arg(0).assignThroughRef(Variant(projectName));
        break;
    case EVENT_KUV_SET_PROPERTY_BOOL:
    case EVENT_KUV_SET_PROPERTY_LONG:
    case EVENT_KUV_SET_PROPERTY_FLOAT:
    case EVENT_KUV_SET_PROPERTY_BSTR: {
        Component* target = find(HWND(arg(0).toInt()));
        if (target && target->control && IsWindow(target->wnd)) {
            // The event id fixes the type the value is converted to before it is set. A LONG event
            // carrying the text "42" sets the number 42, while a text that does not convert leaves
            // the property as it was.
            const VARTYPE vt = id == EVENT_KUV_SET_PROPERTY_BOOL ? VT_BOOL
                               : id == EVENT_KUV_SET_PROPERTY_LONG ? VT_I4
                               : id == EVENT_KUV_SET_PROPERTY_FLOAT ? VT_R4 : VT_BSTR;
            Variant v;
            if (SUCCEEDED(VariantChangeType(&v, arg(2), 0, vt))) putProperty(target->dispatch(), arg(1).toInt(), v);
        }
        break;
    }
    case EVENT_KUV_GET_PROPERTY_BOOL:
    case EVENT_KUV_GET_PROPERTY_LONG:
    case EVENT_KUV_GET_PROPERTY_FLOAT:
    case EVENT_KUV_GET_PROPERTY_BSTR: {
        // The four events are answered alike: the value goes back in the type the property has,
        // and a failed read leaves the argument untouched.
        Component* target = find(HWND(arg(0).toInt()));
        if (target && target->control && IsWindow(target->wnd)) {
            Variant v;
            if (SUCCEEDED(getProperty(target->dispatch(), arg(1).toInt(), &v))) arg(2).assignThroughRef(v);
        }
        break;
    }
    case EVENT_KUV_GET_SCROLL_POSITION: {
        const Page* page = self ? m_pages.at(std::size_t(self->page)).get() : nullptr;
        arg(0).assignThroughRef(Variant(std::int32_t(page ? page->scrollVertical : 0)));
        arg(1).assignThroughRef(Variant(std::int32_t(page ? page->scrollHorizontal : 0)));
        break;
    }
    case EVENT_KUV_INVOKE_COMPONENT: {
        // As the main program: OnChangeGenParam (246) on the component whose window is the target.
        Component* target = find(HWND(arg(0).toInt()));
        if (target && target->control && IsWindow(target->wnd)) {
            Variant r;
            callMethod(target->dispatch(), DISPID_KUV_ONCHANGEGENPARAM, &r, arg(1).toInt(), arg(2).toFloat(),
                       arg(3).toString());
        }
        break;
    }
    case 178:   // getLastClickPoint
        arg(0).assignThroughRef(Variant(lastClickX));
        arg(1).assignThroughRef(Variant(lastClickY));
        break;
    case EVENT_KUV_GO_TO_PAGE: {
        // Every page of that exact name comes to the top, in page order.
        const QString name = arg(0).toString();
        // Each match is raised in turn, so the last one ends in front: if pages 0 and 2 share the
        // name, page 2 is on top.
        for (auto& page : m_pages)
            if (page->frame.isWindow() && page->name == name)
                SetWindowPos(page->frame.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        break;
    }
    default:
        break;
    }
    // Recorded after the switch, so by-reference arguments show the answer given and not the value
    // they came with. Events fired while this one was being handled, as by a property set above,
    // therefore stand before it in the list.
    FiredEvent e;
    e.controlId = sourceId;
    e.wnd = self ? self->wnd : 0;
    e.id = id;
    for (unsigned i = 0; i < p.count; ++i) e.args.push_back(p.args[i].isByRef() ? p.args[i].deref() : p.args[i]);
    events.push_back(std::move(e));
}

// For tests that need the unit service without a host. The TestHost constructor makes the same
// registrations, so these have to tolerate being repeated in one process.
unit::UnitService& units() {
    unit::registerClasses();
    unit::registerMeasurePrograms(unit::UnitService::instance());
    path::registerClasses();
    return unit::UnitService::instance();
}

} // namespace kuv::test
