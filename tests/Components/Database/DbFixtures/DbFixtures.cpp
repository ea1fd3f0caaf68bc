/*
 * Gives database tests an ODBC setup of their own, SQLite data sources in it and a MariaDB server
 * run as a child process. The setup is built while the program loads: driver and data source files
 * go into a temporary folder, and environment variables point the ODBC manager there. The first
 * use of the server object installs a data folder, starts the server and waits until an
 * administrator login works. That login stays open as one shared connection, which the admin calls
 * use and which closes before the server is stopped. The data source helpers write keys into the
 * user file of the setup, so they depend on the environment having been made first.
 */
#include "DbFixtures.h"

#include <SecretText.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace kuv::dbtest {

namespace {

std::string tempBase() {
    // The server's socket path must stay short (sun_path).
    const char* t = std::getenv("TMPDIR");
    std::string base = (t && *t) ? t : "/tmp";
    // With a base of 60 characters the server folder adds 14 and the socket name 12, which makes
    // 86, under the 108 bytes Linux gives sun_path. A longer TMPDIR is dropped for /tmp.
    if (base.size() > 60) base = "/tmp";
    return base;
}

std::string makeTempFolder(const char* prefix) {
    std::string pattern = tempBase() + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // null. An empty result tells the caller that no folder was made.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return std::string(buf.data());
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    return bool(f);
}

std::string readFile(const std::string& path) {
    // A file that can't be opened reads as empty text. makeEnvironment relies on this when the
    // machine has no driver list, and the error messages when a log was not written.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string tail(const std::string& text, size_t n = 1500) {
    // The end of a log usually holds the reason for a failure. With n = 1500 a text of 2000 bytes
    // gives bytes 500 to 1999; a shorter one comes back whole.
    return text.size() > n ? text.substr(text.size() - n) : text;
}

// ---- ODBC environment --------------------------------------------------------

OdbcEnvironment makeEnvironment() {
    OdbcEnvironment env;
    const std::string folder = makeTempFolder("kuvodbc");
    if (folder.empty()) {
        env.error = QStringLiteral("no temporary folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return env;
    }
    // The machine's own driver list is the starting point, so a driver already registered under
    // one of these two names keeps its settings. A section is appended only where its header is
    // absent.
    std::string drivers = readFile("/etc/odbcinst.ini");
    if (drivers.find("[SQLite3]") == std::string::npos)
        drivers += "\n[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\nSetup=libsqlite3odbc.so\n";
    if (drivers.find("[MariaDB Unicode]") == std::string::npos)
        drivers += "\n[MariaDB Unicode]\nDescription=MariaDB Connector/ODBC(Unicode)\nDriver=libmaodbc.so\n";
    const std::string userIni = folder + "/user-odbc.ini";
    if (!writeFile(folder + "/odbcinst.ini", drivers) || !writeFile(folder + "/odbc.ini", "")
        || !writeFile(userIni, "")) {
        env.error = QStringLiteral("the ODBC files could not be written in %1").arg(QString::fromStdString(folder));
        return env;
    }
    // The variables change only after all three files are written, so a failure above leaves the
    // process environment as it was. unixODBC takes the system files from ODBCSYSINI and the user
    // data sources from ODBCINI.
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", userIni.c_str(), 1);
    // An inherited ODBCINSTINI could name another driver file and bypass the one written above.
    unsetenv("ODBCINSTINI");
    env.folder = QString::fromStdString(folder);
    env.userIniPath = QString::fromStdString(userIni);
    env.ok = true;
    return env;
}

OdbcEnvironment& environmentStore() {
    // Built on the first call, so static initialisers in other source files can ask for it in
    // whatever order they run.
    static OdbcEnvironment env = makeEnvironment();
    return env;
}

// Made when the program loads, before any ODBC call.
[[maybe_unused]] const bool environmentMade = [] {
    environmentStore();
    // Registered after the stored environment is complete, so at exit this handler runs before
    // that object is destroyed and can still read the folder name.
    std::atexit([] {
        const OdbcEnvironment& env = environmentStore();
        if (env.ok) {
            std::error_code ec;
            fs::remove_all(env.folder.toStdString(), ec);
        }
    });
    return true;
}();

// ---- Raw ODBC ------------------------------------------------------------------

SQLWCHAR* wide(const QString& s) {
    // The pointer leads into the QString's own buffer: it is valid only while that string lives
    // unchanged, and it needs a 16-bit SQLWCHAR. The const is cast away because the ODBC functions
    // take non-const text.
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}

// SQL_NO_DATA does not count as success here. That ends the fetch loop in query, while exec has to
// allow for it separately.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Joins up to four diagnostic records as "[state] message". It must run before the handle is
// freed, because the records belong to the handle.
QString diag(SQLSMALLINT type, SQLHANDLE h) {
    QString out;
    for (SQLSMALLINT i = 1; i <= 4; ++i) {
        SQLWCHAR state[6] = {}, msg[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!ok(SQLGetDiagRecW(type, h, i, state, &native, msg, 1023, &len))) break;
        // The driver reports the full message length even when the text was cut to fit. A message
        // of 3000 characters gives 1023 here, which keeps the read inside msg.
        len = std::clamp<SQLSMALLINT>(len, 0, 1023);
        out += QStringLiteral("[%1] %2 ").arg(QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5),
                                              QString::fromUtf16(reinterpret_cast<const char16_t*>(msg), len));
    }
    return out.trimmed();
}

// One raw connection (environment and connection handle).
struct RawConnection {
    // There is no destructor that frees these handles, so whoever opens a connection must also
    // call close().
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;

