// The channel list button through the test host: channel lists pushed as the host
// pushes them, the menu answered through the popup-menu answerer, the stepped clock
// for the list's one-second delay.
#include <component_rig.h>
#include <test_paths.h>

#include <kuv/commdlg.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.KuvChanList.1");
enum : DISPID { ID_CHANNEL = 1, ID_ACTIVECOLOR, ID_INACTIVECOLOR, ID_ISACTIVE, ID_SHOWLIST, ID_NEWSTYLE };
constexpr DISPID kClickPointEvent = 178;

struct Out {
    QString text;
    std::int32_t value;
    bool operator==(const Out&) const = default;
};
using Outs = std::vector<Out>;

// gtest prints both sides of a failed comparison through this operator. It is found by
// argument-dependent lookup, so it has to stay in the namespace of Out.
std::ostream& operator<<(std::ostream& os, const Out& o) { return os << '"' << o.text.toStdString() << "\" " << o.value; }

using Channels = std::vector<TestHost::Channel>;

TestHost::Channel channel(const char* name, std::int32_t id, std::int32_t typeAdc, const char* unit = "В") {
    TestHost::Channel c;
    c.name = QString::fromUtf8(name);
    c.id = id;
    c.unit = QString::fromUtf8(unit);
    c.frequency = 1000;
    c.sourceKind = typeAdc;
    return c;
}

// One button whose contact 1 feeds contact 8 of a probe, on a clock that moves when a test steps
// it. A typical test pushes a list, steps the clock past the delay, changes a property or answers
// a menu, and then compares what sent() drains from the probe with active().
class ChannelList : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvChannelList"));
        setSteppedSteadyTime(true);
        clearPopupMenuLog();
        button = &make(true);
        probe = &host.createProbe(true, 0, &probeComponent);
        host.link(*button, 1, *probeComponent, 8);
        // Linking by itself makes the button send its channel, so the probe and the event log are
        // emptied after the link. Otherwise the first sent() of a test would include that value.
        probe->clear();
        host.clearEvents();
    }
    void TearDown() override {
        setPopupMenuAnswerer(nullptr);
        setSteppedSteadyTime(false);
    }

    TestHost::Component& make(bool operate) { return host.create(kProgId, operate, 0, QRect(10, 10, 140, 25)); }
    void put(DISPID id, const Variant& v, const TestHost::Component* c = nullptr) {
        ASSERT_EQ(host.put(c ? *c : *button, id, v), S_OK) << id;
    }
    void push(const Channels& list, const TestHost::Component* c = nullptr) { host.pushChannels(c ? *c : *button, list); }
    void advance(std::uint64_t ms) {
        // Stepping the clock makes timers due, and the pump afterwards lets them be handled. Both
        // are needed before a test looks at the result.
        advanceSteadyTime(ms);
        processPending();
    }
    // A push that the button applies: the list, then its one-second timer.
    void apply(const Channels& list) {
        push(list);
        advance(1000);
    }
    bool active(const TestHost::Component* c = nullptr) {
        Variant r;
        EXPECT_EQ(host.call(c ? *c : *button, ID_ISACTIVE, {}, &r), S_OK);
        EXPECT_EQ(r.vt(), VT_BOOL);
        // A VT_BOOL true is -1, not 1, so the comparison also rejects a result that was stored as
        // a plain 1.
        return r.toInt() == -1;
    }
    // What the probe received since the last look, every one a type-5 value.
    Outs sent() {
        Outs out;
        for (const Received& r : probe->received) {
            EXPECT_EQ(r.type, VT_KUV_TEXT2) << r.text.toStdString();
            EXPECT_EQ(r.source, button->wnd);
            out.push_back({r.text, r.value});
        }
        // Reading empties the probe, so each call returns what came after the previous one. Tests
        // also call sent() and ignore the result to discard the values of their preparation.
        probe->clear();
        return out;
    }
    // The menu the last request showed: (command, text, checked).
    struct Item {
        UINT id;
        QString text;
        bool checked;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> lastMenu() {
        std::vector<Item> out;
        const auto log = popupMenuLog();
        if (log.empty()) return out;
        for (const MenuItem& m : log.back().menu.items) out.push_back({m.id, m.text, m.checked});
        return out;
    }
    // Answers the next menu with the item of that text (0: none), then handles the posted choice.
    void choose(const QString& text, UINT orId = 0) {
        // The text is looked up in the menu actually shown, so a test names a channel and the
        // command number comes from the button. With a null text no named item matches and orId, 0
        // by default, stands for a menu closed without a choice. Both values are captured by copy
        // because the callback stays installed after this call.
        setPopupMenuAnswerer([text, orId](const PopupMenuRequest& r) -> UINT {
            for (const MenuItem& m : r.menu.items)
                if (m.text == text) return m.id;
            return orId;
        });
        // The click opens the menu and gets its answer before SendMessage returns, but the choice
        // is posted as a message. Without the pump the channel would still be the old one when the
        // test looks.
        SendMessage(button->wnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        processPending();
    }
    QImage face(const TestHost::Component& c, int w = 140, int h = 25) {
        // The button draws at its own place, (10, 10), into an image 20 pixels larger each way,
        // and the copy cuts out its rectangle. Pixel (0, 0) of the result is thus the button's
        // top-left corner; this matches the rectangle in make().
        QImage img(w + 20, h + 20, QImage::Format_ARGB32);
        img.fill(0xFF000000);
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img.copy(10, 10, w, h);
    }

    TestHost host;
    TestHost::Component* button = nullptr;
    TestHost::Component* probeComponent = nullptr;
    Probe* probe = nullptr;
};

} // namespace

