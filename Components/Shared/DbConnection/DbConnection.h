#pragma once
// ODBC connections of the database components (unixODBC, the wide API).
//
// CDbConnection pairs one connection with one open result. It registers the
// data source as a user DSN (odbc.ini of the user, or $ODBCINI) and opens it,
// runs statements with bound parameters, reads results as texts or QVariants
// and closes again. One object is used by one thread; only Cancel() may be
// called from another one.
//
// Server types are kept as an index: 0 "MySQL", 1 "Firebird/Interbase",
// 2 "MariaDB ODBC". The ODBC driver of each type is a setting (key
// kDriverSettingsKey, value named by the type's text); MySQL and MariaDB
// default to Debian's MariaDB driver. Firebird cannot be served here (no
// driver, another dialect): connecting with it fails with a logged reason.
//
// Passwords never reach a log, an error text or a data source file.
#include <kuv/eventlog.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kuv::db {

// ---- Server types and drivers ------------------------------------------------

enum ServerType : int { kServerMySql = 0, kServerFirebird = 1, kServerMariaDb = 2 };

// "MySQL", "Firebird/Interbase", "MariaDB ODBC".
QStringList serverTypeTexts();
// The text of a type; empty for any other index.
QString serverTypeText(int serverType);
// The type of a text; any other text gives MySQL.
int serverTypeFromText(const QString& text);

// Settings key of the driver names ("Kuv\KuvView\Database\Drivers"); value
// names are the type texts.
extern const char kDriverSettingsKey[];
// The driver used when the setting has no value: "MariaDB Unicode" for MySQL
// and MariaDB, "Firebird/InterBase(r) driver" for Firebird, empty otherwise.
QString defaultDriverName(int serverType);
// The setting's driver of a type, else the default (empty for other indexes).
QString driverNameForType(int serverType);
// Writes the setting (an empty name removes it, so the default applies again).
bool setDriverNameForType(int serverType, const QString& driver);

// ---- Time-outs ---------------------------------------------------------------

inline constexpr int kLoginTimeoutSeconds = 2;
inline constexpr int kQueryTimeoutSeconds = 5;
// A connection that cannot be had is tried again after this long by a
// component that has no passes of its own (the table component tries once a
// pass).
inline constexpr int kReconnectIntervalMs = 5000;

// ---- Quoting -----------------------------------------------------------------

enum class Dialect { MySql, Sqlite };

// An SQL identifier, always quoted: MySQL/MariaDB `name` with backquotes
// doubled; SQLite "name" with double quotes doubled. A name with a NUL (or an
// empty name) gives an empty text: callers refuse it.
QString quoteIdentifier(const QString& name, Dialect dialect = Dialect::MySql);
// A dotted name `a`.`b`, each part quoted (empty when any part is refused).
QString quoteQualifiedIdentifier(const QStringList& parts, Dialect dialect = Dialect::MySql);

// A connection-string value by the ODBC rules: as it is when it holds none of
// ";{}=" nor leading/trailing blanks, else in braces with every "}" doubled.
QString quoteConnectionValue(const QString& value);
using KeyValues = QList<std::pair<QString, QString>>;
// "KEY=value;" for each pair, values quoted by quoteConnectionValue.
QString buildConnectionString(const KeyValues& pairs);

// The installer's attribute block: "KEY=value" texts each ended by a NUL,
// the block ended by a second NUL. Values holding a NUL, CR or LF are refused
// (empty result).
QString buildAttributeBlock(const KeyValues& pairs);

// A DSN name the installer and the driver manager take: 1..32 printable
// ASCII characters, none of "[]{}(),;?*=!@\", no blank at either end.
bool isValidDsnName(const QString& dsn);

// ---- User data sources -------------------------------------------------------

// Writes (or updates) the user DSN: its entry under [ODBC Data Sources], its
// Driver and the given keys. Keys already in the section and not given stay
// (a PORT written beforehand survives). False with *error on bad input or when
// the file cannot be written.
bool writeUserDsn(const QString& dsn, const QString& driver, const KeyValues& attributes,
                  QString* error = nullptr);
// A key of a user DSN; empty when missing.
QString readUserDsnValue(const QString& dsn, const QString& key);
bool removeUserDsn(const QString& dsn);
// Whether the driver is registered (odbcinst.ini) and whether it names a
// set-up library.
bool isDriverInstalled(const QString& driver);
bool driverHasSetup(const QString& driver);

// ---- Results -----------------------------------------------------------------

