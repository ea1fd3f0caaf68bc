#pragma once
// PaintLog: the paints of a control's window and of the windows it sits in: how
// often the control itself painted, and how many paints reached beyond its
// rectangle (a repaint of its page or of the whole window).
#include <kuv/window.h>

#include <QEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace kuv::test {

class PaintLog : public QObject {
public:
    explicit PaintLog(HWND control) {
        Window* w = windowFromHandle(control);
        m_control = w ? w->widget() : nullptr;
        for (QWidget* v = m_control; v; v = v->parentWidget()) {
            v->installEventFilter(this);
            m_watched.emplace_back(v);
        }
    }
    ~PaintLog() override {
        for (const QPointer<QWidget>& v : m_watched)
            if (v) v->removeEventFilter(this);
    }
    bool watching() const { return m_control != nullptr; }
    void reset() { paints = beyond = 0; }

    int paints = 0;     // paint events of the control's own window
    int beyond = 0;     // paint events of it or its ancestors that reached outside its rectangle

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint || !m_control) return false;
        auto* w = static_cast<QWidget*>(o);
        if (w == m_control) ++paints;
        const QRegion painted = static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(w->window(), QPoint(0, 0)));
        const QRect own(m_control->mapTo(m_control->window(), QPoint(0, 0)), m_control->size());
        if (!(painted - QRegion(own)).isEmpty()) ++beyond;
        return false;
    }

private:
    QPointer<QWidget> m_control;
    std::vector<QPointer<QWidget>> m_watched;
};

} // namespace kuv::test
