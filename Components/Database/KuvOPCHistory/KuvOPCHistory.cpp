// Исторические данные: writes each value that arrives, with its quality mark,
// as a time-stamped row of a database table through ODBC. Automatic mode writes
// every value at once; manual mode writes the last value on a pulse of the
// synchronisation contact. The database stamps the time. It shows nothing.
//
// The connection opens at run start (a connection still open is closed first)
// and stays open for the run; the table's column names are read then. Every
// value reaches SQL as a bound parameter, every name as a quoted identifier.
#include <ComponentModule.h>
#include <DbConnection.h>
#include <SecretText.h>

#include <kuv/variant.h>

#include <QLoggingCategory>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kuv {

namespace {

Q_LOGGING_CATEGORY(lcHistory, "kuv.database.history")

constexpr std::uint32_t kVersion = 0x30000;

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
    bool m_failureLogged = false;  // the first failed row of a run is logged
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
    m_db.Close();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvOPCHistoryCtrl::OnRunMode(WPARAM w, LPARAM) {
    HideControl(w != 0);
    m_bRunning = w != 0;
    m_db.Close();
    if (m_bRunning) {
        m_failureLogged = false;
        if (Connect()) ReadColumns();
    }
    return 0;
}

bool CKuvOPCHistoryCtrl::Connect() {
    m_db.Close();
    if (m_db.Connect(m_sServer, m_sDsn, m_sDatabase, m_sUser, m_password.clear())) return true;
    if (!m_sDsn.isEmpty() && !m_sDatabase.isEmpty() && !m_sUser.isEmpty())
        qCWarning(lcHistory).noquote() << m_sHelpString << "no connection:" << m_db.LastError();
    return false;
}

void CKuvOPCHistoryCtrl::Reconnect() {
    if (!m_bRunning) return;
    if (Connect() && m_columns.isEmpty()) ReadColumns();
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
    if (!m_db.IsConnected()) return;
    const QString table = m_db.QuoteIdentifier(m_sTable);
    if (table.isEmpty()) return;
    QStringList names;
    for (qsizetype i = 1; i < m_columns.size(); ++i) {
        const QString q = m_db.QuoteIdentifier(m_columns[i]);
        if (q.isEmpty()) return;
        names << q;
    }
    const QString now = m_db.dialect() == db::Dialect::Sqlite ? QStringLiteral("datetime('now','localtime')")
                                                                : QStringLiteral("NOW()");
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3,?,?)").arg(table, names.join(QLatin1Char(',')), now);
    const QVariant v = m_valueNumeric ? QVariant(value) : QVariant(QString::asprintf("%f", value));
    const QString mark = quality != 0 ? QStringLiteral("Хорошо") : QStringLiteral("Плохо");
    bool written = m_db.Execute(sql, {v, mark});
    if (!written && m_db.LastErrorLostConnection()) {
        // The server went away (a restart, its idle time-out): connect again
        // once and write the row there; a failure leaves it closed.
        const QString lost = m_db.LastError();
        qCWarning(lcHistory).noquote() << m_sHelpString << "connection lost:" << lost;
        written = Connect() && m_db.Execute(sql, {v, mark});
        if (!written) m_db.Close();
    }
    if (!written && !m_failureLogged) {
        m_failureLogged = true;
        qCWarning(lcHistory).noquote() << m_sHelpString << "row not written:" << m_db.LastError();
    }
}

std::int32_t CKuvOPCHistoryCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (m_bRunning) {
        if (!m_db.IsConnected()) return 0;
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
