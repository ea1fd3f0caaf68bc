#include "UserStore.h"

#include <DbConnection.h>
#include <Md5.h>

#include <QVariant>

#include <algorithm>

namespace kuv::dbusers {

const char16_t kPasswordSalt[] = u"kelpTrainFogLampRiver";

namespace texts {
const char16_t kNoConnection[] = u"Нет подключения к БД пользователей";
const char16_t kWrongPassword[] = u"Введен неверный пароль";
const char16_t kUserExists[] = u"Пользователь с таким именем уже существует";
const char16_t kWeakPassword[] = u"Недостаточно сложный пароль!!!";
const char16_t kGroupExists[] = u"Такая группа уже существует";
const char16_t kNoRights[] = u"Недостаточно прав для этого изменения";
const char16_t kNoGroup[] = u"Группа не найдена";
const char16_t kWriteFailed[] = u"Не удалось записать изменения в БД";
const char16_t kBadTable[] = u"Недопустимое имя таблицы или базы данных";
} // namespace texts

namespace {

QString text(const char16_t* t) { return QString::fromUtf16(t); }

} // namespace

QString UsersNameColumn() { return QStringLiteral("Имя"); }
QString GroupsNameColumn() { return QStringLiteral("Группа"); }

const std::map<std::int32_t, QString>& RightsNames() {
    static const std::map<std::int32_t, QString> names = {
        {kRightsNone, QStringLiteral("Нет")},
        {kRightsAcknowledge, QStringLiteral("Квитирование")},
        {kRightsAdministration, QStringLiteral("Администрирование")},
    };
    return names;
}

QString RightsName(std::int32_t rights) {
    const auto& names = RightsNames();
    const auto it = names.find(rights);
    return it == names.end() ? QString() : it->second;
}

// ---- passwords ---------------------------------------------------------------------------------------

QString HashPassword(const QString& password) {
    const QString salted = password + text(kPasswordSalt);
    QByteArray bytes;
    bytes.reserve(salted.size() * 2);
    for (const QChar c : salted) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return md5Text(Md5::of(bytes));
}

bool HashesEqual(const QString& a, const QString& b) {
    // Every unit of the longer text is looked at, whatever differs first.
    const qsizetype n = std::max(a.size(), b.size());
    char16_t diff = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = i < a.size() ? a[i].unicode() : 0;
        const char16_t y = i < b.size() ? b[i].unicode() : 0;
        diff = char16_t(diff | (x ^ y));
    }
    return diff == 0;
}

