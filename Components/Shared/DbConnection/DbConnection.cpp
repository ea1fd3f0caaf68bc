/*
 * Registers ODBC data sources in the user's odbc.ini and runs SQL over one ODBC connection, with
 * one statement handle for plain statements and another for queries. Connect looks up the driver
 * for the server type, writes the data source if needed and opens the connection through
 * connectString. Execute and OpenQuery then pass through prepareStatement, bindParameters and
 * runStatement in that order, and fetchRows reads an open result. Errors are kept in members by
 * setError and setOdbcError; in the Full variant a failing statement also closes the connection.
 * m_cancelMutex guards the handle that Cancel may interrupt from another thread.
 */
#include "DbConnection.h"

#include <kuv/eventlog.h>
#include <kuv/settings.h>

#include <QDebug>
#include <QLoggingCategory>
#include <QSet>

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

// The casts in wide and fromWide reinterpret QString's UTF-16 buffer as SQLWCHAR without
// converting it, which works only while both units are two bytes.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC API is UTF-16 here");
// bindParameters hands the address of a 64-bit length word to the driver as an SQLLEN pointer, so
// the sizes must agree.
static_assert(sizeof(SQLLEN) == sizeof(std::int64_t), "SQLLEN words are kept as 64-bit integers");

namespace kuv::db {

Q_LOGGING_CATEGORY(lcDb, "kuv.database")

const char kDriverSettingsKey[] = "Kuv\\KuvView\\Database\\Drivers";

namespace {

// The installer's configuration mode is one per process and its files are
// rewritten whole: one writer at a time, and no connection reads a data source
// while it is written. Every module that links this code has its own mutex, so
// the lock is taken on a file beside the user's odbc.ini, which other modules
// and processes take too: exclusive to write, shared to look and to connect.
std::mutex& installerMutex() {
    // A local static is built on first use, so code running during static initialisation can take
    // the lock too.
    static std::mutex m;
    return m;
}

// Scoped guard for the installer's files. Do not nest it: flock belongs to the open file
// description, so a second guard in the same thread opens the file anew and waits for the first
// one as if it were another process. For this reason the functions here end a guard's scope before
// calling another function that takes one.
class InstallerLock {
public:
    enum Mode { Exclusive, Shared };
    explicit InstallerLock(Mode mode = Exclusive) {
        // Exclusive users first line up on the mutex within this module, then on the file. Shared
        // users take the file lock alone, so several connections can be opened at once.
        if (mode == Exclusive) m_guard = std::unique_lock(installerMutex());
        const QByteArray ini = qgetenv("ODBCINI");
        // The lock file is the ini path with ".lock" appended, taken from ODBCINI if that is set
        // and otherwise from the home directory. Processes exclude each other only if they arrive
        // at the same path.
        const QByteArray path = (ini.isEmpty() ? qgetenv("HOME") + "/.odbc.ini" : ini) + ".lock";
        // O_CLOEXEC keeps a started program from inheriting the descriptor; an inherited copy
        // would hold the lock after this guard has closed its own. If the file cannot be opened,
        // m_fd stays -1 and the file lock is left out.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, mode == Exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {}
    }
    ~InstallerLock() {
        if (m_fd >= 0) ::close(m_fd);   // closing releases the lock
    }
    InstallerLock(const InstallerLock&) = delete;
    InstallerLock& operator=(const InstallerLock&) = delete;

private:
    std::unique_lock<std::mutex> m_guard;
    int m_fd = -1;
};

// The ODBC calls take their input text as non-const pointers, hence the const_cast. The pointer
// leads into s itself, so s must outlive the call and stay unchanged; utf16() ends the text with a
// NUL, which callers passing SQL_NTS depend on.
SQLWCHAR* wide(const QString& s) {
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}

// The length is in characters. Where ODBC reports bytes, the caller halves the figure first, as
// connectString and readValue do.
QString fromWide(const SQLWCHAR* text, qsizetype chars) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), chars);
}

// A name of at most `chars` characters, ended early by a NUL: some drivers (the
// SQLite one) give a name's length in bytes where the wide API counts characters.
QString nameFromWide(const SQLWCHAR* text, qsizetype chars) {
    // With a name "id" reported as 4 long, the loop stops at the NUL after 2 characters, so the
    // rest of the buffer does not end up in the name.
    qsizetype n = 0;
    while (n < chars && text[n] != 0) ++n;
    return fromWide(text, n);
}

// SQL_SUCCESS_WITH_INFO counts as success; readValue looks for plain SQL_SUCCESS separately,
// because the former also marks a cut-off value.
bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The diagnostic records of a handle: "[state] text" joined by "; " (the texts
// alone in *messages).
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString* firstState = nullptr, int* firstNative = nullptr,
                    QStringList* messages = nullptr) {
    QStringList parts;
    // Records are numbered from 1 and read until the driver has no more, with a limit of eight.
    // The state and native code handed out are those of the first record.
    for (SQLSMALLINT i = 1; i <= 8; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, message,
                                            SQLSMALLINT(std::size(message)), &length);
        if (!succeeded(rc)) break;
        const QString st = fromWide(state, 5);
        if (firstState && firstState->isEmpty()) {
            *firstState = st;
            if (firstNative) *firstNative = int(native);
        }
        // The driver reports the full length of a message even if it did not fit. A text of 1500
        // characters gives length 1500, which is cut to the 1023 that the buffer holds besides its
        // NUL.
        length = std::clamp<SQLSMALLINT>(length, 0, SQLSMALLINT(std::size(message) - 1));
        parts << QStringLiteral("[%1] %2").arg(st, fromWide(message, length));
        if (messages) *messages << fromWide(message, length);
    }
    return parts.join(QStringLiteral("; "));
}

// Texts of the installer's files (UTF-8; the wide installer calls truncate).
QString profileString(const char* section, const char* key, const char* file) {
    // A missing key, an empty value and a failed read all give an empty string, so callers cannot
    // tell them apart. Values are read up to the buffer's 4096 bytes.
    char buffer[4096] = {};
    const int n = SQLGetPrivateProfileString(section, key, "", buffer, int(sizeof buffer), file);
    if (n <= 0) return {};
    return QString::fromUtf8(buffer, qstrnlen(buffer, sizeof buffer));
}

// Whether the user data source already holds the driver and every value given
// (so nothing needs writing). The caller holds the lock in the user mode.
bool userDsnHolds(const QByteArray& name, const QString& driver, const KeyValues& attributes) {
    // The driver must stand both in the list of data sources and in the source's own section;
    // writeUserDsn writes the two, and a source with only one of them is written again.
    if (profileString("ODBC Data Sources", name.constData(), "odbc.ini") != driver) return false;
    if (profileString(name.constData(), "Driver", "odbc.ini") != driver) return false;
    for (const auto& [key, value] : attributes) {
        // DSN names the section and is not stored as a key in it, so comparing it would never
        // match and would cause a rewrite on each connect.
        if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0) continue;
        if (profileString(name.constData(), key.toUtf8().constData(), "odbc.ini") != value) return false;
    }
    return true;
}

