// Writing the open project.
#include <hostcore/HostStrings.h>
#include <hostcore/ProjectFile.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <unordered_map>

namespace kuv {

namespace {

constexpr std::uint32_t kLogCode = KUV_EVENT_ERROR_CODE;

// The choice goes by the row's type name, not its VARTYPE, so a row without one, like those built
// from a control's get and put functions, is left out. A DWORD with id 12 is written and one with
// id 205 is not, because WriteComponent takes position and size from the record.
bool written(const QString& typeName, DISPID dispid) {
    static const char* const names[] = {"VARIANT_BOOL", "OLE_COLOR", "LPCOLESTR", "short",    "long", "float",
                                        "double",       "WORD",      "LONGLONG",  "ULONGLONG", "int",  "UINT"};
    for (const char* n : names)
        if (typeName == QLatin1String(n)) return true;
    // Own unsigned 32-bit properties are written too (the base's geometry is not).
    return typeName == QLatin1String("DWORD") && dispid < 200;
}

// Only attributes are copied, in their stored order, with no values recomputed. Given A="1" and
// then A="2", the second finds A already present and is skipped, so the copy holds A="1".
void writePreserved(CXmlNode& doc, XmlNode parent, const char* name, const PreservedElement& p) {
    XmlNode e = doc.AddChild(parent, name);
    // Of a repeated attribute the reader took the first; the copy keeps that one.
    for (const auto& [n, v] : p.attributes)
        if (!e.attribute(n.constData())) doc.SetAttributeText(e, n.constData(), QString::fromUtf8(v));
}

// Both texts are function statics, so the returned reference outlives the call.
const QString& boolText(bool b) {
    static const QString t = QStringLiteral("True"), f = QStringLiteral("False");
    return b ? t : f;
}

} // namespace

// The caller passes the GUID text so that two records written as twins carry the same one. As a
// side effect m_properties is reloaded for this component, so the rows it held before the call are
// lost. A property that can't be read doesn't stop the element from being written.
void ProjectFile::WriteComponent(CXmlNode& doc, XmlNode e, const QString& guidText, std::int32_t index) {
    const ComponentInfo& r = m_common.m_components[std::size_t(index)];
    const bool group = r.isGroupBox();
    // Holding a reference here keeps the control alive through all the calls into it below.
    ComPtr<Control> control = r.control;
    const QString progId = r.progId;
    doc.SetAttributeText(e, "GUID", guidText);
    doc.SetAttributeText(e, "ProgID", progId);
    if (group) {
        doc.SetAttributeText(e, "CLSID", Guid().toString());
    } else {
        CLSID clsid;
        // The ProgID lookup comes first and the control is asked only if that fails. When neither
        // gives a class id the attribute is left out.
        if (SUCCEEDED(CLSIDFromProgID(progId, &clsid)) || (control && SUCCEEDED(control->GetClassID(&clsid))))
            doc.SetAttributeText(e, "CLSID", clsid.toString());
    }
    doc.SetAttributeText(e, "IsOperatorView", boolText(r.isOperatorView));
    doc.SetAttributeText(e, "Caption", r.caption);

    bool failed = false;
    // An exception from the control counts as a failed read, so one bad property can't abort the
    // save. Failures are only remembered here and lead to a single message at the end.
    auto read = [&](DISPID id, Variant* v) {
        HRESULT hr = E_FAIL;
        try {
            hr = getProperty(control.get(), id, v);
        } catch (...) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) failed = true;
        return SUCCEEDED(hr);
    };
    const bool live = IsLiveWindow(control.get());
    Variant v;
    if (!group && live && read(DISPID_KUV_TOOLTIP, &v)) doc.SetAttributeText(e, "ToolTip", v.toString());
    doc.SetAttributeText(e, "IsDebug", boolText(r.isDebug));
    // Groups, controls without a live window and failed reads all keep this default and are saved
    // as visible.
    bool visible = true;
    if (!group && live && read(DISPID_KUV_VISIBLEATRUNTIME, &v)) visible = v.toBool(true);
    doc.SetAttributeText(e, "IsVisibleAtRunTime", boolText(visible));
    if (!group && live && read(DISPID_KUV_HELPSTRING, &v)) doc.SetAttributeText(e, "m_sHelpString", v.toString());

    // The record is looked up again after the calls into the control, and r is not used from here
    // on.
    const ComponentInfo& rec = m_common.m_components[std::size_t(index)];
    doc.SetAttribute(e, "Width", Variant(rec.main.width()));
    doc.SetAttribute(e, "height", Variant(rec.main.height()));
    doc.SetAttribute(e, "Left", Variant(rec.main.left));
    // Design-view records keep their tops negated, so the sign is turned for the file: -120 is
    // saved as 120. An operator-view top is written as it is.
    doc.SetAttribute(e, "Top", Variant(rec.isOperatorView ? rec.main.top : -rec.main.top));
    doc.SetAttribute(e, "SortIndex", Variant(rec.sortIndex));

