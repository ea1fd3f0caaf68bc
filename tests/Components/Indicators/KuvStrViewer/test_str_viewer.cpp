// The data table through the test host and its module: string arrays as columns, the
// selected row in and out, the column widths and their persistence.
#include <component_rig.h>

#include <kuv/widgethost.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives a table control through a test host: named string arrays sent to contact 1 become
// columns, a number on contact 5 selects a row, contact 4 reports the selected row, and contact 2
// or the clear method empties the table. The checks read the Qt table inside the control's window,
// while a probe linked to contact 4 collects what goes out. That inner table is absent in the
// design view, which is checked through its properties instead. Column widths live both in the
// header and in a text such as "50;150;", and several tests follow them between the two.
const QString kProgId = QStringLiteral("Kuv.StrViewer.1");
const QString kWidthName = QStringLiteral("Ширина столбцов");
enum : DISPID { ID_CLEAR = 1, ID_WIDTHS = 2 };
constexpr int kListId = 1025;

std::vector<QString> texts(std::initializer_list<const char*> items) {
    std::vector<QString> out;
    for (const char* s : items) out.push_back(QString::fromUtf8(s));
    return out;
}

class StrViewer : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvStrViewer")); }
    // With operate false the control has no inner list, so list() gives null and face() is of no
    // use there; such tests go through host.get, host.put and host.call.
    TestHost::Component& table(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 350, 200)); }
    static HWND list(const TestHost::Component& c) { return GetDlgItem(c.wnd, kListId); }
    static QTableWidget* face(const TestHost::Component& c) { return tableOfWindow(list(c)); }
    // A string array as a partner sends it, named.
    void send(const TestHost::Component& c, const QString& name, const std::vector<QString>& strings, std::int32_t pin = 1,
              std::int32_t kind = ARRAY_STRING) {
        // The strings go out as a bare pointer and a count. A temporary from texts() is good
        // enough as an argument, because it lives until the whole send() expression has ended.
        host.sendArray(c, pin, strings.data(), std::int32_t(strings.size()), kind, name);
    }
    static QString cell(const QTableWidget* t, int row, int column) {
        const QTableWidgetItem* i = t->item(row, column);
        // A cell without an item reads as an empty string, so an expected "" covers both a missing
        // item and an item with empty text.
        return i ? i->text() : QString();
    }
    static std::vector<QString> headings(const QTableWidget* t) {
        std::vector<QString> out;
        // Needs a header item on each column, because the pointer is used without a check.
        for (int c = 0; c < t->columnCount(); ++c) out.push_back(t->horizontalHeaderItem(c)->text());
        return out;
    }
    static std::vector<QString> columnOf(const QTableWidget* t, int column) {
        std::vector<QString> out;
        for (int r = 0; r < t->rowCount(); ++r) out.push_back(cell(t, r, column));
        return out;
    }
    static std::vector<int> widths(const QTableWidget* t) {
        std::vector<int> out;
        for (int c = 0; c < t->columnCount(); ++c) out.push_back(t->columnWidth(c));
        return out;
    }
    static int selectedRow(const QTableWidget* t) {
        const QModelIndexList rows = t->selectionModel()->selectedRows();
        // Gives -1 for no selected row and -2 for more than one, so a broken single selection
        // cannot pass for a row number or for an empty selection.
        return rows.size() == 1 ? rows.front().row() : (rows.isEmpty() ? -1 : -2);
    }
    static void click(QWidget* w, QPoint p) {
        // Press and release are sent synchronously, so whatever the click sets off has happened
        // when this returns. The point is in the coordinates of w. On release the left button is
        // the one that changed and none is still held.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    static void clickRow(QTableWidget* t, int row, int column = 0) {
        // The rectangle comes from the model index and not from an item, so a cell without text
        // can be clicked as well. The result is in viewport coordinates, which is why the viewport
        // gets the click.
        click(t->viewport(), t->visualRect(t->model()->index(row, column)).center());
    }
    static void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    // The operator drags the right edge of a column by dx pixels in the header.
    static void dragColumnEdge(QTableWidget* t, int column, int dx) {
        QHeaderView* h = t->horizontalHeader();
        QWidget* v = h->viewport();
        // The last pixel of the section lies within the grip that resizes it. For column 0 at 50
        // pixels and dx 30, with the header not scrolled, the press is at x 49, the moves are at
        // 64 and 79, and the width ends at 80.
        const QPoint from(h->sectionViewportPosition(column) + h->sectionSize(column) - 1, h->height() / 2);
        const QPoint to = from + QPoint(dx, 0);
        // For a move the changed button is none, but the held buttons must still name the left
        // one: the header gives up a drag when a move arrives with no button held.
        auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(at), QPointF(v->mapToGlobal(at)), b, held, Qt::NoModifier);
            QApplication::sendEvent(v, &e);
        };
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Run and design as the main program switches them: the component windows are enabled
    // only while the project runs.
    void run() {
        for (const auto& c : host.components) EnableWindow(c->wnd, true);
        host.start();
    }
    void design() {
        host.stop();
        for (const auto& c : host.components) EnableWindow(c->wnd, false);
    }
    QString widthText(const TestHost::Component& c) { return host.get(c, ID_WIDTHS).toString(); }
    TestHost host;
};

} // namespace

