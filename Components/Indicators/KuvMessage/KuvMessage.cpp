// Сообщение оператору: an alarm message raised on a running page. It shows
// itself (or a top-most pop-up), blinks, beeps and waits until the operator
// acknowledges it; it reports 1 when raised and 0 when acknowledged, with the
// message, the times of the raise and the reason chosen.
#include "MessageLayout.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <kuv/commctrl.h>
#include <kuv/oletime.h>
#include <kuv/protocol.h>
#include <kuv/sound.h>
#include <kuv/systemclock.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QAbstractButton>
#include <QPainter>

#include <cmath>
#include <memory>

namespace kuv {

using namespace message;

// Sent by the host when a user logged in; wParam: the user's rights (0 none).
constexpr UINT WM_KUV_REGISTRATION = WM_KUV_USER_LOGGED_IN;

// Runs one alarm message from raise to acknowledgement. A value of 1 on contact 1 or the showAlarm
// method leads to Raise, which notes the times, reports status 1 on contact 4 and starts the blink
// timer; the first BlinkTick shows the window and starts the tones. Button clicks from the
// component and from the pop-up meet in OnCommandFrom, where a chosen reason enables the
// acknowledge button and that button calls Acknowledge. Acknowledge hides the window and reports
// status, text and reason. Both windows are drawn by DrawFace from the same title, text and
// drawing colour.
class CKuvMessageCtrl;

// The separate message window: a top-level window with the acknowledge button 201
// and its own reason buttons; what happens in it goes to its owner.
class KuvMessagePopup final : public Window {
public:
    static constexpr int kAckId = 201;
    explicit KuvMessagePopup(CKuvMessageCtrl* owner) : m_owner(owner) {}
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    HWND m_hAck = 0;
    std::vector<HWND> m_reasons;

private:
    // A plain back pointer: the control owns the pop-up through m_popup, so the pop-up's window
    // has to be destroyed before the control goes.
    CKuvMessageCtrl* m_owner;
};

// There are two parallel sets of buttons: m_hAck with m_reasons on the component, and the same
// pair inside m_popup. SeparateWindow picks which window is shown and which list supplies the
// reason, while rights, captions and colours are applied to both sets, so a change for one set
// usually belongs in the other too.
class CKuvMessageCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kAckId = 212;
    static constexpr std::uintptr_t IDT_BLINK = 1;
    static constexpr std::uintptr_t IDT_TONE = 2;
    static constexpr UINT kBlinkMs = 250;
    // Serves both as the length of one beep and as the period of the tone timer, so each tone is
    // followed by the next.
    static constexpr UINT kToneMs = 250;
    static constexpr int kToneSteps = 10;   // five rounds of 500 Hz and 800 Hz

    CKuvMessageCtrl();
    ~CKuvMessageCtrl() override;

    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(std::uintptr_t id) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void DrawControl(QPainter& p, const QRect& r) override;

    // Dispatch members.
    std::int32_t GetCautionTime() const { return m_nCautionTime; }
    void SetCautionTime(std::int32_t v) { SetStoreOnly(m_nCautionTime, v); }
    QString GetShowType() const { return m_sShowType; }
    void SetShowType(const QString& v) { SetStoreOnly(m_sShowType, v); }
    std::int32_t GetWindowColor() const { return std::int32_t(m_crWindow); }
    void SetWindowColor(std::int32_t v);
    QString GetWaveFileName() const { return m_sWaveFileName; }
    void SetWaveFileName(const QString& v) { SetStoreOnly(m_sWaveFileName, v); }
    QString GetString() const { return m_sString; }
    void SetString(const QString& v) { SetStore(m_sString, v); }
    void showAlarm() { Raise(); }
    void hideAlarm() { Acknowledge(); }
    bool GetCyclicSound() const { return m_bCyclicSound; }
    void SetCyclicSound(bool v) { SetStoreOnly(m_bCyclicSound, v); }
    std::int32_t GetZero() const { return 0; }
    // Setter behind the properties with DISPIDs 10 to 12: the value is dropped, only the modified
    // flag is set, and GetZero reads back 0.
    void SetIgnored(std::int32_t) { SetModifiedFlag(); }
    std::int32_t GetHeadHeight() const { return m_nHeadHeight; }
    void SetHeadHeight(std::int32_t v) { SetStore(m_nHeadHeight, v); }
    std::int32_t GetTextHeight() const { return m_nTextHeight; }
    void SetTextHeight(std::int32_t v) { SetStore(m_nTextHeight, v); }
    bool GetAllowSound() const { return m_bAllowSound; }
    void SetAllowSound(bool v) { SetStoreOnly(m_bAllowSound, v); }
    QString GetButtonCaption() const { return m_sButtonCaption; }
    void SetButtonCaption(const QString& v);
    bool GetSeparateWindow() const { return m_bSeparateWindow; }
    void SetSeparateWindow(bool v) { SetStoreOnly(m_bSeparateWindow, v); }
    QString GetReason() const { return m_sReason; }
    void SetReason(const QString& v);

