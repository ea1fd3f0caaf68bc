#pragma once
// The lines reported for the user's message pane (ReportToUser), as a test
// sees them: collected while the object lives, from any thread.
#include <kuv/eventlog.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <mutex>

namespace kuv::test {

class PaneLines {
public:
    PaneLines() {
        setUserReportReceiver(this, [this](WORD, const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines << line;
        });
    }
    ~PaneLines() { clearUserReportReceiver(this); }
    PaneLines(const PaneLines&) = delete;
    PaneLines& operator=(const PaneLines&) = delete;

    QStringList lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // The lines holding text.
    QStringList matching(const QString& text) const { return lines().filter(text); }
    // Until at least n lines hold text (real time, bounded; events are processed meanwhile).
    bool waitFor(const QString& text, int n = 1, int ms = 5000) const {
        QElapsedTimer t;
        t.start();
        while (matching(text).size() < n) {
            if (t.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace kuv::test