bool IsComplexPassword(const QString& password) {
    if (password.size() < 8) return false;
    bool upper = false, lower = false, digit = false, punct = false;
    for (qsizetype i = 0; i < password.size(); ++i) {
        char32_t c = password[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < password.size() && password[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(password[i].unicode(), password[i + 1].unicode());
            ++i;
        }
        if (QChar::isUpper(c)) upper = true;
        else if (QChar::isLower(c)) lower = true;
        else if (QChar::isDigit(c)) digit = true;
        else if (QChar::isPunct(c) || QChar::isSymbol(c)) punct = true;
    }
    return int(upper) + int(lower) + int(digit) + int(punct) >= 3;
}

bool IsRefusedHash(const QString& hash) {
    static const QString empty = HashPassword(QString());
    return hash.isEmpty() || HashesEqual(hash, empty);
}

// ---- the store -----------------------------------------------------------------------------------------

CUserStore::CUserStore() { users.push_back(PseudoUser()); }

UserRecord CUserStore::PseudoUser() {
    UserRecord u;
    u.id = 0;
    u.name = QStringLiteral("Незарегистрированный");
    u.group = QStringLiteral("Не задана");
    u.rights = 0;
    return u;
}

CUserStore& Store() {
    static CUserStore store;
    return store;
}

const UserRecord& CUserStore::current() const {
    if (currentUser >= 0 && std::size_t(currentUser) < users.size()) return users[std::size_t(currentUser)];
    return users.front();
}

bool CUserStore::Connect(db::CDbConnection& connection, const QString& who) const {
    if (!who.isEmpty()) connection.SetReportName(QStringLiteral("KuvDataBaseLogin"), who);
    return connection.Connect(server, dsn, database, user, password, serverType);
}

namespace {

// The users database as the message pane tells it, one for every login point of the module.
db::DbLinkReport& storeLink() {
    static db::DbLinkReport link(QStringLiteral("KuvDataBaseLogin"));
    return link;
}

} // namespace

bool CUserStore::Load(const QString& who) {
    m_lastError.clear();
    if (server.isEmpty() || dsn.isEmpty() || database.isEmpty() || user.isEmpty() || password.isEmpty() ||
        usersTable.isEmpty()) {
        m_lastError = QStringLiteral("the connection settings are incomplete");
        storeLink().down(who, database, QStringLiteral("не заданы параметры подключения"));
        return false;
    }
    db::CDbConnection c;
    if (!Connect(c, who) || !c.IsConnected()) {
        m_lastError = c.LastError();
        storeLink().down(who, database, c.LastReason());
        return false;
    }
    storeLink().up(who);
    const QString ut = c.QuoteIdentifier(usersTable);
    const QString gt = groupsTable.isEmpty() ? QString() : c.QuoteIdentifier(groupsTable);
    if (ut.isEmpty() || (!groupsTable.isEmpty() && gt.isEmpty())) {
        m_lastError = QStringLiteral("a table name cannot be used");
        c.Close();
        return false;
    }
    const QString limit = QStringLiteral(" LIMIT %1").arg(kMaxRows);
    const QString usersSql =
        gt.isEmpty()
            ? QStringLiteral("SELECT ur.`#`, ur.`Имя`, NULL, ur.`Пароль`, NULL FROM %1 ur ORDER BY ur.`#`").arg(ut) + limit
            : QStringLiteral("SELECT ur.`#`, ur.`Имя`, g.`Группа`, ur.`Пароль`, g.`Права` FROM %1 ur "
                             "LEFT JOIN %2 g ON ur.`Группа` = g.`#` ORDER BY ur.`#`")
                      .arg(ut, gt) + limit;
    QStringList columns;
    QList<QStringList> rows;
    if (!c.QueryTexts(usersSql, {}, &columns, &rows, kMaxRows) || columns.size() < 5) {
        m_lastError = c.LastError();
        c.Close();
        return false;
    }
    std::vector<GroupRecord> newGroups;
    if (!gt.isEmpty()) {
        QStringList gcolumns;
        QList<QStringList> grows;
        if (c.QueryTexts(QStringLiteral("SELECT * FROM %1 ORDER BY `#`").arg(gt) + limit, {}, &gcolumns, &grows,
                         kMaxRows) &&
            gcolumns.size() >= 3) {
            for (const QStringList& r : grows) {
                GroupRecord g;
                g.id = r.value(0).toInt();
                g.name = r.value(1);
                g.rights = r.value(2).toInt();
                newGroups.push_back(std::move(g));
            }
        }
    }
    c.Close();

    const UserRecord before = current();
    const std::int32_t beforeIndex = currentUser;
    std::vector<UserRecord> newUsers;
    newUsers.push_back(PseudoUser());
    for (const QStringList& r : rows) {
        UserRecord u;
        u.id = r.value(0).toInt();
        u.name = r.value(1);
        u.group = r.value(2);
        u.hash = r.value(3);
        u.rights = r.value(4).toInt();
        newUsers.push_back(std::move(u));
    }
    users = std::move(newUsers);
    groups = std::move(newGroups);
    // The logged-in user by its id, not by its position (a rename keeps it).
    if (beforeIndex > 0) {
        currentUser = 0;
        for (std::size_t i = 1; i < users.size(); ++i)
            if (users[i].id == before.id) {
                currentUser = std::int32_t(i);
                break;
            }
    }
    return true;
}

std::int32_t CUserStore::FindLogin(const QString& name, const QString& pw, std::int32_t* lastNameMatch) const {
    const QString hash = HashPassword(pw);
    std::int32_t last = 0;
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (users[i].name != name) continue;
        last = std::int32_t(i);
        if (!users[i].hash.isEmpty() && HashesEqual(users[i].hash, hash)) {
            if (lastNameMatch) *lastNameMatch = last;
            return std::int32_t(i);
        }
    }
    if (lastNameMatch) *lastNameMatch = last;
    return -1;
}

