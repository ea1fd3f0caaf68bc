// Всплывающая подсказка: a page area that shows its message as a balloon tooltip while the
// operator rests the mouse on it; a text on its input is shown on the face and passed on.
#include <OldFontBlob.h>

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <kuv/commctrl.h>
#include <kuv/oletime.h>
#include <kuv/protocol.h>

#include <QPainter>

namespace kuv {

using namespace tooltip;

// Joins a drawn face, a separate tooltip window and two text contacts. The message reaches the
// tooltip through SetMessageText, while text arriving at the input goes to the face and the output
// through RefreshDataU. Mouse messages reach the tooltip through windowProc.
class CKuvTooltipTextCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    // Together with the window handle this number identifies the tool, so the add, update and
    // delete requests must all carry the same one.
    static constexpr UINT_PTR kToolId = 2000;

    CKuvTooltipTextCtrl() : m_sMessageText(QStringLiteral("Введите текст сообщения")) {}

    std::uint32_t componentVersion() const override { return 0x10000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    void DrawControl(QPainter& p, const QRect& r) override;
    void DrawInBuffer(Address) override {}   // no part of a page picture

    QString GetMessageText() const { return m_sMessageText; }
    void SetMessageText(const QString& v);
    std::int16_t GetTextSize() const { return m_nTextSize; }
    void SetTextSize(std::int16_t v) { SetStoreOnly(m_nTextSize, v); }
    std::int32_t GetTextColor() const { return std::int32_t(m_crText); }
    void SetTextColor(std::int32_t v);
    std::int32_t GetBackGroundColor() const { return std::int32_t(m_crBack); }
    void SetBackGroundColor(std::int32_t v);
    std::int32_t GetTimeDelay() const { return m_nTimeDelay; }
    void SetTimeDelay(std::int32_t v);
    bool GetOnOff() const { return m_bOnOff; }
    void SetOnOff(bool v) { SetStoreOnly(m_bOnOff, v); }
    // TextStyle reads as empty and its setter discards the argument. The style string kept for
    // storage is touched only by ExchangeOwnProperties.
    QString GetTextStyle() const { return QString(); }
    void SetTextStyle(const QString&) { SetModifiedFlag(); }

    // For tests: the tooltip window and whether it has the tool.
    HWND tooltipWindow() const { return m_hTip; }
    bool hasTool() const { return m_bToolAdded; }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    TOOLINFOW tool() const;

    QString m_sMessageText;
    std::int16_t m_nTextSize = 12;
    std::uint32_t m_crText = 0;
    std::uint32_t m_crBack = 0xFFFFFF;
    bool m_bOnOff = true;
    std::int32_t m_nTimeDelay = 500;
    QString m_sStoredTextStyle = QStringLiteral("FontStyleRegular");   // persisted, not drawn
    std::optional<FontDescription> m_oldFont;                          // as loaded, written back
    HWND m_hTip = 0;
    // True from a successful add until the delete. It chooses between adding and updating in
    // SetMessageText and gates the mouse relay in windowProc.
    bool m_bToolAdded = false;
    // Its payload points at m_sMessageText and not at a copy, so it is usable only while this
    // control exists.
    ValueRecord m_outgoing;
    ValueRecord m_lastReceived;                                        // its head; no address kept
};

void CKuvTooltipTextCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The exchange works on signed copies: they start from the members, so that saving writes the
    // current colours, and are copied back afterwards, so that loading takes effect.
    std::int32_t text = std::int32_t(m_crText), back = std::int32_t(m_crBack);
    px.exchange(QStringLiteral("Строка пометки"), m_sMessageText, std::optional<QString>(QStringLiteral("Введите текст сообщения")));
    // The two colours are stored under each other's names, as files of this component have them.
    px.exchange(QStringLiteral("Цвет фона"), text, std::optional<std::int32_t>(0xFFFFFF));
    px.exchange(QStringLiteral("Цвет текста"), back, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Прозрачность"), m_bOnOff, std::optional<bool>(true));
    m_crText = std::uint32_t(text);
    m_crBack = std::uint32_t(back);
    // When this does not hold, size and style keep the values they already have.
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Размер цифр"), m_nTextSize, std::optional<std::int16_t>(12));
        px.exchange(QStringLiteral("Стиль текста"), m_sStoredTextStyle, std::optional<QString>(QStringLiteral("FontStyleRegular")));
    }
    static const QString kOldFont = QStringLiteral("Data Base");
    if (px.isSaving()) {
        // Saving always writes a font entry: the one loaded earlier if there is one, otherwise an
        // Arial description built from the current text size.
        px.write(kOldFont, MakeOldFontBlob(m_oldFont ? *m_oldFont : DescribeFont(QStringLiteral("Arial"), m_nTextSize)));
    } else if (px.isLoading() && m_nLoadedVersion == 0x10000) {
        Variant blob;
        // Dropping the earlier font first means that a missing entry leaves none, and the next
        // save falls back to Arial.
        m_oldFont.reset();
        if (px.lookup(kOldFont, VT_ARRAY | VT_UI1, &blob)) m_oldFont = ReadOldFontBlob(blob);   // skipped unless sound
    }
}

int CKuvTooltipTextCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString caption = QStringLiteral("Всплывающая подсказка");
    // On failure the tooltip window is never created. m_hTip stays 0, and the setters skip their
    // messages because of it.
    if (OnCreate(caption) == -1) return -1;
    SetQueOnRun(1);
    SetModifiedFlag();
    SetIndexedCaption(caption);
    ApplyStandardSize(180, 52, 200, 50, true);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("На вход подается строка"), 0.0f, 0.5f, CONTACT_INPUT, IN_STRING,
               VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("На выход подается строка"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_LONG, true, false, true);
    // The tooltip is created with this control's window handle, so this must follow OnCreate. No
    // tool is registered here; SetMessageText does that.
    m_hTip = CreateWindowEx(0, QStringLiteral("tooltips_class32"), QString(), WS_POPUP | 0x64, QRect(), hwnd(), 0);
    if (m_hTip) {
        // A maximum width lets long messages wrap onto several lines; without one a Win32 tooltip
        // stays on a single line.
        SendMessage(m_hTip, TTM_SETMAXTIPWIDTH, 0, 600);
        SendMessage(m_hTip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, m_nTimeDelay);
    }
    // Both calls come after the window's creation because the setters forward a colour only when
    // m_hTip is set. They also reset the stored colours to black on white.
    SetTextColor(0);
    SetBackGroundColor(0xFFFFFF);
    AddPropertyManagerContact();
    m_outgoing.type = RECORD_TEXT;
    m_lastReceived.type = RECORD_TEXT;
    return 0;
}

// Fills in only the identity of the tool; callers add the text and rectangle their request needs.
TOOLINFOW CKuvTooltipTextCtrl::tool() const {
    TOOLINFOW ti;
    ti.hwnd = hwnd();
    ti.uId = kToolId;
    return ti;
}

// Stores the message and brings the tooltip in line with m_bOnOff: switched on, it updates the
// tool or adds it if absent; switched off, it deletes it. Since tools are added and removed only
// here, a change of m_bOnOff reaches the tooltip with the next call.
void CKuvTooltipTextCtrl::SetMessageText(const QString& v) {
    m_sMessageText = v;
    if (m_hTip && IsWindow(m_hTip)) {
        // The text and rectangle are only pointed to during the SendMessage calls, so a local
        // structure is enough.
        TOOLINFOW ti = tool();
        if (m_bOnOff) {
            ti.lpszText = v;
            if (m_bToolAdded) {
                SendMessage(m_hTip, TTM_UPDATETIPTEXTW, 0, LPARAM(&ti));
            } else {
                QRect client;
                GetClientRect(hwnd(), &client);
                // The tool covers the whole client area, in coordinates that start at 0, 0.
                ti.rect = QRect(0, 0, client.width(), client.height());
                // A refused add leaves the flag false, so the next message text tries again.
                m_bToolAdded = SendMessage(m_hTip, TTM_ADDTOOLW, 0, LPARAM(&ti)) != 0;
            }
        } else {
            SendMessage(m_hTip, TTM_DELTOOLW, 0, LPARAM(&ti));
            m_bToolAdded = false;
        }
    }
    SetModifiedFlag();
}

void CKuvTooltipTextCtrl::SetTextColor(std::int32_t v) {
    m_crText = std::uint32_t(v);
    // Before the window exists the colour is only stored.
    if (m_hTip) SendMessage(m_hTip, TTM_SETTIPTEXTCOLOR, WPARAM(m_crText));
    Repaint();
    SetModifiedFlag();
}

void CKuvTooltipTextCtrl::SetBackGroundColor(std::int32_t v) {
    m_crBack = std::uint32_t(v);
    if (m_hTip) SendMessage(m_hTip, TTM_SETTIPBKCOLOR, WPARAM(m_crBack));
    Repaint();
    SetModifiedFlag();
}

void CKuvTooltipTextCtrl::SetTimeDelay(std::int32_t v) {
    m_nTimeDelay = v;
    if (m_hTip) SendMessage(m_hTip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(v, 0));
    SetModifiedFlag();
}

LRESULT CKuvTooltipTextCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // Any nonzero w asks for the control to be hidden, before the base class handles the mode
    // change.
    HideControl(w != 0);
    return CKuvDrawnControl::OnRunMode(w, l);
}

