// The line selector through the test host with the line-picker stand-in as its
// inner control: what it writes to the scale (read from the scale's journal),
// the operator's picks on contact 1, Value on the property-manager contact, and
// the same component without the scale.
#include <component_rig.h>

#include <LinepickCtrl.h>

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <tuple>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::linepick;

namespace {

const QString kProgId = QStringLiteral("Kuv.LineSelector.1");
// The component's ids, 1 to 13. The scale numbers its properties differently: ID_VALUE 1 is
// written as scale property 3, ID_STATUS 2 as 1, and ID_FONCOLOR 12 as 14. The table in the setter
// test gives the whole mapping.
enum : DISPID {
    ID_VALUE = 1, ID_STATUS, ID_MIN, ID_MAX, ID_FIX, ID_FONTNAME, ID_FONTSIZE, ID_MARK, ID_LINE, ID_POINT, ID_UNIT,
    ID_FONCOLOR, ID_COLOR
};

// One write to the scale: dispatch id, the type it came with, its value as text.
using Write = std::tuple<DISPID, VARTYPE, QString>;
using Writes = std::vector<Write>;
using Sent = std::vector<std::pair<float, std::int32_t>>;

// The wide parameter takes signed numbers and unsigned colour values alike without changing them.
Write longW(DISPID id, std::int64_t v) { return {id, VT_I4, QString::number(v)}; }
// The text is made by Variant, as in writes(), so both sides of a comparison format a real number
// the same way.
Write realW(DISPID id, double v) { return {id, VT_R8, Variant(v).toString()}; }
Write textW(DISPID id, const QString& v) { return {id, VT_BSTR, v}; }

class LineSelector : public ::testing::Test {
protected:
    // Registers the control anew for each test, which also restores it after the test that revokes
    // it.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvLineSelector"));
        registerLinepickControl();
    }

    TestHost::Component& make(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 110, 110)); }
    // A selector with a probe on contact 1 (out1) and another on contact 2 (out2).
    TestHost::Component& rigged(bool operate = true) {
        // Each call builds a new component with two new probes and points out1 and out2 at them.
        // Components rigged earlier stay alive in host, but their probes can no longer be reached
        // through these members.
        TestHost::Component& c = make(operate);
        TestHost::Component *p1 = nullptr, *p2 = nullptr;
        out1 = &host.createProbe(true, 0, &p1);
        out2 = &host.createProbe(true, 0, &p2);
        host.link(c, 1, *p1, 2);
        host.link(c, 2, *p2, 2);
        return c;
    }
    // Takes the component as an argument, because several tests here keep more than one selector
    // alive.
    static HWND innerOf(const TestHost::Component& c) { return GetDlgItem(c.wnd, 1001); }
    static LinepickCtrl* scale(const TestHost::Component& c) { return LinepickCtrl::fromWindow(innerOf(c)); }
    static Writes writes(const TestHost::Component& c) {
        // Needs a hosted scale: scale(c) is dereferenced without a check, so this cannot be used
        // once the control's class is revoked.
        Writes out;
        for (const JournalEntry& e : scale(c)->journal().puts())
            out.emplace_back(e.id, e.value().vt(), e.value().toString());
        return out;
    }
    static Sent sent(const Probe* p) {
        Sent out;
        for (const Received& r : p->received) out.emplace_back(r.asFloat(), r.type);
        return out;
    }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    static void clickAt(const TestHost::Component& c, double value) {
        // pointOf turns a scale value into a point in the scale's window, so this too needs a
        // hosted scale.
        const QPoint p = scale(c)->pointOf(value);
        SendMessage(innerOf(c), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
        SendMessage(innerOf(c), WM_LBUTTONUP, 0, MAKELPARAM(p.x(), p.y()));
    }

    TestHost host;
    Probe* out1 = nullptr;
    Probe* out2 = nullptr;
};

// The full sequence written at creation, with the scale's ids: status, fixing, maximum, minimum,
// value, scale kind, marks, lines, small marks, unit, two colours, font, font size. The load test
// replaces entries 4, 5 and 12 by index, so a change of order here must be carried over there.
Writes creationWrites() {
    return {longW(1, 1),   longW(2, 0),  realW(5, 9),  realW(4, 0),  realW(3, 1),
            longW(6, 1),   longW(7, 10), longW(8, 5),  longW(9, 0),  textW(13, QStringLiteral("сек")),
            longW(14, GetSysColor(COLOR_BTNFACE)), longW(15, 0xCCCCCC), textW(12, QStringLiteral("Arial")),
            longW(11, 14)};
}

} // namespace