// Kind of a result column as read by the text and variant readers.
enum class ValueKind { Null, Integer, BigInteger, Real, DateTime, Text, Boolean, Binary, Other };

struct Column {
    QString name;
    ValueKind kind = ValueKind::Other;
    int sqlType = 0;   // the driver's SQL type code
};

// ---- The connection ----------------------------------------------------------

class CDbConnection {
public:
    // Full: the login point and the table component. Writer: the historical
    // writer's form (no server type, the MySQL type's driver, a database error
    // keeps the connection, dates read without milliseconds).
    enum class Variant { Full, Writer };

    explicit CDbConnection(Variant variant = Variant::Full);
    ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    Variant variant() const { return m_variant; }

    // Full form: registers the user DSN (DSN, SERVER, DATABASE, UID; never the
    // password) for the type's driver and opens it. A data source of that
    // name (the user's or the system's) set up for another driver is left as
    // it is, said once in the message pane, and opened so. An empty server means
    // "127.0.0.1"; an empty DSN, database or user gives false before any ODBC
    // call. A connection still open is closed first. Firebird fails with a
    // logged reason. A type without a driver skips the registration and lets
    // the connection attempt decide.
    bool Connect(const QString& server, const QString& dsn, const QString& database,
                 const QString& user, const QString& password, int serverType);
    // Writer form: the MySQL type's driver.
    bool Connect(const QString& server, const QString& dsn, const QString& database,
                 const QString& user, const QString& password);

    // Registers a user DSN through the installer (the attribute block to
    // SQLConfigDataSource) for a driver with a set-up library, else by writing
    // the entries directly. True when the data source was written.
    static bool ConfigureDataSource(const QString& driver, const KeyValues& attributes,
                                    QString* error = nullptr);

    bool IsConnected() const;
    // Closes the open result, then the connection. Always leaves it closed.
    void Close();

    // A statement that returns no rows, with its values bound in order to the
    // "?" markers. False on any error (LastError()); in the full form a
    // database error also closes the connection (callers reconnect), in the
    // writer form the connection stays.
    bool Execute(const QString& sql, const QVariantList& params = {});
    // Rows the last Execute changed (-1 when unknown).
    qint64 AffectedRows() const { return m_affected; }

    // Opens the one result on a query. False when not connected, when a result
    // is already open or on an error (a database error closes the connection
    // in the full form, as Execute does).
    bool OpenQuery(const QString& sql, const QVariantList& params = {});
    bool IsQueryOpen() const;
    void CloseQuery();

    // Reads the open result (left open) as texts, the forms:
    //   tinyint, smallint, integer "%i"; real, float, double "%f"; date-time
    //   "YYYY-MM-DD hh:mm:ss.zzz" (Writer: no milliseconds); character data
    //   as it is (bigint and decimal come as the driver's text); null,
    //   boolean, binary and others empty.
    // maxRows < 0: all rows.
    void FetchAll(QStringList& columns, QList<QStringList>& rows, int maxRows = -1);
    // The same as values: Integer int, BigInteger qlonglong, Real double,
    // DateTime QDateTime (local, milliseconds kept), Text QString, Boolean
    // bool, Binary QByteArray, null a null QVariant.
    void FetchAllValues(QStringList& columns, QList<QVariantList>& rows, int maxRows = -1);
    // Column names and kinds of the open result.
    QList<Column> ResultColumns();
    int RowsRead() const { return m_nRows; }

    // OpenQuery, FetchAllValues, CloseQuery in one.
    bool Query(const QString& sql, const QVariantList& params, QStringList* columns,
               QList<QVariantList>* rows, int maxRows = -1);
    bool QueryTexts(const QString& sql, const QVariantList& params, QStringList* columns,
                    QList<QStringList>* rows, int maxRows = -1);
    // First column of the first row; a null QVariant (and *ok false) without one.
    QVariant QueryValue(const QString& sql, const QVariantList& params = {}, bool* ok = nullptr);

    // The largest `#` of a table, 0 without rows or on an error.
    int GetLastId(const QString& table);
    // COUNT(*) of a table name the caller has already quoted (0 on an error).
    int GetRowCount(const QString& quotedTable);
    // The same with a plain table name quoted here.
    int CountRows(const QString& table);
    // The column names of a table in their order (empty when it cannot be read).
    QStringList TableColumns(const QString& table);

    // Dialect of the open connection (SQLite when the DBMS says so).
    Dialect dialect() const { return m_dialect; }
    QString DbmsName() const { return m_dbmsName; }
    QString QuoteIdentifier(const QString& name) const { return quoteIdentifier(name, m_dialect); }

