// The knob selector through the test host, with the rotary-knob control hosted
// as child 1001: what it writes to the knob (ids, order, variant types), what it
// sends when the operator turns the knob, and the same without the knob.
#include <component_rig.h>

#include <Turnknob.h>

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/persist.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;
using kuv::turnknob::ControlCall;
using kuv::turnknob::TurnknobCtrl;

namespace {

const QString kProgId = QStringLiteral("Kuv.Knob.1");
// These are the component's own ids, 1 to 7, and they differ from the ids the hosted knob
// receives. ID_POSITION is 4 here but arrives at the knob as write 3, ID_UNITNAME 5 arrives as 4,
// ID_SCALE 6 as 5 and ID_BACKCOLOR 7 as 6.
enum : DISPID { ID_MIN = 1, ID_MAX, ID_STATUS, ID_POSITION, ID_UNITNAME, ID_SCALE, ID_BACKCOLOR };

// One write to the knob: id, variant type, value as text.
struct Write {
    DISPID id;
    // Part of the comparison, so the right value sent with the wrong variant type still fails a
    // test.
    VARTYPE vt;
    QString value;
    bool operator==(const Write&) const = default;
};
// Lets gtest print a readable id, type and value when two write lists differ.
std::ostream& operator<<(std::ostream& os, const Write& w) {
    return os << "{" << w.id << ", vt " << w.vt << ", " << w.value.toStdString() << "}";
}
using Writes = std::vector<Write>;
using Sent = std::vector<std::pair<float, std::int32_t>>;   // value, type

class Knob : public ::testing::Test {
protected:
    void SetUp() override {
        // Both classes have to be registered before place() creates a component. The journal is
        // static and shared by all knobs, so it is emptied to drop calls recorded by an earlier
        // test.
        registerComponentModule(QStringLiteral("KuvKnob"));
        turnknob::registerTurnknobControl();
        TurnknobCtrl::clearJournal();
    }
    // Registers the control again because WithoutTheKnobTheSettersOnlyStore revokes it, and the
    // registration outlives the fixture object.
    void TearDown() override { turnknob::registerTurnknobControl(); }