TEST_F(LineSelector, RegistersUnderItsProgIdWithItsNameAndFlags) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Селектор №2"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Селектор №2"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    TestHost::Component& c = make();
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvLineSelector"));
    struct Member { DISPID id; const char* name; const char* help; };
    for (const Member& mb : {Member{1, "Value", "Текущее значение"}, Member{5, "Fix", "Фиксация"},
                             Member{9, "Line", "Количество дополнительных делений шкалы"},
                             Member{11, "Unit", "Единица измерения"}, Member{13, "Color", "Цвет"}}) {
        QString n, doc;
        ASSERT_EQ(info->GetDocumentation(mb.id, &n, &doc), S_OK) << mb.id;
        EXPECT_EQ(n, QString::fromUtf8(mb.name));
        EXPECT_EQ(doc, QString::fromUtf8(mb.help));
    }
}

TEST_F(LineSelector, CreationWritesTheScaleInOrderInBothViews) {
    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 110);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 110);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Селектор №2_")));
    EXPECT_EQ(host.get(c, ID_UNIT).toString(), QStringLiteral("сек"));
    EXPECT_EQ(host.get(c, ID_FONCOLOR).toInt(), std::int32_t(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(host.get(c, ID_STATUS).vt(), VT_BOOL);
    ASSERT_NE(scale(c), nullptr);
    EXPECT_EQ(writes(c), creationWrites());
    EXPECT_FALSE(IsWindowEnabled(innerOf(c)));
    EXPECT_TRUE(IsWindowVisible(innerOf(c)));
    QRect r;
    ASSERT_TRUE(GetWindowRect(innerOf(c), &r));
    // Created at 110 by 110, so the scale is 4 pixels smaller in each direction.
    EXPECT_EQ(r.size(), QSize(106, 106)) << "inside the base's margin";

    TestHost::Component& d = make(false);
    ASSERT_NE(scale(d), nullptr) << "the scale exists in the design view too";
    EXPECT_FALSE(IsWindowVisible(innerOf(d)));
    EXPECT_EQ(writes(d), creationWrites());
    // Keyed by window handle. The standard size announced in the design view, 115 by 45, is
    // separate from the 110 by 110 the component was created with.
    const std::vector<std::int32_t> size = host.standardSizes[std::int32_t(d.wnd)];
    ASSERT_GE(size.size(), 2u);
    EXPECT_EQ(size[0], 115);
    EXPECT_EQ(size[1], 45);
    const auto& pins = announced(host, d);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Число (Yn)"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Выходное значение селектора"));
    EXPECT_EQ(pins.at(1).kind, CONTACT_OUTPUT);
    EXPECT_EQ(pins.at(1).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    EXPECT_TRUE(pins.at(1).flag1 && pins.at(1).flag2);
    EXPECT_EQ(pins.at(2).kind, CONTACT_MANAGER);
}

TEST_F(LineSelector, EverySetterWritesOneScalePropertyAsGivenAndValueGoesToContact2) {
    struct Case {
        DISPID id;
        Variant v;
        Write expected;
    };
    // Each row pairs a component id and value with the one scale write it must cause. Floats
    // arrive as VT_R8 and booleans as a VT_I4 of 0 or 1. Out-of-range looking input such as -4
    // marks or 1000 lines is passed on unchanged.
    const Case cases[] = {
        {ID_VALUE, Variant(7.0f), realW(3, 7)},
        {ID_STATUS, Variant(false), longW(1, 0)},
        {ID_MIN, Variant(10.0f), realW(4, 10)},
        {ID_MAX, Variant(0.0f), realW(5, 0)},
        {ID_FIX, Variant(true), longW(2, 1)},
        {ID_FONTNAME, Variant(QStringLiteral("Liberation Serif")), textW(12, QStringLiteral("Liberation Serif"))},
        {ID_FONTSIZE, Variant(std::int32_t(9)), longW(11, 9)},
        {ID_MARK, Variant(std::int32_t(-4)), longW(7, -4)},
        {ID_LINE, Variant(std::int32_t(1000)), longW(8, 1000)},
        {ID_POINT, Variant(true), longW(9, 1)},
        {ID_UNIT, Variant(QStringLiteral("мм")), textW(13, QStringLiteral("мм"))},
        {ID_FONCOLOR, Variant(std::int32_t(0x123456)), longW(14, 0x123456)},
        {ID_COLOR, Variant(std::int32_t(0xFF)), longW(15, 0xFF)},
    };
    for (const Case& k : cases) {
        // A new component per row, so no row depends on values left by another.
        TestHost::Component& c = rigged();
        scale(c)->clearJournal();
        // Set to 0 first so that the 1 checked below can only come from the setter under test. It
        // follows the journal clear and must itself write nothing to the scale, or the
        // single-write check would fail.
        put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
        put(c, k.id, k.v);
        EXPECT_EQ(writes(c), Writes{k.expected}) << k.id;
        EXPECT_EQ(host.get(c, k.id).toString(), k.v.toString()) << k.id;
        EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 1) << k.id;
        EXPECT_TRUE(sent(out1).empty()) << k.id;
        // Setting Value is reported on contact 2 and never on contact 1, which carries the
        // operator's picks. The other setters send nothing.
        EXPECT_EQ(sent(out2), k.id == ID_VALUE ? (Sent{{7.0f, 1}}) : Sent{}) << k.id << ", also without a run";
    }
    // Min 10 and Max 0 reach the scale as given.
    TestHost::Component& c = rigged();
    // A minimum above the maximum is neither swapped nor clamped on its way to the scale.
    put(c, ID_MIN, Variant(10.0f));
    put(c, ID_MAX, Variant(0.0f));
    EXPECT_EQ(scale(c)->GetMin(), 10.0);
    EXPECT_EQ(scale(c)->GetMax(), 0.0);
    // While running the same: value events report contact 2.
    host.start();
    out2->clear();
    host.valueEvents(c, true);
    host.clearEvents();
    put(c, ID_VALUE, Variant(2.5f));
    EXPECT_EQ(sent(out2), (Sent{{2.5f, 1}}));
    const auto floats = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, &c);
    ASSERT_EQ(floats.size(), 1u);
    // Argument 1 of the event is the contact number.
    EXPECT_EQ(floats[0]->args.at(1).toInt(), 2);
}

