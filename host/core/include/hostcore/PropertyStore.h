#pragma once
// CPropertyStore: brings the twins of one view into line. It collects the
// pairs {component of the view, its twin in the other view} and copies the
// caption, help string, run-time visibility and every typed property from
// each component onto its twin.
#include <hostcore/Model.h>

#include <QString>

#include <vector>

namespace kuv {

class CCommon;

class CPropertyStore {
public:
    struct Pair {
        ComPtr<Control> control;
        ComPtr<Control> twin;
        std::int32_t ownIndex = -1;
        std::int32_t twinIndex = -1;
        QString caption;
        QString helpString;
        std::int32_t visibleInRun = 1;
    };

    explicit CPropertyStore(CCommon& common) : m_common(common) {}

    // Rebuilds the pair list for the components of a view (and sets their twin references).
    void CollectPairs(HWND view);
    // Copies the properties of every pair from the component to its twin.
    void TransferProperties(HWND view);

    const std::vector<Pair>& pairs() const { return m_pairs; }

private:
    CCommon& m_common;
    std::vector<Pair> m_pairs;
};

} // namespace kuv
