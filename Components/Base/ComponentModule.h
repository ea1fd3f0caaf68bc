/*
 * Turns a component class and a few literals into the module's definition. Each macro writes the
 * definition function, which builds a static ModuleDefinition on its first call; componentClass
 * fills the class entry with ids, creation functions and dispatch table, and componentModule wraps
 * that entry with the module's name and library id. The class must offer staticDispatchTable,
 * OnResetState and setClassId.
 */
#pragma once
// What a component module declares about itself, in one line:
//   KUV_COMPONENT_MODULE(CKuvSumCtrl, "KuvSum", "{clsid}", "{libid}", "Kuv.Sum.1", "Сложение", 1, 0)
// The class's factory, its GetCompInfo answer and the module's registration come from it.
// A module whose GetCompInfo reports another ProgID than the registered one:
//   KUV_COMPONENT_MODULE_INFO(Class, "KuvName", "{clsid}", "{libid}", "Kuv.NameCtrl.1", "Kuv.Name.1", "Имя", 1, 1)
#include "KuvBasicOle.h"

#include <module_state.h>

namespace kuv {

template <class T>
ComPtr<IDispatch> createComponent() {
    // The reset runs after construction has finished because it calls virtual methods, which
    // inside a base constructor would not reach the component's overrides.
    ComPtr<T> c = makeObject<T>();
    c->OnResetState();
    return c;
}

template <class T>
ComPtr<IDispatch> createComponentWithId(const CLSID& clsid) {
    ComPtr<T> c = makeObject<T>();
    // The id is set before the reset, so that code run by the reset already finds it.
    c->setClassId(clsid);
    c->OnResetState();
    return c;
}

inline ModuleDefinition componentModule(const QString& name, const char* libid, ClassDefinition cls,
                                        std::vector<std::pair<int, QString>> strings = {}) {
    ModuleDefinition d;
    d.name = name;
    d.libid = Guid::parse(QString::fromLatin1(libid));
    d.classes.push_back(std::move(cls));
    d.strings = std::move(strings);
    return d;
}

template <class T>
ClassDefinition componentClass(const char* clsid, const QString& progId, const QString& displayName,
                               std::int32_t info1, std::int32_t info2, const QString& moduleName) {
    ClassDefinition c;
    c.clsid = Guid::parse(QString::fromLatin1(clsid));
    c.progId = progId;
    c.displayName = displayName;
    // For the module "KuvSum" this gives "KuvSum Control".
    c.typeName = moduleName + QStringLiteral(" Control");
    c.compInfo1 = info1;
    c.compInfo2 = info2;
    c.miscStatus = 0x20191;
    // Only the addresses of the creation functions are stored; no component is made while the
    // definition is being built.
    c.create = &createComponent<T>;
    c.createWithId = &createComponentWithId<T>;
    c.table = &T::staticDispatchTable;
    return c;
}

} // namespace kuv

// Name, ProgId and DisplayName go into QStringLiteral, so they must be string literals, not
// variables.
#define KUV_COMPONENT_MODULE(Class, Name, Clsid, Libid, ProgId, DisplayName, Info1, Info2)                  \
    KUV_MODULE_DEFINITION() {                                                                              \
        static const ::kuv::ModuleDefinition def = ::kuv::componentModule(                                 \
            QStringLiteral(Name), Libid,                                                                   \
            ::kuv::componentClass<Class>(Clsid, QStringLiteral(ProgId), QStringLiteral(DisplayName), Info1, \
                                         Info2, QStringLiteral(Name)));                                    \
        return def;                                                                                        \
    }

// Differs from the macro above only in filling compInfoProgId before the class entry is moved into
// the module.
#define KUV_COMPONENT_MODULE_INFO(Class, Name, Clsid, Libid, ProgId, InfoProgId, DisplayName, Info1, Info2)     \
    KUV_MODULE_DEFINITION() {                                                                              \
        static const ::kuv::ModuleDefinition def = [] {                                                    \
            ::kuv::ClassDefinition cls = ::kuv::componentClass<Class>(                                     \
                Clsid, QStringLiteral(ProgId), QStringLiteral(DisplayName), Info1, Info2, QStringLiteral(Name)); \
            cls.compInfoProgId = QStringLiteral(InfoProgId);                                               \
            return ::kuv::componentModule(QStringLiteral(Name), Libid, std::move(cls));                    \
        }();                                                                                               \
        return def;                                                                                        \
    }
