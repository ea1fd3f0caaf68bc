#pragma once
// The trend-graph control "Tendline.TendlineCtrl.1": values drawn over a time
// axis of OLE dates, value i at start + i × step, with a grid, clock-time labels
// and the value range fitted to the data. Every dispatch call is journalled.
#include <StandinControl.h>
#include <TendlineInterface.h>

#include <kuv/control.h>

#include <QImage>

#include <vector>

namespace kuv::tendline {

class KUV_API TendlineCtrl : public StandinControl<TendlineCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kMaxPoints = 500000;

    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    const std::vector<float>& values() const { return m_values; }
    QImage render(QSize size = {}) const;

    std::int32_t TimeAxis(double start, double end, double step);
    void View(double from, double to) { m_viewFrom = from; m_viewTo = to; repaint(); }
    void Limits(double start, double end) { m_start = start; m_end = end; repaint(); }
    void GridColor(std::int32_t c) { m_grid = std::uint32_t(c); repaint(); }
    void BackColor(std::int32_t c) { m_back = std::uint32_t(c); repaint(); }
    void PanelColor(std::int32_t c) { m_panel = std::uint32_t(c); repaint(); }
    void Marks(std::int32_t on) { m_marks = on != 0; repaint(); }
    void Values(Address data, std::int32_t count, std::int32_t mode);
    void Place(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

    double m_start = 0, m_end = 1, m_step = 1.0 / 86400, m_viewFrom = 0, m_viewTo = 1;
    std::uint32_t m_grid = 0x00C0C0, m_back = 0xFFFFFF, m_panel = 0xE0E0E0;
    bool m_marks = false;

private:
    void draw(QPainter& p, QSize size) const;

    std::vector<float> m_values;
};

KUV_API void registerTendlineControl();

} // namespace kuv::tendline
