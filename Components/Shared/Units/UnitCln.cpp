/*
 * Fetches results from the unit-client control and keeps their payloads. The numbered CDUnitCln
 * calls each make one dispatch call, and ReadNextResult chains three steps: ask the waiting size,
 * make room in the record, read into it. The typed getters of CUnitResult then check the type and
 * the bytes held before copying out. CUnitResultBuffer is independent of the control and holds its
 * own copy of bytes given to it.
 */
#include "UnitCln.h"

#include <Unit.h>

#include <cstring>
#include <new>

namespace kuv {

// ---- CUnitResult -----------------------------------------------------------------------------------

void CUnitResult::FreeData() {
    // A payload owned elsewhere keeps its pointer and capacity. For an owned one size is left as
    // it was, so the getters rely on the null data to refuse a read.
    if (!ownsData) return;
    delete[] static_cast<std::uint8_t*>(data);
    data = nullptr;
    capacity = 0;
}

int CUnitResult::Reserve(std::uint32_t need) {
    // A need of 0 succeeds even without a payload. A capacity of 100 serves a need of 40 with the
    // old block and its contents kept.
    if (capacity >= need && (data || need == 0)) return 0;
    if (!ownsData) return -30;
    // Freeing first means the old and new blocks never exist together, and a failed allocation
    // leaves the record with null data and capacity 0.
    FreeData();
    data = new (std::nothrow) std::uint8_t[need];
    if (!data) return -55;
    capacity = need;
    return 0;
}

int CUnitResult::GetString(QString& out) const {
    if (type != 2) return -44;
    out.clear();
    if (!data) return 0;
    const auto* p = static_cast<const char16_t*>(data);
    // Both limits are in bytes, and the smaller one bounds the search when no terminator is found:
    // size 10 with capacity 8 gives at most 4 units.
    const std::uint32_t units = std::min(size, capacity) / 2;
    std::uint32_t n = 0;
    while (n < units && p[n] != 0) ++n;
    out = QString::fromUtf16(p, qsizetype(n));
    return 0;
}

int CUnitResult::GetBinary(void* dest) const {
    if (type != 15) return -44;
    if (!dest) return -60;
    // An empty result succeeds without a payload and leaves dest untouched. Otherwise dest must
    // have room for size bytes, which can't be checked here.
    if (size > 0 && (!data || size > capacity)) return -32;
    if (size > 0) std::memcpy(dest, data, size);
    return 0;
}

int CUnitResult::GetArray(void* dest) const {
    if (type < 6 || type > 8) return -44;
    if (!dest) return -60;
    if (size > 0 && (!data || size > capacity)) return -32;
    if (size > 0) std::memcpy(dest, data, size);
    return 0;
}

int CUnitResult::GetArrayWithHeader(unit::ArrayDescriptor* dest) const {
    if (type < 12 || type > 14) return -44;
    if (!dest || !dest->data) return -60;
    // Computed in 64 bits: a count of 3 needs 24 bytes, while 0x40000000 would wrap to 12 in 32
    // bits and pass the check below.
    const std::uint64_t need = 12 + std::uint64_t(count) * 4;
    if (!data || need > std::min(size, capacity)) return -32;
    const auto* words = static_cast<const std::uint32_t*>(data);
    dest->word0 = words[0];
    dest->word2 = words[2];
    std::memcpy(dest->data, static_cast<const std::uint8_t*>(data) + 12, std::size_t(count) * 4);
    return 0;
}

// ---- CUnitResultBuffer ------------------------------------------------------------------------------

CUnitResultBuffer::~CUnitResultBuffer() { delete[] m_data; }

bool CUnitResultBuffer::SetSize(std::uint32_t size) {
    if (size == m_used) return true;
    // Shrinking keeps the block: capacity 100 set to size 40 stays at capacity 100, so growing
    // back needs no allocation.
    if (m_capacity >= size && m_data) {
        m_used = size;
        return true;
    }
    delete[] m_data;
    m_data = new (std::nothrow) std::uint8_t[size];
    if (!m_data) {
        m_used = m_capacity = 0;
        return false;
    }
    m_used = m_capacity = size;
    return true;
}

bool CUnitResultBuffer::Assign(const void* bytes, std::uint32_t size) {
    // Only the used size drops to 0; the block and its capacity stay for the next Assign.
    if (!bytes || size == 0) {
        m_used = 0;
        return true;
    }
    if (!SetSize(size)) {
        m_used = 0;
        return false;
    }
    std::memcpy(m_data, bytes, size);
    return true;
}

bool CUnitResultBuffer::Assign(const CUnitResultBuffer& other) { return Assign(other.m_data, other.m_used); }

// ---- CDUnitCln -------------------------------------------------------------------------------------

const CLSID& CDUnitCln::classId() { return unit::UnitClnCtrl::classId(); }

bool CDUnitCln::Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id,
                       IEventSink* sink) {
    unit::registerClasses();
    return CreateControlOf(classId(), windowName, style, rect, parent, id, sink);
}

std::int32_t CDUnitCln::StartProgram(const QString& name) { return callLong(1, name); }
std::int32_t CDUnitCln::StopProgram() { return callLong(2); }
std::int32_t CDUnitCln::ShowProgram(std::int16_t show) { return callLong(3, show); }
std::int32_t CDUnitCln::ReadResult(CUnitResult* record) {
    // The cast hands the control the address of the plain record it fills; the size assertion in
    // the header guards that shared layout.
    return callLong(5, Address(static_cast<unit::ResultRecord*>(record)));
}
std::int32_t CDUnitCln::SetParamText(std::int32_t index, const QString& text) { return callLong(6, index, text); }
std::int32_t CDUnitCln::SetParamLong(std::int32_t index, std::int32_t value) { return callLong(7, index, value); }
std::int32_t CDUnitCln::SetParamFloat(std::int32_t index, float value) { return callLong(8, index, value); }
std::int32_t CDUnitCln::SetParamDouble(std::int32_t index, double value) { return callLong(9, index, value); }
std::int32_t CDUnitCln::GetResultSize(std::uint32_t* size) { return callLong(10, size); }
std::int32_t CDUnitCln::GetMaxResultSize(std::uint32_t* size) { return callLong(11, size); }
std::int32_t CDUnitCln::SkipResult() { return callLong(12); }

std::int32_t CDUnitCln::ReadNextResult(CUnitResult* record) {
    if (!record) return unit::UNIT_E_ARGUMENT;
    std::uint32_t size = 0;
    if (std::int32_t rc = GetResultSize(&size)) return rc;
    // With 4096 bytes waiting and a capacity of 1024 the payload is replaced by one of 4096. If
    // this fails, ReadResult isn't called, and the caller may use SkipResult to drop the result.
    if (int rc = record->Reserve(size)) return rc;
    return ReadResult(record);
}

} // namespace kuv
