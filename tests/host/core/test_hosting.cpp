// Creating and hosting components: drops, identity and geometry, the events
// the core answers, start passes, stacking order and deletion.
#include "host_fixture.h"

#include <test_host.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

class Hosting : public HostCoreTest {
protected:
    // The default fits tests that add a single page; with more pages, pass the index addPage()
    // returned.
    const PageInfo& page(int i = 0) const { return common->m_pages[std::size_t(i)]; }
};

} // namespace

TEST_F(Hosting, DroppingAPairMakesAdjacentTwinsThatKnowEachOther) {
    const int p = addPage();
    // The last argument asks for a pair. The operate record is made first, so in an empty project
    // it gets index 0 and the returned design index is 1. Other tests rely on the same order when
    // they write design - 1 for the operate twin.
    const int design = drop(QStringLiteral("Kuv.Sum.1"), p, true, 50, 60, true);
    ASSERT_EQ(design, 1);
    const ComponentInfo& op = common->m_components[0];
    const ComponentInfo& de = common->m_components[1];
    EXPECT_TRUE(op.isOperatorView);
    EXPECT_FALSE(de.isOperatorView);
    EXPECT_FALSE(op.guid.isNull());
    // The shared GUID is what marks two records as one component seen in two views; the views and
    // windows differ.
    EXPECT_EQ(op.guid, de.guid);
    EXPECT_EQ(op.view, page().operate);
    EXPECT_EQ(de.view, page().design);
    // The lookups are crossed on purpose: control 0 must report the window of control 1, and
    // control 1 that of control 0.
    EXPECT_EQ(get(0, DISPID_KUV_SECONDIDENT).toInt(), std::int32_t(control(1)->hwnd()));
    EXPECT_EQ(get(1, DISPID_KUV_SECONDIDENT).toInt(), std::int32_t(control(0)->hwnd()));
    for (int i : {0, 1}) {
        const ComponentInfo& r = common->m_components[std::size_t(i)];
        EXPECT_EQ(r.wnd, std::int32_t(control(i)->hwnd())) << "the window identifier is the handle";
        EXPECT_EQ(get(i, DISPID_KUV_UNIQUEIDENT).toInt(), r.wnd);
        // Control ids follow the record index, so the twins get KUV_FIRST_COMPONENT_ID and
        // KUV_FIRST_COMPONENT_ID + 1. Events carry this id, which is how the core finds the record
        // again.
        EXPECT_EQ(control(i)->controlId(), KUV_FIRST_COMPONENT_ID + i);
        EXPECT_FALSE(IsWindowEnabled(control(i)->hwnd())) << "controls are created disabled";
        EXPECT_EQ(r.caption, get(i, DISPID_KUV_CAPTION).toString());
    }
    EXPECT_TRUE(common->m_bModified);
    // Only the operate-view instance was told it lives in the operate view.
    EXPECT_EQ(dynamic_cast<CKuvBasicOle*>(control(0))->m_bOperateView, 1);
    EXPECT_EQ(dynamic_cast<CKuvBasicOle*>(control(1))->m_bOperateView, 0);
}

TEST_F(Hosting, ADesignDropPlacesTheBlockAndTheContactsSizeIt) {
    const int p = addPage();
    // For this drop at (100, 40) the expected block has left 100, top -40, right 100 + 62 = 162
    // and bottom -40 + 52 = 12.
    const int i = drop(QStringLiteral("Kuv.Sum.1"), p, true, 100, 40);
    const ComponentInfo& r = common->m_components[std::size_t(i)];
    // The design drawing keeps vertical coordinates negated; two inputs and an output need 52 rows.
    EXPECT_EQ(r.block, (HostRect{100, -40, 162, 12}));
    // In the design view both rectangles coincide; an operate drop gives them different origins
    // and sizes.
    EXPECT_EQ(r.main, r.block);
    // contact() takes the contact's number, which starts at 1, not its position in the list. Here
    // 1 is an input, 3 the output and 4 the manager. All three pointers are asserted before any of
    // them is read.
    const ContactInfo* in1 = r.contact(1);
    const ContactInfo* out = r.contact(3);
    const ContactInfo* manager = r.contact(4);
    ASSERT_TRUE(in1 && out && manager);
    EXPECT_EQ(in1->name(), QStringLiteral("Вход 1"));
    EXPECT_EQ(in1->kind, 1);
    EXPECT_EQ(in1->type, IN_SIGNAL);
    // The letter goes with the contact's type: F for IN_SIGNAL here, i for IN_MANAGE below and B
    // for OUT_BOOL in the next test.
    EXPECT_EQ(in1->letter(), QStringLiteral("F"));
    EXPECT_EQ(out->kind, 2);
    EXPECT_EQ(out->type, OUT_SIGNAL);
    EXPECT_EQ(manager->kind, CONTACT_MANAGER);
    EXPECT_EQ(manager->type, IN_MANAGE);
    EXPECT_EQ(manager->letter(), QStringLiteral("i"));
}

