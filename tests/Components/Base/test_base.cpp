// The component base, through the test host: probes (components of the test
// program) and a real module.
#include <test_host.h>

#include <KuvDictionary.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Checks the behaviour components inherit from CKuvBasicOle, from contacts and links to
// persistence and buffers. A test usually makes its own TestHost, creates probes in the design or
// operate view, wires a contact of one to a contact of another, and acts through direct calls,
// window messages or dispatch puts. What happened is read from the receiver's log, the host's
// event log and the probe's public members. Contacts are numbered from 1, while the Store calls
// and m_contacts take an index from 0, so contact 2 is index 1. Dictionary entries and the target
// language belong to the process, not to a host, and outlive it.
CKuvBasicOle* baseOf(TestHost::Component& c) { return c.base(); }

} // namespace

TEST(BaseContacts, DesignViewAnnouncesContactsOnlyWithAnIdentifier) {
    TestHost host;
    TestHost::Component* design = nullptr;
    Probe& p = host.createProbe(false, 0, &design);
    // Announcements are kept by window handle. The [] makes an empty entry when there is none, so
    // the size assertion has to come before the at(2) reads.
    const auto& announced = host.contacts[std::int32_t(design->wnd)];
    ASSERT_EQ(announced.size(), 8u);
    EXPECT_EQ(announced.at(2).kind, CONTACT_INPUT);
    EXPECT_EQ(announced.at(2).contactType, IN_SIGNAL);
    EXPECT_TRUE(announced.at(2).flag1);
    ASSERT_EQ(host.standardSizes.count(std::int32_t(design->wnd)), 1u);

    // Without an identifier nothing is announced; the operate view only lays out.
    host.clearEvents();
    // Sends the same request with the identifier taken away, so the missing event can only come
    // from the identifier check.
    p.m_nUniqueIdent = 0;
    SendMessage(design->wnd, WM_KUV_GET_CONTACTS, 0, 0);
    EXPECT_TRUE(host.events.empty());
    TestHost::Component* operate = nullptr;
    host.createProbe(true, 0, &operate);
    // Uses count instead of [], which would create the very entry whose absence is being checked.
    EXPECT_EQ(host.contacts.count(std::int32_t(operate->wnd)), 0u);

    // A contact's caption is К, its number and a tab; an unknown number gives the placeholder -.-
    // and no failure.
    EXPECT_EQ(p.ContactCaption(2), QStringLiteral("К2\t"));
    EXPECT_EQ(p.ContactCaption(99), QStringLiteral("-.-"));
    p.AddPropertyManagerContact();
    // The probe declares eight contacts, and the manager contact is appended with the next free
    // number, 9.
    EXPECT_EQ(p.m_contacts.back().number, 9);
    EXPECT_EQ(p.m_contacts.back().contactType, IN_MANAGE);
    EXPECT_EQ(p.m_contacts.back().description, QStringLiteral("Контакт связи с менеджером свойств"));
}

TEST(BaseContacts, DeclaredTextsFollowEveryChangeOfTheDictionary) {
    TestHost host;
    Probe& p = host.createProbe(false);
    // The target language is process-wide, so it is saved here and put back on the last line for
    // the tests that follow.
    const QString language = kdLanguageDst();
    kdClearTranslations();
    kdSetLanguageDst(QStringLiteral("en-US"));
    const QString section = QStringLiteral("KuvTestHost.ocx");
    const QString name = QStringLiteral("Вход");
    struct Step {
        const char* what;
        std::function<void()> change;
        bool translate;
        const char* shown;
    };
    // The steps build on each other and must keep their order. The target en-US is served by the
    // entry made for en, which goes before the general one; after the switch to de-DE that entry
    // no longer fits and the general "In" shows again. Clearing brings back the declared text.
    const Step steps[] = {
        {"no entry: the text itself", [] {}, true, "Вход"},
        {"an entry added", [&] { kdAddTranslation(section, name, QStringLiteral("Input")); }, true, "Input"},
        {"declared untranslated", [] {}, false, "Вход"},
        {"the entry replaced", [&] { kdAddTranslation(section, name, QStringLiteral("In")); }, true, "In"},
        {"an entry for the target language",
         [&] { kdAddTranslation(QStringLiteral("en"), section, name, QStringLiteral("Input (en)")); }, true,
         "Input (en)"},
        {"another target language", [] { kdSetLanguageDst(QStringLiteral("de-DE")); }, true, "In"},
        {"the entries forgotten", [] { kdClearTranslations(); }, true, "Вход"},
    };
    std::int32_t number = 20;
    for (const Step& s : steps) {
        s.change();
        // The same text twice: the second from its own copy of the characters.
        for (const QString& declared : {name, QString(name.constData(), name.size())}) {
            // Numbers start at 21, clear of the probe's own contacts, and go up with each
            // declaration, so no number is declared twice.
            p.AddContact(++number, declared, declared, 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false,
                         false, s.translate);
            EXPECT_EQ(p.m_contacts.back().name, QString::fromUtf8(s.shown)) << s.what;
            EXPECT_EQ(p.m_contacts.back().description, QString::fromUtf8(s.shown)) << s.what;
        }
        // Compares the addresses of the characters, not the texts: two declarations from separate
        // copies must end up sharing one string. The reference is used before the next AddContact,
        // which could move the vector's elements.
        const ContactPin& first = p.m_contacts[p.m_contacts.size() - 2];
        EXPECT_EQ(first.name.constData(), p.m_contacts.back().name.constData()) << s.what << ": one shared text";
    }
    kdSetLanguageDst(language);
}

