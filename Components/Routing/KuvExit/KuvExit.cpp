// Выход из программы: a click in the operator view, or a pulse while the
// project runs, asks the main frame to close.
#include <ComponentModule.h>

#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace kuv {

// Paints its own button and turns a release of the mouse or a nonzero input into a WM_CLOSE for a
// window four levels up. The mouse handlers change m_pressed and m_sunken and invalidate the
// window; face then builds the picture from these flags and the properties. The same picture
// serves the live window and DrawInBuffer, so both look alike. Closing is only posted, which lets
// the running handler finish before the windows are torn down.
class CKuvExitCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void DrawInBuffer(Address image) override;

    std::int16_t GetTextSize() const { return m_textSize; }
    void SetTextSize(std::int16_t v) { m_textSize = v; changed(); }
    QString GetTextStyle() const { return m_textStyle; }
    void SetTextStyle(const QString& v) { m_textStyle = v; changed(); }
    bool GetEnable() const { return m_enable; }
    void SetEnable(bool v) { m_enable = v; changed(); }
    QString GetButtonCaption() const { return m_caption; }
    void SetButtonCaption(const QString& v) { m_caption = v; changed(); }

    // The button's face at the given size.
    QImage face(int w, int h) const;

private:
    void changed() {
        // No background erase is requested, because the face covers the whole area. Before the
        // window exists there is nothing to repaint and the property is just stored.
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
        SetModifiedFlag();
    }
    void requestClose();
    void release();

    // Stored as given; face raises it to at least one point when the font is built.
    std::int16_t m_textSize = 12;
    QString m_textStyle = QStringLiteral("FontStyleBold");
    bool m_enable = true;
    QString m_caption = QStringLiteral("Выход");
    // Darkens the face and makes the caption one point smaller. m_sunken reverses the gradients;
    // both are set on button down and cleared by release.
    bool m_pressed = false;
    bool m_sunken = false;
};

const DispatchTable& CKuvExitCtrl::staticDispatchTable() {
    using C = CKuvExitCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvExit"), {
        property<&C::GetTextSize, &C::SetTextSize>(1, "TextSize").help("Размер текста"),
        property<&C::GetTextStyle, &C::SetTextStyle>(2, "TextStyle")
            .help("Стиль текста:FontStyleRegular;FontStyleBold;FontStyleItalic;FontStyleBoldItalic;"
                  "FontStyleUnderline;FontStyleStrikeout;"),
        property<&C::GetEnable, &C::SetEnable>(3, "Enable").help("Доступность кнопки"),
        property<&C::GetButtonCaption, &C::SetButtonCaption>(4, "ButtonCaption").help("Надпись на кнопке"),
    });
    return t;
}

int CKuvExitCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Выход из программы");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 45, 110, 40, true);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Импульс на выход из программы"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    // Replaces the initial caption with string 3, which the module definition at the end of the
    // file supplies.
    m_caption = LoadTranslatedString(3);
    return 0;
}

void CKuvExitCtrl::requestClose() {
    // component -> page view -> page frame -> frame client -> main frame
    HWND target = hwnd();
    // The walk stops with null when there are fewer than four ancestors, for example when the
    // component is hosted elsewhere, and then nothing is posted.
    for (int level = 0; level < 4 && target; ++level) target = GetParent(target);
    // A direct send could destroy this component while windowProc or RefreshData still has its
    // base call to make.
    if (target) PostMessage(target, WM_CLOSE, 0, 0);
}

void CKuvExitCtrl::release() {
    m_pressed = false;
    m_sunken = false;
    InvalidateRect(hwnd(), nullptr, false);
}

