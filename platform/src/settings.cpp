/*
 * Keeps typed values in a tree of keys, held in memory and stored as one JSON file. Reads take the
 * mutex and look in the memory tree alone, so what another process writes shows up after reload()
 * or after the next change made here. Changes go through Impl::modify, which takes the mutex, then
 * a lock file, reads the file again, applies the change and saves the whole tree. Keys and names
 * are matched without regard to case but keep the spelling they were first given.
 */
#include <kuv/savefile.h>
#include <kuv/settings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QtEndian>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace kuv {

namespace {

// The kind says which field counts: text for String, number for Dword and Qword, bytes for Binary.
// The name here keeps its spelling, while the map that holds the value uses the folded form.
struct Value {
    QString name;
    SettingKind kind = SettingKind::None;
    QString text;
    std::uint64_t number = 0;
    QByteArray bytes;
};

// A key with its values and the subkeys it owns; erasing one from the map frees everything below
// it. The root has an empty name.
struct Node {
    QString name;
    std::map<QString, Value> values;                   // by folded name
    std::map<QString, std::unique_ptr<Node>> keys;     // by folded name
};

QString fold(const QString& s) { return s.toCaseFolded(); }

// Empty parts are skipped, so leading, doubled and trailing backslashes do not matter, and an
// empty key gives no parts, which means the root.
QStringList splitKey(const QString& key) { return key.split(u'\\', Qt::SkipEmptyParts); }

// Walks down without creating anything; null as soon as one part is missing. The template lets
// const and non-const callers share the walk.
template <class N>   // Node or const Node
N* findNode(N& root, const QString& key) {
    N* n = &root;
    for (const QString& part : splitKey(key)) {
        auto it = n->keys.find(fold(part));
        if (it == n->keys.end()) return nullptr;
        n = it->second.get();
    }
    return n;
}

// Like findNode, but creates the missing parts. A key that exists keeps its old spelling even if
// asked for in another case.
Node* makeNode(Node& root, const QString& key) {
    Node* n = &root;
    for (const QString& part : splitKey(key)) {
        auto& slot = n->keys[fold(part)];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = part;
        }
        n = slot.get();
    }
    return n;
}

// The pointer leads into the tree, so it may be used only while the mutex is held.
const Value* findValue(const Node& root, const QString& key, const QString& name) {
    const Node* n = findNode(root, key);
    if (!n) return nullptr;
    auto it = n->values.find(fold(name));
    return it == n->values.end() ? nullptr : &it->second;
}

// ---- file format ---------------------------------------------------------------------
// {"format": "kuvview-settings", "version": 1, "root": NODE}
// NODE:  {"keys": {name: NODE...}, "values": {name: {"type": "REG_SZ", "data": ...}...}}
// REG_SZ data is text, REG_DWORD a number, REG_QWORD decimal text (exact in JSON),
// REG_BINARY hex text.

constexpr char kFormat[] = "kuvview-settings";

const char* typeName(SettingKind k) {
    switch (k) {
    case SettingKind::String: return "REG_SZ";
    case SettingKind::Dword: return "REG_DWORD";
    case SettingKind::Qword: return "REG_QWORD";
    case SettingKind::Binary: return "REG_BINARY";
    case SettingKind::None: break;
    }
    return "";
}

// Writes names in their kept spelling, not the folded one. A subkey without content is still
// written as an empty object, so that it exists after the next read.
QJsonObject nodeToJson(const Node& n) {
    QJsonObject values, keys;
    for (const auto& [k, v] : n.values) {
        QJsonObject o;
        o[u"type"] = QString::fromLatin1(typeName(v.kind));
        switch (v.kind) {
        case SettingKind::String: o[u"data"] = v.text; break;
        // A 32-bit number is exact as a JSON double.
        case SettingKind::Dword: o[u"data"] = qint64(v.number); break;
        // Above 2^53 a double loses digits: 9007199254740993 would come back as 9007199254740992.
        // Text keeps all 64 bits.
        case SettingKind::Qword: o[u"data"] = QString::number(v.number); break;
        case SettingKind::Binary: o[u"data"] = QString::fromLatin1(v.bytes.toHex()); break;
        case SettingKind::None: break;
        }
        values[v.name] = o;
    }
    for (const auto& [k, child] : n.keys) keys[child->name] = nodeToJson(*child);
    QJsonObject o;
    if (!keys.isEmpty()) o[u"keys"] = keys;
    if (!values.isEmpty()) o[u"values"] = values;
    return o;
}

