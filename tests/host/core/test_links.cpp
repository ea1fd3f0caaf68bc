// Link wiring: the pairs that are told, refused duplicates, colours, unwiring.
#include "host_fixture.h"

#include <hostcore/PropertyStore.h>

#include <kuv/protocol.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Links contacts of dropped components with BeginLink and EndLink, then checks both the LinkInfo
// records in the core and the calls the probes received. Each pair of controls costs two calls,
// one per end, which explains the totals: 2 for two lone components, 4 when one side has a twin
// and 8 when both have. Other tests cover refused duplicates, the colour and direction of a link,
// a control that refuses, and removal, which must reach the same pairs as wiring did.
class Links : public HostCoreTest {
protected:
    // A pair of twins whose design record knows its twin; the design index.
    int twins(int page, int x) {
        const int design = drop(QStringLiteral("Kuv.TestTyped.1"), page, true, x, 10, true);
        CPropertyStore(*common).CollectPairs(common->m_pages[std::size_t(page)].design);
        return design;
    }
    // The window as the 32-bit number that links and connection calls carry.
    std::int32_t wndOf(int i) const { return std::int32_t(control(i)->hwnd()); }
};

} // namespace

TEST_F(Links, TwinsOnBothEndsAreWiredFourTimes) {
    const int p = addPage();
    const int a = twins(p, 10), b = twins(p, 200);
    const int at = a - 1, bt = b - 1;
    common->BeginLink(a, 2);
    ASSERT_TRUE(common->EndLink(a, b, 1));
    // Two controls on each side make four pairs, and both ends of each pair are called: 4 * 2 = 8.
    EXPECT_EQ(TypedProbe::connectionCalls, 8);
    using C = std::vector<std::int32_t>;
    // Lists the partners of one probe in the order it was told about them, so the comparisons
    // below also fix the wiring order.
    auto partners = [&](int i) {
        C out;
        for (const auto& c : typedProbe(*common, i)->connections) out.push_back(c.partnerWnd);
        return out;
    };
    // (A, B), (A, B'), (A', B'), (A', B)
    EXPECT_EQ(partners(a), (C{wndOf(b), wndOf(bt)}));
    // The operate twin meets B' before B, the reverse of its design twin's order.
    EXPECT_EQ(partners(at), (C{wndOf(bt), wndOf(b)}));
    EXPECT_EQ(partners(b), (C{wndOf(a), wndOf(at)}));
    EXPECT_EQ(partners(bt), (C{wndOf(a), wndOf(at)}));
    for (int i : {a, at}) {
        for (const auto& c : typedProbe(*common, i)->connections) {
            EXPECT_EQ(c.ownContact, 2);
            EXPECT_EQ(c.partnerContact, 1);
        }
    }
    const LinkInfo& l = common->m_links[0];
    // However many controls are wired, there is one link record and it names the two design
    // controls.
    EXPECT_EQ(l.firstWnd, wndOf(a));
    EXPECT_EQ(l.secondWnd, wndOf(b));
    EXPECT_EQ(l.firstGuid, common->m_components[std::size_t(a)].guid);
    EXPECT_EQ(l.secondGuid, common->m_components[std::size_t(b)].guid);
    EXPECT_FALSE(l.drawing);
    EXPECT_TRUE(l.sameView);
    EXPECT_EQ(l.linkColor, 0x008000u);
    EXPECT_TRUE(common->m_components[std::size_t(a)].contact(2)->linked);
    EXPECT_TRUE(common->m_components[std::size_t(b)].contact(1)->linked);
}

