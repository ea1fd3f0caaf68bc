// Исторические данные: writes each value that arrives, with its quality mark,
// as a time-stamped row of a database table through ODBC. Automatic mode writes
// every value at once; manual mode writes the last value on a pulse of the
// synchronisation contact. The database stamps the time of a row written as it
// comes. It paints nothing.
//
// A worker thread of the running component owns the connection: it connects
// at run start (a connection still open is closed first) and keeps it for the
// run, reads the table's column names then and writes the rows in the order
// they came, so a slow or silent server never holds up the window thread.
// Every value reaches SQL as a bound parameter, every name as a quoted
// identifier.
//
// Rows wait in a bounded queue (kMaxPending) while the connection is away;
// the worker connects again every db::kReconnectIntervalMs and writes them,
// each with the time it came. The message pane gets one line when the
// connection goes, one when it is back, one when the queue's bound starts to
// drop the oldest rows, one with the count dropped once the queue is written
// out (or the component closes), and one when rows are refused by the table.
#include <ComponentModule.h>
#include <DbConnection.h>
#include <SecretText.h>

#include <kuv/variant.h>

#include <QDateTime>
#include <QLoggingCategory>

#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace kuv {

namespace {

Q_LOGGING_CATEGORY(lcHistory, "kuv.database.history")

constexpr std::uint32_t kVersion = 0x30000;
const QString kSource = QStringLiteral("KuvOPCHistory");
constexpr std::size_t kMaxPending = 100000;   // rows kept while they cannot be written

// A word of a contact as a number by its value type; false for a type that
// carries no number (texts and the like).
bool numberOf(std::int32_t word, std::int32_t type, double* out) {
    switch (type) {
    case VT_KUV_LONG: *out = double(word); return true;
    case VT_KUV_FLOAT:
    case VT_KUV_FLOAT_BAD:
    case VT_KUV_FLOAT_UNCERTAIN: {
        // The float's shortest decimal form, so 0.1f is stored as 0.1.
        const float f = bitsFloat(word);
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text - 1, f);
        *r.ptr = '\0';
        *out = std::isfinite(f) ? std::strtod(text, nullptr) : double(f);
        return true;
    }
    default: return false;
    }
}

} // namespace

class CKuvOPCHistoryCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvOPCHistoryCtrl() override { stopWorker(); }
    std::uint32_t componentVersion() const override { return kVersion; }
    std::uint32_t persistThreshold() const override { return kVersion; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetIP() const { return m_sServer; }
    void SetIP(const QString& v) {
        if (v == m_sServer) return;
        SetConnectionText(m_sServer, v);
    }
    QString GetDSN() const { return m_sDsn; }
    void SetDSN(const QString& v) { SetConnectionText(m_sDsn, v); }
    QString GetDatabase() const { return m_sDatabase; }
    void SetDatabase(const QString& v) { SetConnectionText(m_sDatabase, v); }
    QString GetUser() const { return m_sUser; }
    void SetUser(const QString& v) { SetConnectionText(m_sUser, v); }
    // The project keeps the protected form only; either form is taken.
    QString GetPassword() const { return m_password.stored(); }
    void SetPassword(const QString& v) {
        {
            std::lock_guard lock(m_mutex);
            m_password.set(v);
        }
        SetModifiedFlag();
        Reconnect();
    }
    QString GetTable() const { return m_sTable; }
    void SetTable(const QString& v) {
        std::lock_guard lock(m_mutex);
        m_sTable = v;
        SetModifiedFlag();
    }
    QString GetType() {
        if (m_nMode == 1) return m_sManual;
        m_nMode = 0;
        return m_sAuto;
    }
    void SetType(const QString& v) {
        m_nMode = v == m_sManual && v != m_sAuto ? 1 : 0;
        InvalidateRect(hwnd(), nullptr, false);
        SetModifiedFlag();
    }

    // For tests: the rows waiting to be written.
    std::size_t pendingRows() const {
        std::lock_guard lock(m_mutex);
        return m_pending.size();
    }

private:
    struct Row {
        std::uint64_t number = 0;   // in the order the rows came
        double value = 0;
        std::uint32_t quality = 0;
        QDateTime time;             // when it came
        bool fresh = true;          // written as it came: the database stamps it
    };
    // The connection settings as the worker takes them.
    struct Settings {
        QString server, dsn, database, user, password, table, caption;
    };
    enum class Written { Yes, Refused, Lost };

    void SetConnectionText(QString& member, const QString& v) {
        {
            std::lock_guard lock(m_mutex);
            member = v;
        }
        SetModifiedFlag();
        Reconnect();
    }
    // A setting changed: while running, the worker closes and connects with the new settings.
    void Reconnect();
    void QueueRow(double value, std::uint32_t quality);
    Settings settingsLocked() const;

    void startWorker();
    void stopWorker();
    void WorkerThreadProc();
    // On the worker, without the lock.
    void ReadColumns(const Settings& s);
    Written WriteOne(const Settings& s, const Row& row);
    // On the worker, under the lock: the connection is away (why); told once, the rows wait.
    void LinkDown(const Settings& s, const QString& why);
    // Under the lock: the count the queue's bound dropped, told once the queue is written out or at the end.
    void TellDropped(const QString& who);

    QString m_sAuto = QStringLiteral("Авто");
    QString m_sManual = QStringLiteral("Вручную");
    QString m_sServer = QStringLiteral("127.0.0.1");
    QString m_sDsn, m_sDatabase, m_sUser, m_sTable;   // written under m_mutex (the worker reads them)
    SecretProperty m_password;
    std::int32_t m_nMode = 0;
    double m_value = 0;
    std::uint32_t m_quality = 0;

    // Shared with the worker, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Row> m_pending;
    std::uint64_t m_rowNumber = 0;
    std::size_t m_dropped = 0;       // rows the bound dropped since it was last told
    QString m_caption;               // the caption as the worker names the component
    bool m_run = false;              // the project runs
    bool m_newRun = false;           // the column names are to be read at the next connection
    bool m_reconnect = false;        // close and connect now (run start, a setting)
    bool m_linkUp = false;           // the worker's connection is open
    bool m_stop = false;

    // The worker's own.
    std::thread m_worker;
    db::CDbConnection m_db{db::CDbConnection::Variant::Writer};
    QStringList m_columns;
    bool m_valueNumeric = false;   // the value column takes numbers (else the "%f" text)
    db::DbLinkReport m_link{kSource};
    LinkReport m_refused{kSource, QStringLiteral("строки не записываются в таблицу"),
                         QStringLiteral("строки снова записываются в таблицу")};
};

