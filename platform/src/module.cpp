#include <kuv/module.h>

#include <QFileInfo>

#include <dlfcn.h>
#include <map>
#include <mutex>

namespace kuv {

HRESULT ClassFactory::CreateInstance(ComPtr<IDispatch>* out) {
    if (!out) return E_POINTER;
    if (!m_create) return E_FAIL;
    try {
        *out = m_create();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return *out ? S_OK : E_FAIL;
}

namespace {
std::mutex g_modulesMutex;
std::map<QString, std::shared_ptr<Module>>& loadedModules() {
    static auto* m = new std::map<QString, std::shared_ptr<Module>>;
    return *m;
}
// Loaded modules by the path they were asked for: a module stays loaded, so a path
// seen once needs no second look at the file system.
std::map<QString, std::shared_ptr<Module>>& modulesByPath() {
    static auto* m = new std::map<QString, std::shared_ptr<Module>>;
    return *m;
}
} // namespace

HRESULT Module::load(const QString& path, std::shared_ptr<Module>* out, QString* error) {
    {
        std::lock_guard lock(g_modulesMutex);
        auto it = modulesByPath().find(path);
        if (it != modulesByPath().end()) {
            *out = it->second;
            return S_OK;
        }
    }
    QString canonical = QFileInfo(path).canonicalFilePath();
    QString file = QFileInfo(path).fileName();
    if (canonical.isEmpty()) {
        if (error) *error = QStringLiteral("%1: cannot load: no such file").arg(path);
        return CO_E_DLLNOTFOUND;
    }
    std::lock_guard lock(g_modulesMutex);
    auto it = loadedModules().find(canonical);
    if (it != loadedModules().end()) {
        modulesByPath()[path] = it->second;
        *out = it->second;
        return S_OK;
    }
    void* h = dlopen(canonical.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) *error = QStringLiteral("%1: cannot load: %2").arg(file, QString::fromLocal8Bit(dlerror()));
        return CO_E_DLLNOTFOUND;
    }
    auto m = std::make_shared<Module>();
    m->path = canonical;
    m->handle = h;
    struct Need { const char* name; void** slot; };
    const Need needs[] = {
        {"DllRegisterServer", reinterpret_cast<void**>(&m->registerServer)},
        {"DllUnregisterServer", reinterpret_cast<void**>(&m->unregisterServer)},
        {"DllGetClassObject", reinterpret_cast<void**>(&m->getClassObject)},
        {"DllCanUnloadNow", reinterpret_cast<void**>(&m->canUnloadNow)},
        {"GetCompInfo", reinterpret_cast<void**>(&m->getCompInfo)},
    };
    for (const Need& n : needs) {
        *n.slot = dlsym(h, n.name);
        if (!*n.slot) {
            if (error) *error = QStringLiteral("%1: export %2 is missing").arg(file, QString::fromLatin1(n.name));
            dlclose(h);
            return CO_E_ERRORINDLL;
        }
    }
    m->definition = reinterpret_cast<KuvModuleDefinitionFn>(dlsym(h, "KuvModuleDefinition"));
    loadedModules()[canonical] = m;
    modulesByPath()[path] = m;
    *out = m;
    return S_OK;
}

namespace {
thread_local QString t_lastModuleError;

HRESULT noteResult(HRESULT hr, const QString& text, QString* error) {
    t_lastModuleError = FAILED(hr) ? text : QString();
    if (error && FAILED(hr)) *error = text;
    return hr;
}
} // namespace

QString lastModuleError() { return t_lastModuleError; }

// Both steps go into one batch, checked step by step and written at once, so
// that a failure leaves the registry exactly as it was.
namespace {

// The module's type library record; SELFREG_E_TYPELIB (with the error) when it carries none.
HRESULT typeLibOf(const ModuleDefinition& def, const QString& file, TypeLibRecord* lib, QString* error) {
    if (!def.hasTypeLib || def.libid.isNull()) {
        if (error) *error = QStringLiteral("%1: the module carries no type library").arg(file);
        return SELFREG_E_TYPELIB;
    }
    lib->libid = def.libid;
    lib->major = def.libMajor;
    lib->minor = def.libMinor;
    return S_OK;
}

HRESULT applyBatch(const ClassRegistry::Batch& batch, const QString& failure, QString* error) {
    ClassRegistry& reg = ClassRegistry::instance();
    if (FAILED(reg.apply(batch))) {
        if (error) *error = QStringLiteral("%1: %2").arg(failure, reg.lastError());
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

HRESULT registerImpl(const ModuleDefinition& def, const QString& modulePath, QString* error) {
    const QString file = QFileInfo(modulePath).fileName();
    TypeLibRecord lib;
    if (HRESULT hr = typeLibOf(def, file, &lib, error); FAILED(hr)) return hr;
    ClassRegistry::Batch batch;
    lib.name = def.name;
    lib.modulePath = modulePath;
    batch.addLibs.push_back(lib);
    for (const ClassDefinition& c : def.classes) {
        if (c.clsid.isNull() || c.progId.isEmpty() || !c.create) {
            if (error) *error = QStringLiteral("%1: class %2 has an incomplete definition").arg(file, c.progId);
            return SELFREG_E_CLASS;
        }
        ClassRecord r;
        r.clsid = c.clsid;
        r.progId = c.progId;
        r.modulePath = modulePath;
        r.displayName = c.displayName;
        r.typeName = c.typeName;
        r.compInfo1 = c.compInfo1;
        r.compInfo2 = c.compInfo2;
        r.libid = def.libid;
        r.miscStatus = c.miscStatus;
        batch.addClasses.push_back(r);
    }
    return applyBatch(batch, QStringLiteral("%1: registering the type library failed").arg(file), error);
}

HRESULT unregisterImpl(const ModuleDefinition& def, const QString& modulePath, QString* error) {
    const QString file = QFileInfo(modulePath).fileName();
    TypeLibRecord lib;
    if (HRESULT hr = typeLibOf(def, file, &lib, error); FAILED(hr)) return hr;
    ClassRegistry::Batch batch;
    batch.removeLibs.push_back(lib);
    for (const ClassDefinition& c : def.classes) batch.removeClasses.push_back(c.clsid);
    return applyBatch(batch, QStringLiteral("%1: unregistering failed").arg(file), error);
}

} // namespace

HRESULT registerModuleDefinition(const ModuleDefinition& def, const QString& modulePath, QString* error) {
    QString text;
    HRESULT hr = registerImpl(def, modulePath, &text);
    return noteResult(hr, text, error);
}

HRESULT unregisterModuleDefinition(const ModuleDefinition& def, const QString& modulePath, QString* error) {
    QString text;
    HRESULT hr = unregisterImpl(def, modulePath, &text);
    return noteResult(hr, text, error);
}

QString hresultText(HRESULT hr) {
    const char* what = nullptr;
    switch (hr) {
    case S_OK: what = "success"; break;
    case S_FALSE: what = "false"; break;
    case E_FAIL: what = "unspecified failure"; break;
    case E_NOTIMPL: what = "not implemented"; break;
    case E_INVALIDARG: what = "invalid argument"; break;
    case E_POINTER: what = "invalid pointer"; break;
    case E_OUTOFMEMORY: what = "out of memory"; break;
    case E_NOINTERFACE: what = "no such interface"; break;
    case DISP_E_MEMBERNOTFOUND: what = "member not found"; break;
    case DISP_E_TYPEMISMATCH: what = "type mismatch"; break;
    case DISP_E_OVERFLOW: what = "overflow"; break;
    case DISP_E_BADPARAMCOUNT: what = "wrong number of arguments"; break;
    case DISP_E_EXCEPTION: what = "exception"; break;
    case DISP_E_UNKNOWNNAME: what = "unknown name"; break;
    case REGDB_E_CLASSNOTREG: what = "class not registered"; break;
    case REGDB_E_WRITEREGDB: what = "cannot write the class registry"; break;
    case SELFREG_E_TYPELIB: what = "the type library could not be registered"; break;
    case SELFREG_E_CLASS: what = "the class could not be registered"; break;
    case CO_E_CLASSSTRING: what = "invalid class string"; break;
    case CO_E_DLLNOTFOUND: what = "module not found"; break;
    case CO_E_ERRORINDLL: what = "bad module"; break;
    case RPC_E_DISCONNECTED: what = "object disconnected"; break;
    default: break;
    }
    QString code = QStringLiteral("0x") + QStringLiteral("%1").arg(std::uint32_t(hr), 8, 16, QLatin1Char('0')).toUpper();
    return what ? QStringLiteral("%1 (%2)").arg(code, QString::fromLatin1(what)) : code;
}

} // namespace kuv