// The driver an existing data source of that name is set up for: the user's, else the
// system's; empty when there is none or it names no driver yet.
QString dataSourceDriver(const QString& dsn) {
    const QByteArray name = dsn.toUtf8();
    InstallerLock lock(InstallerLock::Shared);
    QString driver;
    // The user's files are asked before the system's, and the first that names a driver wins.
    // Within a file the section's Driver entry goes before the entry in the list of sources.
    for (const UWORD mode : {UWORD(ODBC_USER_DSN), UWORD(ODBC_SYSTEM_DSN)}) {
        SQLSetConfigMode(mode);
        driver = profileString(name.constData(), "Driver", "odbc.ini");
        if (driver.isEmpty()) driver = profileString("ODBC Data Sources", name.constData(), "odbc.ini");
        if (!driver.isEmpty()) break;
    }
    // The configuration mode is a setting of the whole process, so it is put back to both kinds of
    // data source before the lock ends.
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return driver.trimmed();
}

// Whether a data source's driver entry (a driver's name or its library) is the driver.
bool isSameDriver(const QString& entry, const QString& driver) {
    if (entry.compare(driver, Qt::CaseInsensitive) == 0) return true;
    // An entry with a slash is taken as a library path and compared with the path that
    // odbcinst.ini gives for the driver's name. Any other entry that differs by more than letter
    // case is a different driver.
    if (!entry.contains(QLatin1Char('/'))) return false;
    InstallerLock lock(InstallerLock::Shared);
    return entry == profileString(driver.toUtf8().constData(), "Driver", "odbcinst.ini").trimmed();
}

// The data sources left as they were, each told once (by name and driver).
bool firstTimeKept(const QString& dsn, const QString& driver) {
    static std::mutex m;
    static QSet<QString> told;
    std::lock_guard lock(m);
    // A newline cannot occur in a valid data source name, so two different pairs never form the
    // same key. The set lives as long as the process; a source later found with another driver is
    // told again.
    const QString key = dsn + QLatin1Char('\n') + driver;
    if (told.contains(key)) return false;
    told.insert(key);
    return true;
}

// Finds characters that would break the line format of the ini files: a line break would start a
// new entry, and a NUL would end the text early in the narrow installer calls and split an entry
// of the attribute block.
bool badIniText(const QString& s) {
    for (QChar c : s)
        if (c == QChar(0) || c == QLatin1Char('\n') || c == QLatin1Char('\r')) return true;
    return false;
}

// A key of a data-source section: letters, digits, "_" and "-" only.
bool validKey(const QString& key) {
    if (key.isEmpty() || key.size() > 64) return false;
    for (QChar c : key)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))) return false;
    return true;
}

// Chooses how readValue fetches a column. Decimal and numeric columns are read as text, which
// keeps digits that a double would round. Both the current and the older ODBC date codes are
// listed, as drivers may report either. Types not named here become Other and are also fetched as
// text.
ValueKind kindOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: return ValueKind::Integer;
    case SQL_BIGINT: return ValueKind::BigInteger;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return ValueKind::Real;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP:
    case SQL_DATE: case SQL_TIME: case SQL_TIMESTAMP: return ValueKind::DateTime;
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
    case SQL_DECIMAL: case SQL_NUMERIC: case SQL_GUID: return ValueKind::Text;
    case SQL_BIT: return ValueKind::Boolean;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return ValueKind::Binary;
    default: return ValueKind::Other;
    }
}

} // namespace

// ---- Server types and drivers ------------------------------------------------

QStringList serverTypeTexts() {
    // The position in this list is the server type number, and the text doubles as the name of the
    // setting that holds the driver. Changing the order or a text therefore breaks the link to
    // numbers and settings already stored.
    return {QStringLiteral("MySQL"), QStringLiteral("Firebird/Interbase"), QStringLiteral("MariaDB ODBC")};
}

// A number outside the list gives an empty string, which driverNameForType and
// setDriverNameForType take as an unknown server type.
QString serverTypeText(int serverType) {
    const QStringList t = serverTypeTexts();
    return serverType >= 0 && serverType < t.size() ? t[serverType] : QString();
}

int serverTypeFromText(const QString& text) {
    const qsizetype i = serverTypeTexts().indexOf(text);
    // A text that is not in the list, an empty one included, falls back to MySQL. The match is
    // exact, including letter case.
    return i < 0 ? kServerMySql : int(i);
}

QString defaultDriverName(int serverType) {
    switch (serverType) {
    case kServerMySql:
    case kServerMariaDb: return QStringLiteral("MariaDB Unicode");
    case kServerFirebird: return QStringLiteral("Firebird/InterBase(r) driver");
    default: return {};
    }
}

// A driver name stored in the settings goes before the built-in default. The result is empty for
// an unknown server type, and Connect then leaves the data source alone.
QString driverNameForType(int serverType) {
    const QString name = serverTypeText(serverType);
    if (name.isEmpty()) return {};
    const QString set = Settings::instance().readString(QString::fromLatin1(kDriverSettingsKey), name);
    return set.isEmpty() ? defaultDriverName(serverType) : set;
}

bool setDriverNameForType(int serverType, const QString& driver) {
    const QString name = serverTypeText(serverType);
    if (name.isEmpty()) return false;
    const QString key = QString::fromLatin1(kDriverSettingsKey);
    // An empty name removes the stored choice, so that driverNameForType returns to the default.
    if (driver.isEmpty()) {
        Settings::instance().removeValue(key, name);
        return true;
    }
    return Settings::instance().writeString(key, name, driver);
}

// ---- Quoting -----------------------------------------------------------------

QString quoteIdentifier(const QString& name, Dialect dialect) {
    if (name.isEmpty() || name.contains(QChar(0))) return {};
    const QChar q = dialect == Dialect::Sqlite ? QLatin1Char('"') : QLatin1Char('`');
    QString out;
    out.reserve(name.size() + 2);
    out += q;
    for (QChar c : name) {
        out += c;
        if (c == q) out += q;
    }
    out += q;
    return out;
}

QString quoteQualifiedIdentifier(const QStringList& parts, Dialect dialect) {
    if (parts.isEmpty()) return {};
    QStringList quoted;
    for (const QString& p : parts) {
        QString q = quoteIdentifier(p, dialect);
        // One refused part refuses the whole name; skipping it would silently address a different
        // object, such as a table without its schema.
        if (q.isEmpty()) return {};
        quoted << q;
    }
    return quoted.join(QLatin1Char('.'));
}

// Puts a value in braces if it holds a character with a meaning in connection strings or starts or
// ends with a blank, which might otherwise be trimmed. Closing braces inside are doubled: a;b}c
// becomes {a;b}}c}. Other values, the empty one included, are returned unchanged.
QString quoteConnectionValue(const QString& value) {
    bool plain = !value.startsWith(QLatin1Char(' ')) && !value.endsWith(QLatin1Char(' '));
    for (QChar c : value)
        if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('='))
            plain = false;
    if (plain) return value;
    QString out;
    out.reserve(value.size() + 4);
    out += QLatin1Char('{');
    for (QChar c : value) {
        out += c;
        if (c == QLatin1Char('}')) out += c;
    }
    out += QLatin1Char('}');
    return out;
}