// The message is set up front so that every failing return has it. It is therefore filled on
// success as well, and the result alone tells the outcome.
bool valueFromJson(const QString& name, const QJsonValue& jv, Value* v, QString* err) {
    *err = QStringLiteral("bad value \"%1\"").arg(name);
    if (!jv.isObject()) return false;
    QJsonObject o = jv.toObject();
    QString type = o.value(u"type").toString();
    QJsonValue data = o.value(u"data");
    v->name = name;
    if (type == u"REG_SZ" && data.isString()) {
        v->kind = SettingKind::String;
        v->text = data.toString();
    } else if (type == u"REG_DWORD" && data.isDouble()) {
        double d = data.toDouble();
        // Written as a negated test so that NaN fails too. The range is checked before the cast to
        // qint64, which then cannot overflow; 1.5 is refused because it does not survive the round
        // trip.
        if (!(d >= 0 && d <= 4294967295.0) || d != double(qint64(d))) return false;
        v->kind = SettingKind::Dword;
        v->number = std::uint64_t(d);
    } else if (type == u"REG_QWORD" && data.isString()) {
        bool ok = false;
        v->number = data.toString().toULongLong(&ok, 10);
        if (!ok) return false;
        v->kind = SettingKind::Qword;
    } else if (type == u"REG_BINARY" && data.isString()) {
        QByteArray hex = data.toString().toLatin1();
        if (hex.size() % 2) return false;
        // QByteArray::fromHex skips characters that are not hex digits, so damaged text would be
        // shortened silently; checking here refuses it.
        for (char c : hex)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v->kind = SettingKind::Binary;
        v->bytes = QByteArray::fromHex(hex);
    } else {
        return false;
    }
    return true;
}

// Strict on purpose of keeping data: save() rewrites the file from this tree, so a member skipped
// here would vanish at the next write. Any error below makes the whole read fail.
bool nodeFromJson(const QJsonValue& jv, Node* n, QString* err) {
    if (!jv.isObject()) {
        *err = QStringLiteral("key \"%1\" is not an object").arg(n->name);
        return false;
    }
    QJsonObject o = jv.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() != u"keys" && it.key() != u"values") {
            *err = QStringLiteral("unknown member \"%1\" in key \"%2\"").arg(it.key(), n->name);
            return false;
        }
        if (!it.value().isObject()) {
            *err = QStringLiteral("\"%1\" of key \"%2\" is not an object").arg(it.key(), n->name);
            return false;
        }
    }
    // A missing member gives an empty object, so both "keys" and "values" may be left out.
    const QJsonObject keys = o.value(u"keys").toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // splitKey could never produce such a name, so the key would be out of reach.
        if (it.key().isEmpty() || it.key().contains(u'\\')) {
            *err = QStringLiteral("bad key name \"%1\"").arg(it.key());
            return false;
        }
        auto child = std::make_unique<Node>();
        child->name = it.key();
        if (!nodeFromJson(it.value(), child.get(), err)) return false;
        // Two names that differ only in case share one slot, and the one visited later replaces
        // the other.
        n->keys[fold(it.key())] = std::move(child);
    }
    const QJsonObject values = o.value(u"values").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        Value v;
        if (!valueFromJson(it.key(), it.value(), &v, err)) return false;
        n->values[fold(it.key())] = std::move(v);
    }
    return true;
}

void warn(const QString& text) { qWarning("kuv settings: %s", qUtf8Printable(text)); }

} // namespace

// The mutex guards root and saveFailed. The path is set once in the constructor and then stays the
// same, so filePath() reads it without locking.
struct Settings::Impl {
    mutable std::mutex mutex;
    QString path;
    Node root;
    bool saveFailed = false;   // reported once until a save succeeds