TEST_F(StrViewer, CreationGivesContactsSizesAndTheListOnlyInTheOperatorView) {
    TestHost::Component& design = table(false);
    const auto& standard = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(standard.size(), 4u);
    EXPECT_EQ(standard[0], 115);
    EXPECT_EQ(standard[1], 52);
    EXPECT_EQ(host.get(design, DISPID_KUV_CAPTION).toString().left(8), QStringLiteral("Таблица_"));
    EXPECT_FALSE(list(design)) << "no list in the design view";
    struct Pin { std::int32_t number; const char* name; const char* description; float x, y; std::int32_t kind, type, value; bool f1, f2; };
    const Pin pins[] = {
        {1, "Текст", "Данные для отображения", 0, 0.25f, CONTACT_INPUT, IN_PARRAY_STRING, ARRAY_STRING, true, false},
        {2, "Сброс", "Очистка таблицы", 0, 0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false},
        {3, "", "Контакт связи с менеджером свойств", 0.5f, 1.0f, CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, false, false},
        {4, "Номер", "Номер выбранной строки", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true},
        {5, "Номер", "Номер выделяемой строки", 0, 0.75f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false},
    };
    const auto& got = announced(host, design);
    // Exactly five, together with the lookup of the numbers 1 to 5 below, rules out a contact that
    // is not in the list.
    ASSERT_EQ(got.size(), 5u);
    for (const Pin& p : pins) {
        // Stops the test before at(), which would throw for a missing number.
        ASSERT_TRUE(got.count(p.number)) << p.number;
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

    TestHost::Component& c = table();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 350);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 200);
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->columnCount(), 0);
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(t->showGrid());
    EXPECT_EQ(t->palette().color(QPalette::Highlight), QColor(0x33, 0x99, 0xFF));
    EXPECT_EQ(t->palette().color(QPalette::HighlightedText), QColor(Qt::white));
    EXPECT_EQ(widthText(c), QString());

    // The list fills the control from (0, 0), also after a size change.
    MoveWindow(c.wnd, 10, 10, 300, 150, true);
    // The control has just gone from 350 by 200 to 300 by 150, so a list that kept its first size
    // would differ from the outer rectangle.
    QRect r, outer;
    ASSERT_TRUE(GetWindowRect(list(c), &r));
    ASSERT_TRUE(GetWindowRect(c.wnd, &outer));
    EXPECT_EQ(r, outer);

    // Under the list the face is the page colour.
    SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x0080FF, 0);
    // A grab of a widget draws its children too, so the list has to be hidden for the control's
    // own face to be seen. It is shown again right after.
    ShowWindow(list(c), SW_HIDE);
    const QImage own = windowFromHandle(c.wnd)->widget()->grab().toImage();
    ShowWindow(list(c), SW_SHOW);
    ASSERT_FALSE(own.isNull());
    // The colour sent has red in its lowest byte: 0x0080FF is blue 00, green 80 and red FF, which
    // as a QColor is (FF, 80, 00). The opposite corners are compared.
    EXPECT_EQ(own.pixelColor(0, 0), QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(own.pixelColor(own.width() - 1, own.height() - 1), QColor(0xFF, 0x80, 0x00));

    // Nothing of it in a page picture.
    QImage page(400, 300, QImage::Format_ARGB32);
    page.fill(0xFF123456);
    // The copy shares its pixels with page until one of them is written to, so drawing on page
    // leaves it as it was.
    const QImage before = page;
    host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
    EXPECT_EQ(page, before);
}

