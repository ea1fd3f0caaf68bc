// The numeric selector through the test host with the digit-display stand-in as
// its inner control: what it writes to the dial (read from the dial's journal),
// what it sends, the operator's changes on the dial, the tooltip, and the same
// component without the dial.
#include <component_rig.h>

#include <DialfaceCtrl.h>

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <tuple>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::dialface;

namespace {

const QString kProgId = QStringLiteral("Kuv.Selector.1");
// The selector's own ids, 1 to 10 without a gap. They are not the dial's ids, which appear as
// plain numbers in the expected writes.
enum : DISPID {
    ID_MIN = 1, ID_MAX, ID_NUMCOUNT, ID_NUMDIVCOUNT, ID_VALUE, ID_INCREMENT, ID_COLOR, ID_FONCOLOR, ID_STATUS,
    ID_ACTIVATE
};

// One write to the dial: dispatch id, the type it came with, its value.
using Write = std::tuple<DISPID, VARTYPE, double>;
using Writes = std::vector<Write>;
// One value a partner received: value and type code.
using Sent = std::vector<std::pair<float, std::int32_t>>;

// These three helpers fix the type each kind of write has to have: colours unsigned 32 bit, limits
// and value float, digit counts 16 bit. The first argument is the dial's id: 5 text colour, 6
// background, 10 upper limit, 11 lower limit, 12 value, 14 all digits, 15 decimals.
Write colour(DISPID id, std::uint32_t c) { return {id, VT_UI4, double(c)}; }
Write real(DISPID id, double v) { return {id, VT_R4, v}; }
Write count(DISPID id, int v) { return {id, VT_I2, double(v)}; }

class Selector : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvSelector"));
        // Registered before each test, as the selector looks for the dial when it is created and
        // one test revokes the class.
        registerDialfaceControl();
        // The tooltip waits for its delay on this clock, so step() can pass the time without a
        // real wait.
        setSteppedSteadyTime(true);
    }
    void TearDown() override { setSteppedSteadyTime(false); }

    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 100, 40)); }
    // A selector in the operator view with a probe on contact 1.
    TestHost::Component& rigged() {
        TestHost::Component& c = make();
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        host.link(c, 1, *pc, 2);
        return c;
    }
    static HWND innerOf(const TestHost::Component& c) { return GetDlgItem(c.wnd, 1001); }
    // Null when the selector has no dial; writes() and clickDigit() use the result directly and
    // therefore need a selector that has one.
    static DialfaceCtrl* dial(const TestHost::Component& c) { return DialfaceCtrl::fromWindow(innerOf(c)); }
    // Lists the property writes since the journal was last cleared, oldest first, with the type
    // each value arrived in. A number of the right size but the wrong type thus fails the
    // comparison.
    static Writes writes(const TestHost::Component& c) {
        Writes out;
        for (const JournalEntry& e : dial(c)->journal().puts())
            out.emplace_back(e.id, e.value().vt(), e.value().toDouble());
        return out;
    }
    Sent sent() const {
        Sent out;
        for (const Received& r : probe->received) out.emplace_back(r.asFloat(), r.type);
        return out;
    }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    // Increment is a method and goes through call(), unlike the properties, which go through
    // put().
    void increment(const TestHost::Component& c, float by) { ASSERT_EQ(host.call(c, ID_INCREMENT, {Variant(by)}), S_OK); }
    float value(const TestHost::Component& c) { return host.get(c, ID_VALUE).toFloat(); }
    // A click by message on the upper (up) or lower half of digit k of the dial.
    static void clickDigit(const TestHost::Component& c, int k, bool up = true) {
        const QRect r = dial(c)->digitRect(k);
        const QPoint p(r.center().x(), up ? r.top() + 2 : r.bottom() - 2);
        SendMessage(innerOf(c), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
        SendMessage(innerOf(c), WM_LBUTTONUP, 0, MAKELPARAM(p.x(), p.y()));
    }
    // The tooltip has no child id to ask for, so the window handles are tried one by one until one
    // has the tooltip class and this component as its parent. Returns 0 when there is none.
    static HWND tipWindow(const TestHost::Component& c) {
        for (HWND h = 1; h < 100000; ++h)
            if (IsWindow(h) && GetParent(h) == c.wnd && GetClassName(h) == QStringLiteral("tooltips_class32")) return h;
        return 0;
    }
    static void step(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }

    TestHost host;
    Probe* probe = nullptr;
};