LRESULT CKuvTooltipTextCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // The tooltip sees the mouse over the component through relayed messages.
    if (m_bToolAdded && m_hTip && ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE)) {
        // SendMessage returns after the tooltip has handled the event, so passing the address of a
        // local is enough.
        Msg relayed{hwnd(), msg, w, l, tickCount64()};
        SendMessage(m_hTip, TTM_RELAYEVENT, 0, LPARAM(&relayed));
    }
    // Relaying does not consume the message; the base class receives it either way.
    return CKuvDrawnControl::windowProc(msg, w, l);
}

// Takes text arriving at contact 1, shows it and sends it on through contact 2. It acts only while
// m_bOperateView is 1, and the base class is called with the unchanged record in every case.
std::int32_t CKuvTooltipTextCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               Address record) {
    const auto* rec = record.as<const ValueRecord>();
    if (m_bOperateView == 1 && pinNum == 1 && rec) {
        m_lastReceived = *rec;
        // The payload may be a pointer owned by the sender, so it is cleared in the kept copy to
        // avoid a dangling address.
        m_lastReceived.payload.raw = 0;
        // A record of another type, or one with a null pointer, is remembered but changes neither
        // the face nor the output.
        if (rec->type == RECORD_TEXT && rec->payload.pointer) {
            // The string is copied because the sender owns it. Assigning the member directly,
            // without SetMessageText, also leaves the modified flag alone.
            m_sMessageText = *static_cast<const QString*>(rec->payload.pointer);   // the tool's text stays
            Repaint();
            m_outgoing.type = RECORD_TEXT;
            // The receiver gets the address of the member, so the new text must be stored before
            // sending.
            m_outgoing.payload.pointer = &m_sMessageText;
            SendRefreshDataU(2, m_sHelpString, &m_outgoing);
        }
    }
    return CKuvDrawnControl::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvTooltipTextCtrl::DrawControl(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    const QPen dark(Argb(0x96000000), 1), light(Argb(0xE6FFFFFF), 1), outer(Argb(0xC8FFFFFF), 1);
    QColor textColor(Qt::black);
    // Switched on, the face is a plain fill, in the chosen colour only while not running. Switched
    // off, it gets the page background and a frame, and the text stays black.
    if (m_bOnOff) {
        p.fillRect(QRect(0, 0, right, bottom), m_bRunning ? backColor() : ColorFromRef(m_crBack));
        textColor = ColorFromRef(m_crText);
    } else {
        p.fillRect(QRect(left - 5, top - 5, right - left + 5, bottom - top + 5), backColor());
        p.setPen(dark);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(left - 2, top - 2, right - left, bottom - top));
        p.setPen(light);
        // For a 180 by 52 face at the origin, these lines fall on row 50 and column 178, and the
        // outer pair on row 51 and column 179.
        p.drawLine(left - 3, bottom - 2, right - 2, bottom - 2);
        p.drawLine(right - 2, top - 3, right - 2, bottom - 2);
        p.setPen(outer);
        p.drawLine(left - 4, bottom - 1, right - 1, bottom - 1);
        p.drawLine(right - 1, top - 4, right - 1, bottom - 1);
    }
    // The message is drawn only while not running; in operation the face shows just its background
    // or frame.
    if (m_bRunning) return;
    p.setFont(MakeFont(float(m_nTextSize), 0));
    p.setPen(textColor);
    p.drawText(QRect(2, 2, right - 4, bottom - 4), int(Qt::AlignLeft | Qt::AlignVCenter), m_sMessageText);
}

const DispatchTable& CKuvTooltipTextCtrl::staticDispatchTable() {
    using C = CKuvTooltipTextCtrl;
    // Built once, on the first call, with the drawn control's table as its first argument.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvTooltipText"), {
        property<&C::GetMessageText, &C::SetMessageText>(1, "MessageText").help(QStringLiteral("Текст подсказки")),
        property<&C::GetTextSize, &C::SetTextSize>(2, "TextSize").hidden(),
        property<&C::GetTextColor, &C::SetTextColor>(3, "TextColor").hidden(),
        property<&C::GetBackGroundColor, &C::SetBackGroundColor>(4, "BackGroundColor").hidden(),
        property<&C::GetTimeDelay, &C::SetTimeDelay>(5, "TimeDelay").help(QStringLiteral("Временная задержка(в миллисекундах)")),
        property<&C::GetOnOff, &C::SetOnOff>(6, "OnOff").help(QStringLiteral("Включение и отключение всплывающей подсказки")),
        property<&C::GetTextStyle, &C::SetTextStyle>(7, "TextStyle").hidden(),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTooltipTextCtrl, "KuvTooltipText", "{65D43D99-B96D-4FEF-9A7F-81D43D2CAD5C}",
                     "{1C43335C-0502-480E-B6DD-C8803CF51BBD}", "Kuv.KuvTooltipTextCtrl.1", "Тестовое сообщение", 0, 0)
