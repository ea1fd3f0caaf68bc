#pragma once
// The users and groups tables of the login tests on the private MariaDB server:
// a fresh database per test with both tables, its data source, and readers of
// what the tables hold.
#include <DbFixtures.h>
#include <UserStore.h>

#include <QStringList>

#include <gtest/gtest.h>

namespace kuv::dbtest {

struct LoginDb {
    QString database;
    QString dsn;
    QString users = QStringLiteral("users");
    QString groups = QStringLiteral("groups");

    QString quoted(const QString& table) const {
        QString t = table;
        t.replace(QLatin1Char('`'), QStringLiteral("``"));
        QString d = database;
        d.replace(QLatin1Char('`'), QStringLiteral("``"));
        return QStringLiteral("`%1`.`%2`").arg(d, t);
    }

    // Runs statements as the server's administrator; fails the test on an error.
    void exec(const QStringList& sql) const {
        QString error;
        ASSERT_TRUE(MariaDbServer::instance().adminExec(sql, &error)) << error.toStdString();
    }

    // Rows of a query as texts, as the administrator.
    QList<QStringList> rows(const QString& sql) const {
        QList<QStringList> r;
        QString error;
        EXPECT_TRUE(MariaDbServer::instance().adminQuery(sql, &r, &error)) << error.toStdString();
        return r;
    }
    // (#, Имя, Группа, Пароль) of every user, by #.
    QList<QStringList> userRows() const {
        return rows(QStringLiteral("SELECT `#`, `Имя`, `Группа`, `Пароль` FROM %1 ORDER BY `#`").arg(quoted(users)));
    }
    // (#, Группа, Права) of every group, by #.
    QList<QStringList> groupRows() const {
        return rows(QStringLiteral("SELECT `#`, `Группа`, `Права` FROM %1 ORDER BY `#`").arg(quoted(groups)));
    }

    // A user row with the stored form of the password (an empty password: an empty hash).
    void addUser(int id, const QString& name, int group, const QString& password) const {
        const QString hash = password.isEmpty() ? QString() : dbusers::HashPassword(password);
        QString n = name;
        n.replace(QLatin1Char('\''), QStringLiteral("''")).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        exec({QStringLiteral("INSERT INTO %1 VALUES (%2, '%3', %4, '%5')")
                  .arg(quoted(users), QString::number(id), n, group < 0 ? QStringLiteral("NULL") : QString::number(group),
                       hash)});
    }
    void addGroup(int id, const QString& name, int rights) const {
        QString n = name;
        n.replace(QLatin1Char('\''), QStringLiteral("''")).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        exec({QStringLiteral("INSERT INTO %1 VALUES (%2, '%3', %4)")
                  .arg(quoted(groups), QString::number(id), n, QString::number(rights))});
    }

    // The connection settings of a store for this database.
    void configure(dbusers::CUserStore& s) const {
        MariaDbServer& server = MariaDbServer::instance();
        s.server = server.host();
        s.dsn = dsn;
        s.database = database;
        s.user = server.user();
        s.password = server.password();
        s.usersTable = users;
        s.groupsTable = groups;
        s.serverType = 2;
    }
};

// A new database with empty users and groups tables of the given names.
// The database's name starts with the prefix given.
inline LoginDb makeLoginDb(const QString& users = QStringLiteral("users"), const QString& groups = QStringLiteral("groups"),
                           const QString& prefix = QStringLiteral("login")) {
    LoginDb db;
    MariaDbServer& server = MariaDbServer::instance();
    db.database = uniqueName(prefix);
    db.users = users;
    db.groups = groups;
    QString error;
    EXPECT_TRUE(server.createDatabase(db.database, &error)) << error.toStdString();
    db.dsn = server.makeDsn(QString(), db.database);
    db.exec({QStringLiteral("CREATE TABLE %1 (`#` INT NOT NULL PRIMARY KEY, `Имя` VARCHAR(100), `Группа` INT, "
                            "`Пароль` VARCHAR(32)) CHARACTER SET utf8mb4")
                 .arg(db.quoted(users)),
             QStringLiteral("CREATE TABLE %1 (`#` INT NOT NULL PRIMARY KEY, `Группа` VARCHAR(100), `Права` INT) "
                            "CHARACTER SET utf8mb4")
                 .arg(db.quoted(groups))});
    return db;
}

// The usual contents: groups 1 operators (acknowledge), 2 admins (administration);
// users 1 "Иванов" (admin, "Admin#2024"), 2 "Петров" (operator, "Petrov!99"),
// 3 "Сидоров" without a group ("Sidorov#1").
inline void fillStandard(const LoginDb& db) {
    db.addGroup(1, QStringLiteral("Операторы"), 1);
    db.addGroup(2, QStringLiteral("Администраторы"), 2);
    db.addUser(1, QStringLiteral("Иванов"), 2, QStringLiteral("Admin#2024"));
    db.addUser(2, QStringLiteral("Петров"), 1, QStringLiteral("Petrov!99"));
    db.addUser(3, QStringLiteral("Сидоров"), -1, QStringLiteral("Sidorov#1"));
}

} // namespace kuv::dbtest