// Sends one announcement in two encodings straight to OnEvent and expects the same stored contact
// from both. The second uses 16-bit integers, doubles for the positions and integers for the
// flags, so the handler has to convert arguments instead of insisting on exact types.
TEST_F(Hosting, AContactAnnouncementIsStoredWhateverTheTypesOfItsArguments) {
    // The announcement as the base sends it, and one whose numbers and flags come in other types.
    const int p = addPage();
    const int i = drop(QStringLiteral("Kuv.Sum.1"), p, true, 100, 40);
    const std::int32_t wnd = common->m_components[std::size_t(i)].wnd;
    const QString name = QStringLiteral("Вход 5"), description = QStringLiteral("пятый");
    // The eleven arguments in order: window, contact number, name, description, horizontal
    // position, vertical position, kind, type, value kind and two flags.
    struct Case { const char* what; std::vector<Variant> args; };
    const Case cases[] = {
        {"as sent", {Variant(wnd), Variant(std::int32_t(5)), Variant(name), Variant(description), Variant(0.25f),
                     Variant(0.75f), Variant(std::int32_t(2)), Variant(std::int32_t(OUT_BOOL)), Variant(std::int32_t(3)),
                     Variant(true), Variant(false)}},
        {"converted", {Variant(wnd), Variant(std::int16_t(5)), Variant(name), Variant(description), Variant(0.25),
                       Variant(0.75), Variant(std::int16_t(2)), Variant(std::int32_t(OUT_BOOL)), Variant(std::int32_t(3)),
                       Variant(std::int32_t(1)), Variant(std::int32_t(0))}},
    };
    for (const Case& k : cases) {
        // Cuts the list back to four contacts, so that contact 5 stored by the first case cannot
        // make the second case pass.
        common->m_components[std::size_t(i)].contacts.resize(4);
        // The case is const, so the arguments are copied to a local vector. DispParams gets only a
        // pointer and a count, and the vector has to live until OnEvent returns.
        std::vector<Variant> args = k.args;
        DispParams params{args.data(), unsigned(args.size())};
        common->OnEvent(KUV_FIRST_COMPONENT_ID + i, EVENT_KUV_CONTACT_PIN_INFORMATION, params);
        const ContactInfo* c = common->m_components[std::size_t(i)].contact(5);
        ASSERT_NE(c, nullptr) << k.what;
        EXPECT_EQ(c->number, 5) << k.what;
        EXPECT_EQ(c->name(), name) << k.what;
        EXPECT_EQ(c->description(), description) << k.what;
        EXPECT_FLOAT_EQ(c->x, 0.25f) << k.what;
        // The announced 0.75 is stored as 1 - 0.75 = 0.25, so the vertical position is turned over
        // while the horizontal one is kept.
        EXPECT_FLOAT_EQ(c->y, 0.25f) << k.what << ": 1 minus the announced position";
        EXPECT_EQ(c->kind, 2) << k.what;
        EXPECT_EQ(c->type, OUT_BOOL) << k.what;
        EXPECT_EQ(c->valueKind, 3) << k.what;
        EXPECT_EQ(c->flag1, 1) << k.what;
        EXPECT_EQ(c->flag2, 0) << k.what;
        EXPECT_EQ(c->letter(), QStringLiteral("B")) << k.what;
        EXPECT_TRUE(c->present) << k.what;
    }
}

