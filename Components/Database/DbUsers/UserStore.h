#pragma once
// The operators of the login point: the users and groups tables, their records
// in memory, the stored password form and the rights values, and the write-back
// of what the administration dialogs changed. One store per module: every login
// point of the process shares its settings, its lists and the logged-in user.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kuv::db {
class CDbConnection;
}

namespace kuv::dbusers {

// WM_KUV_LOGIN_EVENT codes (wParam); lParam indexes the users list for codes up
// to 128 and the groups list from 256 on.
enum LoginCode : std::uint32_t {
    kCodeFailedLogin = 0,
    kCodeLogin = 1,
    kCodeLogout = 2,
    kCodeRefresh = 4,
    kCodeUserAdded = 8,
    kCodeUserRenamed = 16,
    kCodeUserRegrouped = 32,
    kCodeUserPassword = 64,
    kCodeUserDeleted = 128,
    kCodeGroupAdded = 256,
    kCodeGroupRenamed = 512,
    kCodeGroupRights = 1024,
    kCodeGroupDeleted = 2048,
};

// Pending changes of a user record.
enum UserFlag : std::uint32_t {
    kUserAdded = 0x08,
    kUserRenamed = 0x10,
    kUserRegrouped = 0x20,
    kUserPassword = 0x40,
    kUserDeleted = 0x80,
};

// Pending changes of a group record.
enum GroupFlag : std::uint32_t {
    kGroupAdded = 0x100,
    kGroupRenamed = 0x200,
    kGroupRights = 0x400,
    kGroupDeleted = 0x800,
};

// Rights values.
enum Rights : std::int32_t { kRightsNone = 0, kRightsAcknowledge = 1, kRightsAdministration = 2 };

struct UserRecord {
    std::int32_t id = -1;      // `#`; 0 the pseudo-user; -1 added and not written yet
    std::int32_t row = -1;     // row in the open administration list
    QString name;
    QString group;             // the group's name; empty without a group
    QString hash;              // `Пароль` as stored, or the hash of a new password
    std::int32_t rights = 0;
    std::uint32_t flags = 0;
};

struct GroupRecord {
    std::int32_t id = -1;      // -1 added and not written yet
    QString name;
    std::int32_t rights = -1;  // -1 for a new group until a value is chosen
    std::uint32_t flags = 0;
};

// Rights value -> display name, ascending.
const std::map<std::int32_t, QString>& RightsNames();
// The name of a rights value; empty for one without a name.
QString RightsName(std::int32_t rights);

// The fixed salt appended to every password before hashing.
extern const char16_t kPasswordSalt[];

// MD5 over the UTF-16LE code units of password + salt, as 32 lower-case
// hexadecimal digits.
QString HashPassword(const QString& password);
// Two hashes compared as texts (case-sensitive) in a time that does not depend
// on where they differ.
bool HashesEqual(const QString& a, const QString& b);
// At least 8 code units and three of the four kinds: upper-case letter,
// lower-case letter, decimal digit, punctuation (symbols count as punctuation,
// as C's ispunct has them in ASCII).
bool IsComplexPassword(const QString& password);
// A hash the write-back refuses: empty or the hash of the empty password.
bool IsRefusedHash(const QString& hash);

// The name columns of the two tables.
QString UsersNameColumn();
QString GroupsNameColumn();

// Limits of one load.
inline constexpr int kMaxRows = 1000;

class CUserStore {
public:
    CUserStore();

    // Connection settings (the login point's dispatch properties).
    QString server;
    QString dsn;
    QString database;
    QString user;
    QString password;           // the database password, kept in the clear only here
    QString usersTable;
    QString groupsTable;
    std::int32_t serverType = 0;
    bool complexPasswords = true;

    // Index 0 is always the pseudo-user.
    std::vector<UserRecord> users;
    std::vector<GroupRecord> groups;
    // Index into users of the logged-in user; 0 nobody; -1 before the first run.
    std::int32_t currentUser = -1;

    // The unregistered pseudo-user.
    static UserRecord PseudoUser();

    // Reloads both lists from the database. The logged-in user is found again
    // by id (the pseudo-user when gone). False without the settings,
    // without a connection, or when the users table cannot be read; the lists
    // then stay as they were. A connection that fails, and the next one that
    // opens again, give one line each in the message pane, named by who.
    bool Load(const QString& who = {});
    // The connection of the settings (the store's own, or a dialog's).
    // who: the component as the message pane names it.
    bool Connect(db::CDbConnection& connection, const QString& who = {}) const;

    // The reason of the last failed Load (never holds a password).
    QString lastError() const { return m_lastError; }

    // The first user whose name equals name (case-sensitive) and whose hash is
    // that of the password: its index; -1 when none, with *lastNameMatch the
    // index of the last user of that name (0 when none).
    std::int32_t FindLogin(const QString& name, const QString& password, std::int32_t* lastNameMatch) const;

    // Whether another record (another index) holds the name: one that is
    // written (an addition counts once it is written, so of two new records of
    // one name the second is refused); records marked deleted do not.
    bool IsUserNameTaken(std::size_t index, const QString& name) const;
    bool IsGroupNameTaken(std::size_t index, const QString& name) const;

    // The current user's record, or the pseudo-user's when the index is outside.
    const UserRecord& current() const;

private:
    QString m_lastError;
};

// The store of this module.
CUserStore& Store();

// What the write-backs report: codes for the login point (code, index) and
// texts for the operator (the receiver translates the text; the detail, a
// group name or the database's reason, is shown after it as it is).
struct ApplySink {
    std::function<void(std::uint32_t code, std::int32_t index)> post;
    std::function<void(const QString& text, const QString& detail)> show;
    QString who;   // names the component in the message pane's lines
};

struct ApplyResult {
    bool connected = false;      // the connection opened
    bool failed = false;         // a statement failed (reported) and the rest was not written
    bool loggedOut = false;      // the logged-in user was deleted: the dialog closes
    int statements = 0;          // statements that succeeded
};

// The users write-back ("Применить" of the administration dialog) on the
// connection given (opened here with the store's settings, closed at the end).
// A code is posted only once its statement succeeded; refresh (4) is posted
// last in every case.
ApplyResult ApplyUsers(CUserStore& store, db::CDbConnection& connection, const ApplySink& sink);
// The groups write-back ("Применить" of the group dialog).
ApplyResult ApplyGroups(CUserStore& store, db::CDbConnection& connection, const ApplySink& sink);

// Texts of the write-backs and the login window (untranslated).
namespace texts {
extern const char16_t kNoConnection[];      // "Нет подключения к БД пользователей"
extern const char16_t kWrongPassword[];     // "Введен неверный пароль"
extern const char16_t kUserExists[];        // "Пользователь с таким именем уже существует"
extern const char16_t kWeakPassword[];      // "Недостаточно сложный пароль!!!"
extern const char16_t kGroupExists[];       // "Такая группа уже существует"
extern const char16_t kNoRights[];          // the logged-in user may not make the change
extern const char16_t kNoGroup[];           // the chosen group is not in the groups table
extern const char16_t kWriteFailed[];       // a statement failed
extern const char16_t kBadTable[];          // a table or database name that cannot be used
} // namespace texts

} // namespace kuv::dbusers
