// The string blocks through the test host: the string adder, the word search and
// the text demultiplexer, with Russian and mixed texts.
#include "text_rig.h"

#include <kuv/persist.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Runs the string blocks inside a test host and checks what leaves their output contacts.
// googletest builds a new fixture for each test, so every test gets its own host, and SetUp
// registers the three modules before the body creates blocks by their ids. The tests follow one
// path: set properties through dispatch, link the outputs to probes, send a record to an input
// contact, then compare what the probes recorded. Dispatch numbers and contact numbers are
// separate: on the adder, property 1 is the result while contact 1 is the first text.
class Strings : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvStrSum", "KuvFindSubString", "KuvTextDemultiplexer"})
            registerComponentModule(QString::fromLatin1(m));
    }
    TestHost host;
};

} // namespace

// ---- string adder ----------------------------------------------------------------------------------

TEST_F(Strings, AdderJoinsWithTheDivider) {
    // The divider applies only while special is false. With special true, specialName picks the
    // characters in its place, which is why the "," in those rows never shows up in the expected
    // text.
    struct Case {
        const char* divider;
        bool special;
        const char* specialName;
        const char* first;
        const char* second;
        const char* expected;
    };
    // The edge rows: a line break is CR followed by LF, an empty second text still leaves the
    // divider at the end, and an unknown special name joins with a tab.
    const Case cases[] = {
        {"", false, "Табуляция", "A", "B", "AB"},
        {",", false, "Табуляция", "A", "B", "A,B"},
        {" - ", false, "Табуляция", "Давление", "12,5 бар", "Давление - 12,5 бар"},
        {",", true, "Перенос строки", "A", "B", "A\r\nB"},
        {",", true, "Пробел", "Насос", "№3", "Насос №3"},
        {",", true, "Табуляция", "t, °C", "", "t, °C\t"},
        {",", true, "что-то другое", "A", "B", "A\tB"},
    };
    for (const Case& c : cases) {
        // A new block per case, so no text or setting carries over. The pair {3, 6} links the
        // block's output contact 3 to contact 6 of the probe, which is why the results are read
        // from 6.
        Rig r = makeRig(host, QStringLiteral("Kuv.StrSum.1"), {{3, 6}});
        // The settings go in before the texts because an arriving text is what makes the block
        // send.
        host.put(*r.block, 8, Variant(QString::fromUtf8(c.divider)));
        host.put(*r.block, 7, Variant(c.special));
        host.put(*r.block, 6, Variant(QString::fromUtf8(c.specialName)));
        sendTextRecord(*r.block, 1, QString::fromUtf8(c.first));
        sendTextRecord(*r.block, 2, QString::fromUtf8(c.second));
        // Only the newest record counts here, so a partial sum sent after the first text would not
        // disturb the check.
        ASSERT_NE(r.sink->last(6), nullptr);
        EXPECT_EQ(r.sink->last(6)->text, QString::fromUtf8(c.expected)) << c.first << " + " << c.second;
        EXPECT_EQ(host.get(*r.block, 1).toString(), QString::fromUtf8(c.expected));
    }
}