// Only the values are quoted; the keys are joined as given and must come from the code, not from
// input. The pairs DSN, plant and PWD, a;b give DSN=plant;PWD={a;b};
QString buildConnectionString(const KeyValues& pairs) {
    QString out;
    for (const auto& [key, value] : pairs)
        out += key + QLatin1Char('=') + quoteConnectionValue(value) + QLatin1Char(';');
    return out;
}

// Builds the list that SQLConfigDataSource reads: entries each ended by a NUL, with one more NUL
// after the last. One bad key or value refuses the whole block with an empty string. An empty list
// of pairs still yields the closing NUL, so an empty result means refusal.
QString buildAttributeBlock(const KeyValues& pairs) {
    QString out;
    for (const auto& [key, value] : pairs) {
        if (!validKey(key) || badIniText(value)) return {};
        out += key + QLatin1Char('=') + value + QChar(0);
    }
    out += QChar(0);
    return out;
}

// Blanks are allowed inside the name but not at its ends. The excluded punctuation has a meaning
// in connection strings or in ini section headers, where the name is used unquoted.
bool isValidDsnName(const QString& dsn) {
    if (dsn.isEmpty() || dsn.size() > 32) return false;
    static const QString bad = QStringLiteral("[]{}(),;?*=!@\\");
    // Printable ASCII only: the driver manager looks names up in a narrow form
    // that does not carry other letters.
    for (QChar c : dsn)
        if (bad.contains(c) || c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return dsn.trimmed() == dsn;
}

// ---- User data sources -------------------------------------------------------

bool writeUserDsn(const QString& dsn, const QString& driver, const KeyValues& attributes, QString* error) {
    // Stores the reason if the caller asked for one and returns false, so that each check can
    // leave in a single statement.
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!isValidDsnName(dsn)) return fail(QStringLiteral("the data source name \"%1\" is not valid").arg(dsn));
    // A driver's name is itself the name of a section in odbcinst.ini, so a closing bracket in it
    // would end the section header early.
    if (driver.isEmpty() || badIniText(driver) || driver.contains(QLatin1Char(']')))
        return fail(QStringLiteral("no usable driver name"));
    // The whole input is checked before the lock is taken and anything is written, so refused
    // input leaves the file as it was.
    for (const auto& [key, value] : attributes) {
        if (!validKey(key)) return fail(QStringLiteral("the data source key \"%1\" is not valid").arg(key));
        if (badIniText(value)) return fail(QStringLiteral("the value of %1 holds a line break").arg(key));
    }
    InstallerLock lock;
    SQLSetConfigMode(ODBC_USER_DSN);
    const QByteArray name = dsn.toUtf8();
    const QByteArray drv = driver.toUtf8();
    // The entries are written one at a time and the first failure stops the rest, which means that
    // a failed call can leave the entries before it in place. Keys of the section that are not in
    // attributes are not touched.
    bool ok = SQLWritePrivateProfileString("ODBC Data Sources", name.constData(), drv.constData(), "odbc.ini");
    ok = ok && SQLWritePrivateProfileString(name.constData(), "Driver", drv.constData(), "odbc.ini");
    for (const auto& [key, value] : attributes) {
        if (!ok) break;
        if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0) continue;   // the section's name
        ok = SQLWritePrivateProfileString(name.constData(), key.toUtf8().constData(),
                                          value.toUtf8().constData(), "odbc.ini");
    }
    SQLSetConfigMode(ODBC_BOTH_DSN);
    if (!ok) return fail(QStringLiteral("the user data source \"%1\" could not be written").arg(dsn));
    return true;
}

// Gives an empty string for a refused name or key as well as for a missing entry. Only the user's
// data sources are looked at, not the system's.
QString readUserDsnValue(const QString& dsn, const QString& key) {
    if (!isValidDsnName(dsn) || !validKey(key)) return {};
    InstallerLock lock;
    SQLSetConfigMode(ODBC_USER_DSN);
    const QString v = profileString(dsn.toUtf8().constData(), key.toUtf8().constData(), "odbc.ini");
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return v;
}

bool removeUserDsn(const QString& dsn) {
    if (!isValidDsnName(dsn)) return false;
    InstallerLock lock;
    SQLSetConfigMode(ODBC_USER_DSN);
    // Written removals (SQLRemoveDSNFromIni leaves the profile cache stale).
    const QByteArray name = dsn.toUtf8();
    // A null key removes the whole section, a null value just the one entry. Both steps are
    // needed, since the source is also named in the list of data sources.
    const bool ok = SQLWritePrivateProfileString(name.constData(), nullptr, nullptr, "odbc.ini")
                    && SQLWritePrivateProfileString("ODBC Data Sources", name.constData(), nullptr, "odbc.ini");
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok;
}

// Looks for the driver's library entry in odbcinst.ini and does not try to load the library, so
// true means registered, not necessarily working.
bool isDriverInstalled(const QString& driver) {
    if (driver.isEmpty() || badIniText(driver)) return false;
    InstallerLock lock;
    return !profileString(driver.toUtf8().constData(), "Driver", "odbcinst.ini").isEmpty();
}

// Tells ConfigureDataSource whether the driver names a set-up library, without which
// SQLConfigDataSource has nothing to call.
bool driverHasSetup(const QString& driver) {
    if (driver.isEmpty() || badIniText(driver)) return false;
    InstallerLock lock;
    return !profileString(driver.toUtf8().constData(), "Setup", "odbcinst.ini").isEmpty();
}

// ---- The connection ----------------------------------------------------------

CDbConnection::CDbConnection(Variant variant) : m_variant(variant) {}

// Close copes with handles that were never opened, so an object that did not connect can be
// destroyed as well.
CDbConnection::~CDbConnection() { Close(); }

// Makes the user data source hold the given driver and attributes. The name comes from the DSN
// entry among the attributes, matched without regard to case; if there are several, the last one
// counts, and without one the empty name is refused. Each lock below sits in its own block because
// driverHasSetup and writeUserDsn take the lock themselves.
bool CDbConnection::ConfigureDataSource(const QString& driver, const KeyValues& attributes, QString* error) {
    QString dsn;
    for (const auto& [key, value] : attributes)
        if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0) dsn = value;
    if (!isValidDsnName(dsn)) {
        if (error) *error = QStringLiteral("the data source name \"%1\" is not valid").arg(dsn);
        return false;
    }
    // Built even if the driver has no set-up library, since building it also checks every key and
    // value.
    const QString block = buildAttributeBlock(attributes);
    if (block.isEmpty()) {
        if (error) *error = QStringLiteral("a data source value holds a line break or a key is not valid");
        return false;
    }
    {
        // A data source that holds all of it already is left as it is (no rewrite while others read it).
        InstallerLock lock(InstallerLock::Shared);
        SQLSetConfigMode(ODBC_USER_DSN);
        const bool same = userDsnHolds(dsn.toUtf8(), driver, attributes);
        SQLSetConfigMode(ODBC_BOTH_DSN);
        if (same) return true;
    }
    if (driverHasSetup(driver)) {
        // The driver's own set-up first (it may add its defaults); the keys
        // are written below in any case, as drivers without one need.
        InstallerLock lock;
        const QByteArray drv = driver.toUtf8();
        QByteArray attrs = block.toUtf8();   // NUL-separated, double NUL at the end
        // The null window asks the set-up library to work without a dialog. Its result is not
        // used: writeUserDsn writes the keys afterwards and decides whether the call succeeded.
        SQLConfigDataSource(nullptr, ODBC_ADD_DSN, drv.constData(), attrs.constData());
        SQLSetConfigMode(ODBC_BOTH_DSN);
    }
    return writeUserDsn(dsn, driver, attributes, error);
}