TEST_F(Links, APairJustDroppedIsWiredFourTimesWithoutAViewSwitch) {
    // Dropped pairs as the library pane drops them, no view switch: the drop stores both twins.
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10, true);
    const int b = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 200, 10, true);
    const int at = a - 1, bt = b - 1;
    // Each pair is checked in both directions, since the two records hold separate pointers.
    for (auto [own, other] : {std::pair{a, at}, std::pair{at, a}, std::pair{b, bt}, std::pair{bt, b}})
        EXPECT_EQ(common->m_components[std::size_t(own)].twin.get(), control(other)) << own;
    common->BeginLink(a, 2);
    ASSERT_TRUE(common->EndLink(a, b, 1));
    EXPECT_EQ(TypedProbe::connectionCalls, 8);
    auto partners = [&](int i) {
        std::vector<std::int32_t> out;
        for (const auto& c : typedProbe(*common, i)->connections) out.push_back(c.partnerWnd);
        return out;
    };
    // The operate twins get the same partners in the same order as in the test that collects the
    // pairs first.
    EXPECT_EQ(partners(at), (std::vector<std::int32_t>{wndOf(bt), wndOf(b)}));
    EXPECT_EQ(partners(bt), (std::vector<std::int32_t>{wndOf(a), wndOf(at)}));
}

TEST_F(Links, AMissingTwinIsLookedUpWhenTheLinkIsMade) {
    // Records that do not name their twins (as none did before a view switch): the same GUID
    // in the other view of the page is found, and kept.
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10, true);
    const int b = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 200, 10, true);
    // Throws away the pointers the drops stored, leaving the GUID as the only tie between twins.
    for (ComponentInfo& r : common->m_components) r.twin.reset();
    // A component of the same class on another page with B's GUID is not B's twin.
    const int p2 = addPage(QStringLiteral("Страница 2"));
    const int stranger = drop(QStringLiteral("Kuv.TestTyped.1"), p2, false, 10, 10);
    // An equal GUID on another page tempts the search to leave the page of the link; the stranger
    // must stay without connections.
    common->m_components[std::size_t(stranger)].guid = common->m_components[std::size_t(b)].guid;
    common->BeginLink(a, 2);
    ASSERT_TRUE(common->EndLink(a, b, 1));
    EXPECT_EQ(TypedProbe::connectionCalls, 8);
    EXPECT_TRUE(typedProbe(*common, stranger)->connections.empty());
    // The twins found are written back to the design records, so the search also repairs them.
    EXPECT_EQ(common->m_components[std::size_t(a)].twin.get(), control(a - 1));
    EXPECT_EQ(common->m_components[std::size_t(b)].twin.get(), control(b - 1));
}

TEST_F(Links, ADesignOnlyComponentAndATwinPairAreWiredTwice) {
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10);
    const int b = twins(p, 200);
    common->BeginLink(a, 2);
    ASSERT_TRUE(common->EndLink(a, b, 1));
    // One control on the first side and two on the second make two pairs, hence 2 * 2 = 4 calls.
    EXPECT_EQ(TypedProbe::connectionCalls, 4);
}

TEST_F(Links, TheSameContactsLinkedTwiceLeaveOneLink) {
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10);
    const int b = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 200, 10);
    common->BeginLink(a, 2);
    ASSERT_TRUE(common->EndLink(a, b, 1));
    common->BeginLink(a, 2);
    // Same components and same contacts: the call fails, the record begun for it does not stay,
    // and 65535 marks that no link is current.
    EXPECT_FALSE(common->EndLink(a, b, 1));
    EXPECT_EQ(common->m_links.size(), 1u);
    EXPECT_EQ(common->m_currentLink, 65535);
    EXPECT_EQ(TypedProbe::connectionCalls, 2) << "the refused link is not wired";
    // Another contact of the same pair is a new link.
    common->BeginLink(a, 4);
    EXPECT_TRUE(common->EndLink(a, b, 3));
    EXPECT_EQ(common->m_links.size(), 2u);
    // The colour follows the contacts: contacts 2 and 1 of the same class give 0x008000 in the
    // first test, 4 and 3 give 0x000080.
    EXPECT_EQ(common->m_links[1].linkColor, 0x000080u);
}

