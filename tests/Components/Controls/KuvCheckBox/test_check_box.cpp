// The check box through the test host and its module: clicks and Check as 0/1 of type 0,
// Enable, the background colour and transparency, persistence by version, the close.
#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/widgethost.h>

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.CheckBox.1");
// These are the dispatch ids handed to host.get and host.put, so they must match the ids the
// component answers to. The enum is based on DISPID so that they pass without a cast.
enum : DISPID { ID_CHECK = 1, ID_NAME = 2, ID_COLOR = 3, ID_TRANSPARENT = 4, ID_ENABLE = 5 };
constexpr int kButtonId = 1;

// Each test gets its own TestHost. make() creates a component there and attaches a probe, and
// whatever the component then sends gathers in rig.sink, where sent() reads it. The tests drive
// the control in two ways, through its properties with host.put and through mouse messages with
// click(), and they look at the result in the property, in the Qt button and in the sink. run()
// and design() move the whole host between its two states.
class CheckBox : public ::testing::Test {
protected:
    // The module has to be registered before make() can create a component by its ProgID.
    void SetUp() override { registerComponentModule(QStringLiteral("KuvCheckBox")); }
    // rig is replaced on every call, so after a second make() sent() reports on the newest
    // component's probe only. The 60 by 20 rectangle is what the size checks expect back.
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(10, 10, 60, 20));
        rig = withProbe(host, c, {{1, 2}});
        return c;
    }
    static HWND button(const TestHost::Component& c) { return GetDlgItem(c.wnd, kButtonId); }
    // Goes from the component's child window to the Button object behind the handle and then to
    // its Qt widget. The result is null if the handle does not belong to a Button.
    static QAbstractButton* face(const TestHost::Component& c) {
        auto* b = dynamic_cast<Button*>(windowFromHandle(button(c)));
        return b ? b->button() : nullptr;
    }
    // The operator's click, as the platform delivers it.
    static void click(const TestHost::Component& c) {
        // Press and release go to the button's own window at the same point, so together they make
        // one click. SendMessage returns only after the message is handled, so a test can look at
        // the sink straight afterwards.
        SendMessage(button(c), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        SendMessage(button(c), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }
    // Reads the palette's Window role, not painted pixels; the background test grabs the widget
    // separately to check the painting.
    static QColor background(const TestHost::Component& c) { return face(c)->palette().color(QPalette::Window); }
    void run() {
        // The component windows are enabled before the host starts, and design() undoes this in
        // reverse order. Both loops cover every component in the host, not just the latest.
        for (const auto& k : host.components) EnableWindow(k->wnd, true);
        host.start();
    }
    void design() {
        host.stop();
        for (const auto& k : host.components) EnableWindow(k->wnd, false);
    }
    // Reduces each received item to its value and type code, in order of arrival, so that a whole
    // sequence can be compared in one expectation.
    std::vector<std::pair<std::int32_t, std::int32_t>> sent() const {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const Received& r : rig.sink->received) out.emplace_back(r.value, r.type);
        return out;
    }
    TestHost host;
    Rig rig;
};

using Sent = std::vector<std::pair<std::int32_t, std::int32_t>>;

} // namespace

TEST_F(CheckBox, CreationGivesTheContactTheLabelAndADisabledBox) {
    // This component is created with operate false, and the second one below with operate true.
    // The announced contacts are looked up by contact number, 1 for the output and 2 for the
    // managing input.
    TestHost::Component& d = make(false);
    const auto& standard = host.standardSizes[std::int32_t(d.wnd)];
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 115);
    EXPECT_EQ(standard[1], 45);
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("CheckBox_")));
    const auto& got = announced(host, d);
    ASSERT_EQ(got.size(), 2u);
    const AnnouncedContact& out = got.at(1);
    EXPECT_EQ(out.name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(out.description, QStringLiteral("На выходе управляющий сигнал"));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 0.5f);
    EXPECT_EQ(out.kind, CONTACT_OUTPUT);
    EXPECT_EQ(out.contactType, OUT_BOOL);
    EXPECT_EQ(out.valueKind, VALUE_LONG);
    EXPECT_TRUE(out.flag1);
    EXPECT_TRUE(out.flag2);
    EXPECT_EQ(got.at(2).contactType, IN_MANAGE);

    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 60);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 20);
    QAbstractButton* b = face(c);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isCheckable());
    EXPECT_EQ(b->text(), QStringLiteral("Check")) << "a new control takes the stored default";
    // The default grey has three equal bytes, so it says nothing about byte order. The background
    // test covers that with unequal ones.
    EXPECT_EQ(host.get(c, ID_COLOR).toInt(), 0xC0C0C0);
    EXPECT_EQ(background(c), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(IsWindowEnabled(button(c)));
    host.put(c, ID_NAME, Variant(QStringLiteral("Насос")));
    EXPECT_EQ(b->text(), QStringLiteral("Насос"));
}