// Colours first, then decimals, limits and digit count, and the value last, when the dial already
// has its range and format. 14 gets 7, the five digits before the point plus the two after it. A
// load writes in the same order.
const Writes kCreationWrites = {colour(6, 0), colour(5, 0x8000), count(15, 2), real(10, 1000),
                                real(11, 0),  count(14, 7),      real(12, 1)};

} // namespace

TEST_F(Selector, RegistersUnderItsProgIdWithItsNameAndFlags) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Селектор №1"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    // Here the id reported by the module is also the registered one.
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Селектор №1"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    TestHost::Component& c = make();
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvSelector"));
    struct Member { DISPID id; const char* name; const char* help; };
    for (const Member& mb : {Member{1, "Min", "Минимальное значение"}, Member{4, "NumDivCount",
                             "Количество отображаемых десятичных знаков после запятой"},
                             Member{6, "Increment", "Инкремент"}, Member{8, "FonColor", "Цвет фона"},
                             Member{10, "Activate", "Состояние работы"}}) {
        QString n, doc;
        ASSERT_EQ(info->GetDocumentation(mb.id, &n, &doc), S_OK) << mb.id;
        EXPECT_EQ(n, QString::fromUtf8(mb.name));
        EXPECT_EQ(doc, QString::fromUtf8(mb.help));
    }
}

TEST_F(Selector, CreationGivesContactsSizesDefaultsAndWritesTheDialInOrder) {
    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 100);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 40);
    EXPECT_EQ(host.get(c, DISPID_KUV_QUEONRUN).toInt(), 1);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Селектор №1_")));
    struct Default { DISPID id; double v; };
    // Status and Activate show one state in two types: Status as the long 1, Activate as a
    // boolean, whose TRUE reads as -1.
    for (const Default& d : {Default{ID_MIN, 0}, Default{ID_MAX, 1000}, Default{ID_NUMCOUNT, 5},
                             Default{ID_NUMDIVCOUNT, 2}, Default{ID_VALUE, 1}, Default{ID_COLOR, 0x8000},
                             Default{ID_FONCOLOR, 0}, Default{ID_STATUS, 1}, Default{ID_ACTIVATE, -1}})
        EXPECT_EQ(host.get(c, d.id).toDouble(), d.v) << d.id;
    EXPECT_EQ(host.get(c, ID_STATUS).vt(), VT_I4) << "the stored long as it is";
    EXPECT_EQ(host.get(c, ID_ACTIVATE).vt(), VT_BOOL);

    // The dial: a disabled child 1001 over the whole component, written in the creation order.
    const HWND inner = innerOf(c);
    ASSERT_NE(inner, 0u);
    ASSERT_NE(dial(c), nullptr);
    // The dial stays disabled until the project runs, so that the operator cannot change a value
    // before that.
    EXPECT_FALSE(IsWindowEnabled(inner));
    QRect r;
    ASSERT_TRUE(GetClientRect(inner, &r));
    EXPECT_EQ(r.size(), QSize(100, 40));
    // The journal has not been cleared since the creation, so this is everything the dial was ever
    // given.
    EXPECT_EQ(writes(c), kCreationWrites);
    // Five digits before the point and two after it, filled up with zeros.
    EXPECT_EQ(dial(c)->shownText(), QStringLiteral("00001.00"));

    // The design view: no dial, the design size, the contacts.
    TestHost::Component& d = make(false);
    // The design view creates no dial, so nothing there may rely on a child window.
    EXPECT_EQ(innerOf(d), 0u);
    const std::vector<std::int32_t> size = host.standardSizes[std::int32_t(d.wnd)];
    ASSERT_GE(size.size(), 2u);
    EXPECT_EQ(size[0], 115);
    EXPECT_EQ(size[1], 45);
    const auto& pins = announced(host, d);
    ASSERT_EQ(pins.size(), 2u);
    const AnnouncedContact& out = pins.at(1);
    EXPECT_EQ(out.name, QStringLiteral("Число (Yn)"));
    EXPECT_EQ(out.description, QStringLiteral("Выходное значение"));
    EXPECT_EQ(out.kind, CONTACT_OUTPUT);
    EXPECT_EQ(out.contactType, OUT_SIGNAL);
    EXPECT_EQ(out.valueKind, VALUE_FLOAT);
    EXPECT_TRUE(out.flag1 && out.flag2);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 0.5f);
    EXPECT_EQ(pins.at(2).kind, CONTACT_MANAGER);
}

