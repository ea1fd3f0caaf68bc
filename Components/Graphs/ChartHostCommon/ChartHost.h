#pragma once
// A component that shows its data on a hosted chart control: the control is
// made (id 1001, the component's size) at the first drawing in the operator
// view, and every call to it is skipped while it has no window. The three
// colour properties go to it by their methods once it exists; the component
// fills its place with the page colour; size changes place the chart, run mode
// enables it.
#include <GuardedControl.h>
#include <KuvBasicOle.h>

#include <kuv/dispatch.h>

#include <cmath>

namespace kuv {

class CKuvChartHost : public CKuvBasicOle {
public:
    // A value that changes by less than this share of the sum is not noticeable.
    static bool Noticeable(double oldValue, double newValue) {
        return std::fabs(oldValue - newValue) > std::fabs(oldValue + newValue) * 5e-5;
    }

    std::int32_t GetBackgroundColor() const { return std::int32_t(m_crBackground); }
    void SetBackgroundColor(std::int32_t v) { SetColor(m_crBackground, v, m_ids.back); }
    std::int32_t GetGridColor() const { return std::int32_t(m_crGrid); }
    void SetGridColor(std::int32_t v) { SetColor(m_crGrid, v, m_ids.grid); }
    std::int32_t GetPanelColor() const { return std::int32_t(m_crPanel); }
    void SetPanelColor(std::int32_t v) { SetColor(m_crPanel, v, m_ids.panel); }

    bool ChartCreated() const { return m_bChartCreated; }
    HWND ChartWindow() const { return HasChart() ? m_pInnerWnd->hwnd() : 0; }

protected:
    struct ChartIds {
        DISPID grid = 11, back = 12, panel = 13, place = 18;
    };
    // The chart's class, its method ids, whether colours go signed, whether creation enables it.
    CKuvChartHost(const char16_t* clsid, ChartIds ids, bool signedColors, bool enableAtCreation)
        : m_clsid(clsid), m_ids(ids), m_signedColors(signedColors), m_enableAtCreation(enableAtCreation) {}

    // What the component sends once the chart window exists (before it is shown).
    virtual void SetUpChart() = 0;

    bool HasChart() const { return GuardedControl(m_pInnerWnd).alive(); }
    // A method of the chart; nothing without its window.
    template <class... A>
    Variant Chart(DISPID id, A&&... args) {
        return GuardedControl(m_pInnerWnd).call(id, std::forward<A>(args)...);
    }
    void SendColor(DISPID id, std::uint32_t color) {
        if (m_signedColors) Chart(id, std::int32_t(color));
        else Chart(id, color);
    }

    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnClose() override;
    void DrawInBuffer(Address image) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    std::uint32_t m_crBackground = 0xD8E9EC, m_crGrid = 0x00C0C0, m_crPanel = 0;

private:
    void CreateChart();
    void SetColor(std::uint32_t& member, std::int32_t v, DISPID id);

    const char16_t* m_clsid;
    ChartIds m_ids;
    bool m_signedColors, m_enableAtCreation;
    bool m_bChartCreated = false;
};

} // namespace kuv
