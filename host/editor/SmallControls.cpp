#include "SmallControls.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kuv {

// ---- CMyEdit ----------------------------------------------------------------------------

LRESULT CMyEdit::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KEYDOWN && (w == VK_RETURN || w == VK_ESCAPE))
        PostMessage(GetParent(hwnd()), w == VK_RETURN ? WM_KUV_EDIT_ENTER : WM_KUV_EDIT_ESCAPE, 0, 0);
    return Edit::windowProc(msg, w, l);
}

// ---- CMyStatic ----------------------------------------------------------------------

LRESULT CMyStatic::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_LBUTTONDBLCLK:
        PostMessage(GetParent(hwnd()), WM_USER, 0, 0);
        break;
    case WM_PAINT:
        if (QPainter* p = paintPainter(); p && widget()) {
            p->setPen(widget()->palette().windowText().color());
            p->setFont(widget()->font());
            p->drawText(widget()->rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, GetWindowText(hwnd()));
        }
        return 0;
    default:
        break;
    }
    return Window::windowProc(msg, w, l);
}

// ---- CStatusProgress ------------------------------------------------------------------

namespace {

// Qt makes the bar's text ("%p%") on every value change to decide on a repaint, also
// when the text is not shown; it is made again here only when the whole percent changes.
class StatusProgressBar : public QProgressBar {
public:
    QString text() const override {
        const qint64 steps = qint64(maximum()) - minimum();
        if (steps <= 0 || value() < minimum() || format() != QLatin1String("%p%")) return QProgressBar::text();
        const int percent = int((qint64(value()) - minimum()) * 100.0 / double(steps));
        if (percent != m_percent || locale() != m_locale) {
            m_text = QProgressBar::text();
            m_percent = percent;
            m_locale = locale();
        }
        return m_text;
    }

private:
    mutable int m_percent = -1;
    mutable QLocale m_locale;
    mutable QString m_text;
};

} // namespace

CStatusProgress::CStatusProgress() : m_progress(new StatusProgressBar), m_pane(new QLabel) {
    m_paintDue.setSingleShot(true);
    QObject::connect(&m_paintDue, &QTimer::timeout, [this] { PaintDue(); });
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    m_progress->hide();
}

CStatusProgress::~CStatusProgress() {
    delete m_progress.data();
    delete m_pane.data();
}

void CStatusProgress::SetStatusBar(QStatusBar* bar) {
    m_bar = bar;
    if (!bar) return;
    if (m_pane && m_pane->parentWidget() != bar) bar->addWidget(m_pane, 1);
    if (m_progress && m_progress->parentWidget() != bar) bar->addPermanentWidget(m_progress);
}

void CStatusProgress::SetRange(int minimum, int maximum) {
    if (!m_progress || !m_bar) return;
    m_progress->setRange(minimum, maximum);
    m_range = std::int64_t(maximum) - std::int64_t(minimum);
    UpdateText();
}

void CStatusProgress::SetPos(int position) {
    if (!m_progress || !m_bar) return;
    // A bar ignores values outside its range; the position goes to its end instead.
    const int value = std::clamp(position, m_progress->minimum(), std::max(m_progress->minimum(), m_progress->maximum()));
    m_position = position;
    if (m_progress->value() == value) {
        UpdateText();
        return;
    }
    // The bar takes the value unpainted (its own repaint would paint every change);
    // the attribute alone, for re-enabling updates would queue one more paint.
    m_progress->setAttribute(Qt::WA_UpdatesDisabled, true);
    m_progress->setValue(value);
    m_progress->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (!m_painted.isValid() || m_painted.hasExpired(kPaintMs)) {
        // Painted at once, so that a read that holds the event loop shows how far it is.
        m_progress->repaint();
        m_painted.start();
        m_paintDue.stop();
    } else {
        // The last value between paints is painted when the period ends (once the
        // event loop runs again).
        if (!m_paintDue.isActive()) m_paintDue.start(int(kPaintMs - std::min<qint64>(m_painted.elapsed(), kPaintMs)));
    }
    UpdateText();
}

void CStatusProgress::PaintDue() {
    if (!m_progress) return;
    m_progress->repaint();
    m_painted.start();
}

void CStatusProgress::SetText(const QString& text, bool redraw, bool temporary) {
    if (!temporary) m_text = text;
    if (!m_pane || !m_bar) return;
    if (m_pane->text() == text) return;    // the same text: the bar stays as drawn
    m_pane->setText(text);
    if (redraw) {
        m_bar->updateGeometry();
        m_bar->update();
    }
}

void CStatusProgress::Show(bool visible) {
    if (!m_progress || !m_bar) return;
    if (m_progress->isHidden() != visible) return;
    m_progress->setVisible(visible);
    m_bar->updateGeometry();
    m_bar->update();
}

void CStatusProgress::UpdateText() {
    // Without a range there is no percentage to show.
    if (m_range == 0) {
        SetText(m_text, true, true);
        return;
    }
    const float percent = float(m_position) * 100.0f / float(m_range);
    // The prefix is made again only when its digits change (a read sets the position per component).
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, double(percent), std::chars_format::fixed, 1).ptr;
    const std::string_view now(digits, std::size_t(end - digits));
    if (m_percentPrefix.isEmpty() || now != m_percentDigits) {
        m_percentDigits.assign(now);
        m_percentPrefix = QString::fromLatin1(now.data(), qsizetype(now.size())) + QStringLiteral(" | ");
    }
    SetText(m_percentPrefix + m_text, true, true);
}

QString CStatusProgress::text() const { return m_pane ? m_pane->text() : QString(); }

} // namespace kuv