TEST_F(StrViewer, EveryArrayNameIsAColumnAndALaterArrayReplacesItsColumn) {
    TestHost::Component& c = table();
    Probe& partner = sourceProbe(host, c, 1, 1);
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    const std::vector<QString> three = texts({"a1", "a2", "a3"});
    const std::vector<QString> five = texts({"b1", "b2", "b3", "b4", "b5"});
    partner.SendRefreshData2Kind(1, QStringLiteral("Давление"), three.data(), 3, ARRAY_STRING);
    partner.SendRefreshData2Kind(1, QStringLiteral("Температура"), five.data(), 5, ARRAY_STRING);
    EXPECT_EQ(headings(t), texts({"Давление", "Температура"}));
    // The longest column sets the number of rows. Five strings in the second column give five
    // rows, and the first one, with three, is padded with empty cells.
    EXPECT_EQ(columnOf(t, 0), texts({"a1", "a2", "a3", "", ""}));
    EXPECT_EQ(columnOf(t, 1), five);
    EXPECT_EQ(t->horizontalHeaderItem(0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));

    const std::vector<QString> one = texts({"новое"});
    partner.SendRefreshData2Kind(1, QStringLiteral("Давление"), one.data(), 1, ARRAY_STRING);
    EXPECT_EQ(headings(t), texts({"Давление", "Температура"}));
    // The new array replaces the whole column and not just its first cell: a2 and a3 are gone.
    // There are still five rows, because the other column has five strings.
    EXPECT_EQ(columnOf(t, 0), texts({"новое", "", "", "", ""}));
    EXPECT_EQ(columnOf(t, 1), five);

    // What is not a column: an empty name, another contact, a float array, the design view.
    const std::vector<QString> x = texts({"x"});
    const float floats[] = {1, 2};
    send(c, QString(), x);
    send(c, QStringLiteral("Контакт 5"), x, 5);
    host.sendArray(c, 1, floats, 2, ARRAY_FLOAT, QStringLiteral("Числа"));
    EXPECT_EQ(headings(t), texts({"Давление", "Температура"}));

    // A name is matched exactly; the hundred-and-first name is ignored.
    send(c, QStringLiteral("давление"), x);
    EXPECT_EQ(t->columnCount(), 3);
    // Three columns exist by now, and i runs from 3 to 99, which adds 97 and makes exactly 100.
    // The last name therefore stands at index 99.
    for (int i = 3; i < 100; ++i) send(c, QStringLiteral("К%1").arg(i), x);
    ASSERT_EQ(t->columnCount(), 100);
    send(c, QStringLiteral("Лишний"), x);
    EXPECT_EQ(t->columnCount(), 100);
    EXPECT_EQ(t->horizontalHeaderItem(99)->text(), QStringLiteral("К99"));
    send(c, QStringLiteral("К99"), texts({"y"}));
    EXPECT_EQ(cell(t, 0, 99), QStringLiteral("y")) << "a known name still replaces its column";
}

