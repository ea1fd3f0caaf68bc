// The historical-data writer's single-row inserts (10,000 values on contact 1
// in automatic mode, one row each) on a private MariaDB server against a plain
// ODBC loop of one prepared INSERT executed 10,000 times into the same table.
// Prints both figures and the ratio.
#include "bench_host.h"

#include <DbFixtures.h>

#include <kuv/window.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace kuv;

namespace {

// Times two ways of adding rows to one table: property-driven calls into a hosted control, and a
// directly prepared ODBC INSERT. main creates the table, sets up both sides and warms them, then
// runs the registered per-call benchmarks and finally two loops of kRows. Both paths draw their
// values from g_sent and write to kTable, so a shared row count is the proof that the work was
// done. The control's calls return before their rows exist, so timings of rows end only when
// rowsOnce has seen them in the table. That same count decides the exit code.
constexpr int kRows = 10000;
const QString kTable = QStringLiteral("bench_history");

// Borrowed pointer: host.blocks in main holds the reference, so this must not be used after that
// list is cleared.
Control* g_writer = nullptr;
SQLHENV g_env = nullptr;
SQLHDBC g_dbc = nullptr;
SQLHSTMT g_insert = nullptr;
// ODBC keeps the addresses of bound parameters and reads them at each SQLExecute. The value, the
// text and both lengths are therefore globals that stay in place as long as g_insert is executed.
double g_value = 0;
SQLLEN g_valueLength = sizeof(double);
SQLWCHAR g_quality[16] = {};
SQLLEN g_qualityLength = 0;
int g_sent = 0;

void writerRow() {
    // The counter wraps at 1000 and is halved, giving 0 to 499.5 in steps of 0.5: a g_sent of 1001
    // sends 0.5. Such values are exact in float, so both paths store the same kind of numbers.
    Variant r;
    callMethod(g_writer, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(1), QString(),
               floatBits(float(g_sent++ % 1000) * 0.5f), std::int32_t(VT_KUV_FLOAT));
}

bool plainRow() {
    // Writing the bound variable is enough to change the next row; nothing is bound or prepared
    // again. With ODBC's default autocommit each execution is its own transaction, which also
    // makes the row visible to the counting connection.
    g_value = double(g_sent++ % 1000) * 0.5;
    const SQLRETURN rc = SQLExecute(g_insert);
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Leaves g_insert prepared and bound, ready for plainRow. False means that the connection or the
// prepare failed.
bool openPlain(const QString& dsn, dbtest::MariaDbServer& server) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    // The ODBC version has to be declared on the environment before a connection handle can be
    // allocated from it.
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc);
    // Inside a braced value a closing brace would end the password, so it is doubled: a}b is sent
    // as {a}}b}.
    const QString cs = QStringLiteral("DSN=%1;UID=%2;PWD={%3};")
                           .arg(dsn, server.user(), QString(server.password()).replace(QLatin1String("}"), QLatin1String("}}")));
    SQLSMALLINT outLength = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnectW(g_dbc, nullptr, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(cs.utf16())),
                                         SQL_NTS, nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT)))
        return false;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_insert);
    const QString sql = QStringLiteral("INSERT INTO `%1` (`Время`,`Значение`,`Качество`) VALUES (NOW(),?,?)").arg(kTable);
    if (!SQL_SUCCEEDED(SQLPrepareW(g_insert, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16())), SQL_NTS)))
        return false;
    const QString mark = QStringLiteral("Плохо");
    std::copy_n(reinterpret_cast<const SQLWCHAR*>(mark.utf16()), mark.size(), g_quality);
    // The length is in bytes, not characters: five UTF-16 units make 10. As it is given
    // explicitly, the text needs no terminator in g_quality.
    g_qualityLength = SQLLEN(mark.size() * 2);
    SQLBindParameter(g_insert, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &g_value, sizeof g_value,
                     &g_valueLength);
    SQLBindParameter(g_insert, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 20, 0, g_quality, sizeof g_quality,
                     &g_qualityLength);
    return true;
}

int rowCount(dbtest::MariaDbServer& server) {
    QList<QStringList> rows;
    server.adminQuery(QStringLiteral("SELECT COUNT(*) FROM `kuvtest`.`%1`").arg(kTable), &rows);
    // value(0) yields an empty default when there is no row or column, so a query without a result
    // counts as 0 instead of failing.
    return rows.value(0).value(0).toInt();
}

