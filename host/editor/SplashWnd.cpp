/*
 * Shows a splash window with a drawn picture, product and version texts and the MD5 of a file,
 * until a timer or a key closes it. ShowSplash creates and centres the window; its creation
 * message computes the digest and the picture ahead of the first paint. Each paint then has render
 * compose a complete image, in which paint places the texts by fractions of the client size. The
 * picture and the fitted fonts are kept for the life of the object, while the digest is taken anew
 * for each window.
 */
#include "SplashWnd.h"

#include "EditorVersion.h"

#include <Md5.h>

#include <hostcore/HostStrings.h>
#include <kuv/settings.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

// 96 dots per inch divided by 0.0254 metres is about 3780. The fixed value makes point-sized fonts
// come out equally large in the image whatever the screen's resolution.
constexpr int kDotsPerMeter96Dpi = 3780;
constexpr int kVersionChars = 256;

const QColor kNoticeColour = QColor::fromRgba(0xFFC8C8C8);
const QColor kTextColour = QColor::fromRgba(0xFF464646);

QImage newImage(const QSize& size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(kDotsPerMeter96Dpi);
    img.setDotsPerMeterY(kDotsPerMeter96Dpi);
    // A new QImage holds undefined pixels, so it is filled before anything is blended onto it.
    img.fill(Qt::white);
    return img;
}

// Width of a (multi-line) text in a font on a device.
qreal textWidth(const QFont& font, const QString& text, const QPaintDevice* device) {
    // The huge layout rectangle keeps the text from being limited by it; the result is the width
    // of the widest line.
    QFontMetricsF fm(font, device);
    return fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text).width();
}

// Makes the font a point smaller at a time until the text fits the width.
void fitFont(QFont& font, const QString& text, qreal width, const QPaintDevice* device) {
    // The loop ends at 1 point or below even if the text is still too wide. From 14 points it
    // tries 13, 12 and so on, measuring the whole text again each time.
    while (font.pointSizeF() > 1.0 && textWidth(font, text, device) > width)
        font.setPointSizeF(font.pointSizeF() - 1.0);
}