TEST_F(StrViewer, ColumnsAreCopiesAndCountsFromPartnersAreBounded) {
    TestHost::Component& c = table();
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    // Texts whose characters stay in the sender's buffer: the table keeps its own.
    QChar raw[] = {QLatin1Char('o'), QLatin1Char('l'), QLatin1Char('d')};
    // fromRawData does not copy the characters, so a plain copy of this QString would still point
    // into raw. Writing to raw[0] afterwards turns such a copy into "Xld"; "old" can be read later
    // just when the table has taken the characters themselves.
    std::vector<QString> sent{QString::fromRawData(raw, 3), QStringLiteral("two")};
    send(c, QStringLiteral("A"), sent);
    raw[0] = QLatin1Char('X');
    sent[1] = QStringLiteral("changed");
    send(c, QStringLiteral("B"), texts({"b"}));   // the list is filled again from what A left
    EXPECT_EQ(columnOf(t, 0), texts({"old", "two"}));

    // Counts: a negative one is no strings, a count without an array leaves the column,
    // one beyond the largest array is cut to it.
    send(c, QStringLiteral("B"), texts({"b1", "b2", "b3"}));
    // A null array is told apart from an empty one: despite the count of 7 the column keeps b1 to
    // b3.
    host.sendArray(c, 1, nullptr, 7, ARRAY_STRING, QStringLiteral("B"));
    EXPECT_EQ(columnOf(t, 1), texts({"b1", "b2", "b3"}));
    const std::vector<QString> some = texts({"c1", "c2"});
    // With -5 the column stays but has no strings, so the rows shrink from three to the two that
    // column A still needs.
    host.sendArray(c, 1, some.data(), -5, ARRAY_STRING, QStringLiteral("B"));
    EXPECT_EQ(columnOf(t, 1), texts({"", ""}));
    EXPECT_EQ(t->rowCount(), 2);

    std::vector<QString> big(KUV_MAX_ARRAY + 100);
    // The markers stand on both sides of the limit: index KUV_MAX_ARRAY - 1 is the last string
    // that may be shown, and the next one must be cut off. Columns A and B are already there, so C
    // has index 2.
    big[0] = QStringLiteral("first");
    big[KUV_MAX_ARRAY - 1] = QStringLiteral("last");
    big[KUV_MAX_ARRAY] = QStringLiteral("beyond");
    host.sendArray(c, 1, big.data(), std::int32_t(big.size()), ARRAY_STRING, QStringLiteral("C"));
    EXPECT_EQ(t->rowCount(), KUV_MAX_ARRAY);
    EXPECT_EQ(cell(t, 0, 2), QStringLiteral("first"));
    EXPECT_EQ(cell(t, KUV_MAX_ARRAY - 1, 2), QStringLiteral("last"));
}