const DispatchTable& CKuvOPCHistoryCtrl::staticDispatchTable() {
    using C = CKuvOPCHistoryCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvOPCHistory"), {
        property<&C::GetIP, &C::SetIP>(1, "IP").help("IP-адрес сервера"),
        property<&C::GetDSN, &C::SetDSN>(2, "DSN").help("Источник данных (DSN)"),
        property<&C::GetDatabase, &C::SetDatabase>(3, "Database").help("База данных"),
        property<&C::GetUser, &C::SetUser>(4, "User").help("Имя пользователя"),
        property<&C::GetPassword, &C::SetPassword>(5, "Password").help("Пароль пользователя"),
        property<&C::GetTable, &C::SetTable>(6, "Table").help("Таблица"),
        property<&C::GetType, &C::SetType>(7, "Type").help("Тип синхронизации:Авто;Вручную;"),
    });
    return t;
}

void CKuvOPCHistoryCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(kVersion)) return;
    std::lock_guard lock(m_mutex);
    px.exchange(QStringLiteral("IP-адрес сервера"), m_sServer, std::optional<QString>(QStringLiteral("127.0.0.1")));
    px.exchange(QStringLiteral("Источник данных (DSN)"), m_sDsn, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("База данных"), m_sDatabase, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Имя пользователя"), m_sUser, std::optional<QString>(QString()));
    exchangeSecret(px, QStringLiteral("Пароль пользователя"), m_password);
    px.exchange(QStringLiteral("Таблица"), m_sTable, std::optional<QString>(QString()));
    // The stored address is kept; an empty one is the local server.
    if (m_sServer.isEmpty()) m_sServer = QStringLiteral("127.0.0.1");
}

int CKuvOPCHistoryCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Исторические данные");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Добавление значения в Исторический сервер"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Качество"), QStringLiteral("Метка качества добавляемого значения"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    const bool synchro = versionsReach(0x10001);
    if (synchro)
        AddContact(3, QStringLiteral("Синхро"), QStringLiteral("Записать данные"), 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL,
                   VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    m_sAuto = Translate(QStringLiteral("Авто"));
    m_sManual = Translate(QStringLiteral("Вручную"));
    if (synchro) m_nMode = 0;
    return 0;
}

void CKuvOPCHistoryCtrl::OnClose() {
    stopWorker();
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending.empty())
            ReportToUser(EVENTLOG_ERROR_TYPE, QStringLiteral("строки не записаны в базу данных «%1» (нет связи): %2")
                                                  .arg(m_sDatabase).arg(m_pending.size()));
        TellDropped(GetCaption());
        m_pending.clear();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvOPCHistoryCtrl::OnRunMode(WPARAM w, LPARAM) {
    HideControl(w != 0);
    m_bRunning = w != 0;
    if (m_bRunning) {
        // A new run tells its own state; rows of the last run still waiting go first.
        m_link.reset();
        m_refused.reset();
        if (!m_worker.joinable()) startWorker();
    }
    {
        std::lock_guard lock(m_mutex);
        m_caption = GetCaption();
        m_run = m_bRunning;
        m_newRun = m_newRun || m_bRunning;
        m_reconnect = m_reconnect || m_bRunning;
    }
    m_wake.notify_all();
    return 0;
}