TEST_F(ChannelList, RegistersItsProgIdAndAnnouncesOneTextOutput) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->progId, kProgId) << "the spelling \"KUV.\" is kept";
    EXPECT_EQ(rec->displayName, QStringLiteral("Измерительный канал"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ((std::pair{a, b}), (std::pair{1, 1}));
    // The registration tool lists it.
    QProcess tool;
    tool.start(test::binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listed = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(QStringLiteral("KUV.KuvChanList.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvChannelList.so\tИзмерительный канал\t1\t1"))) << listed.toStdString();

    TestHost::Component& design = make(false);
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 2u);
    const AnnouncedContact& out = pins.at(1);
    EXPECT_EQ(out.name, QStringLiteral("Канал"));
    EXPECT_EQ(out.description, QStringLiteral("Измерительный канал"));
    EXPECT_EQ((std::tuple{out.x, out.y, out.kind, out.contactType, out.valueKind, out.flag1, out.flag2}),
              (std::tuple{1.0f, 0.5f, std::int32_t(CONTACT_OUTPUT), std::int32_t(OUT_POLYSIGNAL), 5, true, true}));
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);
    // The announced standard size is 115 by 45, while the fixture's button, created with a
    // rectangle of its own, keeps 140 by 25. The table is keyed by the window handle narrowed to
    // 32 bits.
    EXPECT_EQ(host.standardSizes[std::int32_t(design.wnd)].at(0), 115);
    EXPECT_EQ(host.standardSizes[std::int32_t(design.wnd)].at(1), 45);
    EXPECT_EQ(host.get(*button, DISPID_KUV_WIDTH).toInt(), 140);
    EXPECT_EQ(host.get(*button, DISPID_KUV_HEIGHT).toInt(), 25);
    EXPECT_TRUE(host.get(*button, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Измерительный канал_")));

    EXPECT_EQ(host.get(*button, ID_CHANNEL).toString(), QStringLiteral("вх.канал"));
    EXPECT_EQ(host.get(*button, ID_SHOWLIST).toString(), QStringLiteral("Да"));
    EXPECT_EQ(host.get(*button, ID_ACTIVECOLOR).toInt(), 0xA0E1A0);
    EXPECT_EQ(host.get(*button, ID_INACTIVECOLOR).toInt(), 0xA0A0E1);
    EXPECT_FALSE(host.get(*button, ID_NEWSTYLE).toBool());
    EXPECT_FALSE(active());
    DISPID id = 0;
    EXPECT_EQ(button->dispatch()->GetIDsOfNames(QStringLiteral("IsActive"), &id), S_OK);
    EXPECT_EQ(id, ID_ISACTIVE);
}

// The steps run in order on the same button and build on each other, so moving one changes what
// the next starts from. A usable channel is sent as its name with a semicolon and its identifier,
// an unusable or unlisted one as a bare semicolon and 0.
TEST_F(ChannelList, EvaluatesTheChannelAcrossListPushes) {
    struct Step {
        const char* what;
        std::function<void()> act;
        Outs sent;
        bool active;
    };
    const Channels ab = {channel("A", 11, 1), channel("B", 12, 1)};
    const Out none{QStringLiteral(";"), 0};
    const Out a11{QStringLiteral("A;"), 11};
    // B comes first and stays usable, so the result depends on finding A by name and not on taking
    // the first entry.
    auto withA = [](std::int32_t id, std::int32_t type) { return Channels{channel("B", 12, 1), channel("A", id, type)}; };
    // In the two-push step the pushes fall at 0 and 600 ms and the clock ends at 1600, a full
    // second after the second push; one value comes out. In the step with A listed three times,
    // the identifiers are 31, 32 and 33 with types 4, 1 and 7: the last entry supplies 33 although
    // its type is unusable, and the middle one makes the button active.
    const Step steps[] = {
        {"a list without the default name", [&] { apply(ab); }, {none}, false},
        {"a listed name", [&] { put(ID_CHANNEL, Variant(QStringLiteral("A"))); }, {a11}, true},
        {"the same name again", [&] { put(ID_CHANNEL, Variant(QStringLiteral("A"))); }, {a11}, true},
        {"a push before its second is up", [&] { push(ab); advance(999); }, {}, true},
        {"the second is up: sent again", [&] { advance(1); }, {a11}, true},
        {"two pushes within the second: one evaluation",
         [&] { push(ab); advance(600); push(ab); advance(600); advance(400); }, {a11}, true},
        {"type 4", [&] { apply(withA(11, 4)); }, {none}, false},
        {"type 5", [&] { apply(withA(11, 5)); }, {none}, false},
        {"type 7", [&] { apply(withA(11, 7)); }, {none}, false},
        {"type 10", [&] { apply(withA(11, 10)); }, {none}, false},
        {"usable again under a new identifier", [&] { apply(withA(21, 1)); },
         {{QStringLiteral("A;"), 21}}, true},
        {"types 0, 2, 3, 6, 8 and 9 are usable", [&] {
             // An applied list is sent again even when neither the identifier nor the state has
             // changed, so six types give six equal entries.
             for (std::int32_t type : {0, 2, 3, 6, 8, 9}) apply(withA(21, type));
         }, Outs(6, {QStringLiteral("A;"), 21}), true},
        {"two of the name: the last identifier, active when either is usable",
         [&] { apply({channel("A", 31, 4), channel("A", 32, 1), channel("A", 33, 7)}); },
         {{QStringLiteral("A;"), 33}}, true},
        {"the name differs in case", [&] { apply({channel("a", 11, 1)}); }, {none}, false},
        {"an empty list", [&] { apply({}); }, {none}, false},
        {"an empty name: nothing at all", [&] {
             // An empty name differs from an unlisted one: neither the property write nor the
             // applied list sends anything, not even the bare semicolon, and the button turns
             // inactive.
             put(ID_CHANNEL, Variant(QString()));
             apply(ab);
         }, {}, false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(sent(), s.sent) << s.what;
        EXPECT_EQ(active(), s.active) << s.what;
    }
}

TEST_F(ChannelList, ColoursReEvaluateAndTheLinkAndRunStartSendAtOnce) {
    apply({channel("A", 11, 1)});
    put(ID_CHANNEL, Variant(QStringLiteral("A")));
    sent();
    // The channel is evaluated when a colour is written, but an unchanged result goes out again
    // after the active colour alone. The probe is drained before, so the one entry belongs to this
    // write.
    put(ID_ACTIVECOLOR, Variant(std::int32_t(0x00FF00)));
    EXPECT_EQ(sent(), (Outs{{QStringLiteral("A;"), 11}})) << "the active colour sets the resend flag";
    put(ID_INACTIVECOLOR, Variant(std::int32_t(0x0000FF)));
    EXPECT_TRUE(sent().empty()) << "the inactive colour does not";

    // A new link and the run mode send the channel as it stands, usable or not.
    put(ID_CHANNEL, Variant(QStringLiteral("Z")));
    EXPECT_EQ(sent(), (Outs{{QStringLiteral(";"), 0}}));
    TestHost::Component* pc = nullptr;
    Probe& second = host.createProbe(true, 0, &pc);
    // Two kinds of sending differ here. Writing Z evaluated the name against the list and gave a
    // bare semicolon with 0; the link sends the stored name and the stored identifier without
    // evaluating, so Z goes out with the 11 left over from A.
    host.link(*button, 1, *pc, 8);
    ASSERT_FALSE(second.received.empty());
    EXPECT_EQ(second.received.back().text, QStringLiteral("Z;"));
    EXPECT_EQ(second.received.back().value, 11) << "the identifier last stored";
    EXPECT_EQ(sent(), (Outs{{QStringLiteral("Z;"), 11}})) << "to every link of the contact";
    second.clear();
    // Entering and leaving the run mode both send, hence two equal entries.
    host.runMode(*button, true);
    host.runMode(*button, false);
    EXPECT_EQ(sent(), (Outs{{QStringLiteral("Z;"), 11}, {QStringLiteral("Z;"), 11}}));
    EXPECT_FALSE(active()) << "untouched by the run mode";

    // Value events: 163 with the same text first.
    host.valueEvents(*button, true);
    host.clearEvents();
    put(ID_CHANNEL, Variant(QStringLiteral("A")));
    const auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, button);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->args.at(1).toInt(), 1);
    EXPECT_EQ(events[0]->args.at(2).toString(), QStringLiteral("A;"));
}