TEST_F(Hosting, AnOperateDropPlacesTheControlWithTheScrollOffsets) {
    const int p = addPage();
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.TestTyped.1"), &clsid), S_OK);
    // CreateDroppedComponent is given no class among its arguments; it takes it from
    // m_pendingInsert, which therefore has to be filled before the call.
    common->m_pendingInsert.clsid = clsid;
    const int i = common->CreateDroppedComponent(false, page(p).operate, 30, 20, 0, 5, 7);
    ASSERT_GE(i, 0);
    const ComponentInfo& r = common->m_components[std::size_t(i)];
    const std::int32_t w = get(i, DISPID_KUV_COMPWIDTH).toInt(), h = get(i, DISPID_KUV_COMPHEIGHT).toInt();
    // The scroll offsets 5 and 7 are added to the drop point: 30 + 5 = 35 and 20 + 7 = 27. The
    // size is the one the control reports, so the test does not depend on the probe's dimensions.
    EXPECT_EQ(r.main, (HostRect{35, 27, 35 + w, 27 + h}));
    // The block starts at the point as given and is 62 by 50: 30 + 62 = 92 and 20 + 50 = 70.
    // Unlike in the design view, the vertical coordinate is not negated.
    EXPECT_EQ(r.block, (HostRect{30, 20, 92, 70})) << "the block keeps the unconverted point";
    // The control is told the drop point without the scroll offsets, so these values differ from
    // the corner in r.main.
    EXPECT_EQ(get(i, DISPID_KUV_LEFTX).toInt(), 30);
    EXPECT_EQ(get(i, DISPID_KUV_LEFTY).toInt(), 20);
    EXPECT_EQ(r.backColor, 0xEFEFEFu) << "the page colour was sent";
    EXPECT_EQ(dynamic_cast<CKuvBasicOle*>(control(i))->m_crBack, 0xEFEFEFu);
}

// UpdateComponent brings the record in line with the control, but only when the view passed is the
// one the component lives in. The design component is first updated for the operate view, which
// must leave the record alone, and then for its own.
TEST_F(Hosting, AnUpdateFromAnotherViewDoesNothing) {
    const int p = addPage();
    const int i = drop(QStringLiteral("Kuv.Sum.1"), p, true, 10, 10);
    putProperty(control(i), DISPID_KUV_CAPTION, QStringLiteral("Новое имя"));
    common->UpdateComponent(i, page(p).operate, -1);
    // This also shows that setting the property on the control does not reach the record by
    // itself; the caption waits for the update.
    EXPECT_NE(common->m_components[std::size_t(i)].caption, QStringLiteral("Новое имя"));
    common->UpdateComponent(i, page(p).design, -1);
    EXPECT_EQ(common->m_components[std::size_t(i)].caption, QStringLiteral("Новое имя"));
}

TEST_F(Hosting, LinkedBlocksReachEachOtherThroughTheHost) {
    // Sum A's output feeds Sum B's first input: A learns B's interface through event 109.
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.Sum.1"), p, true, 10, 10);
    const int b = drop(QStringLiteral("Kuv.Sum.1"), p, true, 200, 10);
    // Contact 3 is the output of A and contact 1 the first input of B.
    common->BeginLink(a, 3);
    ASSERT_TRUE(common->EndLink(a, b, 1));
    // A gets 2.5 through property 4, then 4.0 as raw float bits with its type tag. The sum 2.5 +
    // 4.0 = 6.5 has to travel over the link and appear in property 3 of B, without the test
    // touching B.
    putProperty(control(a), 4, 2.5f);
    callMethod(control(a), DISPID_KUV_REFRESHDATA, nullptr, std::int32_t(0), std::int32_t(1), QString(),
               floatBits(4.0f), std::int32_t(VT_KUV_FLOAT));
    EXPECT_FLOAT_EQ(get(b, 3).toFloat(), 6.5f);
}

// Mode 1 adds a window to the subscriber list and mode 0 removes it; other modes are ignored.
TEST_F(Hosting, ChannelSubscriptionsAreKeptByWindow) {
    const int p = addPage();
    const int i = drop(QStringLiteral("Kuv.TestTyped.1"), p, false, 10, 10);
    const std::int32_t wnd = common->m_components[std::size_t(i)].wnd;
    // Raises the event as if the control had sent it, with the mode first and the window second.
    auto fire = [&](std::int32_t mode, std::int32_t value) {
        Variant args[] = {Variant(mode), Variant(value)};
        DispParams params{args, 2};
        common->OnEvent(KUV_FIRST_COMPONENT_ID + i, EVENT_KUV_CONNECT_TO_SERVER, params);
    };
    // Nothing is subscribed yet, so the call must refuse. The count of exactly one push checked
    // further down also shows that nothing was pushed here.
    EXPECT_FALSE(common->PushChannelsIfSubscribed(HWND(wnd)));
    fire(1, wnd);
    // Subscribing twice is deliberate: the list keeps duplicates and so holds two entries for one
    // window.
    fire(1, wnd);
    ASSERT_EQ(common->m_channelSubscribers.size(), 2u);
    EXPECT_TRUE(common->PushChannelsIfSubscribed(HWND(wnd)));
    // One call makes one push, although the window is in the list twice.
    EXPECT_EQ(services->channelPushes, 1);
    fire(0, 424242);
    EXPECT_EQ(common->m_channelSubscribers.size(), 2u) << "an unknown window changes nothing";
    // The window is known but the mode is neither 0 nor 1, so nothing is added or removed.
    fire(7, wnd);
    EXPECT_EQ(common->m_channelSubscribers.size(), 2u);
    // A single removal takes out both entries of the window, not just one of them.
    fire(0, wnd);
    EXPECT_TRUE(common->m_channelSubscribers.empty());
}

