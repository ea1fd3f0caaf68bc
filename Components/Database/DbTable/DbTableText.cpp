/*
 * Builds the SQL statements of a database table view and turns its rows into text, numbers,
 * colours and an HTML report. The statement builders quote names through one helper and put values
 * into a parameter list whose order must match the question marks in the SQL. If a name is
 * refused, the whole statement is given up and an empty one is returned. The other functions work
 * on rows already read and are independent of the connection; most of them accept rows shorter
 * than the column list.
 */
#include "DbTableText.h"

#include <DbConnection.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>

#include <algorithm>

namespace kuv::dbtable {

namespace {

// Names quoted as the connection quotes them; a refused one (empty, or with a
// NUL) is remembered, and the statement holding it is not made.
struct Names {
    // Stays set once a name has been refused, so a builder needs one check, made after the last
    // name has been quoted.
    bool refused = false;
    QString operator()(const QString& name) {
        QString q = db::quoteIdentifier(name);
        refused = refused || q.isEmpty();
        return q;
    }
};

// LIKE patterns escape with "!" (a backslash means different things to different servers).
QString likePattern(const QString& token) {
    QString t = token;
    // The escape character itself is doubled, or it would escape whatever follows it: the token
    // "a!b" becomes "%a!!b%".
    t.replace(QLatin1Char('!'), QStringLiteral("!!"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QString trimSpaces(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' ')) ++b;
    while (e > b && s[e - 1] == QLatin1Char(' ')) --e;
    return s.mid(b, e - b);
}

// The delimiter acts as a set of characters here, not as a whole string. A row "a", "", "" joined
// with ";" gives "a;;;" and is cut back to "a", so empty cells at the end vanish as well.
QString chopDelimiterChars(QString s, const QString& delimiter) {
    while (!s.isEmpty() && !delimiter.isEmpty() && delimiter.contains(s.back())) s.chop(1);
    return s;
}

} // namespace

const QString& timeColumnName() {
    static const QString name = QStringLiteral("Дата и время");
    return name;
}

QStringList splitList(const QString& text, const QString& separator) {
    QStringList out;
    if (separator.isEmpty()) return {text};
    qsizetype from = 0;
    // With ";" the text "a;;b;" gives "a", "", "b" and "". Moving past the whole separator also
    // guarantees that the loop advances.
    for (qsizetype at = text.indexOf(separator, from); at >= 0; at = text.indexOf(separator, from)) {
        out << text.mid(from, at - from);
        from = at + separator.size();
    }
    out << text.mid(from);
    return out;
}

Statement buildInsert(const QString& table, const QStringList& columnNames, const QString& text,
                      const QString& delimiter) {
    Statement s;
    Names quoteIdentifier;
    QStringList columns;
    for (qsizetype i = 1; i < columnNames.size(); ++i) columns << quoteIdentifier(columnNames[i]);
    s.params = splitList(text, delimiter);
    QStringList marks;
    // The number of question marks follows the pieces of the text, not the columns, so each
    // parameter has its own mark.
    for (qsizetype i = 0; i < s.params.size(); ++i) marks << QStringLiteral("?");
    // The three texts go in through one arg call, which replaces all places in one pass. With
    // chained calls a "%2" inside a table name would be taken for a place to fill.
    s.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                .arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (quoteIdentifier.refused) return {};
    return s;
}

// Conditions are collected as groups: alternatives inside a group are joined with OR, the groups
// with AND. Parameters are added together with their group, the time range first and then token by
// token and column by column, so changing the order of the groups means changing the order of the
// parameters too.
Statement buildSelect(const SelectRequest& r) {
    Statement s;
    Names quoteIdentifier;
    // The names come from the result shown so far. Before the first read there are none, so that
    // statement has neither a time condition nor default search columns.
    const bool hasTime = r.columnNames.contains(timeColumnName());
    // Column selectors "[name]".
    QString search = r.search;
    QStringList searchColumns;
    // Each selector is cut out of the text and the search starts again from the beginning:
    // "[name]ab&cd" leaves the column name and the tokens ab and cd. A bracket that is not closed
    // ends the loop and stays part of the search text.
    for (;;) {
        const qsizetype open = search.indexOf(QLatin1Char('['));
        if (open < 0) break;
        const qsizetype close = search.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) break;
        searchColumns << search.mid(open + 1, close - open - 1);
        search.remove(open, close - open + 1);
    }
    // Without selectors every column but the first is searched.
    if (searchColumns.isEmpty()) searchColumns = r.columnNames.mid(1);
    QStringList tokens;
    for (const QString& piece : search.split(QLatin1Char('&')))
        if (!piece.isEmpty()) tokens << trimSpaces(piece);