    bool open(const QString& connectionString, QString* error) {
        close();
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The ODBC version has to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // Limits a login attempt to 5 seconds and has to be set before connecting. launch()
        // repeats its attempts, so one that hangs must not use up its whole waiting time.
        SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(5)), 0);
        SQLSMALLINT outLen = 0;
        if (!ok(SQLDriverConnectW(dbc, nullptr, wide(connectionString), SQL_NTS, nullptr, 0, &outLen,
                                  SQL_DRIVER_NOPROMPT))) {
            // The message is read while the handle still exists. The handle is then freed and
            // cleared here, so that close() does not disconnect a connection that was never made
            // and only frees the environment.
            if (error) *error = diag(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            dbc = nullptr;
            close();
            return false;
        }
        return true;
    }
    void close() {
        // ODBC requires this order: disconnect, free the connection, then free its environment.
        // Clearing both handles makes a second call harmless, and open() relies on that when it
        // starts by closing.
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
        dbc = nullptr;
        env = nullptr;
    }
    bool exec(const QStringList& statements, QString* error) {
        for (const QString& sql : statements) {
            SQLHSTMT st = nullptr;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
            const SQLRETURN rc = SQLExecDirectW(st, wide(sql), SQL_NTS);
            // Under ODBC 3 an UPDATE or DELETE that touches no row returns SQL_NO_DATA, which is
            // no error here. A real error stops the list at that statement, and the ones before it
            // have already run.
            if (!ok(rc) && rc != SQL_NO_DATA) {
                if (error) *error = sql + QStringLiteral(": ") + diag(SQL_HANDLE_STMT, st);
                SQLFreeHandle(SQL_HANDLE_STMT, st);
                return false;
            }
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
        return true;
    }
    bool query(const QString& sql, QList<QStringList>* rows, QString* error) {
        // rows must not be null, and it is emptied even when the statement then fails.
        rows->clear();
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        if (!ok(SQLExecDirectW(st, wide(sql), SQL_NTS))) {
            if (error) *error = sql + QStringLiteral(": ") + diag(SQL_HANDLE_STMT, st);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            return false;
        }
        SQLSMALLINT cols = 0;
        SQLNumResultCols(st, &cols);
        while (ok(SQLFetch(st))) {
            QStringList row;
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(cols); ++c) {
                SQLWCHAR buf[4096] = {};
                SQLLEN ind = 0;
                QString v;
                if (ok(SQLGetData(st, c, SQL_C_WCHAR, buf, sizeof buf, &ind)) && ind != SQL_NULL_DATA) {
                    // ind counts bytes and a character unit takes two: 10 bytes give 5 units. A
                    // value of 10000 bytes would give 5000, more than the buffer's 4095 plus
                    // terminator, so it is cut to 4095. An SQL NULL skips this and stays a null
                    // QString.
                    const SQLLEN chars = (ind == SQL_NO_TOTAL || ind / 2 > 4095) ? 4095 : ind / 2;
                    v = QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), chars);
                }
                row << v;
            }
            *rows << row;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return true;
    }
};