TEST_F(ChannelList, MenuItemsAreNumberedByListPosition) {
    // Positions 0..9; those of types 4, 5, 7 and 10 get no item and leave their numbers unused.
    const std::int32_t types[] = {1, 4, 1, 5, 7, 10, 1, 1, 3, 0};
    Channels list;
    // Identifiers are 100 plus the position, so the value sent for a choice tells which list entry
    // was taken: К7 gives 107.
    for (int i = 0; i < 10; ++i)
        list.push_back(channel(qPrintable(QStringLiteral("К%1").arg(i)), 100 + i, types[i]));
    apply(list);
    put(ID_CHANNEL, Variant(QStringLiteral("К2")));
    host.start();
    sent();
    host.clearEvents();

    choose(QStringLiteral("К7"));
    // A command is 1000 plus the position in the pushed list, not in the menu. Position 1 has type
    // 4 and gets no item, so К2 keeps 1002 although it stands second; 1001, 1003, 1004 and 1005 do
    // not occur. The check mark is on К2 because the menu was recorded before К7 was chosen.
    const std::vector<Item> expected = {
        {1000, QStringLiteral("К0"), false}, {1002, QStringLiteral("К2"), true}, {1006, QStringLiteral("К6"), false},
        {1007, QStringLiteral("К7"), false}, {1008, QStringLiteral("К8"), false}, {1009, QStringLiteral("К9"), false},
    };
    EXPECT_EQ(lastMenu(), expected) << "list order, the current channel checked";
    EXPECT_EQ(popupMenuLog().back().answer, 1007u);
    EXPECT_EQ(popupMenuLog().back().flags & TPM_RIGHTBUTTON, UINT(TPM_RIGHTBUTTON));
    EXPECT_EQ(host.get(*button, ID_CHANNEL).toString(), QStringLiteral("К7"));
    EXPECT_EQ(sent(), (Outs{{QStringLiteral("К7;"), 107}}));
    EXPECT_EQ(host.eventsOf(kClickPointEvent, button).size(), 1u) << "event 178 at each opening";

    // The channel already chosen: nothing more; nothing chosen: nothing.
    choose(QStringLiteral("К7"));
    choose(QString());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(host.get(*button, ID_CHANNEL).toString(), QStringLiteral("К7"));
    // Index 3 counts the items shown, of which К7 is the fourth, while its command still reflects
    // list position 7. Now it carries the check mark.
    EXPECT_EQ(lastMenu().at(3), (Item{1007, QStringLiteral("К7"), true}));

    // Operator view: the menu opens at the control's bottom-left corner on the screen.
    QRect r;
    ASSERT_TRUE(GetWindowRect(button->wnd, &r));
    // The height is added to the top because QRect::bottom() is one pixel less than that, for
    // historical reasons in Qt.
    EXPECT_EQ(popupMenuLog().back().pos, QPoint(r.left(), r.top() + r.height()));
    EXPECT_EQ(popupMenuLog().back().owner, button->wnd);
}