    // Exactly one branch runs, and each one replaces the rows. Without the clear in the last
    // branch, the previous component's properties would be written into this element.
    if (live) m_properties.ReadComponentProperties(index, control.get(), progId);
    else if (group) m_properties.ReadGroupProperties(index);
    else m_properties.rows.clear();
    for (const PropertyRow& row : m_properties.rows) {
        // The type filter comes before the check for a read value, so an unread property that
        // isn't saved anyway raises no message.
        if (!written(row.typeName, row.dispid)) continue;
        if (!row.valueRead) {
            failed = true;
            continue;
        }
        doc.SetAttribute(e, row.name, row.value());
    }
    if (failed) {
        m_common.services().ShowMessage(QStringLiteral("Point 3 - ") + LoadTranslatedString(IDS_COMPONENT_OUTDATED) +
                                        QStringLiteral(": ") + progId + QStringLiteral(". ") +
                                        LoadTranslatedString(IDS_PROPERTY_NOT_SUPPORTED));
    }
}

bool ProjectFile::SaveProject(const QString& path, SaveKind kind) {
    HostServices& services = m_common.services();
    m_common.m_bWorking = true;
    services.ShowProgress(true, LoadTranslatedString(IDS_LOADING_COMPONENTS));
    m_common.SaveInterfaceState();
    // Each return from here on goes through this, so the working flag and the progress display are
    // reset on failure as well. The modified flag is cleared only after a successful save of kind
    // Project; other kinds leave the project marked as changed.
    auto finish = [&](bool ok) {
        m_common.m_bWorking = false;
        services.ShowProgress(false, LoadTranslatedString(IDS_STATUS_READY));
        if (ok && kind == SaveKind::Project) m_common.SetModified(false);
        return ok;
    };

    CXmlNode doc;
    if (!doc.Create(QStringLiteral("Project"))) {
        services.AddLogMessage(1, kLogCode, LoadTranslatedString(IDS_CANNOT_SAVE_PROJECT) + QLatin1Char('!'));
        return finish(false);
    }
    XmlNode root = doc.GetDocumentElement();
    const CompileParams& cp = m_common.m_compile;
    XmlNode params = doc.AddChild(root, "CompileParams");
    doc.SetAttributeText(params, "AsDialog", boolText(cp.asDialog));
    doc.SetAttributeText(params, "AsFullWindowMax", boolText(cp.asFullWindowMax));
    doc.SetAttributeText(params, "CX", m_common.m_bCompiledMode ? QString::number(cp.cx) : cp.cxText);
    doc.SetAttributeText(params, "CY", m_common.m_bCompiledMode ? QString::number(cp.cy) : cp.cyText);
    doc.SetAttributeText(params, "SaveConfigOnClose", boolText(cp.saveConfigOnClose));
    doc.SetAttributeText(params, "AllowMoreProjects", boolText(cp.allowMoreProjects));
    // Outside compiled mode a new GUID is made on each save, so saving the same project twice
    // gives two different ProjectGUID values.
    doc.SetAttributeText(params, "ProjectGUID", (m_common.m_bCompiledMode ? cp.projectGuid : Guid::create()).toString());

    // The page of every record, found once: the parent window of its view.
    std::unordered_map<HWND, std::int32_t> pageOfView;
    for (std::size_t i = 0; i < m_common.m_pages.size(); ++i) {
        const PageInfo& p = m_common.m_pages[i];
        // A view counts only while its parent really is the page's frame. If a handle turns up on
        // two pages, the first page keeps it.
        for (HWND v : {p.design, p.operate})
            if (v && GetParent(v) == p.frame && !pageOfView.count(v)) pageOfView[v] = std::int32_t(i);
    }
    // Indexes are added in record order, which sets the order of the elements on a page. Records
    // without a view, or whose view belongs to no page, get into no list and are not written.
    std::vector<std::vector<std::int32_t>> byPage(m_common.m_pages.size());
    for (std::size_t i = 0; i < m_common.m_components.size(); ++i) {
        const ComponentInfo& r = m_common.m_components[i];
        if ((!r.control && !r.isGroupBox() && !r.preserved) || !r.view) continue;
        auto it = pageOfView.find(r.view);
        if (it != pageOfView.end()) byPage[std::size_t(it->second)].push_back(std::int32_t(i));
    }
    // Guards against writing a record twice, since a twin is written early and then met again in
    // the page's own list. With records 0 and 3 as twins and a list of 0, 1, 3, the output is 0,
    // 3, 1, and the later 3 is skipped.
    std::vector<bool> done(m_common.m_components.size(), false);
    // The other view's kept record of a component kept without a control.
    auto preservedTwin = [&](std::int32_t index) {
        const ComponentInfo& r = m_common.m_components[std::size_t(index)];
        for (std::int32_t i : m_common.FindByGuid(r.guid)) {
            const ComponentInfo& o = m_common.m_components[std::size_t(i)];
            // The count test has to precede the lookup, because operator[] would insert a missing
            // view as page 0. The entry for r.view exists, as r was reached through a page's list.
            if (i != index && !done[std::size_t(i)] && o.preserved && o.progId == r.progId &&
                o.isOperatorView != r.isOperatorView && o.view && pageOfView.count(o.view) &&
                pageOfView[o.view] == pageOfView[r.view])
                return i;
        }
        return -1;
    };
    auto writeRecord = [&](XmlNode page, std::int32_t index, const QString& guidText) {
        const ComponentInfo& r = m_common.m_components[std::size_t(index)];
        if (r.preserved) writePreserved(doc, page, "Component", *r.preserved);
        else WriteComponent(doc, doc.AddChild(page, "Component"), guidText, index);
        done[std::size_t(index)] = true;
    };
    for (std::size_t pi = 0; pi < m_common.m_pages.size(); ++pi) {
        const PageInfo& p = m_common.m_pages[pi];
        XmlNode page = doc.AddChild(root, "Page");
        doc.SetAttributeText(page, "name", p.name);
        doc.SetAttributeText(page, "StartVisibility", boolText(p.startVisibility));
        // Colours are unsigned in the page but written as signed numbers: 0x8000000F becomes
        // -2147483633.
        doc.SetAttribute(page, "BackColor", Variant(std::int32_t(p.backColor)));
        doc.SetAttribute(page, "ForeColor", Variant(std::int32_t(p.foreColor)));
        doc.SetAttributeText(page, "CoordinateGrid", boolText(p.coordinateGrid));
        doc.SetAttribute(page, "Top", Variant(p.rect.top));
        doc.SetAttribute(page, "Bottom", Variant(p.rect.bottom));
        doc.SetAttribute(page, "Left", Variant(p.rect.left));
        doc.SetAttribute(page, "Right", Variant(p.rect.right));
        for (std::int32_t index : byPage[pi]) {
            if (done[std::size_t(index)]) continue;
            const QString guidText = m_common.m_components[std::size_t(index)].guid.toString();
            writeRecord(page, index, guidText);
            // The twin is searched for after the first record is marked done and is written right
            // behind it, keeping a component's two views adjacent. A preserved record is paired
            // only with another preserved one.
            std::int32_t twin = m_common.m_components[std::size_t(index)].preserved ? preservedTwin(index)
                                                                                     : m_common.FindTwinComponent(index);
            if (twin >= 0 && !done[std::size_t(twin)]) writeRecord(page, twin, guidText);
        }
    }

    XmlNode connections = doc.AddChild(root, "Connections");
    services.ShowProgress(true, LoadTranslatedString(IDS_LOADING_LINKS));
    // Links name their ends by component GUID and not by record index, so they don't depend on the
    // order of the Component elements. Each link gives exactly one element, which keeps
    // ConnLinkCount equal to the number written.
    for (const LinkInfo& l : m_common.m_links) {
        if (l.preserved) {
            writePreserved(doc, connections, "ConnectionLink", *l.preserved);
            continue;
        }
        XmlNode e = doc.AddChild(connections, "ConnectionLink");
        doc.SetAttributeText(e, "firstCont_hostGUID", l.firstGuid.toString());
        doc.SetAttribute(e, "firstContNum", Variant(l.firstContNum));
        doc.SetAttributeText(e, "secondCont_hostGUID", l.secondGuid.toString());
        doc.SetAttribute(e, "secondContNum", Variant(l.secondContNum));
        doc.SetAttribute(e, "linkColor", Variant(l.linkColor));
        doc.SetAttributeText(e, "isVertical", boolText(l.isVertical));
        doc.SetAttributeText(e, "isCurve", boolText(l.isCurve));
    }

    XmlNode configuration = doc.AddChild(root, "Configuration");
    m_common.m_configuration.Save(doc, configuration, m_common);

    doc.SetAttributeText(root, "ProjectXMLVersion", QLatin1String(kVersion));
    doc.SetAttribute(root, "ComponentCount", Variant(std::uint32_t(m_common.m_components.size())));
    doc.SetAttribute(root, "ConnLinkCount", Variant(std::uint32_t(m_common.m_links.size())));
    doc.SetAttributeText(root, "CheckConfiguration", boolText(m_common.m_bCheckConfiguration));

    // Everything above only builds the tree. If saving it fails, the modified flag stays as it
    // was.
    if (!doc.SaveIndented(ProjectFileName(path))) {
        // The reason names the file: "<path>: <why>".
        services.AddLogMessage(1, kLogCode, LoadTranslatedString(IDS_CANNOT_SAVE_FILE) + QStringLiteral("! ") + doc.lastError());
        return finish(false);
    }
    return finish(true);
}

} // namespace kuv