bool writeDsnKeys(const QString& dsn, const QList<std::pair<QString, QString>>& keys, const QString& driver) {
    // User mode sends the writes to the user's file rather than the system one. The mode belongs
    // to the whole process, so it is set back to both before returning, also after a failed write.
    SQLSetConfigMode(ODBC_USER_DSN);
    const QByteArray name = dsn.toUtf8();
    bool good = true;
    // An empty driver leaves the source's driver entries alone, which is how writePort changes
    // only the port. Otherwise the name goes both into the list of sources and into the source's
    // own section.
    if (!driver.isEmpty()) {
        good = SQLWritePrivateProfileString("ODBC Data Sources", name.constData(), driver.toUtf8().constData(),
                                            "odbc.ini")
               && SQLWritePrivateProfileString(name.constData(), "Driver", driver.toUtf8().constData(), "odbc.ini");
    }
    // The first failed write turns good false, and the remaining keys are then skipped.
    for (const auto& [k, v] : keys)
        good = good && SQLWritePrivateProfileString(name.constData(), k.toUtf8().constData(),
                                                    v.toUtf8().constData(), "odbc.ini");
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return good;
}

// Makes a MariaDB string literal, in which a backslash is an escape character by default. The text
// a'b\c becomes 'a''b\\c'.
QString sqlText(const QString& s) {
    QString out = s;
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    out.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Quotes an identifier, doubling each backquote inside it so that the name cannot end early.
QString backquoted(const QString& s) {
    QString out = s;
    out.replace(QLatin1String("`"), QLatin1String("``"));
    return QLatin1Char('`') + out + QLatin1Char('`');
}

std::string findProgram(const char* name) {
    // Looks in fixed folders, not in PATH, because the sbin folders that may hold the server are
    // often absent from an ordinary user's PATH. The first executable match wins; no match gives
    // an empty string.
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin", "/sbin", "/bin"}) {
        std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

// Starts a program with its output into a file; the child dies with us.
pid_t spawn(const std::vector<std::string>& args, const std::string& logPath) {
    // The pointers refer to the strings in args, which outlive the fork. Building the array
    // beforehand spares the child from allocating memory between fork and exec, which is risky if
    // other threads exist.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Linux sends this signal when the thread that called fork ends, not just the process, so
        // that thread has to live as long as the child is needed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl, in which case no signal would come. A
        // changed parent id shows this, and the child leaves at once.
        if (getppid() != parent) _exit(127);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (logFd >= 0) {
            // Descriptors made by dup2 do not inherit close-on-exec, so 1 and 2 stay open in the
            // new program while logFd itself closes.
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit skips the exit handlers copied from the parent, one
        // of which would delete the ODBC folder the parent still uses.
        _exit(127);
    }
    if (logFd >= 0) close(logFd);
    return pid;
}

bool waitExit(pid_t pid, int* status, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        // ECHILD means the child was already collected elsewhere. It counts as ended, but status
        // is then left as the caller set it. The check comes before the time limit, so even a zero
        // limit looks once.
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A plain TCP connect to the loopback address, used as a cheap test before an ODBC login is tried.
bool portAccepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return up;
}

int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 lets the kernel pick an unused port, and getsockname then tells which. The socket is
    // closed before returning, so nothing reserves the number afterwards. A failure gives 0.
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

RawConnection& adminConnection() {
    // Opened by launch(), used by adminExec and adminQuery, and closed by stop().
    static RawConnection c;
    return c;
}

} // namespace

// Stops the server when the tests are over, while main still runs.
class ServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { MariaDbServer::instance().shutDown(); }
};

const OdbcEnvironment& odbcEnvironment() { return environmentStore(); }

QString uniqueName(const QString& prefix) {
    // The process id separates programs running at the same time, and the counter separates calls
    // within one: the prefix "lite" in process 4321 gives lite_4321_1, then lite_4321_2.
    static std::atomic<int> n{0};
    return QStringLiteral("%1_%2_%3").arg(prefix).arg(getpid()).arg(++n);
}

