/*
 * Changing either size setting empties the collected array and marks the control modified. A size
 * arriving on the contact passes through the same setter, so it clears too.
 */
#include "ArrayMakerBase.h"

#include <cmath>
#include <optional>

namespace kuv {

void CKuvArrayMakerBase::SetArrayAutoSize(bool v) {
    m_bAutoSize = v;
    Clear();
    SetModifiedFlag();
}

void CKuvArrayMakerBase::SetArraySize(std::int32_t v) {
    m_nFixedSize = std::clamp(v, 1, KUV_MAX_ARRAY);
    Clear();
    SetModifiedFlag();
}

void CKuvArrayMakerBase::SetArraySizeFromContact(std::int32_t parametr) {
    const double size = std::trunc(double(bitsFloat(parametr)));
    // NaN is tested before the cast because converting it to an integer is undefined; 7.9 gives 7
    // and -3 gives 1.
    SetArraySize(std::isnan(size) ? 1 : std::int32_t(std::clamp(size, 1.0, double(KUV_MAX_ARRAY))));
}

void CKuvArrayMakerBase::ExchangeSizeProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Авторазмер массива"), m_bAutoSize, std::optional<bool>(true));
    px.exchange(QStringLiteral("Размер статического массива"), m_nFixedSize, std::optional<std::int32_t>(1));
    m_nFixedSize = std::clamp(m_nFixedSize, 1, KUV_MAX_ARRAY);
}

} // namespace kuv