TEST(BaseLinks, ValuesGoToLiveLinksInOrderAndSkipClosedPartners) {
    TestHost host;
    TestHost::Component *src = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
    Probe& source = host.createProbe(true, 0, &src);
    Probe& pa = host.createProbe(true, 0, &a);
    Probe& pb = host.createProbe(true, 0, &b);
    host.createProbe(true, 0, &c);
    host.link(*src, 1, *a, 2);
    host.link(*src, 1, *b, 4);
    host.link(*src, 1, *c, 2);
    // Closed while its link is still in the sender's list, so the sends below must step over a
    // partner whose window is gone.
    host.destroy(*c);

    source.m_sHelpString = QStringLiteral("источник");
    source.SendRefreshData(1, source.m_sHelpString, floatBits(1.5f), VT_KUV_FLOAT);
    ASSERT_EQ(pa.received.size(), 1u);
    // The receiver is told its own contact number, not the sender's: contact 1 of the source
    // arrives as 2 at a and as 4 at b.
    EXPECT_EQ(pa.received[0].pin, 2);
    EXPECT_EQ(pa.received[0].value, 0x3FC00000) << "the float's bits travel in the long";
    EXPECT_EQ(pa.received[0].type, VT_KUV_FLOAT);
    EXPECT_EQ(pa.received[0].text, QStringLiteral("источник"));
    // The sender's window handle comes with the value, so a receiver can tell its partners apart.
    EXPECT_EQ(pa.received[0].source, src->wnd);
    ASSERT_EQ(pb.received.size(), 1u);
    EXPECT_EQ(pb.received[0].pin, 4);

    source.SendRefreshData(1, QString(), 7, VT_KUV_LONG);
    EXPECT_EQ(pa.received.back().value, 7);
    EXPECT_EQ(pa.received.back().type, VT_KUV_LONG);
    source.SendRefreshData(3, QString(), 7, VT_KUV_LONG);
    EXPECT_EQ(pa.received.size(), 2u) << "another contact has no links";
}

TEST(BaseLinks, RewiringAndRemoval) {
    TestHost host;
    TestHost::Component *src = nullptr, *dst = nullptr;
    Probe& s = host.createProbe(true, 0, &src);
    Probe& d = host.createProbe(true, 0, &dst);
    host.link(*src, 1, *dst, 2);
    // Wiring the same pair again is not merged: two link entries stand, and one send is heard
    // twice.
    host.link(*src, 1, *dst, 2);          // wired again, as after a reload
    EXPECT_EQ(s.m_links.size(), 2u);
    EXPECT_TRUE(s.m_contacts[0].linked);
    EXPECT_EQ(s.m_linkedDispatch.size(), 2u);
    EXPECT_TRUE(s.m_linkedDispatch[0].name.isEmpty()) << "no names without script naming";
    s.SendRefreshData(1, QString(), 1, VT_KUV_LONG);
    EXPECT_EQ(d.received.size(), 2u);

    // The message names the partner's window and the sender's own contact. One message removes
    // both duplicate links and clears the contact's linked flag, but it takes only one entry out
    // of m_linkedDispatch.
    SendMessage(src->wnd, WM_KUV_REMOVE_LINK, WPARAM(dst->wnd), 1);
    EXPECT_TRUE(s.m_links.empty());
    EXPECT_FALSE(s.m_contacts[0].linked);
    EXPECT_EQ(s.m_linkedDispatch.size(), 1u) << "one named partner goes per removal";
    // No contact 77 exists, so the handler has to check the number before it touches a contact's
    // flags.
    SendMessage(src->wnd, WM_KUV_REMOVE_LINK, WPARAM(dst->wnd), 77);   // out of range: no flag touched
    d.clear();
    s.SendRefreshData(1, QString(), 1, VT_KUV_LONG);
    EXPECT_TRUE(d.received.empty());

    // Closing posts the link-closed notice to every partner.
    host.link(*src, 1, *dst, 2);
    TestHost::Component* other = nullptr;
    host.createProbe(true, 1 == 1 ? host.addPage() : 0, &other);
    // Contact 3, index 2, now has a partner on a page of its own, while contact 1 keeps a partner
    // on the same page. The flag is kept per contact.
    host.link(*src, 3, *other, 4);
    EXPECT_TRUE(s.m_contacts[2].linkedToOtherPage) << "the partner is on another page";
    EXPECT_FALSE(s.m_contacts[0].linkedToOtherPage);
}

TEST(BaseLinks, OnlyAPartnerOnAnotherPageMarksTheContactAsLinkedThere) {
    struct Case {
        bool partnerOperates;
        bool partnerOnOtherPage;
        const char* what;
    };
    // Crosses view and page. Only the page decides: a partner in the other view of the same page
    // counts as local, and one in the same view of another page does not.
    for (const Case& c : {Case{false, false, "the same view"}, Case{true, false, "the other view of the page"},
                          Case{false, true, "the design view of another page"},
                          Case{true, true, "the operate view of another page"}}) {
        // A host per case, since the pages and links of one case would otherwise remain for the
        // next.
        TestHost host;
        TestHost::Component *src = nullptr, *dst = nullptr;
        Probe& s = host.createProbe(false, 0, &src);
        host.createProbe(c.partnerOperates, c.partnerOnOtherPage ? host.addPage() : 0, &dst);
        host.link(*src, 1, *dst, 2);
        EXPECT_TRUE(s.m_contacts[0].linked) << c.what;
        EXPECT_EQ(s.m_contacts[0].linkedToOtherPage, c.partnerOnOtherPage) << c.what;
    }
}

