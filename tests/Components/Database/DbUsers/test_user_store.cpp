// The users and groups store on the private MariaDB server: loading both
// tables, finding a log-in, and the two write-backs with what they refuse,
// which codes they post and when, and texts that try SQL stored as data.
#include "login_db.h"

#include <DbConnection.h>
#include <UserStore.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace kuv;
using namespace kuv::dbtest;
using namespace kuv::dbusers;

namespace {

using Codes = std::vector<std::pair<std::uint32_t, std::int32_t>>;

// What a write-back reported.
struct Recorder {
    // Pairs are kept in the order they were posted, so comparing the whole list checks the order
    // and also that nothing extra came.
    Codes codes;
    QStringList shown;
    // Both functions capture this, so the Recorder must outlive every sink made from it. Assigning
    // a fresh Recorder() empties the lists in place and keeps the address.
    ApplySink sink() {
        ApplySink s;
        s.post = [this](std::uint32_t c, std::int32_t i) { codes.emplace_back(c, i); };
        // Just the first text is recorded; the second argument is ignored, so no test here depends
        // on it.
        s.show = [this](const QString& t, const QString&) { shown << t; };
        return s;
    }
};

QString T(const char16_t* t) { return QString::fromUtf16(t); }

// Returns a position in the list, not a row id. A missing name fails the test without stopping it,
// and the 0 returned is the pseudo-user's place, so the caller still has a valid index.
std::size_t indexOf(const CUserStore& s, const QString& name) {
    for (std::size_t i = 0; i < s.users.size(); ++i)
        if (s.users[i].name == name) return i;
    ADD_FAILURE() << "no user " << name.toStdString();
    return 0;
}

// The fallback 0 is a valid index only while the group list is not empty.
std::size_t groupIndex(const CUserStore& s, const QString& name) {
    for (std::size_t i = 0; i < s.groups.size(); ++i)
        if (s.groups[i].name == name) return i;
    ADD_FAILURE() << "no group " << name.toStdString();
    return 0;
}

// A store on a fresh standard database, loaded, with the administrator logged in.
struct Loaded {
    LoginDb db;
    CUserStore store;
    explicit Loaded(bool admin = true, const QString& users = QStringLiteral("users"),
                    const QString& groups = QStringLiteral("groups"), const QString& prefix = QStringLiteral("login")) {
        // The order matters: configure() hands the store its settings for the database just made,
        // and Load() can find the rows only after fillStandard().
        db = makeLoginDb(users, groups, prefix);
        fillStandard(db);
        db.configure(store);
        // EXPECT and not ASSERT: the fatal macros return from the function, which GoogleTest does
        // not support in a constructor. A failed load therefore goes on to the next line.
        EXPECT_TRUE(store.Load()) << store.lastError().toStdString();
        // currentUser is a position in users. With the standard rows Иванов is at 1 and Петров at
        // 2, after the pseudo-user at 0.
        store.currentUser = std::int32_t(indexOf(store, admin ? QStringLiteral("Иванов") : QStringLiteral("Петров")));
    }
};

TEST(UserStore, LoadsUsersGroupsAndTheLoggedInUser) {
    KUV_REQUIRE_MARIADB();
    // Table names that need their quotes.
    LoginDb db = makeLoginDb(QStringLiteral("us`ers x"), QStringLiteral("grp`s; DROP TABLE x"));
    CUserStore s;
    db.configure(s);
    ASSERT_TRUE(s.Load()) << s.lastError().toStdString();
    ASSERT_EQ(s.users.size(), 1u);   // an empty users table: the pseudo-user only
    EXPECT_EQ(s.users[0].name, QStringLiteral("Незарегистрированный"));
    EXPECT_TRUE(s.groups.empty());

    fillStandard(db);
    db.addUser(4, QStringLiteral("Гость"), 9, QStringLiteral("Guest#123"));   // its group row is gone
    ASSERT_TRUE(s.Load());
    // The pseudo-user, the three standard rows and the one just added: 1 + 3 + 1 = 5.
    ASSERT_EQ(s.users.size(), 5u);
    s.currentUser = 2;   // Петров
    EXPECT_EQ(s.users[1].id, 1);
    EXPECT_EQ(s.users[1].name, QStringLiteral("Иванов"));
    EXPECT_EQ(s.users[1].group, QStringLiteral("Администраторы"));
    // Rights are not a column of the user's own row here: they come from the group, as the 2 of
    // Администраторы shows again in the group list below.
    EXPECT_EQ(s.users[1].rights, 2);
    EXPECT_EQ(s.users[1].hash, HashPassword(QStringLiteral("Admin#2024")));
    // Two ways to have no group end alike: this user has none set, and the next one points to
    // group 9, which has no row. Both load with an empty group name and rights 0.
    EXPECT_EQ(s.users[3].group, QString());
    EXPECT_EQ(s.users[3].rights, 0);
    EXPECT_EQ(s.users[4].group, QString());
    EXPECT_EQ(s.users[4].rights, 0);
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[1].name, QStringLiteral("Администраторы"));
    EXPECT_EQ(s.groups[1].rights, 2);

