#pragma once
// CShiftBuffer<T>: the latest stretch of a sampled signal as one array of equal
// steps. New data arrive one step at a time: Shift moves the contents one step
// towards the start and writes the new step at the end.
//
// The layout follows Create/SetSize/SetShift; each of them clears the window.
// When the size is not a multiple of the step the last step overlaps the part
// a shift refreshes and the elements between (count - 1) * step and
// size - step keep old values; users choose sizes that are whole steps.
#include <climits>
#include <cstring>
#include <type_traits>

namespace kuv {

template <class T>
class CShiftBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "the window is moved byte-wise");

public:
    CShiftBuffer() = default;
    virtual ~CShiftBuffer() {
        if (m_bOwned) delete[] m_pData;
        m_pData = nullptr;
    }
    CShiftBuffer(const CShiftBuffer&) = delete;
    CShiftBuffer& operator=(const CShiftBuffer&) = delete;

    // Allocates a window of size elements and lays it out in steps of step;
    // false (nothing changed) for a size outside 1..kMaxSize or a step the
    // window cannot hold. Throws std::bad_alloc when memory runs out.
    bool Create(int size, int step) {
        if (!validSize(size) || !validStep(step, size)) return false;
        T* data = new T[std::size_t(size)];
        release();
        m_pData = data;
        m_bOwned = true;
        m_nSize = size;
        return SetShift(step);
    }

    // The same size keeps the contents; another one reallocates, applies the
    // current step again and clears. False (nothing changed) for a size outside
    // 1..kMaxSize, before Create, or when the current step no longer fits.
    bool SetSize(int size) {
        if (!m_pData || !validSize(size) || !validStep(m_nStep, size)) return false;
        if (size == m_nSize) return true;
        T* data = new T[std::size_t(size)];
        release();
        m_pData = data;
        m_bOwned = true;
        m_nSize = size;
        return SetShift(m_nStep);
    }

    // Sets the step and the layout and zeroes the used part of the window;
    // false and no change for a step not above 0, above the size, or before Create.
    bool SetShift(int step) {
        if (!m_pData || !validStep(step, m_nSize)) return false;
        m_nStep = step;
        m_nStepCount = m_nSize / step;
        m_nLastStepIndex = m_nStepCount - 1;
        m_pSecondStep = m_pData + step;
        m_pLastStep = m_pData + (m_nSize - step);
        m_pLastElement = m_pData + (m_nSize - 1);
        m_nStepBytes = step * m_nElementSize;
        m_nShiftBytes = m_nStepBytes * (m_nStepCount - 1);
        m_nUsedBytes = m_nStepBytes * m_nStepCount;
        std::memset(static_cast<void*>(m_pData), 0, std::size_t(m_nUsedBytes));
        return true;
    }

    // Moves the window one step towards the start and copies step elements
    // from source to the last step; false without a window or a source.
    bool Shift(const T* source) {
        if (!m_pData || !source) return false;
        std::memmove(static_cast<void*>(m_pData), m_pSecondStep, std::size_t(m_nShiftBytes));
        std::memmove(static_cast<void*>(m_pLastStep), source, std::size_t(m_nStepBytes));
        return true;
    }

    int size() const { return m_nSize; }
    int step() const { return m_nStep; }
    int stepCount() const { return m_nStepCount; }
    int lastStepIndex() const { return m_nLastStepIndex; }
    int stepBytes() const { return m_nStepBytes; }
    int shiftBytes() const { return m_nShiftBytes; }
    int usedBytes() const { return m_nUsedBytes; }
    T* data() const { return m_pData; }
    T* secondStep() const { return m_pSecondStep; }
    T* lastStep() const { return m_pLastStep; }
    T* lastElement() const { return m_pLastElement; }

    // The byte counts are 32-bit; the window stays below 2 GB.
    static constexpr int kMaxSize = int(INT_MAX / sizeof(T));

private:
    static bool validSize(int size) { return size >= 1 && size <= kMaxSize; }
    static bool validStep(int step, int size) { return step >= 1 && step <= size; }
    void release() {
        if (m_bOwned) delete[] m_pData;
        m_pData = nullptr;
        m_bOwned = false;
    }

    int m_nSize = 0;
    int m_nStep = 0;
    bool m_bOwned = false;
    int m_nStepCount = 0;
    int m_nLastStepIndex = 0;
    T* m_pData = nullptr;
    T* m_pSecondStep = nullptr;
    T* m_pLastStep = nullptr;
    T* m_pLastElement = nullptr;
    int m_nElementSize = int(sizeof(T));
    int m_nStepBytes = 0;
    int m_nShiftBytes = 0;
    int m_nUsedBytes = 0;
};

} // namespace kuv
