// Кнопка с картинкой: a momentary button that shows one of the module's icons or
// an image file. A release over it sends 1 and at once 0 on contact 1, `Press`
// sends 1, 0 and 0; while held the picture is drawn inset. Its own tooltip shows
// the component's tool-tip text.
#include "IconArt.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <PushButtonBase.h>

#include <kuv/commctrl.h>
#include <kuv/eventlog.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/window.h>

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>

namespace kuv {

namespace {

// Both tables below share one index with m_names and with the list in the help text of Image:
// index 2 is string 7, Дискета, and icon 218. A new picture needs an entry at the same place in
// each, plus its text in the module's string table. The string numbers have a gap, so index 20
// takes string 26 and not 25.
constexpr int kImageCount = 21;
// The image names' string numbers and the icon drawn for each image index.
constexpr std::array<int, kImageCount> kNameString = {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 26};
// Kept apart from the string numbers because the icon numbers follow no regular step; SetImage
// reads this table with the index it found among the names.
constexpr std::array<int, kImageCount> kIcon = {216, 203, 218, 220, 205, 214, 207, 212, 224, 222, 210,
                                                226, 228, 230, 232, 233, 235, 237, 239, 241, 243};
// The last index, string 26 with icon 243. It must stay below kImageCount, since SetImage uses it
// as an array index without a further check.
constexpr int kDefaultImage = 20;
constexpr DWORD kEventImageNotRead = 1;

} // namespace

// The inherited m_bPressed ties the parts together: the mouse messages and RefreshData change it,
// DrawControl insets the picture by it, and Status reports it. The pulse leaves on the release, so
// a press can still be called off by leaving the button or losing the focus.
class CKuvIconicPushCtrl final : public CKuvPushButtonBase {
    KUV_DECLARE_DISPATCH()
public:
    // Together with the window handle this number identifies the tool, so AddTool and RemoveTool
    // must both use it.
    static constexpr UINT_PTR kToolId = 2000;

    int OnCreateComponent() override;
    void OnClose() override;
    void DrawControl(QPainter& p, const QRect& r) override;
    std::uint32_t componentVersion() const override { return 0x30001; }
    void ExchangeOwnProperties(PropExchange&) override {}

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetImage();
    void SetImage(const QString& v);
    void Press();
    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& v) { SetCompare(m_sFileName, v); }
    QString GetImageSource() const { return m_sImageSource; }
    void SetImageSource(const QString& v);
    bool GetStatus() const { return m_bPressed; }
    // The argument is not used: the pressed state follows the mouse, the focus and the setStatus
    // message, and a put only marks the component as modified.
    void SetStatus(bool) { SetModifiedFlag(); }
    QString GetTipText() const { return m_sToolTip; }
    void SetTipText(const QString& v);

    // For tests: the tooltip window.
    HWND tooltipWindow() const { return m_hTip; }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void SendPulse(std::int32_t v);
    void AddTool();
    void RemoveTool();
    // Asks the tooltip window itself, so no separate flag has to be kept in step with it. Without
    // a tooltip window the answer is false.
    bool HasTools() const { return m_hTip && SendMessage(m_hTip, TTM_GETTOOLCOUNT, 0, 0) > 0; }
    void DrawFile(QPainter& p, const QRectF& r);

    // Index into m_names and kIcon, 0 to 20. It starts at the last image while m_nIcon starts at
    // 0, so Image can already return a name before a picture has been chosen.
    int m_nImage = kDefaultImage;
    int m_nIcon = 0;                   // the icon drawn: none until `Image` is set
    // Holds the choice made by the source text, so that painting needs no text comparison;
    // SetImageSource changes both together.
    bool m_bFromList = true;
    QString m_sImageSource;
    QString m_sFileName;
    QString m_sFromList, m_sFromFile;  // the two image sources
    // Filled from the string table in OnCreateComponent; GetImage and SetImage work with these
    // loaded texts, not with the literals in the help text.
    std::array<QString, kImageCount> m_names;
    HWND m_hTip = 0;
    QString m_sReported;               // the file name whose failure was last reported
};

