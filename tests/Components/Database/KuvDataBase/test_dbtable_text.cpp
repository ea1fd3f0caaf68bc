// The texts of the database table: statements (run against SQLite and MariaDB),
// row texts, keyword colours, shown columns, time stamps and the report.
#include <DbConnection.h>
#include <DbFixtures.h>
#include <DbTableText.h>

#include <kuv/oletime.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::dbtable;

namespace {

// Turns the text parameters into the variants that Execute and QueryTexts take. The order must
// stay as it is, because a value is matched to its "?" by position.
QVariantList bound(const Statement& s) {
    QVariantList v;
    for (const QString& p : s.params) v << p;
    return v;
}

// The order matters to the tests below: "#" comes first and gets no value in an insert and no word
// condition in a search, and the time column is the one that selects are sorted by.
const QStringList kNames{QStringLiteral("#"), QStringLiteral("Дата и время"), QStringLiteral("Событие"),
                         QStringLiteral("Узел")};

} // namespace

// A backtick inside a name is doubled, so the whole text remains one quoted identifier: a`b
// becomes `a``b`, and the DROP TABLE text ends up as part of an odd table name.
TEST(DbTableText, NamesAreQuotedAndRefusedAsTheConnectionDoes) {
    EXPECT_EQ(buildRowCount(QStringLiteral("t")).sql, QStringLiteral("SELECT COUNT(*) FROM `t`;"));
    EXPECT_EQ(buildColumnProbe(QStringLiteral("a`b")).sql, QStringLiteral("SELECT * FROM `a``b` WHERE 1 = 0;"));
    EXPECT_EQ(buildColumnProbe(QStringLiteral("x`; DROP TABLE y; --")).sql,
              QStringLiteral("SELECT * FROM `x``; DROP TABLE y; --` WHERE 1 = 0;"));
    // A name the connection refuses (empty, or with a NUL) gives no statement at all.
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // Table and column list are good here. The NUL comes in through the [..] selector of the
    // search text alone, so the refusal has to happen where that selector is read.
    SelectRequest bySelector;
    bySelector.table = QStringLiteral("log");
    bySelector.columnNames = kNames;
    bySelector.search = QStringLiteral("[") + nul + QStringLiteral("]x");
    // Neither column is the time column, so a range has to compare them all and meets the NUL
    // name. The two ends must differ, since equal ends give no range.
    SelectRequest byColumn;
    byColumn.table = QStringLiteral("log");
    byColumn.columnNames = QStringList{QStringLiteral("#"), nul};
    byColumn.start = QStringLiteral("2026-01-01 00:00:00");
    byColumn.end = QStringLiteral("2026-01-02 00:00:00");
    SelectRequest noTable;
    const struct {
        const char* what;
        Statement statement;
    } cases[] = {
        {"probe of an empty name", buildColumnProbe(QString())},
        {"count of a name with a NUL", buildRowCount(nul)},
        {"insert into an empty name", buildInsert(QString(), kNames, QStringLiteral("a|b|c"), QStringLiteral("|"))},
        {"insert into a column with a NUL", buildInsert(QStringLiteral("log"), {QStringLiteral("#"), nul}, QStringLiteral("a"),
                                                        QStringLiteral("|"))},
        {"search in a column with a NUL", buildSelect(bySelector)},
        {"time range over a column with a NUL", buildSelect(byColumn)},
        {"select without a table", buildSelect(noTable)},
    };
    // A default Statement is the mark of a refusal. roundTrip below hands such a text to Execute
    // and expects it to be turned down.
    for (const auto& c : cases) EXPECT_EQ(c.statement, Statement{}) << c.what;
}

// The number of pieces is the number of separators plus one: "||" gives three empty pieces, and an
// empty text gives one empty piece, not an empty list. Inserts rely on this to keep values lined
// up with their columns.
TEST(DbTableText, SplitKeepsEmptyPieces) {
    EXPECT_EQ(splitList(QStringLiteral("a|b"), QStringLiteral("|")), QStringList({"a", "b"}));
    EXPECT_EQ(splitList(QStringLiteral("a|"), QStringLiteral("|")), QStringList({"a", ""}));
    EXPECT_EQ(splitList(QStringLiteral("||"), QStringLiteral("|")), QStringList({"", "", ""}));
    // A separator may be longer than one character and is then cut out as a whole, so no empty
    // piece appears between the two colons.
    EXPECT_EQ(splitList(QStringLiteral("a::b"), QStringLiteral("::")), QStringList({"a", "b"}));
    EXPECT_EQ(splitList(QString(), QStringLiteral("|")), QStringList({""}));
}

