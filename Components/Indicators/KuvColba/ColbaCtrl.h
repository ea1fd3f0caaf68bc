#pragma once
// The flask (Kuv.ColbaCtrl.1): a number as the level of a liquid in a
// transparent cylinder seen slightly from above, beside a labelled scale.
#include <LevelColumn.h>

namespace kuv {

class CKuvColbaCtrl final : public CKuvLevelColumnCtrl {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kMargin = 2;
    static constexpr int kMinHeight = 44;

    CKuvColbaCtrl();

    // The layout of a face of w x h pixels.
    struct Layout {
        int height = 0;        // the height drawn (at least 44)
        int column = 0;        // W, the vessel's width (at least 5)
        int x0 = 0;            // left of the vessel
        int u = 0;             // height of the ellipses
        VerticalScale scale;
    };
    Layout LayoutFor(int w, int h);
    VerticalScale ScaleFor(int w, int h) override;

    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;

protected:
    void SetCurrentValue(float v) override;
    struct Brushes {
        QBrush glass, liquid, surface;
        QPen column;
        QColor rimCentre, rimSurround;
    };
    Brushes BrushesFor(const Layout& l, int liquidTop) const;
    void SetScaleEnd(float& end, float v) override;
};

} // namespace kuv
