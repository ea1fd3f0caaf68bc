/*
 * Keeps class and type library records in a JSON file and turns class ids and ProgIDs into class
 * factories and objects. Changes go through apply(), which checks a batch and lets Impl::modify()
 * reread, edit and rewrite the file under a lock file. CoGetClassObject() looks first at factories
 * registered in process, then at cached module factories, and last loads the module named in the
 * class's record. A generation counter, raised on each reread and change, retires the class index
 * and the cached factories. The records and the factory maps have separate mutexes, and the
 * lookups here do not hold both at once.
 */
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/savefile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

namespace kuv {

namespace {
// Changes whenever the registry's records may have changed: the class objects taken
// from modules are kept only for the generation they were found in.
std::atomic<std::uint64_t> g_registryGeneration{0};
} // namespace

// The records and the index are guarded by mutex. classOf(), read() and write() expect the caller
// to hold it, while modify() takes it itself.
struct ClassRegistry::Impl {
    mutable std::recursive_mutex mutex;
    QString path;
    std::vector<ClassRecord> classes;
    std::vector<TypeLibRecord> libs;
    QString lastError;
    // Position of each class id's first record, for the generation it was made in.
    mutable std::unordered_map<CLSID, std::size_t> byClsid;
    // Starts at the largest value while the counter starts at 0, so the first lookup builds the
    // index.
    mutable std::uint64_t indexedGeneration = ~std::uint64_t(0);

    // The pointer goes into classes and is good only while the mutex is held and the records stay
    // unchanged; findClass() therefore copies the record.
    const ClassRecord* classOf(const CLSID& clsid) const {
        const std::uint64_t now = g_registryGeneration.load(std::memory_order_acquire);
        if (indexedGeneration != now) {
            byClsid.clear();
            // emplace keeps the first entry for a key: if records 0 and 3 share a class id, the
            // index holds 0.
            for (std::size_t i = 0; i < classes.size(); ++i) byClsid.emplace(classes[i].clsid, i);
            indexedGeneration = now;
        }
        auto it = byClsid.find(clsid);
        return it == byClsid.end() ? nullptr : &classes[it->second];
    }

    // Replaces the records with what the file holds. A file that cannot be opened gives empty
    // lists and leaves lastError alone; one that cannot be parsed gives empty lists and sets it.
    void read() {
        g_registryGeneration.fetch_add(1, std::memory_order_acq_rel);
        classes.clear();
        libs.clear();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return;
        QJsonParseError err{};
        QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            lastError = QStringLiteral("%1: unreadable class registry: %2").arg(path, err.errorString());
            return;
        }
        QJsonObject root = doc.object();
        for (const QJsonValue& v : root.value(u"classes").toArray()) {
            QJsonObject o = v.toObject();
            ClassRecord r;
            // A record without a readable class id is skipped and the rest are still loaded. The
            // libid further down is optional, so a failure there does not drop the class.
            if (FAILED(Guid::fromString(o.value(u"clsid").toString(), &r.clsid))) continue;
            r.progId = o.value(u"progid").toString();
            r.modulePath = o.value(u"module").toString();
            r.displayName = o.value(u"name").toString();
            r.typeName = o.value(u"typename").toString();
            r.compInfo1 = o.value(u"info1").toInt();
            r.compInfo2 = o.value(u"info2").toInt();
            Guid::fromString(o.value(u"libid").toString(), &r.libid);
            // Read as a 64-bit integer because the upper half of the unsigned range does not fit
            // an int: 2147483648 would come back from toInt() as 0.
            r.miscStatus = std::uint32_t(o.value(u"miscstatus").toInteger());
            classes.push_back(r);
        }
        for (const QJsonValue& v : root.value(u"typelibs").toArray()) {
            QJsonObject o = v.toObject();
            TypeLibRecord r;
            if (FAILED(Guid::fromString(o.value(u"libid").toString(), &r.libid))) continue;
            // A library record without version numbers counts as version 1.0.
            r.major = WORD(o.value(u"major").toInt(1));
            r.minor = WORD(o.value(u"minor").toInt(0));
            r.name = o.value(u"name").toString();
            r.modulePath = o.value(u"module").toString();
            libs.push_back(r);
        }
    }

