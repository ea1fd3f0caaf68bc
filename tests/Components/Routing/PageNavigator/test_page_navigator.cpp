// The page navigator through the test host and its named pages.
#include <test_host.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives a block that brings a project page to the front by its name when a pulse arrives. The
// fixture names three pages in the host and creates one navigator; the block fires an event with
// its name property, and the host's top page shows whether a page of that name was found. The top
// page persists between sends, so the cases within a test depend on their order.
class PageNavigator : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvPageNavigator"));
        host.setPageName(0, QStringLiteral("Главная"));
        // Page 0 is there from the start, so these two calls add pages 1 and 2. The page added
        // last is on top, which is the starting point both pulse tests rely on.
        host.setPageName(host.addPage(), QStringLiteral("Насосная станция"));
        host.setPageName(host.addPage(), QStringLiteral("Тренды"));
        nav = &host.create(QStringLiteral("Kuv.PageNavigator.1"));
    }
    TestHost host;
    TestHost::Component* nav = nullptr;
};

} // namespace

// Separates pulses that switch the page from those that must not. A pulse is the word 1 sent as a
// long.
TEST_F(PageNavigator, APulseBringsTheNamedPageToTheFront) {
    ASSERT_EQ(host.topPage(), 2);
    host.put(*nav, 1, Variant(QStringLiteral("Насосная станция")));
    EXPECT_EQ(host.get(*nav, 1).toString(), QStringLiteral("Насосная станция"));
    struct Case { const char* page; std::int32_t word, type; int top; };
    // Each row starts from the page the previous one left. The first four keep 2, the fifth moves
    // to 1 and "Главная" to 0; the next two match no page and stay on 0, and the last returns to
    // 2.
    const Case cases[] = {
        {"Насосная станция", 0, VT_KUV_LONG, 2},
        {"Насосная станция", 2, VT_KUV_LONG, 2},
        {"Насосная станция", floatBits(1.0f), VT_KUV_FLOAT, 2},
        {"Насосная станция", 1, VT_KUV_FLOAT, 2},          // the word 1, but not a long
        {"Насосная станция", 1, VT_KUV_LONG, 1},
        {"Главная", 1, VT_KUV_LONG, 0},
        {"главная", 1, VT_KUV_LONG, 0},                    // names are compared exactly
        {"Нет такой", 1, VT_KUV_LONG, 0},
        {"Тренды", 1, VT_KUV_LONG, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.page) + " " + std::to_string(k.word));
        host.put(*nav, 1, Variant(QString::fromUtf8(k.page)));
        host.sendValue(*nav, 1, k.word, k.type);
        EXPECT_EQ(host.topPage(), k.top);
    }
}

// The event fires even when the property is empty. At first no page has an empty name and the top
// stays 2; once page 1 loses its name, the same pulse brings it up.
TEST_F(PageNavigator, TheEventCarriesThePropertyEvenWhenEmpty) {
    host.clearEvents();
    host.sendLong(*nav, 1, 1);
    const auto fired = host.eventsOf(EVENT_KUV_GO_TO_PAGE, nav);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0]->args.size(), 1u);
    EXPECT_TRUE(fired[0]->args[0].toString().isEmpty());
    EXPECT_EQ(host.topPage(), 2);
    host.setPageName(1, QString());
    host.sendLong(*nav, 1, 1);
    EXPECT_EQ(host.topPage(), 1) << "a page without a name matches the empty text";
    host.sendLong(*nav, 2, 1);                   // the property-manager contact
    // The count covers the whole test: two pulses on contact 1 gave two events, so the one on
    // contact 2 added none.
    EXPECT_EQ(host.eventsOf(EVENT_KUV_GO_TO_PAGE, nav).size(), 2u);
}

TEST_F(PageNavigator, ContactsAndTheStoredName) {
    TestHost::Component& d = host.create(QStringLiteral("Kuv.PageNavigator.1"), false);
    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Импульс"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Импульс перехода на другую страницу проекта"));
    EXPECT_EQ(c.at(1).contactType, IN_BOOL);
    EXPECT_EQ(c.at(2).contactType, IN_MANAGE);
    // The name is kept by the host as a property, not by the block's own exchange.
    host.put(d, 1, Variant(QStringLiteral("Тренды")));
    PropertyBag bag;
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(d.control.get())->Save(bag), S_OK);
    // Looks through the values rather than for one key, so the name is caught under whatever key
    // it might be saved.
    for (const auto& [name, value] : bag.items()) EXPECT_NE(value.toString(), QStringLiteral("Тренды")) << name.toStdString();
}