TEST_F(Selector, EverySetterWritesTheDialInOrderWithItsTypes) {
    struct Call { DISPID id; Variant v; };
    struct Case {
        const char* what;
        std::vector<Call> calls;
        Writes expected;
        Sent sentStopped;
    };
    // Each case starts from the defaults: value 1, limits 0 and 1000, digits 5 and 2. A limit is
    // written first, and the value follows only if the limit moved it. Id 14 always gets the sum
    // of both counts: 3 + 2 = 5 for NumCount 3, 5 + 3 = 8 for NumDivCount 3, and 40000 + 2 is held
    // at 32767, the largest 16-bit number.
    const Case cases[] = {
        {"Min below the value", {{ID_MIN, Variant(0.5f)}}, {real(11, 0.5)}, {}},
        {"Min above the value pulls it", {{ID_MIN, Variant(2.0f)}}, {real(11, 2), real(12, 2)}, {}},
        {"Max below the value pulls it", {{ID_MAX, Variant(0.5f)}}, {real(10, 0.5), real(12, 0.5)}, {}},
        {"Min above Max is kept as given", {{ID_MIN, Variant(2000.0f)}}, {real(11, 2000), real(12, 2000)}, {}},
        {"NumCount", {{ID_NUMCOUNT, Variant(std::int32_t(3))}}, {count(14, 5)}, {}},
        {"NumDivCount", {{ID_NUMDIVCOUNT, Variant(std::int32_t(3))}}, {count(14, 8), count(15, 3)}, {}},
        {"a digit count beyond 16 bits is held", {{ID_NUMCOUNT, Variant(std::int32_t(40000))}}, {count(14, 32767)}, {}},
        {"Value", {{ID_VALUE, Variant(7.0f)}}, {real(12, 7)}, {}},
        {"Increment sends also when stopped", {{ID_INCREMENT, Variant(-0.5f)}}, {real(12, 0.5)}, {{0.5f, 1}}},
        {"Color", {{ID_COLOR, Variant(std::int32_t(0xFF))}}, {colour(5, 0xFF)}, {}},
        {"FonColor", {{ID_FONCOLOR, Variant(std::int32_t(0x10))}}, {colour(6, 0x10)}, {}},
        {"Status off greys", {{ID_STATUS, Variant(std::int32_t(0))}}, {colour(6, 0xD2D2D2), colour(5, 0x646464)}, {}},
        {"colours recolour a greyed dial",
         {{ID_STATUS, Variant(std::int32_t(0))}, {ID_COLOR, Variant(std::int32_t(0xFF))}},
         {colour(6, 0xD2D2D2), colour(5, 0x646464), colour(5, 0xFF)}, {}},
        {"Activate off and on",
         {{ID_ACTIVATE, Variant(false)}, {ID_ACTIVATE, Variant(true)}},
         {colour(6, 0xD2D2D2), colour(5, 0x646464), colour(6, 0), colour(5, 0x8000)}, {}},
    };
    for (const Case& k : cases) {
        TestHost::Component& c = rigged();
        // Drops the writes of the creation, which would otherwise stand before the expected ones.
        dial(c)->clearJournal();
        for (const Call& call : k.calls) {
            if (call.id == ID_INCREMENT) increment(c, call.v.toFloat());
            else put(c, call.id, call.v);
        }
        EXPECT_EQ(writes(c), k.expected) << k.what;
        // The project is not running in this test, so Increment is the one call that may reach the
        // partner.
        EXPECT_EQ(sent(), k.sentStopped) << k.what;
    }
    TestHost::Component& c = rigged();
    // A lower limit above the upper one is accepted: Max stays 1000 while the value follows Min to
    // 2000. Code that reads the limits cannot count on Min <= Max.
    put(c, ID_MIN, Variant(2000.0f));
    EXPECT_EQ(host.get(c, ID_MAX).toFloat(), 1000.0f) << "nothing reconciles the limits";
    EXPECT_EQ(value(c), 2000.0f);
    // Any nonzero number means on. The number itself is kept, so Status gives back 5 while
    // Activate reads as TRUE.
    put(c, ID_STATUS, Variant(std::int32_t(5)));
    EXPECT_EQ(host.get(c, ID_STATUS).toInt(), 5);
    EXPECT_EQ(host.get(c, ID_ACTIVATE).toInt(), -1);
}