// Degrees run anticlockwise from three o'clock, as in QPainter; the sine is subtracted because y
// grows downwards. Around (106, 96) with radius 60, 90 degrees gives (106, 36).
QPointF onCircle(QPointF centre, qreal radius, qreal degrees) {
    const qreal a = degrees * M_PI / 180.0;
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

// The product picture: a dark instrument panel with a dial and a trend on the
// left, a light field for the texts on the right, a dark band for the notice.
QImage makePicture(const QString& face) {
    const int W = CSplashWnd::kWidth;
    const int H = CSplashWnd::kHeight;
    // The panel takes the 212 leftmost pixels and the notice band begins at y 236. The background
    // covers everything first and both are painted over it, so the order of the fills matters.
    const int panel = 212;
    const int band = 236;
    const QColor navy(0x0E, 0x2A, 0x47);
    const QColor cyan(0x3F, 0xC1, 0xE8);
    const QColor amber(0xF2, 0xA3, 0x3A);

    QImage img = newImage(QSize(W, H));
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    QLinearGradient light(0, 0, 0, band);
    light.setColorAt(0, QColor(0xFB, 0xFC, 0xFE));
    light.setColorAt(1, QColor(0xE2, 0xE8, 0xF0));
    p.fillRect(img.rect(), light);
    p.setPen(QPen(QColor(14, 42, 71, 28), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Every other row is shifted by 7, half the spacing: y 90 gives 90 / 14 = 6 and no shift, y
    // 104 gives 7 and a shift.
    for (int y = 90; y < band - 8; y += 14)
        for (int x = W - 150 + ((y / 14) % 2) * 7; x < W - 10; x += 14) p.drawPoint(QPointF(x, y));

    // Function blocks and their links in the upper right corner.
    p.setPen(QPen(QColor(14, 42, 71, 110), 1.2));
    p.setBrush(QColor(255, 255, 255, 200));
    const QRectF blocks[] = {{470, 16, 34, 22}, {530, 12, 34, 22}, {530, 46, 34, 22}, {574, 29, 20, 22}};
    QPainterPath links;
    // The links end on the block edges: the first block spans x 470 to 504 and y 16 to 38, so
    // (504, 27) is the middle of its right side. Moving a block means moving its points here and
    // in the list of dots below.
    links.moveTo(504, 27);
    links.cubicTo(517, 27, 517, 23, 530, 23);
    links.moveTo(504, 27);
    links.cubicTo(517, 27, 517, 57, 530, 57);
    links.moveTo(564, 23);
    links.cubicTo(570, 23, 568, 36, 574, 36);
    links.moveTo(564, 57);
    links.cubicTo(570, 57, 568, 44, 574, 44);
    p.drawPath(links);
    for (const QRectF& b : blocks) p.drawRoundedRect(b, 3, 3);
    p.setBrush(cyan.darker(115));
    p.setPen(Qt::NoPen);
    for (QPointF c : {QPointF(504, 27), QPointF(530, 23), QPointF(530, 57), QPointF(564, 23), QPointF(564, 57),
                      QPointF(574, 36), QPointF(574, 44)})
        p.drawEllipse(c, 2.2, 2.2);

    // The instrument panel.
    QLinearGradient dark(0, 0, panel, H);
    dark.setColorAt(0, QColor(0x16, 0x43, 0x70));
    dark.setColorAt(1, QColor(0x06, 0x14, 0x25));
    p.fillRect(QRect(0, 0, panel, H), dark);
    p.setPen(QPen(QColor(255, 255, 255, 16), 1));
    for (int x = 10; x < panel; x += 20) p.drawLine(x, 0, x, band);
    for (int y = 10; y < band; y += 20) p.drawLine(0, y, panel, y);

    const QPointF centre(106, 96);
    const qreal r = 60;
    QRadialGradient glow(centre, r + 18);
    glow.setColorAt(0, QColor(63, 193, 232, 60));
    glow.setColorAt(1, QColor(63, 193, 232, 0));
    p.setBrush(glow);
    p.drawEllipse(centre, r + 18, r + 18);
    p.setBrush(Qt::NoBrush);
    const QRectF arcRect(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    p.setPen(QPen(QColor(255, 255, 255, 45), 7, Qt::SolidLine, Qt::FlatCap));
    // drawArc counts in sixteenths of a degree and a negative span runs clockwise, so the track
    // goes from 225 degrees over the top to -45.
    p.drawArc(arcRect, 225 * 16, -270 * 16);
    QConicalGradient sweep(centre, 225);
    sweep.setColorAt(0.0, amber);      // the arc runs clockwise: from 1.0 down to 0.47
    sweep.setColorAt(0.5, amber);
    sweep.setColorAt(1.0, cyan);
    p.setPen(QPen(QBrush(sweep), 7, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(arcRect, 225 * 16, -190 * 16);
    // 28 ticks, 10 degrees apart, cover the same 270 degrees as the track; each third one is
    // longer and brighter, including the first and the last.
    for (int i = 0; i <= 27; ++i) {
        const qreal deg = 225.0 - i * 10.0;
        const bool major = i % 3 == 0;
        p.setPen(QPen(QColor(255, 255, 255, major ? 200 : 90), major ? 1.6 : 1.0));
        p.drawLine(onCircle(centre, r - 10, deg), onCircle(centre, r - (major ? 19 : 15), deg));
    }
    // The needle points at 35 degrees, where the coloured arc ends. The 190 here and the span of
    // that arc have to change together.
    const qreal needle = 225.0 - 190.0;
    QPainterPath hand;
    // A slim four-cornered shape: the tip lies 46 from the centre, the tail 12 on the opposite
    // side, and the two flanks 5 to either side.
    hand.moveTo(onCircle(centre, r - 14, needle));
    hand.lineTo(onCircle(centre, 5, needle + 90));
    hand.lineTo(onCircle(centre, 12, needle + 180));
    hand.lineTo(onCircle(centre, 5, needle - 90));
    hand.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(hand);
    p.setBrush(navy);
    p.setPen(QPen(cyan, 2));
    p.drawEllipse(centre, 6, 6);

    // The trend.
    const QRectF chart(14, 168, panel - 28, 58);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(chart, 4, 4);
    QPainterPath wave, area;
    for (int i = 0; i <= 120; ++i) {
        const qreal t = i / 120.0;
        const qreal x = chart.left() + 4 + t * (chart.width() - 8);
        // The two sines add at most 0.40 to either side of 0.5, so v stays between 0.1 and 0.9 and
        // the curve inside the chart.
        const qreal v = 0.5 + 0.28 * std::sin(t * 9.0) + 0.12 * std::sin(t * 23.0 + 1.0);
        const qreal y = chart.bottom() - 6 - v * (chart.height() - 12);
        // The area starts on the base line and the wave on the curve itself. That way the area can
        // be closed along the bottom and filled, while the wave stays an open line drawn on top of
        // it.
        if (i == 0) {
            wave.moveTo(x, y);
            area.moveTo(x, chart.bottom() - 2);
        }
        if (i > 0) wave.lineTo(x, y);
        area.lineTo(x, y);
    }
    area.lineTo(chart.right() - 4, chart.bottom() - 2);
    area.closeSubpath();
    QLinearGradient under(0, chart.top(), 0, chart.bottom());
    under.setColorAt(0, QColor(63, 193, 232, 90));
    under.setColorAt(1, QColor(63, 193, 232, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(under);
    p.drawPath(area);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(cyan, 1.8));
    p.drawPath(wave);
    QPainterPath ramp;
    ramp.moveTo(chart.left() + 4, chart.bottom() - 14);
    ramp.lineTo(chart.left() + 50, chart.bottom() - 14);
    ramp.lineTo(chart.left() + 58, chart.top() + 14);
    ramp.lineTo(chart.left() + 120, chart.top() + 14);
    ramp.lineTo(chart.left() + 128, chart.top() + 26);
    ramp.lineTo(chart.right() - 4, chart.top() + 26);
    p.setPen(QPen(amber, 1.4, Qt::DashLine));
    p.drawPath(ramp);

    // The seam between the panel and the text field.
    QLinearGradient seam(0, 0, 0, band);
    seam.setColorAt(0, cyan);
    seam.setColorAt(1, QColor(0x1C, 0x6F, 0xB0));
    p.fillRect(QRectF(panel, 0, 3, band), seam);

    // The word mark.
    QFont mark(face);
    mark.setPixelSize(36);
    mark.setBold(true);
    mark.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    p.setFont(mark);
    p.setPen(navy);
    p.drawText(QRectF(226, 14, 300, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KUV"));
    // The width is measured while the font is still bold and with its letter spacing, since the
    // second word begins exactly where the first one ends.
    const qreal kuvWidth = QFontMetricsF(mark, &img).horizontalAdvance(QStringLiteral("KUV"));
    p.setPen(QColor(0x1C, 0x6F, 0xB0));
    mark.setBold(false);
    p.setFont(mark);
    p.drawText(QRectF(226 + kuvWidth, 14, 300, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VIEW"));
    QLinearGradient rule(226, 0, 420, 0);
    rule.setColorAt(0, cyan);
    rule.setColorAt(1, QColor(63, 193, 232, 0));
    p.fillRect(QRectF(228, 66, 194, 3), rule);

    // The band of the notice.
    QLinearGradient bandFill(0, 0, W, 0);
    bandFill.setColorAt(0, QColor(0x06, 0x14, 0x25));
    bandFill.setColorAt(1, QColor(0x14, 0x3C, 0x66));
    // This has to follow the panel, which was filled down to the bottom edge; the band covers its
    // lower end across the full width.
    p.fillRect(QRect(0, band, W, H - band), bandFill);
    p.fillRect(QRectF(0, band, W, 2), QColor(63, 193, 232, 210));

    p.setPen(QColor(14, 42, 71, 160));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset centres the one-pixel pen on the outermost pixels, so the antialiased
    // frame stays sharp and is not cut off at the right and bottom.
    p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
    return img;
}

} // namespace

// ---- FileDigest -----------------------------------------------------------------------

QString FileDigest::OfFiles(const QStringList& paths) {
    // All files feed one running digest, so the order of the paths changes the result. A single
    // ReadFailed empties both the digest and the text; any other status lets the loop go on.
    Md5 md5;
    bool failed = false;
    for (const QString& path : paths) {
        const Md5::FileStatus got = md5.addFile(path);
        if (got == Md5::FileStatus::ReadFailed) {
            failed = true;
            break;
        }
    }
    m_digest = failed ? QByteArray() : md5.result();
    m_text = m_digest.isEmpty() ? QString() : md5Text(m_digest);
    return m_text;
}

// ---- CSplashWnd -----------------------------------------------------------------------

CSplashWnd::CSplashWnd() {
    // Fonts need a QGuiApplication. An object made without one gets its fonts at the first paint
    // instead.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) makeFonts();
}

void CSplashWnd::makeFonts() {
    m_noticeFont = QFont(FontFace());
    m_noticeFont.setPointSizeF(9);
    m_titleFont = QFont(FontFace());
    m_titleFont.setPointSizeF(14);
    m_smallFont = QFont(FontFace());
    m_smallFont.setPointSizeF(8);
    m_fontsMade = true;
}

CSplashWnd::~CSplashWnd() { Close(); }

QString CSplashWnd::FontFace() {
    // The choice is made at the first call and kept for the rest of the run.
    static const QString face = QFontDatabase::hasFamily(QStringLiteral("Arial")) ? QStringLiteral("Arial")
                                                                                  : QStringLiteral("Liberation Sans");
    return face;
}

QString CSplashWnd::digestPath() const {
    // A path that was set wins; the program's own file is the default, and without an application
    // object the path is empty.
    if (!m_digestPath.isEmpty()) return m_digestPath;
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString CSplashWnd::digestText() {
    // A flag tells whether the work is done, because an empty text is also a valid outcome: a file
    // that cannot be read is not tried again at each paint.
    if (!m_digestDone) {
        m_digestText = m_digest.OfFiles({digestPath()}).toUpper();
        m_digestDone = true;
    }
    return m_digestText;
}

QString CSplashWnd::digestLine() { return (QStringLiteral("MD5 ") + digestText()).toLower(); }

QString CSplashWnd::GetInstalledVersion() {
    const QString v = Settings::instance().readString(QStringLiteral("Kuv\\KuvView"), QStringLiteral("InstalledVersion"));
    if (v.isEmpty()) return {};
    // The stored text carries a two-digit year, so "25.01.03" becomes " 2025.01.03". The leading
    // space separates it from the label in versionLine.
    return QStringLiteral(" 20") + v.left(kVersionChars);
}

QString CSplashWnd::BuildVersion() {
    // Numbers are padded with zeros: 3, 4 and 5 give " 0003.04.05". This serves when the settings
    // hold no installed version.
    return QString::asprintf(" %04d.%02d.%02d", KUV_VERSION_MAJOR, KUV_VERSION_MINOR, KUV_VERSION_PATCH);
}

QString CSplashWnd::versionText() const {
    const QString installed = GetInstalledVersion();
    return installed.isEmpty() ? BuildVersion() : installed;
}

QString CSplashWnd::productText() { return LoadTranslatedString(IDS_FRAME_TITLE); }

QString CSplashWnd::noticeText() {
    return LoadTranslatedString(IDS_SPLASH_NOTICE) + QStringLiteral("\n\"") + LoadTranslatedString(IDS_SPLASH_PRODUCT) +
           QStringLiteral("\"\n") + LoadTranslatedString(IDS_SPLASH_COPYRIGHT);
}

QString CSplashWnd::versionLine() const { return LoadTranslatedString(IDS_SPLASH_VERSION) + versionText(); }

const QImage& CSplashWnd::picture() {
    // Drawn once and then reused; the reference returned points into this object and is valid only
    // as long as it lives.
    if (m_picture.isNull()) m_picture = makePicture(FontFace());
    return m_picture;
}

bool CSplashWnd::ShowSplash(int ms) {
    // A window that is still up is reused, so a repeated call centres it again and restarts its
    // time.
    if (!isWindow() && !create(0, QRect(0, 0, kWidth, kHeight), WS_POPUP | WS_BORDER, 0, productText()))
        return false;
    QRect r(0, 0, kWidth, kHeight);
    if (QGuiApplication::instance())
        if (QScreen* screen = QGuiApplication::primaryScreen()) r.moveCenter(screen->availableGeometry().center());
    SetWindowPos(hwnd(), HWND_TOPMOST, r.x(), r.y(), kWidth, kHeight, SWP_SHOWWINDOW);
    InvalidateRect(hwnd(), nullptr, false);
    // Negative times become 0 first, as the cast to UINT would turn them into very long ones.
    SetTimer(hwnd(), kCloseTimer, UINT(std::max(ms, 0)));
    return true;
}

void CSplashWnd::Close() {
    if (hwnd()) destroy();
}

QWidget* CSplashWnd::createWidget(QWidget* parent) {
    QWidget* w = Window::createWidget(parent);
    w->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Qt does not clear the background before painting. OnEraseBkgnd likewise reports the erasing
    // as done, and OnPaint covers the whole client area, which avoids flicker.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without a focus policy the widget would not take the keyboard focus that OnKeyDown depends
    // on.
    w->setFocusPolicy(Qt::StrongFocus);
    return w;
}

LRESULT CSplashWnd::windowProc(UINT msg, WPARAM w, LPARAM l) {
    static const MessageEntry<CSplashWnd> map[] = {
        {WM_CREATE, &CSplashWnd::OnCreate},         {WM_PAINT, &CSplashWnd::OnPaint},
        {WM_ERASEBKGND, &CSplashWnd::OnEraseBkgnd}, {WM_TIMER, &CSplashWnd::OnTimer},
        {WM_KEYDOWN, &CSplashWnd::OnKeyDown},
    };
    // Messages missing from the table go to the base class through the lambda.
    return dispatchMessage(this, map, msg, w, l, [&] { return Window::windowProc(msg, w, l); });
}

LRESULT CSplashWnd::OnCreate(WPARAM, LPARAM) {
    // Clearing the flag makes a new window read the file again. Doing the slow work here keeps it
    // out of the first paint.
    m_digestDone = false;
    digestText();
    picture();
    return 0;
}

LRESULT CSplashWnd::OnEraseBkgnd(WPARAM, LPARAM) { return 1; }

LRESULT CSplashWnd::OnPaint(WPARAM, LPARAM) {
    QPainter* p = paintPainter();
    if (!p) return 0;
    QRect client;
    if (!GetClientRect(hwnd(), &client) || client.isEmpty()) return 0;
    p->drawImage(QPoint(0, 0), render(client.size()));
    return 0;
}

LRESULT CSplashWnd::OnTimer(WPARAM, LPARAM) {
    // The timer would repeat, but its window is gone after the first tick.
    destroy();
    return 0;
}

LRESULT CSplashWnd::OnKeyDown(WPARAM key, LPARAM) {
    if (key == VK_RETURN || key == VK_ESCAPE) destroy();
    return 0;
}

QImage CSplashWnd::render(const QSize& size) {
    if (size.isEmpty()) return {};
    QImage img = newImage(size);
    QPainter p(&img);
    // The image is also handed over as the measuring device, so the fonts are fitted at the
    // resolution they are drawn with.
    paint(p, QRect(QPoint(0, 0), size), &img);
    return img;
}

void CSplashWnd::paint(QPainter& p, const QRect& client, const QPaintDevice* device) {
    if (!m_fontsMade) makeFonts();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const qreal a = client.left();
    const qreal b = client.top();
    // W and H are the right and bottom edges, not sizes; D is the client height.
    const qreal W = client.left() + client.width();
    const qreal H = client.top() + client.height();
    const qreal D = H - b;
    p.drawImage(QPointF(0, 0), picture(), QRectF(0, 0, W, H));

    // The text column begins at 1 / 2.65 of the width and takes the rest: a client 530 wide gives
    // x 200 and width 330.
    const qreal x = a + (W - a) / 2.65;
    const qreal width = W - a - (W - a) / 2.65;
    const QString notice = noticeText();
    const QString product = productText();
    // Each font is fitted once, to the width of the first paint; later paints keep that size even
    // if the client width differs.
    if (!m_noticeFitted) {
        fitFont(m_noticeFont, notice, width, device);
        m_noticeFitted = true;
    }
    if (!m_titleFitted) {
        fitFont(m_titleFont, product, width, device);
        m_titleFitted = true;
    }

    p.setFont(m_noticeFont);
    p.setPen(kNoticeColour);
    // Bottom alignment makes the notice grow upwards. In a client 295 high its box runs from 245
    // to about 294, just above the lower edge.
    p.drawText(QRectF(x, D - D / 5.9, width, D / 6), Qt::AlignLeft | Qt::AlignBottom, notice);

    p.setFont(m_titleFont);
    p.setPen(kTextColour);
    p.drawText(QRectF(x, b + D / 1.8, width, D / 7.5), Qt::AlignLeft | Qt::AlignVCenter, product);

    p.setFont(m_smallFont);
    // This row starts where the title row ends: with a height of 270 the title takes 150 to 186
    // and the digest 186 to 222.
    p.drawText(QRectF(x, D / 1.8 + b + D / 7.5, width, D / 7.5), Qt::AlignLeft | Qt::AlignVCenter, digestLine());
    // Aligned to the bottom of its box, the version sits just above the title: at height 270 the
    // box ends near 142 and the title begins at 150.
    p.drawText(QRectF(x, b + D / 3.8, width, D / 3.8), Qt::AlignLeft | Qt::AlignBottom, versionLine());
}

} // namespace kuv
