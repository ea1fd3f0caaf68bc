/*
 * Carries configuration tabs between the project's XML, memory and the controls. Load turns an
 * element into tabs, parameters and bindings, and Save writes them back in the same nesting. A
 * binding names its component by index and by GUID together, so an index that has come to mean
 * another component is noticed. It also keeps the attributes it was read from, which Save can
 * repeat when no live control stands behind it. Apply pushes the parameter values into the bound
 * controls' properties.
 */
#include <hostcore/ProjectConfiguration.h>

#include <hostcore/Common.h>
#include <hostcore/PropertyList.h>

#include <kuv/numbers.h>

namespace kuv {

namespace {

std::shared_ptr<const PreservedElement> keepAttributes(XmlNode element) {
    auto e = std::make_shared<PreservedElement>();
    for (pugi::xml_attribute a : element.attributes()) e->attributes.emplace_back(a.name(), a.value());
    return e;
}

void writeStored(CXmlNode& doc, XmlNode parent, const PreservedElement& stored) {
    XmlNode e = doc.AddChild(parent, "Component");
    for (const auto& [name, value] : stored.attributes)
        doc.SetAttributeText(e, name.constData(), QString::fromUtf8(value));
}

} // namespace

// An index outside the component list leaves the binding as it was. Dropping the stored attributes
// matters: they describe the former choice, and Save could otherwise write that one back.
void ProjectConfiguration::Choose(ConfigBinding& binding, const CCommon& common, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= common.m_components.size()) return;
    const ComponentInfo& r = common.m_components[std::size_t(index)];
    binding.component = index;
    binding.guid = r.guid;
    binding.caption = r.caption;
    binding.stored.reset();
}

// Tabs are appended to those already held. The returned names, such as <Foo>, are the elements
// skipped at any of the three levels, for the caller to report; text and comment nodes are skipped
// without a mention.
QStringList ProjectConfiguration::Load(const CXmlNode& doc, XmlNode configuration, const CCommon& common) {
    QStringList refused;
    // A record is an element of the name the configuration writes, or of another name that
    // carries an attribute such a record has; anything else is not read.
    auto record = [&](XmlNode e, const char* name, std::initializer_list<const char*> attributes) {
        if (e.type() != pugi::node_element) return false;
        if (CXmlNode::NameIs(e, name)) return true;
        for (const char* a : attributes)
            if (e.attribute(a)) return true;
        refused << QLatin1Char('<') + doc.GetName(e) + QLatin1Char('>');
        return false;
    };
    for (XmlNode tabNode = doc.GetFirstChild(configuration); tabNode; tabNode = doc.GetNextSibling(tabNode)) {
        if (!record(tabNode, "Tab", {"Name"})) continue;
        ConfigTab tab;
        tab.name = CXmlNode::AttributeText(tabNode, "Name");
        for (XmlNode p = doc.GetFirstChild(tabNode); p; p = doc.GetNextSibling(p)) {
            if (!record(p, "Property", {"Name", "Value"})) continue;
            ConfigParameter param;
            param.name = CXmlNode::AttributeText(p, "Name");
            param.value = CXmlNode::AttributeText(p, "Value");
            for (XmlNode b = doc.GetFirstChild(p); b; b = doc.GetNextSibling(b)) {
                if (!record(b, "Component", {"GUID", "ProgID", "Caption", "Property"})) continue;
                ConfigBinding binding;
                // Taken before the GUID is looked at, so that even a binding whose GUID does not
                // parse can be written back with its own attributes.
                binding.stored = keepAttributes(b);
                Guid g;
                if (FAILED(Guid::fromString(CXmlNode::AttributeText(b, "GUID"), &g))) {
                    param.bindings.push_back(std::move(binding));
                    continue;
                }
                binding.guid = g;
                binding.caption = CXmlNode::AttributeText(b, "Caption");
                binding.property = CXmlNode::AttributeText(b, "Property");
                // A null GUID is not searched for, since records without a usable GUID carry a
                // null one too and would match by accident. Of several records with the GUID the
                // first is taken.
                if (!g.isNull()) {
                    for (std::size_t i = 0; i < common.m_components.size(); ++i) {
                        if (common.m_components[i].guid == g) {
                            binding.component = std::int32_t(i);
                            break;
                        }
                    }
                }
                param.bindings.push_back(std::move(binding));
            }
            tab.parameters.push_back(std::move(param));
        }
        tabs.push_back(std::move(tab));
    }
    return refused;
}

