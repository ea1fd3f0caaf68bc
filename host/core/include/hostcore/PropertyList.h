#pragma once
// PropertyList: the typed view of the properties of one hosted component (from
// its type information), of one group box or of one page, as PropertyRow
// records with their type name, dispatch id and current value. The project
// reader and writer, the twin transfer, the configuration and the property
// grid read and write components through these rows.
#include <hostcore/Model.h>

#include <kuv/dispatch.h>

#include <QString>

#include <vector>

namespace kuv {

class CCommon;

struct PropertyRow {
    QString name;
    QString help;
    QString typeName;                  // the type-name vocabulary, or "OLE_COLOR"; empty for accessor rows
    VARTYPE vt = 0;
    DISPID dispid = 0;
    std::int16_t shortValue = 0;
    std::int32_t longValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    QString textValue;
    bool boolValue = false;
    std::uint32_t wordValue = 0;
    std::uint32_t dwordValue = 0;
    std::int64_t longlongValue = 0;
    std::uint64_t ulonglongValue = 0;
    std::int32_t intValue = 0;
    std::uint32_t uintValue = 0;
    void* mainItem = nullptr;          // grid items (the property grid's; not owned)
    void* geometryItem = nullptr;
    void* colourItem = nullptr;
    void* fileItem = nullptr;
    std::int32_t ownerIndex = -1;
    bool valueRead = false;            // the current value was read from the component

    // The value field of the row's VARTYPE as a variant of that type (empty for other types).
    Variant value() const;
    // Stores v (already of the row's VARTYPE) into the value field.
    void storeValue(const Variant& v);
};

class PropertyList {
public:
    explicit PropertyList(CCommon& common, HWND owner = 0);

    QString progId;
    std::vector<PropertyRow> rows;
    HWND owner = 0;
    ComPtr<Control> component;         // the control the rows belong to
    bool ruLocale = false;             // the user's locale name starts with "ru-RU"

    // Replaces the rows by those of a component's type information with their current values.
    void ReadComponentProperties(std::int32_t index, Control* control, const QString& progId);
    // The rows a project file's typed attributes set: those of ReadComponentProperties that have a
    // type name, in the same order, without their current values; help holds the documentation
    // as written (helpOf gives the row's help text).
    void ReadTypedRows(std::int32_t index, Control* control, const QString& progId);
    QString helpOf(const PropertyRow& row) const;
    // The two rows of a group box; the number of components in the table.
    std::int32_t ReadGroupProperties(std::int32_t index);
    // The five rows of a page.
    void ReadPageProperties(std::int32_t index);
    // Checks, converts, stores and sets one value on the bound component; value is cleared.
    bool SetPropertyValue(PropertyRow& row, Variant& value);
    // The rows' values into the group or page record.
    void ApplyGroupProperties(std::int32_t index);
    void ApplyPageProperties(std::int32_t index);
    // Display text of a row's value.
    QString ValueText(std::size_t row) const;
    const PropertyRow* find(const QString& name) const;

    static QString TypeName(VARTYPE vt);
    // The type name of a member: "OLE_COLOR" for a VT_I4 whose name contains "color".
    static QString MemberTypeName(const QString& name, VARTYPE vt);
    static bool IsTypeCompatible(VARTYPE rowType, VARTYPE valueType);
    // Help texts of type libraries read through another ANSI code page (Cyrillic
    // letters seen as Latin-1 bytes) come back as code page 1251; other texts,
    // and every text on a "ru-RU" locale, are returned unchanged.
    QString FixName(const QString& text) const;

private:
    CCommon& m_common;
};

} // namespace kuv