// Four names but three pieces: the first column, "#", is left for the database to fill. Quote and
// backslash reach the parameters unchanged, because values are bound and never written into the
// SQL text.
TEST(DbTableText, InsertBindsEveryValue) {
    const Statement s = buildInsert(QStringLiteral("log"), kNames, QStringLiteral("2026-01-01 00:00:00|it's|a\\b"),
                                    QStringLiteral("|"));
    EXPECT_EQ(s.sql, QStringLiteral("INSERT INTO `log` (`Дата и время`, `Событие`, `Узел`) VALUES (?, ?, ?);"));
    EXPECT_EQ(s.params, QStringList({"2026-01-01 00:00:00", "it's", "a\\b"}));
}

// One request object serves the whole table of cases, so the loop sets again each field that a
// case can change.
TEST(DbTableText, SelectForms) {
    SelectRequest r;
    r.table = QStringLiteral("log");
    r.columnNames = kNames;
    struct Case {
        // Traced for " a & b! ": cut at "&" and trimmed, it gives "a" and "b!". Both words must be
        // found, each in any of the three columns after "#", which makes 2 x 3 = 6 parameters. "!"
        // is the escape character, so it is doubled and "b!" is bound as "%b!!%". A selector such
        // as "[Узел]pump" narrows the search to one column; with nothing after the bracket there
        // is no condition.
        const char* search;
        // A range stands before the word conditions in the WHERE clause, so its two values must
        // also come first among the parameters.
        const char* start;
        const char* end;
        bool limited;
        // The server type decides where the limit is written: Firebird takes "FIRST 100" right
        // after SELECT, MySQL and MariaDB take "LIMIT 100" at the end.
        std::int32_t server;
        const char* sql;
        QStringList params;
    } cases[] = {
        {"", "", "", true, db::kServerMySql, "SELECT * FROM `log` ORDER BY `Дата и время` DESC LIMIT 100;", {}},
        {"", "", "", true, db::kServerFirebird, "SELECT FIRST 100 * FROM `log` ORDER BY `Дата и время` DESC;", {}},
        {"[Узел]pump", "", "", true, db::kServerMariaDb,
         "SELECT * FROM `log` WHERE ((`Узел` LIKE ? ESCAPE '!')) ORDER BY `Дата и время` DESC LIMIT 100;", {"%pump%"}},
        {"[Узел]", "", "", true, db::kServerMySql, "SELECT * FROM `log` ORDER BY `Дата и время` DESC LIMIT 100;", {}},
        {" a & b! ", "", "", true, db::kServerMySql,
         "SELECT * FROM `log` WHERE ((`Дата и время` LIKE ? ESCAPE '!') OR (`Событие` LIKE ? ESCAPE '!') OR (`Узел` LIKE ? "
         "ESCAPE '!')) AND ((`Дата и время` LIKE ? ESCAPE '!') OR (`Событие` LIKE ? ESCAPE '!') OR (`Узел` LIKE ? ESCAPE "
         "'!')) ORDER BY `Дата и время` DESC LIMIT 100;",
         {"%a%", "%a%", "%a%", "%b!!%", "%b!!%", "%b!!%"}},
        {"x", "2026-01-01 00:00:00", "2026-02-01 00:00:00", false, db::kServerMySql,
         "SELECT * FROM `log` WHERE (`Дата и время` BETWEEN ? AND ?) AND ((`Дата и время` LIKE ? ESCAPE '!') OR "
         "(`Событие` LIKE ? ESCAPE '!') OR (`Узел` LIKE ? ESCAPE '!')) ORDER BY `Дата и время` DESC;",
         {"2026-01-01 00:00:00", "2026-02-01 00:00:00", "%x%", "%x%", "%x%"}},
        // Equal ends give no range.
        {"", "2026-01-01 00:00:00", "2026-01-01 00:00:00", false, db::kServerMySql,
         "SELECT * FROM `log` ORDER BY `Дата и время` DESC;", {}},
        {"a]b", "", "", true, db::kServerMySql,
         "SELECT * FROM `log` WHERE ((`Дата и время` LIKE ? ESCAPE '!') OR (`Событие` LIKE ? ESCAPE '!') OR (`Узел` LIKE ? "
         "ESCAPE '!')) ORDER BY `Дата и время` DESC LIMIT 100;",
         {"%a]b%", "%a]b%", "%a]b%"}},
    };
    for (const Case& c : cases) {
        // The cases hold plain char literals with Cyrillic names in them, so they are read as
        // UTF-8 before they are used or compared.
        r.search = QString::fromUtf8(c.search);
        r.start = QString::fromUtf8(c.start);
        r.end = QString::fromUtf8(c.end);
        r.limited = c.limited;
        r.serverType = c.server;
        const Statement s = buildSelect(r);
        EXPECT_EQ(s.sql, QString::fromUtf8(c.sql)) << c.search;
        EXPECT_EQ(s.params, c.params) << c.search;
    }
    // Without a time column: ordered by the first primary key; a range compares every column.
    r.columnNames = QStringList{QStringLiteral("#"), QStringLiteral("v")};
    // The request still holds the last case's search, "a]b", which would add word conditions to
    // the expected text.
    r.search.clear();
    // Two different texts are enough to make a range; they need not look like dates.
    r.start = QStringLiteral("1");
    r.end = QStringLiteral("2");
    r.limited = true;
    r.serverType = db::kServerMySql;
    // With no time column among the names, the sort order falls back to this key.
    r.primaryKey = QStringLiteral("#");
    // Unlike a word search, this range does include "#": two columns with two ends each make four
    // "?" marks.
    const Statement s = buildSelect(r);
    EXPECT_EQ(s.sql, QStringLiteral("SELECT * FROM `log` WHERE ((`#` BETWEEN ? AND ?) OR (`v` BETWEEN ? AND ?)) ORDER BY "
                                    "`#` DESC LIMIT 100;"));
}