    // The pop-up's side.
    LRESULT OnCommandFrom(HWND window, HWND ack, const std::vector<HWND>& reasons, WPARAM w, LPARAM l);
    void PaintPopup(QPainter& p, const QRect& client);
    void AcknowledgeFromPopup() { Acknowledge(); }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    void Raise();
    void Acknowledge();
    void HideForRun();
    void HideMessage();
    void BlinkTick();
    void ToneTick();
    void StopBlink();
    void StopTone();
    QString Now() const;
    void Registration(WPARAM rights);
    void BuildReasonButtons(HWND parent, std::vector<HWND>& list, int offset);
    void BuildAllReasonButtons();
    void ColourReasonButtons(const std::vector<HWND>& list);
    void DrawFace(QPainter& p, const QRect& r, int reasonCount);
    bool PopupExists() const { return m_popup && m_popup->isWindow(); }

    QString m_sString = QStringLiteral("-.-");
    // m_sTitle is the drawn heading and holds the time of the latest raise, or of creation before
    // any raise. m_sFirstRaise keeps the time of the first raise since the message was last
    // cleared.
    QString m_sTitle, m_sFirstRaise;
    std::int32_t m_nCautionTime = 1500;
    // m_crWindow is the configured colour; m_crDraw is the one painted now and alternates with the
    // back colour while blinking.
    std::uint32_t m_crWindow = 255, m_crDraw = 255;
    std::int32_t m_nHeadHeight = 12, m_nTextHeight = 12;
    bool m_bAllowSound = true, m_bSeparateWindow = false, m_bCyclicSound = false;
    QString m_sButtonCaption = QStringLiteral("Квитировать");
    QString m_sReason, m_sShowType = QStringLiteral("Декремент расширяясь-сужаясь"), m_sWaveFileName;

    // Decides whether a raise is the first one: while it is set, further raises leave
    // m_sFirstRaise alone.
    bool m_bRaised = false;
    std::int32_t m_nBlink = 0;
    bool m_bBlinking = false;
    int m_nToneStep = -1;          // the next tone of the sequence, -1 when none plays
    // The rights from the last registration message, kept because reason buttons can be rebuilt
    // later and must then start enabled or disabled accordingly.
    WPARAM m_nPermission = 0;

    HWND m_hAck = 0;
    std::vector<HWND> m_reasons;
    std::unique_ptr<KuvMessagePopup> m_popup;
};

// ---- the pop-up -----------------------------------------------------------------------------------------------

LRESULT KuvMessagePopup::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        if (QPainter* p = paintPainter()) {
            QRect client;
            GetClientRect(hwnd(), &client);
            m_owner->PaintPopup(*p, client);
        }
        return 0;
    // DrawFace fills the whole client area itself, so erasing the background first would only add
    // flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
        return m_owner->OnCommandFrom(hwnd(), m_hAck, m_reasons, w, l);
    case WM_CLOSE:   // a modeless dialog's close only hides it
        // Hiding is not acknowledging: the status on contact 4 stays 1, and if the blink timer is
        // still running in separate-window mode, its next tick shows the window again.
        ShowWindow(hwnd(), SW_HIDE);
        return 0;
    default:
        return Window::windowProc(msg, w, l);
    }
}