    // Equal ends count as no range, just as a missing end does.
    const bool timeRange = !r.start.isEmpty() && !r.end.isEmpty() && r.start != r.end;
    const bool searching = !tokens.isEmpty() && !searchColumns.isEmpty();

    s.sql = QStringLiteral("SELECT ");
    // Firebird takes the row limit straight after SELECT, while the other servers get it as LIMIT
    // after the ordering, so the two places exclude each other.
    if (r.limited && r.serverType == db::kServerFirebird) s.sql += QStringLiteral("FIRST %1 ").arg(r.limit);
    s.sql += QStringLiteral("* FROM ") + quoteIdentifier(r.table);

    QStringList groups;
    if (timeRange) {
        if (hasTime) {
            groups << quoteIdentifier(timeColumnName()) + QStringLiteral(" BETWEEN ? AND ?");
            s.params << r.start << r.end;
        } else if (!r.columnNames.isEmpty()) {
            // Without the time column a row passes when any of its columns lies in the range,
            // which needs the two bounds once per column: three columns add six parameters.
            QStringList any;
            for (const QString& c : r.columnNames) {
                any << QLatin1Char('(') + quoteIdentifier(c) + QStringLiteral(" BETWEEN ? AND ?)");
                s.params << r.start << r.end;
            }
            groups << any.join(QStringLiteral(" OR "));
        }
    }
    if (searching) {
        // Every token has to be found, but each may be found in a different column. Two tokens
        // over three columns make two groups and six parameters.
        for (const QString& token : tokens) {
            QStringList any;
            for (const QString& c : searchColumns) {
                any << QLatin1Char('(') + quoteIdentifier(c) + QStringLiteral(" LIKE ? ESCAPE '!')");
                s.params << likePattern(token);
            }
            groups << any.join(QStringLiteral(" OR "));
        }
    }
    if (!groups.isEmpty()) s.sql += QStringLiteral(" WHERE (") + groups.join(QStringLiteral(") AND (")) + QLatin1Char(')');
    if (hasTime) s.sql += QStringLiteral(" ORDER BY ") + quoteIdentifier(timeColumnName()) + QStringLiteral(" DESC");
    else if (!r.primaryKey.isEmpty()) s.sql += QStringLiteral(" ORDER BY ") + quoteIdentifier(r.primaryKey) + QStringLiteral(" DESC");
    if (r.limited && r.serverType != db::kServerFirebird) s.sql += QStringLiteral(" LIMIT %1").arg(r.limit);
    s.sql += QLatin1Char(';');
    if (quoteIdentifier.refused) return {};
    return s;
}

Statement buildColumnProbe(const QString& table) {
    const QString t = db::quoteIdentifier(table);
    if (t.isEmpty()) return {};
    return {QStringLiteral("SELECT * FROM %1 WHERE 1 = 0;").arg(t), {}};
}

Statement buildRowCount(const QString& table) {
    const QString t = db::quoteIdentifier(table);
    if (t.isEmpty()) return {};
    return {QStringLiteral("SELECT COUNT(*) FROM %1;").arg(t), {}};
}

QString rowText(const Row& row, const QString& delimiter) {
    QString s;
    for (const QString& c : row) s += c + delimiter;
    return chopDelimiterChars(s, delimiter);
}

QString columnValuesText(const Rows& rows, int column, std::uint32_t limit, const QString& delimiter) {
    QString s;
    if (column < 0) return s;
    const std::size_t n = std::min<std::size_t>(limit, rows.size());
    // Counting down with i-- > 0 keeps the unsigned index from wrapping below zero. With a limit
    // of 3 the rows 1, 2, 3, 4 come out as 3, 2, 1; a row too short for the column gives an empty
    // cell, so the positions still match the rows.
    for (std::size_t i = n; i-- > 0;) s += (column < rows[i].size() ? rows[i][column] : QString()) + delimiter;
    return s;
}

QString selectedRowText(const Row& row, const QString& delimiter) {
    QString s;
    for (qsizetype i = 1; i < row.size(); ++i) s += row[i] + delimiter;
    return s;
}

double rowNumber(const Row& row) {
    if (row.isEmpty()) return 0;
    const QString cell = row.front();
    qsizetype b = 0;
    while (b < cell.size() && cell[b].isSpace()) ++b;
    // The longest beginning that reads as a number.
    for (qsizetype e = cell.size(); e > b; --e) {
        const QString part = cell.mid(b, e - b);
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (ok && !part.endsWith(QLatin1Char(' '))) return v;
    }
    return 0;
}

// The first match wins, with cells before lists: a word of list 0 in the second cell beats a word
// of list 3 in the third. Within one cell the lower list number decides.
std::int32_t rowColor(const Row& row, const KeywordSet& keys) {
    if (row.size() < 2) return -1;
    for (qsizetype c = 1; c < row.size(); ++c)
        for (int k = 0; k < 6; ++k)
            for (const QString& word : keys.lists[k])
                if (!word.isEmpty() && row[c].contains(word, Qt::CaseSensitive)) return keys.colors[k];
    return -1;
}

std::vector<int> shownColumns(const QStringList& columnNames, const QStringList& primaryKeys, bool showKeys) {
    std::vector<int> out;
    for (qsizetype i = 0; i < columnNames.size(); ++i)
        if (showKeys || !primaryKeys.contains(columnNames[i])) out.push_back(int(i));
    return out;
}

QDate raiseEndDate(const QDate& start, const QDate& end) { return end < start ? start : end; }

QString rangeText(const QDate& d, const QTime& t) {
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

std::int64_t timestampSeconds(const QString& cell) {
    // Reads n digits at a fixed position. It only ever clears ok, so the six calls can share the
    // flag and be checked once at the end. The characters between the fields and after the seconds
    // are not looked at.
    auto part = [&](int from, int n, bool* ok) {
        const QString p = cell.mid(from, n);
        bool good = p.size() == n;
        for (const QChar ch : p) good = good && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        if (!good) *ok = false;
        return good ? p.toInt() : 0;
    };
    bool ok = true;
    const int y = part(0, 4, &ok), mo = part(5, 2, &ok), d = part(8, 2, &ok);
    const int h = part(11, 2, &ok), mi = part(14, 2, &ok), s = part(17, 2, &ok);
    if (!ok || !QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s)) return -1;
    bool converted = false;
    const std::int64_t t = unixFromLocalFields(y, mo, d, h, mi, s, &converted);
    return converted ? t : -1;
}

QString htmlEscape(const QString& text) {
    QString s;
    s.reserve(text.size());
    // One pass over the source characters keeps the "&" of an entity just written from being
    // escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': s += QStringLiteral("&amp;"); break;
        case '<': s += QStringLiteral("&lt;"); break;
        case '>': s += QStringLiteral("&gt;"); break;
        case '"': s += QStringLiteral("&quot;"); break;
        default: s += c;
        }
    }
    return s;
}