TEST(BaseLinks, EachContactKeepsItsOwnLinksThroughRemovalAndRewiring) {
    TestHost host;
    TestHost::Component *src = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
    Probe& s = host.createProbe(true, 0, &src);
    Probe& pa = host.createProbe(true, 0, &a);
    Probe& pb = host.createProbe(true, 0, &b);
    Probe& pc = host.createProbe(true, 0, &c);
    // The links of contacts 1 and 3 are made in turn, and partner a is on both. A removal that
    // looked only at the partner, or only at positions in one common list, would show in the
    // orders checked below.
    host.link(*src, 1, *a, 2);
    host.link(*src, 3, *b, 4);
    host.link(*src, 1, *c, 2);
    host.link(*src, 3, *a, 5);
    std::vector<std::pair<HWND, std::int32_t>> heard;   // (receiver, its contact) in the order they heard
    // wnd is captured by value because the binding ends with each pass of the loop, while heard
    // outlives the callbacks' use and is captured by reference.
    for (auto [probe, wnd] : {std::pair{&pa, a->wnd}, {&pb, b->wnd}, {&pc, c->wnd}})
        probe->onValue = [&heard, wnd](const Received& r) { heard.emplace_back(wnd, r.pin); };
    using Heard = std::vector<std::pair<HWND, std::int32_t>>;
    // Empties the log first and returns a copy, so each expectation covers exactly one send.
    auto send = [&](std::int32_t contact) {
        heard.clear();
        s.SendRefreshData(contact, QString(), 1, VT_KUV_LONG);
        return heard;
    };
    EXPECT_EQ(send(1), (Heard{{a->wnd, 2}, {c->wnd, 2}}));
    EXPECT_EQ(send(3), (Heard{{b->wnd, 4}, {a->wnd, 5}}));
    EXPECT_EQ(send(2), Heard{}) << "a contact without links";

    SendMessage(src->wnd, WM_KUV_REMOVE_LINK, WPARAM(a->wnd), 1);
    EXPECT_EQ(send(1), (Heard{{c->wnd, 2}})) << "the removed link is gone";
    EXPECT_EQ(send(3), (Heard{{b->wnd, 4}, {a->wnd, 5}})) << "the same partner on another contact stays";
    // A link made again is appended: contact 1 had a, c before, and now reaches c first and a
    // second.
    host.link(*src, 1, *a, 2);
    EXPECT_EQ(send(1), (Heard{{c->wnd, 2}, {a->wnd, 2}})) << "wired again: last in the order";
    SendMessage(src->wnd, WM_KUV_REMOVE_LINK, WPARAM(c->wnd), 1);
    SendMessage(src->wnd, WM_KUV_REMOVE_LINK, WPARAM(a->wnd), 1);
    EXPECT_EQ(send(1), Heard{});
    // Contact 1 has lost its last link by now. Wiring it once more must work from that empty state
    // and leave contact 3 as it was.
    host.link(*src, 1, *b, 6);
    EXPECT_EQ(send(1), (Heard{{b->wnd, 6}}));
    EXPECT_EQ(send(3), (Heard{{b->wnd, 4}, {a->wnd, 5}}));
}

TEST(BaseLinks, AContactsOnlyPartnerGetsTheValueWhileItsWindowLives) {
    // The only link of a contact, as it came, after a second link's removal and after its window closed
    // (the object kept alive here, so that a call into it would be seen).
    TestHost host;
    TestHost::Component *src = nullptr, *a = nullptr, *b = nullptr;
    Probe& s = host.createProbe(true, 0, &src);
    Probe& pa = host.createProbe(true, 0, &a);
    Probe& pb = host.createProbe(true, 0, &b);
    host.link(*src, 1, *a, 2);
    host.link(*src, 3, *b, 4);
    host.link(*src, 3, *a, 5);
    // Leaves contact 3 with a alone, so it has come down to one link from two, while contact 1
    // never had more than one.
    SendMessage(src->wnd, WM_KUV_REMOVE_LINK, WPARAM(b->wnd), 3);
    const ComPtr<Control> kept = a->control;
    struct Case {
        const char* what;
        std::int32_t contact;
        bool closeFirst;
        std::int32_t pin;   // the pin a heard it on; 0: not heard
    };
    // The cases run in order on one host: the third closes a's window and the fourth finds it
    // closed already. A case that needs a open must stand before them.
    const Case cases[] = {
        {"the only link", 1, false, 2},
        {"the one left after a removal", 3, false, 5},
        {"the only link, its window closed", 1, true, 0},
        {"the one left, its window closed", 3, true, 0},
    };
    for (const Case& c : cases) {
        // The test of control keeps a from being destroyed a second time in the fourth case.
        if (c.closeFirst && a->control) host.destroy(*a);
        pa.clear();
        pb.clear();
        s.SendRefreshData(c.contact, QString(), 9, VT_KUV_LONG);
        if (c.pin) {
            ASSERT_EQ(pa.received.size(), 1u) << c.what;
            EXPECT_EQ(pa.received[0].pin, c.pin) << c.what;
            EXPECT_EQ(pa.received[0].source, src->wnd) << c.what;
        } else {
            EXPECT_TRUE(pa.received.empty()) << c.what;
        }
        EXPECT_TRUE(pb.received.empty()) << c.what << ": its link was removed";
    }
}

TEST(BaseLinks, APartnerThatUnwiresOrThrowsDuringASendLeavesTheOthersTheirValue) {
    TestHost host;
    TestHost::Component *src = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
    Probe& s = host.createProbe(true, 0, &src);
    Probe& pa = host.createProbe(true, 0, &a);
    Probe& pb = host.createProbe(true, 0, &b);
    Probe& pc = host.createProbe(true, 0, &c);
    host.link(*src, 1, *a, 2);
    host.link(*src, 1, *b, 2);
    host.link(*src, 1, *c, 2);

    // The first partner unwires the sender from itself and adds a contact's links: the walk
    // takes the links as they are now and reaches no removed partner.
    bool unwired = false;
    pa.onValue = [&](const Received&) {
        // The exchange returns the old value, so the body runs on the first call only. Later
        // values to a would otherwise remove and add the links again.
        if (std::exchange(unwired, true)) return;
        SendMessage(src->wnd, WM_KUV_REMOVE_LINK, WPARAM(a->wnd), 1);
        SendMessage(src->wnd, WM_KUV_REMOVE_LINK, WPARAM(c->wnd), 1);
        host.link(*src, 4, *c, 3);
    };
    // While contact 1 is being walked, a takes itself and c out and adds a link on contact 4. The
    // walk must survive the changed link list, and c must not get the 5.
    s.SendRefreshData(1, QString(), 5, VT_KUV_LONG);
    EXPECT_EQ(pa.received.size(), 1u);
    EXPECT_TRUE(pc.received.empty()) << "unwired before its turn";
    s.SendRefreshData(4, QString(), 6, VT_KUV_LONG);
    ASSERT_EQ(pc.received.size(), 1u);
    EXPECT_EQ(pc.received[0].pin, 3);

    // A partner that throws: the sender and its other partners go on.
    pa.clear();
    pb.clear();
    pa.onValue = nullptr;
    // Contact 1 is down to b, so a is wired behind it and the order is b, a. That puts the
    // throwing partner first, and the 7 reaching a proves that the walk went on after the
    // exception.
    host.link(*src, 1, *a, 2);
    pb.onValue = [](const Received&) { throw std::runtime_error("отказ"); };
    s.SendRefreshData(1, QString(), 7, VT_KUV_LONG);
    ASSERT_EQ(pb.received.size(), 1u);
    ASSERT_EQ(pa.received.size(), 1u) << "the partner after the one that threw";
    EXPECT_EQ(pa.received[0].value, 7);
}