// ---- construction and persistence -----------------------------------------------------------------------------

CKuvMessageCtrl::CKuvMessageCtrl() = default;

// Covers a control that goes without OnClose; after OnClose the pointer is already null.
CKuvMessageCtrl::~CKuvMessageCtrl() {
    if (m_popup) m_popup->destroy();
}

// The texts are the names under which the values are stored, so they must stay exactly as written,
// odd spellings included.
void CKuvMessageCtrl::ExchangeOwnProperties(PropExchange& px) {
    px.exchange(QStringLiteral("Время привлечения внимания (мс)"), m_nCautionTime, std::optional<std::int32_t>(1500));
    px.exchange(QStringLiteral("Тип проявления: Простое появление; Лево-право; Декремент лево-право; Верх-низ; "
                               "Декремент верх-низ; Расширяясь-сужаясь; Декремент расширяясь-сужаясь;"),
                m_sShowType, std::optional<QString>(QStringLiteral("Декремент расширяясь-сужаясь")));
    // The colour is held unsigned but exchanged as a signed 32-bit value. The copy goes out and
    // comes back through the same variable, so the line serves loading and saving alike.
    std::int32_t colour = std::int32_t(m_crWindow);
    px.exchange(QStringLiteral("Цвет окна"), colour, std::optional<std::int32_t>(255));
    m_crWindow = std::uint32_t(colour);
    // When the version test fails, the members keep their initial values, which equal the defaults
    // given here: "-.-", 12 and 12.
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Сообщение"), m_sString, std::optional<QString>(QStringLiteral("-.-")));
        px.exchange(QStringLiteral("Высота заголовочного текста"), m_nHeadHeight, std::optional<std::int32_t>(12));
        px.exchange(QStringLiteral("Высота осногвного текста"), m_nTextHeight, std::optional<std::int32_t>(12));
    }
    if (versionsReach(0x10002))
        px.exchange(QStringLiteral("Разрешение звуковой сигнализации"), m_bAllowSound, std::optional<bool>(true));
    // Without this, a loaded colour would not show until the first blink or colour change, because
    // m_crDraw would still hold its initial 255.
    m_crDraw = m_crWindow;
}

