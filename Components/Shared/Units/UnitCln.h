#pragma once
// The unit-client control's wrapper CDUnitCln, its result record CUnitResult,
// the byte buffer CUnitResultBuffer that keeps copies of binary results, and
// the queue by which one reading instance hands results to others.
//
// A wrapper without a control window answers -101 and leaves its out-arguments
// untouched.
#include <ControlWrapper.h>
#include <UnitRecord.h>

#include <QString>

#include <vector>

namespace kuv {

// A result record (ResultRecord's layout; no virtual functions). Its owner
// sets ownsData (the constructor does) so that Reserve may grow the payload.
class CUnitResult : public unit::ResultRecord {
public:
    CUnitResult() { ownsData = 1; }
    ~CUnitResult() { FreeData(); }
    CUnitResult(const CUnitResult&) = delete;
    CUnitResult& operator=(const CUnitResult&) = delete;

    // Frees an owned payload (data becomes null, capacity 0).
    void FreeData();
    // 0 when capacity >= size; -30 when the payload is not owned; otherwise a
    // new payload of size bytes (old contents dropped), -55 when that fails.
    int Reserve(std::uint32_t size);
    // Type 2: the zero-terminated UTF-16 text; other types -44.
    int GetString(QString& out) const;
    // Type 15: size bytes to dest (-60 for a null dest, -32 without a payload); other types -44.
    int GetBinary(void* dest) const;
    // Types 6-8: as GetBinary.
    int GetArray(void* dest) const;
    // Types 12-14: header words 0 and 2 into dest, then count floats from payload
    // offset 12 to dest->data (-60 for a null dest or data, -32 when the payload is
    // shorter than that); other types -44.
    int GetArrayWithHeader(unit::ArrayDescriptor* dest) const;
};
static_assert(sizeof(CUnitResult) == sizeof(unit::ResultRecord));

// A growable byte buffer: used size, capacity, data (all zero when empty).
class CUnitResultBuffer {
public:
    CUnitResultBuffer() = default;
    CUnitResultBuffer(const CUnitResultBuffer& other) { Assign(other); }
    CUnitResultBuffer& operator=(const CUnitResultBuffer& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    ~CUnitResultBuffer();

    // Used size := size; the data are re-allocated (contents dropped) only when
    // the capacity is too small. False (and all zero) when that fails.
    bool SetSize(std::uint32_t size);
    // A copy of other's bytes; an empty other empties this one.
    bool Assign(const CUnitResultBuffer& other);
    bool Assign(const void* data, std::uint32_t size);

    std::uint32_t size() const { return m_used; }
    std::uint32_t capacity() const { return m_capacity; }
    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }

private:
    std::uint32_t m_used = 0;
    std::uint32_t m_capacity = 0;
    std::uint8_t* m_data = nullptr;
};

class CDUnitCln : public ControlWrapper {
public:
    static const CLSID& classId();

    // Creates the unit-client control as a child of parent; its events go to sink under id.
    virtual bool Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id,
                        IEventSink* sink = nullptr);
    bool Create(HWND parent, int id, IEventSink* sink = nullptr) {
        return Create(QString(), WS_CHILD, QRect(), parent, id, sink);
    }
    std::int32_t StartProgram(const QString& name);                        // 1: 0 = started
    std::int32_t StopProgram();                                            // 2
    std::int32_t ShowProgram(std::int16_t show);                           // 3
    std::int32_t ReadResult(CUnitResult* record);                          // 5: 0 = a record was read
    std::int32_t SetParamText(std::int32_t index, const QString& text);    // 6
    std::int32_t SetParamLong(std::int32_t index, std::int32_t value);     // 7
    std::int32_t SetParamFloat(std::int32_t index, float value);           // 8
    std::int32_t SetParamDouble(std::int32_t index, double value);         // 9
    std::int32_t GetResultSize(std::uint32_t* size);                       // 10: 0 = a result is waiting
    std::int32_t GetMaxResultSize(std::uint32_t* size);                    // 11
    // 12: drops the waiting result, one the caller refuses (too large, malformed), so the next can come.
    std::int32_t SkipResult();

    // The answer to event 1: GetResultSize, Reserve, ReadResult; 0, or the
    // answer of the step that stopped it.
    std::int32_t ReadNextResult(CUnitResult* record);
};

// The queue of results an instance has not processed yet. Storing appends,
// except that a queue holding exactly one entry already taken has it replaced;
// taking from a queue of one returns that entry and marks it taken (it stays),
// taking from a longer queue removes and returns the newest entry.
template <class T>
class UnitResultQueue {
public:
    void Store(T value) {
        if (m_items.size() == 1 && m_items.front().taken) m_items.front() = {std::move(value), false};
        else m_items.push_back({std::move(value), false});
    }
    bool Take(T* out) {
        if (m_items.empty()) return false;
        if (m_items.size() == 1) {
            m_items.front().taken = true;
            if (out) *out = m_items.front().value;
            return true;
        }
        if (out) *out = std::move(m_items.back().value);
        m_items.pop_back();
        return true;
    }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }

private:
    struct Item {
        T value;
        bool taken;
    };
    std::vector<Item> m_items;
};

} // namespace kuv