TEST_F(Strings, AdderReactionsAndChoices) {
    Rig r = makeRig(host, QStringLiteral("Kuv.StrSum.1"), {{3, 6}});
    // Property 4 decides whether input 1 triggers a send. With it off the text is still stored, as
    // property 2 shows, and it becomes part of the sum when input 2 arrives.
    host.put(*r.block, 4, Variant(false));
    sendTextRecord(*r.block, 1, QStringLiteral("Клапан"));
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_EQ(host.get(*r.block, 2).toString(), QStringLiteral("Клапан"));
    sendTextRecord(*r.block, 2, QStringLiteral("open"));
    sendTextRecord(*r.block, 2, QStringLiteral("open"));   // no repeat filter
    EXPECT_EQ(textsOn(*r.sink, 6), (std::vector<QString>{QStringLiteral("Клапанopen"), QStringLiteral("Клапанopen")}));
    // A record that is not a text changes nothing and sends nothing.
    ValueRecord other;
    other.type = RECORD_POINTER;
    sendRecord(*r.block, 2, &other);
    EXPECT_EQ(textsOn(*r.sink, 6).size(), 2u);
    // Setting the result through dispatch sends nothing.
    host.put(*r.block, 1, Variant(QStringLiteral("x")));
    EXPECT_EQ(textsOn(*r.sink, 6).size(), 2u);

    EXPECT_EQ(host.get(*r.block, 6).toString(), QStringLiteral("Табуляция"));
    host.put(*r.block, 6, Variant(QStringLiteral("Пробел")));
    EXPECT_EQ(host.get(*r.block, 6).toString(), QStringLiteral("Пробел"));
    // Names are matched by exact case. A name that does not match puts the tab back instead of
    // leaving the earlier choice in place.
    host.put(*r.block, 6, Variant(QStringLiteral("пробел")));
    EXPECT_EQ(host.get(*r.block, 6).toString(), QStringLiteral("Табуляция"));

    // Persisted under the Russian names of each version step.
    auto* persist = dynamic_cast<IPersistPropertyBag*>(r.block->control.get());
    ASSERT_NE(persist, nullptr);
    host.put(*r.block, 8, Variant(QStringLiteral("; ")));
    PropertyBag bag;
    persist->Save(bag);
    EXPECT_EQ(bag.find(QStringLiteral("Разделяющий символ"))->toString(), QStringLiteral("; "));
    EXPECT_EQ(bag.find(QStringLiteral("Реагировать на 1 вход"))->boolVal(), 0);
    // This text came in as a record on input 1, not through dispatch, so received texts are part
    // of the saved state too.
    EXPECT_EQ(bag.find(QStringLiteral("Первая строка-слагаемое"))->toString(), QStringLiteral("Клапан"));
    EXPECT_TRUE(bag.contains(QStringLiteral("Использование спецсимвола")));
}

// ---- word search ------------------------------------------------------------------------------------

TEST_F(Strings, WordSearchReports) {
    struct Case {
        const char* reaction;
        const char* text;
        const char* word;
        // Probe pin 4 gets the logic result, 1 or 0. Pin 2 gets the zero-based position of the
        // word, or -1 when it is not found.
        std::vector<std::pair<std::int32_t, float>> sent;   // probe pin, value, in order
    };
    const char* both = "Оба события";
    // Positions count characters, not UTF-8 bytes: "насоса" starts after six letters and a space,
    // so at 7. A word at the very start gives 0, so 0 is a hit and only -1 is a miss.
    // "Соответствие" reports hits alone, "Несоответствие" misses alone, and for an unknown
    // reaction a hit sends nothing.
    const Case cases[] = {
        {both, "abcabc", "ca", {{4, 1}, {2, 2}}},
        {both, "Авария насоса №2", "насоса", {{4, 1}, {2, 7}}},
        {both, "Норма", "Авария", {{4, 0}, {2, -1}}},
        {both, "ab", "abc", {{4, 0}, {2, -1}}},
        {both, "Давление", "давление", {{4, 0}, {2, -1}}},     // case-sensitive
        {"Соответствие", "Норма", "Авария", {}},
        {"Соответствие", "Авария!", "Авария", {{4, 1}, {2, 0}}},
        {"Несоответствие", "Авария!", "Авария", {}},
        {"Несоответствие", "Норма", "Авария", {{4, 0}, {2, -1}}},
        {"что-то", "Авария!", "Авария", {}},
    };
    for (const Case& c : cases) {
        Rig r = makeRig(host, QStringLiteral("Kuv.FindSubStringCtrl.1"), {{3, 2}, {4, 4}});
        host.put(*r.block, 5, Variant(QString::fromUtf8(c.reaction)));
        // With property 4 off, the word on input 2 is stored without starting a search. The text
        // sent afterwards then causes exactly one report, and the check between the two sends
        // relies on this.
        host.put(*r.block, 4, Variant(false));
        // Run mode has to be on before the texts arrive, since in design mode they are stored
        // without a search.
        host.runMode(*r.block, true);
        sendTextRecord(*r.block, 2, QString::fromUtf8(c.word));
        EXPECT_TRUE(r.sink->received.empty());
        sendTextRecord(*r.block, 1, QString::fromUtf8(c.text));
        std::vector<std::pair<std::int32_t, float>> got;
        // The two outputs carry different types, a long on pin 4 and a float on pin 2, so each
        // value is read in its own form before both are compared as floats. Such small whole
        // numbers are exact in a float, so plain equality works.
        for (const Received& x : r.sink->received)
            got.emplace_back(x.pin, x.pin == 4 ? float(x.value) : x.asFloat());
        EXPECT_EQ(got, c.sent) << c.reaction << ": " << c.text << " / " << c.word;
        for (const Received& x : r.sink->received) EXPECT_EQ(x.type, x.pin == 4 ? VT_KUV_LONG : VT_KUV_FLOAT);
    }
}