// Position 300, command 1300, is still accepted and sends identifier 301. Position 305 is shown
// and answered with 1305, but the choice has no effect: nothing is sent and C300 stays. The menu
// itself holds the full 310 items.
TEST_F(ChannelList, PositionsBeyondThreeHundredAreListedButCannotBeChosen) {
    Channels list;
    for (int i = 0; i < 310; ++i) list.push_back(channel(qPrintable(QStringLiteral("C%1").arg(i)), 1 + i, 1));
    apply(list);
    sent();
    choose(QStringLiteral("C300"));
    EXPECT_EQ(popupMenuLog().back().answer, 1300u);
    EXPECT_EQ(sent(), (Outs{{QStringLiteral("C300;"), 301}}));
    choose(QStringLiteral("C305"));
    EXPECT_EQ(popupMenuLog().back().answer, 1305u);
    EXPECT_EQ(lastMenu().size(), 310u);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(host.get(*button, ID_CHANNEL).toString(), QStringLiteral("C300"));
}

// While running, the menu depends on ShowList matching Да or Yes in that exact case, and the
// settings message does not get round a Нет. While stopped, Нет does not keep it closed. With an
// empty list there is no menu even though the project is stopped and ShowList says Да.
TEST_F(ChannelList, WhenTheMenuOpens) {
    struct Case {
        const char* what;
        bool run;
        const char* showList;
        UINT message;
        bool emptyList;
        bool opens;
    };
    const Case cases[] = {
        {"running, Да, left button", true, "Да", WM_LBUTTONUP, false, true},
        {"running, Yes, right button", true, "Yes", WM_RBUTTONUP, false, true},
        {"running, Нет", true, "Нет", WM_LBUTTONUP, false, false},
        {"running, да in other case", true, "да", WM_LBUTTONUP, false, false},
        {"running, Нет, settings message", true, "Нет", WM_KUV_SHOW_SETTINGS, false, false},
        {"stopped, Нет, settings message", false, "Нет", WM_KUV_SHOW_SETTINGS, false, true},
        {"stopped, Нет, click", false, "Нет", WM_LBUTTONUP, false, true},
        {"an empty list", false, "Да", WM_KUV_SHOW_SETTINGS, true, false},
    };
    setPopupMenuAnswerer([](const PopupMenuRequest&) { return 0u; });
    for (const Case& c : cases) {
        TestHost::Component& b = make(true);
        // The clock is not stepped after this push, yet the menu opens in the rows that expect it.
        // The menu works from the pushed list at once; the one-second delay concerns the
        // evaluation of the channel.
        push(c.emptyList ? Channels{} : Channels{channel("A", 1, 1)}, &b);
        put(ID_SHOWLIST, Variant(QString::fromUtf8(c.showList)), &b);
        host.runMode(b, c.run);
        // The logs are emptied after the button is set up and before the message, so the counts
        // below cover this one message. Menu and click event are expected together or not at all.
        clearPopupMenuLog();
        host.clearEvents();
        SendMessage(b.wnd, c.message, 0, 0);
        EXPECT_EQ(popupMenuLog().size(), c.opens ? 1u : 0u) << c.what;
        EXPECT_EQ(host.eventsOf(kClickPointEvent, &b).size(), c.opens ? 1u : 0u) << c.what;
    }
}

