// The list box through the test host and its module: entries from Data and from contact 1,
// the operator's selection in each output form (numbers and positions as type 1), the
// Russian dispatch-map names, persistence with older versions, the close.
#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/widgethost.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.ListBox.1");
// The module answers to these ids; the first test ties both to their names.
enum : DISPID { ID_DATA = 1, ID_TYPE = 2 };
// Child id of the list inside the component's window; GetDlgItem finds the list by it.
constexpr int kListId = 100;

class ListBox : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvListBox")); }
    // Every call points rig at the new component's probe, so outputs() speaks for the component
    // made last. A test that makes a second component has to set rig again before it reads the
    // first one, as the persistence test does.
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(10, 10, 350, 150));
        rig = withProbe(host, c, {{2, 2}});
        return c;
    }
    static HWND list(const TestHost::Component& c) { return GetDlgItem(c.wnd, kListId); }
    // Null when the component has no list child, as in the design view, or when the child's widget
    // is not a QListWidget.
    static QListWidget* face(const TestHost::Component& c) {
        Window* w = windowFromHandle(list(c));
        return w ? qobject_cast<QListWidget*>(w->widget()) : nullptr;
    }
    // An empty result means there is no list or no entry; a list with one empty entry gives one
    // empty string, so the two states stay apart.
    static QStringList items(const TestHost::Component& c) {
        QStringList out;
        if (QListWidget* l = face(c))
            for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
    // Qt drops mouse events sent to a disabled widget, so the component windows are enabled before
    // the start; otherwise clickRow would select nothing.
    void run() {
        for (const auto& k : host.components) EnableWindow(k->wnd, true);
        host.start();
    }
    // The operator clicks an entry.
    static void clickRow(const TestHost::Component& c, int row) {
        // The row has to exist. The events go to the viewport, because an item view takes its
        // mouse input there and visualItemRect answers in viewport coordinates. sendEvent returns
        // after the handling, so a test can read the result on its next line.
        QListWidget* l = face(c);
        ASSERT_TRUE(l);
        QWidget* v = l->viewport();
        const QPoint p = l->visualItemRect(l->item(row)).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &press);
        QApplication::sendEvent(v, &release);
    }
    void sendList(const TestHost::Component& c, const QString& text) {
        const ValueRecord r = ValueRecord::text(&text);
        host.sendRecord(c, 1, &r);
    }
    // Brings both kinds of message into one comparable form: a text becomes "text:" plus the
    // entry, a number its type code and value. Type 1 with 12.0f reads "1:12", since arg() prints
    // a double without trailing zeros.
    QStringList outputs() const {
        QStringList out;
        for (const Received& r : rig.sink->received) {
            if (r.member == DISPID_KUV_REFRESHDATAU) out << QStringLiteral("text:") + r.text;
            else out << QStringLiteral("%1:%2").arg(r.type).arg(double(r.asFloat()));
        }
        return out;
    }
    TestHost host;
    Rig rig;
};

} // namespace

TEST_F(ListBox, CreationGivesContactsSizesNamesAndTheListOnlyInTheOperatorView) {
    TestHost::Component& d = make(false);
    // The sizes are filed under the window handle as a 32-bit number; the length is checked before
    // the two elements are read.
    const auto& standard = host.standardSizes[std::int32_t(d.wnd)];
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 180);
    EXPECT_EQ(standard[1], 45);
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Список_")));
    EXPECT_FALSE(list(d)) << "no list in the design view";
    struct Pin { std::int32_t number; const char* name; const char* description; float x, y; std::int32_t kind, type, value; bool f1, f2; };
    const Pin pins[] = {
        {1, "Данные", "Строки, отображаемые в списке", 0, 0.5f, CONTACT_INPUT, IN_STRING, VALUE_TEXT, true, false},
        {2, "Строки", "На выход подается выбранная строка списка", 1, 0.5f, CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, true},
        {3, "", "Контакт связи с менеджером свойств", 0.5f, 1, CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, false, false},
    };
    const auto& got = announced(host, d);
    // With exactly three contacts and a lookup of 1, 2 and 3 below, no other number can have been
    // announced.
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
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 350);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 150);
    QListWidget* l = face(c);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(l->font().pixelSize(), 16);
    EXPECT_EQ(items(c), QStringList{QString()}) << "an empty Data is one empty entry";
    QRect r, outer;
    // Both rectangles come from the same call and so share their coordinates; equality means the
    // list covers the component without a margin.
    ASSERT_TRUE(GetWindowRect(list(c), &r));
    ASSERT_TRUE(GetWindowRect(c.wnd, &outer));
    EXPECT_EQ(r, outer);
    EXPECT_EQ(host.get(c, ID_TYPE).toString(), QStringLiteral("Строки"));

    // The dispatch map has the Russian names, the type library Data and Type.
    DISPID id = 0;
    EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("Данные списка"), &id), S_OK);
    EXPECT_EQ(id, ID_DATA);
    EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("Тип списка"), &id), S_OK);
    EXPECT_EQ(id, ID_TYPE);
    EXPECT_NE(c.dispatch()->GetIDsOfNames(QStringLiteral("Data"), &id), S_OK);
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetIDsOfNames(QStringLiteral("Data"), &id), S_OK);
    EXPECT_EQ(id, ID_DATA);
    EXPECT_EQ(info->GetIDsOfNames(QStringLiteral("Type"), &id), S_OK);
    EXPECT_EQ(id, ID_TYPE);
    QString name, doc;
    // The help text is a label, a colon, and the choices, each ended by a semicolon. These three
    // choices are the strings that the selection test puts into Type.
    ASSERT_EQ(info->GetDocumentation(ID_TYPE, &name, &doc), S_OK);
    EXPECT_EQ(doc, QStringLiteral("Тип списка:Строки;Численные значения;Индексы;"));
}

