#pragma once
// The level-slider control "LevelSlider.LevelSliderCtrl.1": a horizontal track
// from the minimum (left) to the maximum (right) with a thumb at the value.
// The user moves it by pressing on the track and dragging, by the wheel and the
// arrow keys (one step), the page keys (ten steps), Home and End (the ends).
// A move is held within the range (the two limits in either order) and snapped
// to whole multiples of the step (a move to or beyond an end stops at the end);
// every move that changes the value fires
// event 1 with it. Values put by the host are kept as put (the thumb is drawn
// at the nearest end when outside). Nothing moves while the window is disabled.
// Every dispatch call is kept in its journal.
#include <StandinControl.h>
#include <LevelSliderInterface.h>

#include <kuv/control.h>

namespace kuv::levelslider {

class KUV_API LevelSliderCtrl : public StandinControl<LevelSliderCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- properties (as stored) ----
    double GetMin() const { return m_min; }
    void SetMin(double v) { m_min = v; repaint(); }
    double GetMax() const { return m_max; }
    void SetMax(double v) { m_max = v; repaint(); }
    double GetValue() const { return m_value; }
    void SetValue(double v) { m_value = v; repaint(); }
    double GetStep() const { return m_step; }
    void SetStep(double v) { m_step = v; repaint(); }

    // ---- the track ----
    // The value a move to v ends at: within the range, on a whole multiple of the step.
    double held(double v) const;
    // The track's x of a value (held within the range) and the value at a client x.
    int xOf(double value) const;
    double valueAt(int x) const;
    bool canMove() const;

    // The user's move (also the tests' hook): the value held and snapped; fires event 1
    // and returns true when the value changed. Not finite, or nothing to move on: false.
    bool moveTo(double value);

private:
    void paint();
    QRect track() const;

    double m_min = 0, m_max = 100, m_value = 0, m_step = 1;
    bool m_dragging = false;
    int m_wheelRest = 0;
};

// Registers the class under its CLSID and ProgID (also done when the library loads).
KUV_API void registerLevelSliderControl();

} // namespace kuv::levelslider