TEST_F(StrViewer, ARowSelectedFromTheInputIsShownAndSent) {
    TestHost::Component& c = table();
    Rig rig = withProbe(host, c, {{4, 2}});
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    send(c, QStringLiteral("A"), texts({"0", "1", "2", "3", "4"}));
    // Asked for before the run starts; the events for contact 4 are counted further down.
    host.valueEvents(c, true);
    run();
    // Drops what filling the table and starting the run may have sent, so the lists below hold the
    // answer to one input.
    rig.sink->clear();
    host.clearEvents();

    // A change of selection this way is reported by the list as well: 2 goes out twice.
    host.sendFloat(c, 5, 2.0f);
    EXPECT_EQ(selectedRow(t), 2);
    EXPECT_EQ(t->currentRow(), 2) << "focused";
    EXPECT_EQ(floatsOf(*rig.sink), (std::vector<float>{2, 2}));
    for (const Received& r : rig.sink->received) {
        EXPECT_EQ(r.type, VT_KUV_FLOAT);
        EXPECT_EQ(r.text, helpOf(host, c));
    }
    std::vector<float> onFour;
    // The event's second argument is the contact number and the third the value, so events of the
    // other contacts are left out by the number.
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, &c))
        if (e->args[1].toInt() == 4) onFour.push_back(e->args[2].toFloat());
    EXPECT_EQ(onFour, (std::vector<float>{2, 2})) << "value events for contact 4";

    // The word by its type: an integer sender's number, a float's bits otherwise.
    struct Case { const char* what; std::int32_t word, type; int selected; std::vector<float> sent; };
    // The order matters, since a case starts from the row the one before it left. Row 2 is already
    // selected for the first case, so the list reports no change and the number goes out once.
    // Integer 1 read as float bits would be almost 0 and select row 0. 3.7 is cut to 3, not
    // rounded. 10 selects nothing but is still sent. The last three find no selection and must
    // neither make one nor send anything.
    const Case cases[] = {
        {"same row again", floatBits(2.0f), VT_KUV_FLOAT, 2, {2}},
        {"integer 1", 1, VT_KUV_LONG, 1, {1, 1}},
        {"3.7 dimmed", floatBits(3.7f), VT_KUV_FLOAT_BAD, 3, {3, 3}},
        {"0 invalid", floatBits(0.0f), VT_KUV_FLOAT_UNCERTAIN, 0, {0, 0}},
        {"-1: none", floatBits(-1.0f), VT_KUV_FLOAT, -1, {-1}},
        {"integer 4", 4, VT_KUV_LONG, 4, {4, 4}},
        {"beyond the rows", 10, VT_KUV_LONG, -1, {10}},
        {"not a number", floatBits(std::nanf("")), VT_KUV_FLOAT, -1, {}},
        {"too large", floatBits(1e10f), VT_KUV_FLOAT, -1, {}},
        {"infinite", floatBits(-INFINITY), VT_KUV_FLOAT, -1, {}},
    };
    for (const Case& k : cases) {
        rig.sink->clear();
        host.sendValue(c, 5, k.word, k.type);
        EXPECT_EQ(selectedRow(t), k.selected) << k.what;
        EXPECT_EQ(floatsOf(*rig.sink), k.sent) << k.what;
    }

    // The requested row is selected again when the rows are filled again.
    host.sendFloat(c, 5, 1.0f);
    // Cleared after the request, so the single 1 expected below comes from filling the rows again
    // and not from the input.
    rig.sink->clear();
    send(c, QStringLiteral("B"), texts({"b"}));
    EXPECT_EQ(selectedRow(t), 1);
    EXPECT_EQ(floatsOf(*rig.sink), (std::vector<float>{1}));

    // Without a list (design view) the input does nothing.
    TestHost::Component& design = table(false);
    // The probe is linked in the design view as well, so an empty record means that the table sent
    // nothing and not that nobody was listening.
    Rig designRig = withProbe(host, design, {{4, 2}});
    host.sendFloat(design, 5, 1.0f);
    EXPECT_TRUE(designRig.sink->received.empty());
}

TEST_F(StrViewer, TheOperatorsClickOrArrowKeySendsTheRowNumber) {
    TestHost::Component& c = table();
    Rig rig = withProbe(host, c, {{4, 2}});
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    send(c, QStringLiteral("A"), texts({"r0", "r1", "r2", "r3"}));
    send(c, QStringLiteral("B"), texts({"s0", "s1"}));
    run();
    EXPECT_TRUE(IsWindowEnabled(list(c)));
    rig.sink->clear();

    // Here a changed row goes out once, not twice as with the input: 0, then 3, nothing for the
    // second click on row 3, then 2 from the Up key. Column B has two strings, so its cell in row
    // 3 is empty.
    clickRow(t, 0);
    clickRow(t, 3, 1);        // an empty cell of the row
    clickRow(t, 3);           // the selected row again: no change
    t->setFocus();
    key(t, Qt::Key_Up);
    EXPECT_EQ(floatsOf(*rig.sink), (std::vector<float>{0, 3, 2}));
    EXPECT_EQ(selectedRow(t), 2);
    for (const Received& r : rig.sink->received) EXPECT_EQ(r.type, VT_KUV_FLOAT);

    // In design the list takes no clicks.
    design();
    EXPECT_FALSE(IsWindowEnabled(list(c)));
    // Cleared after the switch to design, so the check covers the click alone.
    rig.sink->clear();
    clickRow(t, 1);
    EXPECT_TRUE(rig.sink->received.empty());
}