TEST_F(Selector, ValueSendsWhileRunningAndIncrementAlwaysAsFloatsOfType1) {
    TestHost::Component& c = rigged();
    // Not sent at this moment, because the project is stopped; the partner gets it with the start.
    put(c, ID_VALUE, Variant(7.0f));
    host.start();
    EXPECT_EQ(sent(), (Sent{{7.0f, 1}})) << "the probe's pull at run start gets the stored value";
    probe->clear();
    // The value events are switched on for this selector, and the log is emptied, before the
    // changes that are counted.
    host.valueEvents(c, true);
    host.clearEvents();
    put(c, ID_VALUE, Variant(7.5f));
    put(c, ID_MAX, Variant(3.0f));          // pulls the value down: sent
    put(c, ID_MIN, Variant(-1.0f));         // the value stays: nothing sent
    increment(c, 0.25f);
    // Max 3 pulls 7.5 down to 3, and 3 + 0.25 gives 3.25. Min -1 lies below the value and adds no
    // message.
    EXPECT_EQ(sent(), (Sent{{7.5f, 1}, {3.0f, 1}, {3.25f, 1}}));
    for (const Received& r : probe->received) EXPECT_EQ(r.text, helpOf(host, c));
    const auto floats = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, &c);
    ASSERT_EQ(floats.size(), 3u);
    EXPECT_EQ(floats[0]->args.at(1).toInt(), 1);
    EXPECT_EQ(floats[2]->args.at(2).toFloat(), 3.25f);
    // A partner asking at run start gets the last value.
    probe->clear();
    Variant res;
    callMethod(c.dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(host.componentOf(*probe).wnd), 2, 1);
    EXPECT_EQ(sent(), (Sent{{3.25f, 1}}));

    probe->clear();
    host.stop();
    put(c, ID_VALUE, Variant(9.0f));
    increment(c, -0.5f);
    // The 9 was stored without being sent; Increment works from it and sends 9 - 0.5 = 8.5,
    // running or not.
    EXPECT_EQ(sent(), (Sent{{8.5f, 1}}));
    EXPECT_EQ(std::get<2>(writes(c).back()), 8.5);
}

TEST_F(Selector, TheOperatorsChangesOnTheDialAreSentAndNotWrittenBack) {
    TestHost::Component& c = rigged();
    clickDigit(c, 4);                        // before the run the dial is disabled
    EXPECT_TRUE(sent().empty());
    host.start();
    EXPECT_TRUE(IsWindowEnabled(innerOf(c)));
    // Clears the mark for unsaved changes; the check further down can then tell whether the clicks
    // set it.
    put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    dial(c)->clearJournal();
    // The units go from 1 to 2, then the hundredths go down with a borrow: 2.00 becomes 1.99.
    clickDigit(c, 4);                        // 00001.00: the units up
    clickDigit(c, 6, false);                 // the hundredths down
    EXPECT_EQ(sent(), (Sent{{2.0f, 1}, {1.99f, 1}}));
    EXPECT_EQ(value(c), 1.99f);
    // The dial already shows what the operator set. Writing it back would be a second change of
    // the same value.
    EXPECT_TRUE(writes(c).empty()) << "the dial is not written back";
    EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 0) << "an operator's change does not mark the control";

    // Through the dial's Qt face (the host enables the page's windows at run).
    EnableWindow(c.wnd, true);
    QWidget* w = windowFromHandle(innerOf(c))->widget();
    const QRect r = dial(c)->digitRect(3);
    const QPoint p(r.center().x(), r.top() + 2);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    // The press alone is enough, the dial changes its value without waiting for the release. The
    // tens go up by one: 1.99 becomes 11.99.
    QApplication::sendEvent(w, &down);
    EXPECT_EQ(sent().back(), std::make_pair(11.99f, 1));

    // Stopped, the dial stays enabled with the state on and its changes still go out.
    probe->clear();
    host.stop();
    EXPECT_TRUE(IsWindowEnabled(innerOf(c)));
    // From 11.99 the units go down by one, which gives 10.99.
    clickDigit(c, 4, false);
    EXPECT_EQ(sent(), (Sent{{10.99f, 1}}));

    // With the state off the dial is disabled while running, and greyed.
    host.start();
    probe->clear();
    // Off has two effects on the dial: it takes no clicks, and it is drawn in the grey pair of
    // colours. Switching on again undoes the first one at once, without a new start.
    put(c, ID_ACTIVATE, Variant(false));
    EXPECT_FALSE(IsWindowEnabled(innerOf(c)));
    EXPECT_EQ(dial(c)->GetBackColor(), 0xD2D2D2u);
    clickDigit(c, 4);
    EXPECT_TRUE(sent().empty());
    put(c, ID_ACTIVATE, Variant(true));
    EXPECT_TRUE(IsWindowEnabled(innerOf(c)));

    // The dial's value event alone (as the outside control fires it) does the same.
    probe->clear();
    DispParams none;
    Variant arg(42.25);
    DispParams one{&arg, 1};
    // The events are fired straight at the selector's sink. Only a change event from child 1001
    // counts: the same event from 1002 and another event without arguments are ignored, so a
    // single 42.25 goes out. The value comes in as a double and is sent as a float.
    dynamic_cast<IEventSink*>(c.dispatch())->OnEvent(1001, DIALFACE_EVENT_CHANGE, one);
    dynamic_cast<IEventSink*>(c.dispatch())->OnEvent(1002, DIALFACE_EVENT_CHANGE, one);   // not the dial
    dynamic_cast<IEventSink*>(c.dispatch())->OnEvent(1001, 2, none);
    EXPECT_EQ(sent(), (Sent{{42.25f, 1}}));
}

