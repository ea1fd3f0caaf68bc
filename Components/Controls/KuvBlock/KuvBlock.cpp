// Групповой выбор: a filled rectangle with a thin frame and a caption (horizontal or
// turned by 90° either way) that groups the components placed on it. No contacts;
// the host keeps its properties.
#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <QPainter>
#include <QStringList>

namespace kuv {

// The properties are held as plain members that the dispatch table exposes through getters and
// setters; the setters go through SetStore, and DrawControl reads the members at the next
// painting. Text position and alignment are seen from outside as names but held as indices 0 to 2
// into the two name arrays, so the order of those arrays, the cases in DrawControl and kHorizontal
// must agree.
class CKuvBlockCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }

    int OnCreateComponent() override {
        const QString name = QStringLiteral("Групповой выбор");
        // A failed creation ends here, before the caption, the size and the names are touched.
        if (OnCreate(name) == -1) return -1;
        SetIndexedCaption(name);
        ApplyStandardSize(0, 0, 110, 200, true);
        // Both name arrays are translated in place, and getters and setters share them. From here
        // on a setter recognises the translated text, compared letter for letter, and the getter
        // gives the same text back.
        for (QString& s : m_positionNames) s = Translate(s);
        for (QString& s : m_alignmentNames) s = Translate(s);
        return 0;
    }

    void DrawControl(QPainter& p, const QRect& r) override;

    QString GetText() const { return m_sText; }
    void SetText(const QString& v) { SetStore(m_sText, v); }
    // Not const, because NameOf may write a corrected index back into the member.
    QString GetTextPosition() { return NameOf(m_positionNames, m_nTextPosition); }
    void SetTextPosition(const QString& v) { SetStore(m_nTextPosition, IndexOf(m_positionNames, v)); }
    std::int16_t GetTextSize() const { return m_nTextSize; }
    void SetTextSize(std::int16_t v) { SetStore(m_nTextSize, v); }
    QString GetTextStyle() const { return m_sTextStyle; }
    void SetTextStyle(const QString& v) { SetStore(m_sTextStyle, v); }
    std::int32_t GetTextColor() const { return std::int32_t(m_crText); }
    void SetTextColor(std::int32_t v) { SetStore(m_crText, std::uint32_t(v)); }
    std::int32_t GetFrameColor() const { return std::int32_t(m_crFrame); }
    void SetFrameColor(std::int32_t v) { SetStore(m_crFrame, std::uint32_t(v)); }
    std::int32_t GetBackColor() const { return std::int32_t(m_crBackFill); }
    void SetBackColor(std::int32_t v) { SetStore(m_crBackFill, std::uint32_t(v)); }
    bool GetTransparent() const { return m_nTransparent != 0; }
    void SetTransparent(bool v) { SetStore(m_nTransparent, std::int16_t(v ? 1 : 0)); }
    QString GetAlignment() { return NameOf(m_alignmentNames, m_nAlignment); }
    void SetAlignment(const QString& v) { SetStore(m_nAlignment, IndexOf(m_alignmentNames, v)); }

private:
    // The name of an index; an index out of range is reset to 0 first.
    static QString NameOf(const QString (&names)[3], std::int32_t& index) {
        // The index is a reference to the member, so the correction lasts: 3 becomes 0 here and
        // the next painting sees 0 as well. It also keeps the array access below in bounds.
        if (index < 0 || index > 2) index = 0;
        return names[index];
    }
    // The index of a name; any other text gives 0.
    static std::int32_t IndexOf(const QString (&names)[3], const QString& v) {
        for (std::int32_t i = 0; i < 3; ++i)
            if (names[i] == v) return i;
        return 0;
    }

    QString m_sText;
    std::int32_t m_nTextPosition = 0;   // 0 horizontal, 1 turned by 90°, 2 by -90°
    std::int16_t m_nTextSize = 12;
    QString m_sTextStyle = QStringLiteral("FontStyleRegular");
    std::uint32_t m_crText = 0, m_crFrame = 0x808080, m_crBackFill = 0x808080;
    std::int16_t m_nTransparent = 1;    // fill with the page colour
    std::int32_t m_nAlignment = 0;      // 0 left, 1 centre, 2 right
    QString m_positionNames[3] = {QStringLiteral("Горизонтально"), QStringLiteral("Поворот на 90°"),
                                  QStringLiteral("Поворот на -90°")};
    QString m_alignmentNames[3] = {QStringLiteral("По левому краю"), QStringLiteral("По середине"),
                                   QStringLiteral("По правому краю")};
};