TEST_F(StrViewer, ClearEmptiesTheTableAndKeepsTheWidths) {
    TestHost::Component& c = table();
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    auto fill = [&] {
        send(c, QStringLiteral("A"), texts({"a1", "a2"}));
        send(c, QStringLiteral("B"), texts({"b1"}));
    };
    fill();
    host.put(c, ID_WIDTHS, Variant(QStringLiteral("60;140;")));
    // Changes the header behind the width text: the text said 140 for this column, the header now
    // says 90. The final check wants 90, so clearing has to keep the live widths and not those
    // last set as text.
    t->horizontalHeader()->resizeSection(1, 90);

    struct Case { const char* what; std::function<void()> act; bool clears; };
    const Case cases[] = {
        {"contact 2 with 1", [&] { host.sendLong(c, 2, 1); }, true},
        {"contact 2 with 0", [&] { host.sendLong(c, 2, 0); }, false},
        {"contact 2 with 0.0", [&] { host.sendFloat(c, 2, 0.0f); }, false},
        {"contact 2 with -0.0 (a word that is not 0)", [&] { host.sendFloat(c, 2, -0.0f); }, true},
        {"the method", [&] { host.call(c, ID_CLEAR, {}); }, true},
    };
    for (const Case& k : cases) {
        // Filled before each case because the one before may have cleared the table. After a case
        // that did not, the same names replace their columns and the count stays at two.
        fill();
        k.act();
        EXPECT_EQ(t->columnCount(), k.clears ? 0 : 2) << k.what;
        EXPECT_EQ(t->rowCount(), k.clears ? 0 : 2) << k.what;
    }
    // Columns that come back take the widths they had; the old names are gone.
    send(c, QStringLiteral("C"), texts({"c"}));
    // The last case cleared the table, so C and D become columns 0 and 1 and take the widths by
    // position: 60 and 90, although A and B had them.
    send(c, QStringLiteral("D"), texts({"d"}));
    EXPECT_EQ(headings(t), texts({"C", "D"}));
    EXPECT_EQ(widths(t), (std::vector<int>{60, 90}));

    // The design view's table ignores the input; the method works there.
    TestHost::Component& design = table(false);
    host.sendLong(design, 2, 1);
    EXPECT_EQ(host.call(design, ID_CLEAR, {}), S_OK);
}

