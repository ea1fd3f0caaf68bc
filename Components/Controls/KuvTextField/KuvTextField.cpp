// Текстовое поле: a multi-line text the operator edits at run time. The text goes out on
// contact 1 on every change ("по изменению") or on a pulse on contact 2 ("по импульсу"); a
// text on contact 3 replaces it.
#include <ComponentModule.h>

#include <kuv/commctrl.h>
#include <kuv/widgethost.h>

#include <QFont>
#include <QPlainTextEdit>

#include <algorithm>

namespace kuv {

// m_sText is the text of record and the child edit field shows it. Outside changes come in through
// UpdateText, the operator's through EN_CHANGE and OnEditChange; both leave through SendText. The
// field may be missing, so its users go through Edit() or test m_hEdit first.
class CKuvTextFieldCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Comes back in the low word of WM_COMMAND, where windowProc recognises the field by it.
    static constexpr int kEditId = 1;

    CKuvTextFieldCtrl();

    std::uint32_t componentVersion() const override { return 0x30002; }
    void ExchangeOwnProperties(PropExchange&) override {}   // the host keeps the properties
    int OnCreateComponent() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;

    QString GetText() const { return m_sText; }
    // Goes through UpdateText, so in change mode a property write is also sent on contact 1.
    void SetText(const QString& v) { UpdateText(v); }
    QString GetType() const { return m_sType; }
    // The string is stored unchecked. OnChangeMode compares it with the translated m_sOnChange, so
    // any other text means that changes are not sent by themselves.
    void SetType(const QString& v) {
        m_sType = v;
        SetModifiedFlag();
    }
    bool GetEditability() const { return m_bEditability; }
    void SetEditability(bool v);
    std::int32_t GetFontSize() const { return m_nFontSize; }
    void SetFontSize(std::int32_t v);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    QPlainTextEdit* Edit() const;
    bool OnChangeMode() const { return m_sType == m_sOnChange; }
    void UpdateText(const QString& text);
    void OnEditChange();
    void CheckLines(bool afterChange);
    void SendText();
    void MakeFont();
    void EnableEdit();

    QString m_sText;
    QString m_sOnChange, m_sOnPulse;   // the two modes, translated
    QString m_sType;
    bool m_bEditability = true;
    std::int32_t m_nFontSize = 15;
    // Set while a change the component makes itself is still to be reported. Clear at the
    // start: the field reports no change of its own at creation, so the operator's first
    // edit is sent.
    bool m_bSkipChange = false;
    // Block count at the last check. A document has at least one block, so the 0 makes the first
    // CheckLines with a field count as a change.
    std::int32_t m_nLines = 0;
    // m_output serves as a template that SendText copies; the payload pointer of m_lastReceived is
    // either null or the address of m_sLastReceived.
    ValueRecord m_output, m_lastReceived;
    QString m_sLastReceived;
    HWND m_hEdit = 0;
    HFONT m_hFont = 0;
};

CKuvTextFieldCtrl::CKuvTextFieldCtrl()
    : m_sOnChange(QStringLiteral("по изменению")), m_sOnPulse(QStringLiteral("по импульсу")), m_sType(m_sOnChange) {}

int CKuvTextFieldCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Текстовое поле");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(180, 50, 130, 25, true);
    AddContact(1, QStringLiteral("Текст"), QStringLiteral("Надпись текстового поля"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_LONG, true, true, true);
    AddContact(2, QStringLiteral("Текст"), QStringLiteral("Передать строку"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Текст"), QStringLiteral("Передать строку"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_STRING, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    // Has to be found out before m_sOnChange is translated: afterwards an untouched m_sType would
    // no longer equal it, and a new component would drop out of change mode.
    const bool defaultType = m_sType == m_sOnChange;
    m_sOnChange = Translate(m_sOnChange);
    m_sOnPulse = Translate(m_sOnPulse);
    if (defaultType) m_sType = m_sOnChange;
    // Created with an empty rectangle; OnSize gives it the whole client area, in the operate view
    // only.
    m_hEdit = CreateWidgetWindow(hwnd(), kEditId, QRect(), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE,
                                 [](QWidget* parent, WidgetWindow& self) -> QWidget* {
                                     auto* edit = new QPlainTextEdit(parent);
                                     edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                                     // The handle is captured by value because the lambda outlives
                                     // this call. With the edit as context object, Qt drops the
                                     // connection together with the widget.
                                     const HWND h = self.hwnd();
                                     QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                                                      [h] { commandParent(h, EN_CHANGE); });
                                     return edit;
                                 });
    if (Edit()) {
        MakeFont();
        // Disabled until EnableEdit finds the project running.
        EnableWindow(m_hEdit, false);
    }
    m_output.type = RECORD_TEXT;
    m_lastReceived.type = RECORD_TEXT;
    return 0;
}

// The field goes before the font it draws with. The handles are zeroed, so a second call destroys
// nothing twice and Edit() returns null from then on.
void CKuvTextFieldCtrl::OnClose() {
    if (m_hEdit && IsWindow(m_hEdit)) DestroyWindow(m_hEdit);
    m_hEdit = 0;
    if (m_hFont) DeleteFont(m_hFont);
    m_hFont = 0;
    CKuvBasicOle::OnClose();
}

// Null when the field was not created, its window is gone or the widget is of another class.
QPlainTextEdit* CKuvTextFieldCtrl::Edit() const {
    if (!m_hEdit || !IsWindow(m_hEdit)) return nullptr;
    Window* w = windowFromHandle(m_hEdit);
    return w ? qobject_cast<QPlainTextEdit*>(w->widget()) : nullptr;
}

// The misspelt family matches no font; the Swiss family decides, as it does on Windows.
void CKuvTextFieldCtrl::MakeFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Curier New"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(m_nFontSize);
    font.setWeight(QFont::Normal);
    // The old font is deleted only after the field has received the new one, so the field never
    // holds a deleted handle.
    const HFONT old = m_hFont;
    m_hFont = CreateFontHandle(font);
    if (m_hEdit && IsWindow(m_hEdit)) SendMessage(m_hEdit, WM_SETFONT, WPARAM(m_hFont), 1);
    if (old) DeleteFont(old);
}

void CKuvTextFieldCtrl::EnableEdit() {
    // Both conditions are needed: an editable field stays locked while the project is stopped.
    if (m_hEdit && IsWindow(m_hEdit)) EnableWindow(m_hEdit, m_bRunning && m_bEditability);
}

void CKuvTextFieldCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (m_bOperateView && m_hEdit && IsWindow(m_hEdit)) MoveWindow(m_hEdit, 0, 0, cx, cy, true);
}

LRESULT CKuvTextFieldCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // EnableEdit reads m_bRunning, so it comes after the base class has handled the switch.
    EnableEdit();
    return 0;
}

