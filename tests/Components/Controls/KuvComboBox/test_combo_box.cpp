// The combo box through the test host and its module: the list from Data at run start and
// from its input, the operator's pick in each output form, positions, Enable, the tooltip,
// persistence and the close.
#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/systemclock.h>

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.KuvComboBox.1");
// The first five tests drive the component through these ids alone: put and get for the
// properties, and call for ID_SETPOSITION and ID_GETELEMENT, which are methods. Only the name
// lookup in the first test ties an id to its text.
enum : DISPID { ID_DATA = 1, ID_TYPE = 2, ID_SETPOSITION = 3, ID_GETELEMENT = 4, ID_CURRENTPOSITION = 5, ID_ENABLE = 6 };
constexpr int kComboId = 1;

// Fixture around one host. A test must call make() first, since outputs() reads the sink that
// make() stores in rig. Calling make() again replaces rig, so outputs() then reports the newest
// component only, while the earlier components stay alive in the host.
class Combo : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvComboBox")); }
    // Creates the component in the operator view, or in the design view when operate is false, and
    // joins its contact 1 to a probe. The host keeps the component, so the returned reference must
    // not be used after host.destroy.
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(10, 10, 130, 24));
        rig = withProbe(host, c, {{1, 2}});
        return c;
    }
    // The tooltip the component made (a pop-up it owns).
    static HWND tipWindow(const TestHost::Component& c) {
        // Handles are plain integers here, so the tooltip is found by trying them in turn. It has
        // to match by owner as well as by class, because several components of one test can each
        // have a tooltip.
        for (HWND h = 1; h < 100000; ++h)
            if (IsWindow(h) && GetParent(h) == c.wnd && GetClassName(h) == QStringLiteral("tooltips_class32")) return h;
        return 0;
    }
    static HWND combo(const TestHost::Component& c) { return GetDlgItem(c.wnd, kComboId); }
    static QComboBox* face(const TestHost::Component& c) {
        // The cast gives null for a window of another class, and items() then returns an empty
        // list. A test that must tell an empty list from a missing control has to check face()
        // itself.
        auto* w = dynamic_cast<kuv::ComboBox*>(windowFromHandle(combo(c)));
        return w ? w->comboBox() : nullptr;
    }
    static QStringList items(const TestHost::Component& c) {
        QStringList out;
        if (QComboBox* cb = face(c))
            for (int i = 0; i < cb->count(); ++i) out << cb->itemText(i);
        return out;
    }
    void run() {
        // Enables the windows before the start, and does so for each component in the host, design
        // views included. design() below undoes the two steps in the opposite order.
        for (const auto& k : host.components) EnableWindow(k->wnd, true);
        host.start();
    }
    void design() {
        host.stop();
        for (const auto& k : host.components) EnableWindow(k->wnd, false);
    }
    void sendList(const TestHost::Component& c, const QString& text) {
        // The record is built from a pointer to the caller's string, so that string has to stay
        // alive until sendRecord returns. Contact 2 is the list's input.
        const ValueRecord r = ValueRecord::text(&text);
        host.sendRecord(c, 2, &r);
    }
    // The operator moves the selection with the arrow keys (what the list-only combo sends).
    static void arrow(const TestHost::Component& c, WPARAM key) { SendMessage(combo(c), WM_KEYDOWN, key, 1); }
    // What came out on contact 1: texts of records, floats of values.
    QStringList outputs() const {
        QStringList out;
        for (const Received& r : rig.sink->received) {
            // A text record becomes "text:A". Any other value becomes its type number and its
            // float, so 1500 sent with type 1 reads "1:1500". The prefix lets a single string
            // comparison check both the kind of message and its content.
            if (r.member == DISPID_KUV_REFRESHDATAU) out << QStringLiteral("text:") + r.text;
            else out << QStringLiteral("%1:%2").arg(r.type).arg(double(r.asFloat()));
        }
        return out;
    }
    TestHost host;
    Rig rig;
};

} // namespace

