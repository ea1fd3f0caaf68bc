// The inter-page link through the test host: values both ways, the partner
// list the host fills and the partner menu.
#include <test_host.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

using namespace kuv;
using namespace kuv::test;

namespace {

// A probe that also keeps the partner-chosen notices it gets.
class Recorder : public Probe {
public:
    // The (wParam, lParam) pairs in order of arrival; the menu test compares them whole, such as
    // {2, 1}.
    std::vector<std::pair<WPARAM, LPARAM>> chosen;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // The message is noted and then still handed to Probe, so nothing the base class does with
        // it is lost.
        if (msg == WM_KUV_LINK_PARTNER_CHOSEN) chosen.emplace_back(w, l);
        return Probe::windowProc(msg, w, l);
    }
};

// Searches the visible top-level widgets by object name. A menu that is hidden but not yet
// destroyed is passed over, and null means that none is showing.
QMenu* partnerMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m->objectName() == QLatin1String("KuvExternalConnectPartners"))
            return m;
    return nullptr;
}

class ExternalConnect : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvExternalConnect")); }
    // Property 2 tells a receiver (true) from a transmitter (false); wire() reads it back to sort
    // the components.
    TestHost::Component& link(bool receiver, int page = 0) {
        TestHost::Component& c = host.create(QStringLiteral("Kuv.ExternalConnect.1"), true, page);
        host.put(c, 2, Variant(receiver));
        return c;
    }
    // What the host does on a double click: the partners of the opposite kind.
    void wire(const TestHost::Component& selected) {
        // Window 0 with an empty text empties the list. It has to come first, since the calls
        // below add one entry each to what is already there.
        host.call(selected, 1, {Variant(std::int32_t(0)), Variant(QString())});
        const bool receiver = host.get(selected, 2).toBool();
        for (auto& c : host.components) {
            if (c->progId != QLatin1String("Kuv.ExternalConnect.1") || !c->control) continue;
            // Skipping the same kind also drops the selected component itself, whose flag equals
            // its own.
            if (host.get(*c, 2).toBool() == receiver) continue;
            host.call(selected, 1, {Variant(std::int32_t(c->wnd)), host.get(*c, DISPID_KUV_CAPTION)});
        }
    }
    // When checked is given, it gets one flag per action in the order of the texts, so both lists
    // can be compared by index.
    QStringList menuTexts(QMenu* m, std::vector<bool>* checked = nullptr) {
        QStringList texts;
        for (QAction* a : m->actions()) {
            texts << a->text();
            if (checked) checked->push_back(a->isChecked());
        }
        return texts;
    }

    TestHost host;
};

} // namespace

TEST_F(ExternalConnect, ValuesGoFromEachDataContactToTheOther) {
    TestHost::Component& x = link(false);
    TestHost::Component* c1 = nullptr;
    TestHost::Component* c2 = nullptr;
    Probe& left = host.createProbe(true, 0, &c1);
    Probe& right = host.createProbe(true, 0, &c2);
    // Contact 1 leads to left and contact 2 to right. What is sent into one contact must come out
    // at the probe on the other, so a value for contact 2 is looked for in left.
    host.link(x, 1, *c1, 8);
    host.link(x, 2, *c2, 8);

    host.sendLong(x, 2, 7, QStringLiteral("Страница 2"));
    ASSERT_EQ(left.received.size(), 1u);
    EXPECT_EQ(left.received[0].value, 7);
    EXPECT_EQ(left.received[0].type, VT_KUV_LONG);
    EXPECT_EQ(left.received[0].text, QStringLiteral("Страница 2"));
    host.sendFloat(x, 1, 1.5f, QStringLiteral("n"));
    ASSERT_EQ(right.received.size(), 1u);
    EXPECT_FLOAT_EQ(right.received[0].asFloat(), 1.5f);
    EXPECT_EQ(right.received[0].text, QStringLiteral("n"));

    const float data[] = {3, 4};
    host.sendArray(x, 2, data, 2, 7, QStringLiteral("arr"));
    ASSERT_EQ(left.received.size(), 2u);
    EXPECT_EQ(left.received[1].type, ARRAY_FLOAT);
    EXPECT_EQ(left.received[1].floats, (std::vector<float>{3, 4}));

    ValueRecord stamped;
    stamped.type = RECORD_STAMPED_VALUE;
    stamped.stamp = 5.0;
    host.sendRecord(x, 1, &stamped, QStringLiteral("rec"));
    ASSERT_EQ(right.received.size(), 2u);
    EXPECT_EQ(right.received[1].record.type, RECORD_STAMPED_VALUE);
    EXPECT_EQ(right.received[1].text, QStringLiteral("rec"));

    // A double is expected to reach neither probe: both counts stay at the 2 they had before these
    // two calls.
    host.sendDouble(x, 1, 2.0);
    host.sendLong(x, 3, 1);                      // the property-manager contact passes nothing
    EXPECT_EQ(left.received.size(), 2u);
    EXPECT_EQ(right.received.size(), 2u);
}