// A failed base creation ends with -1 before anything else is set up. The contact is declared with
// number 1, while its stored value is addressed as index 0 in the StoreContactLong calls further
// down.
int CKuvIconicPushCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Кнопка с картинкой");
    if (OnCreate(title) == -1) return -1;
    SetQueOnRun(1);
    SetModifiedFlag();
    TrackHover();
    ApplyStandardSize(115, 45, 80, 80, true);
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("На выходе управляющий импульс"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    // These texts must be loaded before ImageSource or Image is put, because both setters compare
    // the incoming text with them.
    m_sFromList = LoadTranslatedString(3);
    m_sFromFile = LoadTranslatedString(4);
    for (int i = 0; i < kImageCount; ++i) m_names[std::size_t(i)] = LoadTranslatedString(kNameString[std::size_t(i)]);
    m_sImageSource = m_sFromList;
    m_bFromList = true;
    // The tooltip window is created here without a tool; SetTipText adds the first one. If
    // creation fails the button still works, as each use of m_hTip is guarded.
    m_hTip = CreateWindowEx(0, QStringLiteral("tooltips_class32"), QString(), DWORD(WS_POPUP) | DWORD(TTS_ALWAYSTIP), QRect(), hwnd(),
                            0);
    if (m_hTip) {
        SendMessage(m_hTip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 500);
        // With a maximum width set, a long tip is broken into lines instead of running on in one.
        SendMessage(m_hTip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    return 0;
}

void CKuvIconicPushCtrl::OnClose() {
    // The tooltip is owned by the button's window and may already be gone with it, hence the
    // IsWindow test. Clearing the handle makes any later message skip the relay and AddTool do
    // nothing.
    if (m_hTip && IsWindow(m_hTip)) DestroyWindow(m_hTip);
    m_hTip = 0;
    CKuvPushButtonBase::OnClose();
}

// ---- properties -----------------------------------------------------------------------------------------------------

QString CKuvIconicPushCtrl::GetImage() {
    // An index outside the table is reset to 0 before the array access, so the getter can itself
    // change the member.
    if (m_nImage < 0 || m_nImage >= kImageCount) m_nImage = 0;
    return m_names[std::size_t(m_nImage)];
}

// A text that names no image selects the last one, with its own icon.
void CKuvIconicPushCtrl::SetImage(const QString& v) {
    // The comparison is exact. Часы, if loaded under that text, is found at index 1 and selects
    // icon 203; with two equal names the first would win.
    const auto it = std::find(m_names.begin(), m_names.end(), v);
    m_nImage = it == m_names.end() ? kDefaultImage : int(it - m_names.begin());
    // The icon is set only here, together with the index. Repaint has to come after it, or the old
    // picture could be drawn.
    m_nIcon = kIcon[std::size_t(m_nImage)];
    Repaint();
    SetModifiedFlag();
}

void CKuvIconicPushCtrl::SetImageSource(const QString& v) {
    if (v == m_sImageSource) return;
    // Only the exact file text selects the file; any other text means the list. The stored text is
    // then replaced by the matching loaded one, so ImageSource returns one of the two known texts
    // and not the text that was put.
    m_bFromList = v != m_sFromFile;
    m_sImageSource = m_bFromList ? m_sFromList : m_sFromFile;
    Repaint();
}

void CKuvIconicPushCtrl::SetTipText(const QString& v) {
    // The old tool is removed before the new one is added, so the tooltip keeps a single tool for
    // this button. An empty text is added too, but windowProc relays no mouse messages while the
    // text is empty.
    if (v != m_sToolTip) {
        SetToolTip(v);
        RemoveTool();
        AddTool();
    }
    SetModifiedFlag();
}

void CKuvIconicPushCtrl::AddTool() {
    if (!m_hTip || !hwnd()) return;
    TOOLINFOW ti;
    ti.hwnd = hwnd();
    ti.uId = kToolId;
    // The tool covers the client area as it is at this moment and does not grow with the window,
    // which is why OnSize adds it anew.
    GetClientRect(hwnd(), &ti.rect);
    ti.lpszText = m_sToolTip;
    SendMessage(m_hTip, TTM_ADDTOOLW, 0, LPARAM(&ti));
}

void CKuvIconicPushCtrl::RemoveTool() {
    // The count check also covers the first SetTipText, when there is no tool to remove yet.
    if (!HasTools()) return;
    TOOLINFOW ti;
    ti.hwnd = hwnd();
    ti.uId = kToolId;
    SendMessage(m_hTip, TTM_DELTOOLW, 0, LPARAM(&ti));
}

void CKuvIconicPushCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvPushButtonBase::OnSize(type, cx, cy);
    // Only an existing tool is renewed with the new client rectangle. A button that never had a
    // tip text gets none through sizing.
    if (HasTools()) {
        RemoveTool();
        AddTool();
    }
}

// ---- the pulse ------------------------------------------------------------------------------------------------------

void CKuvIconicPushCtrl::SendPulse(std::int32_t v) {
    // The value is stored before it is sent. With 1 the receivers get 1 and then 0; with any other
    // value they get the 0 alone.
    StoreContactLong(0, v, m_sHelpString);
    if (v == 1) SendRefreshData(1, m_sHelpString, 1, VT_KUV_LONG);
    SendRefreshData(1, m_sHelpString, 0, VT_KUV_LONG);
}

void CKuvIconicPushCtrl::Press() {
    // The first call sends 1 and 0, the second stores 0 on the contact and sends the last 0. The
    // pressed state is not touched, so the picture does not move.
    SendPulse(1);
    SendPulse(0);
}

std::int32_t CKuvIconicPushCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    // Lets another component set the pressed look. True is -1 here, the automation value for a
    // boolean, but any nonzero number is accepted: 1 also presses the button, and -1 is what gets
    // stored. No pulse is sent from this branch, and the message goes on to the base class whether
    // it matched or not.
    if (pinNum == 1 && helpString == QStringLiteral("setStatus")) {
        if (parametr != (m_bPressed ? -1 : 0)) {
            m_bPressed = parametr != 0;
            Repaint();
        }
        StoreContactLong(0, m_bPressed ? -1 : 0, m_sHelpString);
    }
    return CKuvPushButtonBase::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// ---- mouse and focus ----------------------------------------------------------------------------------------------

LRESULT CKuvIconicPushCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // The tooltip sees the mouse over the button through relayed messages.
    if (m_hTip && !m_sToolTip.isEmpty() && ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE)) {
        // Relayed before the switch, so the tooltip gets the message before the button reacts to
        // it. WM_MOUSELEAVE lies outside the WM_MOUSEFIRST to WM_MOUSELAST range and needs its own
        // test above.
        Msg relayed{hwnd(), msg, w, l, tickCount64()};
        SendMessage(m_hTip, TTM_RELAYEVENT, 0, LPARAM(&relayed));
    }
    switch (msg) {
    case WM_MOUSEMOVE:
        TrackHover();
        SetWindowCursor(hwnd(), IDC_HAND);
        break;
    case WM_LBUTTONDOWN:
        // The press only changes the look. Nothing is sent until the release.
        if (!m_bPressed) {
            m_bPressed = true;
            Repaint();
        }
        break;
    case WM_LBUTTONUP:
        // A release carried off the button is no click (the leave would have ended the press).
        if (m_bPressed) {
            // Cleared before the pulse goes out, so a receiver that reads Status while handling
            // the 1 already finds the button released. A release without a press that began on the
            // button never gets here.
            m_bPressed = false;
            Repaint();
            if (ReleasedInside(l)) SendPulse(1);
        }
        break;
    case WM_KILLFOCUS:
        // Losing the focus in mid-press calls the press off: contact 1 is set to 0 and a 0 is
        // sent, without a 1 before it. The later release finds m_bPressed false and sends nothing.
        if (m_bPressed) {
            StoreContactLong(0, 0, m_sHelpString);
            SendRefreshData(1, m_sHelpString, 0, VT_KUV_LONG);
            m_bPressed = false;
            Repaint();
        }
        break;
    case WM_MOUSELEAVE:
        // Leaving the button also ends the press, but without sending anything. Coming back with
        // the mouse button still down does not press it again.
        if (m_bPressed) {
            m_bPressed = false;
            Repaint();
        }
        break;
    default:
        break;
    }
    // The cases above break instead of returning, so the base class sees each message as well.
    return CKuvPushButtonBase::windowProc(msg, w, l);
}