TEST(DbTableText, RowAndColumnTexts) {
    // Empty cells at the end leave no trace: the joined text "7|a||" loses its trailing
    // separators.
    EXPECT_EQ(rowText({"7", "a", "", ""}, QStringLiteral("|")), QStringLiteral("7|a"));
    // The trimming works on the joined text, so a separator that belongs to the last cell itself
    // goes as well.
    EXPECT_EQ(rowText({"7", "a|"}, QStringLiteral("|")), QStringLiteral("7|a"));
    // The rows come newest first. The call takes the first two, c and b, and writes them the other
    // way round, oldest first, with a separator after each value.
    const Rows rows{{"3", "c"}, {"2", "b"}, {"1", "a"}};
    EXPECT_EQ(columnValuesText(rows, 1, 2, QStringLiteral(";")), QStringLiteral("b;c;"));
    // A count beyond the number of rows takes what is there.
    EXPECT_EQ(columnValuesText(rows, 1, 100, QStringLiteral(";")), QStringLiteral("a;b;c;"));
    // The record number in the first cell is left out, and here the last value gets its separator
    // too, unlike in rowText.
    EXPECT_EQ(selectedRowText({"7", "x", "y"}, QStringLiteral("|")), QStringLiteral("x|y|"));
    EXPECT_EQ(rowNumber({"7", "x"}), 7.0);
    // The number is read from the start of the first cell: leading blanks are skipped and reading
    // stops at the first character that does not fit. A cell without a number gives 0.
    EXPECT_EQ(rowNumber({"  12.5abc"}), 12.5);
    EXPECT_EQ(rowNumber({"abc"}), 0.0);
}

TEST(DbTableText, KeywordColours) {
    // Index 0 is a warning list, 3 and 4 are error lists. Colours keep red in the lowest byte: 255
    // is red, 65535 = 255 + 255 * 256 is red plus green, thus yellow, and -1 means that no keyword
    // was found.
    KeywordSet k;
    k.lists[0] = QStringList{QStringLiteral("warn")};   // WarningKey1
    k.lists[3] = QStringList{QStringLiteral("fail")};   // ErrorKey1
    // A warning in an earlier cell wins over an error further right, and the other way round.
    EXPECT_EQ(rowColor({"1", "warn", "fail"}, k), 65535);
    // The same two words in swapped cells: the cells are gone through from left to right and the
    // first hit decides, not the graver list.
    EXPECT_EQ(rowColor({"1", "fail", "warn"}, k), 255);
    EXPECT_EQ(rowColor({"1", "ok"}, k), -1);
    // The record number is not looked at.
    EXPECT_EQ(rowColor({"fail", "ok"}, k), -1);
    EXPECT_EQ(rowColor({"fail"}, k), -1);
    // An empty keyword (a text ending in ";") colours nothing.
    k.lists[4] = splitList(QStringLiteral("boom;"), QStringLiteral(";"));
    // The split of "boom;" leaves an empty second piece. Every text contains the empty one, so it
    // has to be passed over or each row would turn red.
    EXPECT_EQ(rowColor({"1", "ok"}, k), -1);
    EXPECT_EQ(rowColor({"1", "boom"}, k), 255);
    // Rows without a keyword colour alternate by row index between white and a light grey.
    EXPECT_EQ(plainRowColor(0), 0xFFFFFF);
    EXPECT_EQ(plainRowColor(1), 0xF8F8F8);
}