bool CDbConnection::Connect(const QString& server, const QString& dsn, const QString& database,
                            const QString& user, const QString& password) {
    return Connect(server, dsn, database, user, password, kServerMySql);
}

bool CDbConnection::Connect(const QString& server, const QString& dsn, const QString& database,
                            const QString& user, const QString& password, int serverType) {
    // Any earlier connection ends here, even if the new attempt is then refused by one of the
    // checks below.
    Close();
    clearError();
    // Kept before the first setError call, which masks this text in messages.
    m_password = password;
    const QString driver = driverNameForType(serverType);
    if (m_variant == Variant::Full) qCDebug(lcDb).noquote() << "database driver:" << driver;
    // An empty server means the local machine, addressed by number, so no name has to be resolved.
    const QString address = server.isEmpty() ? QStringLiteral("127.0.0.1") : server;
    // The password may be empty; the other three may not. The second text given to setError is the
    // short reason for the user that LastReason returns.
    if (dsn.isEmpty() || database.isEmpty() || user.isEmpty()) {
        setError(QStringLiteral("the data source, the database and the user must all be given"),
                 QStringLiteral("не заданы источник данных, база данных или пользователь"));
        return false;
    }
    if (serverType == kServerFirebird) {
        setError(QStringLiteral("the server type \"Firebird/Interbase\" cannot be used: no ODBC driver for "
                                "it is installed and its statements use another SQL dialect; no connection "
                                "is made to data source \"%1\"").arg(dsn),
                 QStringLiteral("сервер «Firebird/Interbase» не поддерживается: нет его драйвера ODBC"));
        // A line of the message log (the event log), not only the caller's text.
        ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, 0xC0020008,
                    {QStringLiteral("Database connection: ") + m_lastError});
        return false;
    }
    if (!isValidDsnName(dsn)) {
        setError(QStringLiteral("the data source name \"%1\" is not valid").arg(dsn),
                 QStringLiteral("недопустимое имя источника данных «%1»").arg(dsn));
        return false;
    }
    // A data source of that name set up for another driver belongs to someone else: it stays as
    // it is (told once) and the connection uses it so.
    const QString otherDriver = driver.isEmpty() ? QString() : dataSourceDriver(dsn);
    if (!otherDriver.isEmpty() && !isSameDriver(otherDriver, driver)) {
        if (firstTimeKept(dsn, otherDriver))
            ReportToUser(m_reportSource, EVENTLOG_WARNING_TYPE, m_reportWho,
                         QStringLiteral("источник данных ODBC «%1» задан для драйвера «%2», а не «%3»: он оставлен без "
                                        "изменений").arg(dsn, otherDriver, driver));
    } else if (!driver.isEmpty()) {
        QString why;
        // The password is left out on purpose of this list, because it is written to odbc.ini as
        // plain text; it goes only into the connection string below.
        const KeyValues attrs{{QStringLiteral("DSN"), dsn}, {QStringLiteral("SERVER"), address},
                              {QStringLiteral("DATABASE"), database}, {QStringLiteral("UID"), user}};
        if (!ConfigureDataSource(driver, attrs, &why)) {
            // The connection attempt below decides; bad input stops here.
            if (badIniText(address) || badIniText(database) || badIniText(user)) {
                setError(why);
                return false;
            }
            // A source that could not be written is not fatal, since an older one or a system one
            // of the same name may still serve the connection.
            qCWarning(lcDb).noquote() << "Database connection: data source" << dsn << "not registered:" << why;
        }
    }
    // The database is not among these keys, so the driver takes it from the data source. Values
    // are quoted by buildConnectionString, so a password may contain a semicolon or braces.
    KeyValues keys{{QStringLiteral("DSN"), dsn}, {QStringLiteral("SERVER"), address},
                   {QStringLiteral("UID"), user}, {QStringLiteral("PWD"), password}};
    // The MariaDB driver's own time-outs, which bound the wait for a server that takes the
    // connection and never answers (the login time-out bounds only the TCP connect, the query
    // time-out is the server's); other drivers ignore these keys.
    if (m_loginTimeout > 0) keys.append({QStringLiteral("CONN_TIMEOUT"), QString::number(m_loginTimeout)});
    // A time-out of 0 leaves the keys out and the driver's own defaults in force; 30 adds
    // READ_TIMEOUT=30 and WRITE_TIMEOUT=30.
    if (m_queryTimeout > 0) {
        keys.append({QStringLiteral("READ_TIMEOUT"), QString::number(m_queryTimeout)});
        keys.append({QStringLiteral("WRITE_TIMEOUT"), QString::number(m_queryTimeout)});
    }
    return connectString(buildConnectionString(keys), password);
}

