// Исторические данные: writes each value that arrives, with its quality mark,
// as a time-stamped row of a database table through ODBC. Automatic mode writes
// every value at once; manual mode writes the last value on a pulse of the
// synchronisation contact. The database stamps the time of a row written as it
// comes. It paints nothing.
//
// The connection opens at run start (a connection still open is closed first)
// and stays open for the run; the table's column names are read then. Every
// value reaches SQL as a bound parameter, every name as a quoted identifier.
//
// Rows that cannot be written for want of the connection wait, in order and
// with the time they came, in a bounded queue; a timer connects again every
// few seconds and writes them. The message pane gets one line when the
// connection goes, one when it is back, one when the queue's bound drops rows
// and one when rows are refused by the table.
#include <ComponentModule.h>
#include <DbConnection.h>
#include <SecretText.h>

#include <kuv/variant.h>

#include <QDateTime>
#include <QLoggingCategory>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>

namespace kuv {

namespace {

Q_LOGGING_CATEGORY(lcHistory, "kuv.database.history")

constexpr std::uint32_t kVersion = 0x30000;
const QString kSource = QStringLiteral("KuvOPCHistory");
constexpr std::uintptr_t kRetryTimer = 1;
constexpr UINT kRetryMs = 5000;          // a connection attempt waits at most the 2 s login time-out
constexpr UINT kDrainMs = 10;             // between the turns that write a backlog
constexpr std::size_t kRowsPerTurn = 500;  // rows written in one turn of the window thread
constexpr std::size_t kMaxPending = 100000;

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
    std::uint32_t componentVersion() const override { return kVersion; }
    std::uint32_t persistThreshold() const override { return kVersion; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    void OnClose() override;
    void OnTimer(std::uintptr_t id) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetIP() const { return m_sServer; }
    void SetIP(const QString& v) {
        if (v == m_sServer) return;
        m_sServer = v;
        SetModifiedFlag();
        Reconnect();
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
        m_password.set(v);
        SetModifiedFlag();
        Reconnect();
    }
    QString GetTable() const { return m_sTable; }
    void SetTable(const QString& v) {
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

    // For tests: the column names read at run start and the open connection.
    const QStringList& columns() const { return m_columns; }
    bool connected() const { return m_db.IsConnected(); }
    std::size_t pendingRows() const { return m_pending.size(); }

private:
    void SetConnectionText(QString& member, const QString& v) {
        member = v;
        SetModifiedFlag();
        Reconnect();
    }
    // Close, then connect with the settings: only while running; the design
    // view keeps no connection.
    void Reconnect();
    bool Connect();
    void ReadColumns();
    void WriteRow(double value, std::uint32_t quality);
    // Writes up to `most` waiting rows in order while the connection lasts; a rest is
    // written in later turns.
    void WritePending(std::size_t most = kRowsPerTurn);
    // The connection is gone (why): told once, the rows wait for the timer.
    void LinkDown(const QString& why);

    struct Row {
        double value = 0;
        std::uint32_t quality = 0;
        QDateTime time;     // when it came
        bool fresh = true;  // still in the call it came with: the database stamps it
    };

    QString m_sAuto = QStringLiteral("Авто");
    QString m_sManual = QStringLiteral("Вручную");
    QString m_sServer = QStringLiteral("127.0.0.1");
    QString m_sDsn, m_sDatabase, m_sUser, m_sTable;
    SecretProperty m_password;
    std::int32_t m_nMode = 0;
    db::CDbConnection m_db{db::CDbConnection::Variant::Writer};
    QStringList m_columns;
    bool m_valueNumeric = false;   // the value column takes numbers (else the "%f" text)
    double m_value = 0;
    std::uint32_t m_quality = 0;
    std::deque<Row> m_pending;
    bool m_dropReported = false;   // the queue's bound dropped rows since it was last empty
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
    if (hwnd()) KillTimer(hwnd(), kRetryTimer);
    m_db.Close();
    if (!m_pending.empty())
        ReportToUser(EVENTLOG_ERROR_TYPE, QStringLiteral("строки не записаны в базу данных «%1» (нет связи): %2")
                                              .arg(m_sDatabase).arg(m_pending.size()));
    m_pending.clear();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvOPCHistoryCtrl::OnRunMode(WPARAM w, LPARAM) {
    HideControl(w != 0);
    m_bRunning = w != 0;
    KillTimer(hwnd(), kRetryTimer);
    m_db.Close();
    if (m_bRunning) {
        // A new run tells its own state; rows of the last run still waiting go first.
        m_link.reset();
        m_refused.reset();
        if (Connect()) {
            ReadColumns();
            WritePending();
        }
    }
    return 0;
}

bool CKuvOPCHistoryCtrl::Connect() {
    m_db.Close();
    if (m_db.Connect(m_sServer, m_sDsn, m_sDatabase, m_sUser, m_password.clear())) {
        KillTimer(hwnd(), kRetryTimer);
        m_link.up(GetCaption());
        return true;
    }
    LinkDown(m_db.LastReason());
    return false;
}

void CKuvOPCHistoryCtrl::LinkDown(const QString& why) {
    if (m_link.down(GetCaption(), m_sDatabase, why))
        qCWarning(lcHistory).noquote() << m_sHelpString << "no connection:" << m_db.LastError();
    SetTimer(hwnd(), kRetryTimer, kRetryMs);
}

void CKuvOPCHistoryCtrl::OnTimer(std::uintptr_t id) {
    if (id != kRetryTimer) return CKuvBasicOle::OnTimer(id);
    if (!m_bRunning) {
        KillTimer(hwnd(), kRetryTimer);
        return;
    }
    if (m_db.IsConnected() || Connect()) {
        if (m_columns.isEmpty()) ReadColumns();
        WritePending();
    }
}

void CKuvOPCHistoryCtrl::Reconnect() {
    if (!m_bRunning) return;
    if (Connect()) {
        if (m_columns.isEmpty()) ReadColumns();
        WritePending();
    }
}

void CKuvOPCHistoryCtrl::ReadColumns() {
    const QString table = m_db.QuoteIdentifier(m_sTable);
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

void CKuvOPCHistoryCtrl::WriteRow(double value, std::uint32_t quality) {
    if (m_pending.size() >= kMaxPending) {
        m_pending.pop_front();
        if (!m_dropReported) {
            m_dropReported = true;
            ReportToUser(EVENTLOG_ERROR_TYPE,
                         QStringLiteral("очередь записи в базу данных «%1» заполнена (%2 строк): самые старые строки "
                                        "отбрасываются").arg(m_sDatabase).arg(kMaxPending));
        }
    }
    m_pending.push_back(Row{value, quality, QDateTime::currentDateTime(), true});
    if (m_db.IsConnected()) WritePending();
    // What is left waits for the connection, stamped with its own time.
    for (Row& r : m_pending) r.fresh = false;
}

void CKuvOPCHistoryCtrl::WritePending(std::size_t most) {
    for (std::size_t n = 0; n < most && !m_pending.empty() && m_db.IsConnected(); ++n) {
        const Row& row = m_pending.front();
        const QString table = m_db.QuoteIdentifier(m_sTable);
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
            m_refused.down(GetCaption(), QStringLiteral("«%1»: нет столбцов для времени, значения и качества").arg(m_sTable));
            m_pending.pop_front();
            continue;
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
        bool written = m_db.Execute(sql, params);
        if (!written && m_db.LastErrorLostConnection()) {
            // The server went away (a restart, its idle time-out): once more over a fresh connection.
            // Told is the reason the connection cannot be had, which the retries meet again.
            qCWarning(lcHistory).noquote() << m_sHelpString << "connection lost:" << m_db.LastError();
            m_db.Close();
            if (!m_db.Connect(m_sServer, m_sDsn, m_sDatabase, m_sUser, m_password.clear())) {
                LinkDown(m_db.LastReason());
                return;
            }
            written = m_db.Execute(sql, params);
            if (!written && m_db.LastErrorLostConnection()) {
                m_db.Close();
                LinkDown(m_db.LastReason());
                return;
            }
        }
        if (written) {
            m_refused.up(GetCaption());
        } else {
            // The table turns the row down: it cannot be written later either.
            qCWarning(lcHistory).noquote() << m_sHelpString << "row not written:" << m_db.LastError();
            m_refused.down(GetCaption(), QStringLiteral("«%1»: %2").arg(m_sTable, m_db.LastReason()));
        }
        m_pending.pop_front();
    }
    if (m_pending.empty()) m_dropReported = false;
    if (!m_db.IsConnected()) return;
    if (m_pending.empty()) KillTimer(hwnd(), kRetryTimer);
    else SetTimer(hwnd(), kRetryTimer, kDrainMs);
}

std::int32_t CKuvOPCHistoryCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (m_bRunning) {
        double number = 0;
        const bool isNumber = numberOf(parametr, parametrType, &number);
        if (pinNum == 1 && isNumber) {
            m_value = number;
            if (m_nMode == 0) WriteRow(m_value, m_quality);
        } else if (pinNum == 2 && isNumber) {
            m_quality = parametrType == VT_KUV_LONG ? std::uint32_t(parametr) : std::uint32_t(number != 0.0);
        } else if (pinNum == 3 && isNumber && number != 0.0) {
            WriteRow(m_value, m_quality);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvOPCHistoryCtrl, "KuvOPCHistory", "{0B08DA99-B474-4B23-B921-65F03AF99622}",
                     "{945F694C-ECD7-48B5-B8C4-9DA7D442B70C}", "Kuv.OPCHistory.1", "Исторические данные", 1, 0)
