#pragma once
// The table of a determinate array: rows of (x, y), kept as text, one row per
// line, x and y separated by a tab.
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::detarray {

struct TableRow {
    float x = 0, y = 0;
    bool operator==(const TableRow&) const = default;
};

// Every non-empty line is a row: the leading number of its first field is x, of
// its second y (0 for what does not read or is missing). At most 500000 rows.
std::vector<TableRow> parseTableArray(const QString& text);
// The first count rows, "%f\t%f\n" each (rows beyond the table are (0, 0)).
QString formatTableArray(const std::vector<TableRow>& rows, std::int32_t count);

} // namespace kuv::detarray