TEST_F(ChannelList, InTheDesignViewTheMenuOpensAtTheLastClickPoint) {
    TestHost::Component& design = make(false);
    push({channel("A", 1, 1), channel("B", 2, 1)}, &design);
    // The last click is given relative to the page, so the expected screen position is the page
    // window's corner plus (40, 25), not a corner of the button.
    host.lastClickX = 40;
    host.lastClickY = 25;
    setPopupMenuAnswerer([](const PopupMenuRequest& r) { return r.menu.items.at(1).id; });
    SendMessage(design.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    QRect page;
    ASSERT_TRUE(GetWindowRect(host.view(0, false), &page));
    ASSERT_EQ(popupMenuLog().size(), 1u);
    EXPECT_EQ(popupMenuLog().back().pos, page.topLeft() + QPoint(40, 25));
    // The menu was answered inside SendMessage; the posted choice is handled here. The clock has
    // not moved since the push, so the button becomes active through the choice and not through
    // the list timer.
    processPending();
    EXPECT_EQ(host.get(design, ID_CHANNEL).toString(), QStringLiteral("B"));
    EXPECT_TRUE(active(&design));
}

TEST_F(ChannelList, PersistsTheIdentifierAndColoursUnderTheirNames) {
    apply({channel("A", 11, 1)});
    put(ID_CHANNEL, Variant(QStringLiteral("A")));
    put(ID_ACTIVECOLOR, Variant(std::int32_t(0x123456)));
    put(ID_INACTIVECOLOR, Variant(std::int32_t(0x654321)));
    PropertyBag bag;
    ASSERT_EQ(persist(*button)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30001);
    EXPECT_EQ(bag.find(QStringLiteral("ID канала"))->toInt(), 11);
    EXPECT_EQ(bag.find(QStringLiteral("Настройка цвета фона в активном состоянии"))->toInt(), 0x123456);
    EXPECT_EQ(bag.find(QStringLiteral("Настройка цвета фона в неактивном состоянии"))->toInt(), 0x654321);
    // The component's own bag leaves these out, the channel name among them. A button loaded from
    // this bag alone thus gets the identifier and the colours but not the name.
    for (const char* hostKept : {"Channel", "ShowList", "NewStyle", "Установка имени канала"})
        EXPECT_FALSE(bag.contains(QString::fromUtf8(hostKept))) << hostKept;

    TestHost::Component& b = make(true);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, ID_ACTIVECOLOR).toInt(), 0x123456);
    EXPECT_EQ(host.get(b, ID_INACTIVECOLOR).toInt(), 0x654321);
    // The identifier is not among the properties read here, so a loaded button is saved once more
    // and the number is taken from the second bag.
    PropertyBag again;
    ASSERT_EQ(persist(b)->Save(again), S_OK);
    EXPECT_EQ(again.find(QStringLiteral("ID канала"))->toInt(), 11);

    struct Case {
        std::uint32_t version;
        std::int32_t id, active;
    };
    // The bag holds the same keys for each version, so the number alone decides what is read. At
    // 0x10001 identifier and colours are loaded; at 0x10000 the identifier 11 is read but the
    // colour stays at the default 0xA0E1A0; at 0xFFFF the identifier stays 0 as well.
    for (const Case& k : {Case{0x30001, 11, 0x123456}, Case{0x10001, 11, 0x123456}, Case{0x10000, 11, 0xA0E1A0},
                          Case{0xFFFF, 0, 0xA0E1A0}}) {
        PropertyBag old = bag;
        old.set(QStringLiteral("_Version"), Variant(k.version));
        TestHost::Component& c = make(true);
        ASSERT_EQ(persist(c)->Load(old), S_OK);
        PropertyBag out;
        ASSERT_EQ(persist(c)->Save(out), S_OK);
        EXPECT_EQ(out.find(QStringLiteral("ID канала"))->toInt(), k.id) << std::hex << k.version;
        EXPECT_EQ(host.get(c, ID_ACTIVECOLOR).toInt(), k.active) << std::hex << k.version;
    }
}