void CKuvOPCHistoryCtrl::Reconnect() {
    if (!m_bRunning) return;
    {
        std::lock_guard lock(m_mutex);
        m_reconnect = true;
    }
    m_wake.notify_all();
}

CKuvOPCHistoryCtrl::Settings CKuvOPCHistoryCtrl::settingsLocked() const {
    return Settings{m_sServer, m_sDsn, m_sDatabase, m_sUser, m_password.clear(), m_sTable, m_caption};
}

void CKuvOPCHistoryCtrl::startWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_worker = std::thread([this] { WorkerThreadProc(); });
    pthread_setname_np(m_worker.native_handle(), "kuv-history");
}

void CKuvOPCHistoryCtrl::stopWorker() {
    if (!m_worker.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // A statement under way ends now; a connection attempt within the driver's time-outs.
    m_db.Cancel();
    m_worker.join();
}

void CKuvOPCHistoryCtrl::WorkerThreadProc() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    Clock::time_point nextAttempt = Clock::now();   // no connection attempt before it
    bool usedSinceConnect = false;                   // a lost connection is opened again at once only after use
    bool owed = false;                               // an attempt asked for (run start, a setting), not yet made
    auto close = [&] {
        lock.unlock();
        m_db.Close();
        lock.lock();
        m_linkUp = false;
    };
    while (!m_stop) {
        if (m_reconnect) {
            m_reconnect = false;
            if (m_db.IsConnected()) close();
            owed = true;
        }
        // Stopped: the rows of the run are written while the connection lasts (or with the attempt
        // the run asked for); then it closes.
        if (!m_run && (m_pending.empty() || !(m_db.IsConnected() || owed))) {
            owed = false;
            if (m_db.IsConnected()) close();
            m_wake.wait(lock, [&] { return m_stop || m_run || m_reconnect; });
            continue;
        }
        if (!m_db.IsConnected()) {
            if (!owed && Clock::now() < nextAttempt) {
                m_wake.wait_until(lock, nextAttempt, [&] { return m_stop || m_reconnect || !m_run; });
                continue;
            }
            owed = false;
            const Settings s = settingsLocked();
            const bool readColumns = m_newRun;
            lock.unlock();
            m_db.SetReportName(kSource, s.caption);
            bool ok = m_db.Connect(s.server, s.dsn, s.database, s.user, s.password);
            if (ok && (readColumns || m_columns.isEmpty())) ReadColumns(s);
            lock.lock();
            if (!ok) {
                LinkDown(s, m_db.LastReason());
                nextAttempt = Clock::now() + std::chrono::milliseconds(db::kReconnectIntervalMs);
                continue;
            }
            if (readColumns) m_newRun = false;
            m_linkUp = true;
            usedSinceConnect = false;
            m_link.up(s.caption);
            continue;
        }
        if (m_pending.empty()) {
            m_wake.wait(lock, [&] { return m_stop || m_reconnect || !m_run || !m_pending.empty(); });
            continue;
        }
        const Row row = m_pending.front();
        const Settings s = settingsLocked();
        lock.unlock();
        const Written w = WriteOne(s, row);
        if (w == Written::Lost) m_db.Close();
        lock.lock();
        if (w == Written::Lost) {
            // The server went away (a restart, its idle time-out, the network): the row and the
            // rest wait. A connection that served is opened again at once, else at the bounded rate.
            m_linkUp = false;
            for (Row& r : m_pending) r.fresh = false;
            nextAttempt = usedSinceConnect ? Clock::now()
                                           : Clock::now() + std::chrono::milliseconds(db::kReconnectIntervalMs);
            if (!usedSinceConnect) LinkDown(s, m_db.LastReason());
            usedSinceConnect = false;
            continue;
        }
        usedSinceConnect = true;
        // The bound may have dropped it meanwhile: only this row leaves the queue.
        if (!m_pending.empty() && m_pending.front().number == row.number) m_pending.pop_front();
        if (m_pending.empty()) TellDropped(s.caption);
    }
    lock.unlock();
    m_db.Close();
    lock.lock();
    m_linkUp = false;
}

void CKuvOPCHistoryCtrl::LinkDown(const Settings& s, const QString& why) {
    m_linkUp = false;
    for (Row& r : m_pending) r.fresh = false;
    if (m_link.down(s.caption, s.database, why))
        qCWarning(lcHistory).noquote() << s.caption << "no connection:" << m_db.LastError();
}