    // Cancels the statement running on the owner's thread (SQLCancel); safe to
    // call from any thread, a no-op when nothing runs.
    void Cancel();

    // The reason of the last failure ("" after a success). Never holds the
    // password.
    QString LastError() const;
    // The reason for the user: the driver's own messages when the driver
    // failed, else this class's own text. Never holds the password.
    QString LastReason() const;
    // The SQLSTATE and native code of the last driver error ("" and 0 when
    // the last failure did not come from the driver).
    QString LastState() const { return m_lastState; }
    int LastNativeError() const { return m_lastNative; }
    // Whether the last error was the loss of the connection (server gone,
    // connection killed or timed out).
    bool LastErrorLostConnection() const;

    // Time-outs of the next Connect and the following statements (seconds).
    // The MariaDB driver is also given them as its own connect and read/write
    // time-outs, so a server that takes the connection and never answers
    // holds a call no longer than these.
    void SetTimeouts(int loginSeconds, int querySeconds);
    int LoginTimeout() const { return m_loginTimeout; }
    int QueryTimeout() const { return m_queryTimeout; }

    // The source and the name ("who") of the lines this class itself puts in
    // the message pane (a data source left as it is); the caller's caption.
    void SetReportName(const QString& source, const QString& who) {
        m_reportSource = source;
        m_reportWho = who;
    }

    // The raw connection handle (SQLHDBC) while connected, for code that
    // drives ODBC itself; the object keeps owning it.
    void* NativeConnection() const { return m_hdbc; }

private:
    // reason: the text for the user when it is not the technical one.
    void setError(const QString& text, const QString& reason = {});
    void clearError() {
        m_lastError.clear();
        m_lastState.clear();
        m_reason.clear();
        m_lastNative = 0;
    }
    void setOdbcError(const QString& what, int handleType, void* handle);
    bool prepareStatement(void*& stmt, const QString& sql, bool keepPrepared);
    bool bindParameters(void* stmt, const QVariantList& params);
    bool runStatement(void* stmt);
    bool fetchRows(QStringList& columns, QList<QVariantList>* values, QList<QStringList>* texts, int maxRows);
    void handleDatabaseError();
    void freeStatement();
    bool connectString(const QString& connectionString, const QString& password);

    Variant m_variant;
    void* m_henv = nullptr;
    void* m_hdbc = nullptr;
    void* m_hstmt = nullptr;        // the statement of the last Execute (kept prepared)
    void* m_qstmt = nullptr;        // the statement of queries
    QString m_preparedSql;          // its SQL while prepared
    std::vector<QByteArray> m_paramData;      // bound values, alive until the next bind
    std::vector<std::int64_t> m_paramLengths; // their length/indicator words
    bool m_queryOpen = false;       // m_qstmt holds an open result
    std::mutex m_cancelMutex;       // guards m_running for Cancel()
    void* m_running = nullptr;      // the statement executing now
    int m_nRows = 0;
    qint64 m_affected = -1;
    int m_loginTimeout = kLoginTimeoutSeconds;
    int m_queryTimeout = kQueryTimeoutSeconds;
    Dialect m_dialect = Dialect::MySql;
    QString m_dbmsName;
    QString m_password;             // only to keep it out of error texts
    QString m_reportSource = QStringLiteral("KuvDatabase");
    QString m_reportWho = QStringLiteral("ODBC");
    QString m_lastError;
    QString m_lastState;
    QString m_reason;               // the driver's messages of the last failure, or the user's text
    int m_lastNative = 0;
};

// ---- What the user is told ---------------------------------------------------

// One component's database link as the user sees it in the message pane (and
// the event log): "нет связи с базой данных «name»: <reason>" once when it goes
// down and again only for a new reason, "связь с базой данных «name»
// восстановлена" once when it comes back, with the repeats counted. Another
// database name starts afresh. Any thread.
class DbLinkReport {
public:
    explicit DbLinkReport(QString source);
    ~DbLinkReport();
    DbLinkReport(const DbLinkReport&) = delete;
    DbLinkReport& operator=(const DbLinkReport&) = delete;

    // True when a line went out.
    bool down(const QString& who, const QString& database, const QString& why);
    bool up(const QString& who);
    // Forgets the state without a line.
    void reset();
    bool isDown() const;

private:
    const QString m_source;
    mutable std::mutex m_mutex;
    QString m_database;
    std::unique_ptr<LinkReport> m_link;
};

} // namespace kuv::db