// Allocates the environment, then the connection, and connects without prompting. It overwrites
// both handles, so any earlier connection must be closed first, as Connect does. On failure both
// handles are freed and null again, and the error members hold the cause.
bool CDbConnection::connectString(const QString& connectionString, const QString& password) {
    m_password = password;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_henv))) {
        m_henv = nullptr;
        setError(QStringLiteral("no ODBC environment"));
        return false;
    }
    // The version must be set before a connection handle is allocated from the environment; the
    // driver manager refuses the allocation otherwise.
    SQLSetEnvAttr(m_henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, m_henv, &m_hdbc))) {
        m_hdbc = nullptr;
        setOdbcError(QStringLiteral("no ODBC connection handle"), SQL_HANDLE_ENV, m_henv);
        Close();
        return false;
    }
    // The login time-out only has an effect if it is set before connecting. Both figures are
    // passed as integers in the place of a pointer, as ODBC expects for such attributes.
    SQLSetConnectAttrW(m_hdbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_loginTimeout)), 0);
    SQLSetConnectAttrW(m_hdbc, SQL_ATTR_CONNECTION_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_queryTimeout)), 0);
    SQLWCHAR out[2048] = {};
    SQLSMALLINT outLength = 0;
    // Held until the function returns, so no data source is rewritten while the driver reads it.
    // Nothing called from here on may take the exclusive lock, or it would wait for this one.
    InstallerLock reading(InstallerLock::Shared);
    const SQLRETURN rc = SQLDriverConnectW(m_hdbc, nullptr, wide(connectionString), SQL_NTS, out,
                                           SQLSMALLINT(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
    std::memset(out, 0, sizeof out);   // the completed string carries the password
    if (!succeeded(rc)) {
        // The diagnostics belong to the handle and must be read before it is freed.
        setOdbcError(QStringLiteral("the connection failed"), SQL_HANDLE_DBC, m_hdbc);
        const QString why = m_lastError;
        // Freed here rather than in Close, which would first call SQLDisconnect on a handle that
        // never got connected.
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
        m_hdbc = nullptr;
        Close();
        m_lastError = why;   // the reason stays as the driver gave it
        return false;
    }
    SQLWCHAR dbms[256] = {};
    SQLSMALLINT dbmsLength = 0;
    // SQLGetInfoW measures in bytes, both for the buffer size and for the returned length.
    // "SQLite" is reported as 12, which gives 6 characters.
    if (succeeded(SQLGetInfoW(m_hdbc, SQL_DBMS_NAME, dbms, SQLSMALLINT(sizeof dbms), &dbmsLength)))
        m_dbmsName = fromWide(dbms, std::clamp<SQLSMALLINT>(dbmsLength / 2, 0, 255));
    // A server name that is missing or does not contain SQLite selects the MySQL dialect, and with
    // it the quote character for identifiers.
    m_dialect = m_dbmsName.contains(QLatin1String("SQLite"), Qt::CaseInsensitive) ? Dialect::Sqlite
                                                                                  : Dialect::MySql;
    clearError();
    return true;
}

// Tells whether a connection handle is held and does not ask the server. A link that broke
// unnoticed still counts as connected until a statement fails.
bool CDbConnection::IsConnected() const { return m_hdbc != nullptr; }

void CDbConnection::freeStatement() {
    {
        std::lock_guard lock(m_cancelMutex);
        // Cleared under the mutex before the handles are freed, so that Cancel cannot reach a
        // freed handle.
        m_running = nullptr;
    }
    if (m_qstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_qstmt);
    if (m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
    m_qstmt = nullptr;
    m_hstmt = nullptr;
    m_queryOpen = false;
    // The remembered text describes what is prepared on m_hstmt. If it outlived the handle,
    // prepareStatement could take a new, empty handle for a prepared one.
    m_preparedSql.clear();
}

// Frees in the order ODBC demands: statements, then the connection, then the environment. It can
// be called repeatedly, and it leaves the error members alone, so the cause of a failure can still
// be read after closing.
void CDbConnection::Close() {
    freeStatement();
    if (m_hdbc) {
        SQLDisconnect(m_hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
        m_hdbc = nullptr;
    }
    if (m_henv) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_henv);
        m_henv = nullptr;
    }
    m_dbmsName.clear();
    m_dialect = Dialect::MySql;
}

void CDbConnection::setError(const QString& text, const QString& reason) {
    m_lastError = text;
    m_lastState.clear();
    m_reason = reason;
    m_lastNative = 0;
    // Drivers may repeat the password in their messages, so it is replaced by asterisks. A
    // password of one character is not replaced, since that would alter unrelated letters
    // throughout the text.
    if (m_password.size() >= 2) m_lastError.replace(m_password, QStringLiteral("***"));
}

void CDbConnection::setOdbcError(const QString& what, int handleType, void* handle) {
    QString state;
    int native = 0;
    QStringList messages;
    const QString diag = handle ? diagnostics(SQLSMALLINT(handleType), handle, &state, &native, &messages) : QString();
    // setError clears the state, native code and reason, so these are filled in only after it has
    // run.
    setError(diag.isEmpty() ? what : what + QStringLiteral(": ") + diag);
    m_lastState = state;
    m_lastNative = native;
    m_reason = messages.join(QStringLiteral("; "));
    if (m_password.size() >= 2) m_reason.replace(m_password, QStringLiteral("***"));
}

// Prefers the short reason, which for driver errors is the message text without its state code,
// and falls back to the full error text.
QString CDbConnection::LastReason() const { return m_reason.isEmpty() ? m_lastError : m_reason; }

bool CDbConnection::LastErrorLostConnection() const {
    // Class 08 (connection exceptions), or the client library's "server has
    // gone away" / "lost connection" codes.
    if (m_lastState.startsWith(QLatin1String("08"))) return true;
    return m_lastNative == 2006 || m_lastNative == 2013 || m_lastNative == 2055;
}

QString CDbConnection::LastError() const { return m_lastError; }

// Negative figures become 0, which ODBC takes as no limit. The values are read on connecting and
// when a statement handle is allocated, so a change does not reach a connection or statement
// handle that already exists.
void CDbConnection::SetTimeouts(int loginSeconds, int querySeconds) {
    m_loginTimeout = std::max(0, loginSeconds);
    m_queryTimeout = std::max(0, querySeconds);
}

// Called after a statement or a fetch has failed. The Full variant drops the connection, whatever
// the error was, so later calls report "not connected" until Connect is called again. The other
// variant keeps the connection and leaves the decision to its caller.
void CDbConnection::handleDatabaseError() {
    if (m_variant != Variant::Full) return;
    const QString why = m_lastError;
    Close();
    m_lastError = why;
}

// Binds each value to its question mark, numbered from 1. The driver keeps the addresses and reads
// them only in SQLExecute, so the data and length words live in members instead of locals. Both
// statement handles share these buffers, which works because every run binds anew before
// executing.
bool CDbConnection::bindParameters(void* stmt, const QVariantList& params) {
    // Drops the addresses of the previous run before the buffers behind them are replaced.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    // Sized once before the loop: growing the vectors later would move length words whose
    // addresses the driver already holds.
    m_paramData.assign(size_t(params.size()), QByteArray());
    m_paramLengths.assign(size_t(params.size()), 0);
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        QByteArray& data = m_paramData[size_t(i)];
        std::int64_t& ind = m_paramLengths[size_t(i)];
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        SQLULEN columnSize = 0;
        SQLSMALLINT digits = 0;
        const int typeId = v.metaType().id();
        if (v.isNull() || !v.isValid()) {
            // The two bytes are only a valid address to pass; SQL_NULL_DATA tells the driver to
            // ignore them.
            data = QByteArray(2, '\0');
            sqlType = SQL_VARCHAR;
            cType = SQL_C_CHAR;
            columnSize = 1;
            ind = SQL_NULL_DATA;
        } else if (typeId == QMetaType::Bool) {
            data = QByteArray(1, v.toBool() ? '\1' : '\0');
            cType = SQL_C_BIT;
            sqlType = SQL_BIT;
            columnSize = 1;
            ind = 1;
        } else if (typeId == QMetaType::Int || typeId == QMetaType::UInt || typeId == QMetaType::LongLong
                   || typeId == QMetaType::Short || typeId == QMetaType::UShort || typeId == QMetaType::Long
                   || typeId == QMetaType::Char || typeId == QMetaType::SChar || typeId == QMetaType::UChar) {
            const qint64 n = v.toLongLong();
            data = QByteArray(reinterpret_cast<const char*>(&n), sizeof n);
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            columnSize = 19;
            ind = sizeof n;
        } else if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong) {
            // Kept unsigned up to the driver, since values above the signed 64-bit range would
            // turn negative as SQL_C_SBIGINT.
            const quint64 n = v.toULongLong();
            data = QByteArray(reinterpret_cast<const char*>(&n), sizeof n);
            cType = SQL_C_UBIGINT;
            sqlType = SQL_BIGINT;
            columnSize = 20;
            ind = sizeof n;
        } else if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
            const double d = v.toDouble();
            data = QByteArray(reinterpret_cast<const char*>(&d), sizeof d);
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            columnSize = 15;
            ind = sizeof d;
        } else if (typeId == QMetaType::QDateTime || typeId == QMetaType::QDate || typeId == QMetaType::QTime) {
            SQL_TIMESTAMP_STRUCT ts{};
            QDateTime dt;
            // A date alone gets midnight and a time alone a fixed day, because the structure needs
            // both parts. A full date and time is converted to local time, as the structure
            // carries no zone.
            if (typeId == QMetaType::QDate) dt = QDateTime(v.toDate(), QTime(0, 0));
            else if (typeId == QMetaType::QTime) dt = QDateTime(QDate(1970, 1, 1), v.toTime());
            else dt = v.toDateTime().toLocalTime();
            ts.year = SQLSMALLINT(dt.date().year());
            ts.month = SQLUSMALLINT(dt.date().month());
            ts.day = SQLUSMALLINT(dt.date().day());
            ts.hour = SQLUSMALLINT(dt.time().hour());
            ts.minute = SQLUSMALLINT(dt.time().minute());
            ts.second = SQLUSMALLINT(dt.time().second());
            // The fraction is in billionths of a second: 250 ms become 250000000. The three digits
            // and the column size of 23 describe a timestamp with milliseconds.
            ts.fraction = SQLUINTEGER(dt.time().msec()) * 1000000u;
            data = QByteArray(reinterpret_cast<const char*>(&ts), sizeof ts);
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            columnSize = 23;
            digits = 3;
            ind = sizeof ts;
        } else if (typeId == QMetaType::QByteArray) {
            data = v.toByteArray();
            ind = data.size();
            // An empty array keeps its length of 0 in ind; the single byte only provides a buffer
            // to point to. It therefore arrives as an empty value and not as NULL.
            if (data.isEmpty()) data = QByteArray(1, '\0');
            cType = SQL_C_BINARY;
            sqlType = data.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
            columnSize = SQLULEN(std::max<std::int64_t>(ind, 1));
        } else {
            const QString s = v.toString();
            // The copy includes the closing NUL but the length does not: "abc" takes 8 bytes and
            // ind is 6. Types without a branch of their own are also sent in this text form.
            data = QByteArray(reinterpret_cast<const char*>(s.utf16()), (s.size() + 1) * 2);
            ind = s.size() * 2;
            sqlType = s.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            columnSize = SQLULEN(std::max<qsizetype>(s.size(), 1));
        }
        const SQLRETURN rc = SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType,
                                              columnSize, digits, data.data(), SQLLEN(data.size()),
                                              reinterpret_cast<SQLLEN*>(&ind));
        if (!succeeded(rc)) {
            setOdbcError(QStringLiteral("value %1 could not be bound").arg(i + 1), SQL_HANDLE_STMT, stmt);
            return false;
        }
    }
    return true;
}