void CKuvOPCHistoryCtrl::TellDropped(const QString& who) {
    if (m_dropped == 0) return;
    kuv::ReportToUser(kSource, EVENTLOG_ERROR_TYPE, who,
                      QStringLiteral("отброшено строк при переполнении очереди записи в базу данных «%1»: %2")
                          .arg(m_sDatabase).arg(m_dropped));
    m_dropped = 0;
}

void CKuvOPCHistoryCtrl::ReadColumns(const Settings& s) {
    const QString table = m_db.QuoteIdentifier(s.table);
    if (table.isEmpty()) return;
    if (!m_db.OpenQuery(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(table))) return;
    const QList<db::Column> columns = m_db.ResultColumns();
    m_db.CloseQuery();
    m_columns.clear();
    for (const db::Column& c : columns) m_columns << c.name;
    m_valueNumeric = false;
    if (columns.size() >= 3) {
        const db::Column& v = columns[2];
        m_valueNumeric = v.kind == db::ValueKind::Integer || v.kind == db::ValueKind::BigInteger
                         || v.kind == db::ValueKind::Real || v.sqlType == 2 /* NUMERIC */ || v.sqlType == 3 /* DECIMAL */;
    }
}

void CKuvOPCHistoryCtrl::QueueRow(double value, std::uint32_t quality) {
    {
        std::lock_guard lock(m_mutex);
        m_caption = GetCaption();
        if (m_pending.size() >= kMaxPending) {
            m_pending.pop_front();
            if (m_dropped++ == 0)
                ReportToUser(EVENTLOG_ERROR_TYPE,
                             QStringLiteral("очередь записи в базу данных «%1» заполнена (%2 строк): самые старые "
                                            "строки отбрасываются").arg(m_sDatabase).arg(kMaxPending));
        }
        // Written at once only with the connection open and nothing before it; else it carries its time.
        const bool fresh = m_linkUp && m_pending.empty();
        m_pending.push_back(Row{++m_rowNumber, value, quality, QDateTime::currentDateTime(), fresh});
    }
    m_wake.notify_all();
}

CKuvOPCHistoryCtrl::Written CKuvOPCHistoryCtrl::WriteOne(const Settings& s, const Row& row) {
    const QString table = m_db.QuoteIdentifier(s.table);
    QStringList names;
    for (qsizetype i = 1; i < m_columns.size(); ++i) {
        const QString q = m_db.QuoteIdentifier(m_columns[i]);
        if (q.isEmpty()) {
            names.clear();
            break;
        }
        names << q;
    }
    if (table.isEmpty() || names.isEmpty()) {
        m_refused.down(s.caption, QStringLiteral("«%1»: нет столбцов для времени, значения и качества").arg(s.table));
        return Written::Refused;
    }
    QString now = m_db.dialect() == db::Dialect::Sqlite ? QStringLiteral("datetime('now','localtime')")
                                                        : QStringLiteral("NOW()");
    const QVariant v = m_valueNumeric ? QVariant(row.value) : QVariant(QString::asprintf("%f", row.value));
    const QString mark = row.quality != 0 ? QStringLiteral("Хорошо") : QStringLiteral("Плохо");
    QVariantList params{v, mark};
    if (!row.fresh) {
        // A row that waited carries the time it came.
        now = QStringLiteral("?");
        params.prepend(row.time);
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3,?,?)").arg(table, names.join(QLatin1Char(',')), now);
    if (m_db.Execute(sql, params)) {
        m_refused.up(s.caption);
        return Written::Yes;
    }
    if (m_db.LastErrorLostConnection()) {
        qCWarning(lcHistory).noquote() << s.caption << "connection lost:" << m_db.LastError();
        return Written::Lost;
    }
    // The table turns the row down: it cannot be written later either.
    qCWarning(lcHistory).noquote() << s.caption << "row not written:" << m_db.LastError();
    m_refused.down(s.caption, QStringLiteral("«%1»: %2").arg(s.table, m_db.LastReason()));
    return Written::Refused;
}

std::int32_t CKuvOPCHistoryCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (m_bRunning) {
        double number = 0;
        const bool isNumber = numberOf(parametr, parametrType, &number);
        if (pinNum == 1 && isNumber) {
            m_value = number;
            if (m_nMode == 0) QueueRow(m_value, m_quality);
        } else if (pinNum == 2 && isNumber) {
            m_quality = parametrType == VT_KUV_LONG ? std::uint32_t(parametr) : std::uint32_t(number != 0.0);
        } else if (pinNum == 3 && isNumber && number != 0.0) {
            QueueRow(m_value, m_quality);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvOPCHistoryCtrl, "KuvOPCHistory", "{0B08DA99-B474-4B23-B921-65F03AF99622}",
                     "{945F694C-ECD7-48B5-B8C4-9DA7D442B70C}", "Kuv.OPCHistory.1", "Исторические данные", 1, 0)