    // A knob in the operator view with a probe on contact 1.
    void place(bool operate = true) {
        // Both pointers refer to objects handed out by host, and the helpers below dereference
        // them, so place() has to run first. The link joins contact 1 of the knob to contact 2 of
        // the probe.
        knob = &host.create(kProgId, operate);
        probe = &host.createProbe(true, 0, &probeComponent);
        host.link(*knob, 1, *probeComponent, 2);
    }
    HWND inner() const { return GetDlgItem(knob->wnd, 1001); }
    // The property writes the knob received, in order.
    Writes writes() const {
        Writes out;
        // The journal mixes calls from all knobs, so entries are kept by window. The written value
        // is the last argument, and the check for empty arguments is what makes args.back() valid.
        for (const ControlCall& c : TurnknobCtrl::journal())
            if (c.isPut() && c.wnd == inner() && !c.args.empty())
                out.push_back({c.id, c.args.back().vt(), c.args.back().toString()});
        return out;
    }
    // Gives null when no knob is hosted, so callers check it before use.
    TurnknobCtrl* knobControl() const { return dynamic_cast<TurnknobCtrl*>(windowFromHandle(inner())); }
    Sent sent() const {
        Sent out;
        for (const Received& r : probe->received) out.push_back({r.asFloat(), r.type});
        return out;
    }
    // A failed ASSERT leaves just this helper. The calling test carries on with its next line.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*knob, id, v), S_OK) << id; }
    // The operator presses the left button where the knob points at position n.
    void pressAt(int n) {
        QRect r;
        GetClientRect(inner(), &r);
        TurnknobCtrl* k = knobControl();
        ASSERT_NE(k, nullptr);
        // The point is computed from the knob's current size and limits, so the same n lands
        // elsewhere on the face once Min or Max has changed.
        const QPoint p = TurnknobCtrl::pointFor(n, r.size(), k->low(), k->high());
        SendMessage(inner(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
        SendMessage(inner(), WM_LBUTTONUP, 0, MAKELPARAM(p.x(), p.y()));
    }
    // Empties both records together, so that what a test reads next comes from the step after this
    // call and not from creation or setup.
    void clear() {
        TurnknobCtrl::clearJournal();
        probe->clear();
    }

    TestHost host;
    TestHost::Component* knob = nullptr;
    TestHost::Component* probeComponent = nullptr;
    Probe* probe = nullptr;
};

// Text, because Write holds its value as text.
QString btnFace() { return QString::number(GetSysColor(COLOR_BTNFACE)); }

} // namespace

TEST_F(Knob, RegistersKuvKnobWithItsNamesAndContact) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Селектор №3"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Селектор №3"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    place();
    EXPECT_EQ(host.get(*knob, DISPID_KUV_WIDTH).toInt(), 70);
    EXPECT_EQ(host.get(*knob, DISPID_KUV_HEIGHT).toInt(), 70);
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Число (Yn)"));
    EXPECT_EQ(pins.at(1).kind, CONTACT_OUTPUT);
    EXPECT_EQ(pins.at(1).contactType, OUT_SIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    // The background colour is "FonColor" in the dispatch map and "BackColor" in the type library.
    DISPID id = 0;
    EXPECT_EQ(knob->dispatch()->GetIDsOfNames(QStringLiteral("FonColor"), &id), S_OK);
    EXPECT_EQ(id, ID_BACKCOLOR);
    QString libName, doc;
    ASSERT_EQ(knob->dispatch()->GetTypeInfo()->GetDocumentation(ID_BACKCOLOR, &libName, &doc), S_OK);
    EXPECT_EQ(libName, QStringLiteral("BackColor"));
}

TEST_F(Knob, CreationHostsTheKnobAndWritesItInOrderWithItsTypes) {
    place();
    ASSERT_TRUE(inner());
    EXPECT_TRUE(IsWindowVisible(inner()));
    EXPECT_FALSE(IsWindowEnabled(inner())) << "created disabled";
    // The first number is the knob's id: background 6, maximum 2, minimum 1, position 3, scale 5,
    // unit 4. The limits arrive before the position. Comparing whole lists also catches an extra,
    // missing or reordered write.
    EXPECT_EQ(writes(), (Writes{{6, VT_UI4, btnFace()}, {2, VT_I2, "10"}, {1, VT_I2, "0"}, {3, VT_I2, "1"},
                                {5, VT_R4, "1"}, {4, VT_BSTR, QStringLiteral("мВ")}}));
    EXPECT_EQ(host.get(*knob, ID_POSITION).toInt(), 1);
    EXPECT_EQ(host.get(*knob, ID_UNITNAME).toString(), QStringLiteral("мВ"));

    // The design view has the knob too, hidden.
    TestHost::Component& design = host.create(kProgId, false);
    // Looked up through the design component's own window, since inner() follows the knob member,
    // which is still the operator view.
    const HWND hidden = GetDlgItem(design.wnd, 1001);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(IsWindowVisible(hidden));
}

TEST_F(Knob, SettersWriteTheKnobWithItsTypesAndLimitsSaturate) {
    place();
    struct Case { DISPID id; Variant in; Write written; Variant readBack; };
    // The cases run in turn on one knob, so the limits set by earlier rows stay in force. Values
    // beyond 16 bits are clamped before they are stored: -40000 is written as -32768 and also
    // reads back as -32768.
    const Case cases[] = {
        {ID_MIN, Variant(std::int32_t(-5)), {1, VT_I2, "-5"}, Variant(std::int32_t(-5))},
        {ID_MIN, Variant(std::int32_t(-40000)), {1, VT_I2, "-32768"}, Variant(std::int32_t(-32768))},
        {ID_MAX, Variant(std::int32_t(40000)), {2, VT_I2, "32767"}, Variant(std::int32_t(32767))},
        {ID_MAX, Variant(std::int32_t(20)), {2, VT_I2, "20"}, Variant(std::int32_t(20))},
        {ID_UNITNAME, Variant(QStringLiteral("об/мин")), {4, VT_BSTR, QStringLiteral("об/мин")},
         Variant(QStringLiteral("об/мин"))},
        {ID_SCALE, Variant(0.25f), {5, VT_R4, "0.25"}, Variant(0.25f)},
        {ID_BACKCOLOR, Variant(std::int32_t(0x00336699)), {6, VT_UI4, QString::number(0x00336699)},
         Variant(std::int32_t(0x00336699))},
    };
    for (const Case& c : cases) {
        clear();
        put(c.id, c.in);
        EXPECT_EQ(writes(), Writes{c.written}) << c.id;
        // Compared as text, so the check is on the value and not on the variant type it is
        // returned in.
        EXPECT_EQ(host.get(*knob, c.id).toString(), c.readBack.toString()) << c.id;
        EXPECT_TRUE(probe->received.empty()) << "only a position is sent";
    }
}

TEST_F(Knob, PositionShowsOnTheKnobAndSendsItScaledSaturatedTo16Bits) {
    place();
    // Set before the loop's clear(), so the scale write does not show up among the position
    // writes.
    put(ID_SCALE, Variant(2.0f));
    struct Case { std::int32_t position; QString shown; float sent; std::int32_t readBack; };
    // The position is clamped first and multiplied afterwards: 40000 becomes 32767 on the knob and
    // 32767 * 2 = 65534 on the contact. The product itself is not clamped to 16 bits. The 65537
    // row tells clamping from truncation, because its low 16 bits alone would give 1.
    for (const Case& c : {Case{5, "5", 10.0f, 10}, Case{-3, "-3", -6.0f, -6},
                          Case{40000, "32767", 65534.0f, 65534}, Case{-70000, "-32768", -65536.0f, -65536},
                          Case{65537, "32767", 65534.0f, 65534}}) {
        clear();
        put(ID_POSITION, Variant(c.position));
        EXPECT_EQ(writes(), (Writes{{3, VT_I2, c.shown}})) << c.position;
        EXPECT_EQ(sent(), (Sent{{c.sent, VT_KUV_FLOAT}})) << c.position;
        EXPECT_EQ(host.get(*knob, ID_POSITION).toInt(), c.readBack) << "the scaled value reads back";
    }
}

TEST_F(Knob, TheOperatorsTurnsGoOutScaledAsFloatsWhileEnabled) {
    place();
    put(ID_SCALE, Variant(0.5f));
    host.start();
    EXPECT_TRUE(IsWindowEnabled(inner())) << "the working state enables the knob at run";
    host.valueEvents(*knob, true);
    // Done after the start and after switching value events on, so the lists below hold nothing
    // but the operator's four actions.
    clear();
    host.clearEvents();

    // With scale 0.5 the press at 7 sends 3.5, the up key moves to 8 and sends 4.0, two wheel
    // notches reach 10 and send 5.0, and Home returns to 0. Each step builds on the last, so their
    // order matters.
    pressAt(7);
    SendMessage(inner(), WM_KEYDOWN, VK_UP, 1);
    SendMessage(inner(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 2), 0);
    SendMessage(inner(), WM_KEYDOWN, VK_HOME, 1);
    EXPECT_EQ(sent(), (Sent{{3.5f, VT_KUV_FLOAT}, {4.0f, VT_KUV_FLOAT}, {5.0f, VT_KUV_FLOAT}, {0.0f, VT_KUV_FLOAT}}));
    std::vector<double> events;
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, knob)) events.push_back(e->args.at(2).toDouble());
    EXPECT_EQ(events, (std::vector<double>{3.5, 4.0, 5.0, 0.0}));
    EXPECT_EQ(host.get(*knob, ID_POSITION).toInt(), 0);