// Checks a design view component first, for what it announces to the host, and then an operator
// view one, for its window and its dispatch interface. Nothing is started, so the list is expected
// to be disabled.
TEST_F(Combo, CreationGivesContactsSizesNamesAndADisabledList) {
    TestHost::Component& d = make(false);
    const auto& standard = host.standardSizes[std::int32_t(d.wnd)];
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 180);
    EXPECT_EQ(standard[1], 45);
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Комбинированный список_")));
    struct Pin { std::int32_t number; const char* name; const char* description; float x, y; std::int32_t kind, type, value; bool f1, f2; };
    const Pin pins[] = {
        {1, "Строки", "На выход подается выбранная строка списка", 1, 0.5f, CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, false},
        {2, "Данные", "Строки, отображаемые в списке", 0, 0.5f, CONTACT_INPUT, IN_ALL, VALUE_LONG, true, true},
        {3, "", "Контакт связи с менеджером свойств", 0.5f, 1, CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, false, false},
    };
    const auto& got = announced(host, d);
    // An assertion rather than an expectation, because the loop below looks up contacts 1 to 3 and
    // needs them to be present.
    ASSERT_EQ(got.size(), 3u);
    for (const Pin& p : pins) {
        const AnnouncedContact& a = got.at(p.number);
        EXPECT_EQ(a.name, QString::fromUtf8(p.name)) << p.number;
        EXPECT_EQ(a.description, QString::fromUtf8(p.description)) << p.number;
        EXPECT_FLOAT_EQ(a.x, p.x) << p.number;
        EXPECT_FLOAT_EQ(a.y, p.y) << p.number;
        EXPECT_EQ(a.kind, p.kind) << p.number;
        EXPECT_EQ(a.contactType, p.type) << p.number;
        EXPECT_EQ(a.valueKind, p.value) << p.number;
        EXPECT_EQ(a.flag1, p.f1) << p.number;
        EXPECT_EQ(a.flag2, p.f2) << p.number;
    }

    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 130);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 24);
    QComboBox* cb = face(c);
    ASSERT_TRUE(cb);
    EXPECT_FALSE(cb->isEditable()) << "a drop-down list";
    EXPECT_FALSE(IsWindowEnabled(combo(c)));
    EXPECT_EQ(cb->font().pixelSize(), 16);
    QRect r, outer;
    // Both rectangles are in screen coordinates, so they can be compared directly without mapping
    // the child into its parent.
    ASSERT_TRUE(GetWindowRect(combo(c), &r));
    ASSERT_TRUE(GetWindowRect(c.wnd, &outer));
    EXPECT_EQ(r, outer) << "the list fills the control";

    // The interface: the names and the type names.
    EXPECT_EQ(host.get(c, ID_TYPE).toString(), QStringLiteral("Строки"));
    DISPID id = 0;
    // The lookup is checked in both directions, from name to id here and from id to name and
    // description below. Scripts that address the control by name depend on the first.
    ASSERT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("CurrentPosition"), &id), S_OK);
    EXPECT_EQ(id, ID_CURRENTPOSITION);
    QString name, doc;
    ASSERT_EQ(c.dispatch()->GetTypeInfo()->GetDocumentation(ID_DATA, &name, &doc), S_OK);
    EXPECT_EQ(name, QStringLiteral("Data"));
    EXPECT_EQ(doc, QStringLiteral("Данные списка (записываются через разделитель \"точка с запятой\")"));
}

