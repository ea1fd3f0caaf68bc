// Метка: a label whose text also arrives on its input and is passed on to its output.
#include <ComponentModule.h>
#include <LabelFace.h>
#include <OldFontBlob.h>

#include <kuv/protocol.h>

#include <QtGlobal>

#include <optional>

namespace kuv {

// Shows a text and passes it on from input contact 1 to output contact 2. A text arriving in
// RefreshDataU and one set through the String property are both stored in m_sText first and then
// go through SendLabelText, which repaints and sends a record pointing at that member. The
// m_bSending flag stops the text from circulating when links lead it back here. Drawing and most
// of the style accessors are inherited from the label base class.
class CKuvLabelTextCtrl final : public CKuvLabelFaceBase {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    void SetText(const QString& v);
    void SetTextColor(std::int32_t v) { SetStoreOnly(m_crText, std::uint32_t(v)); }
    void SendLabelText();

private:
    ValueRecord m_record;                                  // type 4, its value field at m_sText when sent
    std::optional<tooltip::FontDescription> m_oldFont;     // of the first version; never drawn with
    // True only while SendRefreshDataU runs inside SendLabelText.
    bool m_bSending = false;
};

void CKuvLabelTextCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The exchange works on signed copies, while the members are unsigned; they are written back
    // below, so a loaded colour takes effect only there.
    std::int32_t back = std::int32_t(m_crBack), text = std::int32_t(m_crText);
    px.exchange(QStringLiteral("Цвет фона"), back, std::optional<std::int32_t>(0xFFFFFF));
    px.exchange(QStringLiteral("Цвет текста"), text, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Прозрачность"), m_bTransparent, std::optional<bool>(true));
    m_crBack = std::uint32_t(back);
    m_crText = std::uint32_t(text);
    // For data older than this version the size, style and frame are not exchanged and keep their
    // current values.
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Размер цифр"), m_nTextSize, std::optional<std::int32_t>(12));
        px.exchange(QStringLiteral("Стиль текста"), m_sTextStyle, std::optional<QString>(QStringLiteral("FontStyleItalic")));
        px.exchange(QStringLiteral("Надпись в рамке"), m_bFrame, std::optional<bool>(false));
    }
    // The first version kept a font; it is read (only a sound blob of length 92) and never written.
    if (px.isLoading() && m_nLoadedVersion == 0x10000) {
        Variant blob;
        // Reset before the lookup, so a second load without the entry does not keep the font of
        // the one before.
        m_oldFont.reset();
        if (px.lookup(QStringLiteral("Data Base"), VT_VARIANT, &blob)) {   // as stored: any kind is checked
            QString why;
            m_oldFont = tooltip::ReadOldFontBlob(blob, &why);
            // A blob that cannot be read costs only a warning: m_oldFont stays empty and the load
            // goes on.
            if (!m_oldFont)
                qWarning("KuvLabelText: the stored old font (\"Data Base\") is skipped: %s", qUtf8Printable(why));
        }
    }
}

int CKuvLabelTextCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Метка");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(180, 45, 120, 30, true);
    // Contact numbers 1 and 2 are repeated as literals in RefreshDataU and SendLabelText, so they
    // must be changed together.
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("На вход подается строка - надпись метки"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_STRING, VALUE_TEXT, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("На выход подается строка - надпись метки"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, false, true);
    AddPropertyManagerContact();
    LoadLabelTexts();
    m_record.type = RECORD_TEXT;
    return 0;
}

void CKuvLabelTextCtrl::SendLabelText() {
    m_record.type = RECORD_TEXT;
    // The record carries the address of m_sText, not a copy. The text must therefore be in place
    // before the send, and a receiver that wants to keep it has to copy it, as RefreshDataU does.
    m_record.payload.pointer = &m_sText;
    Repaint();
    // A text that comes back round a loop of links while it goes out is shown, not sent again.
    if (m_bSending) return;
    // If output 2 leads through another label back to input 1, the send below re-enters
    // RefreshDataU and then SendLabelText before it returns. That inner call finds the flag set,
    // repaints and leaves; without the flag the two would call each other without end.
    m_bSending = true;
    SendRefreshDataU(2, m_sHelpString, &m_record);
    m_bSending = false;
}

// Sends even when the text is unchanged, and does not test for the operate view as RefreshDataU
// does.
void CKuvLabelTextCtrl::SetText(const QString& v) {
    m_sText = v;
    SendLabelText();   // repaints
    SetModifiedFlag();
}

std::int32_t CKuvLabelTextCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    const auto* rec = record.as<const ValueRecord>();
    // The type must be checked before the cast below, because the payload pointer itself does not
    // say what it points to. A null record, another type, another pin or a control outside the
    // operate view changes nothing here and goes only to the base.
    if (m_bOperateView == 1 && pinNum == 1 && rec && rec->type == RECORD_TEXT && rec->payload.pointer) {
        // Copies the text, since the pointer belongs to the sender's record.
        m_sText = *static_cast<const QString*>(rec->payload.pointer);
        SendLabelText();
    }
    return CKuvLabelFaceBase::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

const DispatchTable& CKuvLabelTextCtrl::staticDispatchTable() {
    using C = CKuvLabelTextCtrl;
    // Assigning String runs SetText and so also sends the text, while the SendText method sends
    // the current text again without changing it.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvLabelText"), {
        property<&C::GetTextSize, &C::SetTextSize>(1, "TextSize").help(QStringLiteral("Размер текста")),
        property<&C::GetTextStyle, &C::SetTextStyle>(2, "TextStyle")
            .help(QStringLiteral("Стиль текста: FontStyleRegular; FontStyleBold; FontStyleItalic; FontStyleBoldItalic; "
                                 "FontStyleUnderline; FontStyleStrikeout;")),
        property<&C::GetTransparent, &C::SetTransparent>(3, "Transparent").help(QStringLiteral("Прозрачность")),
        property<&C::GetBackColor, &C::SetBackColor>(4, "BackgroundColor").help(QStringLiteral("Цвет фона")),
        property<&C::GetLabelText, &C::SetText>(5, "String").libname(QStringLiteral("Text")).help(QStringLiteral("Надпись")),
        property<&C::GetAlignment, &C::SetAlignment>(6, "Alignment")
            .help(QStringLiteral("Выравнивание: По левому краю; По середине; По правому краю;")),
        property<&C::GetFrame, &C::SetFrame>(7, "Frame"),
        method<&C::SendLabelText>(8, "SendText").help(QStringLiteral("Отправка текста")),
        property<&C::GetTextColor, &C::SetTextColor>(9, "TextColor"),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built on the first call and returned by reference afterwards. Besides the class, the module
    // carries a table of label strings.
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvLabelText"), "{00C6E3DC-A567-4D93-8843-2365BA7A3C72}",
        kuv::componentClass<kuv::CKuvLabelTextCtrl>("{EA637C7F-BC3B-44FE-B990-9985C26273C1}",
                                                    QStringLiteral("Kuv.LabelText.1"), QStringLiteral("Метка"), 1, 1,
                                                    QStringLiteral("KuvLabelText")),
        KUV_LABEL_STRINGS("Текст метки"));
    return def;
}