    // Status FALSE disables the knob at once, during a run and after it; the operator's input is then ignored.
    put(ID_STATUS, Variant(false));
    EXPECT_FALSE(IsWindowEnabled(inner()));
    probe->clear();
    pressAt(9);
    EXPECT_TRUE(probe->received.empty());
    host.stop();
    EXPECT_FALSE(IsWindowEnabled(inner()));
    put(ID_STATUS, Variant(true));
    EXPECT_TRUE(IsWindowEnabled(inner())) << "enabled in design mode too";
    host.stop();
    EXPECT_TRUE(IsWindowEnabled(inner()));
}

TEST_F(Knob, LoadingWritesTheStoredValuesToTheKnobInItsOrder) {
    place();
    put(ID_BACKCOLOR, Variant(std::int32_t(0x112233)));
    put(ID_MAX, Variant(std::int32_t(50)));
    put(ID_MIN, Variant(std::int32_t(-50)));
    put(ID_SCALE, Variant(1.5f));
    // The scale has to be set before this line: 4 * 1.5 gives the current value 6, and it is that
    // product which is saved.
    put(ID_POSITION, Variant(std::int32_t(4)));   // current value 6
    PropertyBag bag;
    ASSERT_EQ(persist(*knob)->Save(bag), S_OK);
    for (const char* name : {"Цвет фона", "Текущее значение", "Максимальное значение", "Минимальное значение",
                             "Множитель", "Состояние"})
        EXPECT_TRUE(bag.contains(QString::fromUtf8(name))) << name;

    TestHost::Component& other = host.create(kProgId, true);
    const HWND otherInner = GetDlgItem(other.wnd, 1001);
    // Cleared after the second component exists, so its creation writes are not counted as writes
    // made by Load.
    TurnknobCtrl::clearJournal();
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    Writes loaded;
    for (const ControlCall& c : TurnknobCtrl::journal())
        if (c.isPut() && c.wnd == otherInner) loaded.push_back({c.id, c.args.back().vt(), c.args.back().toString()});
    // The same order as at creation. The position written is the stored 6, not the 4 that was
    // first put in.
    EXPECT_EQ(loaded, (Writes{{6, VT_UI4, QString::number(0x112233)}, {2, VT_I2, "50"}, {1, VT_I2, "-50"},
                              {3, VT_I2, "6"}, {5, VT_R4, "1.5"}, {4, VT_BSTR, QStringLiteral("мВ")}}));
    // The loaded value is taken as already scaled. Multiplying it again by 1.5 would give 9.
    EXPECT_EQ(host.get(other, ID_POSITION).toInt(), 6);
}

