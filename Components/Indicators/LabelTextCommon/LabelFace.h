#pragma once
// CKuvLabelFaceBase: what the static label and the text label share: their
// properties and their face, an optionally framed box in the back colour or the
// page colour with the label text in a chosen size, style, colour and alignment.
#include <DrawnControl.h>

#include <QString>

#include <cstdint>

namespace kuv {

class CKuvLabelFaceBase : public CKuvDrawnControl {
public:
    // String resources of both modules: the default label text and the three alignment names.
    enum : int { IDS_DEFAULT_TEXT = 3, IDS_ALIGN_LEFT = 4, IDS_ALIGN_MIDDLE = 5, IDS_ALIGN_RIGHT = 6 };

    void DrawControl(QPainter& p, const QRect& r) override;

    // Qt::AlignLeft / AlignHCenter / AlignRight for the stored alignment text; any
    // other text is replaced by the left name (stored) and gives AlignLeft.
    int ResolveAlignment();

    std::int16_t GetTextSize() const { return std::int16_t(m_nTextSize); }
    void SetTextSize(std::int16_t v) { SetStore(m_nTextSize, std::int32_t(v)); }
    QString GetTextStyle() const { return m_sTextStyle; }
    void SetTextStyle(const QString& v) { SetStore(m_sTextStyle, v); }
    bool GetTransparent() const { return m_bTransparent; }
    void SetTransparent(bool v) { SetStore(m_bTransparent, v); }
    std::int32_t GetBackColor() const { return std::int32_t(m_crBack); }
    void SetBackColor(std::int32_t v) { SetStore(m_crBack, std::uint32_t(v)); }
    QString GetLabelText() const { return m_sText; }
    QString GetAlignment() const { return m_sAlignment; }
    void SetAlignment(const QString& v);
    bool GetFrame() const { return m_bFrame; }
    void SetFrame(bool v);
    std::int32_t GetTextColor() const { return std::int32_t(m_crText); }

protected:
    // The window-creation steps after the contacts: the default text and the alignment names.
    void LoadLabelTexts();

    QString m_sText;
    std::uint32_t m_crBack = 0xFFFFFF;
    std::uint32_t m_crText = 0;
    std::int32_t m_nTextSize = 12;
    QString m_sTextStyle = QStringLiteral("FontStyleItalic");
    bool m_bTransparent = true;
    bool m_bFrame = false;
    QString m_sAlignment;
    QString m_sLeftName, m_sMiddleName, m_sRightName;
};

// The string table both modules declare.
#define KUV_LABEL_STRINGS(DefaultText)                                                                  \
    {{3, QStringLiteral(DefaultText)}, {4, QStringLiteral("По левому краю")},                            \
     {5, QStringLiteral("По середине")}, {6, QStringLiteral("По правому краю")}}

} // namespace kuv