int CKuvMessageCtrl::OnCreateComponent() {
    const QString stem = QStringLiteral("Сообщение оператору");
    if (OnCreate(stem) == -1) return -1;
    SetIndexedCaption(stem);
    ApplyStandardSize(180, 68, 150, 50, true);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Отобразить сообщение"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Квитир."), QStringLiteral("Принято к сведению"), 1.0f, 0.25f, CONTACT_OUTPUT, OUT_STRING,
               VALUE_TEXT, true, true, true);
    AddContact(3, QStringLiteral("Поясн."), QStringLiteral("Пояснение при принятии к сведению"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddContact(4, QStringLiteral("Статус"), QStringLiteral("Статус текущего сообщения"), 1.0f, 0.75f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    m_sButtonCaption = Translate(QStringLiteral("Квитировать"));
    m_sTitle = Now();

    // The pop-up: 320 x 200 dialog units at 0, 0, hidden; its button at (110, 184), 99 x 14.
    m_popup = std::make_unique<KuvMessagePopup>(this);
    // The pixel sizes come from the dialog units by 1.5 across and 1.625 down: 320 x 200 gives 480
    // x 325. The button at (110, 184) lands at (165, 299), and its 99 x 14 becomes 148 x 23.
    if (m_popup->create(0, QRect(0, 0, 480, 325), DWORD(WS_POPUP) | WS_CAPTION | WS_SYSMENU, 0,
                        Translate(QStringLiteral("Сообщение оператору")))) {
        m_popup->m_hAck = CreateWindowEx(0, QStringLiteral("BUTTON"), m_sButtonCaption,
                                         WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, QRect(165, 299, 148, 23),
                                         m_popup->hwnd(), KuvMessagePopup::kAckId);
    }
    // Outside the operate view the component has no acknowledge button and m_hAck stays 0, which
    // is why the other methods test it before use.
    if (m_bOperateView == 1) {
        QRect client;
        GetClientRect(hwnd(), &client);
        m_hAck = CreateWindowEx(0, QStringLiteral("BUTTON"), m_sButtonCaption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                QRect(5, client.height() - 25, client.width() - 10, 20), hwnd(), kAckId);
    }
    // Has to come after the pop-up is created, since its window is the parent of the second set of
    // buttons.
    BuildAllReasonButtons();
    return 0;
}

// The timers are stopped while the window still exists, because StopBlink and StopTone need its
// handle. The component's own buttons are children of its window, so only their handles are
// forgotten here.
void CKuvMessageCtrl::OnClose() {
    StopBlink();
    StopTone();
    if (m_popup) m_popup->destroy();
    m_popup.reset();
    m_reasons.clear();
    m_hAck = 0;
    CKuvDrawnControl::OnClose();
}

// ---- properties -----------------------------------------------------------------------------------------------

void CKuvMessageCtrl::SetWindowColor(std::int32_t v) {
    m_crWindow = m_crDraw = std::uint32_t(v);
    ColourReasonButtons(m_reasons);
    if (PopupExists()) ColourReasonButtons(m_popup->m_reasons);
    Repaint();
    SetModifiedFlag();
}

void CKuvMessageCtrl::SetButtonCaption(const QString& v) {
    m_sButtonCaption = v;
    if (m_hAck && IsWindow(m_hAck)) SetWindowText(m_hAck, v);
    if (PopupExists() && m_popup->m_hAck) SetWindowText(m_popup->m_hAck, v);
    SetModifiedFlag();
}

void CKuvMessageCtrl::SetReason(const QString& v) {
    m_sReason = v;
    BuildAllReasonButtons();
    SetModifiedFlag();
}

// ---- reasons and rights ---------------------------------------------------------------------------------------

void CKuvMessageCtrl::BuildAllReasonButtons() {
    // The offset shifts the rows to suit each window. For a frame 325 high, -10 puts the pop-up's
    // last row at 325 - 10 - 75 = 240; for one 150 high, 27 puts the component's last row at 102,
    // just above its acknowledge button.
    if (PopupExists()) BuildReasonButtons(m_popup->hwnd(), m_popup->m_reasons, -10);
    if (hwnd()) BuildReasonButtons(hwnd(), m_reasons, 27);
}

void CKuvMessageCtrl::BuildReasonButtons(HWND parent, std::vector<HWND>& list, int offset) {
    // Everything is rebuilt from the reason text, so a check mark does not survive a rebuild.
    for (HWND h : list) DestroyWindow(h);
    list.clear();
    const QStringList captions = SplitReasons(m_sReason);
    QRect frame;
    GetWindowRect(parent, &frame);
    // The places are computed from the whole window's frame. With three reasons, width 200, height
    // 150 and offset 27, the first two buttons sit side by side at y 82, from x 10 and x 100, each
    // 90 wide. The third is centred below at x 50, y 102, 100 wide.
    const std::vector<QRect> rects = ReasonRects(int(captions.size()), frame.width(), frame.height(), offset);
    for (int i = 0; i < captions.size(); ++i) {
        const HWND b = CreateWindowEx(0, QStringLiteral("BUTTON"), captions[i],
                                      DWORD(WS_CHILD | WS_VISIBLE) | BS_AUTORADIOBUTTON, rects[std::size_t(i)], parent,
                                      kFirstReasonId + i);
        // A button that could not be created leaves its place empty, and the list then holds fewer
        // entries than there are captions.
        if (!b) continue;
        // With no rights registered a new button starts disabled, in the same state that
        // Registration(0) would leave it in.
        if (m_nPermission == 0) {
            SendMessage(b, BM_SETCHECK, BST_UNCHECKED);
            EnableWindow(b, false);
        }
        list.push_back(b);
    }
    ColourReasonButtons(list);
}

// The reason buttons' background follows the drawing colour.
void CKuvMessageCtrl::ColourReasonButtons(const std::vector<HWND>& list) {
    // Button windows are looked up from their handles, and a handle without a Qt button behind it
    // is skipped.
    for (HWND h : list) {
        auto* b = dynamic_cast<Button*>(windowFromHandle(h));
        QAbstractButton* face = b ? b->button() : nullptr;
        if (!face) continue;
        QPalette pal = face->palette();
        pal.setColor(QPalette::Window, ColorFromRef(m_crDraw));
        face->setPalette(pal);
        face->setBackgroundRole(QPalette::Window);   // a button fills with its button colour otherwise
        face->setAutoFillBackground(true);
    }
}

// Applies the rights to both button sets. Non-zero rights enable the reasons, but the acknowledge
// button only when a reason is checked or none are configured. Zero rights disable everything and
// clear the choice, so the next user has to choose again.
void CKuvMessageCtrl::Registration(WPARAM rights) {
    m_nPermission = rights;
    auto apply = [&](HWND ack, const std::vector<HWND>& reasons) {
        if (rights != 0) {
            bool checked = false;
            for (HWND r : reasons) {
                EnableWindow(r, true);
                if (SendMessage(r, BM_GETCHECK) == BST_CHECKED) {
                    checked = true;
                    // Stopping early is enough: zero rights clear and disable the whole list, so a
                    // checked button means that the buttons were enabled before.
                    break;
                }
            }
            if (ack && (checked || reasons.empty())) EnableWindow(ack, true);
        } else {
            if (ack) EnableWindow(ack, false);
            for (HWND r : reasons) {
                SendMessage(r, BM_SETCHECK, BST_UNCHECKED);
                EnableWindow(r, false);
            }
        }
    };
    if (PopupExists()) apply(m_popup->m_hAck, m_popup->m_reasons);
    apply(m_hAck, m_reasons);
}

// Shared by both windows, each passing its own acknowledge button and reasons, so a reason clicked
// in one window enables the acknowledge button of that window only. Either acknowledge id is
// accepted.
LRESULT CKuvMessageCtrl::OnCommandFrom(HWND, HWND ack, const std::vector<HWND>& reasons, WPARAM w, LPARAM l) {
    const int id = LOWORD(w);
    if (HIWORD(w) != BN_CLICKED) return 0;
    if (id == kAckId || id == KuvMessagePopup::kAckId) {
        Acknowledge();
    } else if (id >= kFirstReasonId && id <= kLastReasonId) {
        const HWND clicked = HWND(l);
        if (std::find(reasons.begin(), reasons.end(), clicked) != reasons.end() &&
            SendMessage(clicked, BM_GETCHECK) == BST_CHECKED && m_nPermission != 0 && ack)
            EnableWindow(ack, true);
    }
    return 0;
}

// ---- messages -------------------------------------------------------------------------------------------------

LRESULT CKuvMessageCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_COMMAND) return OnCommandFrom(hwnd(), m_hAck, m_reasons, w, l);
    if (msg == WM_KUV_REGISTRATION) {
        Registration(w);
        return 0;
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

void CKuvMessageCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvDrawnControl::OnSize(type, cx, cy);
    // Only the operate view has the acknowledge button to move. The reason rows are placed from
    // the bottom edge, so they are rebuilt for the new height.
    if (m_bOperateView != 1 || !m_hAck || !IsWindow(m_hAck)) return;
    QRect client;
    GetClientRect(hwnd(), &client);
    MoveWindow(m_hAck, 5, client.height() - 25, client.width() - 10, 20);
    BuildReasonButtons(hwnd(), m_reasons, 27);
}

LRESULT CKuvMessageCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvDrawnControl::OnRunMode(w, l);
    m_bRaised = false;
    // Entering run mode starts with the message hidden and status 0 reported, even if it was
    // showing before.
    if (w != 0 && m_bOperateView == 1) HideForRun();
    return r;
}

