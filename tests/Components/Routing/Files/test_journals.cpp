// The event journal and the extended journal through the test host: lines in the
// file and in the list, reload at run start, rewrites that keep every field, new
// columns that keep the rows; fields, times, numbering, highlight and clicks.
#include "files_rig.h"

#include <KuvDictionary.h>

#include <kuv/widgethost.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>

#include <cstdlib>
#include <ctime>

using namespace kuv;
using namespace kuv::test;

namespace {

// Runs two journal blocks in a test host and reads back both the Qt table behind their list window
// and, for the event journal, its text file. Shared helpers turn a table into rows of strings and
// send mouse clicks to a cell, while a fixture fixes the time zone and resets translations after
// each test. Text records on contact 1 add rows. File name, captions and widths are mostly set
// before run mode starts, because the start loads the file of one journal and builds the columns
// of the other.
const QString kLog = QStringLiteral("Kuv.TextLogCtrl.1");
const QString kLogEx = QStringLiteral("Kuv.TextLogEx.1");
enum {
    LOG_FILE = 1, LOG_HEADERS = 2, LOG_WIDTHS = 3, LOG_SELECTED = 4, LOG_CELL = 5, LOG_DELETE = 6, LOG_SORT = 7,
    LOG_REWRITE = 8, LOG_REREAD = 9, LOG_MEAN = 11,
};
enum { EX_COLUMNS = 1, EX_DELIMITER = 2, EX_WIDTHS = 3, EX_AUTO = 4, EX_KEYS = 5, EX_COLOR = 6 };
// New journal files are expected to begin with these three bytes, the UTF-8 byte order mark.
// Comparisons of raw bytes include it, while those through libraryText are written without it.
const QByteArray kBom("\xEF\xBB\xBF");

// The id is that of the list's child window: 1001 in the event journal and 100 in the extended
// one.
QTableWidget* listOf(const TestHost::Component& c, int id) { return tableOfWindow(GetDlgItem(c.wnd, id)); }

// The cells of every row as the list shows them, empty cells included.
std::vector<QStringList> rowsOf(const QTableWidget* t) {
    std::vector<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        // A cell without an item reads as an empty string, so each row has as many entries as the
        // table has columns, and a missing cell equals an empty one.
        for (int c = 0; c < t->columnCount(); ++c) cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
        rows.push_back(cells);
    }
    return rows;
}

// Sends press and release straight to the viewport, the widget in which an item view gets its
// mouse events and whose coordinates visualRect uses. The release reports no button as held, since
// that state describes the moment after the event.
void clickCell(QTableWidget* t, int row, int column) {
    QWidget* w = t->viewport();
    const QPoint p = t->visualRect(t->model()->index(row, column)).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

class Journals : public ::testing::Test {
protected:
    void SetUp() override {
        // Expected times are written as Berlin local time, so the zone must not depend on the
        // machine. The C library takes up the changed variable through tzset.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        registerComponentModule(QStringLiteral("KuvTextLog"));
        registerComponentModule(QStringLiteral("KuvTextLogEx"));
    }
    void TearDown() override {
        // A test may add translations and switch the language, and both would otherwise stay in
        // force for the tests that run after it.
        kdClearTranslations();
        kdSetLanguageDst(QStringLiteral("ru-RU"));
    }
    // An event journal of the operator view on a file of the current directory.
    TestHost::Component& journal(const QString& name, bool run = true) {
        TestHost::Component& c = host.create(kLog, true, 0, QRect(10, 10, 300, 130));
        // The name has to be set before the run starts, because the start loads the rows from that
        // file.
        host.put(c, LOG_FILE, Variant(name));
        if (run) host.runMode(c, true);
        return c;
    }
    // A row or column outside the table still has to return S_OK, with an empty text, so callers
    // may probe beyond the edges.
    QString cell(const TestHost::Component& c, int row, int column) {
        Variant v;
        EXPECT_EQ(host.call(c, LOG_CELL, {Variant(std::int32_t(row)), Variant(std::int32_t(column))}, &v), S_OK);
        return v.toString();
    }
    std::int32_t call(const TestHost::Component& c, DISPID id, std::vector<Variant> args = {}) {
        Variant v;
        EXPECT_EQ(host.call(c, id, std::move(args), &v), S_OK);
        return v.toInt();
    }

    TempCurrentDir cwd;
    TestHost host;
};

} // namespace

