#pragma once
// The texts of the database table component. Statements carry every value from
// outside as a bound parameter ("?"), and every table and column name between
// backquotes (a backquote inside doubled, by db::quoteIdentifier); nothing from
// outside is ever spliced into the SQL text.
#include <DbConnection.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kuv::dbtable {

using Row = QStringList;
using Rows = std::vector<Row>;

// Server types are the connection's (db::ServerType, db::serverTypeText).

// A statement and its parameters in order. Names are quoted as the connection
// quotes them; a name it refuses (empty, or with a NUL) gives no statement
// (an empty one, which the connection turns down with an error).
struct Statement {
    QString sql;
    QStringList params;
    bool operator==(const Statement&) const = default;
};

// The pieces of a text between separators; empty pieces stay and the piece after
// the last separator is always there. An empty separator gives the whole text.
QStringList splitList(const QString& text, const QString& separator);

// The time column the component knows by name.
const QString& timeColumnName();

// INSERT INTO `table` (`c2`, `c3`...) VALUES (?, ?...) with the pieces of the text
// split at the delimiter; the columns from the second one on (the first is the
// record number the database gives).
Statement buildInsert(const QString& table, const QStringList& columnNames, const QString& text,
                      const QString& delimiter);

struct SelectRequest {
    QString table;
    QStringList columnNames;       // of the shown result (empty before the first read)
    QString search;                // "[column]" selectors, then "&"-separated tokens
    QString start, end;            // the time range ("YYYY-MM-DD hh:mm:ss"), both or none
    bool limited = true;
    std::uint32_t limit = 100;
    std::int32_t serverType = db::kServerMySql;
    QString primaryKey;            // the first primary key ("#"), the order without a time column
};
Statement buildSelect(const SelectRequest& r);

// SELECT * FROM `table` WHERE 1 = 0: the column names without rows.
Statement buildColumnProbe(const QString& table);
// SELECT COUNT(*) FROM `table`
Statement buildRowCount(const QString& table);

// Every cell followed by the delimiter, then every trailing character that occurs in the delimiter removed.
QString rowText(const Row& row, const QString& delimiter);
// The cells of one column of the first min(limit, rows) rows from the last of them
// to the first, each followed by the delimiter.
QString columnValuesText(const Rows& rows, int column, std::uint32_t limit, const QString& delimiter);
// The cells of the selected row from the second one on, each followed by the delimiter.
QString selectedRowText(const Row& row, const QString& delimiter);
// The first cell read as a number (leading blanks skipped, the longest numeric beginning); 0 when none.
double rowNumber(const Row& row);

// Keyword colouring: the lists in the order WarningKey1-3, ErrorKey1-3, each
// with its colour (a COLORREF). Empty keywords never match.
struct KeywordSet {
    QStringList lists[6];
    std::int32_t colors[6] = {65535, 65535, 65535, 255, 255, 255};
};
// The colour of a row (-1 none): each cell from the second one on is tested
// against all six lists before the next cell.
std::int32_t rowColor(const Row& row, const KeywordSet& keys);
// The alternating colour of an item without a keyword.
inline std::int32_t plainRowColor(int item) { return item % 2 ? 0xF8F8F8 : 0xFFFFFF; }

// The positions in the result of the columns shown: every column not named in
// the primary keys, or all with showKeys. Headers and cells both go through it.
std::vector<int> shownColumns(const QStringList& columnNames, const QStringList& primaryKeys, bool showKeys);

// The end of a time range is never before its start: an earlier end date becomes the start date.
QDate raiseEndDate(const QDate& start, const QDate& end);
// "YYYY-MM-DD hh:mm:ss".
QString rangeText(const QDate& d, const QTime& t);

// A cell "YYYY-MM-DD hh:mm:ss[.mmm]" as a local time in seconds since 1970; -1 when it is no time.
std::int64_t timestampSeconds(const QString& cell);

// The printed report (HTML, declared UTF-8) of the shown columns and rows.
struct ReportInput {
    QStringList columnNames;
    Rows rows;
    std::vector<int> shown;
    std::vector<std::int32_t> colors;   // per row, -1 none
    QDateTime made;
};
QString htmlReport(const ReportInput& in);
QString htmlEscape(const QString& text);

} // namespace kuv::dbtable