bool CUserStore::IsUserNameTaken(std::size_t index, const QString& name) const {
    for (std::size_t j = 0; j < users.size(); ++j)
        if (j != index && !(users[j].flags & (kUserDeleted | kUserAdded)) && users[j].name == name) return true;
    return false;
}

bool CUserStore::IsGroupNameTaken(std::size_t index, const QString& name) const {
    for (std::size_t j = 0; j < groups.size(); ++j)
        if (j != index && !(groups[j].flags & (kGroupDeleted | kGroupAdded)) && groups[j].name == name) return true;
    return false;
}

// ---- write-back ------------------------------------------------------------------------------------------

namespace {

struct Tables {
    QString users, groups;   // `database`.`table`, empty when refused
};

Tables qualifiedTables(const CUserStore& store) {
    Tables t;
    t.users = db::quoteQualifiedIdentifier({store.database, store.usersTable});
    if (!store.groupsTable.isEmpty()) t.groups = db::quoteQualifiedIdentifier({store.database, store.groupsTable});
    return t;
}

// The rights of the logged-in user as the database holds them now (-1 when unknown).
std::int32_t currentRights(const CUserStore& store, db::CDbConnection& c, const Tables& t) {
    const UserRecord& me = store.current();
    if (store.currentUser <= 0 || me.id <= 0 || t.groups.isEmpty()) return -1;
    bool ok = false;
    const QVariant v = c.QueryValue(QStringLiteral("SELECT g.`Права` FROM %1 u JOIN %2 g ON u.`Группа` = g.`#` "
                                                   "WHERE u.`#` = ? AND BINARY u.`Имя` = ?")
                                        .arg(t.users, t.groups),
                                    {me.id, me.name}, &ok);
    return ok && !v.isNull() ? v.toInt() : -1;
}

// The largest `#` of a table plus 1 (1 for an empty table); 0 when it cannot be read.
std::int32_t nextId(db::CDbConnection& c, const QString& table) {
    bool ok = false;
    const QVariant v = c.QueryValue(QStringLiteral("SELECT `#` FROM %1 ORDER BY `#` DESC LIMIT 1").arg(table), {}, &ok);
    if (!c.LastError().isEmpty()) return 0;
    return ok && !v.isNull() ? v.toInt() + 1 : 1;
}

// Whether another row of the table (another `#`) has the name, compared case-sensitively.
bool nameInTable(db::CDbConnection& c, const QString& table, const QString& column, const QString& name,
                 std::int32_t exceptId) {
    bool ok = false;
    const QVariant v = c.QueryValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BINARY `%2` = ? AND `#` <> ?")
                                        .arg(table, column),
                                    {name, exceptId}, &ok);
    return ok && v.toLongLong() > 0;
}

// The `#` of the group of that name; -1 when there is none.
std::int32_t groupId(db::CDbConnection& c, const Tables& t, const QString& name) {
    if (t.groups.isEmpty() || name.isEmpty()) return -1;
    bool ok = false;
    const QVariant v =
        c.QueryValue(QStringLiteral("SELECT `#` FROM %1 WHERE `Группа` = ? ORDER BY `#` LIMIT 1").arg(t.groups), {name},
                     &ok);
    return ok && !v.isNull() ? v.toInt() : -1;
}

// One write-back: what it shows and posts, its result, and its end (the
// connection closed, the lists refreshed).
class ApplyRun {
public:
    ApplyRun(db::CDbConnection& c, const ApplySink& sink) : m_c(c), m_sink(sink) {}