std::int32_t CKuvMessageCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    // Only the exact integer 1 raises; 0 neither raises nor hides. The value is compared as raw
    // bits, so a float 1.0 passed as its bits (0x3F800000) does not match. A repeated 1 raises
    // again and refreshes the latest time.
    if (pinNum == 1 && m_bRunning && m_bOperateView == 1 && parametr == 1) Raise();
    return CKuvDrawnControl::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvMessageCtrl::OnTimer(std::uintptr_t id) {
    if (id == IDT_BLINK) BlinkTick();
    else if (id == IDT_TONE) ToneTick();
    else CKuvDrawnControl::OnTimer(id);
}

// ---- raise, blink, tone, acknowledge ---------------------------------------------------------------------------

QString CKuvMessageCtrl::Now() const {
    bool ok = false;
    // The floor rounds fractional seconds down before the cast, which alone would round times
    // before 1970 up towards zero.
    const LocalTimeFields f = localFieldsFromUnix(std::int64_t(std::floor(systemTimeNow())), &ok);
    // The time fields become -1, which the two-digit format prints as -01.
    if (!ok) return DateTimeText(f.day, f.month, f.year, -1, -1, -1);
    return DateTimeText(f.day, f.month, f.year, f.hour, f.minute, f.second);
}

// Does not show the window itself: the first BlinkTick does, one timer period later. Raising again
// before acknowledgement restarts blinking and sound and moves the latest time, but keeps the
// first one.
void CKuvMessageCtrl::Raise() {
    if (m_bOperateView != 1) return;
    if (!m_bRaised) {
        m_bRaised = true;
        m_sFirstRaise = Now();
    }
    // With reasons configured, each raise locks the acknowledge button until a reason is clicked;
    // without reasons the button is left as it is.
    if (PopupExists() && !m_popup->m_reasons.empty() && m_popup->m_hAck) EnableWindow(m_popup->m_hAck, false);
    if (!m_reasons.empty() && m_hAck) EnableWindow(m_hAck, false);
    m_sTitle = Now();
    SendRefreshData(4, m_sHelpString, 1, VT_KUV_LONG);
    StopTone();   // one sequence per raise: the first tick starts it afresh
    // The result is kept so that StopBlink kills the timer only if it was really started.
    m_bBlinking = SetTimer(hwnd(), IDT_BLINK, kBlinkMs);
    m_nBlink = 0;
    if (m_hAck) SetWindowCursor(m_hAck, IDC_HAND);
}