TEST_F(ChannelList, FacesInBothStyles) {
    apply({channel("A", 11, 1)});
    const QColor activeFace(0xA0, 0xE1, 0xA0), inactiveFace(0xE1, 0xA0, 0xA0);   // COLORREF 0xBBGGRR
    auto near = [](QRgb px, QColor c, int tolerance) {
        return std::abs(qRed(px) - c.red()) <= tolerance && std::abs(qGreen(px) - c.green()) <= tolerance &&
               std::abs(qBlue(px) - c.blue()) <= tolerance;
    };
    // Classic: white at the top fading to the face colour at the bottom, at the right away from the text.
    QImage f = face(*button);
    // Rows 0 and 24 are the first and last of a face 25 pixels high, the two ends of the gradient.
    // The tolerance of 12 leaves room for the blending at those rows.
    EXPECT_TRUE(near(f.pixel(135, 0), Qt::white, 12));
    EXPECT_TRUE(near(f.pixel(135, 24), inactiveFace, 12));
    put(ID_CHANNEL, Variant(QStringLiteral("A")));
    f = face(*button);
    EXPECT_TRUE(near(f.pixel(135, 24), activeFace, 12));

    // New style: each instance's edges in its own page colour.
    TestHost::Component& other = make(true);
    push({channel("A", 11, 1)}, &other);
    for (TestHost::Component* c : {button, &other}) put(ID_NEWSTYLE, Variant(true), c);
    SendMessage(button->wnd, WM_KUV_SET_COLOR, 0x0000FF, 0);   // red
    SendMessage(other.wnd, WM_KUV_SET_COLOR, 0xFF0000, 0);     // blue
    // Both page colours are set before either face is drawn, and the red button is drawn first.
    // Edges kept in common from that first drawing would come out red in the second image.
    const QImage red = face(*button), blue = face(other);
    EXPECT_TRUE(near(red.pixel(70, 0), Qt::red, 2)) << "the page colour outside the face";
    EXPECT_TRUE(near(blue.pixel(70, 0), Qt::blue, 2)) << "each instance's own, not the first one's";
    EXPECT_TRUE(near(blue.pixel(139, 24), Qt::blue, 2));
    // The soft left edge over the face: mostly the own page colour.
    EXPECT_GT(qBlue(blue.pixel(0, 8)), 200);
    EXPECT_LT(qRed(blue.pixel(0, 8)), 60);
    EXPECT_GT(qRed(red.pixel(0, 8)), 200);
    EXPECT_LT(qBlue(red.pixel(0, 8)), 60);
    // Upper half lightened 40 % toward white (active here: A is usable for the first button only).
    const QColor lightActive(0xA0 + (10200 - 40 * 0xA0) / 100, 0xE1 + (10200 - 40 * 0xE1) / 100, 0xA0 + (10200 - 40 * 0xA0) / 100);
    // The integer formula moves a component 40 % of the way to 255, where 10200 is 40 times 255:
    // 160 becomes 160 + 3800 / 100 = 198, and 225 becomes 225 + 1200 / 100 = 237. Row 8 lies in
    // the lightened upper half, row 17 in the plain lower one.
    EXPECT_TRUE(near(red.pixel(100, 8), lightActive, 3));
    EXPECT_TRUE(near(red.pixel(100, 17), activeFace, 3));
    // The dark drop-down arrow below the middle of its column (x0 = 140 - 16, apex at y 15).
    const QRgb arrow = red.pixel(124 + 4, 12);
    EXPECT_LT(qGray(arrow), 80);
    EXPECT_FALSE(active(&other)) << "its Channel is the default name";

    // Hover: the inner face turns bluish; leaving takes it back.
    const QRgb before = red.pixel(60, 17);
    SendMessage(button->wnd, WM_MOUSEMOVE, 0, MAKELPARAM(60, 12));
    const QRgb hovered = face(*button).pixel(60, 17);
    EXPECT_GT(qBlue(hovered), qBlue(before) + 25);
    SendMessage(button->wnd, WM_MOUSELEAVE, 0, 0);
    // Exact equality, without a tolerance: after the mouse has left, the pixel must be drawn just
    // as it was before the hover.
    EXPECT_EQ(face(*button).pixel(60, 17), before);
}

