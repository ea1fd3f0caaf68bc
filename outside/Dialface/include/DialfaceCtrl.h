#pragma once
// The digit-display control "Dialface.DialfaceCtrl.1": a row of digits (a sign
// cell in front when negative values can occur) with a fixed decimal point. The
// operator changes the value digit by digit: a click on the upper half of a
// digit adds one of its units, on the lower half takes one away; the wheel over
// a digit does the same per notch; the arrow keys step the selected digit (up,
// down) or select another (left, right), and a typed digit replaces the
// selected one. Changes stay within the digits shown and, when the lower limit
// is not above the upper, within the limits; each change fires event 1 with the
// new value. A disabled control takes no input. Every dispatch call is kept in
// its journal for tests.
#include <StandinControl.h>
#include <DialfaceInterface.h>

#include <kuv/control.h>

namespace kuv::dialface {

class KUV_API DialfaceCtrl : public StandinControl<DialfaceCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kMaxDigits = 15;

    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- properties (as stored) ----
    std::uint32_t GetForeColor() const { return m_foreColor; }
    void SetForeColor(std::uint32_t v);
    std::uint32_t GetBackColor() const { return m_backColor; }
    void SetBackColor(std::uint32_t v);
    float GetMax() const { return m_max; }
    void SetMax(float v);
    float GetMin() const { return m_min; }
    void SetMin(float v);
    float GetValue() const { return m_value; }
    void SetValue(float v);
    std::int16_t GetDigits() const { return m_digits; }
    void SetDigits(std::int16_t v);
    std::int16_t GetDecimals() const { return m_decimals; }
    void SetDecimals(std::int16_t v);

    // ---- the face ----
    // The digits shown (1 to kMaxDigits) and those after the point (0 to the digits).
    int digitCount() const;
    int decimalCount() const;
    bool hasSignCell() const;
    // Digit k from the left (0 .. digitCount() - 1) in client coordinates.
    QRect digitRect(int k) const;
    // The digit under a client point (-1 when none).
    int digitAt(QPoint p) const;
    int selectedDigit() const { return m_selected; }
    // The text shown: sign, digits and point ("-" in every digit when the value does not fit).
    QString shownText() const;

    // The operator's changes: digit k by steps of its unit, or set to a digit;
    // true when the value changed (event 1 fired).
    bool stepDigit(int k, int steps);
    bool typeDigit(int k, int digit);

private:
    void paint();
    double unitScale() const;
    std::int64_t limitUnits() const;
    std::int64_t currentUnits() const;
    bool applyUnits(std::int64_t units);
    void fireMouseMove(WPARAM keys, LPARAM pos);

    std::uint32_t m_foreColor = 0x00FF00;
    std::uint32_t m_backColor = 0x000000;
    float m_max = 1000, m_min = 0, m_value = 0;
    std::int16_t m_digits = 7, m_decimals = 2;
    int m_selected = 0;
    int m_wheelRest = 0;
};

// Registers the class under its CLSID and ProgID (also done when the library loads).
KUV_API void registerDialfaceControl();

} // namespace kuv::dialface