// Runs every 250 ms after a raise. The window is shown again at each tick, so one hidden meanwhile
// comes back while blinking lasts.
void CKuvMessageCtrl::BlinkTick() {
    if (!m_bSeparateWindow) {
        ShowWindow(hwnd(), SW_SHOW);
    } else if (PopupExists()) {
        SetWindowPos(m_popup->hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    if (m_nBlink == 0 && m_bAllowSound) {
        // One sequence per raise on the window timer; a new raise starts it again.
        m_nToneStep = 0;
        // The first tone sounds at once, and the timer is needed only for the remaining nine.
        ToneTick();
        if (m_nToneStep >= 0) SetTimer(hwnd(), IDT_TONE, kToneMs);
    }
    // Even ticks paint the page's back colour and odd ticks the window colour. With the default
    // 1500 ms the limit is 1500 / 250 = 6, so ticks 0 to 6 run and the seventh ends the blinking.
    // The cast of kBlinkMs keeps the division signed; as unsigned, a negative time would become a
    // huge limit.
    m_crDraw = (m_nBlink % 2 == 1) ? m_crWindow : m_crBack;
    // A negative time ends at the first tick as 0 does, instead of blinking for ever.
    if (m_nBlink >= m_nCautionTime / std::int32_t(kBlinkMs)) {
        // The last tick may be an even one, as tick 6 is, so the window colour is set explicitly
        // to leave the message visible in it.
        m_crDraw = m_crWindow;
        StopBlink();
    }
    ColourReasonButtons(m_reasons);
    if (PopupExists()) ColourReasonButtons(m_popup->m_reasons);
    if (m_bSeparateWindow && PopupExists()) InvalidateRect(m_popup->hwnd(), nullptr, false);
    else Repaint();
    ++m_nBlink;
}

// Plays one step, 500 Hz on even and 800 Hz on odd ones, then moves on. After step 9 the counter
// reaches 10 and StopTone ends the sequence.
void CKuvMessageCtrl::ToneTick() {
    if (m_nToneStep < 0 || !hwnd()) return;
    Beep(m_nToneStep % 2 == 0 ? 500 : 800, kToneMs);
    if (++m_nToneStep >= kToneSteps) StopTone();
}

void CKuvMessageCtrl::StopBlink() {
    if (m_bBlinking && hwnd()) KillTimer(hwnd(), IDT_BLINK);
    m_bBlinking = false;
}

// The step doubles as the sign that a sequence is running, so it is tested before being reset to
// -1.
void CKuvMessageCtrl::StopTone() {
    if (m_nToneStep >= 0 && hwnd()) KillTimer(hwnd(), IDT_TONE);
    m_nToneStep = -1;
}

void CKuvMessageCtrl::HideMessage() {
    if (!m_bSeparateWindow) ShowWindow(hwnd(), SW_HIDE);
    else if (PopupExists()) ShowWindow(m_popup->hwnd(), SW_HIDE);
}

// Sends in a fixed order: status 0 on contact 4, the message text on contact 2, then the reason on
// contact 3. An empty message sends no text but still reports the status and a chosen reason. For
// a message first raised at 10:00:00 and again at 10:02:30, the text carries both times.
void CKuvMessageCtrl::Acknowledge() {
    m_bRaised = false;
    StopBlink();
    HideMessage();
    SendRefreshData(4, m_sHelpString, 0, VT_KUV_LONG);
    if (!m_sString.isEmpty()) {
        // Each send has its own text: a partner that acknowledges again inside the call changes none.
        const QString text = AcknowledgedText(m_sString, m_sFirstRaise, m_sTitle);
        const ValueRecord record = ValueRecord::text(&text);
        SendRefreshDataU(2, m_sHelpString, &record);
    }
    // The reason is taken from the window the operator was using; the list is picked only after
    // the earlier sends have returned.
    const std::vector<HWND>& reasons = (m_bSeparateWindow && m_popup) ? m_popup->m_reasons : m_reasons;
    for (HWND r : reasons) {
        if (SendMessage(r, BM_GETCHECK) != BST_CHECKED) continue;
        // Unchecked before the send, so an acknowledgement made inside that call does not report
        // the same reason twice.
        SendMessage(r, BM_SETCHECK, BST_UNCHECKED);
        const QString reason = GetWindowText(r);
        const ValueRecord record = ValueRecord::text(&reason);
        SendRefreshDataU(3, m_sHelpString, &record);
        // Radio buttons allow one choice, and leaving at once means the list is not walked further
        // after a send that may have led to its rebuilding.
        break;
    }
}

// Clears the message like Acknowledge but reports only the status, since no operator has confirmed
// anything.
void CKuvMessageCtrl::HideForRun() {
    m_bRaised = false;
    StopBlink();
    HideMessage();
    SendRefreshData(4, m_sHelpString, 0, VT_KUV_LONG);
}

// ---- face -----------------------------------------------------------------------------------------------------

void CKuvMessageCtrl::DrawFace(QPainter& p, const QRect& r, int reasonCount) {
    const qreal w = r.width(), h = r.height();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRectF(0, 0, w, h), ColorFromRef(m_crDraw));
    const QRectF title(0, 0, w, 0.25 * h);
    // The body ends 29 pixels plus 20 per button row above the bottom, leaving room for the
    // buttons. At height 150 with three reasons the title takes 37.5 and the body 150 - 37.5 - 29
    // - 40 = 43.5, ending at 81, just above the first row at 82. In a low window the height turns
    // negative and the body is not drawn.
    const QRectF body(0, 0.25 * h, w, h - 0.25 * h - 29 - 20 * ReasonRows(reasonCount));
    p.setPen(QPen(Argb(0x96000000), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(title);
    if (body.height() > 0) p.drawRect(body);
    p.setPen(Qt::black);
    p.setFont(MakeFont(float(m_nHeadHeight), 1));
    p.drawText(title, int(Qt::AlignCenter), m_sTitle);
    p.setFont(MakeFont(float(m_nTextHeight), 0));
    if (body.height() > 0) p.drawText(body, int(Qt::AlignCenter | Qt::TextWordWrap), m_sString);
}

void CKuvMessageCtrl::DrawControl(QPainter& p, const QRect& r) { DrawFace(p, r, int(m_reasons.size())); }

void CKuvMessageCtrl::PaintPopup(QPainter& p, const QRect& client) {
    // Nothing is drawn outside the operate view, where Raise does not show the pop-up either.
    if (m_bOperateView != 1 || client.isEmpty()) return;
    DrawFace(p, client, m_popup ? int(m_popup->m_reasons.size()) : 0);
}

// ---- dispatch -------------------------------------------------------------------------------------------------

const DispatchTable& CKuvMessageCtrl::staticDispatchTable() {
    using C = CKuvMessageCtrl;
    // DISPID 8 is CyclicSound only (a font member once listed under the same id reached it).
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvMessage"), {
        property<&C::GetCautionTime, &C::SetCautionTime>(1, "CautionTime")
            .help(QStringLiteral("Время привлечения внимания задается в мс")),
        property<&C::GetShowType, &C::SetShowType>(2, "ShowType").hidden(),
        property<&C::GetWindowColor, &C::SetWindowColor>(3, "WindowColor"),
        property<&C::GetWaveFileName, &C::SetWaveFileName>(4, "waveFileName").hidden(),
        property<&C::GetString, &C::SetString>(5, "String").help(QStringLiteral("Строка сообщения")),
        method<&C::showAlarm>(6, "showAlarm").help(QStringLiteral("Выдает аварийный сигнал")),
        method<&C::hideAlarm>(7, "hideAlarm").help(QStringLiteral("Скрывает аварийный сигнал")),
        property<&C::GetCyclicSound, &C::SetCyclicSound>(8, "CyclicSound").hidden(),
        property<&C::GetZero, &C::SetIgnored>(10, "SoundFreq").hidden(),
        property<&C::GetZero, &C::SetIgnored>(11, "SoundDelay").hidden(),
        property<&C::GetZero, &C::SetIgnored>(12, "SoundCycles").hidden(),
        property<&C::GetHeadHeight, &C::SetHeadHeight>(13, "HeadHeight")
            .help(QStringLiteral("Высота заголовочного текста")),
        property<&C::GetTextHeight, &C::SetTextHeight>(14, "TextHeight").help(QStringLiteral("Высота основного текста")),
        property<&C::GetAllowSound, &C::SetAllowSound>(15, "AllowSound")
            .help(QStringLiteral("Разрешить звуковую сигнализацию")),
        property<&C::GetButtonCaption, &C::SetButtonCaption>(16, "ButtonCaption").help(QStringLiteral("Название кнопки")),
        property<&C::GetSeparateWindow, &C::SetSeparateWindow>(17, "SeparateWindow")
            .help(QStringLiteral("Выводить сообщение в отдельном окне")),
        property<&C::GetReason, &C::SetReason>(18, "Reason")
            .help(QStringLiteral("Пояснение при закрытии окна оповещения")),
    });
    // The table is a function static: built on the first call, then shared by all instances, with
    // the base control's table as its parent.
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvMessageCtrl, "KuvMessage", "{51C6B52B-44BF-44A3-9E39-FCCD3C1F5B4B}",
                     "{798E85EF-DE93-43BA-82B7-D74E378313CD}", "Kuv.MessageCtrl.1", "Сообщение оператору", 1, 1)