    // Replaces the tree by the file's; a file that does not parse is moved aside.
    void read() {
        root = Node();
        QFile f(path);
        // A missing file is the normal first start and gives an empty tree without a warning.
        if (!f.exists()) return;
        if (!f.open(QIODevice::ReadOnly)) {
            warn(QStringLiteral("%1: cannot read: %2").arg(path, f.errorString()));
            return;
        }
        QByteArray bytes = f.readAll();
        f.close();
        QString err;
        QJsonParseError perr{};
        QJsonDocument doc = QJsonDocument::fromJson(bytes, &perr);
        // Filled apart from root, so a file that fails half way leaves no partial tree behind.
        Node parsed;
        if (perr.error != QJsonParseError::NoError) {
            err = perr.errorString();
        } else if (!doc.isObject() || doc.object().value(u"format").toString() != QLatin1String(kFormat)) {
            err = QStringLiteral("not a settings file");
        } else if (doc.object().value(u"version").toInt() != 1) {
            // A missing or non-numeric version reads as 0 and ends up here as well.
            err = QStringLiteral("unknown version");
        } else if (nodeFromJson(doc.object().value(u"root"), &parsed, &err)) {
            root = std::move(parsed);
            return;
        }
        // Looks for a free name: .broken, then .broken.2 and so on up to .broken.999.
        // QFile::rename does not overwrite, so if all are taken the file stays where it is.
        QString aside = path + QStringLiteral(".broken");
        for (int i = 2; QFile::exists(aside) && i < 1000; ++i)
            aside = path + QStringLiteral(".broken.%1").arg(i);
        if (QFile::rename(path, aside))
            warn(QStringLiteral("%1 is unreadable (%2); moved to %3, starting empty").arg(path, err, aside));
        else
            warn(QStringLiteral("%1 is unreadable (%2) and cannot be moved aside; starting empty").arg(path, err));
    }

    // Needs the mutex held by the caller. The warning comes on the first of a run of failures, and
    // a success arms it again.
    bool save() {
        QJsonObject doc;
        doc[u"format"] = QLatin1String(kFormat);
        doc[u"version"] = 1;
        doc[u"root"] = nodeToJson(root);
        QString why;
        const bool ok = SaveFileBytes(path, QJsonDocument(doc).toJson(QJsonDocument::Indented), &why);
        if (!ok && !saveFailed) warn(QStringLiteral("%1: cannot save: %2").arg(path, why));
        saveFailed = !ok;
        return ok;
    }

    // Read-modify-write under a lock file shared with other processes. change()
    // returns whether it changed anything; the result is {changed, saved}.
    template <class F>
    std::pair<bool, bool> modify(F&& change) {
        std::lock_guard lock(mutex);
        // The lock file lies in the same directory, so that has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QLockFile lf(path + QStringLiteral(".lock"));
        lf.setStaleLockTime(10000);
        // Waits up to ten seconds with the mutex held, so readers in this process wait too. The
        // lock file is released when lf goes out of scope.
        if (!lf.tryLock(10000)) {
            // Without the lock the file is not touched. The change applies to the tree in memory,
            // where it lasts until the next read() replaces the tree.
            bool changed = change();
            if (changed) {
                if (!saveFailed) warn(QStringLiteral("%1: locked by another process; change kept in memory only").arg(path));
                saveFailed = true;
            }
            return {changed, !changed};
        }
        // Brings in what other processes wrote since the last read; otherwise save() would put the
        // older values back over theirs.
        read();
        bool changed = change();
        // With nothing changed the file is not rewritten, and that counts as saved.
        return {changed, changed ? save() : true};
    }

    // Creates missing keys and replaces an old value together with its type. True means the change
    // reached the file.
    bool write(const QString& key, const QString& name, Value v) {
        return modify([&] {
            Node* n = makeNode(root, key);
            Value& slot = n->values[fold(name)];
            // A kind of None marks a slot just created by the lookup. An existing value keeps its
            // spelling: writing "com1" over "COM1" leaves the name "COM1".
            v.name = slot.kind == SettingKind::None ? name : slot.name;
            slot = std::move(v);
            return true;
        }).second;
    }
};

// Without XDG_CONFIG_HOME the path is .config/kuvview/settings.json in the home directory.
QString Settings::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kuvview/settings.json");
}

Settings::Settings() : d(new Impl) {
    d->path = defaultFilePath();
    d->read();
}

Settings& Settings::instance() {
    static Settings* s = new Settings;   // lives as long as the process
    return *s;
}

QString Settings::filePath() const { return d->path; }

void Settings::reload() {
    std::lock_guard lock(d->mutex);
    d->read();
}

// A value of another type is not converted; the caller gets def, as for a missing one.
QString Settings::readString(const QString& key, const QString& name, const QString& def) const {
    std::lock_guard lock(d->mutex);
    const Value* v = findValue(d->root, key, name);
    return v && v->kind == SettingKind::String ? v->text : def;
}