// ---- SQLite3 -------------------------------------------------------------------

SqliteDsn makeSqliteDsn(const QString& dsn) {
    const OdbcEnvironment& env = odbcEnvironment();
    SqliteDsn db;
    db.dsn = dsn.isEmpty() ? uniqueName(QStringLiteral("lite")) : dsn;
    // The database lies in the ODBC folder, so it is removed with that folder at exit.
    db.databasePath = env.folder + QLatin1Char('/') + uniqueName(QStringLiteral("db")) + QStringLiteral(".sqlite");
    QFile::remove(db.databasePath);
    writeDsnKeys(db.dsn, {{QStringLiteral("Database"), db.databasePath}}, QString::fromLatin1(kSqliteDriver));
    return db;
}

bool sqliteExec(const SqliteDsn& db, const QStringList& statements, QString* error) {
    RawConnection c;
    // Each call has its own connection and closes it, so none of them keeps the database file open
    // for the code under test. A failed open has already freed its handles.
    if (!c.open(QStringLiteral("DSN=%1;").arg(db.dsn), error)) return false;
    const bool good = c.exec(statements, error);
    c.close();
    return good;
}

// ---- MariaDB -------------------------------------------------------------------

MariaDbServer& MariaDbServer::instance() {
    // Installation and start happen on the first call, so a program that never asks for the server
    // does not pay for them.
    static MariaDbServer server;
    return server;
}

MariaDbServer::MariaDbServer() {
    // Done first so that the ODBC files and variables exist before the login in start(). It also
    // completes the stored environment before this object, so the environment is destroyed after
    // it.
    odbcEnvironment();
    start();
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
}

MariaDbServer::~MariaDbServer() { shutDown(); }

bool MariaDbServer::start() {
    if (isRunning()) return true;
    // stop() keeps the folder and the port, so a later start reuses the data and existing data
    // sources still fit. shutDown() clears m_root, so the next start installs again and picks a
    // new port.
    if (m_root.isEmpty() && !install()) return false;
    launch();
    return isRunning();
}