    // The logged-in user is found again by id when rows come and go before it.
    db.exec({QStringLiteral("DELETE FROM %1 WHERE `#` = 1").arg(db.quoted(db.users))});
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.current().name, QStringLiteral("Петров"));
    // Петров was at position 2; with the row before him gone he moves to 1, and currentUser must
    // follow him. Keeping the old 2 would point at another user.
    EXPECT_EQ(s.currentUser, 1);
    db.exec({QStringLiteral("DELETE FROM %1 WHERE `#` = 2").arg(db.quoted(db.users))});
    ASSERT_TRUE(s.Load());
    // When the logged-in user's own row is gone there is no id to find, and the position falls
    // back to 0, the pseudo-user.
    EXPECT_EQ(s.currentUser, 0);
}

TEST(UserStore, LoadFailuresKeepTheLists) {
    KUV_REQUIRE_MARIADB();
    Loaded l;
    CUserStore& s = l.store;
    const std::size_t users = s.users.size();
    struct Case {
        const char* what;
        std::function<void(CUserStore&)> change;
    } cases[] = {
        {"no DSN", [](CUserStore& c) { c.dsn.clear(); }},
        {"no password", [](CUserStore& c) { c.password.clear(); }},
        {"no users table", [](CUserStore& c) { c.usersTable.clear(); }},
        {"wrong password", [](CUserStore& c) { c.password = QStringLiteral("wrong-pass"); }},
        {"missing users table", [](CUserStore& c) { c.usersTable = QStringLiteral("nosuch"); }},
        {"a NUL in a table name", [](CUserStore& c) { c.usersTable = QStringLiteral("a") + QChar(0) + QStringLiteral("b"); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a new store with good settings, so exactly one setting is wrong
        // and no earlier load can fill the list. The single entry expected below is the
        // pseudo-user.
        CUserStore copy;
        l.db.configure(copy);
        c.change(copy);
        EXPECT_FALSE(copy.Load()) << c.what;
        EXPECT_EQ(copy.users.size(), 1u) << c.what;
        // The error text may be shown to people, so the password tried must not be in it. Only the
        // wrong-password case puts that text into the store.
        EXPECT_FALSE(copy.lastError().contains(QStringLiteral("wrong-pass"))) << c.what;
    }
    // An empty groups table setting: users without groups.
    s.groupsTable.clear();
    // This store was loaded with groups before, so the load must empty the old group list and not
    // just skip reading the table. Unlike an empty users table setting, this one is no failure.
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.users.size(), users);
    EXPECT_TRUE(s.groups.empty());
    EXPECT_EQ(s.users[1].group, QString());
}

TEST(UserStore, FindsTheFirstMatchingUser) {
    KUV_REQUIRE_MARIADB();
    LoginDb db = makeLoginDb();
    fillStandard(db);
    db.addUser(4, QStringLiteral("Петров"), 2, QStringLiteral("Other#777"));   // a second user of the name
    CUserStore s;
    db.configure(s);
    ASSERT_TRUE(s.Load());
    // A start value that no call is expected to leave, so a result that was never written would
    // show.
    std::int32_t last = -5;
    EXPECT_EQ(s.FindLogin(QStringLiteral("Петров"), QStringLiteral("Petrov!99"), &last), 2);
    // The search does not stop at the first record of the name: record 2 has another password, so
    // it goes on to record 4. Ids and list positions are the same numbers here.
    EXPECT_EQ(s.FindLogin(QStringLiteral("Петров"), QStringLiteral("Other#777"), &last), 4);
    EXPECT_EQ(s.FindLogin(QStringLiteral("Петров"), QStringLiteral("nope"), &last), -1);
    // After a failed log-in this holds the last record whose name matched, here the second Петров.
    // With no name matching, as in the next call, it is set back to 0.
    EXPECT_EQ(last, 4);
    EXPECT_EQ(s.FindLogin(QStringLiteral("петров"), QStringLiteral("Petrov!99"), &last), -1);   // case-sensitive
    EXPECT_EQ(last, 0);
    // The pseudo-user is in the list but can't be logged in to, not even with an empty password.
    EXPECT_EQ(s.FindLogin(QStringLiteral("Незарегистрированный"), QString(), &last), -1);
}

TEST(UserStore, AdministratorWritesUsersBack) {
    KUV_REQUIRE_MARIADB();
    Loaded l;
    CUserStore& s = l.store;
    const std::size_t petrov = indexOf(s, QStringLiteral("Петров"));
    const std::size_t sidorov = indexOf(s, QStringLiteral("Сидоров"));
    // Rename and re-password a user without a group; regroup another.
    s.users[sidorov].name = QStringLiteral("Сидоров-Младший");
    s.users[sidorov].hash = HashPassword(QStringLiteral("NewPass#1"));
    // The flags tell the write-back what was changed in a record; they can be combined, and each
    // one gets its own code when it is written.
    s.users[sidorov].flags = kUserRenamed | kUserPassword;
    s.users[petrov].group = QStringLiteral("Администраторы");
    s.users[petrov].flags = kUserRegrouped;
    // Two new users; the first gets the largest id plus 1, the next one more.
    UserRecord a;
    a.name = QStringLiteral("Новый");
    a.group = QStringLiteral("Операторы");
    a.hash = HashPassword(QStringLiteral("Novyi#123"));
    a.flags = kUserAdded;
    // Copies group, hash and flag as well, so the second new user differs from the first by name
    // alone.
    UserRecord b = a;
    b.name = QStringLiteral("Второй");
    s.users.push_back(a);
    s.users.push_back(b);
    // Positions are taken after both are added: four loaded entries plus two give 4 and 5.
    const auto ia = std::int32_t(s.users.size() - 2), ib = std::int32_t(s.users.size() - 1);
    db::CDbConnection c;
    Recorder r;
    const ApplyResult res = ApplyUsers(s, c, r.sink());
    EXPECT_TRUE(res.connected);
    EXPECT_FALSE(res.failed);
    EXPECT_TRUE(r.shown.isEmpty()) << r.shown.join(QLatin1Char('|')).toStdString();
    // Codes follow the list, not the order of the edits above: Петров at 2 comes before Сидоров at
    // 3. Within one record the rename comes before the password, and the refresh closes the list.
    const Codes want{{kCodeUserRegrouped, std::int32_t(petrov)},
                     {kCodeUserRenamed, std::int32_t(sidorov)},
                     {kCodeUserPassword, std::int32_t(sidorov)},
                     {kCodeUserAdded, ia},
                     {kCodeUserAdded, ib},
                     {kCodeRefresh, 0}};
    EXPECT_EQ(r.codes, want);
    // The write-back closes the connection it was given, and the same object can be used for the
    // next call.
    EXPECT_FALSE(c.IsConnected());
    const QList<QStringList> rows = l.db.userRows();
    ASSERT_EQ(rows.size(), 5);
    // The list holds a group by name, the row by id: Администраторы becomes 2. The old password
    // hash is untouched because only the group was flagged.
    EXPECT_EQ(rows[1], (QStringList{"2", "Петров", "2", HashPassword(QStringLiteral("Petrov!99"))}));
    EXPECT_EQ(rows[2], (QStringList{"3", "Сидоров-Младший", "", HashPassword(QStringLiteral("NewPass#1"))}));
    // The largest id was 3, so the new rows get 4 and 5.
    EXPECT_EQ(rows[3], (QStringList{"4", "Новый", "1", HashPassword(QStringLiteral("Novyi#123"))}));
    EXPECT_EQ(rows[4], (QStringList{"5", "Второй", "1", HashPassword(QStringLiteral("Novyi#123"))}));

    // A refresh shows what the database holds; deleting marks go with it.
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.users.size(), 6u);
    // Rights follow the new group only after a load: he had 1 as an operator and now has the 2 of
    // the administrators.
    EXPECT_EQ(s.users[indexOf(s, QStringLiteral("Петров"))].rights, 2);
    const std::size_t novyi = indexOf(s, QStringLiteral("Новый"));
    s.users[novyi].flags = kUserDeleted;
    UserRecord gone;   // added and deleted before it was written: nothing to do
    gone.name = QStringLiteral("Никто");
    gone.group = QStringLiteral("Операторы");
    gone.hash = HashPassword(QStringLiteral("Nikto#123"));
    gone.flags = kUserAdded | kUserDeleted;
    s.users.push_back(gone);
    r = Recorder();
    ApplyUsers(s, c, r.sink());
    // Only the deletion of the stored row is reported; the record that was never written gives
    // neither a code nor a text.
    EXPECT_EQ(r.codes, (Codes{{kCodeUserDeleted, std::int32_t(novyi)}, {kCodeRefresh, 0}}));
    EXPECT_EQ(l.db.userRows().size(), 4);
}