    bool write() {
        QJsonArray ca;
        for (const ClassRecord& r : classes) {
            QJsonObject o;
            o[u"clsid"] = r.clsid.toString();
            o[u"progid"] = r.progId;
            o[u"module"] = r.modulePath;
            o[u"name"] = r.displayName;
            o[u"typename"] = r.typeName;
            o[u"info1"] = r.compInfo1;
            o[u"info2"] = r.compInfo2;
            o[u"libid"] = r.libid.toString();
            o[u"miscstatus"] = qint64(r.miscStatus);
            ca.append(o);
        }
        QJsonArray la;
        for (const TypeLibRecord& r : libs) {
            QJsonObject o;
            o[u"libid"] = r.libid.toString();
            o[u"major"] = r.major;
            o[u"minor"] = r.minor;
            o[u"name"] = r.name;
            o[u"module"] = r.modulePath;
            la.append(o);
        }
        QJsonObject root;
        root[u"classes"] = ca;
        root[u"typelibs"] = la;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString why;
        if (!SaveFileBytes(path, QJsonDocument(root).toJson(QJsonDocument::Indented), &why)) {
            lastError = QStringLiteral("%1: cannot write the class registry: %2").arg(path, why);
            return false;
        }
        // This is the one place that clears lastError, so an error from read() stays until a write
        // succeeds.
        lastError.clear();
        return true;
    }

    // Read-modify-write under a lock file shared with other processes.
    template <class F>
    HRESULT modify(F&& change) {
        // The mutex keeps out other threads of this process, the lock file other processes.
        std::lock_guard lock(mutex);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QLockFile lf(path + QStringLiteral(".lock"));
        // A lock file older than 10 seconds may count as stale, so one left behind by a crashed
        // process does not block changes for good. The wait for the lock is also at most 10
        // seconds.
        lf.setStaleLockTime(10000);
        if (!lf.tryLock(10000)) {
            lastError = QStringLiteral("%1: the class registry is locked by another process").arg(path);
            return REGDB_E_WRITEREGDB;
        }
        // Without rereading, the write below would undo what other processes have registered since
        // the last read.
        read();
        // Copied after the reread, so a failed write puts memory back to what was just read from
        // the file.
        auto savedClasses = classes;
        auto savedLibs = libs;
        change();
        // read() raised the generation before the edit, so the edit itself is counted as well.
        g_registryGeneration.fetch_add(1, std::memory_order_acq_rel);
        if (!write()) {
            classes = std::move(savedClasses);
            libs = std::move(savedLibs);
            return REGDB_E_WRITEREGDB;
        }
        return S_OK;
    }
};

QString ClassRegistry::defaultFilePath() {
    // An empty variable counts as unset, and the path then starts at .config in the home folder.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kuvview/classes.json");
}

ClassRegistry::ClassRegistry() : d(new Impl) {
    d->path = defaultFilePath();
    d->read();
}

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry* r = new ClassRegistry;   // lives as long as the process
    return *r;
}

QString ClassRegistry::filePath() const { return d->path; }

void ClassRegistry::reload() {
    std::lock_guard lock(d->mutex);
    d->read();
}

QString ClassRegistry::lastError() const {
    std::lock_guard lock(d->mutex);
    return d->lastError;
}

// The whole batch is checked before any lock is taken, so one bad record rejects all of it and
// leaves the file alone. Removals run before additions, so a batch can remove and add the same
// class, and everything goes out in one write.
HRESULT ClassRegistry::apply(const Batch& b) {
    for (const ClassRecord& rec : b.addClasses)
        if (rec.clsid.isNull() || rec.progId.isEmpty()) return E_INVALIDARG;
    for (const TypeLibRecord& rec : b.addLibs)
        if (rec.libid.isNull()) return E_INVALIDARG;
    return d->modify([&] {
        // The version is part of a library's identity: 1.0 and 1.1 of one libid stand side by
        // side, and adding 1.1 again replaces only 1.1.
        auto sameLib = [](const TypeLibRecord& a, const TypeLibRecord& r) {
            return r.libid == a.libid && r.major == a.major && r.minor == a.minor;
        };
        for (const TypeLibRecord& rm : b.removeLibs)
            std::erase_if(d->libs, [&](const TypeLibRecord& r) { return sameLib(rm, r); });
        for (const CLSID& rm : b.removeClasses)
            std::erase_if(d->classes, [&](const ClassRecord& r) { return r.clsid == rm; });
        for (const TypeLibRecord& rec : b.addLibs) {
            std::erase_if(d->libs, [&](const TypeLibRecord& r) { return sameLib(rec, r); });
            d->libs.push_back(rec);
        }
        for (const ClassRecord& rec : b.addClasses) {
            // A new class displaces records that share either its id or its ProgID, which can be
            // two at once: adding class A as "X.Y" removes both A under an older ProgID and class
            // B registered as "x.y".
            std::erase_if(d->classes, [&](const ClassRecord& r) {
                return r.clsid == rec.clsid || r.progId.compare(rec.progId, Qt::CaseInsensitive) == 0;
            });
            d->classes.push_back(rec);
        }
    });
}