bool MariaDbServer::install() {
    const std::string installDb = findProgram("mariadb-install-db");
    const std::string server = findProgram("mariadbd");
    if (installDb.empty() || server.empty()) {
        m_error = QStringLiteral("mariadb-install-db or mariadbd not found (package mariadb-server)");
        return false;
    }
    const std::string root = makeTempFolder("kuvmdb");
    if (root.empty()) {
        m_error = QStringLiteral("no temporary folder for the server");
        return false;
    }
    m_root = QString::fromStdString(root);
    m_datadir = m_root + QStringLiteral("/data");
    m_socket = m_root + QStringLiteral("/mysqld.sock");
    const bool asRoot = geteuid() == 0;

    // --no-defaults has to be the first option; it keeps the machine's own server configuration
    // out of the tests.
    std::vector<std::string> install{installDb, "--no-defaults", "--datadir=" + root + "/data",
                                     "--auth-root-authentication-method=normal", "--skip-test-db",
                                     "--skip-name-resolve", "--force", "--tmpdir=" + root,
                                     "--innodb-buffer-pool-size=32M"};
    // The server refuses to run as root unless that user is named explicitly.
    if (asRoot) install.push_back("--user=root");
    const pid_t ip = spawn(install, root + "/install.log");
    int status = 0;
    // Success needs a started process that ends within 120 seconds, normally and with code 0. A
    // program that could not be executed ends with 127 and so fails here too.
    if (ip <= 0 || !waitExit(ip, &status, std::chrono::seconds(120)) || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        if (ip > 0) {
            kill(ip, SIGKILL);
            waitpid(ip, &status, 0);
        }
        m_error = QStringLiteral("mariadb-install-db failed: %1")
                      .arg(QString::fromStdString(tail(readFile(root + "/install.log"))));
        return false;
    }

    // The server runs this file at every start, hence IF NOT EXISTS, and it expects each statement
    // on a single line. The host '%' admits the logins that arrive over TCP.
    const std::string init =
        "CREATE DATABASE IF NOT EXISTS `kuvtest` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;\n"
        "CREATE USER IF NOT EXISTS 'kuvuser'@'%' IDENTIFIED BY " + sqlText(password()).toStdString() + ";\n"
        "GRANT ALL PRIVILEGES ON `kuvtest`.* TO 'kuvuser'@'%';\n"
        "CREATE USER IF NOT EXISTS 'kuvadmin'@'%' IDENTIFIED BY " + sqlText(adminPassword()).toStdString() + ";\n"
        "GRANT ALL PRIVILEGES ON *.* TO 'kuvadmin'@'%' WITH GRANT OPTION;\n";
    writeFile(root + "/init.sql", init);

    m_port = freePort();
    if (m_port <= 0) {
        m_error = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    return true;
}

void MariaDbServer::launch() {
    const std::string server = findProgram("mariadbd");
    const std::string root = m_root.toStdString();
    const bool asRoot = geteuid() == 0;
    int status = 0;
    std::vector<std::string> args{server,
                                  "--no-defaults",
                                  "--datadir=" + root + "/data",
                                  "--socket=" + m_socket.toStdString(),
                                  "--pid-file=" + root + "/mysqld.pid",
                                  "--port=" + std::to_string(m_port),
                                  "--bind-address=127.0.0.1",
                                  "--skip-name-resolve",
                                  "--init-file=" + root + "/init.sql",
                                  "--log-error=" + root + "/error.log",
                                  "--tmpdir=" + root,
                                  "--skip-log-bin",
                                  "--character-set-server=utf8mb4",
                                  "--collation-server=utf8mb4_unicode_ci",
                                  "--innodb-buffer-pool-size=32M",
                                  "--innodb-flush-log-at-trx-commit=2",
                                  "--max-connections=100"};
    if (asRoot) args.push_back("--user=root");
    const pid_t pid = spawn(args, root + "/stdout.log");
    if (pid <= 0) {
        m_error = QStringLiteral("mariadbd could not be started");
        return;
    }
    // Stored before the wait below, because stop() needs it to end the process if the time runs
    // out.
    m_pid = pid;
    // Up when the administrator can log in (the init file has run).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QString why;
    for (;;) {
        // A server that ended early is collected here. m_pid is reset so that no later signal goes
        // to a process id the system may have given to another program.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            m_pid = -1;
            m_error = QStringLiteral("mariadbd ended at its start: %1")
                          .arg(QString::fromStdString(tail(readFile(root + "/error.log"))));
            return;
        }
        if (portAccepts(m_port)) {
            if (adminConnection().open(QStringLiteral("DRIVER={%1};SERVER=127.0.0.1;PORT=%2;UID=%3;PWD={%4};")
                                           .arg(QString::fromLatin1(kMariaDbDriver))
                                           .arg(m_port)
                                           .arg(adminUser(), adminPassword()),
                                       &why))
                break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            // Set before stop(), which writes its own text only into an empty m_error, so the
            // cause of the timeout survives.
            m_error = QStringLiteral("mariadbd did not accept the test login within 60 s (%1): %2")
                          .arg(why, QString::fromStdString(tail(readFile(root + "/error.log"))));
            stop();
            m_error = m_error.isEmpty() ? QStringLiteral("mariadbd did not start") : m_error;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Clears the text of an earlier stop or failure, so that the next stop() can record its own.
    m_error.clear();
}

void MariaDbServer::shutDown() {
    // The server must have ended before its data folder is deleted. A second call finds no process
    // and no folder, so both the test teardown and the destructor may call this.
    stop();
    if (!m_root.isEmpty()) {
        std::error_code ec;
        fs::remove_all(m_root.toStdString(), ec);
        m_root.clear();
    }
}

void MariaDbServer::freeze() {
    // A stopped process keeps its sockets: the kernel may still complete a TCP connection, but no
    // answer comes from the server. The flag is set only if the signal was sent.
    if (m_pid > 0 && !m_frozen && kill(pid_t(m_pid), SIGSTOP) == 0) m_frozen = true;
}

void MariaDbServer::thaw() {
    if (m_pid > 0 && m_frozen) kill(pid_t(m_pid), SIGCONT);
    m_frozen = false;
}

void MariaDbServer::stop() {
    // A frozen process would not act on SIGTERM, and the wait below would last its full 30 seconds
    // before SIGKILL. The admin connection is closed next, while the server can still answer.
    thaw();
    adminConnection().close();
    if (m_pid > 0) {
        const pid_t pid = pid_t(m_pid);
        kill(pid, SIGTERM);
        int status = 0;
        if (!waitExit(pid, &status, std::chrono::seconds(30))) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        m_pid = -1;
    }
    if (m_error.isEmpty()) m_error = QStringLiteral("the server was stopped");
}

QString MariaDbServer::makeDsn(const QString& dsn, const QString& database) {
    // The name is returned because an empty dsn gets a generated one. An empty database falls back
    // to the server's default.
    const QString name = dsn.isEmpty() ? uniqueName(QStringLiteral("maria")) : dsn;
    writeDsnKeys(name,
                 {{QStringLiteral("SERVER"), host()},
                  {QStringLiteral("PORT"), QString::number(m_port)},
                  {QStringLiteral("DATABASE"), database.isEmpty() ? this->database() : database}},
                 QString::fromLatin1(kMariaDbDriver));
    return name;
}

bool MariaDbServer::writePort(const QString& dsn) {
    // Brings an existing source up to date after a new installation has changed the port; its
    // other keys stay as they are.
    return writeDsnKeys(dsn, {{QStringLiteral("PORT"), QString::number(m_port)}}, {});
}

bool MariaDbServer::adminExec(const QStringList& statements, QString* error) {
    if (!isRunning()) {
        if (error) *error = m_error;
        return false;
    }
    return adminConnection().exec(statements, error);
}

bool MariaDbServer::adminQuery(const QString& sql, QList<QStringList>* rows, QString* error) {
    QList<QStringList> local;
    // query() needs a list to fill, so a caller who wants only success or failure may pass null.
    // If the server is not running, the caller's list is left untouched.
    if (!rows) rows = &local;
    if (!isRunning()) {
        if (error) *error = m_error;
        return false;
    }
    return adminConnection().query(sql, rows, error);
}

bool MariaDbServer::createDatabase(const QString& name, QString* error) {
    // The ordinary test user gets rights on the new database as well, since its initial grant
    // covers only kuvtest.
    return adminExec({QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4 COLLATE "
                                     "utf8mb4_unicode_ci").arg(backquoted(name)),
                      QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO 'kuvuser'@'%'").arg(backquoted(name))},
                     error);
}

bool MariaDbServer::createUser(const QString& name, const QString& password, const QString& database,
                               const QString& privileges, QString* error) {
    // An existing user keeps the old password because of IF NOT EXISTS. privileges goes into the
    // statement as it stands, so it must be valid SQL such as SELECT, INSERT. If it or database is
    // empty, nothing is granted.
    QStringList sql{QStringLiteral("CREATE USER IF NOT EXISTS %1@'%' IDENTIFIED BY %2")
                        .arg(sqlText(name), sqlText(password))};
    if (!privileges.isEmpty() && !database.isEmpty())
        sql << QStringLiteral("GRANT %1 ON %2.* TO %3@'%'").arg(privileges, backquoted(database), sqlText(name));
    return adminExec(sql, error);
}

// Nothing was listening on this port when it was picked, so a connection to it should be refused.
int closedLocalPort() { return freePort(); }

::testing::AssertionResult isProtectedFormOf(const QString& stored, const QString& clear) {
    if (!isProtectedSecret(stored)) return ::testing::AssertionFailure() << "not a protected form: " << stored.toStdString();
    // Every string contains the empty string, so without the first test an empty password would
    // always fail here.
    if (!clear.isEmpty() && stored.contains(clear)) return ::testing::AssertionFailure() << "holds the clear text";
    bool ok = false;
    // unprotectSecret must be called before ok is read; the left side of the || runs first and
    // sets it.
    if (unprotectSecret(stored, &ok) != clear || !ok)
        return ::testing::AssertionFailure() << "does not open to the password";
    return ::testing::AssertionSuccess();
}

} // namespace kuv::dbtest