// ---- event journal ---------------------------------------------------------------------------------

TEST_F(Journals, LinesGoToTheFileAndTheList) {
    TestHost::Component& log = journal(QStringLiteral("events"));
    const QTableWidget* list = listOf(log, 1001);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Событие"));
    EXPECT_EQ(list->horizontalHeader()->sectionSize(0), 20);
    EXPECT_EQ(list->horizontalHeader()->sectionSize(2), 150);
    const QString lines[] = {
        QStringLiteral("1\tНасос включён\t12:00:01"),
        QStringLiteral("2\t\tпусто"),                              // the empty field moves the next one left
        QStringLiteral("3\tДавление\t12:00:03\t5,5 бар\tлишнее"),  // more fields than columns
    };
    for (const QString& l : lines) sendTextRecord(log, 1, l);
    // The list drops empty fields and cuts what exceeds its three columns. The file check below
    // expects the same lines unchanged, double tab and surplus fields included.
    EXPECT_EQ(rowsOf(list), (std::vector<QStringList>{
                                {QStringLiteral("1"), QStringLiteral("Насос включён"), QStringLiteral("12:00:01")},
                                {QStringLiteral("2"), QStringLiteral("пусто"), QString()},
                                {QStringLiteral("3"), QStringLiteral("Давление"), QStringLiteral("12:00:03")},
                            }));
    EXPECT_EQ(fileBytes(cwd.path(QStringLiteral("events.txt"))),
              kBom + (lines[0] + u'\n' + lines[1] + u'\n' + lines[2] + u'\n').toUtf8());
    EXPECT_EQ(cell(log, 2, 1), QStringLiteral("Давление"));
    // The third line did have a fourth field, "5,5 бар", but cells are read by visible column, so
    // column 3 of a three-column list is empty.
    EXPECT_EQ(cell(log, 2, 3), QString());
    EXPECT_EQ(cell(log, 7, 0), QString());
    // A clear empties the list, not the file.
    sendWord(log, 2, 1, VT_KUV_LONG);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(libraryText(cwd.path(QStringLiteral("events.txt")))->count(u'\n'), 3);
}

TEST_F(Journals, ReloadAtRunStart) {
    // Mixes CR LF and LF endings, has two empty lines, and ends without a line break. Three rows
    // are expected, the last from the unfinished line "f".
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("old.txt")), "a\tb\r\n\r\nc\td\te\n\nf"));
    TestHost::Component& log = journal(QStringLiteral("old.txt"), false);
    const QTableWidget* list = listOf(log, 1001);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(log.wnd, 1001)));
    // The second pass shows that a start replaces the rows: were they appended, the list would
    // hold six.
    for (int pass = 0; pass < 2; ++pass) {
        host.runMode(log, true);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(log.wnd, 1001)));
        // The carriage return of a CR LF line is not part of the last cell; empty lines give no rows.
        EXPECT_EQ(rowsOf(list), (std::vector<QStringList>{
                                    {QStringLiteral("a"), QStringLiteral("b"), QString()},
                                    {QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")},
                                    {QStringLiteral("f"), QString(), QString()},
                                }));
        host.runMode(log, false);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(log.wnd, 1001)));
    }
    // A missing file at the start keeps the rows and makes the folders of its path.
    host.put(log, LOG_FILE, Variant(QStringLiteral("sub\\deeper\\new.txt")));
    host.runMode(log, true);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_TRUE(QFileInfo(cwd.path(QStringLiteral("sub/deeper"))).isDir());
    // The start above made just the folders. The file itself appears with the first line written
    // to it.
    sendTextRecord(log, 1, QStringLiteral("g"));
    EXPECT_EQ(libraryText(cwd.path(QStringLiteral("sub/deeper/new.txt"))), std::optional<QString>(QStringLiteral("g\n")));
    // The file contact sets the name as the property does.
    sendTextRecord(log, 3, QStringLiteral("old"));
    EXPECT_EQ(host.get(log, LOG_FILE).toString(), QStringLiteral("old"));
    // The line "g" had made four rows. Three again means that the new name, sent while running,
    // loaded "old.txt" at once, although the property still reads back as the bare "old".
    EXPECT_EQ(list->rowCount(), 3);
    // An extension in capitals is no ".txt".
    host.put(log, LOG_FILE, Variant(QStringLiteral("caps.TXT")));
    sendTextRecord(log, 1, QStringLiteral("h"));
    EXPECT_TRUE(QFile::exists(cwd.path(QStringLiteral("caps.TXT.txt"))));
}