    void show(const char16_t* t, const QString& detail = {}) const {
        if (m_sink.show) m_sink.show(text(t), detail);
    }
    void post(std::uint32_t code, std::int32_t index) const {
        if (m_sink.post) m_sink.post(code, index);
    }
    // Connects with the store's settings and names its tables; false (shown)
    // when there is no connection or a table name cannot be used.
    bool open(const CUserStore& store, bool groupsNeeded, Tables* t) {
        if (!store.Connect(m_c, m_sink.who) || !m_c.IsConnected()) {
            storeLink().down(m_sink.who, store.database, m_c.LastReason());
            show(texts::kNoConnection);
            return false;
        }
        storeLink().up(m_sink.who);
        result.connected = true;
        *t = qualifiedTables(store);
        const bool groupsNamed = groupsNeeded || !store.groupsTable.isEmpty();
        if (t->users.isEmpty() || (groupsNamed && t->groups.isEmpty())) {
            show(texts::kBadTable);
            return false;
        }
        return true;
    }
    // A statement of the write-back, counted when it succeeds; a failure is
    // shown and ends the step (false).
    bool execute(const QString& sql, const QVariantList& params) {
        if (!m_c.Execute(sql, params)) return failed();
        ++result.statements;
        return true;
    }
    bool failed() {
        show(texts::kWriteFailed, m_c.LastError());
        result.failed = true;
        return false;
    }
    ApplyResult finish() {
        m_c.Close();
        post(kCodeRefresh, 0);
        return result;
    }

    ApplyResult result;

private:
    db::CDbConnection& m_c;
    const ApplySink& m_sink;
};

} // namespace

ApplyResult ApplyUsers(CUserStore& store, db::CDbConnection& c, const ApplySink& sink) {
    ApplyRun run(c, sink);
    Tables t;
    if (!run.open(store, false, &t)) return run.finish();
    // Who may do what is decided by the database now, not by the list read earlier.
    const bool admin = currentRights(store, c, t) == kRightsAdministration;
    const std::size_t me = std::size_t(std::max(store.currentUser, 0));
    bool refusedForRights = false;

    for (std::size_t i = 1; i < store.users.size(); ++i) {
        UserRecord& u = store.users[i];
        if (u.id == 0 || u.flags == 0) continue;
        std::uint32_t flags = u.flags;
        if (!admin) {
            const std::uint32_t allowed = (i == me && u.id > 0) ? std::uint32_t(kUserPassword) : 0u;
            if (flags & ~allowed) refusedForRights = true;
            flags &= allowed;
            if (!flags) continue;
        }
        const auto index = std::int32_t(i);
        if (flags & kUserDeleted) {
            if (flags & kUserAdded) continue;
            if (!run.execute(QStringLiteral("DELETE FROM %1 WHERE `#` = ?").arg(t.users), {u.id})) break;
            u.flags = 0;
            run.post(kCodeUserDeleted, index);
            if (i == me) {
                run.post(kCodeLogout, index);
                run.result.loggedOut = true;
            }
            continue;
        }
        if (flags & kUserAdded) {
            if (u.name.isEmpty() || u.group.isEmpty()) continue;
            if (store.IsUserNameTaken(i, u.name) || nameInTable(c, t.users, UsersNameColumn(), u.name, -1)) {
                run.show(texts::kUserExists);
                continue;
            }
            if (IsRefusedHash(u.hash)) {
                run.show(texts::kWeakPassword);
                continue;
            }
            const std::int32_t gid = groupId(c, t, u.group);
            if (gid < 0) {
                run.show(texts::kNoGroup, u.group);
                continue;
            }
            const std::int32_t id = nextId(c, t.users);
            if (id <= 0) {
                run.failed();
                break;
            }
            if (!run.execute(QStringLiteral("INSERT INTO %1 (`#`, `Имя`, `Группа`, `Пароль`) VALUES (?, ?, ?, ?)").arg(t.users),
                             {id, u.name, gid, u.hash}))
                break;
            u.id = id;
            u.flags = 0;
            run.post(kCodeUserAdded, index);
            continue;
        }
        // Changes of a written user: one statement, the groups table joined only for a new group.
        QStringList sets;
        QVariantList values;
        std::vector<std::uint32_t> codes;
        bool skip = false;
        if (flags & kUserRenamed) {
            if (u.name.isEmpty()) {
                skip = true;
            } else if (store.IsUserNameTaken(i, u.name) || nameInTable(c, t.users, UsersNameColumn(), u.name, u.id)) {
                run.show(texts::kUserExists);
                skip = true;
            } else {
                sets << QStringLiteral("u.`Имя` = ?");
                values << u.name;
                codes.push_back(kCodeUserRenamed);
            }
        }
        const bool regroup = !skip && (flags & kUserRegrouped);
        if (regroup) {
            if (groupId(c, t, u.group) < 0) {
                run.show(texts::kNoGroup, u.group);
                skip = true;
            } else {
                codes.push_back(kCodeUserRegrouped);
            }
        }
        if (!skip && (flags & kUserPassword)) {
            if (IsRefusedHash(u.hash)) {
                run.show(texts::kWeakPassword);
                skip = true;
            } else {
                sets << QStringLiteral("u.`Пароль` = ?");
                values << u.hash;
                codes.push_back(kCodeUserPassword);
            }
        }
        if (skip || codes.empty()) continue;
        QString sql;
        QVariantList params;
        if (regroup) {
            sets.prepend(QStringLiteral("u.`Группа` = g.`#`"));
            sql = QStringLiteral("UPDATE %1 u JOIN %2 g ON g.`Группа` = ? SET %3 WHERE u.`#` = ?")
                      .arg(t.users, t.groups, sets.join(QStringLiteral(", ")));
            params << u.group;
        } else {
            sql = QStringLiteral("UPDATE %1 u SET %2 WHERE u.`#` = ?").arg(t.users, sets.join(QStringLiteral(", ")));
        }
        params << values << u.id;
        if (!run.execute(sql, params)) break;
        u.flags &= ~flags;
        for (std::uint32_t code : codes) run.post(code, index);
    }
    if (refusedForRights) run.show(texts::kNoRights);
    return run.finish();
}