TEST(BaseNames, ScriptSafeNames) {
    TestHost host;
    Probe& p = host.createProbe();
    // Script naming is off by default, and then the argument is ignored and a fixed text comes
    // back.
    EXPECT_EQ(p.Transliterate(QStringLiteral("что угодно")), QStringLiteral("b_isScript not Supported"));
    p.m_bScriptNaming = true;
    // Letters are turned into small Latin ones, blanks between words into underscores, and ъ is
    // dropped: "Съезд" gives "sezd". A text starting with a digit gets an m in front, but " 1",
    // which starts with a blank, only loses the blank.
    const std::pair<const char*, const char*> cases[] = {
        {"1 Датчик температуры", "m1_datchik_temperaturi"},
        {" Объём", "obem"},
        {" 1", "1"},
        {"ЩИТ Ёлка", "shit_elka"},
        {"Pump-3", "pump-3"},
        {"Съезд", "sezd"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(p.Transliterate(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // Ъ stays a capital while Ё is lowered, and Latin letters are lowered too. Callers cannot take
    // the result as fully lower case.
    EXPECT_EQ(CKuvBasicOle::MakeLowerCyrillic(QStringLiteral("АБВ Ъ Ё XYZ")), QStringLiteral("абв Ъ ё xyz"));

    // Linked partners are named after their caption: _D on the same view, _L elsewhere.
    TestHost::Component *me = nullptr, *near = nullptr, *far = nullptr;
    Probe& named = host.createProbe(true, 0, &me);
    named.m_bScriptNaming = true;
    host.createProbe(true, 0, &near);
    host.put(*near, DISPID_KUV_CAPTION, Variant(QStringLiteral("Насос 2")));
    int page = host.addPage();
    host.createProbe(true, page, &far);
    host.put(*far, DISPID_KUV_CAPTION, Variant(QStringLiteral("Бак")));
    host.link(*me, 1, *near, 2);
    host.link(*me, 3, *far, 4);
    ASSERT_EQ(named.m_linkedDispatch.size(), 2u);
    // The name is the transliterated caption plus the suffix: "Насос 2" becomes nasos_2, and _D is
    // added because the partner is in the same view.
    EXPECT_EQ(named.m_linkedDispatch[0].name, QStringLiteral("nasos_2_D"));
    EXPECT_EQ(named.m_linkedDispatch[1].name, QStringLiteral("bak_L"));
    EXPECT_EQ(named.m_linkedDispatch[0].wnd, near->wnd);
}

TEST(BaseRunMode, ClearsInputsAndShowsOrHidesTheOperateWindow) {
    TestHost host;
    TestHost::Component* c = nullptr;
    Probe& p = host.createProbe(true, 0, &c);
    p.StoreContactValue(1, 5.0f, QStringLiteral("x"));     // input 2
    p.StoreContactValue(0, 6.0f, QStringLiteral("y"));     // output 1
    p.m_contacts[1].valueText = QStringLiteral("t");
    host.put(*c, DISPID_KUV_VISIBLEATRUNTIME, Variant(false));
    // Starts only this component. The 42 is handed through and kept in m_nRunParam.
    host.runMode(*c, true, 42);
    // Entering run mode clears the flag, the number and the text of an input, so a value from
    // before the run cannot be taken for a fresh one.
    EXPECT_FALSE(p.m_contacts[1].hasValue);
    EXPECT_EQ(p.m_contacts[1].floatValue, 0.0f);
    EXPECT_TRUE(p.m_contacts[1].valueText.isEmpty());
    EXPECT_TRUE(p.m_contacts[0].hasValue) << "outputs keep their values";
    EXPECT_TRUE(p.m_bRunning);
    EXPECT_EQ(p.m_nRunParam, 42);
    EXPECT_FALSE(IsWindowVisible(c->wnd));
    host.runMode(*c, false);
    EXPECT_TRUE(IsWindowVisible(c->wnd));

    // A design-view window never shows.
    TestHost::Component* d = nullptr;
    host.createProbe(false, 0, &d);
    // An explicit SW_SHOW from outside must fail as well, so the window itself has to refuse to
    // show in the design view.
    ShowWindow(d->wnd, SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(d->wnd));
}

TEST(BaseValueEvents, ReachTheHostOnlyWhenSwitchedOn) {
    TestHost host;
    TestHost::Component* c = nullptr;
    Probe& p = host.createProbe(true, 0, &c);
    // The same sends are made before and after the switch, so the only difference between the
    // empty and the filled event lists is the setting.
    p.SendRefreshData(1, QString(), floatBits(2.5f), VT_KUV_FLOAT);
    host.sendLong(*c, 4, 9);
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT).empty());
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG).empty());

    // From here on values are reported in both directions: the float leaves through contact 1 and
    // the long comes in on contact 4.
    host.valueEvents(*c, true);
    p.SendRefreshData(1, QString(), floatBits(2.5f), VT_KUV_FLOAT);
    host.sendLong(*c, 4, 9);
    host.sendText(*c, 6, QString());                    // empty text: no echo
    host.sendText(*c, 6, QStringLiteral("текст"));
    auto f = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT);
    ASSERT_EQ(f.size(), 1u);
    // The event arguments are the parent window, the contact number and the value, in that order.
    EXPECT_EQ(f[0]->args[0].toInt(), std::int32_t(p.m_hParentWnd));
    EXPECT_EQ(f[0]->args[1].toInt(), 1);
    EXPECT_EQ(f[0]->args[2].toFloat(), 2.5f);
    auto l = host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]->args[2].toInt(), 9);
    auto s = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->args[2].toString(), QStringLiteral("текст"));

    host.valueEvents(*c, false);
    host.clearEvents();
    host.sendLong(*c, 4, 9);
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG).empty());
}