HRESULT ClassRegistry::registerClass(const ClassRecord& rec) {
    Batch b;
    b.addClasses.push_back(rec);
    return apply(b);
}

HRESULT ClassRegistry::unregisterClass(const CLSID& clsid) {
    Batch b;
    b.removeClasses.push_back(clsid);
    return apply(b);
}

HRESULT ClassRegistry::registerTypeLib(const TypeLibRecord& rec) {
    Batch b;
    b.addLibs.push_back(rec);
    return apply(b);
}

// Only the exact version is removed. The other fields stay unset because the comparison in apply()
// does not read them.
HRESULT ClassRegistry::unregisterTypeLib(const Guid& libid, WORD major, WORD minor) {
    Batch b;
    TypeLibRecord r;
    r.libid = libid;
    r.major = major;
    r.minor = minor;
    b.removeLibs.push_back(r);
    return apply(b);
}

std::optional<ClassRecord> ClassRegistry::findClass(const CLSID& clsid) const {
    std::lock_guard lock(d->mutex);
    if (const ClassRecord* r = d->classOf(clsid)) return *r;
    return std::nullopt;
}

// The index covers class ids only, so this walks the records and returns the first match, ignoring
// case.
std::optional<ClassRecord> ClassRegistry::findProgId(const QString& progId) const {
    std::lock_guard lock(d->mutex);
    for (const ClassRecord& r : d->classes)
        if (r.progId.compare(progId, Qt::CaseInsensitive) == 0) return r;
    return std::nullopt;
}

// The version is not compared: with several versions of one library, the record that comes first
// in the list is returned.
std::optional<TypeLibRecord> ClassRegistry::findTypeLib(const Guid& libid) const {
    std::lock_guard lock(d->mutex);
    for (const TypeLibRecord& r : d->libs)
        if (r.libid == libid) return r;
    return std::nullopt;
}

std::vector<ClassRecord> ClassRegistry::classes() const {
    std::lock_guard lock(d->mutex);
    return d->classes;
}

std::vector<TypeLibRecord> ClassRegistry::typeLibs() const {
    std::lock_guard lock(d->mutex);
    return d->libs;
}

// ---- lookups and creation ------------------------------------------------------------

namespace {
// Guards the three maps below. It is not recursive, so code that holds it must not call the
// functions here that lock it.
std::mutex g_factoryMutex;
std::map<CLSID, ComPtr<IClassFactory>>& localFactories() {
    // Created on the heap and never deleted, so no factory is released while static objects are
    // torn down at exit.
    static auto* m = new std::map<CLSID, ComPtr<IClassFactory>>;
    return *m;
}
// The class objects of registered classes, as their modules gave them, with the
// registry generation they were found in.
struct ModuleFactory {
    std::uint64_t generation = 0;
    ComPtr<IClassFactory> factory;
};
std::unordered_map<CLSID, ModuleFactory>& moduleFactories() {
    static auto* m = new std::unordered_map<CLSID, ModuleFactory>;
    return *m;
}
// ProgIDs of the classes served in process, lower-cased.
std::map<QString, std::pair<CLSID, QString>>& localProgIds() {
    // The value keeps the ProgID as it was registered, because the lower-cased key has lost its
    // case.
    static auto* m = new std::map<QString, std::pair<CLSID, QString>>;
    return *m;
}
} // namespace

// A ProgID registered in process wins over the same one in the registry file. On failure out is
// left unchanged.
HRESULT CLSIDFromProgID(const QString& progId, CLSID* out) {
    if (!out) return E_POINTER;
    {
        std::lock_guard lock(g_factoryMutex);
        auto it = localProgIds().find(progId.toLower());
        if (it != localProgIds().end()) {
            *out = it->second.first;
            return S_OK;
        }
    }
    auto r = ClassRegistry::instance().findProgId(progId);
    if (!r) return CO_E_CLASSSTRING;
    *out = r->clsid;
    return S_OK;
}

