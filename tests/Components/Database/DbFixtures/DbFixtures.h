#pragma once
// Databases for the tests of the database components: a private ODBC
// environment, SQLite3 data sources on temporary files and one private
// MariaDB server per test program.
//
// The ODBC environment is made when this library's code is loaded (before
// main), so every ODBC call of the program sees it: ODBCSYSINI points to a
// temporary folder holding a copy of the system's odbcinst.ini (the drivers)
// and an empty odbc.ini, ODBCINI to the user DSN file in it.
//
// The MariaDB server is started on first use (mariadb-install-db into a
// temporary data folder, mariadbd on 127.0.0.1 at a free port, socket and pid
// file in the temporary folder, --user=root when run as root) with a test
// database and two users with passwords: a normal user with all rights on the
// test database and an administrator with all rights and the grant option. A
// test may stop it and start it again on the same data and port. It is stopped
// and waited for at the end of the program. A test that needs it and cannot
// have it fails under CI and skips elsewhere, with the reason
// (KUV_REQUIRE_MARIADB).
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <test_peers.h>

namespace kuv::dbtest {

// ---- ODBC environment --------------------------------------------------------

struct OdbcEnvironment {
    bool ok = false;
    QString error;        // why it is not ok
    QString folder;       // ODBCSYSINI
    QString userIniPath;  // ODBCINI (the user DSNs)
};
// The program's environment (made once; later calls return it).
const OdbcEnvironment& odbcEnvironment();

// A fresh name ("<prefix>_<n>") for a DSN, a database, a table.
QString uniqueName(const QString& prefix);
// The pane's texts after a component's caption when the test database goes and comes back.
inline QString lostLine() { return QStringLiteral(": нет связи с базой данных «kuvtest»: "); }
inline QString restoredLine() { return QStringLiteral(": связь с базой данных «kuvtest» восстановлена"); }

// ---- SQLite3 -----------------------------------------------------------------

inline constexpr char kSqliteDriver[] = "SQLite3";

struct SqliteDsn {
    QString dsn;           // user DSN of the SQLite3 driver
    QString databasePath;  // its file (in the environment's folder)
};
// A new user DSN on a new, empty database file. Empty names: made up.
SqliteDsn makeSqliteDsn(const QString& dsn = {});
// Runs statements on a SQLite file through ODBC (raw, without CDbConnection);
// false with *error on the first failure.
bool sqliteExec(const SqliteDsn& db, const QStringList& statements, QString* error = nullptr);

// ---- MariaDB -----------------------------------------------------------------

inline constexpr char kMariaDbDriver[] = "MariaDB Unicode";

class MariaDbServer {
public:
    // The program's server, started on the first call.
    static MariaDbServer& instance();

    bool isRunning() const { return m_pid > 0 && m_error.isEmpty(); }
    QString error() const { return m_error; }   // why it is not running

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString socketPath() const { return m_socket; }
    QString dataFolder() const { return m_datadir; }

    // The test database and its user (all rights on it). The password holds
    // ";", "}" and "=" on purpose.
    QString database() const { return QStringLiteral("kuvtest"); }
    QString user() const { return QStringLiteral("kuvuser"); }
    QString password() const { return QStringLiteral("pa;ss}w=rd{1"); }
    // The administrator (all rights, grant option).
    QString adminUser() const { return QStringLiteral("kuvadmin"); }
    QString adminPassword() const { return QStringLiteral("adm1n-secret"); }

    // Writes a user DSN for this server (driver, SERVER, PORT, DATABASE), so
    // CDbConnection::Connect with "127.0.0.1" reaches the private port; only
    // the PORT key is needed beforehand, Connect writes the rest. Empty name:
    // made up. Empty database: the test database.
    QString makeDsn(const QString& dsn = {}, const QString& database = {});
    // Only PORT (the rest left to Connect).
    bool writePort(const QString& dsn);

    // Statements run as the administrator over raw ODBC; false with *error on
    // the first failure.
    bool adminExec(const QStringList& statements, QString* error = nullptr);
    // A query's rows as texts (NULL as an empty text), as the administrator.
    bool adminQuery(const QString& sql, QList<QStringList>* rows, QString* error = nullptr);
    // A new database (the test user gets all rights on it).
    bool createDatabase(const QString& name, QString* error = nullptr);
    // A user with a password and the given GRANT privileges on a database
    // ("SELECT, INSERT" ...; empty: none).
    bool createUser(const QString& name, const QString& password, const QString& database,
                    const QString& privileges, QString* error = nullptr);

    // Stops the server and waits for it; its data and port stay for start().
    void stop();
    // Starts it again on the same data folder and port; true once the
    // administrator can log in (isRunning()).
    bool start();
    // Freezes the server's process (SIGSTOP): it keeps its port, so a client's
    // connection is taken by the system and then never answered, as a hung
    // server or a lost network behaves. thaw() lets it go on; stop() and the
    // program's end thaw it first. No administrator call while frozen.
    void freeze();
    void thaw();
    bool frozen() const { return m_frozen; }

    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

private:
    MariaDbServer();
    ~MariaDbServer();
    friend class ServerEnvironment;
    bool install();
    void launch();
    // stop() and the data folder removed (the program's end).
    void shutDown();

    long m_pid = -1;
    bool m_frozen = false;
    int m_port = 0;
    QString m_root;      // temporary folder
    QString m_datadir;
    QString m_socket;
    QString m_error;
};

// A port on 127.0.0.1 that nothing listens on (bound and closed again).
int closedLocalPort();

// What a component shows or saves of a database password: the protected form
// of `clear`, holding none of it, that this user's key opens to it.
::testing::AssertionResult isProtectedFormOf(const QString& stored, const QString& clear);

} // namespace kuv::dbtest

// In a gtest body (or SetUp): ends the test when the server cannot run, a
// failure under CI and a skip elsewhere, with the reason.
#define KUV_REQUIRE_MARIADB()                                                                          \
    do {                                                                                               \
        ::kuv::dbtest::MariaDbServer& kuvDbServer_ = ::kuv::dbtest::MariaDbServer::instance();         \
        if (!kuvDbServer_.isRunning())                                                                 \
            KUV_PEER_MISSING("private MariaDB server: " + kuvDbServer_.error().toStdString()           \
                             + " (apt-get install mariadb-server odbc-mariadb)");                       \
    } while (0)
