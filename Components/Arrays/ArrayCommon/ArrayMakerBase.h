#pragma once
// What the makers that collect single values into an array share: auto size
// (the array grows) or a fixed size of 1 .. KUV_MAX_ARRAY, the count collected,
// the size properties, the size contact and the persisted size settings.
#include <KuvBasicOle.h>

#include <algorithm>
#include <cstdint>

namespace kuv {

class CKuvArrayMakerBase : public CKuvBasicOle {
public:
    bool GetArrayAutoSize() const { return m_bAutoSize; }
    void SetArrayAutoSize(bool v);
    std::int32_t GetArraySize() const { return currentLength(); }
    void SetArraySize(std::int32_t v);
    void ClearArray() { Clear(); }

protected:
    std::int32_t currentLength() const { return m_bAutoSize ? m_nCount : m_nFixedSize; }
    // Empties the array (and the member's window); a change of either size property clears.
    virtual void Clear() = 0;
    // The size contact's float, truncated towards zero and bounded (no number gives 1).
    void SetArraySizeFromContact(std::int32_t parametr);
    // The auto-size flag and the fixed size from version 1.0 on, a stored size bounded like a written one.
    void ExchangeSizeProperties(PropExchange& px);
    // The index the next value takes in auto size; at limit values the oldest drops out first.
    template <class T>
    std::int32_t NextAutoSlot(T* buffer, std::int32_t limit) {
        if (m_nCount >= limit) {
            std::move(buffer + 1, buffer + limit, buffer);
            m_nCount = limit - 1;
        }
        return m_nCount++;
    }

    bool m_bAutoSize = true;
    std::int32_t m_nFixedSize = 1;
    std::int32_t m_nCount = 0;
};

} // namespace kuv
