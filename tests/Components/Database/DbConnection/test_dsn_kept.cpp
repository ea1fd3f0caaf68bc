// A user data source of the same name set up for another driver (a SQLite3 file) is not
// rewritten by a connection of the MySQL or MariaDB type, whichever form of the connection
// class makes it; the message pane says so once, and the connection opens the source as it is.
#include "DbConnection.h"
#include "DbFixtures.h"

#include <pane_lines.h>

#include <gtest/gtest.h>

#include <QFile>

using namespace kuv::db;
namespace dbtest = kuv::dbtest;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(NothingLost, AUserDataSourceOfAnotherDriverIsLeftAsItIs) {
    const dbtest::OdbcEnvironment& env = dbtest::odbcEnvironment();
    ASSERT_TRUE(env.ok) << env.error.toStdString();
    ASSERT_TRUE(setDriverNameForType(kServerMySql, QString()));
    ASSERT_TRUE(setDriverNameForType(kServerMariaDb, QString()));
    const struct {
        const char* form;
        CDbConnection::Variant variant;
        int serverType;
    } forms[] = {
        {"the table component's and the login point's, MySQL", CDbConnection::Variant::Full, kServerMySql},
        {"the table component's and the login point's, MariaDB ODBC", CDbConnection::Variant::Full, kServerMariaDb},
        {"the historical writer's", CDbConnection::Variant::Writer, kServerMySql},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        const dbtest::SqliteDsn lite = dbtest::makeSqliteDsn(dbtest::uniqueName(QStringLiteral("sqdsn")));
        QString why;
        ASSERT_TRUE(dbtest::sqliteExec(lite, {QStringLiteral("CREATE TABLE t (n INTEGER)"),
                                              QStringLiteral("INSERT INTO t VALUES (7)")},
                                       &why))
            << why.toStdString();
        const QByteArray before = fileBytes(env.userIniPath);
        ASSERT_TRUE(before.contains(lite.dsn.toUtf8())) << before.toStdString();

        kuv::test::PaneLines pane;
        for (int attempt = 0; attempt < 3; ++attempt) {
            CDbConnection c(f.variant);
            c.SetReportName(QStringLiteral("KuvDataBase"), QStringLiteral("База данных_1"));
            const bool opened =
                f.variant == CDbConnection::Variant::Writer
                    ? c.Connect(QString(), lite.dsn, QStringLiteral("kuvtest"), QStringLiteral("kuvuser"), QStringLiteral("pw"))
                    : c.Connect(QString(), lite.dsn, QStringLiteral("kuvtest"), QStringLiteral("kuvuser"), QStringLiteral("pw"),
                                f.serverType);
            // The source opens as it was set up: the SQLite file.
            ASSERT_TRUE(opened) << c.LastError().toStdString();
            EXPECT_EQ(c.dialect(), Dialect::Sqlite);
            EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT n FROM t")).toInt(), 7);
        }
        EXPECT_EQ(fileBytes(env.userIniPath), before);
        EXPECT_EQ(readUserDsnValue(lite.dsn, QStringLiteral("Driver")), QString::fromLatin1(dbtest::kSqliteDriver));
        EXPECT_EQ(pane.lines(),
                  QStringList{QStringLiteral("База данных_1: источник данных ODBC «%1» задан для драйвера «SQLite3», а не "
                                             "«MariaDB Unicode»: он оставлен без изменений").arg(lite.dsn)});
    }
}