void ProjectConfiguration::Save(CXmlNode& doc, XmlNode configuration, const CCommon& common) const {
    for (const ConfigTab& tab : tabs) {
        XmlNode t = doc.AddChild(configuration, "Tab");
        doc.SetAttributeText(t, "Name", tab.name.left(255));
        for (const ConfigParameter& param : tab.parameters) {
            XmlNode p = doc.AddChild(t, "Property");
            doc.SetAttributeText(p, "Name", param.name);
            doc.SetAttributeText(p, "Value", param.value);
            for (const ConfigBinding& b : param.bindings) {
                const ComponentInfo* r = b.component >= 0 && std::size_t(b.component) < common.m_components.size()
                                             ? &common.m_components[std::size_t(b.component)]
                                             : nullptr;
                // The index counts only if the record there still has the binding's GUID. A live
                // control gives the current ProgID and caption. A record that exists but fits
                // neither this case nor the next writes nothing.
                if (r && r->guid == b.guid && IsLiveWindow(r->control.get())) {
                    XmlNode e = doc.AddChild(p, "Component");
                    doc.SetAttributeText(e, "GUID", r->guid.toString());
                    doc.SetAttributeText(e, "ProgID", r->progId);
                    doc.SetAttributeText(e, "Caption", r->caption);
                    doc.SetAttributeText(e, "Property", b.property);
                } else if (b.stored && (!r || (r->preserved && r->guid == b.guid))) {
                    // Bound to nothing that is on the pages, or to a component kept without a control.
                    writeStored(doc, p, *b.stored);
                }
            }
        }
    }
}

void ProjectConfiguration::Apply(CCommon& common) const {
    for (const ConfigTab& tab : tabs)
        for (const ConfigParameter& param : tab.parameters)
            for (const ConfigBinding& b : param.bindings) ApplyValue(common, b, param.value);
}

// Returns false when the component has no live control, the property is not among its rows or the
// row's type is not handled here. The index found by GUID stays local, as the binding is const.
bool ProjectConfiguration::ApplyValue(CCommon& common, const ConfigBinding& binding, const QString& text) {
    std::int32_t index = binding.component;
    if (index < 0 && !binding.guid.isNull()) {
        // A binding read before its component: found by its GUID now.
        for (std::int32_t i : common.FindByGuid(binding.guid)) {
            index = i;
            break;
        }
    }
    Control* control = common.GetLiveComponentWnd(index);
    // The list may have changed since the binding was made, so the GUID is compared again before a
    // value goes to the control at that index.
    if (!control || common.m_components[std::size_t(index)].guid != binding.guid) return false;
    PropertyList list(common);
    list.ReadComponentProperties(index, control, common.m_components[std::size_t(index)].progId);
    for (PropertyRow& row : list.rows) {
        if (row.name != binding.property) continue;
        // The text is converted by the row's own type, and the first row with the property's name
        // decides the result. For a VT_BOOL row the three spellings of True give true and other
        // text gives false.
        Variant v;
        switch (row.vt) {
        case VT_R4: v = Variant(float(cAtof(text))); break;
        case VT_I4: case VT_UI4: v = Variant::fromInt(cAtoi(text)); break;
        case VT_BSTR: v = Variant(text); break;
        case VT_BOOL:
            v = Variant(text == QLatin1String("True") || text == QLatin1String("true") || text == QLatin1String("TRUE"));
            break;
        default: return false;
        }
        return list.SetPropertyValue(row, v);
    }
    return false;
}

} // namespace kuv