TEST_F(LineSelector, TheOperatorsPicksGoOutOnContact1) {
    TestHost::Component& c = rigged();
    clickAt(c, 4.5);                           // disabled before the run
    EXPECT_TRUE(sent(out1).empty());
    host.start();
    EXPECT_TRUE(IsWindowEnabled(innerOf(c)));
    // The probes, the modified mark and the journal are all reset after the start, so the checks
    // below see the effects of one click.
    out1->clear();
    out2->clear();
    put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    scale(c)->clearJournal();
    // A pick travels the other way from a setter: the scale raises its event, the component stores
    // 4.5 and sends it on contact 1. Contact 2 stays silent, nothing is written to the scale and
    // the modified mark stays 0.
    clickAt(c, 4.5);
    EXPECT_EQ(sent(out1), (Sent{{4.5f, 1}}));
    EXPECT_TRUE(sent(out2).empty());
    EXPECT_EQ(host.get(c, ID_VALUE).toFloat(), 4.5f);
    EXPECT_TRUE(writes(c).empty()) << "the scale is not written back";
    EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 0);
    for (const Received& r : out1->received) EXPECT_EQ(r.text, helpOf(host, c));
    // The wheel steps one intermediate division (9 / 50).
    SendMessage(innerOf(c), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // 4.5 + 9 / 50 = 4.68, where 50 is 10 main divisions times 5 intermediate ones. The float
    // comparison allows for rounding, as 4.68 has no exact binary form.
    EXPECT_FLOAT_EQ(sent(out1).back().first, 4.68f);

    // Stopped: the scale is disabled, but the scale's event alone is still sent.
    host.stop();
    out1->clear();
    EXPECT_FALSE(IsWindowEnabled(innerOf(c)));
    clickAt(c, 1);
    EXPECT_TRUE(sent(out1).empty());
    Variant arg(2.25);
    // Holds a pointer to arg and not a copy, so arg has to live until both calls are done.
    DispParams one{&arg, 1};
    // Calls the component's sink directly, bypassing the disabled window. The event from 1001, the
    // scale's control id, is sent on; the same event from 1000 is ignored, which is why one entry
    // is expected and not two.
    dynamic_cast<IEventSink*>(c.dispatch())->OnEvent(1001, LINEPICK_EVENT_PICK, one);
    dynamic_cast<IEventSink*>(c.dispatch())->OnEvent(1000, LINEPICK_EVENT_PICK, one);
    EXPECT_EQ(sent(out1), (Sent{{2.25f, 1}}));
}

TEST_F(LineSelector, WithoutTheScaleTheSettersOnlyStore) {
    // Must precede rigged(), since the scale is created together with the component.
    CoRevokeClassObject(LinepickCtrl::classId());
    TestHost::Component& c = rigged();
    EXPECT_EQ(innerOf(c), 0u);
    EXPECT_EQ(LinepickCtrl::liveCount(), 0);
    put(c, ID_MIN, Variant(3.0f));
    put(c, ID_UNIT, Variant(QStringLiteral("В")));
    put(c, ID_FONTNAME, Variant(QStringLiteral("Courier")));
    put(c, ID_POINT, Variant(true));
    EXPECT_EQ(host.get(c, ID_MIN).toFloat(), 3.0f);
    EXPECT_EQ(host.get(c, ID_UNIT).toString(), QStringLiteral("В"));
    // A stored true reads back as -1, the automation form of true, whereas the scale is given 1
    // for the same property.
    EXPECT_EQ(host.get(c, ID_POINT).toInt(), -1);
    host.start();
    put(c, ID_VALUE, Variant(6.0f));
    host.stop();
    EXPECT_EQ(sent(out2), (Sent{{6.0f, 1}}));
    EXPECT_TRUE(sent(out1).empty());
    QImage img(110, 110, QImage::Format_ARGB32);
    // Filled with black first, so a centre pixel the component failed to paint would not match the
    // page colour.
    img.fill(Qt::black);
    windowFromHandle(c.wnd)->widget()->render(&img);
    EXPECT_EQ(QColor(img.pixel(55, 55)), QColor(0xEF, 0xEF, 0xEF)) << "the page colour";
}

