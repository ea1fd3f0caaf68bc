/*
 * Turns the determinate array's table text into rows of numbers and back, so the text can be
 * stored while the block works on the parsed rows.
 */
#include "DetTable.h"

#include <kuv/numbers.h>
#include <kuv/protocol.h>

#include <QList>
#include <QStringView>

namespace kuv::detarray {

std::vector<TableRow> parseTableArray(const QString& text) {
    std::vector<TableRow> rows;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty()) continue;
        if (rows.size() == std::size_t(KUV_MAX_ARRAY)) break;
        const QList<QStringView> fields = line.split(u'\t');
        TableRow r;
        // A line that begins with a tab has an empty first field: "\t5" gives (0, 5).
        r.x = float(cAtof(fields[0].toString()));
        if (fields.size() > 1) r.y = float(cAtof(fields[1].toString()));
        rows.push_back(r);
    }
    return rows;
}

QString formatTableArray(const std::vector<TableRow>& rows, std::int32_t count) {
    QString out;
    for (std::int32_t i = 0; i < count; ++i) {
        const TableRow r = std::size_t(i) < rows.size() ? rows[std::size_t(i)] : TableRow{};
        // Six decimals survive: 0.0000004 is written as 0.000000 and reads back as 0.
        out += csprintf("%f\t%f\n", double(r.x), double(r.y));
    }
    return out;
}

} // namespace kuv::detarray