LRESULT CKuvExitCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT:
        // Outside the operator view nothing is drawn here. The message ends here in both cases, so
        // the base class does not see it.
        if (QPainter* p = paintPainter(); p && m_bOperateView) {
            QRect r;
            GetClientRect(hwnd(), &r);
            p->drawImage(0, 0, face(r.width(), r.height()));
        }
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, which avoids a flash before the face is painted over
        // it.
        return 1;
    case WM_MOUSEMOVE:
        if (QWidget* wd = widget()) wd->setCursor(Qt::PointingHandCursor);
        break;
    case WM_LBUTTONDOWN:
        m_pressed = true;
        m_sunken = true;
        InvalidateRect(hwnd(), nullptr, false);
        return 0;
    case WM_LBUTTONUP:
        // The button is raised before the close request, so it does not stay pressed if the main
        // frame refuses to close.
        release();
        requestClose();
        break;
    // If the focus goes away while the button is held, it must not stay drawn as pressed. No close
    // is requested in this case.
    case WM_KILLFOCUS:
        release();
        break;
    default:
        break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvExitCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       std::int32_t parametr, std::int32_t parametrType) {
    // Any nonzero value counts, whatever its type says: 1 and -5 both close. While the project is
    // stopped the input has no effect here.
    if (pinNum == 1 && m_bRunning && parametr != 0) requestClose();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

QImage CKuvExitCtrl::face(int w, int h) const {
    // An image without width or height would be null and could not be painted on, so each side is
    // at least 1.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    const int c = (m_pressed || !m_enable) ? 192 : 210;
    // The light shade lies halfway to white: 210 gives 232, and the darker 192 gives 223.
    const int l = (c + 255) / 2;
    const QColor face(c, c, c), light(l, l, l), white(255, 255, 255);
    // Black shows through only as the outer one-pixel frame, since the next fill starts one pixel
    // in.
    p.fillRect(0, 0, w, h, Qt::black);
    auto gradient = [&](const QRect& r, const QColor& top, const QColor& bottom) {
        // The insets make small rectangles empty or negative: at a width of 6 the inner fill has
        // nothing left and is skipped.
        if (r.width() <= 0 || r.height() <= 0) return;
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(r, g);
    };
    // Two nested fills form the bevel. At 110 by 40 the outer one is 108 by 38 and the inner one
    // 104 by 34, leaving a rim of two pixels. They run in opposite directions, and sunken reverses
    // both.
    gradient(QRect(1, 1, w - 2, h - 2), m_sunken ? light : face, m_sunken ? face : light);
    gradient(QRect(3, 3, w - 6, h - 6), m_sunken ? face : white, m_sunken ? white : face);
    // Where no font family called System is installed, the platform's general font is used.
    QFont font(QFontDatabase::families().contains(QStringLiteral("System")) ? QStringLiteral("System")
                                                                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // A size of 12 is drawn as 11 while pressed. The lower limit is needed because Qt does not
    // accept a point size of 0 or less.
    font.setPointSize(std::max(1, int(m_textSize) - (m_pressed ? 1 : 0)));
    struct Style {
        const char* name;
        bool bold, italic, underline, strikeout;
    };
    static const Style styles[] = {
        {"FontStyleRegular", false, false, false, false}, {"FontStyleBold", true, false, false, false},
        {"FontStyleItalic", false, true, false, false},   {"FontStyleBoldItalic", true, true, false, false},
        {"FontStyleUnderline", false, false, true, false}, {"FontStyleStrikeout", false, false, false, true},
    };
    // Bold is the fallback for an unknown name. The comparison is exact, including case, so
    // "fontstyleitalic" is drawn bold.
    Style style = styles[1];
    for (const Style& s : styles)
        if (m_textStyle == QLatin1String(s.name)) style = s;
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeout);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(2, 2, w - 4, h - 4), Qt::AlignCenter, m_caption);
    return img;
}

void CKuvExitCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    // Without a usable page image or a real size there is nothing to draw, and face would
    // otherwise produce a stray pixel from its minimum size.
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    // The page image is shared, so the face is placed at the component's own position and not at
    // the origin.
    p.drawImage(m_nLeft, m_nTop, face(m_nWidth, m_nHeight));
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvExit"), "{D8135467-4D51-4B6D-B483-1779EB248D83}",
        kuv::componentClass<kuv::CKuvExitCtrl>("{C7827DE4-5181-40ED-A224-88A411B63A39}", QStringLiteral("Kuv.Exit.1"),
                                               QStringLiteral("Выход из программы"), 1, 1, QStringLiteral("KuvExit")),
        {{3, QStringLiteral("Выход")}});
    return def;
}