TEST_F(Hosting, EventsTheCoreDoesNotHandleGoToTheViewsTable) {
    // Records the ids it receives, in order, and ignores who sent them and with what arguments.
    struct Forward : IEventSink {
        std::vector<DISPID> ids;
        void OnEvent(std::int32_t, DISPID id, DispParams&) override { ids.push_back(id); }
    } forward;
    // Set before the drop, because the events examined first are raised while the component is
    // being created.
    common->setEventForward(&forward);
    const int p = addPage();
    const int i = drop(QStringLiteral("Kuv.Sum.1"), p, true, 10, 10);
    // A design control's 149 is the core's; its 150 and its tool-tip event are not.
    EXPECT_TRUE(std::find(forward.ids.begin(), forward.ids.end(), EVENT_KUV_CONTACT_PIN_INFORMATION) == forward.ids.end());
    EXPECT_TRUE(std::find(forward.ids.begin(), forward.ids.end(), EVENT_KUV_REFRESH_STANDARD_SIZE) != forward.ids.end());
    // Forgets what the drop produced, so the comparison below can demand exactly one tool-tip
    // event.
    forward.ids.clear();
    putProperty(control(i), DISPID_KUV_TOOLTIP, QStringLiteral("подсказка"));
    EXPECT_EQ(forward.ids, std::vector<DISPID>{EVENT_KUV_TOOLTIP_CHANGED});
    // The core holds a pointer to the local sink, so it has to be taken away before the sink goes
    // out of scope.
    common->setEventForward(nullptr);
}

// A component whose class is unavailable still gets a record with its GUID. A caller therefore
// cannot take an index of 0 or more as proof that a control exists.
TEST_F(Hosting, AClassThatCannotBeCreatedLeavesARecordWithoutControl) {
    const int p = addPage();
    QString error;
    const Guid g = Guid::create();
    const int i = common->CreateLoadedComponent(page(p).design, false, QStringLiteral("Kuv.Gone.1"), g,
                                                Guid::parse(QStringLiteral("{0BADC1A5-0000-0000-0000-000000000001}")), &error);
    ASSERT_EQ(i, 0);
    EXPECT_FALSE(common->m_components[0].control);
    EXPECT_EQ(common->m_components[0].guid, g);
    EXPECT_FALSE(error.isEmpty());
    // Index 0 lies within m_components here, yet it is not valid: isValidIndex() also asks for a
    // control.
    EXPECT_FALSE(common->isValidIndex(0));
    // Without a view there is nowhere to put the component, so the result is -1 even though the
    // class exists.
    EXPECT_EQ(common->CreateLoadedComponent(0, false, QStringLiteral("Kuv.Sum.1"), g, Guid()), -1) << "no view";
}

// PostRunPass(n) reaches the design controls whose run pass is n. Drops are made in the order 1,
// 3, 2 and passes run as 3, 2, 1, so neither creation order nor its reverse can give the expected
// result by accident.
TEST_F(Hosting, StartPassesReachDesignControlsInPassOrder) {
    const int p = addPage();
    // Four slots let the pass numbers 1 to 3 serve as indices directly; slot 0 stays null.
    std::vector<TypedProbe*> byPass(4, nullptr);
    for (int pass : {1, 3, 2}) {
        const int i = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10 * pass);
        typedProbe(*common, i)->SetQueOnRun(pass);
        byPass[std::size_t(pass)] = typedProbe(*common, i);
    }
    // This operate control also asks for pass 3, and the expected list leaves it out: only design
    // controls take part.
    const int op = drop(QStringLiteral("Kuv.TestTyped.1"), p, false, 10, 10);
    typedProbe(*common, op)->SetQueOnRun(3);
    for (int pass : {3, 2, 1}) common->PostRunPass(pass);
    EXPECT_EQ(TypedProbe::postRunOrder, (std::vector<TypedProbe*>{byPass[3], byPass[2], byPass[1]}));
}

