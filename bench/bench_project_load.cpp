// Loading a project of 10,000 sum blocks on 10 pages and 20,000 links through
// the host core, against pugixml parsing the same file alone. Prints both
// times, their ratio and the resident size after loading.
//   bench_project_load [repetitions]
#include "bench_host.h"

#include <hostcore/Common.h>
#include <hostcore/ProjectFile.h>
#include <hostcore/XmlNode.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace kuv;

namespace {

constexpr int kComponents = 10000;
constexpr int kPages = 10;
constexpr int kLinks = 20000;

// Resident set size in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Sum i feeds Sum i+1 (input 1) and Sum i+2 (input 2); reactions are off so that
// the start passes of the reader pull each value once.
bool writeProject(const QString& path) {
    CXmlNode doc;
    doc.Create(QStringLiteral("Project"));
    XmlNode root = doc.GetDocumentElement();
    doc.SetAttributeText(root, "ProjectXMLVersion", QStringLiteral("1.2"));
    doc.SetAttribute(root, "ComponentCount", Variant(std::int32_t(kComponents)));
    doc.SetAttribute(root, "ConnLinkCount", Variant(std::int32_t(kLinks)));
    std::vector<QString> guids;
    for (int i = 0; i < kComponents; ++i) guids.push_back(Guid::create().toString());
    const QString clsid = QStringLiteral("{1C30490E-196E-488E-AC59-53E09CFB7672}");
    for (int p = 0; p < kPages; ++p) {
        XmlNode page = doc.AddChild(root, "Page");
        doc.SetAttributeText(page, "name", QStringLiteral("Страница %1").arg(p + 1));
        const int per = kComponents / kPages;
        for (int i = p * per; i < (p + 1) * per; ++i) {
            XmlNode c = doc.AddChild(page, "Component");
            doc.SetAttributeText(c, "GUID", guids[std::size_t(i)]);
            doc.SetAttributeText(c, "ProgID", QStringLiteral("Kuv.Sum.1"));
            doc.SetAttributeText(c, "CLSID", clsid);
            doc.SetAttributeText(c, "IsOperatorView", QStringLiteral("False"));
            doc.SetAttributeText(c, "Caption", QStringLiteral("Сумма %1").arg(i));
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
    for (int i = 0; i + 1 < kComponents; ++i) link(i, i + 1, 1);
    for (int i = 0; i + 2 < kComponents; ++i) link(i, i + 2, 2);
    for (int i = 0; made < kLinks; ++i) link(i, i + 3, 1);
    doc.AddChild(root, "Configuration");
    return doc.SaveIndented(path);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    if (!bench::registerModule(QStringLiteral("KuvSum"))) return 1;
    const QString path = home.filePath(QStringLiteral("large.kvx"));
    if (!writeProject(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("project: %d components on %d pages, %d links, %lld bytes\n", kComponents, kPages, kLinks,
                qlonglong(QFile(path).size()));

    double parseBest = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        pugi::xml_document doc;
        if (!doc.load_file(path.toLocal8Bit().constData())) return 1;
        parseBest = std::min(parseBest, msSince(t0));
    }

    const long before = residentKiB();
    long afterLoad = 0;
    double loadBest = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        CCommon common;
        ProjectFile file(common);
        const auto t0 = std::chrono::steady_clock::now();
        const ReadResult result = file.ReadProject(path);
        const double ms = msSince(t0);
        if (result != ReadResult::Read) {
            std::fprintf(stderr, "the project was not read\n");
            return 1;
        }
        int live = 0;
        for (const LinkInfo& l : common.m_links) live += l.isLive();
        if (r == 0) {
            afterLoad = residentKiB();
            std::printf("loaded: %zu records, %d live links\n", common.m_components.size(), live);
        }
        loadBest = std::min(loadBest, ms);
        common.CloseProject();
    }

    std::printf("pugixml parse alone: %10.2f ms\n", parseBest);
    std::printf("host core load:      %10.2f ms\n", loadBest);
    std::printf("ratio load / parse:  %10.1f\n", loadBest / parseBest);
    std::printf("resident size: %.1f MiB before loading, %.1f MiB after (+%.1f MiB, %.1f KiB per component)\n",
                before / 1024.0, afterLoad / 1024.0, (afterLoad - before) / 1024.0,
                double(afterLoad - before) / kComponents);
    return 0;
}