TEST(DbTableText, ShownColumnsByName) {
    // The hidden names stand at positions 1 and 3, so the expected 0 and 2 come out only when
    // columns are matched by name. With the last argument true the list of hidden names is
    // ignored.
    const QStringList names{QStringLiteral("a"), QStringLiteral("#"), QStringLiteral("b"), QStringLiteral("id")};
    EXPECT_EQ(shownColumns(names, {QStringLiteral("#"), QStringLiteral("id")}, false), (std::vector<int>{0, 2}));
    EXPECT_EQ(shownColumns(names, {QStringLiteral("#")}, true), (std::vector<int>{0, 1, 2, 3}));
}

// The first argument is the start, the second the end, and the result is the later of the two as a
// whole date.
TEST(DbTableText, EndDateIsNeverBeforeTheStart) {
    EXPECT_EQ(raiseEndDate(QDate(2026, 5, 31), QDate(2025, 3, 10)), QDate(2026, 5, 31));
    EXPECT_EQ(raiseEndDate(QDate(2026, 1, 31), QDate(2026, 1, 30)), QDate(2026, 1, 31));
    EXPECT_EQ(raiseEndDate(QDate(2026, 1, 31), QDate(2026, 2, 1)), QDate(2026, 2, 1));
    // The field-by-field raise would make 2026-02-31 here.
    EXPECT_TRUE(raiseEndDate(QDate(2026, 1, 31), QDate(2025, 2, 3)).isValid());
    // Single digits are padded to two. This is the same form in which start and end go into a
    // SelectRequest.
    EXPECT_EQ(rangeText(QDate(2026, 2, 3), QTime(4, 5, 6)), QStringLiteral("2026-02-03 04:05:06"));
}

TEST(DbTableText, TimeStamps) {
    // The expected value is computed from the same local fields, so the check does not depend on
    // the machine's time zone. The fraction of a second is dropped.
    EXPECT_EQ(timestampSeconds(QStringLiteral("2026-03-04 05:06:07.123")), unixFromLocalFields(2026, 3, 4, 5, 6, 7));
    EXPECT_EQ(timestampSeconds(QStringLiteral("2026-03-04 05:06:07")), unixFromLocalFields(2026, 3, 4, 5, 6, 7));
    EXPECT_EQ(timestampSeconds(QStringLiteral("pump on")), -1);
    // The shape is right but there is no month 13, so the text counts as no time stamp.
    EXPECT_EQ(timestampSeconds(QStringLiteral("2026-13-04 05:06:07")), -1);
    EXPECT_EQ(timestampSeconds(QString()), -1);
}