TEST(UserStore, UserWriteBackRefusals) {
    KUV_REQUIRE_MARIADB();
    Loaded l;
    CUserStore& s = l.store;
    const std::size_t petrov = indexOf(s, QStringLiteral("Петров"));
    const auto before = l.db.userRows();
    struct Case {
        const char* what;
        std::function<void(CUserStore&)> change;
        QStringList shown;
    } cases[] = {
        {"a new user with an existing name",
         [](CUserStore& c) {
             UserRecord u;
             u.name = QStringLiteral("Петров");
             u.group = QStringLiteral("Операторы");
             u.hash = HashPassword(QStringLiteral("Petrov#2nd"));
             u.flags = kUserAdded;
             c.users.push_back(u);
         },
         {T(texts::kUserExists)}},
        {"a rename to an existing name",
         [petrov](CUserStore& c) {
             c.users[petrov].name = QStringLiteral("Иванов");
             c.users[petrov].flags = kUserRenamed;
         },
         {T(texts::kUserExists)}},
        {"a password that is not complex (the hash of the empty text)",
         [petrov](CUserStore& c) {
             // Only hashes reach the write-back, so an empty password has to be recognised by its
             // hash. The next case uses an empty hash, which is refused with the same text.
             c.users[petrov].hash = HashPassword(QString());
             c.users[petrov].flags = kUserPassword;
         },
         {T(texts::kWeakPassword)}},
        {"a rename with a weak password: neither is written",
         [petrov](CUserStore& c) {
             c.users[petrov].name = QStringLiteral("Петров2");
             c.users[petrov].hash = QString();
             c.users[petrov].flags = kUserRenamed | kUserPassword;
         },
         {T(texts::kWeakPassword)}},
        {"a group that is not there",
         [petrov](CUserStore& c) {
             c.users[petrov].group = QStringLiteral("Нет такой");
             c.users[petrov].flags = kUserRegrouped;
         },
         {T(texts::kNoGroup)}},
        {"a new user without a name or group: silently",
         [](CUserStore& c) {
             UserRecord u;
             u.group = QStringLiteral("Операторы");
             u.hash = HashPassword(QStringLiteral("Aaaa#1234"));
             u.flags = kUserAdded;
             // push_back stores a copy, so changing u afterwards makes a second record and leaves
             // the nameless one as it is.
             c.users.push_back(u);
             u.name = QStringLiteral("Безгруппы");
             u.group.clear();
             c.users.push_back(u);
         },
         {}},
    };
    for (const Case& c : cases) {
        // Loading again drops the refused record or change of the case before, which would
        // otherwise be tried once more and spoil the expected texts.
        ASSERT_TRUE(s.Load());
        s.currentUser = std::int32_t(indexOf(s, QStringLiteral("Иванов")));
        c.change(s);
        db::CDbConnection conn;
        Recorder r;
        ApplyUsers(s, conn, r.sink());
        EXPECT_EQ(r.shown, c.shown) << c.what;
        EXPECT_EQ(r.codes, (Codes{{kCodeRefresh, 0}})) << c.what;   // nothing was written, nothing reported
        // Comparing all rows with the snapshot also catches a change to a user the case did not
        // touch.
        EXPECT_EQ(l.db.userRows(), before) << c.what;
    }

    // Two new users of one name in one step: the first is written, the second refused.
    ASSERT_TRUE(s.Load());
    s.currentUser = std::int32_t(indexOf(s, QStringLiteral("Иванов")));
    UserRecord u;
    u.name = QStringLiteral("Близнец");
    u.group = QStringLiteral("Операторы");
    u.hash = HashPassword(QStringLiteral("Twin#0001"));
    u.flags = kUserAdded;
    s.users.push_back(u);
    s.users.push_back(u);
    db::CDbConnection conn;
    Recorder r;
    // Neither record's name is in the table when the call begins, so the second can be refused
    // only if the check takes in what the same call has already written.
    ApplyUsers(s, conn, r.sink());
    EXPECT_EQ(r.shown, QStringList{T(texts::kUserExists)});
    EXPECT_EQ(l.db.rows(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE `Имя` = 'Близнец'").arg(l.db.quoted(l.db.users))),
              (QList<QStringList>{{"1"}}));
}

TEST(UserStore, RightsAreCheckedAgainstTheDatabaseAtApply) {
    KUV_REQUIRE_MARIADB();
    // An ordinary user may change only the own password.
    {
        Loaded l(false);
        CUserStore& s = l.store;
        const std::size_t me = std::size_t(s.currentUser), ivanov = indexOf(s, QStringLiteral("Иванов"));
        s.users[me].hash = HashPassword(QStringLiteral("Petrov#New1"));
        s.users[me].name = QStringLiteral("Петров-Админ");
        // Rights are checked per change, not per record: the own password is written while the
        // rename in the same record is refused. A weak password, in contrast, holds back the whole
        // record.
        s.users[me].flags = kUserPassword | kUserRenamed;
        s.users[ivanov].flags = kUserDeleted;
        db::CDbConnection c;
        Recorder r;
        ApplyUsers(s, c, r.sink());
        EXPECT_EQ(r.codes, (Codes{{kCodeUserPassword, std::int32_t(me)}, {kCodeRefresh, 0}}));
        // Two changes are refused, the own rename and the deletion of Иванов, but the text is
        // shown once.
        EXPECT_EQ(r.shown, QStringList{T(texts::kNoRights)});
        const auto rows = l.db.userRows();
        EXPECT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[1], (QStringList{"2", "Петров", "1", HashPassword(QStringLiteral("Petrov#New1"))}));
        Recorder g;
        // Raises the rights of his own group in the list only. If the write-back believed the list
        // he would now pass as an administrator; the row still says 1.
        s.groups[0].rights = 2;
        s.groups[0].flags = kGroupRights;
        ApplyGroups(s, c, g.sink());
        EXPECT_EQ(g.shown, QStringList{T(texts::kNoRights)});
        EXPECT_EQ(l.db.groupRows()[0], (QStringList{"1", "Операторы", "1"}));
    }
    // The list says administrator, the database no longer does.
    {
        Loaded l(true);
        CUserStore& s = l.store;
        // Done after the load, so the list still has rights 2 for Иванов's group while the row has
        // 1.
        l.db.exec({QStringLiteral("UPDATE %1 SET `Права` = 1 WHERE `#` = 2").arg(l.db.quoted(l.db.groups))});
        const std::size_t petrov = indexOf(s, QStringLiteral("Петров"));
        s.users[petrov].flags = kUserDeleted;
        db::CDbConnection c;
        Recorder r;
        ApplyUsers(s, c, r.sink());
        EXPECT_EQ(r.codes, (Codes{{kCodeRefresh, 0}}));
        EXPECT_EQ(r.shown, QStringList{T(texts::kNoRights)});
        EXPECT_EQ(l.db.userRows().size(), 3);
    }
}