// Also accepts four binary bytes, low byte first: 01 02 00 00 reads as 513. A Qword is not
// narrowed but gives def.
std::uint32_t Settings::readDword(const QString& key, const QString& name, std::uint32_t def) const {
    std::lock_guard lock(d->mutex);
    const Value* v = findValue(d->root, key, name);
    if (!v) return def;
    if (v->kind == SettingKind::Dword) return std::uint32_t(v->number);
    if (v->kind == SettingKind::Binary && v->bytes.size() == 4) return qFromLittleEndian<quint32>(v->bytes.constData());
    return def;
}

// Same rules with eight bytes; a Dword is not widened and gives def.
std::uint64_t Settings::readQword(const QString& key, const QString& name, std::uint64_t def) const {
    std::lock_guard lock(d->mutex);
    const Value* v = findValue(d->root, key, name);
    if (!v) return def;
    if (v->kind == SettingKind::Qword) return v->number;
    if (v->kind == SettingKind::Binary && v->bytes.size() == 8) return qFromLittleEndian<quint64>(v->bytes.constData());
    return def;
}

// Returns any type as raw bytes, lowest byte first. A string becomes UTF-16 with a two-byte
// terminator, so "A" gives 41 00 00 00, and the Dword 1 gives 01 00 00 00.
QByteArray Settings::readBinary(const QString& key, const QString& name, const QByteArray& def) const {
    std::lock_guard lock(d->mutex);
    const Value* v = findValue(d->root, key, name);
    if (!v) return def;
    QByteArray out;
    switch (v->kind) {
    case SettingKind::Binary: return v->bytes;
    case SettingKind::String:
        for (QChar c : v->text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        out.append(2, '\0');
        return out;
    case SettingKind::Dword:
        out.resize(4);
        qToLittleEndian<quint32>(quint32(v->number), out.data());
        return out;
    case SettingKind::Qword:
        out.resize(8);
        qToLittleEndian<quint64>(v->number, out.data());
        return out;
    case SettingKind::None: break;
    }
    return def;
}

SettingKind Settings::kind(const QString& key, const QString& name) const {
    std::lock_guard lock(d->mutex);
    const Value* v = findValue(d->root, key, name);
    return v ? v->kind : SettingKind::None;
}

bool Settings::hasKey(const QString& key) const {
    std::lock_guard lock(d->mutex);
    return findNode(d->root, key) != nullptr;
}

// Names come in their kept spelling, sorted by the folded form. A missing key gives an empty list,
// the same as a key without subkeys; hasKey tells them apart.
QStringList Settings::subKeys(const QString& key) const {
    std::lock_guard lock(d->mutex);
    QStringList out;
    if (const Node* n = findNode(d->root, key))
        for (const auto& [k, child] : n->keys) out << child->name;
    return out;
}

QStringList Settings::valueNames(const QString& key) const {
    std::lock_guard lock(d->mutex);
    QStringList out;
    if (const Node* n = findNode(d->root, key))
        for (const auto& [k, v] : n->values) out << v.name;
    return out;
}

bool Settings::writeString(const QString& key, const QString& name, const QString& value) {
    Value v;
    v.kind = SettingKind::String;
    v.text = value;
    return d->write(key, name, std::move(v));
}

bool Settings::writeDword(const QString& key, const QString& name, std::uint32_t value) {
    Value v;
    v.kind = SettingKind::Dword;
    v.number = value;
    return d->write(key, name, std::move(v));
}

bool Settings::writeQword(const QString& key, const QString& name, std::uint64_t value) {
    Value v;
    v.kind = SettingKind::Qword;
    v.number = value;
    return d->write(key, name, std::move(v));
}

bool Settings::writeBinary(const QString& key, const QString& name, const QByteArray& value) {
    Value v;
    v.kind = SettingKind::Binary;
    v.bytes = value;
    return d->write(key, name, std::move(v));
}

// Returns whether the value was there and got removed, not whether the file was saved. Removing a
// missing value writes nothing.
bool Settings::removeValue(const QString& key, const QString& name) {
    return d->modify([&] {
        Node* n = findNode(d->root, key);
        return n && n->values.erase(fold(name)) > 0;
    }).first;
}

// Removes the key with all that lies below it. An empty path is refused because the root has no
// parent to be erased from; for a top-level key the joined parent path is empty and findNode
// returns the root. The result follows removeValue.
bool Settings::removeKey(const QString& key) {
    QStringList parts = splitKey(key);
    if (parts.isEmpty()) return false;
    QString last = parts.takeLast();
    return d->modify([&] {
        Node* parent = findNode(d->root, parts.join(u'\\'));
        return parent && parent->keys.erase(fold(last)) > 0;
    }).first;
}

} // namespace kuv