// Executes a prepared and bound statement while Cancel can reach it. The mutex is held only to set
// and clear m_running, not during SQLExecute; otherwise Cancel would wait for the very statement
// it is to stop.
bool CDbConnection::runStatement(void* stmt) {
    {
        std::lock_guard lock(m_cancelMutex);
        m_running = stmt;
    }
    const SQLRETURN rc = SQLExecute(stmt);
    {
        std::lock_guard lock(m_cancelMutex);
        m_running = nullptr;
    }
    // SQL_NO_DATA is what an update or delete that matched no row returns, so it is not an error.
    if (succeeded(rc) || rc == SQL_NO_DATA) return true;
    setOdbcError(QStringLiteral("the statement failed"), SQL_HANDLE_STMT, stmt);
    return false;
}

// Gets a handle ready with the given text, allocating it on first use. With keepPrepared, a text
// equal to the last one is not prepared again, which saves work when one statement runs many times
// with different values. Execute uses this for m_hstmt; OpenQuery prepares each time.
bool CDbConnection::prepareStatement(void*& stmt, const QString& sql, bool keepPrepared) {
    if (!stmt) {
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &stmt))) {
            stmt = nullptr;
            setOdbcError(QStringLiteral("no statement handle"), SQL_HANDLE_DBC, m_hdbc);
            return false;
        }
        SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_queryTimeout)), 0);
    } else {
        // Closes a result left from the last run, while the prepared statement stays on the
        // handle.
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (keepPrepared && sql == m_preparedSql) return true;
    }
    // Forgotten before preparing, so that a failed attempt is not taken for a prepared statement
    // next time.
    if (keepPrepared) m_preparedSql.clear();
    if (!succeeded(SQLPrepareW(stmt, wide(sql), SQL_NTS))) {
        setOdbcError(QStringLiteral("the statement could not be prepared"), SQL_HANDLE_STMT, stmt);
        return false;
    }
    if (keepPrepared) m_preparedSql = sql;
    return true;
}

// Runs a statement whose rows are not wanted and records the number of affected rows, which stays
// -1 on failure or if the driver gives no count. It has its own handle, so a result opened by
// OpenQuery is not closed by a successful run.
bool CDbConnection::Execute(const QString& sql, const QVariantList& params) {
    m_affected = -1;
    if (!IsConnected()) {
        setError(QStringLiteral("not connected"));
        return false;
    }
    if (sql.isEmpty()) {
        setError(QStringLiteral("no statement (a name in it was refused)"));
        return false;
    }
    // The text goes to the driver as NUL-terminated, so a NUL inside would cut it and run only the
    // first part.
    if (sql.contains(QChar(0))) {
        setError(QStringLiteral("the statement holds a NUL character"));
        return false;
    }
    if (!prepareStatement(m_hstmt, sql, true) || !bindParameters(m_hstmt, params) || !runStatement(m_hstmt)) {
        // The next call must prepare again, even with the same text, instead of building on a
        // handle whose last use failed.
        m_preparedSql.clear();
        handleDatabaseError();
        return false;
    }
    SQLLEN count = -1;
    if (succeeded(SQLRowCount(m_hstmt, &count))) m_affected = count;
    SQLFreeStmt(m_hstmt, SQL_CLOSE);
    clearError();
    return true;
}

// Runs a query and leaves its result open for ResultColumns and fetchRows. Only one result can be
// open at a time; CloseQuery must come before the next call, and the methods below that read a
// whole result do this themselves.
bool CDbConnection::OpenQuery(const QString& sql, const QVariantList& params) {
    if (!IsConnected()) {
        setError(QStringLiteral("not connected"));
        return false;
    }
    if (m_queryOpen) {
        setError(QStringLiteral("a result is already open"));
        return false;
    }
    if (sql.isEmpty()) {
        setError(QStringLiteral("no query (a name in it was refused)"));
        return false;
    }
    if (sql.contains(QChar(0))) {
        setError(QStringLiteral("the query holds a NUL character"));
        return false;
    }
    if (!prepareStatement(m_qstmt, sql, false) || !bindParameters(m_qstmt, params) || !runStatement(m_qstmt)) {
        handleDatabaseError();
        return false;
    }
    m_queryOpen = true;
    clearError();
    return true;
}