TEST(BaseArrays, CountsCappedKindsKeptAndTheEchoWithoutAnExtraElement) {
    TestHost host;
    TestHost::Component *src = nullptr, *dst = nullptr;
    Probe& s = host.createProbe(true, 0, &src);
    Probe& d = host.createProbe(true, 0, &dst);
    host.link(*src, 1, *dst, 2);
    host.valueEvents(*src, true);
    host.valueEvents(*dst, true);
    // The vector really holds 600000 elements, more than KUV_MAX_ARRAY, so the announced count is
    // honest and only the cap shortens it.
    std::vector<float> big(600000, 1.0f);
    s.SendRefreshData2Kind(1, QString(), big.data(), 600000, ARRAY_FLOAT);
    ASSERT_EQ(d.received.size(), 1u);
    EXPECT_EQ(d.received[0].value, KUV_MAX_ARRAY);
    // The kind is passed on unchanged even when it is not the float kind, so the receiver sees
    // type 5.
    s.SendRefreshData2Kind(1, QString(), big.data(), 10, 5);
    EXPECT_EQ(d.received[1].type, 5);
    auto arrays = host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, src);
    ASSERT_EQ(arrays.size(), 1u) << "kind 5 fires no array notice";
    EXPECT_EQ(arrays[0]->args[2].toInt(), KUV_MAX_ARRAY);

    // The receiver's echo reports the array's own count.
    host.clearEvents();
    s.SendRefreshData2(1, QString(), big.data(), 10);
    // Counts the receiver's own echo, filtered by its window: ten elements sent must be reported
    // as 10, and the log must hold the same ten floats.
    auto echoes = host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, dst);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0]->args[2].toInt(), 10);
    EXPECT_EQ(d.received.back().floats.size(), 10u);
}

TEST(BaseRecords, TextRecordsEchoAndEveryRecordIsDelivered) {
    TestHost host;
    TestHost::Component *src = nullptr, *dst = nullptr, *closed = nullptr;
    Probe& s = host.createProbe(true, 0, &src);
    Probe& d = host.createProbe(true, 0, &dst);
    host.createProbe(true, 0, &closed);
    // The partner to be closed is wired first, so the live one behind it is reached only if the
    // walk steps over the dead window.
    host.link(*src, 5, *closed, 6);
    host.link(*src, 5, *dst, 6);
    host.destroy(*closed);
    host.valueEvents(*src, true);

    const QString text = QStringLiteral("запись");
    // The record is built from the address of text, which lives to the end of the test because r
    // is sent once more further down.
    ValueRecord r = ValueRecord::text(&text);
    s.SendRefreshDataU(5, QStringLiteral("имя"), &r);
    ASSERT_EQ(d.received.size(), 1u);
    EXPECT_EQ(d.received[0].member, DISPID_KUV_REFRESHDATAU);
    EXPECT_EQ(d.received[0].text, text);
    auto echo = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, src);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0]->args[2].toString(), text);

    ValueRecord stamped;
    stamped.type = RECORD_STAMPED_VALUE;
    stamped.stamp = 45000.5;
    stamped.payload.f32 = 3.0f;
    host.clearEvents();
    s.SendRefreshDataU(5, QString(), &stamped);
    // A stamped value is delivered but raises no string event; only text records are echoed that
    // way.
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, src).empty());
    ASSERT_EQ(d.received.size(), 2u);
    EXPECT_EQ(d.received[1].record.type, RECORD_STAMPED_VALUE);
    EXPECT_EQ(d.received[1].record.payload.f32, 3.0f);

    // A contact without links still echoes.
    host.clearEvents();
    // Contact 7 has no partner, so the echo cannot depend on a delivery having taken place.
    s.SendRefreshDataU(7, QString(), &r);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, src).size(), 1u);

    s.SendRefreshData5(5, QStringLiteral("д"), VT_KUV_DOUBLE, 2.25);
    EXPECT_EQ(d.received.back().member, DISPID_KUV_REFRESHDATA5);
    EXPECT_EQ(d.received.back().dvalue, 2.25);
}

TEST(BasePulls, StartPassesAskLinkedInputsAndTheAnswerGoesToEveryLink) {
    TestHost host;
    TestHost::Component *src = nullptr, *a = nullptr, *b = nullptr;
    Probe& s = host.createProbe(true, 0, &src);
    Probe& pa = host.createProbe(true, 0, &a);
    Probe& pb = host.createProbe(true, 0, &b);
    host.link(*src, 1, *a, 2);
    host.link(*src, 1, *b, 2);
    host.link(*src, 3, *a, 8);
    // Index 0 is contact 1 and index 2 is contact 3, the two contacts linked above.
    s.StoreContactValue(0, 4.5f, QStringLiteral("hist"));
    s.StoreContactLong(2, 12, QStringLiteral("lh"));
    host.start();
    // a asks for contact 1 (its input 2) and contact 3 (its input 8); b asks for 1.
    EXPECT_EQ(s.pullsAnswered, (std::vector<std::int32_t>{1, 3, 1}));
    // Every answer goes to all links of the contact.
    std::vector<float> got;
    for (const Received& r : pa.received)
        if (r.pin == 2) got.push_back(r.asFloat());
    // Input 2 of a hears contact 1 twice: once for its own request and once because the answer to
    // b's request also goes to all links of that contact.
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], 4.5f);
    ASSERT_NE(pa.last(8), nullptr);
    EXPECT_EQ(pa.last(8)->value, 12);
    EXPECT_EQ(pa.last(8)->text, QStringLiteral("lh"));

    // Inputs that hold a value are not asked again; MANAGE contacts never.
    s.pullsAnswered.clear();
    // Indexes 1 and 7 are the inputs 2 and 8 that a asked for during the start. Both hold a value
    // now, so the next pass must skip them.
    pa.StoreContactValue(1, 1.0f, QString());
    pa.StoreContactLong(7, 1, QString());
    // Calls the start pass on a alone, without a new host start that would also take in the other
    // components.
    callMethod(a->dispatch(), DISPID_KUV_POSTRUNFROMSCADA, nullptr, std::int32_t(0));
    EXPECT_TRUE(s.pullsAnswered.empty());
    // The value flag is cleared first, so the contact type alone must keep the input from being
    // asked for.
    pa.m_contacts[1].hasValue = false;
    pa.m_contacts[1].contactType = IN_MANAGE;
    callMethod(a->dispatch(), DISPID_KUV_POSTRUNFROMSCADA, nullptr, std::int32_t(0));
    EXPECT_TRUE(s.pullsAnswered.empty());
    (void)pb;
}