TEST_F(Strings, WordSearchRunsOnlyWhileRunning) {
    Rig r = makeRig(host, QStringLiteral("Kuv.FindSubStringCtrl.1"), {{3, 2}, {4, 4}});
    EXPECT_EQ(host.get(*r.block, 5).toString(), QStringLiteral("Оба события"));
    EXPECT_EQ(host.get(*r.block, 3).boolVal(), VARIANT_TRUE);
    sendTextRecord(*r.block, 1, QStringLiteral("Уровень высокий"));
    sendTextRecord(*r.block, 2, QStringLiteral("высокий"));
    EXPECT_TRUE(r.sink->received.empty()) << "design mode stores only";
    EXPECT_EQ(host.get(*r.block, 1).toString(), QStringLiteral("Уровень высокий"));
    host.runMode(*r.block, true);
    // The property through dispatch searches too.
    host.put(*r.block, 1, Variant(QStringLiteral("Уровень в норме")));
    // Two records in total means that switching to run mode sent nothing by itself; both come from
    // the new text. The word "высокий" stored in design mode is the one searched for, and it is
    // not in this text.
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[0].pin, 4);
    EXPECT_EQ(r.sink->received[0].value, 0);
    // An empty word: -1 first, then logic 0.
    r.sink->clear();
    sendTextRecord(*r.block, 2, QString());
    ASSERT_EQ(r.sink->received.size(), 2u);
    // The order is the reverse of an ordinary search, where logic goes out before the position.
    EXPECT_EQ(r.sink->received[0].pin, 2);
    EXPECT_EQ(r.sink->received[0].asFloat(), -1.0f);
    EXPECT_EQ(r.sink->received[1].pin, 4);
    host.runMode(*r.block, false);
    r.sink->clear();
    // Back in design mode the word is again only stored; the saved bag below shows that it did
    // arrive.
    sendTextRecord(*r.block, 2, QStringLiteral("норме"));
    EXPECT_TRUE(r.sink->received.empty());

    auto* persist = dynamic_cast<IPersistPropertyBag*>(r.block->control.get());
    PropertyBag bag;
    persist->Save(bag);
    EXPECT_EQ(bag.find(QStringLiteral("Строка для поиска слова"))->toString(), QStringLiteral("Уровень в норме"));
    EXPECT_EQ(bag.find(QStringLiteral("слово для поиска в строке"))->toString(), QStringLiteral("норме"));
    EXPECT_FALSE(bag.contains(QStringLiteral("ReactionType")));
}

// ---- text demultiplexer ----------------------------------------------------------------------------------

namespace {
// Ignores the pin and keeps arrival order. That suits a probe with several outputs linked to the
// same contact, where the order of the texts shows the order in which the outputs sent.
std::vector<QString> outputsOf(const Probe& p) {
    std::vector<QString> out;
    for (const Received& r : p.received) out.push_back(r.text);
    return out;
}
} // namespace

TEST_F(Strings, DemultiplexerSendsOnePartPerOutput) {
    struct Case {
        std::int32_t outputs;
        const char* delimiter;
        const char* text;
        std::vector<const char*> parts;
    };
    // Missing parts go out as empty texts and surplus parts are dropped. "a||b|" splits into "a",
    // "", "b" and a last empty part, and with three outputs that fourth part is lost. The
    // delimiter may be longer than one character.
    const Case cases[] = {
        {3, ";", "a;b", {"a", "b", ""}},
        {2, ";", "a;b;c", {"a", "b"}},
        {2, ";", ";a", {"", "a"}},
        {3, "|", "a||b|", {"a", "", "b"}},
        {3, " - ", "Насос - вкл - 12,5 бар", {"Насос", "вкл", "12,5 бар"}},
        {2, "Ж", "одинЖдва", {"один", "два"}},
        {2, ";", "без разделителя", {"без разделителя", ""}},
    };
    for (const Case& c : cases) {
        auto& block = host.create(QStringLiteral("Kuv.TextDemultiplexer.1"));
        // The count is set before linking because it decides which contacts exist: a new block has
        // two outputs, so contact 4 appears only once the count is 3.
        host.put(block, 2, Variant(c.outputs));
        host.put(block, 1, Variant(QString::fromUtf8(c.delimiter)));
        std::vector<Probe*> probes;
        for (std::int32_t k = 0; k < c.outputs; ++k) {
            TestHost::Component* pc = nullptr;
            // One probe per output, so an empty part that was sent can be told from an output that
            // stayed silent.
            probes.push_back(&host.createProbe(true, 0, &pc));
            // Contact 1 is the input, so output k + 1 sits on contact k + 2.
            host.link(block, k + 2, *pc, 6);
        }
        sendTextRecord(block, 1, QString::fromUtf8(c.text));
        for (std::int32_t k = 0; k < c.outputs; ++k) {
            ASSERT_EQ(probes[std::size_t(k)]->received.size(), 1u) << c.text << " output " << k + 1;
            EXPECT_EQ(probes[std::size_t(k)]->received[0].text, QString::fromUtf8(c.parts[std::size_t(k)]))
                << c.text << " output " << k + 1;
        }
    }
}