TEST_F(ChannelList, ALongNameIsShortenedAroundItsMiddle) {
    const QString name = QStringLiteral("Канал_номер_семнадцать_длинное_имя_VXYZW");   // 40 characters
    ASSERT_EQ(name.size(), 40);
    put(ID_NEWSTYLE, Variant(true));
    auto faceOf = [&](const QString& text) {
        put(ID_CHANNEL, Variant(text));
        return face(*button);
    };
    // Images are compared in place of the text, since the shortening shows nowhere else. The
    // variant below takes characters 0 to 18 and 21 to 39 with two dots between them, 19 + 2 + 19
    // = 40 in all. If both names shorten to the same text, their faces are equal pixel for pixel.
    const QImage longFace = faceOf(name);
    // Its beginning and its end stay, its middle goes: the first step of the shortening draws the same.
    EXPECT_EQ(longFace, faceOf(name.left(19) + QStringLiteral("..") + name.mid(21, 19)));
    auto changed = [&](int at) {
        QString t = name;
        t[at] = u'Ж';
        return faceOf(t);
    };
    EXPECT_NE(changed(0), longFace) << "the beginning shows";
    EXPECT_NE(changed(39), longFace) << "the end shows";
    // Character 20 is one of the two that the first step already removes, so replacing it must not
    // alter the picture. The same replacement at 0 and 39 must, which shows that the comparison
    // does notice a single letter.
    EXPECT_EQ(changed(20), longFace) << "the middle does not";
    // A face too narrow even for ".." is still drawn.
    put(ID_CHANNEL, Variant(name));
    ASSERT_EQ(host.put(*button, DISPID_KUV_WIDTH, Variant(std::uint32_t(12))), S_OK);
    EXPECT_FALSE(face(*button, 12, 25).isNull());
}