TEST_F(ExternalConnect, TheHostListsThePartnersOfTheOppositeKind) {
    const int second = host.addPage();
    TestHost::Component& sender = link(false);
    // The receivers stand on the second page and the sender on page 0, so the list has to reach
    // beyond the sender's own page.
    TestHost::Component& r1 = link(true, second);
    TestHost::Component& r2 = link(true, second);
    link(false, second);                         // another sender: not a partner of a sender
    wire(sender);
    host.call(sender, 1, {Variant(std::int32_t(sender.wnd)), Variant(QStringLiteral("я"))});   // itself: skipped
    // SendMessage returns while the menu is still open, which lets the test look it up and read
    // its actions.
    SendMessage(sender.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    QMenu* m = partnerMenu();
    ASSERT_NE(m, nullptr);
    // The whole list is compared, so the other sender and the component itself are shown to be
    // absent. The order is the one in which wire() added the entries.
    EXPECT_EQ(menuTexts(m), (QStringList{host.get(r1, DISPID_KUV_CAPTION).toString(),
                                         host.get(r2, DISPID_KUV_CAPTION).toString()}));
    // A new list replaces the old one.
    host.call(sender, 1, {Variant(std::int32_t(0)), Variant(QString())});
    SendMessage(sender.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    ASSERT_NE(partnerMenu(), nullptr);
    // An empty list still opens a menu, just without actions. partnerMenu() returns the first
    // visible match, so the earlier menu with two entries must be gone by now.
    EXPECT_TRUE(partnerMenu()->actions().isEmpty());
}

TEST_F(ExternalConnect, ThePartnerMenuTicksLinkedPartnersAndNotifiesOnAChoice) {
    TestHost::Component& x = link(false);
    TestHost::Component* linkedC = nullptr;
    TestHost::Component* freeC = nullptr;
    Recorder& linked = host.createLocal<Recorder>(QStringLiteral("Kuv.TestRecorder.1"), true, 0, &linkedC);
    Recorder& free = host.createLocal<Recorder>(QStringLiteral("Kuv.TestRecorder.1"), true, 0, &freeC);
    // Only linkedC is joined to the link, so only its entry may carry a tick below.
    host.link(x, 2, *linkedC, 8);
    host.call(x, 1, {Variant(std::int32_t(linkedC->wnd)), Variant(QStringLiteral("Приёмник 1"))});
    host.call(x, 1, {Variant(std::int32_t(freeC->wnd)), Variant(QStringLiteral("Приёмник 2"))});
    // Page 0 is scrolled 5 down and 3 across; the two numbers differ, so swapped axes would show
    // in the menu position.
    host.setScrollPosition(0, 5, 3);
    SendMessage(x.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    QMenu* m = partnerMenu();
    ASSERT_NE(m, nullptr);
    std::vector<bool> checked;
    EXPECT_EQ(menuTexts(m, &checked), (QStringList{QStringLiteral("Приёмник 1"), QStringLiteral("Приёмник 2")}));
    EXPECT_EQ(checked, (std::vector<bool>{true, false}));
    // Right under the component, less the page's scroll.
    QRect page;
    GetWindowRect(host.view(0, true), &page);
    const int height = host.get(x, DISPID_KUV_COMPHEIGHT).toInt();
    // With the scroll of 5 and 3 this comes to page.left() + 7 across and page.top() + height + 5
    // down, in screen coordinates.
    EXPECT_EQ(m->pos(), QPoint(10 + page.left() - 3, 10 + height + page.top() - 5));
    EXPECT_EQ(host.eventsOf(EVENT_KUV_GET_SCROLL_POSITION, &x).size(), 1u);

    m->actions()[0]->trigger();                  // already linked: nothing
    m->actions()[1]->trigger();
    // Pending messages are run before the check, so a notice that was queued for either partner
    // has arrived by now.
    processPending(20);
    EXPECT_TRUE(linked.chosen.empty());
    EXPECT_EQ(free.chosen, (std::vector<std::pair<WPARAM, LPARAM>>{{2, 1}}));   // chosen, by a transmitter

    // The list is not filled again after the switch to receiver, so its entries have to survive
    // the change. The next choice differs from the last one only in lParam, 2 in place of 1.
    host.put(x, 2, Variant(true));
    SendMessage(x.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    partnerMenu()->actions()[1]->trigger();
    processPending(20);
    EXPECT_EQ(free.chosen.back(), (std::pair<WPARAM, LPARAM>{2, 2}));         // chosen, by a receiver
    // Command ids outside the list change nothing; the notice itself is left to the host.
    SendMessage(x.wnd, WM_COMMAND, 1003, 0);
    SendMessage(x.wnd, WM_COMMAND, 1000, 0);
    EXPECT_EQ(SendMessage(x.wnd, WM_KUV_LINK_PARTNER_CHOSEN, 1, 1), 0);
    processPending(20);
    // Still just the two notices from the choices above, one made as transmitter and one as
    // receiver.
    EXPECT_EQ(free.chosen.size(), 2u);
}

TEST_F(ExternalConnect, ReceiverPersistsAndRequestDataIsEmpty) {
    TestHost::Component& x = host.create(QStringLiteral("Kuv.ExternalConnect.1"), false);
    // Events raised up to here are dropped, so the count of 3 below covers only the change of the
    // property.
    host.clearEvents();
    ASSERT_EQ(host.put(x, 2, Variant(true)), S_OK);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, &x).size(), 3u);
    // VARIANT_TRUE is -1, so the raw field is compared with the constant and not with 1.
    EXPECT_EQ(host.get(x, 2).boolVal(), VARIANT_TRUE);
    PropertyBag bag;
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(x.control.get())->Save(bag), S_OK);
    ASSERT_TRUE(bag.contains(QStringLiteral("Вход/Выход")));
    EXPECT_TRUE(bag.find(QStringLiteral("Вход/Выход"))->toBool());
    TestHost::Component& y = host.create(QStringLiteral("Kuv.ExternalConnect.1"), false);
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(y.control.get())->Load(bag), S_OK);
    // The property was never set on y, so a true here can come only from the bag.
    EXPECT_TRUE(host.get(y, 2).toBool());

    QString text = QStringLiteral("x");
    // All three outputs start with values other than the expected ones, so the checks show that
    // the call really overwrites them.
    std::int32_t param = 9, type = 9;
    Variant r;
    ASSERT_EQ(callMethod(x.dispatch(), 3, &r, &text, &param, &type), S_OK);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(param, 0);
    EXPECT_EQ(type, 0);
    // FillNaibList is called by id; the type library does not list it.
    const TypeInfo* info = x.dispatch()->GetTypeInfo();
    bool listed = false;
    for (const FuncDesc& f : info->funcs) listed = listed || f.memid == 1;
    EXPECT_FALSE(listed);
}