TEST(UserStore, CodesOnlyAfterStatementsSucceed) {
    KUV_REQUIRE_MARIADB();
    Loaded l;
    CUserStore& s = l.store;
    // A database user that may read but not write.
    QString error;
    const QString reader = uniqueName(QStringLiteral("reader"));
    ASSERT_TRUE(MariaDbServer::instance().createUser(reader, QStringLiteral("Read#only1"), l.db.database,
                                                     QStringLiteral("SELECT"), &error))
        << error.toStdString();
    // The store was loaded with the normal account; the write-back connects with the settings it
    // finds now. SELECT is enough to read the rights, so the refusal comes at the writing and the
    // text is kWriteFailed, not kNoRights.
    s.user = reader;
    s.password = QStringLiteral("Read#only1");
    const std::size_t petrov = indexOf(s, QStringLiteral("Петров"));
    const std::size_t sidorov = indexOf(s, QStringLiteral("Сидоров"));
    s.users[petrov].name = QStringLiteral("Петров-2");
    s.users[petrov].flags = kUserRenamed;
    s.users[sidorov].flags = kUserDeleted;
    db::CDbConnection c;
    Recorder r;
    const ApplyResult res = ApplyUsers(s, c, r.sink());
    EXPECT_TRUE(res.failed);
    EXPECT_EQ(r.codes, (Codes{{kCodeRefresh, 0}}));
    // A rename and a deletion were both waiting, yet a single text is shown.
    ASSERT_EQ(r.shown.size(), 1);
    EXPECT_EQ(r.shown[0], T(texts::kWriteFailed));
    EXPECT_EQ(l.db.userRows().size(), 3);
    // The record keeps its change for a later "Применить".
    EXPECT_EQ(s.users[petrov].flags, std::uint32_t(kUserRenamed));

    // No connection: nothing written, reported, refresh all the same.
    s.password = QStringLiteral("wrong");
    r = Recorder();
    ApplyUsers(s, c, r.sink());
    EXPECT_EQ(r.shown, QStringList{T(texts::kNoConnection)});
    EXPECT_EQ(r.codes, (Codes{{kCodeRefresh, 0}}));
}

