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

constexpr int kPages = 10;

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
bool writeProject(const QString& path, int components) {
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
    for (int p = 0; p < kPages; ++p) {
        XmlNode page = doc.AddChild(root, "Page");
        doc.SetAttributeText(page, "name", QStringLiteral("Страница %1").arg(p + 1));
        const int per = components / kPages;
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
    for (int i = 0; i + 1 < components; ++i) link(i, i + 1, 1);
    for (int i = 0; i + 2 < components; ++i) link(i, i + 2, 2);
    for (int i = 0; made < linkCount; ++i) link(i, i + 3, 1);
    doc.AddChild(root, "Configuration");
    return doc.SaveIndented(path);
}


// One size: its file written, parsed, loaded and closed; the best of the repetitions.
struct Figures {
    double parse = 1e300, load = 1e300, close = 1e300;
    double kibPerComponent = 0;
};

bool measure(const QString& path, int components, int repetitions, Figures* f) {
    if (!writeProject(path, components)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    for (int r = 0; r < repetitions; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        pugi::xml_document doc;
        if (!doc.load_file(path.toLocal8Bit().constData())) return false;
        f->parse = std::min(f->parse, msSince(t0));
    }
    for (int r = 0; r < repetitions; ++r) {
        const long before = residentKiB();
        CCommon common;
        ProjectFile file(common);
        auto t0 = std::chrono::steady_clock::now();
        const ReadResult result = file.ReadProject(path);
        QCoreApplication::sendPostedEvents();   // the first turn of the event loop: the new windows are polished
        f->load = std::min(f->load, msSince(t0));
        if (result != ReadResult::Read || common.m_components.size() != std::size_t(components)) {
            std::fprintf(stderr, "the project was not read\n");
            return false;
        }
        if (r == 0) f->kibPerComponent = double(residentKiB() - before) / components;
        t0 = std::chrono::steady_clock::now();
        common.CloseProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the widgets go as well
        f->close = std::min(f->close, msSince(t0));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!bench::registerModule(QStringLiteral("KuvSum"))) return 1;
    const QString path = home.filePath(QStringLiteral("large.kvx"));

    // Load and close should grow linearly: per component they stay flat across the sizes.
    std::printf("%10s %10s %10s %10s %12s %12s %10s %12s\n", "components", "parse ms", "load ms", "close ms",
                "load us/comp", "close us/comp", "load/parse", "KiB/comp");
    for (int components : {2500, 5000, 10000, 20000, 40000}) {
        Figures f;
        if (!measure(path, components, components > 10000 ? 1 : repetitions, &f)) return 1;
        std::printf("%10d %10.2f %10.2f %10.2f %12.1f %12.1f %10.1f %12.2f\n", components, f.parse, f.load, f.close,
                    1000 * f.load / components, 1000 * f.close / components, f.load / f.parse, f.kibPerComponent);
    }
    std::printf("goal at 10000 components (20000 links): load <= 150 ms and <= 20x the parse, <= 4 KiB per component\n");
    return 0;
}