TEST_F(ListBox, EntriesFollowDataAndEveryReceivedTextEmptyPiecesIncluded) {
    TestHost::Component& c = make();
    struct Case { const char* what; std::function<void()> act; QStringList items; };
    // The cases run in order on one component and build on each other. "a;b;" gives three entries,
    // because the empty piece after the last semicolon counts too. The last two cases expect the
    // single empty entry that "empty text" left: neither a record of type 18 nor a plain value
    // brings in entries of its own.
    const Case cases[] = {
        {"two entries each ended", [&] { host.put(c, ID_DATA, Variant(QStringLiteral("a;b;"))); }, {"a", "b", ""}},
        {"no ending", [&] { host.put(c, ID_DATA, Variant(QStringLiteral("a;;b"))); }, {"a", "", "b"}},
        {"received text", [&] { sendList(c, QStringLiteral("x;y")); }, {"x", "y"}},
        {"line breaks are no separators", [&] { sendList(c, QStringLiteral("x\r\n1;y\n")); }, {"x1", "y"}},
        {"empty text", [&] { sendList(c, QString()); }, {""}},
        {"a record of another type", [&] {
             ValueRecord r;
             r.type = 18;
             host.sendRecord(c, 1, &r);
         }, {""}},
        {"a plain value", [&] { host.sendText(c, 1, QStringLiteral("p;q")); }, {""}},
    };
    for (const Case& k : cases) {
        k.act();
        EXPECT_EQ(items(c), k.items) << k.what;
    }
    // "a;;b" was the last text put into Data; the received texts after it changed just the shown
    // entries.
    EXPECT_EQ(host.get(c, ID_DATA).toString(), QStringLiteral("a;;b")) << "a received text leaves Data";

    // The entries stay when the run stops, and a run rebuilds nothing.
    sendList(c, QStringLiteral("r;s"));
    run();
    host.stop();
    // Data still holds "a;;b" here, so a rebuild at start or stop would show three entries instead
    // of r and s.
    EXPECT_EQ(items(c), (QStringList{QStringLiteral("r"), QStringLiteral("s")}));

    // The design view keeps Data and shows nothing.
    TestHost::Component& d = make(false);
    host.put(d, ID_DATA, Variant(QStringLiteral("a;b")));
    sendList(d, QStringLiteral("c"));
    EXPECT_EQ(host.get(d, ID_DATA).toString(), QStringLiteral("a;b"));
}