void CKuvBlockCtrl::DrawControl(QPainter& p, const QRect& r) {
    // The right and bottom edges are computed as exclusive ones, since QRect::right() gives the
    // last column inside. A rectangle at 0 with width 110 has right = 110 here, where r.right()
    // would be 109.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    // The frame is one pixel wide and runs along the axes; smoothing would spread it over two rows
    // of pixels.
    p.setRenderHint(QPainter::Antialiasing, false);

    // Transparent does not leave the ground unpainted: the area is filled with the colour from
    // backColor() instead of the control's own.
    const QColor fill = m_nTransparent != 0 ? backColor() : ColorFromRef(m_crBackFill);
    // The fill reaches one pixel past each side so that no edge is left bare. For 110 by 200 at
    // the origin it starts at -1, -1 and measures 112 by 202.
    p.fillRect(QRect(left - 1, top - 1, right - left + 2, bottom - top + 2), fill);

    QColor frame = ColorFromRef(m_crFrame);
    // 0x96 is 150 of 255, so the frame is about 59 % opaque and blends with the fill, which has to
    // be painted before it.
    frame.setAlpha(0x96);
    p.setPen(QPen(frame, 1));
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one pixel pen covers one pixel more than its rectangle's width.
    // Width 110 therefore gives a rectangle of 109, whose right line falls on column 109, the last
    // one inside.
    p.drawRect(QRectF(left, top, right - left - 1, bottom - top - 1));

    // Leaving here is fine for the painter's state, as save() comes only further down.
    if (m_sText.isEmpty()) return;
    p.setFont(MakeFont(float(m_nTextSize), FontStyleFromName(m_sTextStyle, 0)));
    p.setPen(ColorFromRef(m_crText));
    static constexpr Qt::Alignment kHorizontal[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    // The range is checked again because painting does not pass through NameOf; an index outside 0
    // to 2 falls back to the left. The vertical placing is the middle in every case.
    const Qt::Alignment align =
        (m_nAlignment >= 0 && m_nAlignment <= 2 ? kHorizontal[m_nAlignment] : Qt::AlignLeft) | Qt::AlignVCenter;
    // Rotation and clipping last until restore(), so the caller gets its painter back unturned and
    // with its former clip.
    p.save();
    QRectF box;
    // The painter turns about the origin, so a turned box needs coordinates that land back on the
    // control. Each of the three boxes leaves a margin of 2 and takes the control's corner to be
    // at the origin.
    switch (m_nTextPosition) {
    case 1:
        p.rotate(90);
        // After a turn by 90° a local point (x, y) appears at (-y, x). For 110 by 200 the box is
        // (2, -108, 196, 106), which covers x 2 to 108 and y 2 to 198 on the control, and the text
        // runs downward.
        box = QRectF(2, 2 - right, bottom - 4, right - 4);
        break;
    case 2:
        p.rotate(-90);
        // After a turn by -90° a local point (x, y) appears at (y, -x). For 110 by 200 the box is
        // (-198, 2, 196, 106), which covers the same area, with the text running upward.
        box = QRectF(2 - bottom, 2, bottom - 4, right - 4);
        break;
    default:
        box = QRectF(2, 2, right - 4, bottom - 4);
        break;
    }
    // As a layout box does: words wrap, and what does not fit is cut at its edges.
    p.setClipRect(box, Qt::IntersectClip);
    // Alignment works along the turned line: "left" is the upper end after a turn by 90° and the
    // lower end after -90°.
    p.drawText(box, int(align) | Qt::TextWordWrap, m_sText);
    p.restore();
}

const DispatchTable& CKuvBlockCtrl::staticDispatchTable() {
    using C = CKuvBlockCtrl;
    // Built once at the first call and chained to the table of the base class. Callers bind to the
    // member numbers and names, so existing ones must keep their values.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvBlock"), {
        property<&C::GetText, &C::SetText>(1, QStringLiteral("Text")).help(QStringLiteral("Текстовая надпись")),
        property<&C::GetTextPosition, &C::SetTextPosition>(2, QStringLiteral("TextPosition"))
            .help(QStringLiteral("Положение текста:Горизонтально;Поворот на 90°;Поворот на -90°;")),
        property<&C::GetTextSize, &C::SetTextSize>(3, QStringLiteral("TextSize")).help(QStringLiteral("Размер текста")),
        property<&C::GetTextStyle, &C::SetTextStyle>(4, QStringLiteral("TextStyle"))
            .help(QStringLiteral("Стиль текста: FontStyleRegular; FontStyleBold; FontStyleItalic; FontStyleBoldItalic; "
                                 "FontStyleUnderline; FontStyleStrikeout;")),
        property<&C::GetTextColor, &C::SetTextColor>(5, QStringLiteral("TextColor")).help(QStringLiteral("Цвет текста")),
        property<&C::GetFrameColor, &C::SetFrameColor>(6, QStringLiteral("FrameColor")).help(QStringLiteral("Цвет рамки")),
        property<&C::GetBackColor, &C::SetBackColor>(7, QStringLiteral("BackColor")).help(QStringLiteral("Цвет фона")),
        property<&C::GetTransparent, &C::SetTransparent>(8, QStringLiteral("Transparent"))
            .help(QStringLiteral("Прозрачность")),
        property<&C::GetAlignment, &C::SetAlignment>(9, QStringLiteral("Alignment"))
            .help(QStringLiteral("Выравнивание:По левому краю;По середине;По правому краю;")),
    });
    return t;
}

} // namespace kuv

// COM clients find the component by these identifiers and by its program name, so they have to
// stay as they are for existing documents.
KUV_COMPONENT_MODULE(kuv::CKuvBlockCtrl, "KuvBlock", "{A5AF7777-AD9B-4651-99B5-D9825F2AA451}",
                     "{60B380F0-DA6B-4BCF-B312-ABE90A71A83C}", "KUV.BlockCtrl.1", "Групповой выбор", 0, 1)
