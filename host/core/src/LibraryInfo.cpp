/*
 * Reads the library XML into m_library and, on request, hands the entries to the services for
 * display. Each Page element gives a ROOT entry, followed by its Component children, which carry
 * the page's number and icon. The list is emptied before the file is looked for, so a missing or
 * unreadable file leaves it empty.
 */
#include <hostcore/LibraryInfo.h>

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>
#include <hostcore/XmlNode.h>

#include <kuv/numbers.h>

#include <QDir>
#include <QFileInfo>

namespace kuv {

// Returns 0 on every path, so a caller learns the outcome from m_library. The values a and b are
// only passed through to AddLibraryComponent.
std::int32_t ReadLibraryXml(CCommon& common, bool fill, std::int32_t a, std::int32_t b) {
    if (common.m_mainFrame && !IsWindow(common.m_mainFrame)) return 0;
    common.services().ReadLibraryBlocks(common);
    common.m_library.clear();
    const QString path = QDir(common.m_programFolder).filePath(common.m_libInfoFile);
    if (!QFileInfo(path).isFile()) return 0;
    CXmlNode doc;
    if (!doc.Load(path)) {
        common.services().ShowMessage(LoadTranslatedString(IDS_LIBRARY_OPEN_ERROR) + QStringLiteral(". ") +
                                      LoadTranslatedString(IDS_XML_OPEN_ERROR) + QStringLiteral("."));
        common.m_bWorking = false;
        return 0;
    }
    std::int32_t pageNumber = 0;
    for (XmlNode page = doc.GetFirstChild(doc.GetDocumentElement()); page; page = doc.GetNextSibling(page)) {
        if (!CXmlNode::NameIs(page, "Page")) continue;
        LibraryComponentInfo pageEntry;
        // Only Page elements are counted, starting at 1.
        pageEntry.page = ++pageNumber;
        pageEntry.icon = cAtoi(CXmlNode::AttributeText(page, "icon"));
        pageEntry.name = TranslateText(CXmlNode::AttributeText(page, "root"));
        pageEntry.progId = QStringLiteral("ROOT");
        common.m_library.push_back(pageEntry);
        for (XmlNode c = doc.GetFirstChild(page); c; c = doc.GetNextSibling(c)) {
            if (!CXmlNode::NameIs(c, "Component")) continue;
            const QString name = CXmlNode::AttributeText(c, "name");
            const QString progId = CXmlNode::AttributeText(c, "ProgID");
            if (name.isEmpty() || progId.isEmpty()) continue;
            LibraryComponentInfo entry;
            entry.page = pageEntry.page;
            entry.icon = pageEntry.icon;
            entry.name = TranslateText(name);
            entry.progId = progId;
            // Text and comment nodes are skipped. Only the first child element is considered, so a
            // Property that follows another element is not read.
            XmlNode first = c.first_child();
            while (first && first.type() != pugi::node_element) first = first.next_sibling();
            if (CXmlNode::NameIs(first, "Property")) {
                // The comparison is exact: "True" sets the flag, "true" does not.
                entry.inOperate = CXmlNode::AttributeText(first, "inOperate") == QLatin1String("True");
                entry.inDesign = CXmlNode::AttributeText(first, "InDesign") == QLatin1String("True");
                entry.help = CXmlNode::AttributeText(first, "help");
            }
            common.m_library.push_back(entry);
        }
    }
    if (fill) {
        // All pages are added before any component, so a component's page is already there when it
        // arrives.
        for (const LibraryComponentInfo& e : common.m_library)
            if (e.progId == QLatin1String("ROOT")) common.services().AddLibraryComponent(e, a, b);
        for (const LibraryComponentInfo& e : common.m_library) {
            if (e.progId == QLatin1String("ROOT")) continue;
            LibraryComponentInfo shown = e;
            // Cleared in the copy only; m_library keeps the page's icon.
            shown.icon = 0;
            common.services().AddLibraryComponent(shown, a, b);
        }
    }
    return 0;
}

} // namespace kuv