// The first half closes a button with two things outstanding, a posted choice and an armed timer.
// The second checks drawing objects shared between instances: closing one button must not take
// them from another, and closing the last must not keep a later one from drawing.
TEST_F(ChannelList, ClosingLeavesNothingBehind) {
    put(ID_NEWSTYLE, Variant(true));
    const QImage before = face(*button);
    TestHost::Component& b = make(true);
    TestHost::Component* pc = nullptr;
    Probe& p = host.createProbe(true, 0, &pc);
    host.link(b, 1, *pc, 8);
    host.pushChannels(b, {channel("A", 1, 1), channel("B", 2, 1)});
    put(ID_NEWSTYLE, Variant(true), &b);
    // Drawing b once makes it a user of the shared drawing objects before it is destroyed.
    face(b);
    setPopupMenuAnswerer([](const PopupMenuRequest& r) { return r.menu.items.at(1).id; });
    SendMessage(b.wnd, WM_LBUTTONUP, 0, 0);   // the choice is posted
    host.pushChannels(b, {channel("A", 1, 1)});   // the timer is armed
    p.clear();
    const HWND w = b.wnd;
    host.destroy(b);
    EXPECT_FALSE(IsWindow(w));
    // Twice the list delay, followed by the pump inside advance(), so both the timer and the
    // posted choice would have had their turn by now.
    advance(2000);
    EXPECT_TRUE(p.received.empty()) << "neither the posted choice nor the timer acts after the close";
    // The drawing objects the instances share stay while one is left, and are made again after the last.
    EXPECT_EQ(face(*button), before);
    const HWND last = button->wnd;
    host.destroy(*button);
    EXPECT_FALSE(IsWindow(last));
    // This button has the same size, default channel name and style as the first one had when its
    // picture was taken, so the two faces must be identical.
    TestHost::Component& again = make(true);
    put(ID_NEWSTYLE, Variant(true), &again);
    EXPECT_EQ(face(again), before);
}
