#pragma once
// What the components share that reach an instrument or unit through a
// measuring program of their own unit control: the program's events taken only
// from that control, its output block read into a buffer of known size, and
// numbered parameters that wait while no unit is attached.
#include "Units.h"

#include <QString>

#include <initializer_list>
#include <vector>

namespace kuv {

// Whether an event the owner's sink got comes from this unit's own control,
// whatever id the module's count of units gave it.
inline bool IsOwnUnitEvent(const CUnit& unit, std::int32_t sourceId) {
    return unit.m_bCreated && sourceId == unit.ControlId();
}

// GetState writing at most capacity floats; true when the unit answered 0.
// *count (when given) gets the number of floats the unit reported, at most capacity.
bool ReadUnitState(CDUnit& unit, float* values, std::int32_t capacity, std::int32_t* count = nullptr,
                   std::int32_t* status = nullptr);

// Texts in a unit's output block of n 32-bit words (2n UTF-16 units):
// names in fields of `width` units each (zero units kept; a last partial field
// dropped), at most max of them; and one text ending at its first zero unit.
std::vector<QString> UnitNameFields(const std::uint32_t* words, std::int32_t n, std::int32_t width, std::int32_t max);
QString UnitText(const std::uint32_t* words, std::int32_t n);

// Numbered parameters, each with a flag that a change sets and a send clears.
// Send goes out in the declared order, and only while the unit is attached.
class PendingParams {
public:
    struct Param {
        std::int32_t index;
        double value;
        bool pending;
    };
    // The parameters in their sending order with their defaults, all pending.
    explicit PendingParams(std::initializer_list<std::pair<std::int32_t, double>> declared);

    void Set(std::int32_t index, double value);
    double Value(std::int32_t index) const;
    bool Pending(std::int32_t index) const;
    void MarkAll();
    // Sends the flagged parameters when the unit is attached, clearing their
    // flags; false (flags kept) when it is not.
    bool Send(CUnit& unit);
    const std::vector<Param>& Params() const { return m_params; }

private:
    Param* find(std::int32_t index);
    const Param* find(std::int32_t index) const;
    std::vector<Param> m_params;
};

} // namespace kuv