ApplyResult ApplyGroups(CUserStore& store, db::CDbConnection& c, const ApplySink& sink) {
    ApplyRun run(c, sink);
    Tables t;
    if (!run.open(store, true, &t)) return run.finish();
    if (currentRights(store, c, t) != kRightsAdministration) {
        if (std::any_of(store.groups.begin(), store.groups.end(), [](const GroupRecord& g) { return g.flags != 0; }))
            run.show(texts::kNoRights);
        return run.finish();
    }
    for (std::size_t i = 0; i < store.groups.size(); ++i) {
        GroupRecord& g = store.groups[i];
        const std::uint32_t flags = g.flags;
        if (!flags) continue;
        const auto index = std::int32_t(i);
        if (flags & kGroupDeleted) {
            if (flags & kGroupAdded) continue;
            if (!run.execute(QStringLiteral("DELETE FROM %1 WHERE `#` = ?").arg(t.groups), {g.id})) break;
            g.flags = 0;
            run.post(kCodeGroupDeleted, index);
            continue;
        }
        if (flags & kGroupAdded) {
            if (g.name.isEmpty()) continue;
            if (store.IsGroupNameTaken(i, g.name) || nameInTable(c, t.groups, GroupsNameColumn(), g.name, -1)) {
                run.show(texts::kGroupExists);
                continue;
            }
            const std::int32_t id = nextId(c, t.groups);
            if (id <= 0) {
                run.failed();
                break;
            }
            if (!run.execute(QStringLiteral("INSERT INTO %1 (`#`, `Группа`, `Права`) VALUES (?, ?, ?)").arg(t.groups),
                             {id, g.name, g.rights}))
                break;
            g.id = id;
            g.flags = 0;
            run.post(kCodeGroupAdded, index);
            continue;
        }
        QStringList sets;
        QVariantList params;
        std::vector<std::uint32_t> codes;
        if (flags & kGroupRenamed) {
            if (g.name.isEmpty()) continue;
            if (store.IsGroupNameTaken(i, g.name) || nameInTable(c, t.groups, GroupsNameColumn(), g.name, g.id)) {
                run.show(texts::kGroupExists);
                continue;
            }
            sets << QStringLiteral("`Группа` = ?");
            params << g.name;
            codes.push_back(kCodeGroupRenamed);
        }
        if (flags & kGroupRights) {
            sets << QStringLiteral("`Права` = ?");
            params << g.rights;
            codes.push_back(kCodeGroupRights);
        }
        if (codes.empty()) continue;
        params << g.id;
        if (!run.execute(QStringLiteral("UPDATE %1 SET %2 WHERE `#` = ?").arg(t.groups, sets.join(QStringLiteral(", "))),
                         params))
            break;
        g.flags = 0;
        for (std::uint32_t code : codes) run.post(code, index);
    }
    return run.finish();
}

} // namespace kuv::dbusers