TEST_F(CheckBox, ClicksAndCheckSendZeroOrOneAsIntegers) {
    TestHost::Component& c = make();
    host.put(c, ID_CHECK, Variant(true));
    EXPECT_EQ(sent(), (Sent{{1, VT_KUV_LONG}})) << "Check sends also when not running";
    EXPECT_TRUE(face(c)->isChecked());
    // Returns the box to unchecked and drops what the two property writes sent, so the clicks
    // below start from a known state and an empty sink.
    host.put(c, ID_CHECK, Variant(false));
    rig.sink->clear();
    click(c);
    EXPECT_TRUE(sent().empty()) << "a disabled box takes no click";
    run();
    EXPECT_TRUE(sent().empty()) << "nothing goes out at run start";
    // Starting from unchecked, three clicks give 1, 0, 1 and leave the box checked, which is why
    // Check reads true afterwards.
    click(c);
    click(c);
    click(c);
    EXPECT_EQ(sent(), (Sent{{1, VT_KUV_LONG}, {0, VT_KUV_LONG}, {1, VT_KUV_LONG}}));
    EXPECT_TRUE(host.get(c, ID_CHECK).toBool());
    for (const Received& r : rig.sink->received) EXPECT_EQ(r.text, helpOf(host, c));

    // Stopping and running again shows the stored state.
    design();
    // Changes the widget alone, putting it out of step with the stored Check, which is still true
    // after the third click. The next run start must bring the tick back.
    face(c)->setChecked(false);
    run();
    EXPECT_TRUE(face(c)->isChecked());
}

TEST_F(CheckBox, EnableActsOnlyWhileRunning) {
    TestHost::Component& c = make();
    run();
    EXPECT_TRUE(IsWindowEnabled(button(c)));
    host.put(c, ID_ENABLE, Variant(false));
    EXPECT_FALSE(IsWindowEnabled(button(c)));
    rig.sink->clear();
    click(c);
    EXPECT_TRUE(sent().empty());
    design();
    // While stopped, setting Enable to true must leave the box disabled. It then goes back to
    // false, so that the following run start has a stored false to apply.
    host.put(c, ID_ENABLE, Variant(true));
    EXPECT_FALSE(IsWindowEnabled(button(c)));
    host.put(c, ID_ENABLE, Variant(false));
    run();
    EXPECT_FALSE(IsWindowEnabled(button(c))) << "a run start follows Enable";
}

TEST_F(CheckBox, TheBackgroundIsColorOrThePageColourWhenTransparent) {
    TestHost::Component& c = make();
    struct Step { const char* what; std::function<void()> act; QColor want; };
    // The steps build on each other and must stay in this order. The page colour sent in the
    // second step stays hidden until transparency is set in the third, and the Color written in
    // the fifth shows only once the sixth clears transparency. Colours carry red in the low byte,
    // so 0x804020 becomes red 0x20, green 0x40, blue 0x80.
    const Step steps[] = {
        {"Color", [&] { host.put(c, ID_COLOR, Variant(std::int32_t(0x0000FF))); }, QColor(0xFF, 0, 0)},
        {"a page colour without transparency", [&] { SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x00FF00, 0); }, QColor(0xFF, 0, 0)},
        {"transparent", [&] { host.put(c, ID_TRANSPARENT, Variant(true)); }, QColor(0, 0xFF, 0)},
        {"a new page colour", [&] { SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x804020, 0); }, QColor(0x20, 0x40, 0x80)},
        {"Color while transparent", [&] { host.put(c, ID_COLOR, Variant(std::int32_t(0x00FFFF))); }, QColor(0x20, 0x40, 0x80)},
        {"transparency cleared", [&] { host.put(c, ID_TRANSPARENT, Variant(false)); }, QColor(0xFF, 0xFF, 0)},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(background(c), s.want) << s.what;
    }
    // The face paints it.
    QAbstractButton* b = face(c);
    b->resize(60, 20);
    // The sample point is taken from the image's own size, since a grab can be larger than the
    // widget on a scaled display. At a scale of one it is pixel (58, 10), close to the right edge.
    const QImage shot = b->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() / 2), QColor(0xFF, 0xFF, 0));
}

