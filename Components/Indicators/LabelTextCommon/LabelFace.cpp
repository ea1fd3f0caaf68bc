/*
 * Holds a label's alignment and frame settings and paints its background, optional frame and
 * wrapped text. Alignment is kept as a translated name, so LoadLabelTexts has to supply the three
 * names before ResolveAlignment can turn the stored one into a Qt flag during painting. The
 * setters repaint only on a real change but set the modified flag every time.
 */
#include "LabelFace.h"

#include <DrawingHelpers.h>

#include <QPainter>

namespace kuv {

void CKuvLabelFaceBase::LoadLabelTexts() {
    const QString text = LoadTranslatedString(IDS_DEFAULT_TEXT);
    m_sLeftName = LoadTranslatedString(IDS_ALIGN_LEFT);
    m_sMiddleName = LoadTranslatedString(IDS_ALIGN_MIDDLE);
    m_sRightName = LoadTranslatedString(IDS_ALIGN_RIGHT);
    m_sAlignment = m_sLeftName;
    m_sText = text;
}

void CKuvLabelFaceBase::SetAlignment(const QString& v) {
    if (v != m_sAlignment) {
        m_sAlignment = v;
        Repaint();
    }
    SetModifiedFlag();
}

void CKuvLabelFaceBase::SetFrame(bool v) {
    if (m_bFrame != v) {
        m_bFrame = v;
        Repaint();
    }
    SetModifiedFlag();
}

int CKuvLabelFaceBase::ResolveAlignment() {
    if (m_sAlignment == m_sLeftName) return Qt::AlignLeft;
    if (m_sAlignment == m_sMiddleName) return Qt::AlignHCenter;
    if (m_sAlignment == m_sRightName) return Qt::AlignRight;
    // An unknown name is replaced by the left one, so painting can change the stored property.
    m_sAlignment = m_sLeftName;
    return Qt::AlignLeft;
}

void CKuvLabelFaceBase::DrawControl(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    const QColor fill = m_bTransparent ? backColor() : ColorFromRef(m_crBack);
    if (m_bFrame) {
        p.fillRect(QRect(left - 1, top - 1, right - left + 1, bottom - top + 1), fill);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Argb(0x96000000), 1));
        // For a 100 by 40 face at the origin the dark outline spans columns 2 to 98 and rows 2 to
        // 38. The light lines then cross its right and bottom edges, and the outer pair lies on
        // column 99 and row 39.
        p.drawRect(QRect(left + 2, top + 2, right - left - 4, bottom - top - 4));
        p.setPen(QPen(Argb(0xE6FFFFFF), 1));
        p.drawLine(left + 1, bottom - 2, right - 2, bottom - 2);
        p.drawLine(right - 2, top + 1, right - 2, bottom - 2);
        p.setPen(QPen(Argb(0xC8FFFFFF), 1));
        p.drawLine(left, bottom - 1, right - 1, bottom - 1);
        p.drawLine(right - 1, top, right - 1, bottom - 1);
    } else {
        p.fillRect(QRect(0, 0, right, bottom), fill);
    }
    // Bold italic for a style name outside the list; the text wraps at words, clipped to its box.
    p.setFont(MakeFont(float(m_nTextSize), FontStyleFromName(m_sTextStyle, FontBold | FontItalic)));
    p.setPen(ColorFromRef(m_crText));
    const QRect layout(2, 2, right - 4, bottom - 4);
    // Saving the painter state confines the clip to the text.
    p.save();
    p.setClipRect(layout);
    p.drawText(layout, ResolveAlignment() | Qt::AlignVCenter | Qt::TextWordWrap, m_sText);
    p.restore();
}

} // namespace kuv
