// The exports every component module carries, and its module-wide state.
#include "module_state.h"

#include <atomic>
#include <dlfcn.h>

namespace {
// Raised by objectCreated() and lowered by objectDestroyed(); together with g_locks it decides the
// answer of DllCanUnloadNow.
std::atomic<std::int32_t> g_objects{0};
std::atomic<std::int32_t> g_locks{0};

// Defined here, not in the platform, so that its allocation and release both go
// through this module's allocator.
class ModuleClassFactory final : public kuv::IClassFactory {
public:
    explicit ModuleClassFactory(const kuv::ClassDefinition& c)
        : m_create(c.create), m_createWithId(c.createWithId), m_clsid(c.clsid) {}
    kuv::HRESULT CreateInstance(kuv::ComPtr<kuv::IDispatch>* out) override {
        if (!out) return kuv::E_POINTER;
        try {
            // A creator that takes the class id can serve several classes and receives the id at
            // once. An object from the plain creator gets it afterwards, and only if it is a
            // Dispatchable.
            if (m_createWithId) {
                *out = m_createWithId(m_clsid);
            } else {
                *out = m_create();
                if (auto* d = dynamic_cast<kuv::Dispatchable*>(out->get())) d->setClassId(m_clsid);
            }
        } catch (const std::bad_alloc&) {
            // bad_alloc derives from std::exception, so its handler has to come first; otherwise
            // running out of memory would be reported as E_FAIL.
            return kuv::E_OUTOFMEMORY;
        } catch (const std::exception&) {
            return kuv::E_FAIL;
        }
        // A creator that returns a null pointer without throwing counts as a failure, so S_OK
        // comes only with an object.
        return *out ? kuv::S_OK : kuv::E_FAIL;
    }
    kuv::HRESULT LockServer(bool on) override {
        kuv::module::lock(on);
        return kuv::S_OK;
    }
private:
    kuv::ComPtr<kuv::IDispatch> (*m_create)();
    kuv::ComPtr<kuv::IDispatch> (*m_createWithId)(const kuv::CLSID&);
    kuv::CLSID m_clsid;
};
} // namespace

namespace kuv::module {

void objectCreated() { ++g_objects; }
void objectDestroyed() { --g_objects; }
std::int32_t liveObjects() { return g_objects.load(); }
// The count is not clamped at zero: each lock(true) needs exactly one lock(false), or
// DllCanUnloadNow keeps answering S_FALSE.
void lock(bool on) { on ? ++g_locks : --g_locks; }

QString modulePath() {
    // dladdr finds the loaded file that contains the given address. Passing a function of this
    // very copy yields this module's file rather than the main program's.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return {};
}

} // namespace kuv::module

#define KUV_EXPORT extern "C" __attribute__((visibility("default")))

KUV_EXPORT kuv::HRESULT DllRegisterServer() {
    return kuv::registerModuleDefinition(kuvModuleDefinition(), kuv::module::modulePath());
}

KUV_EXPORT kuv::HRESULT DllUnregisterServer() {
    return kuv::unregisterModuleDefinition(kuvModuleDefinition(), kuv::module::modulePath());
}

KUV_EXPORT kuv::HRESULT DllGetClassObject(const kuv::CLSID& clsid, kuv::ComPtr<kuv::IClassFactory>* out) {
    if (!out) return kuv::E_POINTER;
    for (const kuv::ClassDefinition& c : kuvModuleDefinition().classes) {
        if (c.clsid == clsid) {
            // Refusing a class without create here lets the factory call m_create unchecked when
            // there is no createWithId.
            if (!c.create) return kuv::CLASS_E_CLASSNOTAVAILABLE;
            *out = kuv::makeObject<ModuleClassFactory>(c);
            return kuv::S_OK;
        }
    }
    return kuv::CLASS_E_CLASSNOTAVAILABLE;
}

KUV_EXPORT kuv::HRESULT DllCanUnloadNow() {
    return g_objects.load() == 0 && g_locks.load() == 0 ? kuv::S_OK : kuv::S_FALSE;
}

KUV_EXPORT kuv::HRESULT GetCompInfo(QString* progId, QString* name, std::int32_t* a, std::int32_t* b) {
    const auto& classes = kuvModuleDefinition().classes;
    // The first class listed speaks for the whole module, so the order in the definition matters.
    // Null out pointers are skipped.
    if (classes.empty()) return kuv::E_FAIL;
    const kuv::ClassDefinition& c = classes.front();
    if (progId) *progId = c.compInfoProgId.isEmpty() ? c.progId : c.compInfoProgId;
    if (name) *name = c.displayName;
    if (a) *a = c.compInfo1;
    if (b) *b = c.compInfo2;
    return kuv::S_OK;
}

KUV_EXPORT const kuv::ModuleDefinition& KuvModuleDefinition() { return kuvModuleDefinition(); }
