#pragma once
// The colour-scale control "Huebar.HuebarCtrl.1": a vertical colour bar with a
// value scale between the lower and the upper level. The operator drags the
// upper half of the bar to move the upper level and the lower half to move the
// lower one (MouseUp when released), turns the wheel to shift both (event 1
// per notch) and right-clicks to switch between his levels and levels that
// follow the picture (MouseUp). A disabled control takes no input. Every
// dispatch call is kept in its journal for tests.
#include <StandinControl.h>
#include <HuebarInterface.h>

#include <kuv/control.h>

class QImage;

namespace kuv::huebar {

class KUV_API HuebarCtrl : public StandinControl<HuebarCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    double GetLowLevel() const { return m_low; }
    void SetLowLevel(double v);
    double GetHighLevel() const { return m_high; }
    void SetHighLevel(double v);
    std::int32_t GetMode() const { return m_mode; }
    void SetMode(std::int32_t v);
    std::int32_t Redraw();

    // The bar's rectangle in client coordinates.
    QRect barRect() const;
    // The face at a size (tests, pictures).
    QImage render(int width, int height) const;

private:
    void paintFace(QPainter& p, const QRect& client) const;
    void fireMouseUp(std::int16_t button, WPARAM keys, LPARAM pos);

    double m_low = 0, m_high = 1;
    std::int32_t m_mode = 0;
    // A drag: which level (1 low, 2 high), where it began and the levels then.
    int m_drag = 0;
    int m_dragY = 0;
    double m_dragLow = 0, m_dragHigh = 0;
    int m_wheelRest = 0;
};

// Registers the class under its CLSID and ProgID (also done when the library loads).
KUV_API void registerHuebarControl();

} // namespace kuv::huebar
