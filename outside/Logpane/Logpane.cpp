/*
 * Keeps a bounded message log behind a dispatch interface and supplies a list view for its lines.
 * The control stores messages under a mutex and passes each new one to an optional callback. The
 * view's model holds its own copy of the line texts, trimmed by the same rule, so both number
 * their rows alike once lines have been dropped. The wrapper registers the class, creates the
 * control and adds messages through dispatch, but reads them back by a direct call.
 */
#include <Logpane.h>

#include <kuv/registry.h>

#include <QAbstractListModel>
#include <QTimer>

namespace kuv {

namespace {
class LogpaneFactory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto c = makeObject<LogpaneCtrl>();
        c->setClassId(LogpaneCtrl::classId());
        *out = c;
        return S_OK;
    }
};
} // namespace

const CLSID& LogpaneCtrl::classId() {
    static const CLSID id = Guid::parse(QStringLiteral("{7A1D5E3C-92B4-4C1E-8F60-1D2E3F405A01}"));
    return id;
}

void LogpaneCtrl::registerClass() {
    // The static's initialiser runs once, even with several threads calling, so Create can call
    // this every time without registering the class again.
    static bool done = [] {
        CoRegisterClassObject(classId(), makeObject<LogpaneFactory>().get(), QStringLiteral("Kuv.Logpane.1"));
        return true;
    }();
    (void)done;
}

const DispatchTable& LogpaneCtrl::staticDispatchTable() {
    using C = LogpaneCtrl;
    // CDLogpane::AddMessage calls id 1 by its number, so the two must stay in step. Count has no
    // setter and is therefore read-only.
    static const DispatchTable t(nullptr, QStringLiteral("_DLogpane"), {
        method<&C::AddMessage>(1, "AddMessage").params({"kind", "code", "text"}),
        property<&C::Count, nullptr>(2, "Count"),
        method<&C::Clear>(3, "Clear"),
        method<&C::Text>(4, "Text"),
    });
    return t;
}

QString LogpaneCtrl::droppedText(std::uint64_t dropped) {
    return QStringLiteral("Удалено старых сообщений: %1").arg(dropped);
}

void LogpaneCtrl::AddMessage(std::int32_t kind, std::int32_t code, const QString& text) {
    // The code is stored unsigned: a caller's -1 becomes 4294967295.
    LogMessage m{kind, std::uint32_t(code), text, QDateTime::currentDateTime()};
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(m);
        // The push comes first, so the queue is never empty when its front is read. Message 10001
        // makes the size 10001, the oldest goes, and the counting row takes the time of the oldest
        // line still kept.
        if (m_lines.size() > kMaxLines) {
            m_lines.pop_front();
            ++m_dropped;
            m_droppedAt = m_lines.front().time;
        }
    }
    // Called after the lock is released, because the mutex is not recursive and a handler that
    // calls Count or messages would otherwise deadlock.
    if (onMessage) onMessage(m);
}

std::int32_t LogpaneCtrl::Count() const {
    std::lock_guard lock(m_mutex);
    return std::int32_t(m_lines.size() + (m_dropped ? 1 : 0));
}

void LogpaneCtrl::Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
    m_dropped = 0;
}

QString LogpaneCtrl::Text(std::int32_t index) const {
    std::lock_guard lock(m_mutex);
    if (index < 0) return {};
    if (m_dropped && index == 0) return droppedText(m_dropped);
    // The counting row takes index 0 once lines have gone, so index 1 is then m_lines[0]. An index
    // past the end gives an empty text.
    const std::size_t i = std::size_t(index) - (m_dropped ? 1 : 0);
    return i < m_lines.size() ? m_lines[i].text : QString();
}

std::vector<LogMessage> LogpaneCtrl::messages() const {
    std::lock_guard lock(m_mutex);
    std::vector<LogMessage> out;
    out.reserve(m_lines.size() + 1);
    // The counting row has no message behind it, hence kind 0 and code 0.
    if (m_dropped) out.push_back({0, 0, droppedText(m_dropped), m_droppedAt});
    out.insert(out.end(), m_lines.begin(), m_lines.end());
    return out;
}

// ---- the pane ------------------------------------------------------------------------------------

class LogpaneView::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_lines.size() + (m_dropped ? 1 : 0));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return text(index.row());
    }
    QString text(int row) const {
        if (row < 0) return {};
        if (m_dropped && row == 0) return LogpaneCtrl::droppedText(m_dropped);
        const std::size_t i = std::size_t(row) - (m_dropped ? 1 : 0);
        return i < m_lines.size() ? m_lines[i] : QString();
    }
    void append(const QString& line) {
        if (m_lines.size() < LogpaneCtrl::kMaxLines) {
            const int row = rowCount();
            beginInsertRows({}, row, row);
            m_lines.push_back(line);
            endInsertRows();
            return;
        }
        // The first overflow takes the model from 10000 rows to 10001. The view shifts its old
        // rows down by one, but the oldest line has gone as well, so every row from 1 on shows a
        // different text and must be announced as changed.
        if (!m_dropped) {
            // The counting row comes first, once.
            beginInsertRows({}, 0, 0);
            m_dropped = 1;
            m_lines.pop_front();
            m_lines.push_back(line);
            endInsertRows();
            emit dataChanged(index(1), index(rowCount() - 1), {Qt::DisplayRole});
            return;
        }
        // As many rows as before, each showing the next line.
        ++m_dropped;
        m_lines.pop_front();
        m_lines.push_back(line);
        // Row 0 is included because its count has changed too.
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
    }

private:
    std::deque<QString> m_lines;
    std::uint64_t m_dropped = 0;
};

// The view is the model's parent and so deletes it.
LogpaneView::LogpaneView(QWidget* parent) : QListView(parent), m_model(new Model(this)) {
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setModel(m_model);
}

void LogpaneView::append(const QString& line) {
    m_model->append(line);
    follow();
}

int LogpaneView::rowCount() const { return m_model->rowCount(); }

QString LogpaneView::rowText(int row) const { return m_model->text(row); }

void LogpaneView::follow() {
    // Scrolling lays the rows out: once per burst of lines, and once at its end.
    if (!m_followed.isValid() || m_followed.elapsed() >= 100) {
        m_followed.start();
        scrollToBottom();
        return;
    }
    if (m_followPending) return;
    m_followPending = true;
    // Passing this as the context cancels the callback if the view is destroyed first.
    QTimer::singleShot(100, this, [this] {
        m_followPending = false;
        m_followed.start();
        scrollToBottom();
    });
}

bool CDLogpane::Create(HWND parent, int id) {
    LogpaneCtrl::registerClass();
    ComPtr<Control> c;
    if (FAILED(CreateControl(LogpaneCtrl::classId(), WS_CHILD, QRect(), parent, id, nullptr, &c))) return false;
    // The cast gives null if the created object is of another class, and Create then reports
    // failure.
    m_control = ComPtr<LogpaneCtrl>(dynamic_cast<LogpaneCtrl*>(c.get()));
    return bool(m_control);
}

void CDLogpane::Destroy() { m_control.reset(); }

void CDLogpane::AddMessage(std::int32_t kind, std::int32_t code, const QString& text) {
    if (!isWindow()) return;
    Variant r;
    callMethod(m_control.get(), 1, &r, kind, code, text);
}

std::vector<LogMessage> CDLogpane::messages() const {
    return m_control ? m_control->messages() : std::vector<LogMessage>{};
}

} // namespace kuv