TEST(BaseChannels, PushedListsAreComparedAfterTheTimer) {
    TestHost host;
    TestHost::Component* c = nullptr;
    Probe& p = host.createProbe(true, 0, &c);
    EXPECT_EQ(p.GetChannelName(5), QStringLiteral("-.-"));
    // Sends the timer message directly instead of waiting for the timer, then handles what was
    // posted meanwhile.
    auto fire = [&] { SendMessage(c->wnd, WM_TIMER, CKuvBasicOle::IDT_KUV_CHANNELS, 0); processPending(); };
    const std::vector<TestHost::Channel> two = {{"Канал 1", 0x10001, "В", 1000, 1, 0}, {"Канал 2", 0x10002, "В", 1000, 1, 0}};

    host.pushChannels(*c, two, {{1, 0, 1}, {-1, 5, 1}});
    EXPECT_TRUE(p.channelSetup().appliedChannels.empty()) << "applied only after the timer";
    // Names are looked up in the pushed list at once, before the timer has applied it. Only the
    // comparison waits.
    EXPECT_EQ(p.GetChannelName(0x10002), QStringLiteral("Канал 2"));
    fire();
    EXPECT_EQ(p.channelSetup().addedChannels.size(), 2u);
    EXPECT_EQ(p.channelSetup().addedDevices.size(), 1u) << "a negative device is kept but not reported";

    host.pushChannels(*c, two);      // same channels again, devices gone
    fire();
    EXPECT_TRUE(p.channelSetup().addedChannels.empty());
    EXPECT_TRUE(p.channelSetup().removedChannels.empty());
    // Of the two devices pushed before, only the one with a positive first number is reported as
    // removed, as it was the only one reported as added.
    EXPECT_EQ(p.channelSetup().removedDevices.size(), 1u);

    auto renamed = two;
    // Channels are matched by id. The first keeps its id under a new name and counts as the same
    // channel, while the second is left out of the push and is the one removal.
    renamed[0].name = QStringLiteral("Другое имя");
    host.pushChannels(*c, {renamed[0]});
    fire();
    EXPECT_TRUE(p.channelSetup().addedChannels.empty()) << "a rename is not a change";
    ASSERT_EQ(p.channelSetup().removedChannels.size(), 1u);
    EXPECT_EQ(p.channelSetup().removedChannels[0].id, 0x10002);

    host.pushChannels(*c, {renamed[0], renamed[0]});
    fire();
    host.pushChannels(*c, {renamed[0], renamed[0]});
    fire();
    EXPECT_EQ(p.channelSetup().addedChannels.size(), 1u) << "a duplicate is added again at every apply";

    // An empty push is a real list and takes everything away. Two removals are reported because
    // the applied list held the duplicated channel twice.
    host.pushChannels(*c, {});
    fire();
    EXPECT_EQ(p.channelSetup().removedChannels.size(), 2u);
    EXPECT_TRUE(p.channelSetup().appliedChannels.empty());
}