// The lines have empty fields, more fields than columns and a trailing tab, none of which the
// visible cells keep. A rewrite built from the cells would lose them, so the journal has to hold
// each row's whole line.
TEST_F(Journals, RewritesKeepEveryField) {
    TestHost::Component& log = journal(QStringLiteral("keep"));
    const QString lines[] = {
        QStringLiteral("3\t\tпропуск\tполе 4\tполе 5"),
        QStringLiteral("1\tодин"),
        QStringLiteral("2\tдва\t\t\tполе 5\t"),
    };
    for (const QString& l : lines) sendTextRecord(log, 1, l);
    const QString path = cwd.path(QStringLiteral("keep.txt"));
    // Returns an optional to match libraryText, so a file that could not be read compares unequal
    // even to an empty text.
    auto fileOf = [](std::initializer_list<QString> ls) {
        QString t;
        for (const QString& l : ls) t += l + u'\n';
        return std::optional<QString>(t);
    };
    host.call(log, LOG_REWRITE, {});
    EXPECT_EQ(libraryText(path), fileOf({lines[0], lines[1], lines[2]}));
    // Sorting by the first column gives 1, 2, 3, that is lines[1], lines[2], lines[0]. The rewrite
    // that follows puts the file in this order.
    host.call(log, LOG_SORT, {Variant(std::int32_t(0))});
    EXPECT_EQ(cell(log, 0, 1), QStringLiteral("один"));
    host.call(log, LOG_REWRITE, {});
    EXPECT_EQ(libraryText(path), fileOf({lines[1], lines[2], lines[0]}));
    // Row 1 is counted in the sorted list, so the line starting with 2 goes. The file changes with
    // the deletion itself, without a separate rewrite.
    host.call(log, LOG_DELETE, {Variant(std::int32_t(1))});
    EXPECT_EQ(libraryText(path), fileOf({lines[1], lines[0]}));
    host.call(log, LOG_DELETE, {Variant(std::int32_t(9))});   // no such row: the table as it is
    EXPECT_EQ(libraryText(path), fileOf({lines[1], lines[0]}));
    // Read again, the rows are the file's.
    host.call(log, LOG_REREAD, {});
    // Row 1 is now lines[0]. Its empty second field is dropped, which moves "поле 4" from the
    // fourth field into column 2.
    EXPECT_EQ(cell(log, 1, 2), QStringLiteral("поле 4"));
    // A design-view journal has no table: it never writes one over the file.
    TestHost::Component& design = host.create(kLog, false);
    host.put(design, LOG_FILE, Variant(QStringLiteral("keep")));
    host.call(design, LOG_REWRITE, {});
    host.call(design, LOG_DELETE, {Variant(std::int32_t(0))});
    sendTextRecord(design, 1, QStringLiteral("design"));
    // The design journal shares the file name, so a rewrite or deletion from its missing table
    // would have emptied the file, and the text record would have added a line.
    EXPECT_EQ(libraryText(path), fileOf({lines[1], lines[0]}));
}