LRESULT CKuvTextFieldCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // The field's notifications end here; those other than EN_CHANGE are dropped and not passed to
    // the base class.
    if (msg == WM_COMMAND && LOWORD(w) == kEditId && HWND(l) == m_hEdit) {
        if (HIWORD(w) == EN_CHANGE) OnEditChange();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// ---- text ------------------------------------------------------------------------------------------

void CKuvTextFieldCtrl::SendText() {
    // Each send has its own copy: a partner that sets the text inside the call changes none.
    const QString copy = m_sText;
    // The payload points at a local string, valid only during the call, so a receiver that needs
    // the text later has to copy it, as RefreshDataU does.
    ValueRecord record = m_output;
    record.payload.pointer = &copy;
    SendRefreshDataU(1, m_sHelpString, &record);
}

// In change mode the text is sent first and the flag set before setPlainText, whose textChanged
// comes back through OnEditChange and would send the same text a second time. In other modes
// nothing is sent and the flag is left alone.
void CKuvTextFieldCtrl::UpdateText(const QString& text) {
    m_sText = text;
    if (OnChangeMode()) {
        SendText();
        m_bSkipChange = true;   // the change the next step causes is not sent again
    }
    // Takes m_sText, not the argument: if a partner replaced the text during the send, the field
    // shows the newer one.
    if (QPlainTextEdit* edit = Edit()) edit->setPlainText(m_sText);
    CheckLines(false);
    SetModifiedFlag();
}

// Runs for the operator's edits and for the component's own setPlainText alike. Outside change
// mode it only updates m_sText, which the next pulse sends.
void CKuvTextFieldCtrl::OnEditChange() {
    if (QPlainTextEdit* edit = Edit()) m_sText = edit->toPlainText();
    if (OnChangeMode()) {
        if (!m_bSkipChange) SendText();
        else m_bSkipChange = false;
    }
    CheckLines(true);
}

// A change of the line count re-enables the field (and after the operator's change
// gives it the focus back).
void CKuvTextFieldCtrl::CheckLines(bool afterChange) {
    QPlainTextEdit* edit = Edit();
    if (!edit) return;
    // Blocks are paragraphs, so a long line that wraps does not raise the count. Typing a line
    // break goes from 1 to 2 and passes the test below; typing within a line returns there.
    const std::int32_t lines = edit->blockCount();
    if (lines == m_nLines) return;
    EnableWindow(m_hEdit, false);
    // Enables the field again only if the project runs and editing is allowed.
    EnableEdit();
    if (afterChange) SetFocus(m_hEdit);
    m_nLines = lines;
}

// ---- inputs ------------------------------------------------------------------------------------------

std::int32_t CKuvTextFieldCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    // Only the value 1 sends; the return to 0 does nothing. The mode is not asked, so a pulse
    // sends in change mode too.
    if (pinNum == 2 && parametr == 1 && m_bRunning && m_bOperateView) SendText();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvTextFieldCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    const auto* rec = record.as<const ValueRecord>();
    if (pinNum == 3 && m_bRunning && m_bOperateView && rec) {
        m_lastReceived = *rec;
        // The sender's pointer is not kept beyond the call. It is replaced by the address of the
        // own copy, or stays null if the record has no text, and then the shown text is unchanged.
        m_lastReceived.payload.pointer = nullptr;
        if (const QString* text = rec->textPointer()) {
            // Built from characters and length, which copies the data instead of sharing the
            // sender's buffer.
            m_sLastReceived = QString(text->constData(), text->size());
            m_lastReceived.payload.pointer = &m_sLastReceived;
            UpdateText(m_sLastReceived);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t CKuvTextFieldCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                               std::int32_t partnerContact) {
    const std::int32_t r = CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    // Sent in either mode, so a partner on contact 1 does not wait for the next change or pulse.
    if (ownContact == 1) SendText();
    return r;
}

// ---- properties --------------------------------------------------------------------------------------

void CKuvTextFieldCtrl::SetEditability(bool v) {
    m_bEditability = v;
    EnableEdit();
    SetModifiedFlag();
}

void CKuvTextFieldCtrl::SetFontSize(std::int32_t v) {
    // Sizes below 4 are raised: setting 2 stores 4, and GetFontSize returns 4.
    m_nFontSize = std::max(v, 4);
    // Works before the field exists too: the font is kept, and OnCreateComponent later makes a new
    // one and deletes this.
    MakeFont();
    SetModifiedFlag();
}

const DispatchTable& CKuvTextFieldCtrl::staticDispatchTable() {
    using C = CKuvTextFieldCtrl;
    // Built once, on the first call, and chained to the base table.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTextField"), {
        property<&C::GetText, &C::SetText>(1, "Text").help(QStringLiteral("Текст")),
        property<&C::GetType, &C::SetType>(2, "Type").help(QStringLiteral("Режим работы:по изменению;по импульсу;")),
        property<&C::GetEditability, &C::SetEditability>(3, "Editability")
            .help(QStringLiteral("Редактируемость в режиме оператора")),
        property<&C::GetFontSize, &C::SetFontSize>(4, "FontSize").help(QStringLiteral("Размер шрифта")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTextFieldCtrl, "KuvTextField", "{C6E05B47-AF03-47CF-A10F-977D335E25BC}",
                     "{A67388D1-FEA9-4E03-A9F3-5D25F1AAFD51}", "KUV.TextField.1", "Текстовое поле", 1, 1)