// ---- the face -------------------------------------------------------------------------------------------------------

void CKuvIconicPushCtrl::DrawControl(QPainter& p, const QRect& rect) {
    // QRect::right() and bottom() give the last pixel inside, so 1 is added to get the edge: an 80
    // by 80 rectangle at 0,0 gives R and B of 80, and W and H of 80.
    const int R = rect.right() + 1, B = rect.bottom() + 1, L = rect.left(), T = rect.top();
    const int W = R - L, H = B - T;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(backColor(), 1));
    p.setBrush(backColor());
    p.drawRect(QRect(0, 0, R, B));

    const QBrush body(Argb(0xFF46AAFF));
    const QPen frame(Argb(0xFF646464), 2);
    // The body is filled first and the frame drawn over it, so the fill cannot cover the inner
    // half of the 2 pixel line. At a width of 80 the shape runs from 1 to 78, which leaves room
    // for the outer half of the line.
    DrawRoundRect(p, QRectF(1, 1, W - 3, H - 3), 2, nullptr, &body, 0);
    DrawRoundRect(p, QRectF(1, 1, W - 3, H - 3), 2, &frame, nullptr, 0);

    // The inset grows with the button but is at least 2: an 80 by 80 button gives 160 / 40 = 4 and
    // a picture of 72 by 72, a 30 by 30 one gives 1 and is raised to 2.
    const int i = m_bPressed ? std::max(2, (W + H) / 40) : 0;
    const QRectF picture(i, i, W - 2 * i, H - 2 * i);
    // A pressed button of 4 by 4 or less has no room left after the inset; it shows the bare face.
    if (picture.width() <= 0 || picture.height() <= 0) return;
    if (m_bFromList) iconart::DrawIcon(p, m_nIcon, picture);
    else DrawFile(p, picture);
}