TEST_F(Selector, TheToolTipShowsOverTheDialAtRun) {
    TestHost::Component& c = make();
    put(c, DISPID_KUV_TOOLTIP, Variant(QStringLiteral("Уставка давления")));
    const HWND tip = tipWindow(c);
    ASSERT_NE(tip, 0u);
    // The tooltip window exists from the start, but the dial is added to it as a tool only when
    // the project runs.
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT), 0) << "no tool before the run";
    host.start();
    ASSERT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT), 1);
    SendMessage(innerOf(c), WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));   // the dial fires MouseMove
    // Two seconds on the stepped clock, enough for the show delay to pass.
    step(2000);
    ASSERT_TRUE(tooltipIsShown(tip));
    EXPECT_EQ(tooltipText(tip), QStringLiteral("Уставка давления"));
    // A later run gives the one tool the current text.
    host.stop();
    put(c, DISPID_KUV_TOOLTIP, Variant(QStringLiteral("Новая уставка")));
    host.start();
    // The second start has to update the existing tool; adding the dial once more would make the
    // count 2.
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT), 1);
    TOOLINFOW ti;
    // A tool is known by the pair of owner window and id, and the id here is the handle of the
    // dial's window. Both have to match for the text to be found.
    ti.hwnd = c.wnd;
    ti.uId = UINT_PTR(innerOf(c));
    ASSERT_TRUE(SendMessage(tip, TTM_GETTEXTW, 0, LPARAM(&ti)));
    EXPECT_EQ(ti.lpszText, QStringLiteral("Новая уставка"));
}

TEST_F(Selector, WithoutTheDialTheSettersOnlyStoreAndValuesStillGoOut) {
    // Revoked before the selector is made, as the dial is created together with it. SetUp
    // registers the class again for the next test.
    CoRevokeClassObject(DialfaceCtrl::classId());
    TestHost::Component& c = rigged();
    EXPECT_EQ(innerOf(c), 0u);
    EXPECT_EQ(DialfaceCtrl::liveCount(), 0);
    put(c, ID_MIN, Variant(2.0f));
    put(c, ID_NUMCOUNT, Variant(std::int32_t(3)));
    put(c, ID_NUMDIVCOUNT, Variant(std::int32_t(1)));
    put(c, ID_COLOR, Variant(std::int32_t(0xFF)));
    put(c, ID_FONCOLOR, Variant(std::int32_t(0x10)));
    put(c, ID_STATUS, Variant(std::int32_t(0)));
    // The limits work without a dial: Min 2 has pulled the value up from 1.
    EXPECT_EQ(value(c), 2.0f);
    EXPECT_EQ(host.get(c, ID_NUMDIVCOUNT).toInt(), 1);
    EXPECT_EQ(host.get(c, ID_COLOR).toInt(), 0xFF);
    host.start();
    put(c, ID_VALUE, Variant(4.0f));
    increment(c, 1.0f);
    host.stop();
    // The pull at run start, the value, the increment.
    EXPECT_EQ(sent(), (Sent{{2.0f, 1}, {4.0f, 1}, {5.0f, 1}}));
    // Its window shows the page colour.
    QImage img(100, 40, QImage::Format_ARGB32);
    // Filled black first, so that the colour found in the middle must have been drawn by the
    // selector.
    img.fill(Qt::black);
    windowFromHandle(c.wnd)->widget()->render(&img);
    EXPECT_EQ(QColor(img.pixel(50, 20)), QColor(0xEF, 0xEF, 0xEF));
}

