#pragma once
// The line-picker control "Linepick.LinepickCtrl.1": a linear scale from the
// lower limit to the upper (reversed when the lower is the greater) with main
// and intermediate division marks, their values, the unit and a marker at the
// value. The operator picks a value by pressing on the scale and dragging the
// marker, by the wheel (one intermediate division per notch, toward the upper
// limit when turned up) or by the keys (arrows one intermediate division, page
// keys one main division, Home and End the limits). With fixation on, picks
// snap to the nearest intermediate mark. Every change the operator makes fires
// event 1 with the new value; while the working state is 0, or the window is
// disabled, nothing can be picked. Every dispatch call is kept in its journal.
#include <StandinControl.h>
#include <LinepickInterface.h>

#include <kuv/control.h>

namespace kuv::linepick {

class KUV_API LinepickCtrl : public StandinControl<LinepickCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kMaxMain = 100;          // main divisions drawn and stepped at most
    static constexpr int kMaxIntermediate = 20;   // intermediate divisions per main one at most

    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- properties (as stored) ----
    std::int32_t GetStatus() const { return m_status; }
    void SetStatus(std::int32_t v) { m_status = v; repaint(); }
    std::int32_t GetFix() const { return m_fix; }
    void SetFix(std::int32_t v) { m_fix = v; }
    double GetValue() const { return m_value; }
    void SetValue(double v) { m_value = v; repaint(); }
    double GetMin() const { return m_min; }
    void SetMin(double v) { m_min = v; repaint(); }
    double GetMax() const { return m_max; }
    void SetMax(double v) { m_max = v; repaint(); }
    std::int32_t GetScaleKind() const { return m_kind; }
    void SetScaleKind(std::int32_t v) { m_kind = v; repaint(); }
    std::int32_t GetMark() const { return m_mark; }
    void SetMark(std::int32_t v) { m_mark = v; repaint(); }
    std::int32_t GetLine() const { return m_line; }
    void SetLine(std::int32_t v) { m_line = v; repaint(); }
    std::int32_t GetPoint() const { return m_point; }
    void SetPoint(std::int32_t v) { m_point = v; repaint(); }
    std::int32_t GetFontSize() const { return m_fontSize; }
    void SetFontSize(std::int32_t v) { m_fontSize = v; repaint(); }
    QString GetFontName() const { return m_fontName; }
    void SetFontName(const QString& v) { m_fontName = v; repaint(); }
    QString GetUnit() const { return m_unit; }
    void SetUnit(const QString& v) { m_unit = v; repaint(); }
    std::int32_t GetBackColor() const { return m_backColor; }
    void SetBackColor(std::int32_t v) { m_backColor = v; repaint(); }
    std::int32_t GetColor() const { return m_color; }
    void SetColor(std::int32_t v) { m_color = v; repaint(); }

    // ---- the scale ----
    bool vertical() const { return m_kind == 2; }
    int mainDivisions() const;            // 1 .. kMaxMain
    int intermediateDivisions() const;    // 1 .. kMaxIntermediate
    // The value of one intermediate division (signed: toward the upper limit).
    double step() const;
    // The point of the scale line at a value (the value held within the scale), and
    // the value at a client point (snapped with fixation on).
    QPoint pointOf(double value) const;
    double valueAt(QPoint p) const;
    double snapped(double value) const;
    bool canPick() const;

    // The operator's pick: the value held within the scale and snapped as the
    // fixation says; true when the value changed (event 1 fired).
    bool pick(double value);

private:
    struct Axis {
        QPoint start, end;    // the points of the lower and the upper limit
    };
    Axis axis() const;
    void paint();
    double held(double value) const;

    std::int32_t m_status = 1, m_fix = 0;
    double m_value = 0, m_min = 0, m_max = 10;
    std::int32_t m_kind = 1, m_mark = 10, m_line = 5, m_point = 0, m_fontSize = 10;
    QString m_fontName = QStringLiteral("Arial"), m_unit;
    std::int32_t m_backColor = 0xF0F0F0, m_color = 0;
    bool m_dragging = false;
    int m_wheelRest = 0;
};

// Registers the class under its CLSID and ProgID (also done when the library loads).
KUV_API void registerLinepickControl();

} // namespace kuv::linepick