TEST_F(StrViewer, ColumnWidthsAreSetReadBackAndKeptAfterTheRun) {
    TestHost::Component& c = table();
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    send(c, QStringLiteral("A"), texts({"a"}));
    send(c, QStringLiteral("B"), texts({"b"}));
    send(c, QStringLiteral("C"), texts({"c"}));
    EXPECT_EQ(widths(t), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(widthText(c), QStringLiteral("100;100;100;"));

    // The text has two widths for three columns, and the third column keeps its 100.
    host.put(c, ID_WIDTHS, Variant(QStringLiteral("50;150;")));
    EXPECT_EQ(widths(t), (std::vector<int>{50, 150, 100}));
    EXPECT_EQ(widthText(c), QStringLiteral("50;150;100;"));

    // Pieces: each ending in ";" is the next width; what is not a number stays 100. The
    // columns are made again after the text is set, so that they take the width table.
    auto refill = [&](const QString& text) {
        // Clearing comes first, so that no column carries its width over from the previous text;
        // put then sets the widths that the new columns take.
        host.call(c, ID_CLEAR, {});
        host.put(c, ID_WIDTHS, Variant(text));
        for (const char* name : {"A", "B", "C"}) send(c, QString::fromLatin1(name), texts({"x"}));
    };
    struct Case { const char* text; std::vector<int> want; };
    // "x" and an empty piece give the default 100 but still use up their column. " 40px" is read
    // as 40 in spite of the blank and the letters. The final "20" has no ";" after it and is not
    // read. Values are held between 0 and 32767: -5 becomes 0 and 99999999999 becomes 32767.
    const Case cases[] = {
        {"70;x;30;", {70, 100, 30}},
        {" 40px;;20", {40, 100, 100}},
        {"-5;+60;99999999999;", {0, 60, 32767}},
        {"", {100, 100, 100}},
    };
    for (const Case& k : cases) {
        refill(QString::fromUtf8(k.text));
        EXPECT_EQ(widths(t), k.want) << k.text;
    }
    QString many;
    // 150 pieces, from 10 to 159. The table has three columns, so what is compared is that the
    // first three widths come out right from a text longer than the limit.
    for (int i = 0; i < 150; ++i) many += QStringLiteral("%1;").arg(10 + i);
    refill(many);
    EXPECT_EQ(widths(t), (std::vector<int>{10, 11, 12})) << "no more than 100 widths are read";

    // The operator drags a column at run time: the property reads it, and after the stop
    // the saved text has it.
    refill(QStringLiteral("50;150;"));
    run();
    dragColumnEdge(t, 0, 30);
    EXPECT_EQ(widths(t), (std::vector<int>{80, 150, 100}));
    EXPECT_EQ(widthText(c), QStringLiteral("80;150;100;"));
    // Changed after the property was read and before the stop, so the 45 in the saved text must
    // come from the header and not from the text read above.
    t->horizontalHeader()->resizeSection(2, 45);
    design();
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    ASSERT_TRUE(bag.contains(kWidthName));
    EXPECT_EQ(bag.find(kWidthName)->toString(), QStringLiteral("80;150;45;"));
    EXPECT_FALSE(bag.contains(QString())) << "nothing under the empty name";

    // Widths set before the columns arrive are not lost by reading the property.
    TestHost::Component& early = table();
    host.put(early, ID_WIDTHS, Variant(QStringLiteral("50;150;")));
    // With no columns there is nothing to measure, and the text comes back as it was set. After A
    // arrives the 150 for the second column is still in it, and B takes that width when it comes.
    EXPECT_EQ(widthText(early), QStringLiteral("50;150;"));
    send(early, QStringLiteral("A"), texts({"a"}));
    EXPECT_EQ(widthText(early), QStringLiteral("50;150;"));
    send(early, QStringLiteral("B"), texts({"b"}));
    EXPECT_EQ(widths(face(early)), (std::vector<int>{50, 150}));

    // The design view keeps the text as set.
    TestHost::Component& design = table(false);
    host.put(design, ID_WIDTHS, Variant(QStringLiteral("1;2;3;")));
    EXPECT_EQ(widthText(design), QStringLiteral("1;2;3;"));
}

TEST_F(StrViewer, WidthsPersistUnderTheirNameAndOldFilesWithTheEmptyNameLoad) {
    TestHost::Component& a = table(false);
    host.put(a, ID_WIDTHS, Variant(QStringLiteral("70;90;")));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    EXPECT_EQ(bag.find(kWidthName)->toString(), QStringLiteral("70;90;"));

    PropertyBag old;
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x10000)));
    old.set(QString(), Variant(QStringLiteral("30;40;")));
    // A copy of old with the proper name added, so this bag has a text under both names. The
    // expected 55 and 66 show that the proper name wins over the empty one.
    PropertyBag both = old;
    both.set(kWidthName, Variant(QStringLiteral("55;66;")));
    PropertyBag none;
    none.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x10000)));

    // A table that has its columns keeps their widths where the text has none.
    struct Case { const char* what; const PropertyBag* bag; QString text; std::vector<int> widths, filledWidths; };
    const Case cases[] = {
        {"saved", &bag, QStringLiteral("70;90;"), {70, 90}, {70, 90}},
        {"old file", &old, QStringLiteral("30;40;"), {30, 40}, {30, 40}},
        {"both names", &both, QStringLiteral("55;66;"), {55, 66}, {55, 66}},
        {"none", &none, QString(), {100, 100}, {11, 12}},
    };
    for (const Case& k : cases) {
        // Loaded into a table before its columns arrive, and into one that has them.
        TestHost::Component& fresh = table();
        TestHost::Component& filled = table();
        send(filled, QStringLiteral("A"), texts({"a"}));
        send(filled, QStringLiteral("B"), texts({"b"}));
        host.put(filled, ID_WIDTHS, Variant(QStringLiteral("11;12;")));
        for (TestHost::Component* c : {&fresh, &filled}) {
            ASSERT_EQ(persist(*c)->Load(*k.bag), S_OK) << k.what;
            // For the fresh table this makes the columns after the load; for the filled one the
            // same names just replace the contents.
            send(*c, QStringLiteral("A"), texts({"a"}));
            send(*c, QStringLiteral("B"), texts({"b"}));
            EXPECT_EQ(widths(face(*c)), c == &fresh ? k.widths : k.filledWidths) << k.what;
        }
        TestHost::Component& design = table(false);
        ASSERT_EQ(persist(design)->Load(*k.bag), S_OK);
        EXPECT_EQ(widthText(design), k.text) << k.what;
    }
}