TEST_F(Links, EveryLinkIsRefusedAgainAfterTheLinkIndexGrew) {
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10);
    const int b = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 200, 10);
    constexpr int kContacts = 10;   // 100 links: the index grows several times
    for (int na = 1; na <= kContacts; ++na)
        for (int nb = 1; nb <= kContacts; ++nb) {
            common->BeginLink(a, na);
            ASSERT_TRUE(common->EndLink(a, b, nb)) << na << "-" << nb;
        }
    // The second sweep starts only when all links are stored, so an entry lost while the index
    // grew would show up as a link made twice.
    for (int na = 1; na <= kContacts; ++na)
        for (int nb = 1; nb <= kContacts; ++nb) {
            common->BeginLink(a, na);
            EXPECT_FALSE(common->EndLink(a, b, nb)) << na << "-" << nb << " made twice";
        }
    EXPECT_EQ(common->m_links.size(), std::size_t(kContacts * kContacts));
    // Direction is part of a link's identity: a to b on contacts 1 and 1 already exists, and b to
    // a is still accepted.
    common->BeginLink(b, 1);
    EXPECT_TRUE(common->EndLink(b, a, 1)) << "the other way round is another link";
}

TEST_F(Links, AManageLinkIsVertical) {
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10);
    const int b = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 200, 10);
    common->BeginLink(a, 5);
    ASSERT_TRUE(common->EndLink(a, b, 6));
    EXPECT_TRUE(common->m_links[0].isVertical);
    EXPECT_EQ(common->m_links[0].linkColor, 0x098AFFu);
    common->BeginLink(a, 7);   // OUT_ALL to a MANAGE contact
    // The starting contact is not a manage contact here, so the receiving end alone is enough to
    // make the link vertical.
    ASSERT_TRUE(common->EndLink(a, b, 6));
    EXPECT_TRUE(common->m_links[1].isVertical);
    EXPECT_EQ(common->m_links[1].linkColor, 0x098AFFu);
}

TEST_F(Links, ALinkBetweenPagesIsNotInOneView) {
    const int p1 = addPage(), p2 = addPage(QStringLiteral("Страница 2"));
    const int a = drop(QStringLiteral("Kuv.Sum.1"), p1, true, 10, 10);
    const int b = drop(QStringLiteral("Kuv.Sum.1"), p2, true, 10, 10);
    common->BeginLink(a, 3);
    ASSERT_TRUE(common->EndLink(a, b, 2));
    // Both components are in design views, but of different pages, so the link is made and marked
    // as crossing views.
    EXPECT_FALSE(common->m_links[0].sameView);
}

TEST_F(Links, AFailingEndLeavesTheOtherSideUnwired) {
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10);
    const int b = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 200, 10);
    typedProbe(*common, a)->refuseConnection = true;
    // The first end is asked first. Its refusal gives -1 and the second end is not called.
    EXPECT_EQ(common->ConnectContacts(control(a), 2, control(b), 1), -1);
    EXPECT_TRUE(typedProbe(*common, b)->connections.empty());
    typedProbe(*common, a)->refuseConnection = false;
    typedProbe(*common, b)->refuseConnection = true;
    // Now the second end refuses, giving -2. The first had already accepted by then and keeps its
    // one connection.
    EXPECT_EQ(common->ConnectContacts(control(a), 2, control(b), 1), -2);
    EXPECT_EQ(typedProbe(*common, a)->connections.size(), 1u);
    // A null control gives 0, distinct from both refusal codes.
    EXPECT_EQ(common->ConnectContacts(nullptr, 2, control(b), 1), 0);
}

TEST_F(Links, RemovingASelectedLinkBetweenTwinsTellsEveryPair) {
    const int p = addPage();
    const int a = twins(p, 10), b = twins(p, 200);
    common->BeginLink(a, 2);
    ASSERT_TRUE(common->EndLink(a, b, 1));
    // The selection holds link indices, here the only link.
    common->m_selectedLinks = {0};
    common->RemoveSelectedLinks();
    processPending();
    std::size_t total = 0;
    for (int i : {a, a - 1, b, b - 1}) {
        const auto& r = typedProbe(*common, i)->removals;
        total += r.size();
        // A control is told the number of its own contact: 2 on the A side and 1 on the B side,
        // for design and operate twins alike.
        for (const auto& [wnd, contact] : r) EXPECT_EQ(contact, i == a || i == a - 1 ? 2 : 1);
    }
    // Removal mirrors wiring: four pairs with two ends each give 8 notices.
    EXPECT_EQ(total, 8u);
    EXPECT_FALSE(common->m_links[0].isLive());
    EXPECT_TRUE(common->m_selectedLinks.empty());
}