TEST_F(Strings, DemultiplexerKeepsThePartsOfTheLastSplit) {
    Rig r = makeRig(host, QStringLiteral("Kuv.TextDemultiplexer.1"), {{2, 6}, {3, 6}});
    host.put(*r.block, 1, Variant(QStringLiteral(";")));
    sendTextRecord(*r.block, 1, QStringLiteral("а;б"));
    // An empty text is not split, yet it still triggers the outputs, which repeat the parts of the
    // split before it.
    sendTextRecord(*r.block, 1, QString());
    EXPECT_EQ(outputsOf(*r.sink), (std::vector<QString>{QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("а"),
                                                        QStringLiteral("б")}));
    r.sink->clear();
    // An empty delimiter has the same effect: "в;г" is not split and the old parts go out again.
    host.put(*r.block, 1, Variant(QString()));
    sendTextRecord(*r.block, 1, QStringLiteral("в;г"));
    EXPECT_EQ(outputsOf(*r.sink), (std::vector<QString>{QStringLiteral("а"), QStringLiteral("б")}));
}

TEST_F(Strings, DemultiplexerRebuildsItsContacts) {
    auto& d = host.create(QStringLiteral("Kuv.TextDemultiplexer.1"), false);
    const std::int32_t ident = std::int32_t(d.wnd);
    // A reference, not a copy, so the changes the host makes to this map in later steps are seen
    // here.
    auto& c = host.contacts[ident];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Выход 2")) << "the contact number at creation";
    EXPECT_EQ(c.at(3).y, 2.0f / 3.0f);
    EXPECT_EQ(host.get(d, 1).toString(), QStringLiteral("|"));
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Разделитель строки на подстроки_")));

    struct Case { std::int32_t set, outputs, height; };
    // The count is limited to 0 through 49, so 60 becomes 49 and -3 becomes 0. The heights fit 16
    // * (outputs + 1) with a minimum of 40: 5 outputs give 96, 49 give 800, while 1 output would
    // give 32 and is raised to 40.
    const Case cases[] = {{5, 5, 96}, {60, 49, 800}, {1, 1, 40}, {-3, 0, 40}, {3, 3, 64}};
    std::int32_t previous = 2;
    for (const Case& k : cases) {
        // Old events are cleared so that the checks below see only what this one change fired.
        host.clearEvents();
        host.put(d, 2, Variant(k.set));
        EXPECT_EQ(host.get(d, 2).toInt(), k.outputs);
        EXPECT_EQ(host.get(d, DISPID_KUV_HEIGHT).toInt(), k.height) << k.set;
        EXPECT_EQ(host.standardSizes[ident].at(1), k.height);
        // Contacts that went away are announced empty, the others again.
        std::vector<std::int32_t> blanked;
        for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, &d))
            if (e->args[2].toString().isEmpty() && e->args[3].toString().isEmpty()) blanked.push_back(e->args[1].toInt());
        std::vector<std::int32_t> gone;
        // Output n sits on contact n + 1, so going from previous to k.outputs removes contacts
        // k.outputs + 2 through previous + 1. From 49 to 1 that is 3 through 50; when the count
        // grows the range is empty and no blank announcement is allowed.
        for (std::int32_t n = k.outputs + 2; n <= previous + 1; ++n) gone.push_back(n);
        EXPECT_EQ(blanked, gone) << k.set;
        // The test takes the blanked contacts out of the map itself, so that the size check counts
        // the input plus the current outputs.
        for (std::int32_t n : gone) c.erase(n);
        ASSERT_EQ(c.size(), std::size_t(k.outputs) + 1);
        for (std::int32_t o = 1; o <= k.outputs; ++o) {
            EXPECT_EQ(c.at(o + 1).name, QStringLiteral("Выход %1").arg(o));
            // The outputs are spread evenly without touching the edges: with 3 outputs they lie at
            // 1/4, 2/4 and 3/4 of the height.
            EXPECT_FLOAT_EQ(c.at(o + 1).y, float(o) / float(k.outputs + 1));
            EXPECT_EQ(c.at(o + 1).contactType, OUT_STRING);
        }
        // Expected on every change of the count, even from 1 to 0, where the height stays 40.
        EXPECT_FALSE(host.eventsOf(EVENT_KUV_GEOMETRY_CHANGED, &d).empty());
        previous = k.outputs;
    }
    auto* persist = dynamic_cast<IPersistPropertyBag*>(d.control.get());
    PropertyBag bag;
    persist->Save(bag);
    EXPECT_EQ(bag.find(QStringLiteral("Количество выходов"))->toInt(), 3);
    EXPECT_EQ(bag.find(QStringLiteral("Разделитель столбца"))->toString(), QStringLiteral("|"));
}

