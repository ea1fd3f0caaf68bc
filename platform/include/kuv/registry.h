#pragma once
// The class registry (in place of the registry's class keys): CLSID <-> ProgID
// (case-insensitive) <-> module path, type libraries, and creation of objects by
// class through their modules. Kept as one file under the config folder, written
// by replace-rename so that it is never left half-written.
#include <kuv/dispatch.h>
#include <optional>
#include <vector>

namespace kuv {

class KUV_API IClassFactory : public Object {
public:
    virtual HRESULT CreateInstance(ComPtr<IDispatch>* out) = 0;
    virtual HRESULT LockServer(bool lock);
};

struct ClassRecord {
    CLSID clsid;
    QString progId;
    QString modulePath;
    QString displayName;      // from GetCompInfo
    QString typeName;         // registered type name ("... Control")
    std::int32_t compInfo1 = 0;
    std::int32_t compInfo2 = 0;
    Guid libid;
    std::uint32_t miscStatus = 0;
};

struct TypeLibRecord {
    Guid libid;
    WORD major = 1;
    WORD minor = 0;
    QString name;
    QString modulePath;
};

class KUV_API ClassRegistry {
public:
    static ClassRegistry& instance();

    // "$XDG_CONFIG_HOME/kuvview/classes.json" (XDG_CONFIG_HOME defaults to ~/.config).
    static QString defaultFilePath();
    QString filePath() const;

    // Reads the file again (another process may have changed it).
    void reload();

    // Several changes written at once, or not at all.
    struct Batch {
        std::vector<TypeLibRecord> addLibs;
        std::vector<TypeLibRecord> removeLibs;     // by libid and version
        std::vector<ClassRecord> addClasses;
        std::vector<CLSID> removeClasses;
    };
    HRESULT apply(const Batch& batch);

    HRESULT registerClass(const ClassRecord& rec);     // replaces a record with the same CLSID or ProgID
    HRESULT unregisterClass(const CLSID& clsid);
    HRESULT registerTypeLib(const TypeLibRecord& rec);
    HRESULT unregisterTypeLib(const Guid& libid, WORD major, WORD minor);

    std::optional<ClassRecord> findClass(const CLSID& clsid) const;
    std::optional<ClassRecord> findProgId(const QString& progId) const;   // case-insensitive
    std::optional<TypeLibRecord> findTypeLib(const Guid& libid) const;
    std::vector<ClassRecord> classes() const;
    std::vector<TypeLibRecord> typeLibs() const;

    // The last error text of a failed write (empty after success).
    QString lastError() const;

private:
    ClassRegistry();
    struct Impl;
    Impl* d;
};

KUV_API HRESULT CLSIDFromProgID(const QString& progId, CLSID* out);
KUV_API HRESULT ProgIDFromCLSID(const CLSID& clsid, QString* out);
// CLSID from "{...}" text or from a ProgID.
KUV_API HRESULT CLSIDFromText(const QString& text, CLSID* out);

// Creates an object of a registered class, loading its module on first use.
KUV_API HRESULT CoCreateInstance(const CLSID& clsid, ComPtr<IDispatch>* out, QString* error = nullptr);
KUV_API HRESULT CoCreateInstance(const QString& progIdOrClsid, ComPtr<IDispatch>* out, QString* error = nullptr);
KUV_API HRESULT CoGetClassObject(const CLSID& clsid, ComPtr<IClassFactory>* out, QString* error = nullptr);

// Lets a process serve classes of its own (the host, the outside stand-ins,
// tests) without a module file; with a ProgID the class is also found by it.
KUV_API void CoRegisterClassObject(const CLSID& clsid, IClassFactory* factory, const QString& progId = {});
KUV_API void CoRevokeClassObject(const CLSID& clsid);

} // namespace kuv