TEST_F(ListBox, TheOperatorsSelectionGoesOutAsTextNumberOrPositionWithTypeOne) {
    TestHost::Component& c = make();
    // The entries are chosen for the conversion to a number. It reads the leading integer and
    // stops there: "12abc" gives 12, "x" gives 0, "-7.9" gives -7 and "3e2" gives 3, as neither
    // the fraction nor the exponent is read.
    host.put(c, ID_DATA, Variant(QStringLiteral("12abc;x;-7.9;3e2")));
    run();
    struct Case { QString type; QStringList sent; };
    // The expected values follow the click order 1, 2, 0, 3, not the order of the entries. The
    // last two types match no choice, one being English and the other lower case; both send text,
    // so the comparison is case sensitive and text is the fallback.
    const Case cases[] = {
        {QStringLiteral("Строки"), {"text:x", "text:-7.9", "text:12abc", "text:3e2"}},
        {QStringLiteral("Численные значения"), {"1:0", "1:-7", "1:12", "1:3"}},
        {QStringLiteral("Индексы"), {"1:1", "1:2", "1:0", "1:3"}},
        {QStringLiteral("Indices"), {"text:x", "text:-7.9", "text:12abc", "text:3e2"}},
        {QStringLiteral("индексы"), {"text:x", "text:-7.9", "text:12abc", "text:3e2"}},
    };
    for (const Case& k : cases) {
        host.put(c, ID_TYPE, Variant(k.type));
        // Type returns the string as it was put, even one that matches no choice.
        EXPECT_EQ(host.get(c, ID_TYPE).toString(), k.type);
        // Each case starts with row 3 selected, and what this click sends is cleared. The first
        // counted click, on row 1, is then a real change in every round.
        clickRow(c, 3);
        rig.sink->clear();
        for (int row : {1, 2, 0, 3}) clickRow(c, row);
        clickRow(c, 3);   // the selected entry again: no change
        EXPECT_EQ(outputs(), k.sent) << k.type.toStdString();
        for (const Received& r : rig.sink->received) {
            // A number carries the component's help string in its text field; in a text message
            // that field is the entry itself, which outputs() has already compared.
            EXPECT_EQ(r.text, r.member == DISPID_KUV_REFRESHDATA ? helpOf(host, c) : r.text);
            if (r.member == DISPID_KUV_REFRESHDATA) {
                // The type tells the partner how to read the value. The bits of 1.0f read as a
                // long would be 1065353216.
                EXPECT_EQ(r.type, VT_KUV_FLOAT) << "never float bits under type 0";
            }
        }
    }

    // Rebuilding the entries sends nothing; neither does a received text.
    rig.sink->clear();
    // Row 3 is still selected at this point and the new list has two entries, so the selection is
    // lost in the rebuild; that must not reach the partners as an operator's choice.
    host.put(c, ID_DATA, Variant(QStringLiteral("a;b")));
    sendList(c, QStringLiteral("c;d"));
    EXPECT_TRUE(rig.sink->received.empty());
}

// Saves one design-view component, then loads copies of its state that differ in the version
// number alone.
TEST_F(ListBox, PersistsDataAndEveryStoredVersionHasTheContacts) {
    TestHost::Component& a = make(false);
    host.put(a, ID_DATA, Variant(QStringLiteral("u;v")));
    // A value other than the default, so that the search through the saved values below would
    // notice it.
    host.put(a, ID_TYPE, Variant(QStringLiteral("Индексы")));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30002);
    EXPECT_EQ(bag.find(QStringLiteral("Данные списка"))->toString(), QStringLiteral("u;v"));
    for (const auto& [name, v] : bag.items()) EXPECT_NE(v.toString(), QStringLiteral("Индексы")) << "Type is the host's";

    // From the version that Save writes down to 0: Data has to load the same way for each of them.
    for (std::uint32_t version : {0x30002u, 0x30001u, 0x10000u, 0x0u}) {
        PropertyBag stored = bag;
        stored.set(QStringLiteral("_Version"), Variant(version));
        // The operator view is needed here, as the design view has no list to show the loaded
        // entries.
        TestHost::Component& b = make();
        ASSERT_EQ(persist(b)->Load(stored), S_OK) << version;
        EXPECT_EQ(host.get(b, ID_DATA).toString(), QStringLiteral("u;v")) << version;
        EXPECT_EQ(items(b), (QStringList{QStringLiteral("u"), QStringLiteral("v")})) << "shown at once, " << version;
        // The host asks for the contacts again after a load: all three are there.
        TestHost::Component& bd = make(false);
        ASSERT_EQ(persist(bd)->Load(stored), S_OK);
        SendMessage(bd.wnd, WM_KUV_GET_CONTACTS, 0, 1);
        EXPECT_EQ(announced(host, bd).size(), 3u) << version;
        // And the loaded list sends on contact 2.
        rig = withProbe(host, b, {{2, 2}});
        run();
        clickRow(b, 1);
        // The text form also shows that Type did not travel with the state: with the positions set
        // on the saved component, this click would have given "1:1".
        EXPECT_EQ(outputs(), QStringList{QStringLiteral("text:v")}) << version;
        // Stopped again, so that the next version is loaded into a project at rest.
        host.stop();
    }
}

TEST_F(ListBox, ClosingLeavesNothingBehind) {
    TestHost::Component& c = make();
    host.put(c, ID_DATA, Variant(QStringLiteral("a;b")));
    // The handles are taken before the close, since c must not be used after destroy.
    const HWND l = list(c);
    ASSERT_TRUE(l);
    // The font is checked as alive first; the check after the close then proves that it was
    // released with the component.
    const HFONT font = HFONT(SendMessage(l, WM_GETFONT));
    ASSERT_TRUE(IsFontHandle(font));
    const HWND w = c.wnd;
    const int widgets = int(QApplication::allWidgets().size());
    host.destroy(c);
    QApplication::processEvents();
    // processEvents alone does not carry out a deleteLater called outside an event loop. The
    // deferred deletions are delivered explicitly, so that the widget count below is final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(l));
    EXPECT_FALSE(IsFontHandle(font));
    EXPECT_LT(int(QApplication::allWidgets().size()), widgets);
    for (QWidget* x : QApplication::allWidgets()) EXPECT_FALSE(qobject_cast<QListWidget*>(x)) << "the list went";
}