bool CDbConnection::IsQueryOpen() const { return m_queryOpen; }

// Ends the result but keeps the handle for the next query. Calling it without an open result does
// no harm, and the error members are not changed.
void CDbConnection::CloseQuery() {
    if (m_qstmt) SQLFreeStmt(m_qstmt, SQL_CLOSE);
    m_queryOpen = false;
}

QList<Column> CDbConnection::ResultColumns() {
    QList<Column> columns;
    if (!m_queryOpen || !m_qstmt) return columns;
    SQLSMALLINT count = 0;
    if (!succeeded(SQLNumResultCols(m_qstmt, &count))) return columns;
    count = std::clamp<SQLSMALLINT>(count, 0, 4096);
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        Column col;
        if (succeeded(SQLDescribeColW(m_qstmt, SQLUSMALLINT(c), name, SQLSMALLINT(std::size(name)), &nameLength,
                                      &type, &size, &digits, &nullable))) {
            col.name = nameFromWide(name, std::clamp<SQLSMALLINT>(nameLength, 0, SQLSMALLINT(std::size(name) - 1)));
            col.sqlType = type;
            col.kind = kindOf(type);
        }
        // A column that cannot be described is still added, as fetchRows derives the column number
        // from the position in this list.
        columns << col;
    }
    return columns;
}

namespace {

// One column of the current row, read by its kind.
QVariant readValue(SQLHSTMT stmt, SQLUSMALLINT column, ValueKind kind) {
    SQLLEN ind = 0;
    switch (kind) {
    case ValueKind::Integer:
    case ValueKind::BigInteger: {
        SQLBIGINT n = 0;
        if (!succeeded(SQLGetData(stmt, column, SQL_C_SBIGINT, &n, sizeof n, &ind)) || ind == SQL_NULL_DATA)
            return {};
        // An Integer column gives an int where the value fits. An unsigned 4294967295 does not,
        // and comes back as a 64-bit value instead of a negative int.
        if (kind == ValueKind::Integer && n >= INT_MIN && n <= INT_MAX) return QVariant(int(n));
        return QVariant(qlonglong(n));
    }
    case ValueKind::Real: {
        double d = 0;
        if (!succeeded(SQLGetData(stmt, column, SQL_C_DOUBLE, &d, sizeof d, &ind)) || ind == SQL_NULL_DATA)
            return {};
        return QVariant(d);
    }
    case ValueKind::DateTime: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!succeeded(SQLGetData(stmt, column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind))
            || ind == SQL_NULL_DATA)
            return {};
        const QDate date(ts.year, ts.month, ts.day);
        // Billionths become milliseconds by dividing by 1000000; the limit of 999 keeps the time
        // valid if a driver hands over a larger fraction.
        const QTime time(ts.hour, ts.minute, ts.second, int(std::min<SQLUINTEGER>(ts.fraction / 1000000u, 999)));
        return QVariant(QDateTime(date, time));
    }
    case ValueKind::Boolean: {
        unsigned char b = 0;
        if (!succeeded(SQLGetData(stmt, column, SQL_C_BIT, &b, sizeof b, &ind)) || ind == SQL_NULL_DATA)
            return {};
        return QVariant(b != 0);
    }
    case ValueKind::Binary: {
        QByteArray out;
        char chunk[4096];
        for (;;) {
            const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_BINARY, chunk, sizeof chunk, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!succeeded(rc) || ind == SQL_NULL_DATA) return out.isEmpty() ? QVariant() : QVariant(out);
            // ind holds the bytes that were left before this call, or SQL_NO_TOTAL if unknown, so
            // it can exceed the chunk. For 10000 bytes the calls see 10000, 5904 and 1808 and
            // append 4096, 4096 and 1808.
            const qsizetype got = (ind == SQL_NO_TOTAL || ind > SQLLEN(sizeof chunk)) ? qsizetype(sizeof chunk)
                                                                                     : qsizetype(ind);
            out.append(chunk, got);
            if (rc == SQL_SUCCESS) break;
        }
        return QVariant(out);
    }
    case ValueKind::Text:
    case ValueKind::Other:
    case ValueKind::Null:
    default: {
        QString out;
        SQLWCHAR chunk[2048];
        // Separates an empty text, which is read successfully once and returned as an empty
        // string, from NULL, which returns an invalid QVariant.
        bool any = false;
        for (;;) {
            const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, chunk, sizeof chunk, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!succeeded(rc) || ind == SQL_NULL_DATA) break;
            any = true;
            // Each piece ends with a NUL that takes one of the 2048 places. A text of 3000
            // characters reports 6000 bytes at first, so 2047 characters are taken, and the next
            // call delivers the remaining 953.
            const qsizetype room = qsizetype(std::size(chunk)) - 1;
            const qsizetype got = (ind == SQL_NO_TOTAL || ind / 2 > room) ? room : qsizetype(ind / 2);
            out += fromWide(chunk, got);
            if (rc == SQL_SUCCESS) break;
        }
        return any ? QVariant(out) : QVariant();
    }
    }
}

} // namespace

// Reads the open result into values, texts or both; a null pointer leaves that form out. A
// negative maxRows means no limit, and 0 gives the column names alone. The result stays open, so
// the caller has to close it. On an error the rows read before it remain in the lists.
bool CDbConnection::fetchRows(QStringList& columns, QList<QVariantList>* values, QList<QStringList>* texts,
                              int maxRows) {
    columns.clear();
    if (values) values->clear();
    if (texts) texts->clear();
    m_nRows = 0;
    if (!m_queryOpen || !m_qstmt) return false;
    const QList<Column> cols = ResultColumns();
    for (const Column& c : cols) columns << c.name;
    for (;;) {
        // Tested before fetching, so no row beyond the limit is requested from the driver.
        if (maxRows >= 0 && m_nRows >= maxRows) break;
        {
            std::lock_guard lock(m_cancelMutex);
            // A fetch may also wait for the server, so it is open to Cancel in the same way as
            // SQLExecute in runStatement.
            m_running = m_qstmt;
        }
        const SQLRETURN rc = SQLFetch(m_qstmt);
        {
            std::lock_guard lock(m_cancelMutex);
            m_running = nullptr;
        }
        if (rc == SQL_NO_DATA) break;
        if (!succeeded(rc)) {
            setOdbcError(QStringLiteral("reading the result failed"), SQL_HANDLE_STMT, m_qstmt);
            return false;
        }
        QVariantList row;
        QStringList textRow;
        for (qsizetype c = 0; c < cols.size(); ++c) {
            const Column& col = cols[c];
            const QVariant v = readValue(m_qstmt, SQLUSMALLINT(c + 1), col.kind);
            if (values) row << v;
            if (texts) {
                QString t;
                if (!v.isNull()) {
                    switch (col.kind) {
                    case ValueKind::Integer: t = QString::number(v.toLongLong()); break;
                    // Always six decimals with a point, whatever the locale: 1.5 gives 1.500000.
                    case ValueKind::Real: t = QString::asprintf("%f", v.toDouble()); break;
                    case ValueKind::DateTime: {
                        const QDateTime dt = v.toDateTime();
                        t = QString::asprintf("%04i-%02i-%02i %02i:%02i:%02i", dt.date().year(),
                                              dt.date().month(), dt.date().day(), dt.time().hour(),
                                              dt.time().minute(), dt.time().second());
                        // Only the Full variant appends the milliseconds, with three digits: 7 ms
                        // give .007.
                        if (m_variant == Variant::Full) t += QString::asprintf(".%03i", dt.time().msec());
                        break;
                    }
                    case ValueKind::Boolean:
                    // Boolean and binary values are left as empty texts, the same as NULL. Callers
                    // that need them must read values instead.
                    case ValueKind::Binary: break;
                    case ValueKind::BigInteger: t = QString::number(v.toLongLong()); break;
                    default: t = v.toString(); break;
                    }
                }
                textRow << t;
            }
        }
        if (values) *values << row;
        if (texts) *texts << textRow;
        ++m_nRows;
    }
    return true;
}