HRESULT ProgIDFromCLSID(const CLSID& clsid, QString* out) {
    if (!out) return E_POINTER;
    {
        std::lock_guard lock(g_factoryMutex);
        // The map is ordered by lower-cased ProgID, so a class with several of them gets the one
        // that sorts first.
        for (const auto& [key, value] : localProgIds()) {
            if (value.first == clsid) {
                *out = value.second;
                return S_OK;
            }
        }
    }
    auto r = ClassRegistry::instance().findClass(clsid);
    if (!r) return REGDB_E_CLASSNOTREG;
    *out = r->progId;
    return S_OK;
}

HRESULT CLSIDFromText(const QString& text, CLSID* out) {
    // Only a leading brace selects the class id form; all other text is looked up as a ProgID.
    if (text.startsWith(u'{')) return CLSIDFromString(text, out);
    return CLSIDFromProgID(text, out);
}

// Registering a class id again replaces its factory, but an earlier, different ProgID stays mapped
// to it until the class is revoked.
void CoRegisterClassObject(const CLSID& clsid, IClassFactory* factory, const QString& progId) {
    std::lock_guard lock(g_factoryMutex);
    localFactories()[clsid] = factory;
    if (!progId.isEmpty()) localProgIds()[progId.toLower()] = {clsid, progId};
}

void CoRevokeClassObject(const CLSID& clsid) {
    std::lock_guard lock(g_factoryMutex);
    localFactories().erase(clsid);
    std::erase_if(localProgIds(), [&](const auto& kv) { return kv.second.first == clsid; });
}

// out must not be null: unlike CoCreateInstance(), this does not check it.
HRESULT CoGetClassObject(const CLSID& clsid, ComPtr<IClassFactory>* out, QString* error) {
    // Taken before the record is looked up: if the registry changes in between, the factory is
    // stored under the old generation and the next call looks it up again.
    const std::uint64_t generation = g_registryGeneration.load(std::memory_order_acquire);
    {
        std::lock_guard lock(g_factoryMutex);
        auto it = localFactories().find(clsid);
        if (it != localFactories().end()) {
            *out = it->second;
            return S_OK;
        }
        auto m = moduleFactories().find(clsid);
        if (m != moduleFactories().end() && m->second.generation == generation) {
            *out = m->second.factory;
            return S_OK;
        }
    }
    auto rec = ClassRegistry::instance().findClass(clsid);
    if (!rec) {
        if (error) *error = QStringLiteral("class %1 is not registered").arg(clsid.toString());
        return REGDB_E_CLASSNOTREG;
    }
    // Loading runs without g_factoryMutex, since module code that registers or looks up a class
    // meanwhile would deadlock on it.
    std::shared_ptr<Module> mod;
    HRESULT hr = Module::load(rec->modulePath, &mod, error);
    if (FAILED(hr)) return hr;
    hr = mod->getClassObject(clsid, out);
    if (FAILED(hr)) {
        if (error)
            *error = QStringLiteral("%1: DllGetClassObject failed for %2: %3")
                         .arg(QFileInfo(rec->modulePath).fileName(), rec->progId, hresultText(hr));
        return hr;
    }
    // A success without a factory is not cached, so the next call asks the module again.
    if (*out) {
        std::lock_guard lock(g_factoryMutex);
        moduleFactories()[clsid] = ModuleFactory{generation, *out};
    }
    return hr;
}

HRESULT CoCreateInstance(const CLSID& clsid, ComPtr<IDispatch>* out, QString* error) {
    if (!out) return E_POINTER;
    ComPtr<IClassFactory> f;
    HRESULT hr = CoGetClassObject(clsid, &f, error);
    if (FAILED(hr)) return hr;
    hr = f->CreateInstance(out);
    if (FAILED(hr) && error) *error = QStringLiteral("creating %1 failed: %2").arg(clsid.toString(), hresultText(hr));
    return hr;
}

HRESULT CoCreateInstance(const QString& progIdOrClsid, ComPtr<IDispatch>* out, QString* error) {
    CLSID clsid;
    HRESULT hr = CLSIDFromText(progIdOrClsid, &clsid);
    if (FAILED(hr)) {
        if (error) *error = QStringLiteral("%1 is not a registered class").arg(progIdOrClsid);
        // An unknown ProgID gives the same code as an unknown class id, while a malformed class id
        // keeps its own error.
        return hr == CO_E_CLASSSTRING ? REGDB_E_CLASSNOTREG : hr;
    }
    return CoCreateInstance(clsid, out, error);
}

} // namespace kuv