TEST_F(CheckBox, PersistsByVersionAndLoadingRebuildsTheBackground) {
    TestHost::Component& a = make(false);
    host.put(a, ID_NAME, Variant(QStringLiteral("Клапан")));
    host.put(a, ID_CHECK, Variant(true));
    host.put(a, ID_COLOR, Variant(std::int32_t(0x112233)));
    host.put(a, ID_TRANSPARENT, Variant(true));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30001);
    EXPECT_EQ(bag.find(QStringLiteral("Название"))->toString(), QStringLiteral("Клапан"));
    EXPECT_EQ(bag.find(QStringLiteral("Состояние"))->toInt(), 1);
    EXPECT_EQ(bag.find(QStringLiteral("Цвет фона"))->toInt(), 0x112233);
    EXPECT_EQ(bag.find(QStringLiteral("Прозрачность"))->toInt(), 1);

    // Older stores: the later groups take their stored defaults.
    struct Case { std::uint32_t version; const char* name; bool check; std::int32_t colour; bool transparent; };
    // Each row adds or drops one group: name and state are read from 0x10000, the colour from
    // 0x10001, and transparency is present at 0x30001.
    const Case cases[] = {
        {0x30001, "Клапан", true, 0x112233, true},
        {0x10001, "Клапан", true, 0x112233, false},
        {0x10000, "Клапан", true, 0xC0C0C0, false},
        {0x0, "Check", false, 0xC0C0C0, false},
    };
    for (const Case& k : cases) {
        // The copy keeps every saved value and changes only the version. A default that comes back
        // therefore shows that the version decided, not a missing entry.
        PropertyBag stored = bag;
        stored.set(QStringLiteral("_Version"), Variant(k.version));
        TestHost::Component& b = make();
        // The page colour arrives before the load, so a transparent result has something to show,
        // and an opaque one proves that it ignores the page.
        SendMessage(b.wnd, WM_KUV_SET_COLOR, 0x445566, 0);
        ASSERT_EQ(persist(b)->Load(stored), S_OK) << k.version;
        EXPECT_EQ(host.get(b, ID_NAME).toString(), QString::fromUtf8(k.name)) << k.version;
        EXPECT_EQ(face(b)->text(), QString::fromUtf8(k.name)) << k.version;
        EXPECT_EQ(host.get(b, ID_CHECK).toBool(), k.check) << k.version;
        EXPECT_EQ(face(b)->isChecked(), k.check) << k.version;
        EXPECT_EQ(host.get(b, ID_COLOR).toInt(), k.colour) << k.version;
        EXPECT_EQ(host.get(b, ID_TRANSPARENT).toBool(), k.transparent) << k.version;
        // Unpacks the low byte as red: 0x112233 gives red 0x33, green 0x22, blue 0x11. The
        // transparent row expects the page colour 0x445566 in the same order.
        const QColor want = k.transparent ? QColor(0x66, 0x55, 0x44)
                                          : QColor(k.colour & 0xFF, (k.colour >> 8) & 0xFF, (k.colour >> 16) & 0xFF);
        EXPECT_EQ(background(b), want) << k.version;
    }
}

TEST_F(CheckBox, ClosingLeavesNothingBehind) {
    TestHost::Component& c = make();
    run();
    const HWND b = button(c);
    ASSERT_TRUE(b);
    // Both handles are copied first, because c refers to the component that destroy() removes.
    const HWND w = c.wnd;
    host.destroy(c);
    QApplication::processEvents();
    // processEvents() alone may leave deleteLater() requests waiting, so they are delivered
    // explicitly before the widgets are counted. The search covers the whole application, so a
    // button left by any other owner would fail it too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(b));
    for (QWidget* x : QApplication::allWidgets()) EXPECT_FALSE(qobject_cast<QAbstractButton*>(x)) << "the box went";
}
