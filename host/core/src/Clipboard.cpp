// Copy, paste and merge: the clipboard file and the GUID rewriting.
#include <hostcore/HostStrings.h>
#include <hostcore/ProjectFile.h>

#include <kuv/numbers.h>
#include <kuv/protocol.h>

#include <QDir>
#include <QFile>

#include <unordered_map>

namespace kuv {

// Carries groups of components between the pages, a clipboard file and another project, as XML
// documents whose GUIDs are rewritten on the way. Copying writes the selection with its twins and
// the links inside it; pasting renumbers that file in place, then creates the components first and
// the links between them second. A merge renumbers the other project into a temporary file and
// reads that one into the open project. Both routes share one renumbering routine, which lowers
// the common working flag when it ends, so a caller that needs the flag raises it afterwards. The
// paste counter, cleared by a copy, spaces out repeated pastes.
QString ProjectFile::clipboardPath() const { return QDir(m_common.tempFolder()).filePath(QStringLiteral("copy.xml")); }
QString ProjectFile::comparePath() const { return QDir(m_common.tempFolder()).filePath(QStringLiteral("compare.tmp")); }

bool ProjectFile::CopyObjects() {
    CXmlNode doc;
    if (!doc.Create(QStringLiteral("CopyObjects"))) return false;
    XmlNode root = doc.GetDocumentElement();
    // Both halves of a twin pair carry the same old and the same fresh GUID; only the record index
    // and the view differ.
    struct Entry {
        Guid old, fresh;
        std::int32_t index;
        bool operate;
    };
    std::vector<Entry> map;
    auto listed = [&](std::int32_t index) {
        for (const Entry& e : map)
            if (e.index == index) return true;
        return false;
    };
    // A selected component brings its twin along even if the twin is not selected. When both are
    // selected, the second is already listed and is skipped, so no record is written twice.
    for (std::uint32_t i : m_common.m_selection) {
        const std::int32_t index = std::int32_t(i);
        if (!m_common.isValidIndex(index) || listed(index)) continue;
        const ComponentInfo& r = m_common.m_components[i];
        Guid fresh;
        CoCreateGuid(&fresh);
        const Entry e{r.guid, fresh, index, r.isOperatorView};
        // The operator-view half goes into the list ahead of its design half, whichever of the two
        // was selected; the order of the list is the order of the elements in the file.
        if (r.isOperatorView) map.push_back(e);
        const std::int32_t twin = m_common.FindTwinComponent(index);
        if (twin >= 0 && !listed(twin))
            map.push_back({r.guid, fresh, twin, m_common.m_components[std::size_t(twin)].isOperatorView});
        if (!r.isOperatorView) map.push_back(e);
    }
    for (const Entry& e : map) WriteComponent(doc, doc.AddChild(root, "Component"), e.fresh.toString(), e.index);
    // Gives the fresh GUID for an old one, or false when the component is not being copied. The
    // first match is enough because twins share both values.
    auto freshOf = [&](const Guid& g, Guid* out) {
        for (const Entry& e : map) {
            if (e.old == g) {
                *out = e.fresh;
                return true;
            }
        }
        return false;
    };
    for (const LinkInfo& l : m_common.m_links) {
        Guid a, b;
        // A link is copied only if it is live and both of its ends are in the copied set; a link
        // leading out of the selection is dropped.
        if (!l.isLive() || !freshOf(l.firstGuid, &a) || !freshOf(l.secondGuid, &b)) continue;
        XmlNode e = doc.AddChild(root, "ConnectionLink");
        doc.SetAttribute(e, "firstContNum", Variant(l.firstContNum));
        doc.SetAttributeText(e, "firstCont_hostGUID", a.toString());
        doc.SetAttribute(e, "secondContNum", Variant(l.secondContNum));
        doc.SetAttributeText(e, "secondCont_hostGUID", b.toString());
        doc.SetAttribute(e, "linkColor", Variant(l.linkColor));
        doc.SetAttributeText(e, "isVertical", l.isVertical ? QStringLiteral("True") : QStringLiteral("False"));
    }
    const bool ok = doc.SaveIndented(clipboardPath());
    // The next paste counts from 1 again and so lands 25 units from the originals.
    m_common.m_pasteCounter = 0;
    return ok;
}

// Returns -1 while the project runs, when the clipboard cannot be renumbered or loaded, or when no
// page with a design window is active. Otherwise the result is the growth of the component table,
// so a pasted twin pair counts as two.
std::int32_t ProjectFile::PasteObjects(std::int32_t x, std::int32_t y, bool atPoint) {
    if (m_common.m_bRunning) return -1;
    const QString path = clipboardPath();
    // Writing fresh GUIDs back to the file before each paste keeps a second paste of the same copy
    // from reusing the GUIDs of the first. Twins and link ends still agree, since they go through
    // one map.
    if (!RenumberCopyGuids(path, path)) return -1;
    ++m_common.m_pasteCounter;
    const std::size_t first = m_common.m_components.size();
    const std::int32_t page = m_common.PageOfWindow(m_common.m_lastActivePage);
    if (page < 0 || !IsWindow(m_common.m_pages[std::size_t(page)].design)) return -1;
    const bool operateMode = m_common.m_pages[std::size_t(page)].mode == QLatin1String("operate");
    CXmlNode doc;
    if (!doc.Load(path)) {
        m_common.services().ShowMessage(LoadTranslatedString(IDS_PROJECT_OPEN_ERROR) + QLatin1Char('.'));
        return -1;
    }
    // Raised only here because the renumbering above clears this flag on its way out.
    m_common.m_bWorking = true;
    m_readingPath = path;
    beginTypedAttributes();
    const XmlNode root = doc.GetDocumentElement();
    bool haveOrigin = false;
    std::int32_t L0 = 0, T0 = 0;
    // The file keeps the copied coordinates, so the shift is multiplied by the counter: 25 for the
    // first paste, 50 for the second, 75 for the third.
    const std::int64_t step = 25 * std::int64_t(m_common.m_pasteCounter);
    for (XmlNode e = doc.GetFirstChild(root); e; e = doc.GetNextSibling(e)) {
        if (!CXmlNode::NameIs(e, "Component")) continue;
        const bool operate = CXmlNode::AttributeText(e, "IsOperatorView") == QLatin1String("True");
        std::int32_t left = boundedCoordinate(cAtoi(CXmlNode::AttributeText(e, "Left")));
        std::int32_t top = boundedCoordinate(cAtoi(CXmlNode::AttributeText(e, "Top")));
        // The first component element in the file fixes the origin that a paste at a point is
        // measured from.
        if (!haveOrigin) {
            L0 = left;
            T0 = top;
            haveOrigin = true;
        }
        // Only components of the view the page is showing follow the point; their twins in the
        // other view take the plain step. With the origin at 100 and x = 300, a component at 160
        // lands at 360, so the group keeps its layout. The sums are made in 64 bits and then
        // bounded.
        if (atPoint && operateMode == operate) {
            left = boundedCoordinate(std::int64_t(left) + x - L0);
            top = boundedCoordinate(std::int64_t(top) + y - T0);
        } else {
            left = boundedCoordinate(std::int64_t(left) + step);
            top = boundedCoordinate(std::int64_t(top) + step);
        }
        // The moved position goes into the loaded document for ReadComponent to pick up; this
        // document is not saved.
        doc.SetAttribute(e, "Left", Variant(left));
        doc.SetAttribute(e, "Top", Variant(top));
        // The clipboard is written by this version: its attributes mean what they say.
        ReadComponent(doc, e, page, QLatin1String(kVersion));
    }
    // Links need a second pass because both ends are looked up among the records just created.
    for (XmlNode l = doc.GetFirstChild(root); l; l = doc.GetNextSibling(l)) {
        if (!CXmlNode::NameIs(l, "ConnectionLink")) continue;
        Guid g1, g2;
        if (FAILED(Guid::fromString(CXmlNode::AttributeText(l, "firstCont_hostGUID"), &g1)) ||
            FAILED(Guid::fromString(CXmlNode::AttributeText(l, "secondCont_hostGUID"), &g2)))
            continue;
        // Twins share a GUID, so the lookup can give both; a link is attached to the design-view
        // record.
        auto designOf = [&](const Guid& g) {
            std::int32_t found = -1;
            for (std::int32_t i : m_common.FindByGuid(g))
                if (m_common.isValidIndex(i) && !m_common.m_components[std::size_t(i)].isOperatorView) found = i;
            return found;
        };
        const std::int32_t a = designOf(g1), b = designOf(g2);
        if (a < 0 || b < 0) continue;
        m_common.BeginLink(a, cAtoi(CXmlNode::AttributeText(l, "firstContNum")));
        const std::int32_t link = m_common.m_currentLink;
        if (!m_common.EndLink(a, b, cAtoi(CXmlNode::AttributeText(l, "secondContNum")))) continue;
        LinkInfo& made = m_common.m_links[std::size_t(link)];
        QString t;
        // Colours are unsigned 32-bit values, so the text is read as 64 bits: 4294967295 would not
        // fit a signed 32-bit number. An absent or empty attribute leaves the new link's colour as
        // it is.
        if (doc.GetAttribute(l, "linkColor", &t) && !t.isEmpty()) made.linkColor = std::uint32_t(cAtoll(t));
        made.isVertical = CXmlNode::AttributeText(l, "isVertical") == QLatin1String("True");
    }
    m_common.RestoreZOrder();
    m_common.SelectPastedComponents(std::int32_t(first));
    if (m_common.m_mainFrame) PostMessage(m_common.m_mainFrame, WM_KUV_REFRESH_PROJECT_TREE, 0, 0);
    m_common.m_bWorking = false;
    m_common.SetModified(true);
    return std::int32_t(m_common.m_components.size() - first);
}

bool ProjectFile::RenumberCopyGuids(const QString& source, const QString& destination) {
    return renumber(source, destination, false);
}

bool ProjectFile::RenumberProjectGuids(const QString& source, const QString& destination) {
    return renumber(source, destination, true);
}

// Loads the whole source before writing, so source and destination may be the same path. Each old
// GUID gets one new GUID for the whole document, which keeps twins, links and bindings consistent.
bool ProjectFile::renumber(const QString& source, const QString& destination, bool project) {
    HostServices& services = m_common.services();
    m_common.m_bBulkUpdate = true;
    m_common.m_bWorking = true;
    // Every return after the flags are set must pass through here, or they would stay raised.
    auto done = [&](bool ok) {
        m_common.m_bBulkUpdate = false;
        m_common.m_bWorking = false;
        return ok;
    };
    CXmlNode doc;
    if (!doc.Load(source)) {
        services.ShowMessage(LoadTranslatedString(IDS_PROJECT_OPEN_ERROR));
        return done(false);
    }
    const XmlNode root = doc.GetDocumentElement();
    services.SetProgressRange(cAtoi(CXmlNode::AttributeText(root, "ComponentCount")));
    std::unordered_map<Guid, Guid> map;
    // A missing or unreadable GUID is left as it stands. With addUnknown false, a GUID not met
    // before is also kept instead of being given a new one.
    auto remap = [&](XmlNode e, const char* name, bool addUnknown) {
        Guid old;
        QString text;
        if (!doc.GetAttribute(e, name, &text) || FAILED(Guid::fromString(text, &old))) return;
        auto it = map.find(old);
        if (it == map.end()) {
            if (!addUnknown) return;
            it = map.emplace(old, Guid::create()).first;
        }
        doc.SetAttributeText(e, name, it->second.toString());
    };
    bool firstLink = true;
    auto link = [&](XmlNode l) {
        if (project && firstLink) {
            services.SetProgressRange(cAtoi(CXmlNode::AttributeText(root, "ConnLinkCount")));
            services.ShowProgress(true, LoadTranslatedString(IDS_LOADING_LINKS));
        }
        firstLink = false;
        remap(l, "ownGUID", true);
        remap(l, "firstCont_hostGUID", true);
        remap(l, "secondCont_hostGUID", true);
    };
    for (XmlNode c = doc.GetFirstChild(root); c; c = doc.GetNextSibling(c)) {
        if (!project && CXmlNode::NameIs(c, "Component")) {
            remap(c, "GUID", true);
        } else if (project && CXmlNode::NameIs(c, "Page")) {
            for (XmlNode e = doc.GetFirstChild(c); e; e = doc.GetNextSibling(e))
                if (CXmlNode::NameIs(e, "Component")) remap(e, "GUID", true);
        } else if (CXmlNode::NameIs(c, "ConnectionLink")) {
            link(c);
        } else if (project && CXmlNode::NameIs(c, "Connections")) {
            for (XmlNode l = doc.GetFirstChild(c); l; l = doc.GetNextSibling(l))
                if (CXmlNode::NameIs(l, "ConnectionLink")) link(l);
        }
    }
    // A separate pass after all pages and links, so the map is complete wherever the configuration
    // stands in the document. A binding to a GUID not met there keeps its text.
    if (project) {
        // Configuration bindings follow their components to the new GUIDs.
        for (XmlNode c = doc.GetFirstChild(root); c; c = doc.GetNextSibling(c)) {
            if (!CXmlNode::NameIs(c, "Configuration")) continue;
            for (XmlNode tab = c.first_child(); tab; tab = tab.next_sibling())
                for (XmlNode p = tab.first_child(); p; p = p.next_sibling())
                    for (XmlNode b = p.first_child(); b; b = b.next_sibling()) remap(b, "GUID", false);
        }
    }
    services.ShowProgress(false, LoadTranslatedString(IDS_STATUS_READY));
    services.SetProgressPosition(0);
    const bool ok = doc.SaveIndented(destination);
    return done(ok);
}

// The other project's file is only read; the new GUIDs go to the temporary copy. This lets a
// project be merged with a copy of itself without the two sets of components sharing GUIDs. A
// failure to write the copy is also reported as OpenFailed.
ReadResult ProjectFile::MergeProject(const QString& path) {
    const QString temp = comparePath();
    if (!RenumberProjectGuids(path, temp)) return ReadResult::OpenFailed;
    // The open project keeps its own compile options and configuration check.
    const CompileParams options = m_common.m_compile;
    // Saved before the reading and put back whatever its result.
    const bool checkConfiguration = m_common.m_bCheckConfiguration;
    const ReadResult r = ReadProject(temp);
    m_common.m_compile = options;
    m_common.m_bCheckConfiguration = checkConfiguration;
    QFile::remove(temp);
    // The merged project is saved nowhere yet.
    m_common.SetModified(true);
    return r;
}

} // namespace kuv