TEST_F(Journals, NewColumnsKeepTheRows) {
    TestHost::Component& log = journal(QStringLiteral("cols"));
    const QTableWidget* list = listOf(log, 1001);
    sendTextRecord(log, 1, QStringLiteral("a\tb\tc\td"));
    sendTextRecord(log, 1, QStringLiteral("e\tf"));
    // The empty caption is skipped, so five parts give four columns. The field "d", hidden while
    // there were three columns, then appears.
    host.put(log, LOG_HEADERS, Variant(QStringLiteral("A;;B;C;D")));
    EXPECT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->horizontalHeaderItem(3)->text(), QStringLiteral("D"));
    EXPECT_EQ(rowsOf(list), (std::vector<QStringList>{
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
                                {QStringLiteral("e"), QStringLiteral("f"), QString(), QString()},
                            }));
    host.put(log, LOG_WIDTHS, Variant(QStringLiteral("50\t-7\tx\t")));
    EXPECT_EQ(list->rowCount(), 2);
    // A negative width becomes 0, one that is no number becomes 100, and the fourth column, for
    // which no width was given, gets 100 too. The property returns these corrected values.
    EXPECT_EQ(host.get(log, LOG_WIDTHS).toString(), QStringLiteral("50\t0\t100\t100\t"));
    host.put(log, LOG_HEADERS, Variant(QStringLiteral("Только;")));
    EXPECT_EQ(rowsOf(list), (std::vector<QStringList>{{QStringLiteral("a")}, {QStringLiteral("e")}}));
    // Going from one column back to four brings "d" back, so narrowing the table hides fields
    // without discarding them.
    host.put(log, LOG_HEADERS, Variant(QStringLiteral("1;2;3;4;")));
    EXPECT_EQ(rowsOf(list)[0].back(), QStringLiteral("d"));
}

TEST_F(Journals, SelectionAndMean) {
    TestHost::Component& log = journal(QStringLiteral("mean"));
    QTableWidget* list = listOf(log, 1001);
    const char* values[] = {"0.1", "0.2", "0.7", "abc", "1e-3", "12.5", "100"};
    for (const char* v : values) sendTextRecord(log, 1, QStringLiteral("x\t%1").arg(QString::fromLatin1(v)));
    EXPECT_EQ(call(log, LOG_SELECTED), -1);
    Variant none;
    host.call(log, LOG_MEAN, {Variant(std::int32_t(1))}, &none);
    // With no row selected the mean is 0, so the division by the number of rows must not take
    // place.
    EXPECT_EQ(none.toFloat(), 0.0f);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Rows are selected from the bottom up, while the expected sum runs in row order, so the order
    // of selection must not matter. The last row, "100", stays unselected.
    for (int r = 5; r >= 0; --r) list->selectRow(r);
    EXPECT_EQ(call(log, LOG_SELECTED), 0);
    Variant mean;
    host.call(log, LOG_MEAN, {Variant(std::int32_t(1))}, &mean);
    EXPECT_EQ(mean.vt(), VT_R4);
    // "abc" adds 0 but still counts as a row: 0.1 + 0.2 + 0.7 + 0 + 0.001 + 12.5 = 13.501, divided
    // by 6. The comparison is exact, so the order and precision of the summing matter.
    EXPECT_EQ(mean.toFloat(), 2.2501667f);   // numpy: float32 sum in row order / 6
    // Sorting keeps the selected rows selected ("100" < "12.5" < "abc").
    host.call(log, LOG_SORT, {Variant(std::int32_t(1))});
    EXPECT_EQ(cell(log, 0, 1), QStringLiteral("0.1"));
    EXPECT_EQ(cell(log, 3, 1), QStringLiteral("100"));
    EXPECT_EQ(call(log, LOG_SELECTED), 0);
    host.call(log, LOG_MEAN, {Variant(std::int32_t(1))}, &mean);
    // Sorting changes the order of the additions and with it the float rounding, so a small
    // tolerance replaces the exact comparison.
    EXPECT_NEAR(mean.toFloat(), 2.2501667f, 1e-6f);
}

