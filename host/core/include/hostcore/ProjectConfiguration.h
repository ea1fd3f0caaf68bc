#pragma once
// The project configuration stored in the "Configuration" element: tabs of
// named parameters, each with a value text and bindings to properties of
// hosted components. At run start every bound property receives its
// parameter's value.
#include <hostcore/Model.h>
#include <hostcore/XmlNode.h>

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace kuv {

class CCommon;

struct ConfigBinding {
    std::int32_t component = -1;       // index in the component table; -1: none chosen
    Guid guid;                         // the chosen component's instance GUID
    QString caption;                   // text of the component button
    QString property;                  // the bound property's name
    // The element as read; written back unchanged while the binding has no
    // component, or its component was kept from the file without a control.
    std::shared_ptr<const PreservedElement> stored;
};

struct ConfigParameter {
    QString name;
    QString value;
    std::vector<ConfigBinding> bindings;
};

struct ConfigTab {
    QString name;
    std::vector<ConfigParameter> parameters;
};

class ProjectConfiguration {
public:
    std::vector<ConfigTab> tabs;

    // Adds the tabs of a "Configuration" element to those already held; the elements that are
    // not its records ("<name>") are not read and are returned.
    QStringList Load(const CXmlNode& doc, XmlNode configuration, const CCommon& common);
    // Writes the tabs into the (empty) "Configuration" element.
    void Save(CXmlNode& doc, XmlNode configuration, const CCommon& common) const;
    // Sets every bound property to its parameter's value (run start).
    void Apply(CCommon& common) const;
    void clear() { tabs.clear(); }
    bool isEmpty() const { return tabs.empty(); }

    // Chooses a component for a binding (the component menu).
    static void Choose(ConfigBinding& binding, const CCommon& common, std::int32_t index);
    // Sets one value text on the bound property, converted by the property's type.
    static bool ApplyValue(CCommon& common, const ConfigBinding& binding, const QString& value);
};

} // namespace kuv