TEST(DbTableText, HtmlReport) {
    ReportInput in;
    in.columnNames = QStringList{QStringLiteral("#"), QStringLiteral("Имя"), QStringLiteral("Текст")};
    // The first row carries the characters that HTML gives a meaning to, which must come out as
    // entities.
    in.rows = {{"1", "<b>", "a & \"b\""}, {"2", "x", "y"}};
    in.shown = {1, 2};
    // One entry per row. 255 has red in its low byte while HTML writes red first, so it becomes
    // #FF0000. -1 becomes plain white, also in the second row, where plainRowColor would give
    // grey.
    in.colors = {255, -1};
    // The moment is passed in and not read from the clock, so the report's date line can be
    // compared exactly.
    in.made = QDateTime(QDate(2026, 12, 28), QTime(1, 2, 3));
    const QString html = htmlReport(in);
    EXPECT_TRUE(html.startsWith(QStringLiteral(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head><body>\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Дата и время составления отчета - 28.12.2026 01:02:03</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr bgcolor=#AAAAAA>\n<td>Имя</td>\n<td>Текст</td>\n</tr>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr bgcolor=#FF0000>\n<td>&lt;b&gt;</td>\n<td>a &amp; &quot;b&quot;</td>\n</tr>\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr bgcolor=#FFFFFF>\n<td>x</td>\n<td>y</td>\n</tr>\n")));
    // Column 0 is not among the shown ones, so the record number of the first row must not turn up
    // in a cell.
    EXPECT_FALSE(html.contains(QStringLiteral("<td>1</td>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</table></body></html>")));
}

// ---- the statements on real databases -------------------------------------------------------------

namespace {

// Each text holds characters that mean something in an SQL literal, a quoted name or a LIKE
// pattern, or that lie outside ASCII. The position counts: roundTrip dates entry i to day i + 1 of
// January. None may contain "|", the separator used for the insert.
const QStringList kHostile{
    QStringLiteral("it's"), QStringLiteral("back\\slash"), QStringLiteral("\\'"), QStringLiteral("'); DROP TABLE t; --"),
    QStringLiteral("`x`"), QStringLiteral("\"q\""), QStringLiteral("%_!"), QStringLiteral("Юникод ✓")};

// Writes rows with hostile texts, then reads and searches them back.
void roundTrip(db::CDbConnection& c, const QString& table, const QString& create) {
    // An ASSERT leaves this helper only, not the test that called it. The CREATE text comes from
    // the caller because the two databases need different column types.
    ASSERT_TRUE(c.Execute(create)) << c.LastError().toStdString();
    // These names must match the ones spelled out in the callers' CREATE texts.
    const QStringList names{QStringLiteral("#"), timeColumnName(), QStringLiteral("Текст")};
    // A statement not made for a refused name is turned down with a reason; the connection stays.
    EXPECT_FALSE(c.Execute(buildInsert(QString(), names, QStringLiteral("a|b"), QStringLiteral("|")).sql));
    EXPECT_FALSE(c.LastError().isEmpty());
    EXPECT_TRUE(c.IsConnected());
    for (int i = 0; i < kHostile.size(); ++i) {
        // The hostile text goes in with the last arg call, so nothing inside it is taken for a
        // place marker again.
        const QString text = QStringLiteral("2026-01-%1 10:00:00|%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(kHostile[i]);
        const Statement ins = buildInsert(table, names, text, QStringLiteral("|"));
        ASSERT_TRUE(c.Execute(ins.sql, bound(ins))) << c.LastError().toStdString();
    }
    SelectRequest r;
    r.table = table;
    r.columnNames = names;
    Statement s = buildSelect(r);
    QStringList cols;
    QList<QStringList> rows;
    ASSERT_TRUE(c.QueryTexts(s.sql, bound(s), &cols, &rows)) << c.LastError().toStdString();
    // The indexed reads below need this count. Entry 7 has the latest date, so it must come back
    // as row 0.
    ASSERT_EQ(rows.size(), kHostile.size());
    // Newest first; every text exactly as written.
    for (int i = 0; i < kHostile.size(); ++i) EXPECT_EQ(rows[i][2], kHostile[kHostile.size() - 1 - i]);
    struct Find {
        // The backslash search needs the ESCAPE '!' clause: without it MariaDB takes a backslash
        // in a LIKE pattern as the escape character.
        QString search;
        QStringList texts;
    } finds[] = {
        {QStringLiteral("[Текст]back\\slash"), {QStringLiteral("back\\slash")}},
        {QStringLiteral("[Текст]'"), {QStringLiteral("\\'"), QStringLiteral("it's"), QStringLiteral("'); DROP TABLE t; --")}},
        {QStringLiteral("[Текст]!"), {QStringLiteral("%_!")}},
        {QStringLiteral("DROP & TABLE"), {QStringLiteral("'); DROP TABLE t; --")}},
        {QStringLiteral("[Текст]Юникод"), {QStringLiteral("Юникод ✓")}},
    };
    for (const Find& f : finds) {
        r.search = f.search;
        s = buildSelect(r);
        ASSERT_TRUE(c.QueryTexts(s.sql, bound(s), &cols, &rows)) << f.search.toStdString() << c.LastError().toStdString();
        QStringList got;
        for (const QStringList& row : rows) got << row[2];
        // Results come in date order and the table above lists its texts in another, so both sides
        // are sorted before they are compared.
        got.sort();
        QStringList want = f.texts;
        want.sort();
        EXPECT_EQ(got, want) << f.search.toStdString();
    }
    // A time range: the 2nd to the 4th of January.
    r.search.clear();
    r.start = QStringLiteral("2026-01-02 00:00:00");
    r.end = QStringLiteral("2026-01-04 23:59:59");
    r.limited = false;
    s = buildSelect(r);
    ASSERT_TRUE(c.QueryTexts(s.sql, bound(s), &cols, &rows)) << c.LastError().toStdString();
    ASSERT_EQ(rows.size(), 3);
    // Newest first, so row 0 is the 4th of January, entry 3, and row 2 is the 2nd, entry 1.
    EXPECT_EQ(rows[0][2], kHostile[3]);
    EXPECT_EQ(rows[2][2], kHostile[1]);
    // The limit.
    r.start.clear();
    r.end.clear();
    r.limited = true;
    // Takes the place of the usual 100; the ends cleared above leave no range, so all eight rows
    // would match.
    r.limit = 2;
    s = buildSelect(r);
    ASSERT_TRUE(c.QueryTexts(s.sql, bound(s), &cols, &rows));
    EXPECT_EQ(rows.size(), 2);
    const Statement count = buildRowCount(table);
    bool ok = false;
    // The flag tells a count that was really read from a query that failed.
    EXPECT_EQ(c.QueryValue(count.sql, {}, &ok).toInt(), kHostile.size());
    EXPECT_TRUE(ok);
    // The condition 1 = 0 matches no row, yet the result still brings the column names.
    ASSERT_TRUE(c.QueryTexts(buildColumnProbe(table).sql, {}, &cols, &rows));
    EXPECT_EQ(cols, names);   // the connection ends a name at its first NUL
    EXPECT_TRUE(rows.isEmpty());
}

} // namespace

TEST(DbTableSql, SqliteRoundTrip) {
    ASSERT_TRUE(dbtest::odbcEnvironment().ok) << dbtest::odbcEnvironment().error.toStdString();
    const dbtest::SqliteDsn dsn = dbtest::makeSqliteDsn();
    // The SQLite driver stands in for the MySQL type, so the MySQL form of the statements runs
    // without a server. SQLite also understands backtick quoting and LIMIT.
    ASSERT_TRUE(db::setDriverNameForType(db::kServerMySql, QString::fromLatin1(dbtest::kSqliteDriver)));
    db::CDbConnection c;
    ASSERT_TRUE(c.Connect(QString(), dsn.dsn, dsn.databasePath, QStringLiteral("u"), QString(), db::kServerMySql))
        << c.LastError().toStdString();
    // The table's own name contains backticks. The builders must double them exactly as the
    // handwritten CREATE does, or the table is not found.
    roundTrip(c, QStringLiteral("журнал `1`"),
              QStringLiteral("CREATE TABLE `журнал ``1``` (`#` INTEGER PRIMARY KEY AUTOINCREMENT, `Дата и время` TEXT, "
                             "`Текст` TEXT)"));
    // The name set above is not tied to the connection, so it is replaced here and does not stay
    // for later tests.
    db::setDriverNameForType(db::kServerMySql, QString());
}

TEST(DbTableSql, MariaDbRoundTrip) {
    KUV_REQUIRE_MARIADB();
    dbtest::MariaDbServer& server = dbtest::MariaDbServer::instance();
    const QString dsn = server.makeDsn();
    db::CDbConnection c;
    ASSERT_TRUE(c.Connect(server.host(), dsn, server.database(), server.user(), server.password(), db::kServerMariaDb))
        << c.LastError().toStdString();
    // The time column is a real DATETIME here, so the range is compared as time and not as text.
    // utf8mb4 lets the column hold the Cyrillic letters and the check mark whatever the server's
    // default is.
    roundTrip(c, QStringLiteral("журнал `1`"),
              QStringLiteral("CREATE TABLE `журнал ``1``` (`#` INT AUTO_INCREMENT PRIMARY KEY, `Дата и время` DATETIME, "
                             "`Текст` VARCHAR(200)) CHARACTER SET utf8mb4"));
    // With NO_BACKSLASH_ESCAPES the bound values are the same.
    ASSERT_TRUE(c.Execute(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')")));
    // The mode changes how the server reads a backslash inside a quoted literal. A bound value
    // must arrive with its backslash and quote in either mode.
    const Statement ins = buildInsert(QStringLiteral("журнал `1`"), {"#", timeColumnName(), "Текст"},
                                      QStringLiteral("2026-02-01 00:00:00|a\\'b"), QStringLiteral("|"));
    ASSERT_TRUE(c.Execute(ins.sql, bound(ins))) << c.LastError().toStdString();
    bool ok = false;
    // The key was given by the database, so the row just written is found by the largest one.
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT `Текст` FROM `журнал ``1``` WHERE `#` = (SELECT MAX(`#`) FROM `журнал ``1```)"), {}, &ok)
                  .toString(),
              QStringLiteral("a\\'b"));
}