TEST_F(StrViewer, TheNewestRowsAreInViewWhenTheyDoNotFit) {
    TestHost::Component& c = table();
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    send(c, QStringLiteral("A"), texts({"1", "2"}));
    EXPECT_EQ(t->verticalScrollBar()->value(), 0);
    std::vector<QString> many;
    for (int i = 0; i < 60; ++i) many.push_back(QString::number(i));
    send(c, QStringLiteral("A"), many);
    // Lets pending layout work run before the scroll bar is read.
    QApplication::processEvents();
    // With a maximum of 0 the comparison below would hold as 0 equal to 0, so the rows must first
    // be shown not to fit.
    ASSERT_GT(t->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(t->verticalScrollBar()->value(), t->verticalScrollBar()->maximum());
}

namespace {
// A partner that answers every row number with a new array for the table.
class Echo : public Probe {
public:
    // Kept as a member so that the pointer handed out stays good through nested sends.
    std::vector<QString> answer = {QStringLiteral("e0"), QStringLiteral("e1"), QStringLiteral("e2")};
    int answers = 0;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        Probe::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        // Counted before the send, because the send can come back into this method through the
        // table before it returns. With the count raised afterwards the limit of three would not
        // stop the nesting. ++answers is at least 1 here, so it does not change the condition.
        if (pinNum == 2 && answers < 3 && ++answers)
            SendRefreshData2Kind(1, QStringLiteral("Ответ"), answer.data(), std::int32_t(answer.size()), ARRAY_STRING);
        return 0;
    }
};
} // namespace

TEST_F(StrViewer, APartnerAnsweringTheRowWithAnArrayGetsItShown) {
    TestHost::Component& c = table();
    TestHost::Component* ec = nullptr;
    Echo& echo = host.createLocal<Echo>(QStringLiteral("Kuv.TestEcho.1"), true, 0, &ec);
    // The two links close a loop: the row number goes from the table's contact 4 to the partner,
    // and the partner's array goes back to contact 1, which makes the table select and send the
    // row again.
    host.link(c, 4, *ec, 2);
    host.link(*ec, 1, c, 1);
    QTableWidget* t = face(c);
    ASSERT_TRUE(t);
    send(c, QStringLiteral("A"), texts({"a0", "a1"}));
    run();
    // The row from the input: every pass of the list selects it again and the partner
    // answers that with another array, while the list is being filled.
    host.sendFloat(c, 5, 1.0f);
    // Row 1 goes out, an array comes back, the refill selects row 1 and sends it again, until the
    // third answer ends the loop. The answers share one name, so they make one column.
    EXPECT_EQ(echo.answers, 3);
    EXPECT_EQ(headings(t), texts({"A", "Ответ"}));
    EXPECT_EQ(columnOf(t, 1), echo.answer);
    EXPECT_EQ(columnOf(t, 0), texts({"a0", "a1", ""}));
    EXPECT_EQ(selectedRow(t), 1);
    // A click: the answer arrives inside the list's own press handling.
    echo.answers = 0;
    // Row 2 exists because the answer has three strings while A has two. Its number goes out
    // during the press, so the rows are filled again before that press has been dealt with.
    clickRow(t, 2);
    EXPECT_EQ(echo.answers, 3);
    EXPECT_EQ(headings(t), texts({"A", "Ответ"}));
    EXPECT_EQ(t->rowCount(), 3);
}
