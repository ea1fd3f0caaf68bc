/*
 * Builds a project as one XML tree and saves it: a root with the two counts, the pages with their
 * components, the links and an empty Configuration. The GUIDs are made before any component,
 * because pages and links share the list and a link names both its ends by GUID. Links run from a
 * lower index to a higher one, so the blocks form no loop. The result of the function is that of
 * the final save.
 */
#pragma once
// The large project of the load benchmarks: sum blocks on 10 pages, each feeding
// the next two, twice as many links as blocks.
#include <hostcore/Common.h>
#include <hostcore/XmlNode.h>

#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::bench {

constexpr int kLargeProjectPages = 10;

// Sum i feeds Sum i+1 (input 1) and Sum i+2 (input 2); reactions are off so that
// the start passes of the reader pull each value once.
inline bool writeLargeProject(const QString& path, int components) {
    const int linkCount = 2 * components;
    CXmlNode doc;
    doc.Create(QStringLiteral("Project"));
    XmlNode root = doc.GetDocumentElement();
    doc.SetAttributeText(root, "ProjectXMLVersion", QStringLiteral("1.2"));
    doc.SetAttribute(root, "ComponentCount", Variant(std::int32_t(components)));
    doc.SetAttribute(root, "ConnLinkCount", Variant(std::int32_t(linkCount)));
    std::vector<QString> guids;
    for (int i = 0; i < components; ++i) guids.push_back(Guid::create().toString());
    const QString clsid = QStringLiteral("{1C30490E-196E-488E-AC59-53E09CFB7672}");
    for (int p = 0; p < kLargeProjectPages; ++p) {
        XmlNode page = doc.AddChild(root, "Page");
        doc.SetAttributeText(page, "name", QStringLiteral("Страница %1").arg(p + 1));
        // The division drops a remainder, so the count has to be a multiple of 10: 500 components
        // give 50 per page.
        const int per = components / kLargeProjectPages;
        for (int i = p * per; i < (p + 1) * per; ++i) {
            XmlNode c = doc.AddChild(page, "Component");
            doc.SetAttributeText(c, "GUID", guids[std::size_t(i)]);
            doc.SetAttributeText(c, "ProgID", QStringLiteral("Kuv.Sum.1"));
            doc.SetAttributeText(c, "CLSID", clsid);
            doc.SetAttributeText(c, "IsOperatorView", QStringLiteral("False"));
            doc.SetAttributeText(c, "Caption", QStringLiteral("Сумма %1").arg(i));
            // Ten columns 80 apart, rows 70 apart: with 50 per page, component 23 gets Left 260
            // and Top -160.
            doc.SetAttribute(c, "Left", Variant(std::int32_t(20 + 80 * (i % 10))));
            doc.SetAttribute(c, "Top", Variant(std::int32_t(-(20 + 70 * ((i % per) / 10)))));
            doc.SetAttributeText(c, "FirstReaction", QStringLiteral("False"));
            doc.SetAttributeText(c, "SecondReaction", QStringLiteral("False"));
            doc.SetAttribute(c, "First", Variant(float(i % 7)));
            doc.SetAttribute(c, "Second", Variant(0.5f));
        }
    }
    XmlNode links = doc.AddChild(root, "Connections");
    int made = 0;
    auto link = [&](int a, int b, int contact) {
        XmlNode l = doc.AddChild(links, "ConnectionLink");
        doc.SetAttributeText(l, "firstCont_hostGUID", guids[std::size_t(a)]);
        doc.SetAttribute(l, "firstContNum", Variant(std::int32_t(3)));
        doc.SetAttributeText(l, "secondCont_hostGUID", guids[std::size_t(b)]);
        doc.SetAttribute(l, "secondContNum", Variant(std::int32_t(contact)));
        ++made;
    };
    for (int i = 0; i + 1 < components; ++i) link(i, i + 1, 1);
    for (int i = 0; i + 2 < components; ++i) link(i, i + 2, 2);
    // The two loops above make 2n - 3 links, 997 for 500 components. This one adds the last three,
    // 0 to 3, 1 to 4 and 2 to 5, so the number matches ConnLinkCount; it needs at least six
    // components.
    for (int i = 0; made < linkCount; ++i) link(i, i + 3, 1);
    doc.AddChild(root, "Configuration");
    return doc.SaveIndented(path);
}

} // namespace kuv::bench