TEST_F(Hosting, StackingOrderFollowsSortIndexAndIsRenumbered) {
    const int p = addPage();
    const int d = drop(QStringLiteral("Kuv.Sum.1"), p, true, 10, 10);
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, false, 10, 10);
    const int b = drop(QStringLiteral("Kuv.TestTyped.1"), p, false, 20, 20);
    // The design record gets the highest index of all, so it would show up in the renumbering if
    // it took part.
    common->m_components[std::size_t(d)].sortIndex = 50;
    common->m_components[std::size_t(a)].sortIndex = 9;
    common->m_components[std::size_t(b)].sortIndex = 4;
    // Operate records are taken by ascending sortIndex and numbered from 0: b with 4 becomes 0, a
    // with 9 becomes 1.
    common->RestoreZOrder();
    EXPECT_EQ(common->m_components[std::size_t(d)].sortIndex, 50) << "design records are not stacked";
    EXPECT_EQ(common->m_components[std::size_t(b)].sortIndex, 0);
    EXPECT_EQ(common->m_components[std::size_t(a)].sortIndex, 1);
    // The window list starts with the topmost child, so the record with the highest index comes
    // first.
    const std::vector<HWND> z = GetChildWindows(page(p).operate);
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z.front(), control(a)->hwnd()) << "the last brought up is on top";
}

TEST_F(Hosting, DeletingAComponentEmptiesItsRecordAndTellsItsPartner) {
    const int p = addPage();
    const int a = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 10, 10);
    const int b = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 200, 10);
    const int c = drop(QStringLiteral("Kuv.TestTyped.1"), p, true, 400, 10);
    // Two links are made: link 0 from a to b and link 1 from b to c. Deleting a must end the first
    // and leave the second.
    common->BeginLink(a, 2);
    ASSERT_TRUE(common->EndLink(a, b, 1));
    common->BeginLink(b, 4);
    ASSERT_TRUE(common->EndLink(b, c, 3));
    // Read before the deletion, which empties the record, because the checks below still need the
    // old window.
    const std::int32_t deleted = common->m_components[std::size_t(a)].wnd;
    TypedProbe* partner = typedProbe(*common, b);
    common->DeleteComponent(a);
    processPending();
    // The partner is told once, with the window that went away and the partner's own contact
    // number, 1, not contact 2 of the deleted side.
    EXPECT_EQ(partner->removals, (std::vector<std::pair<std::int32_t, std::int32_t>>{{deleted, 1}}));
    const ComponentInfo& r = common->m_components[std::size_t(a)];
    EXPECT_FALSE(r.control);
    EXPECT_TRUE(r.guid.isNull());
    EXPECT_EQ(common->m_components.size(), 3u) << "indices never shift";
    // The link record stays at position 0 and is only emptied, so link 1 can still be found under
    // its index.
    EXPECT_FALSE(common->m_links[0].isLive());
    EXPECT_TRUE(common->m_links[0].firstGuid.isNull());
    EXPECT_TRUE(common->m_links[1].isLive()) << "other links stay";
    // FindComponentByHwnd answers 65535, not a negative number, when no record has the window.
    EXPECT_EQ(common->FindComponentByHwnd(deleted), 65535);
}

TEST_F(Hosting, ADroppedPairNamesItsTwinsUntilOneOfThemIsDeleted) {
    const int p = addPage();
    const int design = drop(QStringLiteral("Kuv.Sum.1"), p, true, 50, 60, true);
    const int operate = design - 1;
    EXPECT_EQ(common->m_components[std::size_t(design)].twin.get(), control(operate));
    EXPECT_EQ(common->m_components[std::size_t(operate)].twin.get(), control(design));
    // A design-only drop pairs with nothing.
    const int alone = drop(QStringLiteral("Kuv.Sum.1"), p, true, 200, 60);
    EXPECT_FALSE(common->m_components[std::size_t(alone)].twin);
    EXPECT_EQ(common->m_components[std::size_t(operate)].twin.get(), control(design));
    // Deleting the design control clears the operate record's pointer to it; the pair deletes both.
    common->m_selection = {std::uint32_t(design)};
    // The selection names the design record alone, while the loop below expects both halves of the
    // pair to be gone.
    common->DeleteSelection();
    processPending();
    for (int i : {design, operate}) {
        EXPECT_FALSE(common->m_components[std::size_t(i)].control) << i;
        EXPECT_FALSE(common->m_components[std::size_t(i)].twin) << i;
    }
    // A pair dropped after it names the right controls.
    const int again = drop(QStringLiteral("Kuv.Sum.1"), p, true, 50, 60, true);
    EXPECT_EQ(common->m_components[std::size_t(again)].twin.get(), control(again - 1));
    EXPECT_EQ(common->m_components[std::size_t(again - 1)].twin.get(), control(again));
    // This time the operate twin goes, through DeleteComponent instead of the selection, so
    // clearing the pointer is checked in the other direction too.
    common->DeleteComponent(again - 1);
    EXPECT_FALSE(common->m_components[std::size_t(again)].twin) << "no pointer to a deleted control stays";
}

