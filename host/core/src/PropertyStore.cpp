/*
 * Carries property values from each component on a view to its twin in two passes. CollectPairs
 * records the component, its twin and both list indexes, along with the help string and run-time
 * visibility read at that moment. TransferProperties later walks those pairs and writes the values
 * into the twins, so it has nothing to do until CollectPairs has run. Both passes work on the
 * component list in m_common.
 */
#include <hostcore/PropertyStore.h>

#include <hostcore/Common.h>
#include <hostcore/PropertyList.h>

#include <kuv/protocol.h>

namespace kuv {

void CPropertyStore::CollectPairs(HWND view) {
    m_pairs.clear();
    if (!view || !IsWindow(view) || !GetParent(view)) return;
    for (std::size_t j = 0; j < m_common.m_components.size(); ++j) {
        ComponentInfo& r = m_common.m_components[j];
        if (!IsLiveWindow(r.control.get()) || r.view != view) continue;
        // Drops the old link first, so a component for which no twin is found ends up with none.
        r.twin.reset();
        const std::int32_t a = m_common.FindTwinComponent(std::int32_t(j));
        if (a >= 0) m_common.m_components[j].twin = m_common.m_components[std::size_t(a)].control;
        const ComponentInfo& rec = m_common.m_components[j];
        Pair p;
        p.control = rec.control;
        p.twin = rec.twin;
        p.caption = rec.caption;
        Variant help, visible;
        if (SUCCEEDED(getProperty(rec.control.get(), DISPID_KUV_HELPSTRING, &help))) p.helpString = help.toString();
        if (SUCCEEDED(getProperty(rec.control.get(), DISPID_KUV_VISIBLEATRUNTIME, &visible)))
            p.visibleInRun = visible.toBool(true) ? 1 : 0;
        p.ownIndex = std::int32_t(j);
        p.twinIndex = a;
        // A component without a twin yields no pair.
        if (p.control && p.twin) m_pairs.push_back(std::move(p));
    }
}

void CPropertyStore::TransferProperties(HWND) {
    PropertyList list(m_common);
    for (const Pair& p : m_pairs) {
        // Windows may have closed and the list may have shrunk since the pairs were collected, so
        // handles and indexes are checked again.
        if (!IsLiveWindow(p.control.get()) || !IsLiveWindow(p.twin.get()) || p.ownIndex < 0 || p.twinIndex < 0) continue;
        const auto n = m_common.m_components.size();
        if (std::size_t(p.ownIndex) >= n || std::size_t(p.twinIndex) >= n) continue;
        const ComponentInfo& own = m_common.m_components[std::size_t(p.ownIndex)];
        const ComponentInfo& other = m_common.m_components[std::size_t(p.twinIndex)];
        // The values are written by dispid, so both sides must agree in class id and prog id.
        if (own.guid != other.guid || own.progId != other.progId) continue;
        Control* twin = p.twin.get();
        putProperty(twin, DISPID_KUV_CAPTION, own.caption);
        putProperty(twin, DISPID_KUV_HELPSTRING, p.helpString);
        putProperty(twin, DISPID_KUV_VISIBLEATRUNTIME, p.visibleInRun != 0);
        list.ReadComponentProperties(p.ownIndex, p.control.get(), own.progId);
        for (const PropertyRow& row : list.rows) {
            static const char* const copied[] = {"VARIANT_BOOL", "OLE_COLOR", "long", "LPCOLESTR", "short", "int",
                                                 "float", "double", "WORD", "UINT", "LONGLONG", "ULONGLONG"};
            bool listed = false;
            for (const char* t : copied) listed = listed || row.typeName == QLatin1String(t);
            if (!listed || !row.valueRead) continue;
            // One value that throws is skipped and the remaining rows still go across.
            try {
                putProperty(twin, row.dispid, row.value());
            } catch (...) {
            }
        }
        if (other.isOperatorView) PostMessage(twin->hwnd(), WM_KUV_GET_CONTACTS, 0, 1);
    }
}

} // namespace kuv
