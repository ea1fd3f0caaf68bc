#pragma once
// The message-log control (kind, code, text per line), its wrapper and the
// list that shows its lines.
#include <kuv/control.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QListView>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace kuv {

struct LogMessage {
    std::int32_t kind = 0;
    std::uint32_t code = 0;
    QString text;
    QDateTime time;
};

// Dispatch ids: 1 AddMessage(long kind, long code, text); 2 Count (long, read-only);
// 3 Clear(); 4 Text(long index) -> text.
// The newest kMaxLines lines are kept; once older ones have gone, the first line
// says how many (droppedText).
class KUV_API LogpaneCtrl : public Control {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::size_t kMaxLines = 10000;
    static QString droppedText(std::uint64_t dropped);

    static const CLSID& classId();
    // Makes the class creatable by its CLSID in this process.
    static void registerClass();

    void AddMessage(std::int32_t kind, std::int32_t code, const QString& text);
    std::int32_t Count() const;
    void Clear();
    QString Text(std::int32_t index) const;

    std::vector<LogMessage> messages() const;
    // Called for every new line (the editor's pane shows them); on the control's thread.
    std::function<void(const LogMessage&)> onMessage;

private:
    mutable std::mutex m_mutex;
    std::deque<LogMessage> m_lines;
    std::uint64_t m_dropped = 0;
    QDateTime m_droppedAt;
};

// The message pane: one row per line, the newest LogpaneCtrl::kMaxLines of them under
// a first row that counts the older ones gone. Rows have one height and the view
// follows the newest line at most ten times a second, so a line costs the same
// however many are shown.
class KUV_API LogpaneView : public QListView {
public:
    explicit LogpaneView(QWidget* parent = nullptr);
    void append(const QString& line);
    int rowCount() const;
    QString rowText(int row) const;

private:
    class Model;
    void follow();

    Model* m_model;
    QElapsedTimer m_followed;
    bool m_followPending = false;
};

class KUV_API CDLogpane {
public:
    // Creates the hidden control as a child of parent with the control id.
    bool Create(HWND parent, int id);
    void Destroy();
    bool isWindow() const { return m_control && IsWindow(m_control->hwnd()); }
    HWND hwnd() const { return m_control ? m_control->hwnd() : 0; }
    // Dispatch id 1; dropped when the control has no window.
    void AddMessage(std::int32_t kind, std::int32_t code, const QString& text);
    void AddMessage(std::int32_t kind, std::uint32_t code, const QString& text) {
        AddMessage(kind, std::int32_t(code), text);
    }
    std::vector<LogMessage> messages() const;
    LogpaneCtrl* control() const { return m_control.get(); }

private:
    ComPtr<LogpaneCtrl> m_control;
};

} // namespace kuv