TEST(UserStore, DeletingTheLoggedInUserLogsOut) {
    KUV_REQUIRE_MARIADB();
    Loaded l;
    CUserStore& s = l.store;
    // Copied before the write-back, since logging out may change currentUser and the expected
    // codes need the old position.
    const auto me = s.currentUser;
    s.users[std::size_t(me)].flags = kUserDeleted;
    s.users[0].flags = kUserDeleted;   // the pseudo-user has no row
    db::CDbConnection c;
    Recorder r;
    const ApplyResult res = ApplyUsers(s, c, r.sink());
    EXPECT_TRUE(res.loggedOut);
    // The log-out is posted after the deletion it follows from, and both carry the position the
    // user had in the list. The marked pseudo-user gives no code.
    EXPECT_EQ(r.codes, (Codes{{kCodeUserDeleted, me}, {kCodeLogout, me}, {kCodeRefresh, 0}}));
    EXPECT_EQ(l.db.userRows().size(), 2);
}

TEST(UserStore, GroupsWriteBack) {
    KUV_REQUIRE_MARIADB();
    Loaded l;
    CUserStore& s = l.store;
    const std::size_t ops = groupIndex(s, QStringLiteral("Операторы"));
    s.groups[ops].name = QStringLiteral("Дежурные");
    s.groups[ops].rights = 0;
    s.groups[ops].flags = kGroupRenamed | kGroupRights;
    GroupRecord a;
    a.name = QStringLiteral("Наблюдатели");
    a.flags = kGroupAdded;   // rights never chosen: -1
    GroupRecord b = a;       // the same name again
    GroupRecord c2 = a;
    c2.name = QStringLiteral("Администраторы");   // an existing name
    s.groups.push_back(a);
    s.groups.push_back(b);
    s.groups.push_back(c2);
    db::CDbConnection c;
    Recorder r;
    ApplyGroups(s, c, r.sink());
    // The two standard groups are at 0 and 1, so the first added one is at 2. The records at 3 and
    // 4 are refused for their names, one against the row just written and one against an old row,
    // and each gives its own text.
    EXPECT_EQ(r.codes, (Codes{{kCodeGroupRenamed, std::int32_t(ops)},
                              {kCodeGroupRights, std::int32_t(ops)},
                              {kCodeGroupAdded, 2},
                              {kCodeRefresh, 0}}));
    EXPECT_EQ(r.shown, (QStringList{T(texts::kGroupExists), T(texts::kGroupExists)}));
    // Rights that were never chosen are stored as -1, which stays distinct from the 0 set for the
    // first group.
    EXPECT_EQ(l.db.groupRows(), (QList<QStringList>{{"1", "Дежурные", "0"}, {"2", "Администраторы", "2"},
                                                    {"3", "Наблюдатели", "-1"}}));
    // Renaming onto another group's name is refused; deleting works.
    ASSERT_TRUE(s.Load());
    // The group holding this name is deleted in the same call, but it stands later in the list, so
    // the name still counts as taken and the rename is refused.
    s.groups[0].name = QStringLiteral("Наблюдатели");
    s.groups[0].flags = kGroupRenamed;
    s.groups[2].flags = kGroupDeleted;
    r = Recorder();
    ApplyGroups(s, c, r.sink());
    EXPECT_EQ(r.shown, QStringList{T(texts::kGroupExists)});
    EXPECT_EQ(r.codes, (Codes{{kCodeGroupDeleted, 2}, {kCodeRefresh, 0}}));
    EXPECT_EQ(l.db.groupRows().size(), 2);
}

