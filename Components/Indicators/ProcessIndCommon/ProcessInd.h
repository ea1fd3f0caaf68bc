#pragma once
// What the horizontal and the vertical progress indicator share: members,
// properties, value intake, the smooth move of the bar and the common part of
// the face (background, trough, percentage text). Each indicator draws its fills.
#include "ProcessIndMath.h"

#include <DrawnControl.h>
#include <DrawingHelpers.h>
#include <PolygonGradient.h>

#include <QBrush>
#include <QPolygonF>
#include <QStringList>

namespace kuv {

class CKuvProcessIndBase : public CKuvDrawnControl {
public:
    struct Traits {
        QString caption;            // default caption and display name
        int operateW, operateH;     // standard size in the operator view
        int styleCount;             // 5 horizontal, 4 vertical
        bool vertical;
    };
    explicit CKuvProcessIndBase(const Traits& traits);

    // The dispatch members both indicators have (ids 1 to 12).
    static std::vector<DispEntry> commonEntries(const QString& styleHelp);
    static const QStringList& untranslatedStyles();

    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void DrawControl(QPainter& p, const QRect& r) override;
    bool AnimationStep() override;

    // ---- properties ----
    float GetMaxValue() const { return m_fMax; }
    void SetMaxValue(float v);
    float GetCurrValue() const { return m_fCurrent; }
    void SetCurrValue(float v);
    std::int32_t GetFillColorUp() const { return std::int32_t(m_crFillUp); }
    void SetFillColorUp(std::int32_t v) { SetCompare(m_crFillUp, std::uint32_t(v)); }
    std::int32_t GetFillColorDown() const { return std::int32_t(m_crFillDown); }
    void SetFillColorDown(std::int32_t v) { SetCompare(m_crFillDown, std::uint32_t(v)); }
    std::int32_t GetBackColorUp() const { return std::int32_t(m_crBackUp); }
    void SetBackColorUp(std::int32_t v) { SetCompare(m_crBackUp, std::uint32_t(v)); }
    std::int32_t GetBackColorDown() const { return std::int32_t(m_crBackDown); }
    void SetBackColorDown(std::int32_t v) { SetCompare(m_crBackDown, std::uint32_t(v)); }
    bool GetFrameVisible() const { return m_bFrameVisible != 0; }
    void SetFrameVisible(bool v) { SetCompare(m_bFrameVisible, std::int16_t(v ? -1 : 0)); }
    bool GetProcentVisible() const { return m_bProcentVisible != 0; }
    void SetProcentVisible(bool v) { SetCompare(m_bProcentVisible, std::int16_t(v ? -1 : 0)); }
    QString GetStyle();
    void SetStyle(const QString& text);
    bool GetAnimationEnable() const { return m_bAnimationEnable != 0; }
    void SetAnimationEnable(bool v) { SetStoreOnly(m_bAnimationEnable, std::int16_t(v ? -1 : 0)); }
    bool GetEnable() const { return m_bEnable != 0; }
    void SetEnable(bool v) { SetCompare(m_bEnable, std::int16_t(v ? -1 : 0)); }
    std::int32_t GetBackColor() const { return std::int32_t(m_crBackground); }
    void SetBackColor(std::int32_t v) { SetCompare(m_crBackground, std::uint32_t(v)); }

    // ---- state (tests read it through the face) ----
    float percent() const { return m_fPercent; }
    float fillLength() const { return m_fFill; }
    int styleIndex() const { return m_nStyle; }

protected:
    // The fill of the current style in the rectangle r, fill length F.
    virtual void DrawFill(QPainter& p, const QRect& r, float F) = 0;

    // Rounded box (x, y, width, height, radius, corner mode): pen first, then brush.
    static void RoundBox(QPainter& p, qreal x, qreal y, qreal w, qreal h, qreal radius, int corners,
                         const QPen* pen, const QBrush* brush);
    // Brushes of the styles (greys while disabled).
    QBrush TroughBrush(const QRect& r) const;
    QBrush AngleBrush(const QRectF& over, qreal degrees, qreal focus, qreal scale) const;
    QBrush StripBrush(QPointF from, QPointF to) const;
    QBrush FillPathBrush(const QPolygonF& polygon, qreal downFrom) const;
    QColor fillUp() const;
    QColor fillDown() const;
    // The trough and, when FrameVisible, its frame (styles 0 to 3).
    void DrawTrough(QPainter& p, const QRect& r, int radius);

    int barLength(int clientW, int clientH) const {
        return processind::BarLength(m_traits.vertical, m_nStyle, clientW, clientH, m_nInnerMargin);
    }
    QSize clientSize() const;
    void TakeValue(float v);

    const Traits m_traits;
    float m_fCurrent = 0;
    float m_fMax = 0;
    float m_fPercent = 0;
    std::uint32_t m_crFillUp = 0x00E8A200, m_crFillDown = 0x00FFFFFF;
    std::uint32_t m_crBackUp = 0x00000000, m_crBackDown = 0x00C0C0C0;
    std::int16_t m_bFrameVisible = 0, m_bProcentVisible = 0;
    std::int32_t m_nStyle = processind::kSteadyStyle;
    QString m_sStyle;
    QStringList m_styleNames;
    std::int16_t m_bAnimationEnable = -1;
    float m_fFill = 0;
    std::int32_t m_nInnerMargin = processind::kMargin;
    std::int16_t m_bEnable = -1;
    std::uint32_t m_crBackground = 0x00FFFFFF;
    // The running move of the bar: from, to, and when it started (steady ms).
    double m_animFrom = 0, m_animTo = 0;
    std::uint64_t m_animStart = 0;
};

} // namespace kuv
