#pragma once
// The thermometer (Kuv.TermometrCtrl.1): a number as the height of a liquid
// column in a glass tube with a bulb, beside a labelled scale, with the unit
// text above the tube.
#include <LevelColumn.h>

namespace kuv {

class CKuvTermometrCtrl final : public CKuvLevelColumnCtrl {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kTopMargin = 14;
    static constexpr int kBottomMargin = 5;
    static constexpr int kJumpRows = 10;

    CKuvTermometrCtrl();

    // The layout of a face of w x h pixels.
    struct Layout {
        int column = 0;        // W, the column width beside the ruler (at least 10)
        int bottom = 0;        // B', the larger of the height and W
        int x0 = 0;            // left of the column
        int u = 0;             // unit of the tube's proportions
        int tubeX = 0, tubeWidth = 0;
        VerticalScale scale;   // the end value's and the start value's rows
    };
    Layout LayoutFor(int w, int h);
    VerticalScale ScaleFor(int w, int h) override;

    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;

    bool firstValuePending() const { return m_bFirstPending; }

protected:
    float GetCurrentValue() const override;
    void SetCurrentValue(float v) override;
    void SetScaleEnd(float& end, float v) override;
    int JumpRows() const override { return kJumpRows; }
    QString GetMeasuring() const { return m_sMeasuring; }
    void SetMeasuring(const QString& v);

private:
    // Everything but the liquid column: background, tube, bulb, unit and scale.
    void DrawGlass(QPainter& p, const Layout& l, int w, int h);
    QBrush LiquidBrush(const Layout& l) const;

    QString m_sMeasuring = QStringLiteral("°C");
    // The liquid's full-height strip, drawn with the static face.
    QImage m_liquidStrip;
    bool m_bFirstPending = true;
};

} // namespace kuv