// The writer's worker writes the rows after the calls return: the count once it reaches n (at most a minute).
int rowsOnce(dbtest::MariaDbServer& server, int n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int count = rowCount(server);
    while (count < n && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = rowCount(server);
    }
    // On a timeout this is the short count, so callers must compare it with what they expected.
    return count;
}

void BM_WriterRow(benchmark::State& state) {
    for (auto _ : state) writerRow();
}

void BM_PlainOdbcRow(benchmark::State& state) {
    for (auto _ : state) plainRow();
}

BENCHMARK(BM_WriterRow)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainOdbcRow)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    // Has to come before QApplication, which picks its platform plugin from the environment while
    // it is being constructed.
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    dbtest::MariaDbServer& server = dbtest::MariaDbServer::instance();
    if (!server.isRunning()) {
        std::fprintf(stderr, "private MariaDB server: %s\n", qPrintable(server.error()));
        return 1;
    }
    QString why;
    if (!server.adminExec({QStringLiteral("CREATE TABLE `kuvtest`.`%1` (`id` INT AUTO_INCREMENT PRIMARY KEY, "
                                          "`Время` DATETIME, `Значение` DOUBLE, `Качество` VARCHAR(20))").arg(kTable)},
                          &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    if (!bench::registerModule(QStringLiteral("KuvOPCHistory"))) return 1;
    Window owner;
    owner.create(0, QRect(0, 0, 100, 100), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.OPCHistory.1"), owner.hwnd())) return 1;
    g_writer = host.blocks.front().get();
    const QString dsn = server.makeDsn();
    putProperty(g_writer, 2, QString(dsn));
    putProperty(g_writer, 3, server.database());
    putProperty(g_writer, 4, server.user());
    putProperty(g_writer, 5, server.password());
    putProperty(g_writer, 6, kTable);
    SendMessage(g_writer->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    if (!openPlain(dsn, server)) {
        std::fprintf(stderr, "plain ODBC connection failed\n");
        return 1;
    }
    // Adds 200 rows per path to a new table, so exactly 400 shows that both paths really insert.
    for (int i = 0; i < 200; ++i) {   // both paths warm
        writerRow();
        plainRow();
    }
    if (rowsOnce(server, 400) != 400) {
        std::fprintf(stderr, "the writer wrote no rows (%d in the table)\n", rowCount(server));
        return 1;
    }

    // The window thread's cost of a value (the row is written by the writer's worker).
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    using clock = std::chrono::steady_clock;
    // Waits for the rows of the registered benchmarks, normally 4400 in total, so that the
    // worker's backlog does not run into the timed loops. If a command-line filter skips some of
    // them, this waits out the full minute and takes the count it finds as the baseline.
    const int before = rowsOnce(server, 400 + 2 * 2000);
    auto t0 = clock::now();
    for (int i = 0; i < kRows; ++i) plainRow();
    auto t1 = clock::now();
    for (int i = 0; i < kRows; ++i) writerRow();
    auto t2 = clock::now();
    // Ends the writer's timing when the last row is visible. The polling adds at most about one
    // pause and one count query to it.
    const int written = rowsOnce(server, before + 2 * kRows) - before;
    auto t3 = clock::now();
    const double plain = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double calls = std::chrono::duration<double, std::milli>(t2 - t1).count();
    // Runs from the first call to the last visible row, so it includes the calls figure, which
    // covers only the time until the calls returned.
    const double writer = std::chrono::duration<double, std::milli>(t3 - t1).count();
    std::printf("plain ODBC prepared INSERT, %d rows:   %8.1f ms (%6.1f us/row)\n"
                "historical writer, %d rows in table:   %8.1f ms (%6.1f us/row)\n"
                "  of which the window thread's calls:    %8.1f ms (%6.1f us/value)\n"
                "ratio (writer / plain):                  %8.2fx\n"
                "rows written in the timed runs: %d (expected %d)\n",
                kRows, plain, plain * 1000.0 / kRows, kRows, writer, writer * 1000.0 / kRows, calls,
                calls * 1000.0 / kRows, plain > 0 ? writer / plain : 0.0, written, 2 * kRows);
    SendMessage(g_writer->hwnd(), WM_KUV_RUN_MODE, 0, 1);
    // Handles go in reverse order of allocation, and the connection must be disconnected before
    // its handle can be freed.
    SQLFreeHandle(SQL_HANDLE_STMT, g_insert);
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    host.blocks.clear();
    server.stop();
    benchmark::Shutdown();
    // A failed insert on either path lowers the count and so turns into a non-zero exit code.
    return written == 2 * kRows ? 0 : 1;
}
