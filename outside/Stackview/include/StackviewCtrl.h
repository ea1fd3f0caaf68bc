#pragma once
// The vertical-graph control "Stackview.StackviewCtrl.1": one array of values
// drawn against a vertical axis of positions (depth grows downwards), with a
// grid, labels and a horizontal cursor line that reads the value there. The
// operator moves the cursor by clicking. Every dispatch call is journalled.
#include <StandinControl.h>
#include <StackviewInterface.h>

#include <kuv/control.h>

#include <QImage>

#include <vector>

namespace kuv::stackview {

class KUV_API StackviewCtrl : public StandinControl<StackviewCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kMaxPoints = 500000;

    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    const std::vector<float>& values() const { return m_values; }
    QImage render(QSize size = {}) const;

    std::int32_t TimeRange(double start, double end, double step);
    double VerticalAxis(double first, double last, std::int32_t points);
    void XRange(double lo, double hi);
    void YRange(double lo, double hi);
    void GridColor(std::uint32_t c) { m_grid = c; repaint(); }
    void BackColor(std::uint32_t c) { m_back = c; repaint(); }
    void PanelColor(std::uint32_t c) { m_panel = c; repaint(); }
    void ShowCursor(std::int32_t on) { m_showCursor = on != 0; repaint(); }
    void Values(Address data, std::int32_t count, std::int32_t mode);
    void Cursor(std::int32_t position) { m_cursor = position; repaint(); }
    void AutoscaleX();
    void Place(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

    double m_xLo = 0, m_xHi = 2, m_yLo = 0, m_yHi = 40;
    double m_first = 0, m_last = 0;
    std::int32_t m_axisPoints = 0;
    double m_tStart = 0, m_tEnd = 0, m_tStep = 0;
    std::uint32_t m_grid = 0x00C0C0, m_back = 0xFFFFFF, m_panel = 0xE0E0E0;
    bool m_showCursor = false;
    std::int32_t m_cursor = 0;

private:
    double positionOf(std::size_t i) const;
    void draw(QPainter& p, QSize size) const;

    std::vector<float> m_values;
};

KUV_API void registerStackviewControl();

} // namespace kuv::stackview