TEST(BaseChannels, TheRealTimerAppliesAfterOneSecondAndNamesResolve) {
    TestHost host;
    TestHost::Component* c = nullptr;
    Probe& p = host.createProbe(true, 0, &c);
    host.pushChannels(*c, {{"Sine 1", 11, "V", 1000, 1, 0}, {"Шум", 12, "V", 1000, 1, 0}});
    auto start = std::chrono::steady_clock::now();
    // Waits for the real timer while handling messages, because a window timer fires only through
    // the message loop. The 5 s limit keeps a missing timer from hanging the test.
    while (p.channelSetup().appliedChannels.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        processPending(20);
    ASSERT_EQ(p.channelSetup().appliedChannels.size(), 2u);
    // The bound is 900 ms rather than 1000 to leave room for the tolerance of timers and clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));

    std::int32_t pos = -1;
    // The search ignores case for Cyrillic too. It returns the channel id and writes the position
    // in the list, here 1 for the second channel.
    EXPECT_EQ(p.FindChannelByName(QStringLiteral("шУМ"), &pos), 12);
    EXPECT_EQ(pos, 1);
    // A result of 0 means not found, so 0 cannot serve as a real channel id with this call.
    EXPECT_EQ(p.FindChannelByName(QStringLiteral("нет"), &pos), 0);
    // The list is split at semicolons, and the unknown middle name keeps a place with id 0, so the
    // entries after it are not shifted. The selected channel keeps the name as it was written
    // here, "SINE 1", not the pushed spelling "Sine 1".
    p.SelectChannelsByName(QStringLiteral("SINE 1;нет;Шум"), 1);
    ASSERT_EQ(p.selectedChannels().size(), 3u);
    EXPECT_EQ(p.selectedChannels()[1].id, 0);
    EXPECT_EQ(p.slotChannel(1).id, 11);
    EXPECT_EQ(p.slotChannel(1).name, QStringLiteral("SINE 1"));
}

TEST(BaseGeometry, SettersFireOnlyOnChangeAndToggleWidth) {
    TestHost host;
    TestHost::Component* c = nullptr;
    Probe& p = host.createProbe(true, 0, &c);
    host.put(*c, DISPID_KUV_WIDTH, Variant(std::uint32_t(100)));
    host.put(*c, DISPID_KUV_LEFT, Variant(std::uint32_t(30)));
    EXPECT_EQ(host.eventsOf(EVENT_KUV_GEOMETRY_CHANGED).size(), 2u);
    // Clears the flag set by the two real changes, so that the check below shows what the repeated
    // puts do.
    p.SetModifiedFlag(false);
    host.clearEvents();
    host.put(*c, DISPID_KUV_WIDTH, Variant(std::uint32_t(100)));
    host.put(*c, DISPID_KUV_LEFT, Variant(std::uint32_t(30)));
    host.put(*c, DISPID_KUV_VISIBLEATRUNTIME, Variant(true));
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE(p.modified()) << "setting the current value does not mark modified";
    host.put(*c, DISPID_KUV_COMPWIDTH, Variant(std::int32_t(5)));
    EXPECT_FALSE(p.modified()) << "the CompWidth family never marks modified";
    EXPECT_EQ(host.get(*c, DISPID_KUV_COMPWIDTH).toInt(), 5);

    // Toggle: 55 <-> 115 (75 <-> 180 with both side offsets).
    struct { bool offsets; std::uint32_t from, to; } cases[] = {{false, 55, 115}, {false, 115, 55}, {false, 99, 55},
                                                                {true, 75, 180}, {true, 180, 75}, {true, 55, 75}};
    for (const auto& t : cases) {
        p.SetSideOffsets(t.offsets, t.offsets, 0, 0);
        p.m_bOperateView = 0;          // keep the offsets (the operate view clears them)
        host.put(*c, DISPID_KUV_WIDTH, Variant(t.from));
        SendMessage(c->wnd, WM_KUV_TOGGLE_WIDTH, 0, 0);
        EXPECT_EQ(std::uint32_t(p.m_nWidth), t.to) << t.from;
    }
    p.m_bOperateView = 1;
    p.SetSideOffsets(1, 1, 1, 1);
    p.ApplyStandardSize(10, 10, 80, 40, true);
    EXPECT_FALSE(p.m_bLeftOffset);
    EXPECT_EQ(p.m_nStdWidth, 80);
    p.m_bOperateView = 0;
    p.ApplyStandardSize(20, 30, 80, 40, false);
    EXPECT_EQ(p.m_nStdWidth, 80) << "the design view without store changes nothing";

    // The colour has red in its lowest byte, as a COLORREF does, so 0x00336699 splits into red
    // 0x99 and blue 0x33.
    SendMessage(c->wnd, WM_KUV_SET_COLOR, 0x00336699, 0);
    EXPECT_EQ(p.m_crBack, 0x00336699u);
    EXPECT_EQ(p.m_wRed, 0x99);
    EXPECT_EQ(p.m_wBlue, 0x33);
}

TEST(BaseCaptions, IndexedCaptionsCountDesignInstancesNeverRemoved) {
    TestHost host;
    kdAddTranslation(QStringLiteral("KuvTestHost.ocx"), QStringLiteral("Зонд"), QStringLiteral("Probe"));
    kdSetLanguageDst(QStringLiteral("en-US"));
    TestHost::Component* first = nullptr;
    Probe& a = host.createProbe(false, 0, &first);
    // Read after the probe was created, so the count includes it and is the number in its own
    // caption. Earlier tests in the process add to it, hence no fixed number here.
    const std::size_t n = designInstanceCount();
    EXPECT_EQ(a.m_sCaption, QStringLiteral("Probe_%1").arg(n));
    EXPECT_EQ(a.m_sHelpString, a.m_sCaption);
    host.destroy(*first);
    Probe& b = host.createProbe(false);
    EXPECT_EQ(b.m_sCaption, QStringLiteral("Probe_%1").arg(n + 1)) << "closing does not free the number";
    kdClearTranslations();
    // Without an entry the text comes back with its blanks. With one, the blanks are set aside for
    // the lookup and put back around the translation.
    EXPECT_EQ(b.Translate(QStringLiteral("  Зонд ")), QStringLiteral("  Зонд ")) << "no translation: the text itself";
    kdAddTranslation(QStringLiteral("KuvTestHost.ocx"), QStringLiteral("Зонд"), QStringLiteral("Probe"));
    EXPECT_EQ(b.Translate(QStringLiteral("  Зонд ")), QStringLiteral("  Probe ")) << "blanks kept around the translation";
    kdClearTranslations();

    b.SetDefaultCaption(QStringLiteral("другое"));
    EXPECT_NE(b.m_sCaption, QStringLiteral("другое"));

    // A translated name is taken as it is, place markers and all.
    kdAddTranslation(QStringLiteral("KuvTestHost.ocx"), QStringLiteral("Зонд"), QStringLiteral("Probe %1"));
    Probe& c = host.createProbe(false);
    // Joined with + because arg() would replace the %1 that belongs to the translated name, which
    // is exactly what the caption must keep.
    EXPECT_EQ(c.m_sCaption, QStringLiteral("Probe %1_") + QString::number(designInstanceCount()));
    kdClearTranslations();
}

TEST(BasePersistence, RussianNamesVersionGatingAndReset) {
    TestHost host;
    Probe& p = host.createProbe(false);
    EXPECT_EQ(p.m_sChannelName, QStringLiteral("№ канала")) << "the reset defaults";
    EXPECT_EQ(p.m_nQueue, 20);
    EXPECT_EQ(p.m_sConfiguration, QStringLiteral("Release"));
    // The flag lets the base properties take part in the next exchange and is cleared by it, so it
    // is set to true again before a save or load that should include them.
    EXPECT_FALSE(p.m_bExchangeBase) << "the first exchange cleared it";

    p.m_bExchangeBase = true;
    p.m_sCaption = QStringLiteral("Насос");
    p.m_nWidth = 70;
    p.m_nQueue = 5;
    p.m_dChannelId = 12.5;
    PropertyBag bag;
    p.saveState(bag);
    // The key has a Latin z among Cyrillic letters and must stay so: it is compared as text, and
    // an all-Cyrillic spelling would not find the entry.
    const QString captionName = QString::fromUtf8("Назва") + QLatin1Char('z') + QString::fromUtf8("ние");
    ASSERT_TRUE(bag.contains(captionName));
    EXPECT_EQ(bag.find(captionName)->bstr(), QStringLiteral("Насос"));
    EXPECT_EQ(bag.find(QStringLiteral("Порядковый номер загрузки"))->toInt(), 5);
    EXPECT_EQ(bag.find(QStringLiteral("Левый отступ"))->toInt(), 0);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);

    Probe& q = host.createProbe(false);
    q.m_bExchangeBase = true;
    // Loading takes over the base properties only for an instance without an identifier. r below
    // keeps its identifier and therefore its caption, although it sets the same flag.
    q.m_nUniqueIdent = 0;
    q.loadState(bag);
    EXPECT_EQ(q.m_sCaption, QStringLiteral("Насос"));
    EXPECT_EQ(q.m_nWidth, 70);
    EXPECT_EQ(q.m_dChannelId, 12.5);
    EXPECT_EQ(q.m_nLoadedVersion, 0x10000u);

    // An instance that has its identifier keeps its base properties.
    Probe& r = host.createProbe(false);
    r.m_bExchangeBase = true;
    const QString before = r.m_sCaption;
    r.loadState(bag);
    EXPECT_EQ(r.m_sCaption, before);

    // Without a version entry the declared version counts; an old one is read.
    PropertyBag old;
    // One below the declared version 0x10000, so the loaded number can only have come from the
    // bag.
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0xFFFF)));
    q.m_bExchangeBase = true;
    q.loadState(old);
    EXPECT_EQ(q.m_nLoadedVersion, 0xFFFFu);
    PropertyBag none;
    // An empty bag must not leave the 0xFFFF of the previous load standing; the version goes back
    // to the declared one.
    q.loadState(none);
    EXPECT_EQ(q.m_nLoadedVersion, 0x10000u);
}

