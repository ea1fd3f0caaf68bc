#pragma once
// Small window classes of the editor: an edit that reports Enter and Escape,
// a label that reports a double click, and the progress display of the status bar.
#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace kuv {

// An edit that posts WM_KUV_EDIT_ENTER on Enter and WM_KUV_EDIT_ESCAPE on
// Escape (both 0, 0) to its parent; the keys then get the edit's own handling.
enum : UINT { WM_KUV_EDIT_ENTER = WM_USER + 1, WM_KUV_EDIT_ESCAPE = WM_USER + 2 };

class CMyEdit : public Edit {
public:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A static text (its window text, left-aligned, vertically centred). A left
// double click posts WM_USER (0, 0) to the parent, then the default handling runs.
class CMyStatic : public Window {
public:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// The status bar's progress: a progress bar and a text pane that the frame
// shows in its QStatusBar. Both are made here and deleted here unless the
// status bar they were put into went first.
class CStatusProgress {
public:
    CStatusProgress();
    ~CStatusProgress();
    CStatusProgress(const CStatusProgress&) = delete;
    CStatusProgress& operator=(const CStatusProgress&) = delete;

    QProgressBar* progressBar() const { return m_progress; }
    QLabel* pane() const { return m_pane; }
    // The status bar the two are shown in; the pane (stretching) and the
    // progress bar (permanent) are added to it unless already there.
    void SetStatusBar(QStatusBar* bar);
    QStatusBar* statusBar() const { return m_bar; }

    void SetRange(int minimum, int maximum);
    // The bar and the percentage show the position at most once per kPaintMs (a read
    // sets it per component), the last position always, once the period ends.
    void SetPos(int position);
    static constexpr qint64 kPaintMs = 50;
    // Unless temporary the text is remembered; the pane shows it; with redraw
    // the status bar is laid out and repainted.
    void SetText(const QString& text, bool redraw, bool temporary);
    void Show(bool visible);
    // "%0.1f | " of position x 100 / range and the remembered text; with a
    // range of 0 the remembered text alone.
    void UpdateText();

    QString text() const;                           // what the pane shows
    const QString& rememberedText() const { return m_text; }
    std::int32_t position() const { return m_position; }
    std::int64_t range() const { return m_range; }

private:
    void ShowPosition();

    QPointer<QProgressBar> m_progress;
    QPointer<QLabel> m_pane;
    QPointer<QStatusBar> m_bar;
    std::int32_t m_position = 0;
    QString m_text;
    std::int64_t m_range = 0;                       // maximum - minimum, without overflow
    QElapsedTimer m_painted;                        // since a position was last shown
    QTimer m_paintDue;                              // shows a position that came between
};

} // namespace kuv
