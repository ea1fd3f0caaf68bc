#pragma once
// The settings sheet of the determinate array, "Детерминированный массив" with the
// page "Настройка": the choice of the source (table, file, formula), each with its
// "..." button: the table dialog "Массив" (a grid of the rows), an open-file
// dialog, the formula dialog "Формула". Each works on the sheet's own copy; OK of
// the sheet hands it back.
#include "DetTable.h"

#include <kuv/types.h>

#include <QString>

#include <functional>

namespace kuv::detarray {

using Translator = std::function<QString(const QString&)>;

struct DetSettings {
    std::int32_t source = 0;            // 0 table, 1 file, 2 .. 8 formulas
    std::int32_t count = 0;             // rows used from the table
    std::vector<TableRow> rows;
    QString fileName;
    std::int32_t formulaCount = 0;
    float start = 0, end = 0, a = 0, b = 0, c = 0, k = 1;
};

// Shows the sheet for owner; true with the new settings on OK. The source stays
// when the page has no choice marked; the formula choice gives the polynomial
// (constant, linear or quadratic coefficients) or the exponent.
bool RunDetSettings(HWND owner, DetSettings& settings, const Translator& tr);

} // namespace kuv::detarray