TEST_F(LineSelector, PersistedNamesInOrderAndALoadedStateReachesTheScale) {
    TestHost::Component& c = make();
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    // The order matters as well as the names, because the loop below compares the entries index by
    // index.
    const std::vector<std::pair<const char*, QString>> own = {
        {"Состояние", "1"},
        {"Фиксация", "0"},
        {"Текущее значение", "1"},
        {"Максимальное значение", "9"},
        {"Минимальное значение", "0"},
        {"Вид шкалы", "1"},
        {"Количество основных делений шкалы", "10"},
        {"Количество промежуточных делений между основными", "5"},
        {"Цвет фона", QString::number(GetSysColor(COLOR_BTNFACE))},
        {"Цвет", QString::number(0xCCCCCC)},
        {"Шрифт", "Arial"},
        {"Размер шрифта", "14"},
        {"Малые метки", "0"},
    };
    std::vector<std::pair<QString, QString>> saved;
    bool after = false;
    for (const auto& [name, v] : bag.items()) {
        // Once the first of the component's own names is met, this stays true, so that entry and
        // all later ones are collected while whatever the bag holds before it is skipped.
        after = after || name == QStringLiteral("Состояние");
        if (after) saved.emplace_back(name, v.toString());
    }
    // Has to be an ASSERT: the loop below indexes saved by the length of own.
    ASSERT_EQ(saved.size(), own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(saved[i].first, QString::fromUtf8(own[i].first));
        EXPECT_EQ(saved[i].second, own[i].second) << own[i].first;
    }
    EXPECT_FALSE(bag.contains(QStringLiteral("Единица измерения"))) << "the unit is not kept";

    PropertyBag changed = bag;
    changed.set(QStringLiteral("Текущее значение"), Variant(6.5f));
    changed.set(QStringLiteral("Вид шкалы"), Variant(std::int32_t(2)));
    changed.set(QStringLiteral("Шрифт"), Variant(QStringLiteral("Liberation Sans")));
    TestHost::Component& d = make();
    // Drops the creation writes, so what remains comes from Load.
    scale(d)->clearJournal();
    ASSERT_EQ(persist(d)->Load(changed), S_OK);
    // Loading repeats the whole creation sequence, unchanged properties included. Just the three
    // altered entries differ: 4 is the value, 5 the scale kind and 12 the font name.
    Writes expected = creationWrites();
    std::get<2>(expected[4]) = QStringLiteral("6.5");
    std::get<2>(expected[5]) = QStringLiteral("2");
    std::get<2>(expected[12]) = QStringLiteral("Liberation Sans");
    EXPECT_EQ(writes(d), expected);
    // The kind loaded above, 2, turns the scale vertical.
    EXPECT_TRUE(scale(d)->vertical());
    EXPECT_EQ(scale(d)->GetValue(), 6.5);
}

TEST_F(LineSelector, ClosingLeavesNoScaleBehind) {
    TestHost::Component& c = make();
    TestHost::Component& d = make(false);
    host.start();
    // Taken before the components are destroyed, because innerOf() needs a living component.
    const HWND a = innerOf(c), b = innerOf(d);
    ASSERT_TRUE(a && b);
    // The design view's hidden scale counts too. The count is absolute, so this also relies on no
    // scale surviving from an earlier test.
    EXPECT_EQ(LinepickCtrl::liveCount(), 2);
    host.stop();
    host.destroy(c);
    host.destroy(d);
    processPending();
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(LinepickCtrl::liveCount(), 0);
}

TEST_F(LineSelector, TheDesignViewPagePictureShowsNothingOfIt) {
    TestHost::Component& d = make(false);
    QImage page(200, 200, QImage::Format_ARGB32);
    page.fill(0xFF336699);
    // QImage shares its pixels until one copy is written to, so this keeps the original picture
    // even if the call draws on page.
    const QImage before = page;
    // The image is passed as its address in an integer, so page has to stay alive and in place
    // during the call. The even fill makes a single changed pixel enough to fail the comparison.
    host.call(d, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
    EXPECT_EQ(page, before);
}