// Goes through three run starts on one component: a normal list, a stored position beyond its end,
// and an empty list. The sink is cleared between them so that each start is judged by its own
// output.
TEST_F(Combo, RunStartFillsTheNonEmptyPiecesAndSendsTheCurrentOne) {
    TestHost::Component& c = make();
    // "A;;B;" splits into A, an empty piece, B and another empty piece. The empty ones are
    // dropped, which leaves two entries with indexes 0 and 1.
    host.put(c, ID_DATA, Variant(QStringLiteral("A;;B;")));
    EXPECT_TRUE(items(c).isEmpty()) << "Data alone rebuilds nothing";
    run();
    EXPECT_EQ(items(c), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(IsWindowEnabled(combo(c)));
    EXPECT_EQ(outputs(), QStringList{QStringLiteral("text:A")});
    ASSERT_EQ(rig.sink->received.size(), 1u);
    EXPECT_EQ(rig.sink->received[0].record.type, std::uint32_t(RECORD_TEXT));
    EXPECT_EQ(rig.sink->received[0].text, QStringLiteral("A"));

    // A kept position beyond the entries at run start: the last one.
    design();
    EXPECT_TRUE(items(c).isEmpty()) << "design mode empties the list";
    EXPECT_FALSE(IsWindowEnabled(combo(c)));
    // Stored as 7 while stopped, because there are no entries to measure it against. The start
    // then limits it to index 1, the last of A and B, sends B and writes the limited position back
    // to the property.
    host.put(c, ID_CURRENTPOSITION, Variant(std::int32_t(7)));
    rig.sink->clear();
    run();
    EXPECT_EQ(outputs(), QStringList{QStringLiteral("text:B")});
    EXPECT_EQ(host.get(c, ID_CURRENTPOSITION).toInt(), 1);

    // An empty Data: no entries, nothing sent.
    design();
    // Differs from an empty list arriving on contact 2. A run start without entries sends nothing
    // at all, while the contact answers with an empty text, as the next test shows.
    host.put(c, ID_DATA, Variant(QString()));
    rig.sink->clear();
    run();
    EXPECT_TRUE(items(c).isEmpty());
    EXPECT_TRUE(rig.sink->received.empty());

    // The design view's list is never filled.
    TestHost::Component& d = make(false);
    host.put(d, ID_DATA, Variant(QStringLiteral("A;B")));
    // The host is already running when this component is created, so run mode is passed to it
    // directly.
    host.runMode(d, true);
    EXPECT_TRUE(items(d).isEmpty());
}

// The project is never started in this test. The operator view takes a list from contact 2 and
// answers on contact 1 even while stopped, unlike Data, which waits for the run start.
TEST_F(Combo, ANewListKeepsThePositionWithinItAndSendsThatEntry) {
    TestHost::Component& c = make();
    host.put(c, ID_CURRENTPOSITION, Variant(std::int32_t(5)));
    sendList(c, QStringLiteral("X;Y"));
    EXPECT_EQ(items(c), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_EQ(host.get(c, ID_CURRENTPOSITION).toInt(), 1);
    // Data is written back with a separator after the last entry too, so "X;Y" reads as "X;Y;".
    // The position was 5 and became 1, the last index of two entries.
    EXPECT_EQ(host.get(c, ID_DATA).toString(), QStringLiteral("X;Y;"));
    EXPECT_EQ(outputs(), QStringList{QStringLiteral("text:Y")});

    // Lists by record and by string array; what is not a list changes nothing.
    const std::vector<QString> array{QStringLiteral("p"), QString(), QStringLiteral("q;r")};
    const float floats[] = {1, 2};
    // The cases run in order on the same component, and the position stays at 1 from the list
    // above until a shorter list lowers it. A case that must change nothing therefore expects the
    // previous result again, with an empty sent list as proof that it was ignored.
    struct Case { const char* what; std::function<void()> send; QStringList items; QString data; QStringList sent; };
    // The two ways in treat empty pieces differently in Data. The record ";a;;b;" is stored as
    // "a;b;", but the array p, empty, "q;r" is stored as "p;;q;r;". The visible list drops the
    // empty ones in both cases, so index 1 is b and then q.
    const Case cases[] = {
        {"record with empty pieces", [&] { sendList(c, QStringLiteral(";a;;b;")); }, {"a", "b"}, "a;b;", {"text:b"}},
        {"string array", [&] { host.sendArray(c, 2, array.data(), 3, ARRAY_STRING); }, {"p", "q", "r"}, "p;;q;r;", {"text:q"}},
        {"float array", [&] { host.sendArray(c, 2, floats, 2, ARRAY_FLOAT); }, {"p", "q", "r"}, "p;;q;r;", {}},
        {"array count without data", [&] { host.sendArray(c, 2, nullptr, 5, ARRAY_STRING); }, {"p", "q", "r"}, "p;;q;r;", {}},
        {"plain value", [&] { host.sendLong(c, 2, 3); }, {"p", "q", "r"}, "p;;q;r;", {}},
        {"record of a number", [&] {
             ValueRecord r;
             r.type = 18;
             // The contact looks at the record's type, so a record of this type leaves the list,
             // Data and the output as they were.
             host.sendRecord(c, 2, &r);
         }, {"p", "q", "r"}, "p;;q;r;", {}},
        {"empty text: no entries, an empty text goes", [&] { sendList(c, QString()); }, {}, "", {"text:"}},
        {"negative count: an empty list", [&] {
             sendList(c, QStringLiteral("z"));
             // The list "z" is only there to give the negative count something to empty. Its own
             // output is cleared here, or it would be counted as part of the case.
             rig.sink->clear();
             host.sendArray(c, 2, array.data(), -3, ARRAY_STRING);
         }, {}, "", {"text:"}},
    };
    for (const Case& k : cases) {
        rig.sink->clear();
        k.send();
        EXPECT_EQ(items(c), k.items) << k.what;
        EXPECT_EQ(host.get(c, ID_DATA).toString(), k.data) << k.what;
        EXPECT_EQ(outputs(), k.sent) << k.what;
    }

    // Texts come in as copies: the sender's buffer may change afterwards.
    QChar raw[] = {QLatin1Char('m'), QLatin1Char(';'), QLatin1Char('n')};
    // fromRawData does not copy the characters, and copying such a QString only shares them. If
    // the component merely kept the string it was given, the change to raw[0] would show up in
    // Data as "#;n;".
    const QString borrowed = QString::fromRawData(raw, 3);
    sendList(c, borrowed);
    raw[0] = QLatin1Char('#');
    EXPECT_EQ(host.get(c, ID_DATA).toString(), QStringLiteral("m;n;"));

    // The design view takes no records.
    TestHost::Component& d = make(false);
    sendList(d, QStringLiteral("a;b"));
    EXPECT_EQ(host.get(d, ID_DATA).toString(), QString());
}

TEST_F(Combo, TheOperatorsPickGoesOutInTheFormOfType) {
    TestHost::Component& c = make();
    host.put(c, ID_DATA, Variant(QStringLiteral("1.5e3;abc;-2,5;7")));
    run();
    // One sequence of keys is checked against the three output forms. Numbers are read up to the
    // first character that does not fit, so "-2,5" gives -2 because of the comma, and "abc" gives
    // 0. Values and indexes go out with the same type, 1.
    struct Case { const char* type; QStringList sent; };
    // Down three times from the first entry, then up once: the entries 1, 2, 3 and 2.
    const Case cases[] = {
        {"Строки", {"text:abc", "text:-2,5", "text:7", "text:-2,5"}},
        {"Численные значения", {"1:0", "1:-2", "1:7", "1:-2"}},
        {"Индексы", {"1:1", "1:2", "1:3", "1:2"}},
    };
    for (const Case& k : cases) {
        host.put(c, ID_TYPE, Variant(QString::fromUtf8(k.type)));
        EXPECT_EQ(host.get(c, ID_TYPE).toString(), QString::fromUtf8(k.type));
        // SetPosition sends the entry it selects, so the sink has to be cleared after it and not
        // before. Going back to 0 gives each form the same starting point for the keys.
        host.call(c, ID_SETPOSITION, {Variant(std::int32_t(0))});
        rig.sink->clear();
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) arrow(c, key);
        EXPECT_EQ(outputs(), k.sent) << k.type;
        EXPECT_EQ(host.get(c, ID_CURRENTPOSITION).toInt(), 2) << k.type;
        Variant element;
        // GetElement returns the text of the selected entry whatever output form Type has set.
        host.call(c, ID_GETELEMENT, {}, &element);
        EXPECT_EQ(element.toString(), QStringLiteral("-2,5")) << k.type;
    }
    // "1.5e3" reads as 1500.
    host.put(c, ID_TYPE, Variant(QStringLiteral("Численные значения")));
    rig.sink->clear();
    host.call(c, ID_SETPOSITION, {Variant(std::int32_t(0))});
    EXPECT_EQ(outputs(), QStringList{QStringLiteral("1:1500")});

    // Unknown names are strings; the positions: negative is 0, beyond the last selects none.
    host.put(c, ID_TYPE, Variant(QStringLiteral("Strings")));
    EXPECT_EQ(host.get(c, ID_TYPE).toString(), QStringLiteral("Строки"));
    // While running, a position set by hand is not limited to the last entry, as it is at run
    // start or with a new list. With four entries, 3 is the last; 4 clears the selection, which Qt
    // reports as index -1, and nothing is sent.
    struct Pos { std::int32_t at; DISPID how; QStringList sent; int selected; };
    const Pos positions[] = {
        {-4, ID_SETPOSITION, {"text:1.5e3"}, 0},
        {3, ID_SETPOSITION, {"text:7"}, 3},
        {4, ID_SETPOSITION, {}, -1},
        {2, ID_CURRENTPOSITION, {"text:-2,5"}, 2},
        {9, ID_CURRENTPOSITION, {}, -1},
    };
    for (const Pos& p : positions) {
        rig.sink->clear();
        if (p.how == ID_SETPOSITION) host.call(c, ID_SETPOSITION, {Variant(p.at)});
        else host.put(c, ID_CURRENTPOSITION, Variant(p.at));
        EXPECT_EQ(outputs(), p.sent) << p.at;
        EXPECT_EQ(face(c)->currentIndex(), p.selected) << p.at;
    }
    // Relies on the last row above, where position 9 left the list without a selection.
    Variant none;
    host.call(c, ID_GETELEMENT, {}, &none);
    EXPECT_EQ(none.toString(), QString()) << "no entry selected";

    // Not running, CurrentPosition only stores.
    design();
    rig.sink->clear();
    host.put(c, ID_CURRENTPOSITION, Variant(std::int32_t(-3)));
    EXPECT_EQ(host.get(c, ID_CURRENTPOSITION).toInt(), 0);
    EXPECT_TRUE(rig.sink->received.empty());
}

// Enable is stored at any time but reaches the list's window only during a run. The run start
// enables the list without consulting the stored value, and leaving the run disables it.
TEST_F(Combo, EnableActsOnlyWhileRunning) {
    TestHost::Component& c = make();
    host.put(c, ID_ENABLE, Variant(false));
    EXPECT_FALSE(host.get(c, ID_ENABLE).toBool());
    run();
    EXPECT_TRUE(IsWindowEnabled(combo(c))) << "run start enables whatever Enable holds";
    host.put(c, ID_ENABLE, Variant(false));
    EXPECT_FALSE(IsWindowEnabled(combo(c)));
    host.put(c, ID_ENABLE, Variant(true));
    EXPECT_TRUE(IsWindowEnabled(combo(c)));
    design();
    // Enable already holds true from the run. Setting it again while stopped must not wake the
    // list.
    host.put(c, ID_ENABLE, Variant(true));
    EXPECT_FALSE(IsWindowEnabled(combo(c)));
}

TEST_F(Combo, TheToolTipShowsOverTheListAtRunTime) {
    // Stepped time has to be switched on before the component exists, so that the tooltip's delay
    // depends on advanceSteadyTime and not on how fast the test runs. It is switched off again at
    // the end because the setting outlives the fixture.
    setSteppedSteadyTime(true);
    TestHost::Component& c = make();
    host.put(c, DISPID_KUV_TOOLTIP, Variant(QStringLiteral("Выбор режима")));
    host.put(c, ID_DATA, Variant(QStringLiteral("a;b")));
    const HWND t = tipWindow(c);
    ASSERT_TRUE(t);
    EXPECT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 0) << "the list is its tool from the run start";
    run();
    ASSERT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 1);
    // The mouse rests over the list: the tip comes after the initial delay.
    SendMessage(combo(c), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    bool shown = false;
    // Waits at most 50 steps of 100 ms, five seconds of stepped time, and stops at the first step
    // that shows the tip. Pending messages must be handled after each step so that the timer can
    // act.
    for (int i = 0; i < 50 && !shown; ++i) {
        advanceSteadyTime(100);
        processPending();
        shown = tooltipIsShown(t);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(tooltipText(t), QStringLiteral("Выбор режима"));
    // Another run registers it once again, not twice.
    design();
    run();
    EXPECT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 1);
    setSteppedSteadyTime(false);
}