// Reports no success flag: after an error the rows read so far are returned and the cause stands
// in LastError. The connection is not closed here, and neither is the query.
void CDbConnection::FetchAll(QStringList& columns, QList<QStringList>& rows, int maxRows) {
    fetchRows(columns, nullptr, &rows, maxRows);
}

void CDbConnection::FetchAllValues(QStringList& columns, QList<QVariantList>& rows, int maxRows) {
    fetchRows(columns, &rows, nullptr, maxRows);
}

// Opens, reads and closes in one call. The caller's lists are assigned only on success and keep
// their old content otherwise.
bool CDbConnection::Query(const QString& sql, const QVariantList& params, QStringList* columns,
                          QList<QVariantList>* rows, int maxRows) {
    if (!OpenQuery(sql, params)) return false;
    QStringList names;
    QList<QVariantList> values;
    const bool ok = fetchRows(names, &values, nullptr, maxRows);
    // Closed before the error is dealt with, so in the variant that keeps its connection the next
    // OpenQuery is not refused.
    CloseQuery();
    if (!ok) {
        handleDatabaseError();
        return false;
    }
    if (columns) *columns = names;
    if (rows) *rows = values;
    return true;
}

bool CDbConnection::QueryTexts(const QString& sql, const QVariantList& params, QStringList* columns,
                               QList<QStringList>* rows, int maxRows) {
    if (!OpenQuery(sql, params)) return false;
    QStringList names;
    QList<QStringList> texts;
    const bool ok = fetchRows(names, nullptr, &texts, maxRows);
    CloseQuery();
    if (!ok) {
        handleDatabaseError();
        return false;
    }
    if (columns) *columns = names;
    if (rows) *rows = texts;
    return true;
}

QVariant CDbConnection::QueryValue(const QString& sql, const QVariantList& params, bool* ok) {
    QList<QVariantList> rows;
    // A query that runs but returns no row also sets ok to false, so false alone does not prove an
    // error.
    const bool got = Query(sql, params, nullptr, &rows, 1) && !rows.isEmpty() && !rows.first().isEmpty();
    if (ok) *ok = got;
    return got ? rows.first().first() : QVariant();
}

// Returns the highest value in the column named "#", which makes it the last number only if
// numbers ascend. An empty table and a failed query both give 0. The result is not tied to a row
// inserted by this connection.
int CDbConnection::GetLastId(const QString& table) {
    const QString quoted = QuoteIdentifier(table);
    if (quoted.isEmpty()) {
        setError(QStringLiteral("no table name"));
        return 0;
    }
    const QString id = QuoteIdentifier(QStringLiteral("#"));
    bool ok = false;
    // Passing both names in one arg call replaces them together, so a "%1" inside a table name is
    // not itself filled in.
    const QVariant v = QueryValue(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1 DESC LIMIT 1").arg(id, quoted), {}, &ok);
    return ok ? v.toInt() : 0;
}

// The name is put into the statement as it is and must already be quoted; CountRows does that for
// a raw name.
int CDbConnection::GetRowCount(const QString& quotedTable) {
    bool ok = false;
    const QVariant v = QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + quotedTable + QLatin1Char(';'), {}, &ok);
    if (!ok) return 0;
    const int id = v.metaType().id();
    if (id == QMetaType::Int || id == QMetaType::LongLong) return int(v.toLongLong());
    // Drivers may deliver the count as text, for instance as a decimal, so that form is converted
    // too.
    if (id == QMetaType::QString) return v.toString().trimmed().toInt();
    return 0;
}

int CDbConnection::CountRows(const QString& table) {
    const QString quoted = QuoteIdentifier(table);
    if (quoted.isEmpty()) {
        setError(QStringLiteral("no table name"));
        return 0;
    }
    return GetRowCount(quoted);
}

QStringList CDbConnection::TableColumns(const QString& table) {
    const QString quoted = QuoteIdentifier(table);
    if (quoted.isEmpty()) {
        setError(QStringLiteral("no table name"));
        return {};
    }
    // The column names come with the result's description, so no row is fetched and an empty table
    // works as well.
    if (!OpenQuery(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(quoted))) return {};
    QStringList names;
    for (const Column& c : ResultColumns()) names << c.name;
    CloseQuery();
    return names;
}

// ---- What the user is told ---------------------------------------------------

DbLinkReport::DbLinkReport(QString source) : m_source(std::move(source)) {}

DbLinkReport::~DbLinkReport() = default;

bool DbLinkReport::down(const QString& who, const QString& database, const QString& why) {
    std::lock_guard lock(m_mutex);
    // Each database has its own report with its name in the texts. A different name replaces the
    // report and the state it kept, so the new database starts without a known outage.
    if (!m_link || database != m_database) {
        m_database = database;
        m_link = std::make_unique<LinkReport>(m_source,
                                              QStringLiteral("нет связи с базой данных «%1»").arg(database),
                                              QStringLiteral("связь с базой данных «%1» восстановлена").arg(database));
    }
    return m_link->down(who, why);
}

bool DbLinkReport::up(const QString& who) {
    std::lock_guard lock(m_mutex);
    // Without an earlier call of down there is no report, so nothing was lost that could be
    // restored, and the result is false.
    return m_link && m_link->up(who);
}

void DbLinkReport::reset() {
    std::lock_guard lock(m_mutex);
    if (m_link) m_link->reset();
}

bool DbLinkReport::isDown() const {
    std::lock_guard lock(m_mutex);
    return m_link && m_link->isDown();
}

// Meant for another thread while this connection waits in SQLExecute or SQLFetch; with nothing
// running it does nothing. The mutex is held during SQLCancel, so the handle cannot be freed
// meanwhile by freeStatement. The waiting call then returns through its usual error path.
void CDbConnection::Cancel() {
    std::lock_guard lock(m_cancelMutex);
    if (m_running) SQLCancel(m_running);
}

} // namespace kuv::db
