#include "SmallControls.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>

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

CStatusProgress::CStatusProgress() : m_progress(new QProgressBar), m_pane(new QLabel) {
    m_paintDue.setSingleShot(true);
    QObject::connect(&m_paintDue, &QTimer::timeout, [this] { ShowPosition(); });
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
    // A new range (a read begins) shows its first position at once.
    m_painted.invalidate();
    m_paintDue.stop();
    UpdateText();
}

void CStatusProgress::SetPos(int position) {
    if (!m_progress || !m_bar) return;
    m_position = position;
    // The bar and the percentage show a position at most once per period (a read sets it
    // per component): at once when the period is over, so that a read that holds the
    // event loop shows how far it is; else the last one when the period ends.
    if (!m_painted.isValid() || m_painted.hasExpired(kPaintMs)) ShowPosition();
    else if (!m_paintDue.isActive())
        m_paintDue.start(int(kPaintMs - std::min<qint64>(m_painted.elapsed(), kPaintMs)));
}

void CStatusProgress::ShowPosition() {
    m_paintDue.stop();
    if (!m_progress || !m_bar) return;
    // A bar ignores values outside its range; the position goes to its end instead.
    const int value =
        std::clamp(m_position, m_progress->minimum(), std::max(m_progress->minimum(), m_progress->maximum()));
    if (m_progress->value() != value) {
        // The bar takes the value unpainted (its own repaint would wait for the event
        // loop) and is painted now; the attribute alone, for re-enabling updates would
        // queue one more paint.
        m_progress->setAttribute(Qt::WA_UpdatesDisabled, true);
        m_progress->setValue(value);
        m_progress->setAttribute(Qt::WA_UpdatesDisabled, false);
        m_progress->repaint();
    }
    m_painted.start();
    UpdateText();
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
    // A hidden bar has no position left to show (the status text may have moved on).
    if (!visible) m_paintDue.stop();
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
    SetText(QString::asprintf("%0.1f | ", double(percent)) + m_text, true, true);
}

QString CStatusProgress::text() const { return m_pane ? m_pane->text() : QString(); }

} // namespace kuv