TEST_F(Strings, DemultiplexerBuildsARestoredCount) {
    auto& d = host.create(QStringLiteral("Kuv.TextDemultiplexer.1"), false);
    const std::int32_t ident = std::int32_t(d.wnd);
    auto* persist = dynamic_cast<IPersistPropertyBag*>(d.control.get());
    PropertyBag bag;
    // Saving first fills the bag with the block's own values, so the two entries set below are the
    // only differences that Load meets.
    persist->Save(bag);
    bag.set(QStringLiteral("Количество выходов"), Variant(std::int32_t(4)));
    bag.set(QStringLiteral("Разделитель столбца"), Variant(QStringLiteral("/")));
    persist->Load(bag);
    EXPECT_EQ(host.get(d, 2).toInt(), 4);
    EXPECT_EQ(host.contacts[ident].count(5), 1u) << "a restored count is built at once";
    TestHost::Component* pc = nullptr;
    Probe& p = host.createProbe(false, 0, &pc);
    host.link(d, 5, *pc, 6);
    sendTextRecord(d, 1, QStringLiteral("1/2/3/4"));
    ASSERT_EQ(p.received.size(), 1u);
    // The fourth part arrives only if both the restored count and the restored "/" are in effect.
    EXPECT_EQ(p.received[0].text, QStringLiteral("4"));
}

TEST_F(Strings, DemultiplexerGivesEachPartnerItsOwnText) {
    // A partner that sends a new text back into the block while it is called
    // does not change what the other partners of the first text get.
    Rig r = makeRig(host, QStringLiteral("Kuv.TextDemultiplexer.1"), {{2, 6}});
    TestHost::Component* second = nullptr;
    Probe& p2 = host.createProbe(true, 0, &second);
    host.link(*r.block, 3, *second, 6);
    host.put(*r.block, 1, Variant(QStringLiteral(",")));
    sendTextRecord(*r.block, 1, QStringLiteral("x,y"));
    ASSERT_EQ(p2.received.size(), 1u);
    // Re-entry: the probe on output 1 answers by feeding the block again.
    struct Feeder : public Probe {
        TestHost::Component* target = nullptr;
        bool fed = false;
        std::int32_t RefreshDataU(std::int32_t s, std::int32_t pin, const QString& h, Address rec) override {
            Probe::RefreshDataU(s, pin, h, rec);
            if (!fed && target) {
                // Set before sending, because the nested send calls this method again; with the
                // flag still false it would feed the block without end.
                fed = true;
                sendTextRecord(*target, 1, QStringLiteral("p,q"));
            }
            return 0;
        }
    };
    TestHost::Component* fc = nullptr;
    Feeder& feeder = host.createLocal<Feeder>(QStringLiteral("Kuv.TestLocal.1"), true, 0, &fc);
    feeder.target = r.block;
    // The first probe is taken off output 1 so that the feeder is its only partner, called before
    // p2 on output 2.
    host.unlink(*r.block, 2, *r.sinkComponent, 6);
    host.link(*r.block, 2, *fc, 6);
    p2.clear();
    sendTextRecord(*r.block, 1, QStringLiteral("a,b"));
    // Output 1 gives "a" to the feeder, which sends "p,q" at once. That inner split runs to its
    // end, giving "p" to the feeder and "q" to p2, and only then does the outer one go on with
    // "b". If the outer send read the block's current parts instead of its own, p2 would get "q"
    // twice.
    EXPECT_EQ(outputsOf(p2), (std::vector<QString>{QStringLiteral("q"), QStringLiteral("b")}));
    EXPECT_EQ(outputsOf(feeder), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("p")}));
}
