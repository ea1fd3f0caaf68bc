#pragma once
// CKuvLevelColumnCtrl: what the thermometer and the flask share. A number shown
// as the level of a liquid column beside a labelled vertical scale, the
// properties 1 to 15 of both, the value intake on contact 1 and the level's
// one-second glide on the control's animation timer.
#include <DrawnControl.h>
#include <ScaleMarks.h>

#include <QFont>

#include <functional>
#include <optional>

namespace kuv {

class CKuvLevelColumnCtrl : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kLongMark = 7;
    static constexpr int kMarkGap = 4;
    static constexpr int kAnimationMs = 1000;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // The scale of a face of w x h pixels (the rows of the end and start values).
    virtual VerticalScale ScaleFor(int w, int h) = 0;
    // The scale of the face as last painted (the control's size before the first paint).
    VerticalScale currentScale();
    // The font of labels and unit (cached until TextSize or TextStyle change).
    const QFont& textFont();
    // Column width beside the ruler for a face w pixels wide (MeasureScaleText).
    int MeasureScaleText(int w);

    // State for tests and the faces.
    float shownValue() const { return m_fShown; }
    float targetValue() const { return m_fTarget; }
    bool gliding() const { return animating(); }
    // The scale as the last paint laid it out (empty before the first paint or without a ruler).
    const ScaleLayout& lastScaleLayout() const { return m_lastScale; }
    int lastMarkX() const { return m_lastMarkX; }

    // Everything a face is drawn from except the level: a face cached under one
    // key is still right while the key is equal.
    struct FaceKey {
        int w = -1, h = -1;
        std::int16_t textSize = 0;
        QString textStyle, text;
        std::uint32_t colors[6] = {};
        std::int32_t from = 0, to = 0, accuracy = 0;   // the ends as bit patterns
        bool underline = false, ruler = false, left = false, enabled = false;
        bool operator==(const FaceKey&) const = default;
    };
    FaceKey faceKey(int w, int h, const QString& text) const;
    // How often the face without what moves was drawn anew (it is kept while its key holds).
    int staticFaceBuilds() const { return m_nFaceBuilds; }

protected:
    CKuvLevelColumnCtrl(float shown, float target);

    // Adds the two contacts of both components.
    void AddLevelContacts();
    // The scale drawn beside a column; markX is where its marks start.
    void DrawLevelScale(QPainter& p, const VerticalScale& scale, int markX);
    // Remembers the size of a paint (the animation maps rows with it).
    void notePaintSize(int w, int h) { m_paintW = w; m_paintH = h; }
    // The face without what moves, drawn by draw into a transparent w x h image
    // when the key differs from the one it was drawn for. True when drawn anew.
    bool EnsureStaticFace(const FaceKey& key, int w, int h, const std::function<void(QPainter&)>& draw);
    // Copies the static face into p at the origin (it covers the face: a copy, no blending).
    void DrawStaticFace(QPainter& p) const;
    bool hasStaticFace() const { return !m_staticFace.isNull(); }

    // Property accessors, 1 to 15.
    std::int16_t GetTextSize() const { return m_nTextSize; }
    void SetTextSize(std::int16_t v);
    QString GetTextStyle() const { return m_sTextStyle; }
    void SetTextStyle(const QString& v);
    std::int32_t GetTextColor() const { return std::int32_t(m_crText); }
    void SetTextColor(std::int32_t v);
    virtual float GetCurrentValue() const { return m_fShown; }
    virtual void SetCurrentValue(float v) = 0;
    float GetDigitFrom() const { return m_fFrom; }
    void SetDigitFrom(float v) { SetScaleEnd(m_fFrom, v); }
    float GetDigitTo() const { return m_fTo; }
    void SetDigitTo(float v) { SetScaleEnd(m_fTo, v); }
    // Stores a scale end (refusing NaN), then applies the shown value again.
    virtual void SetScaleEnd(float& end, float v) = 0;
    QString GetAccuracy() const;
    void SetAccuracy(const QString& v);
    bool GetLinearsUnderline() const { return m_bUnderline; }
    void SetLinearsUnderline(bool v) { SetStore(m_bUnderline, v); }
    bool GetLinearVisible() const { return m_bRulerVisible; }
    void SetLinearVisible(bool v) { SetCompare(m_bRulerVisible, v); }
    QString GetLinearOrientation() const;
    void SetLinearOrientation(const QString& v);
    std::int32_t GetBackColorUp() const { return std::int32_t(m_crTubeLeft); }
    void SetBackColorUp(std::int32_t v) { SetCompare(m_crTubeLeft, std::uint32_t(v)); }
    std::int32_t GetBackColorDown() const { return std::int32_t(m_crTubeRight); }
    void SetBackColorDown(std::int32_t v) { SetCompare(m_crTubeRight, std::uint32_t(v)); }
    std::int32_t GetLiquidUpColor() const { return std::int32_t(m_crLiquidUp); }
    void SetLiquidUpColor(std::int32_t v) { SetStoreOnly(m_crLiquidUp, std::uint32_t(v)); }
    std::int32_t GetLiquidDownColor() const { return std::int32_t(m_crLiquidDown); }
    void SetLiquidDownColor(std::int32_t v) { SetStoreOnly(m_crLiquidDown, std::uint32_t(v)); }
    bool GetEnabled() const { return m_bEnabled; }
    void SetEnabled(bool v) { SetCompare(m_bEnabled, v); }
    bool GetAnimationEnabled() const { return m_bAnimation; }
    void SetAnimationEnabled(bool v) { SetStoreOnly(m_bAnimation, v); }

    // Places the level at once: shown and target value become v, a running glide stops.
    void PlaceLevel(float v);
    // A move of at most this many rows is placed at once instead of gliding (-1: every move glides).
    virtual int JumpRows() const { return -1; }
    // A glide from the level now to the target value (a newer one replaces a running one).
    void StartLevelAnimation();
    bool AnimationStep() override;

    std::int16_t m_nTextSize = 8;
    QString m_sTextStyle = QStringLiteral("FontStyleItalic");
    float m_fShown = 5.0f;
    float m_fTarget = 0.0f;
    float m_fFrom = 0.0f;
    float m_fTo = 10.0f;
    std::int32_t m_nAccuracy = 1;
    std::uint32_t m_crText = 0x000000;
    std::uint32_t m_crTubeLeft = 0x000000;
    std::uint32_t m_crTubeRight = 0x808080;
    std::uint32_t m_crLiquidUp = 0x0000F4;
    std::uint32_t m_crLiquidDown = 0x00007F;
    bool m_bUnderline = true;
    bool m_bRulerVisible = true;
    bool m_bRulerLeft = true;
    bool m_bEnabled = true;
    bool m_bAnimation = true;

private:
    std::optional<QFont> m_font;
    FaceKey m_faceKey;
    QImage m_staticFace;
    int m_nFaceBuilds = 0;
    ScaleLayout m_lastScale;
    int m_lastMarkX = 0;
    int m_paintW = -1, m_paintH = -1;
    // The running glide: rows from and to, and its start on the steady clock.
    int m_animFromRow = 0, m_animToRow = 0;
    int m_animRow = 0;                     // the row of the last frame
    std::uint64_t m_animStart = 0;
};

} // namespace kuv