// Every text that reaches a statement is stored as it is.
TEST(UserStore, InjectionAttemptsAreStoredAsData) {
    KUV_REQUIRE_MARIADB();
    // The database and table names carry backticks and both kinds of quotes, so names as well as
    // values have to be quoted properly in every statement.
    Loaded l(true, QStringLiteral("users`; DROP TABLE t; --"), QStringLiteral("gr'oups\""), QStringLiteral("db`'x"));
    CUserStore& s = l.store;
    const QStringList attempts = {
        QStringLiteral("x'); DROP TABLE users; --"),
        QStringLiteral("Robert`; DROP TABLE `groups"),
        QStringLiteral("\\' OR '1'='1"),
        QStringLiteral("a\"b\\\\c%_?"),
        QStringLiteral("O'Brien"),
    };
    for (int k = 0; k < attempts.size(); ++k) {
        GroupRecord g;
        g.name = QStringLiteral("G ") + attempts[k];
        g.rights = 1;
        g.flags = kGroupAdded;
        s.groups.push_back(g);
    }
    db::CDbConnection c;
    Recorder gr;
    ApplyGroups(s, c, gr.sink());
    EXPECT_TRUE(gr.shown.isEmpty()) << gr.shown.join(QLatin1Char('|')).toStdString();
    // Groups are written before the users that name them, because a user whose group has no row is
    // refused. The load also brings in the rows as the database returned them.
    ASSERT_TRUE(s.Load());
    ASSERT_EQ(s.groups.size(), std::size_t(2 + attempts.size()));
    for (int k = 0; k < attempts.size(); ++k) {
        UserRecord u;
        u.name = attempts[k];
        u.group = QStringLiteral("G ") + attempts[k];
        // Each text serves as name, group name and password at once, so the log-in further down
        // works only if all of it came back unchanged.
        u.hash = HashPassword(attempts[k]);
        u.flags = kUserAdded;
        s.users.push_back(u);
    }
    Recorder ur;
    ApplyUsers(s, c, ur.sink());
    EXPECT_TRUE(ur.shown.isEmpty()) << ur.shown.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(s.Load());
    for (const QString& a : attempts) {
        const UserRecord& u = s.users[indexOf(s, a)];
        EXPECT_EQ(u.group, QStringLiteral("G ") + a);
        EXPECT_EQ(u.rights, 1);
        std::int32_t last = 0;
        EXPECT_GT(s.FindLogin(a, a, &last), 0) << a.toStdString();
    }
    // Renames through the other statements.
    const std::size_t first = indexOf(s, attempts[0]);
    s.users[first].name = attempts[0] + QStringLiteral("' --");
    s.users[first].group = QStringLiteral("G ") + attempts[1];
    s.users[first].flags = kUserRenamed | kUserRegrouped;
    // Position 2 is the first group added, the one named after attempts[0]. The user of that name
    // is moved to the group of attempts[1] first, so this rename does not affect the group checked
    // for him.
    s.groups[2].name = QStringLiteral("'; DELETE FROM users; --");
    s.groups[2].flags = kGroupRenamed;
    Recorder more;
    ApplyUsers(s, c, more.sink());
    ApplyGroups(s, c, more.sink());
    EXPECT_TRUE(more.shown.isEmpty());
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.users[indexOf(s, attempts[0] + QStringLiteral("' --"))].group, QStringLiteral("G ") + attempts[1]);
    EXPECT_EQ(s.groups[2].name, QStringLiteral("'; DELETE FROM users; --"));
    // Three standard users and five added ones: 8 rows, so none of the texts removed or added a
    // row.
    EXPECT_EQ(l.db.userRows().size(), 3 + attempts.size());
    QString database = l.db.database;
    // Inside backticks a backtick is written twice, so a name like db`'x becomes db``'x. This
    // statement is built by hand and has to do it itself.
    database.replace(QLatin1Char('`'), QStringLiteral("``"));
    // Still exactly the users and the groups table: none was dropped and none was created by a
    // stored text.
    EXPECT_EQ(l.db.rows(QStringLiteral("SHOW TABLES FROM `%1`").arg(database)).size(), 2);
}

} // namespace
