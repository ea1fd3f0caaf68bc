#pragma once
// The C type label of a variant type code, as the member list and the step
// editor show argument and return types ("long", "LPCOLESTR", "VARIANT(& or *)").
#include <QString>

#include <cstdint>

namespace kuv::script {

// The label of one type code; "" for a code without one (no by-reference or
// array forms: the caller marks those as it shows them).
QString typeLabel(std::int32_t vt);

}  // namespace kuv::script
