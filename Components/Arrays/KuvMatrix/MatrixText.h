#pragma once
// The matrix as text: rows are lines (LF, a CR before it is not part of the row),
// cells are separated by tabs; empty lines and empty cells are skipped when it is
// read. The row count is the number of non-empty lines, the column count the
// number of cells of the first one.
#include <QString>

#include <functional>
#include <vector>

namespace kuv::matrix {

struct MatrixText {
    std::vector<std::vector<QString>> rows;   // the non-empty cells of every non-empty line

    static MatrixText parse(const QString& text);
    std::int32_t rowCount() const { return std::int32_t(rows.size()); }
    std::int32_t colCount() const { return rows.empty() ? 0 : std::int32_t(rows.front().size()); }
};

// A cell's value: the leading decimal number of its text (0 when none).
float cellValue(const QString& cell);

// The text of cols x rows cells, cell(row, col) from 0: tab-separated, every row
// ended by a line feed.
QString writeMatrix(std::int32_t cols, std::int32_t rows,
                    const std::function<QString(std::int32_t row, std::int32_t col)>& cell);

} // namespace kuv::matrix