TEST_F(Knob, WithoutTheKnobTheSettersOnlyStore) {
    // Has to come before place(), because the component looks for the control while it is being
    // created.
    turnknob::revokeTurnknobControl();
    place();
    EXPECT_FALSE(inner());
    // The 16-bit clamp belongs to the component and not to the knob, so -32768 is still what reads
    // back.
    put(ID_MIN, Variant(std::int32_t(-40000)));
    put(ID_MAX, Variant(std::int32_t(7)));
    put(ID_SCALE, Variant(3.0f));
    put(ID_UNITNAME, Variant(QStringLiteral("В")));
    put(ID_BACKCOLOR, Variant(std::int32_t(0xFF)));
    put(ID_STATUS, Variant(false));
    host.start();
    put(ID_POSITION, Variant(std::int32_t(2)));
    EXPECT_TRUE(TurnknobCtrl::journal().empty());
    EXPECT_EQ(host.get(*knob, ID_MIN).toInt(), -32768);
    EXPECT_EQ(host.get(*knob, ID_MAX).toInt(), 7);
    EXPECT_EQ(host.get(*knob, ID_UNITNAME).toString(), QStringLiteral("В"));
    EXPECT_FALSE(host.get(*knob, ID_STATUS).toBool());
    // 2 * 3 = 6 goes out even though Status is false. Status holds back the operator's input, not
    // a position set by program. The single entry also shows that creation, the other setters and
    // the start sent nothing.
    EXPECT_EQ(sent(), (Sent{{6.0f, VT_KUV_FLOAT}})) << "a position set by program still goes out";
    EXPECT_EQ(host.get(*knob, ID_POSITION).toInt(), 6);
}

TEST_F(Knob, ClosingLeavesNoKnobBehind) {
    const int before = TurnknobCtrl::liveCount();
    place();
    // The handle is kept because inner() reads through the component, which is gone after
    // destroy().
    const HWND k = inner();
    ASSERT_TRUE(k);
    EXPECT_EQ(TurnknobCtrl::liveCount(), before + 1);
    host.destroy(*knob);
    processPending();
    EXPECT_FALSE(IsWindow(k));
    EXPECT_EQ(TurnknobCtrl::liveCount(), before);
}

TEST_F(Knob, TheKnobDrawsItsPointerWhereThePositionIs) {
    place();
    host.start();
    QWidget* face = knobControl() ? knobControl()->widget() : nullptr;
    ASSERT_NE(face, nullptr);
    auto reddish = [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110; };
    QRect r;
    GetClientRect(inner(), &r);
    for (int n : {0, 5, 10}) {
        put(ID_POSITION, Variant(std::int32_t(n)));
        const QImage img = face->grab().toImage();
        const QPoint at = TurnknobCtrl::pointFor(n, r.size(), 0, 10);
        // The mirrored position on the 0 to 10 range, where no pointer should be drawn. For n = 5
        // the mirror is 5 itself, hence the exception below.
        const QPoint opposite = TurnknobCtrl::pointFor(10 - n, r.size(), 0, 10);
        EXPECT_TRUE(reddish(img.pixel(at))) << n;
        if (n != 5) EXPECT_FALSE(reddish(img.pixel(opposite))) << n;
    }
}
