// Текст: a comment on a page, a line of text in a box, edited in a settings sheet.
#include "LabelSettingsSheet.h"

#include <ComponentModule.h>
#include <LabelFace.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QPainter>

namespace kuv {

// Shows a fixed piece of text on a page and lets the user edit it in a modal sheet. WM_PAINT draws
// the image that RenderFace makes from the label's settings, except in the operator view, where
// the message goes to the base. WM_KUV_SHOW_SETTINGS opens the sheet through ShowSettings, which
// stores the new text and forces a repaint. ExchangeOwnProperties loads and saves colours, size,
// style and frame by version.
class CKuvStdLabelTextCtrl final : public CKuvLabelFaceBase {
    KUV_DECLARE_DISPATCH()
public:
    // The same grey is the stored colour's default in ExchangeOwnProperties and the value by which
    // ShowSettings ticks the transparency box, so the three must change together.
    CKuvStdLabelTextCtrl() { m_crBack = 0x808080; }

    // Equals the highest step tested in ExchangeOwnProperties; a new stored property needs a
    // higher version here and its own test there.
    std::uint32_t componentVersion() const override { return 0x30001; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;

    void SetString(const QString& v) { SetStore(m_sText, v); }
    // The cast keeps the bits, so -1 from a script becomes 0xFFFFFFFF.
    void SetTextColor(std::int32_t v) { SetStore(m_crText, std::uint32_t(v)); }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    void ShowSettings();   // the settings sheet; the label text becomes the page's text
};

void CKuvStdLabelTextCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The exchange works on signed values while the members are unsigned, hence the copies. They
    // start from the members, so a colour whose exchange is skipped comes back unchanged.
    std::int32_t back = std::int32_t(m_crBack), text = std::int32_t(m_crText);
    px.exchange(QStringLiteral("Цвет"), back, std::optional<std::int32_t>(0x808080));
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Размер цифр"), m_nTextSize, std::optional<std::int32_t>(12));
        px.exchange(QStringLiteral("Стиль текста"), m_sTextStyle, std::optional<QString>(QStringLiteral("FontStyleItalic")));
        // This key holds the transparency flag; the background colour itself is under "Цвет". The
        // keys belong to the stored format, so they have to stay as they are.
        px.exchange(QStringLiteral("Цвет фона"), m_bTransparent, std::optional<bool>(true));
    }
    if (versionsReach(0x10002)) px.exchange(QStringLiteral("Надпись в рамке"), m_bFrame, std::optional<bool>(false));
    if (versionsReach(0x30001)) px.exchange(QStringLiteral("Цвет текста"), text, std::optional<std::int32_t>(0));
    m_crBack = std::uint32_t(back);
    m_crText = std::uint32_t(text);
}

int CKuvStdLabelTextCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Текст");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(0, 0, 140, 30, true);
    LoadLabelTexts();
    return 0;
}

LRESULT CKuvStdLabelTextCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT && m_bOperateView != 1) {
        // The static label paints itself in both views (the frame paints the operator view).
        QPainter* target = paintPainter();
        QRect client;
        // With no painter or no client rectangle nothing is drawn, yet the message still counts as
        // handled.
        if (target && GetClientRect(hwnd(), &client)) {
            const QImage face = RenderFace(client.width(), client.height());
            if (!face.isNull()) target->drawImage(QPoint(0, 0), face);
        }
        return 0;
    }
    if (msg == WM_KUV_SHOW_SETTINGS) {
        ShowSettings();
        return 0;
    }
    return CKuvLabelFaceBase::windowProc(msg, w, l);
}

void CKuvStdLabelTextCtrl::ShowSettings() {
    const ComPtr<CKuvStdLabelTextCtrl> keep(this);   // the sheet runs a modal loop
    // The handle is kept apart from the object, because the window may be destroyed while the
    // sheet is open.
    const HWND own = hwnd();
    Window* window = windowFromHandle(own);
    const QString text = label::RunSettingsSheet(window ? window->widget() : nullptr, m_sText, m_crBack == 0x808080);
    // With the window gone the text is dropped; `keep` still holds the object, so returning
    // through it is valid.
    if (!IsWindow(own)) return;
    // Cancel brings back the old text, and the comparison then keeps the page from being marked as
    // modified.
    if (text != m_sText) {
        m_sText = text;
        SetModifiedFlag();
    }
    // Hidden and shown again so that it repaints.
    if (IsWindowVisible(own)) {
        ShowWindow(own, SW_HIDE);
        ShowWindow(own, SW_SHOW);
    }
    Repaint();
}

const DispatchTable& CKuvStdLabelTextCtrl::staticDispatchTable() {
    using C = CKuvStdLabelTextCtrl;
    // Chains to CKuvDrawnControl's table and lists the label's properties itself. Clients can bind
    // to the numbers, so a new property takes the next free one instead of shifting these.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvStdLabelText"), {
        property<&C::GetTextSize, &C::SetTextSize>(1, "TextSize").help(QStringLiteral("Размер текста")),
        property<&C::GetTextStyle, &C::SetTextStyle>(2, "TextStyle")
            .help(QStringLiteral("Стиль текста: FontStyleRegular; FontStyleBold; FontStyleItalic; FontStyleBoldItalic; "
                                 "FontStyleUnderline; FontStyleStrikeout;")),
        property<&C::GetTransparent, &C::SetTransparent>(3, "Transparent").help(QStringLiteral("Прозрачность")),
        property<&C::GetBackColor, &C::SetBackColor>(4, "BackColor").help(QStringLiteral("Цвет фона")),
        property<&C::GetLabelText, &C::SetString>(5, "String").help(QStringLiteral("Надпись")),
        property<&C::GetAlignment, &C::SetAlignment>(6, "Alignment")
            .help(QStringLiteral("Выравнивание: По левому краю; По середине; По правому краю;")),
        property<&C::GetFrame, &C::SetFrame>(7, "Frame"),
        property<&C::GetTextColor, &C::SetTextColor>(8, "TextColor"),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built on the first call; later calls reuse the same object.
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvStdLabelText"), "{3FEAC905-E5AD-4E49-A4B7-69309D9E4531}",
        kuv::componentClass<kuv::CKuvStdLabelTextCtrl>("{5B82715D-4731-4D2D-8443-5FA409EA978F}",
                                                       QStringLiteral("Kuv.StdLabelText.1"), QStringLiteral("Текст"), 0,
                                                       1, QStringLiteral("KuvStdLabelText")),
        KUV_LABEL_STRINGS("Комментарий"));
    return def;
}
