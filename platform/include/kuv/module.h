#pragma once
// Component modules: what a module declares about itself, the exports every
// module carries, and loading of modules with dlopen.
#include <kuv/dispatch_table.h>
#include <kuv/registry.h>
#include <memory>

namespace kuv {

// One class a module serves.
struct ClassDefinition {
    CLSID clsid;
    QString progId;                    // "Kuv.<Name>.1"
    QString displayName;               // GetCompInfo's name ("Сумма")
    QString compInfoProgId;            // GetCompInfo's ProgID where it is not the registered one (empty: progId)
    QString typeName;                  // registered type name ("KuvSum Control")
    std::int32_t compInfo1 = 1;        // GetCompInfo's two numbers
    std::int32_t compInfo2 = 0;
    std::uint32_t miscStatus = 0x20191;
    ComPtr<IDispatch> (*create)() = nullptr;
    const DispatchTable& (*table)() = nullptr;   // its interface, for the type library
    // create with the object's class id set, for a class whose factory knows its type
    // (the module's factory then needs no cast to set it).
    ComPtr<IDispatch> (*createWithId)(const CLSID&) = nullptr;
};

struct ModuleDefinition {
    QString name;                      // application name; "<name>.ocx" is the dictionary section
    Guid libid;                        // type library of the module
    WORD libMajor = 1;
    WORD libMinor = 0;
    bool hasTypeLib = true;            // false: registration fails at the type-library step
    std::vector<ClassDefinition> classes;
    std::vector<std::pair<int, QString>> strings;   // the module's string table
};

// The exports of a module.
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const CLSID&, ComPtr<IClassFactory>*);
using DllCanUnloadNowFn = HRESULT (*)();
using GetCompInfoFn = HRESULT (*)(QString* progId, QString* name, std::int32_t* a, std::int32_t* b);
using KuvModuleDefinitionFn = const ModuleDefinition& (*)();

// A loaded module. Modules stay loaded for the life of the process.
class KUV_API Module {
public:
    QString path;
    void* handle = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    GetCompInfoFn getCompInfo = nullptr;
    KuvModuleDefinitionFn definition = nullptr;

    // Loads (or finds already loaded) the module at path. On failure the error
    // names the module and the step: "<file>: cannot load: ...", "<file>: export X is missing".
    static HRESULT load(const QString& path, std::shared_ptr<Module>* out, QString* error);
};

// Registration and unregistration of a module: type library first, then the
// classes. SELFREG_E_TYPELIB or SELFREG_E_CLASS on failure, with the registry
// left as it was.
KUV_API HRESULT registerModuleDefinition(const ModuleDefinition& def, const QString& modulePath,
                                         QString* error = nullptr);
KUV_API HRESULT unregisterModuleDefinition(const ModuleDefinition& def, const QString& modulePath,
                                           QString* error = nullptr);

// The error text of the last failed (un)registration on this thread; empty after success.
KUV_API QString lastModuleError();

// The class factory every module hands out.
class KUV_API ClassFactory : public IClassFactory {
public:
    explicit ClassFactory(ComPtr<IDispatch> (*create)()) : m_create(create) {}
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override;
private:
    ComPtr<IDispatch> (*m_create)();
};

// Human-readable text of an HRESULT ("0x80040200 (the type library could not be registered)").
KUV_API QString hresultText(HRESULT hr);

} // namespace kuv