TEST(BasePersistence, ANameExchangedAgainIsAnEntryOfItsOwnReadBackInOrder) {
    // Exchanges one name for two members, with another name between them. Only the order of the
    // calls tells the two entries apart, so saving and loading must make them in the same order.
    struct Pair {
        std::int32_t width = 1, digits = 2;
        QString text;
        void exchange(PropExchange& px) {
            px.exchange(QStringLiteral("Точность"), width, std::optional<std::int32_t>(3));
            px.exchange(QStringLiteral("Текст"), text, std::optional<QString>(QStringLiteral("нет")));
            px.exchange(QStringLiteral("Точность"), digits, std::optional<std::int32_t>(4));
        }
    };
    Pair a{7, 5, QStringLiteral("да")};
    PropertyBag bag;
    PropExchange save(PropExchange::Save, &bag);
    a.exchange(save);
    ASSERT_EQ(bag.items().size(), 3u);
    EXPECT_EQ(bag.find(QStringLiteral("Точность"), 0)->toInt(), 7);
    EXPECT_EQ(bag.find(QStringLiteral("Точность"), 1)->toInt(), 5);
    EXPECT_EQ(bag.find(QStringLiteral("Точность"), 2), nullptr);

    // A second save into the same bag replaces both entries in place.
    a.width = 8;
    // A new exchange object starts counting the names anew, so its first "Точность" is entry 0
    // again and the bag stays at three items instead of growing to five or six.
    PropExchange again(PropExchange::Save, &bag);
    a.exchange(again);
    ASSERT_EQ(bag.items().size(), 3u);
    EXPECT_EQ(bag.find(QStringLiteral("Точность"), 0)->toInt(), 8);

    // Its members start as 1 and 2, which differ from the saved 8 and 5 and from the defaults 3
    // and 4, so a skipped read would be noticed.
    Pair b;
    PropExchange load(PropExchange::Load, &bag);
    b.exchange(load);
    EXPECT_EQ(b.width, 8);
    EXPECT_EQ(b.digits, 5);
    EXPECT_EQ(b.text, QStringLiteral("да"));

    // A bag with one entry of the name (written name-keyed) fills the first; the second takes its default.
    PropertyBag legacy;
    legacy.set(QStringLiteral("Точность"), Variant(std::int32_t(9)));
    Pair c;
    PropExchange old(PropExchange::Load, &legacy);
    c.exchange(old);
    EXPECT_EQ(c.width, 9);
    // The missing second entry yields the default given to the exchange, 4, and not the member's
    // initial 2. The 9 must not be used twice.
    EXPECT_EQ(c.digits, 4);
}

TEST(BaseBuffers, TheOperateViewGetsAPrivateBufferOfTheSameSize) {
    TestHost host;
    Probe& operate = host.createProbe(true);
    // Starts at a value that neither view returns, so an index left unwritten would be seen.
    std::int32_t index = 99;
    float* buf = operate.AllocSharedBuffer(&index);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(index, -1) << "no answer in the operate view";
    buf[KUV_MAX_ARRAY - 1] = 1.0f;          // the whole size is usable
    QString* strings = operate.AllocStringBuffer(3);
    ASSERT_NE(strings, nullptr);
    strings[2] = QStringLiteral("ok");

    Probe& design = host.createProbe(false);
    float* lent = design.AllocSharedBuffer(&index);
    // Index 0 names the buffer lent by the host, and -1 above means that the buffer is the
    // component's own.
    EXPECT_EQ(index, 0) << "the design view lends the host's";
    EXPECT_EQ(lent[0], 0.0f);
}

TEST(BaseModule, AllocatorCountersAndCompInfoOfARealModule) {
    registerComponentModule(QStringLiteral("KuvSum"));
    TestHost host;
    auto& c = host.create(QStringLiteral("Kuv.Sum.1"));
    const std::int32_t blocks = host.get(c, DISPID_KUV_GETALLOCHEAPBL).toInt();
    Variant r;
    // The same id is read as a property and then called as a method; both ways have to be
    // answered.
    host.call(c, DISPID_KUV_GETALLOCHEAPBL, {}, &r);
    EXPECT_GT(r.toInt(), 0) << "the module counts its own blocks";
    EXPECT_GE(blocks, 0);
    host.call(c, DISPID_KUV_RESETMEMORYLEAK, {}, &r);
    EXPECT_EQ(r.toInt(), 0);
    // Goes from the control's class id back to its registered name, which checks that the module
    // and the registry agree.
    CLSID clsid;
    ASSERT_EQ(c.control->GetClassID(&clsid), S_OK);
    QString progId;
    ProgIDFromCLSID(clsid, &progId);
    EXPECT_EQ(progId, QStringLiteral("Kuv.Sum.1"));

    // The published base members come first in the type information.
    const TypeInfo* ti = c.dispatch()->GetTypeInfo();
    ASSERT_NE(ti, nullptr);
    QStringList names;
    for (const VarDesc& v : ti->vars) names << v.name;
    // The order matters as well as the names, because the next check picks Width by its position,
    // 4.
    EXPECT_EQ(names.mid(0, 8), (QStringList{"Caption", "ToolTip", "VisibleInRun", "m_sHelpString", "Width", "Height",
                                           "Left", "Top"}));
    EXPECT_EQ(ti->vars[4].vt, VT_UI4);
}