TEST_F(Selector, PersistedNamesInOrderAndALoadedStateReachesTheDial) {
    TestHost::Component& c = make();
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    const std::vector<std::pair<const char*, double>> own = {
        {"Состояние", 1},   {"Цвет Фона", 0},      {"Цвет текста", 0x8000},
        {"Точность", 2},    {"Верхний предел", 1000}, {"Нижний предел", 0},
        {"Количество знаков до запятой", 5}, {"Текущее значение", 1},
    };
    std::vector<std::pair<QString, double>> saved;
    bool after = false;
    // The names shared by all components come first in the bag, so collecting starts at the
    // selector's first own name. From there on everything is taken, and an extra or missing entry
    // fails the size check.
    for (const auto& [name, v] : bag.items()) {
        after = after || name == QStringLiteral("Состояние");
        if (after) saved.emplace_back(name, v.toDouble());
    }
    ASSERT_EQ(saved.size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(saved[i].first, QString::fromUtf8(own[i].first));
        EXPECT_EQ(saved[i].second, own[i].second) << own[i].first;
    }
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);

    PropertyBag changed;
    // The bag is filled by hand with values that all differ from the defaults, so each expected
    // write can be traced to one stored entry. The digit count is again a sum, 3 + 1 = 4.
    changed.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x30000)));
    changed.set(QStringLiteral("Состояние"), Variant(std::int32_t(0)));
    changed.set(QStringLiteral("Цвет Фона"), Variant(std::int32_t(0x112233)));
    changed.set(QStringLiteral("Цвет текста"), Variant(std::int32_t(0x445566)));
    changed.set(QStringLiteral("Точность"), Variant(std::int32_t(1)));
    changed.set(QStringLiteral("Верхний предел"), Variant(50.0f));
    changed.set(QStringLiteral("Нижний предел"), Variant(-5.0f));
    changed.set(QStringLiteral("Количество знаков до запятой"), Variant(std::int32_t(3)));
    changed.set(QStringLiteral("Текущее значение"), Variant(12.5f));
    TestHost::Component& d = make();
    dial(d)->clearJournal();
    ASSERT_EQ(persist(d)->Load(changed), S_OK);
    // The loaded values in the push order, whatever the working state.
    EXPECT_EQ(writes(d), (Writes{colour(6, 0x112233), colour(5, 0x445566), count(15, 1), real(10, 50), real(11, -5),
                                 count(14, 4), real(12, 12.5)}));
    EXPECT_EQ(host.get(d, ID_STATUS).toInt(), 0);

    // A state older than the properties keeps the defaults.
    PropertyBag old;
    // One below 0x10000. The stored 12.5 is passed over without an error, and the value stays at
    // its default of 1.
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x0FFFF)));
    old.set(QStringLiteral("Текущее значение"), Variant(12.5f));
    TestHost::Component& e = make();
    ASSERT_EQ(persist(e)->Load(old), S_OK);
    EXPECT_EQ(value(e), 1.0f);
}

TEST_F(Selector, ClosingLeavesNoDialNoToolTipAndNoWindow) {
    TestHost::Component& c = make();
    host.start();
    // Read before the close, since c must not be used after destroy.
    const HWND inner = innerOf(c), tip = tipWindow(c), own = c.wnd;
    // Zero handles would make the IsWindow checks at the end pass without proving anything.
    ASSERT_TRUE(inner && tip);
    EXPECT_EQ(DialfaceCtrl::liveCount(), 1);
    host.stop();
    host.destroy(c);
    // Lets the pending work of the close finish before the windows and the number of living dials
    // are checked.
    processPending();
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_FALSE(IsWindow(own));
    EXPECT_EQ(DialfaceCtrl::liveCount(), 0);
}

TEST_F(Selector, TheDesignViewPagePictureShowsNothingOfIt) {
    TestHost::Component& d = make(false);
    QImage page(200, 100, QImage::Format_ARGB32);
    page.fill(0xFF336699);
    // QImage shares its pixels until one side is written to; drawing on page gives it its own
    // copy, so before keeps the original picture.
    const QImage before = page;
    // The selector is asked to draw itself into the page picture. In the design view it has to
    // leave every pixel of it as it was.
    host.call(d, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
    EXPECT_EQ(page, before);
}