QString htmlReport(const ReportInput& in) {
    QString s = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head><body>\n");
    // The time line stands before the table (where a browser shows it), so every renderer shows it.
    s += QStringLiteral("<p>Дата и время составления отчета - ") + in.made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
         QStringLiteral("</p>\n");
    s += QStringLiteral("<table border=\"1\" cellpadding=\"5\" style=\"border-collapse: collapse; border: 1px solid black;\">");
    s += QStringLiteral("<tr bgcolor=#AAAAAA>\n");
    for (const int c : in.shown)
        if (c < in.columnNames.size()) s += QStringLiteral("<td>") + htmlEscape(in.columnNames[c]) + QStringLiteral("</td>\n");
    s += QStringLiteral("</tr>");
    for (std::size_t r = 0; r < in.rows.size(); ++r) {
        // A row without an entry in colors is treated like -1 and gets a white background.
        const std::int32_t color = r < in.colors.size() ? in.colors[r] : -1;
        const std::uint32_t rgb = color == -1 ? 0xFFFFFFu : std::uint32_t(color);
        // A COLORREF holds red in its lowest byte while HTML wants red first, so the bytes are
        // written from the lowest up: 65535 becomes FFFF00 and 255 becomes FF0000.
        const QString hex = QStringLiteral("%1%2%3")
                                .arg(rgb & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((rgb >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((rgb >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                .toUpper();
        s += QStringLiteral("<tr bgcolor=#") + hex + QStringLiteral(">\n");
        // Cells use the same positions as the headers; a position beyond a short row writes no
        // cell at all.
        for (const int c : in.shown)
            if (c < in.rows[r].size()) s += QStringLiteral("<td>") + htmlEscape(in.rows[r][c]) + QStringLiteral("</td>\n");
        s += QStringLiteral("</tr>\n");
    }
    s += QStringLiteral("</table></body></html>");
    return s;
}

} // namespace kuv::dbtable