// Read at every paint: a file changed on disk shows at the next paint. A name that
// cannot be read is reported once and leaves the plain face.
void CKuvIconicPushCtrl::DrawFile(QPainter& p, const QRectF& r) {
    if (m_sFileName.isEmpty()) return;
    const QString path = toPosix(m_sFileName);
    // Preset for the case where toPosix yields an empty path; a failed read replaces it with the
    // reader's own reason.
    QString error = QStringLiteral("no local path for this file name");
    QImage image;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        image = reader.read();
        if (image.isNull()) error = reader.errorString();
    }
    if (image.isNull()) {
        // Painting repeats often, so without this test one bad file would fill the event log. Only
        // the last name is remembered: going from one bad file to another and back reports the
        // first again.
        if (m_sReported != m_sFileName) {
            m_sReported = m_sFileName;
            ReportEvent(QStringLiteral("KuvIconicPush"), EVENTLOG_WARNING_TYPE, 0, kEventImageNotRead,
                        {QStringLiteral("Кнопка с картинкой: the image file cannot be read"), m_sFileName, error});
        }
        return;
    }
    // After a success the memory is cleared, so the same file is reported again if it later
    // becomes unreadable.
    m_sReported.clear();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The whole image is stretched over the rectangle; its proportions are not kept.
    p.drawImage(r, image, QRectF(image.rect()));
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvIconicPushCtrl::staticDispatchTable() {
    using C = CKuvIconicPushCtrl;
    // Built once, at the first call, and shared by all instances; the base class's table is passed
    // in as the parent. The tip text is listed twice with the same accessors, hidden under number
    // 3 and visible under DISPID_KUV_TOOLTIP, so both numbers must keep working.
    static const DispatchTable t(&CKuvPushButtonBase::staticDispatchTable(), QStringLiteral("_DKuvIconicPush"), {
        property<&C::GetImage, &C::SetImage>(1, QStringLiteral("Image"))
            .help(QStringLiteral("Изображение:Калькулятор;Часы;Дискета;Документ;Параметры;Принтер;Конфигурация;"
                                 "Вибростенд 1;Вибростенд 2;Информация;Таймер;Обновление;Выбор папки;Сохранить;"
                                 "Открыть;Вперед;Назад;Вверх;Старт;Стоп;Очистить;")),
        method<&C::Press>(2, QStringLiteral("Press")).help(QStringLiteral("Программно нажать на кнопку")),
        property<&C::GetTipText, &C::SetTipText>(3, QStringLiteral("ToolTip")).hidden(),
        property<&C::GetFileName, &C::SetFileName>(4, QStringLiteral("FileName"))
            .help(QStringLiteral("Загрузить изображение из файла")),
        property<&C::GetImageSource, &C::SetImageSource>(5, QStringLiteral("ImageSource"))
            .help(QStringLiteral("Источник загрузки изображения:Загрузить из списка;Загрузить из файла;")),
        property<&C::GetStatus, &C::SetStatus>(6, QStringLiteral("Статус")).hidden(),
        property<&C::GetTipText, &C::SetTipText>(DISPID_KUV_TOOLTIP, QStringLiteral("ToolTip"))
            .help(QStringLiteral("Подсказка для пользователя")),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // The numbered texts at the end are those OnCreateComponent loads: 3 and 4 are the image
    // sources, the rest the image names. Changing a number here means changing kNameString as
    // well.
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvIconicPush"), "{3E714F7F-6C3F-47CF-940A-A835A20AD457}",
        kuv::componentClass<kuv::CKuvIconicPushCtrl>("{C97E0B61-4C39-4F05-9E9B-C31879BC03E6}",
                                                     QStringLiteral("Kuv.IconicPush.1"),
                                                     QStringLiteral("Кнопка с картинкой"), 1, 1,
                                                     QStringLiteral("KuvIconicPush")),
        {{3, QStringLiteral("Загрузить из списка")}, {4, QStringLiteral("Загрузить из файла")},
         {5, QStringLiteral("Калькулятор")}, {6, QStringLiteral("Часы")}, {7, QStringLiteral("Дискета")},
         {8, QStringLiteral("Документ")}, {9, QStringLiteral("Параметры")}, {10, QStringLiteral("Принтер")},
         {11, QStringLiteral("Конфигурация")}, {12, QStringLiteral("Вибростенд 1")},
         {13, QStringLiteral("Вибростенд 2")}, {14, QStringLiteral("Информация")}, {15, QStringLiteral("Таймер")},
         {16, QStringLiteral("Обновление")}, {17, QStringLiteral("Выбор папки")}, {18, QStringLiteral("Сохранить")},
         {19, QStringLiteral("Открыть")}, {20, QStringLiteral("Вперед")}, {21, QStringLiteral("Назад")},
         {22, QStringLiteral("Вверх")}, {23, QStringLiteral("Старт")}, {24, QStringLiteral("Стоп")},
         {26, QStringLiteral("Очистить")}});
    return def;
}