// ---- extended journal -------------------------------------------------------------------------------

namespace {

class ExtendedJournal : public Journals {
protected:
    Rig extended(const char* columns, const char* delimiter, const char* widths = "") {
        // Output 4, the row number of a click, goes to probe contact 2, and output 5, the row's
        // text, to contact 6.
        Rig r = withProbe(host, host.create(kLogEx, true, 0, QRect(10, 10, 350, 150)), {{4, 2}, {5, 6}});
        host.put(*r.block, EX_COLUMNS, Variant(QString::fromUtf8(columns)));
        host.put(*r.block, EX_DELIMITER, Variant(QString::fromUtf8(delimiter)));
        host.put(*r.block, EX_WIDTHS, Variant(QString::fromUtf8(widths)));
        // Captions, delimiter and widths are in place before this because the start builds the
        // columns from them.
        host.runMode(*r.block, true);
        list = listOf(*r.block, 100);
        EXPECT_TRUE(list);
        return r;
    }
    // Points at the table of the block that extended() made last. A test with several blocks
    // therefore reads the newest one through it.
    QTableWidget* list = nullptr;
};

} // namespace

TEST_F(ExtendedJournal, FieldsAndTimes) {
    struct Case {
        const char* what;
        const char* text;
        QStringList cells;
    };
    // A field of exactly ten digits without a leading zero is taken as seconds since 1970 and
    // shown in local time. 1000000000 is 01:46:40 UTC, shown as 03:46:40 in summer time.
    // 1711846800 is the very second the clocks go from 02:00 to 03:00. 9999999999 is capped at
    // 2147483647, the largest signed 32-bit value.
    const Case cases[] = {
        {"empty fields are dropped", "a;;b", {QStringLiteral("a"), QStringLiteral("b"), QString()}},
        {"line breaks go, the time in the last field is converted", "x;1000000000\r\n",
         {QStringLiteral("x"), QStringLiteral("2001-09-09 03:46:40"), QString()}},
        {"a leading zero: not a time", "0999999999;1711846800;2147483647",
         {QStringLiteral("0999999999"), QStringLiteral("2024-03-31 03:00:00"), QStringLiteral("2038-01-19 04:14:07")}},
        {"beyond 32 bits saturates", "9999999999", {QStringLiteral("2038-01-19 04:14:07"), QString(), QString()}},
        {"not ten characters", "100000000000;123", {QStringLiteral("100000000000"), QStringLiteral("123"), QString()}},
        {"fields beyond the columns are lost", "1;2;3;4", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r = extended("A;B;C", ";");
        sendTextRecord(*r.block, 1, QString::fromUtf8(c.text));
        EXPECT_EQ(rowsOf(list), std::vector<QStringList>{c.cells});
    }
    // A delimiter of several characters.
    Rig r = extended("A||B", "||");
    // The text is split at the whole delimiter, so the single bar in "p|q" stays in its cell. The
    // captions "A||B" are split the same way.
    sendTextRecord(*r.block, 1, QStringLiteral("p|q||r"));
    EXPECT_EQ(rowsOf(list), (std::vector<QStringList>{{QStringLiteral("p|q"), QStringLiteral("r")}}));
    // No delimiter: nothing shown.
    Rig none = extended("A", "");
    sendTextRecord(*none.block, 1, QStringLiteral("text"));
    EXPECT_EQ(list->rowCount(), 0);
}

TEST_F(ExtendedJournal, NumberingAndColumns) {
    Rig r = extended("N;Text", ";", "40;200");
    EXPECT_EQ(list->horizontalHeader()->sectionSize(0), 40);
    EXPECT_EQ(list->horizontalHeader()->sectionSize(1), 200);
    host.put(*r.block, EX_AUTO, Variant(QStringLiteral("Да")));
    for (const char* t : {"раз", "два"}) sendTextRecord(*r.block, 1, QString::fromUtf8(t));
    // A word on contact 2 empties the list and also restarts the numbering: the next three rows
    // are 1 to 3, not 3 to 5. The number takes the first column and moves the fields one to the
    // right.
    sendWord(*r.block, 2, 1, VT_KUV_LONG);
    for (const char* t : {"a", "b", "c"}) sendTextRecord(*r.block, 1, QString::fromUtf8(t));
    EXPECT_EQ(rowsOf(list), (std::vector<QStringList>{{QStringLiteral("1"), QStringLiteral("a")},
                                                      {QStringLiteral("2"), QStringLiteral("b")},
                                                      {QStringLiteral("3"), QStringLiteral("c")}}));
    // The number goes on over stop and start; a start builds the columns again, without rows.
    host.runMode(*r.block, false);
    host.runMode(*r.block, true);
    EXPECT_EQ(list->rowCount(), 0);
    sendTextRecord(*r.block, 1, QStringLiteral("d"));
    EXPECT_EQ(rowsOf(list)[0][0], QStringLiteral("4"));
    // Widths while running, when they are as many as the columns.
    host.put(*r.block, EX_WIDTHS, Variant(QStringLiteral("70;80")));
    EXPECT_EQ(list->horizontalHeader()->sectionSize(1), 80);
    // One width for two columns does not fit, so it is ignored while running and the second column
    // keeps its 80.
    host.put(*r.block, EX_WIDTHS, Variant(QStringLiteral("10")));
    EXPECT_EQ(list->horizontalHeader()->sectionSize(1), 80);
    // Fewer widths than columns: equal shares of the width less 20.
    const int client = [&] {
        Rig e = extended("A;B;C", ";", "10;20");
        QRect rc;
        GetClientRect(GetDlgItem(e.block->wnd, 100), &rc);
        return rc.width();
    }();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(list->horizontalHeader()->sectionSize(c), (client - 20) / 3);
    // No captions: no columns, and texts show nothing.
    Rig empty = extended("", ";");
    EXPECT_EQ(list->columnCount(), 0);
    sendTextRecord(*empty.block, 1, QStringLiteral("a;b"));
    EXPECT_EQ(list->columnCount(), 0);
}

TEST_F(ExtendedJournal, AutoincrementLiteralOrTranslated) {
    kdAddTranslation(QStringLiteral("KuvTextLogEx.ocx"), QStringLiteral("Да"), QStringLiteral("Yes"));
    kdAddTranslation(QStringLiteral("KuvTextLogEx.ocx"), QStringLiteral("Нет"), QStringLiteral("No"));
    kdSetLanguageDst(QStringLiteral("en-US"));
    for (const char* value : {"Yes", "Да", "No", "yes"}) {
        SCOPED_TRACE(value);
        Rig r = extended("N;T", ";");
        // Read before any value is set, so this is the default "Нет" shown in the current
        // language.
        if (std::string(value) == "No") EXPECT_EQ(host.get(*r.block, EX_AUTO).toString(), QStringLiteral("No"));
        host.put(*r.block, EX_AUTO, Variant(QString::fromUtf8(value)));
        sendTextRecord(*r.block, 1, QStringLiteral("t"));
        // Both the translated and the Russian word switch numbering on. The lower-case "yes" does
        // not, so the comparison heeds case, and an unknown word leaves numbering off.
        const bool numbered = std::string(value) == "Yes" || std::string(value) == "Да";
        EXPECT_EQ(rowsOf(list)[0][0], numbered ? QStringLiteral("1") : QStringLiteral("t"));
    }
}

TEST_F(ExtendedJournal, HighlightedRows) {
    Rig r = extended("A;B", ";");
    // An empty keyword is contained in any text and would colour all rows. The expected white of
    // row 0 shows that the empty parts are skipped.
    host.put(*r.block, EX_KEYS, Variant(QStringLiteral("Авария;;Отказ;")));
    host.put(*r.block, EX_COLOR, Variant(std::int32_t(0x0000FF)));   // red, 0x00BBGGRR
    for (const char* t : {"норма;1", "x;Авария насоса", "норма;2", "Отказ;3", "авария;4"})
        sendTextRecord(*r.block, 1, QString::fromUtf8(t));
    auto colors = [&](int row) {
        const QTableWidgetItem* it = list->item(row, 1);
        return std::make_pair(it->background().color(), it->foreground().color());
    };
    // Without a keyword, even rows are white and odd rows grey. Cyan is the inverse of red, each
    // channel being 255 minus the highlight's, which gives the text colour of a highlighted row.
    const QColor white(255, 255, 255), grey(0xF8, 0xF8, 0xF8), red(255, 0, 0), cyan(0, 255, 255);
    EXPECT_EQ(colors(0), std::make_pair(white, QColor(Qt::black)));
    // The keyword is just a part of the cell and stands in the second column, while in row 3 it
    // fills the first. Both rows match.
    EXPECT_EQ(colors(1), std::make_pair(red, cyan));
    EXPECT_EQ(colors(2), std::make_pair(white, QColor(Qt::black)));
    EXPECT_EQ(colors(3), std::make_pair(red, cyan));
    EXPECT_EQ(colors(4), std::make_pair(white, QColor(Qt::black)));   // case-sensitive
    EXPECT_EQ(list->item(1, 0)->background().color(), red);          // the whole row
    // A new colour and new keywords repaint every row.
    host.put(*r.block, EX_COLOR, Variant(std::int32_t(0x00FF00)));
    host.put(*r.block, EX_KEYS, Variant(QStringLiteral("норма")));
    EXPECT_EQ(colors(0).first, QColor(0, 255, 0));
    // Row 1 no longer holds a keyword and goes back to the grey of an odd row with black text, so
    // repainting also has to undo an old highlight.
    EXPECT_EQ(colors(1), std::make_pair(grey, QColor(Qt::black)));
    host.put(*r.block, EX_KEYS, Variant(QString()));
    EXPECT_EQ(colors(0).first, white);
}

TEST_F(ExtendedJournal, ClickSendsTheRow) {
    Rig r = extended("A;B;C", ";");
    EnableWindow(r.block->wnd, true);
    sendTextRecord(*r.block, 1, QStringLiteral("первый;1000000000"));
    sendTextRecord(*r.block, 1, QStringLiteral("второй;b;c"));
    clickCell(list, 1, 2);
    clickCell(list, 0, 0);
    std::vector<float> rows;
    for (const Received& got : r.sink->received)
        if (got.pin == 2) rows.push_back(got.asFloat());
    EXPECT_EQ(rows, (std::vector<float>{1.0f, 0.0f}));
    // The text is made from the visible cells, each followed by the delimiter. The time therefore
    // appears converted, and the empty third cell of the first row adds no second semicolon.
    EXPECT_EQ(textsOn(*r.sink, 6),
              (std::vector<QString>{QStringLiteral("второй;b;c;"), QStringLiteral("первый;2001-09-09 03:46:40;")}));
    // A click off the rows: -1 and the empty text.
    r.sink->clear();
    // clickCell needs an existing cell, so a click beside the rows is imitated by the notification
    // a list window sends, with item -1.
    NMITEMACTIVATE off;
    off.hdr.hwndFrom = GetDlgItem(r.block->wnd, 100);
    off.hdr.idFrom = 100;
    off.hdr.code = NM_CLICK;
    off.iItem = -1;
    SendMessage(r.block->wnd, WM_NOTIFY, 100, LPARAM(&off));
    // The row number has to come first and the text second, since both are read by their position.
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[0].asFloat(), -1.0f);
    EXPECT_EQ(r.sink->received[1].text, QString());
}
