/*
 * Supplies the macro with which a text block declares its module. It fills in the function opened
 * by KUV_MODULE_DEFINITION, building the definition from one component class and then setting the
 * type-library version on it.
 */
#pragma once
// The module declaration of a text block: one class, its type-library version
// and, where the block has one, its string table.
//   KUV_TEXT_MODULE(CKuvStrSumCtrl, "KuvStrSum", "{clsid}", "{libid}", "Kuv.StrSum.1", "Сложение строк", 3, 0)
#include <ComponentModule.h>

// The definition is a function-local static, built on the first call and returned unchanged
// afterwards. Arguments after Minor become the string table, written as {number, QString} pairs;
// the commas inside the braces survive because __VA_ARGS__ puts them back, and with no such
// arguments the table is empty.
#define KUV_TEXT_MODULE(Class, Name, Clsid, Libid, ProgId, DisplayName, Major, Minor, ...)                    \
    KUV_MODULE_DEFINITION() {                                                                                \
        static const ::kuv::ModuleDefinition def = [] {                                                      \
            ::kuv::ModuleDefinition d = ::kuv::componentModule(                                              \
                QStringLiteral(Name), Libid,                                                                 \
                ::kuv::componentClass<Class>(Clsid, QStringLiteral(ProgId), QStringLiteral(DisplayName), 1, 0, \
                                             QStringLiteral(Name)),                                          \
                std::vector<std::pair<int, QString>>{__VA_ARGS__});                                          \
            d.libMajor = Major;                                                                              \
            d.libMinor = Minor;                                                                              \
            return d;                                                                                        \
        }();                                                                                                 \
        return def;                                                                                          \
    }