// A group exists only as a record in a view. With no control to ask, its caption and colour are
// set by the host, and it still gets a GUID of its own.
TEST_F(Hosting, AGroupRecordHasNoControl) {
    const int p = addPage();
    const int g = common->InsertGroupRecord(page(p).design);
    const ComponentInfo& r = common->m_components[std::size_t(g)];
    EXPECT_TRUE(r.isGroupBox());
    EXPECT_FALSE(r.control);
    EXPECT_EQ(r.caption, QStringLiteral("Группа"));
    EXPECT_EQ(r.backColor, 3988700u);
    EXPECT_FALSE(r.guid.isNull());
}

namespace {
// Makes the typed probe: a class of the test program standing in for a module's class.
class StandInFactory : public IClassFactory {
public:
    explicit StandInFactory(const CLSID& id) : m_id(id) {}
    // Each call makes a new probe, gives it the CLSID this factory was built with and resets its
    // state before handing it out. The reference stored in out keeps the object alive after p is
    // gone.
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto p = makeObject<TypedProbe>();
        p->setClassId(m_id);
        p->OnResetState();
        *out = p;
        return S_OK;
    }

private:
    CLSID m_id;
};
} // namespace

// A test program serving a stand-in under a module's ProgID, then registering
// that module: what the ProgID creates, dropped or read from a file that names
// the stand-in's class, is the module's class (a stand-in drew nothing).
TEST_F(Hosting, AModuleRegisteredAfterAStandInServesItsProgId) {
    const QString progId = QStringLiteral("Kuv.Sum.1");
    const CLSID standIn = Guid::parse(QStringLiteral("{5B0E7A51-3C2D-4E8F-9A61-7D2C4B1E0AF1}"));
    const auto record = ClassRegistry::instance().findProgId(progId);
    ASSERT_TRUE(record);
    CoRegisterClassObject(standIn, makeObject<StandInFactory>(standIn).get(), progId);
    CLSID served;
    ASSERT_EQ(CLSIDFromProgID(progId, &served), S_OK);
    ASSERT_EQ(served, standIn) << "an in-process class comes first";

    registerComponentModule(QStringLiteral("KuvSum"));
    // Kept in a variable instead of asserted at once: a failing ASSERT leaves the test and would
    // skip the revocation on the next line.
    const bool revoked = CLSIDFromProgID(progId, &served) == S_OK && served == record->clsid;
    CoRevokeClassObject(standIn);   // later tests of this program start clean either way
    ASSERT_TRUE(revoked);
    ComPtr<IClassFactory> f;
    EXPECT_NE(CoGetClassObject(standIn, &f), S_OK);

    const QByteArray text = "<Project ProjectXMLVersion=\"1.2\"><Page name=\"1\"><Component GUID=\"" +
                            Guid::create().toString().toLatin1() + "\" ProgID=\"Kuv.Sum.1\" CLSID=\"" +
                            standIn.toString().toLatin1() + "\" IsOperatorView=\"True\"/></Page></Project>";
    ASSERT_EQ(readText(text), ReadResult::Read);
    const std::vector<std::int32_t> read = records(progId, true);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_TRUE(control(read[0]));
    EXPECT_FALSE(dynamic_cast<TypedProbe*>(control(read[0])));

    // Page 0 is the page the file has just brought in, so no addPage() is needed.
    const int dropped = drop(progId, 0, false, 10, 10);
    ASSERT_TRUE(control(dropped));
    EXPECT_FALSE(dynamic_cast<TypedProbe*>(control(dropped)));
}
