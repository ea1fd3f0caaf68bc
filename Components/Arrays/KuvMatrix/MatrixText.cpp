/*
 * Splits matrix text into rows of cell texts, converts a cell to a number on request, and builds
 * such text from a cell callback.
 */
#include "MatrixText.h"

#include <kuv/numbers.h>

#include <QList>
#include <QStringView>

namespace kuv::matrix {

MatrixText MatrixText::parse(const QString& text) {
    MatrixText m;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty()) continue;
        std::vector<QString> cells;
        // Skipping an empty cell moves the later ones left: "1\t\t3" has two cells, and 3 is in
        // column 1. A line of tabs alone still counts as a row, with no cells.
        for (QStringView cell : line.split(u'\t'))
            if (!cell.isEmpty()) cells.push_back(cell.toString());
        m.rows.push_back(std::move(cells));
    }
    return m;
}

float cellValue(const QString& cell) { return float(cAtof(cell)); }

QString writeMatrix(std::int32_t cols, std::int32_t rows,
                    const std::function<QString(std::int32_t row, std::int32_t col)>& cell) {
    QString out;
    for (std::int32_t j = 0; j < rows; ++j) {
        for (std::int32_t k = 0; k < cols; ++k) {
            if (k) out += u'\t';
            out += cell(j, k);
        }
        out += u'\n';
    }
    return out;
}

} // namespace kuv::matrix