// Saves one component and loads copies of its bag into new ones, changing only the version or the
// type number. What differs after loading therefore comes from that one change.
TEST_F(Combo, PersistsDataAndTypeUnderTheirNamesAndOlderFilesKeepTheDefaults) {
    TestHost::Component& a = make(false);
    host.put(a, ID_DATA, Variant(QStringLiteral("x;y;")));
    host.put(a, ID_TYPE, Variant(QStringLiteral("Индексы")));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Текст списка"))->toString(), QStringLiteral("x;y;"));
    // The type is stored as a number, not as its text, so the numbering must stay as it is for
    // saved projects to keep their meaning.
    EXPECT_EQ(bag.find(QStringLiteral("Вид списка"))->toInt(), 2);

    struct Case { const char* what; std::uint32_t version; QString data; QString type; };
    const Case cases[] = {
        {"current", 0x30000, QStringLiteral("x;y;"), QStringLiteral("Индексы")},
        {"first version", 0x10000, QStringLiteral("x;y;"), QStringLiteral("Индексы")},
        {"before the list was stored", 0x0, QString(), QStringLiteral("Строки")},
    };
    for (const Case& k : cases) {
        PropertyBag stored = bag;
        stored.set(QStringLiteral("_Version"), Variant(k.version));
        TestHost::Component& b = make();
        // Put in before loading so that the test can tell a list that was read from one that was
        // left alone. With version 0 the stored text is skipped and "old" remains.
        host.put(b, ID_DATA, Variant(QStringLiteral("old")));
        ASSERT_EQ(persist(b)->Load(stored), S_OK) << k.what;
        EXPECT_EQ(host.get(b, ID_DATA).toString(), k.version ? k.data : QStringLiteral("old")) << k.what;
        if (k.version) {
            EXPECT_EQ(host.get(b, ID_TYPE).toString(), k.type) << k.what;
        }
    }

    // A stored type number out of range reads as strings.
    PropertyBag odd = bag;
    odd.set(QStringLiteral("Вид списка"), Variant(std::int32_t(9)));
    TestHost::Component& b = make();
    ASSERT_EQ(persist(b)->Load(odd), S_OK);
    EXPECT_EQ(host.get(b, ID_TYPE).toString(), QStringLiteral("Строки"));
    host.put(b, ID_DATA, Variant(QStringLiteral("s;t")));
    // Starts the earlier components too, but outputs() sees only this last one, because its make()
    // replaced the rig.
    run();
    EXPECT_EQ(outputs().last(), QStringLiteral("text:s"));
}

TEST_F(Combo, ClosingLeavesNothingBehind) {
    TestHost::Component& c = make();
    host.put(c, ID_DATA, Variant(QStringLiteral("a;b")));
    run();
    // The handles are collected before the close, since c refers to a component that no longer
    // exists after host.destroy. The font is asked from the list's window, which can only answer
    // while it is open.
    const HWND list = combo(c);
    ASSERT_TRUE(list);
    const HFONT font = HFONT(SendMessage(list, WM_GETFONT));
    ASSERT_TRUE(IsFontHandle(font));
    const HWND tip = tipWindow(c);
    ASSERT_TRUE(tip);
    const HWND w = c.wnd;
    host.destroy(c);
    // Lets pending events run before the handles are checked, so that cleanup put off to the event
    // loop is finished by then.
    QApplication::processEvents();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(list));
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_FALSE(IsFontHandle(font));
}
