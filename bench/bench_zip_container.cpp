// Office templates: the in-memory zip archive opening and saving a 5 MB package
// (from and to files, and from and to bytes) against zlib's compress2 and
// uncompress of the same members; and filling 1000 markers in a 5 MB
// document.xml against one pass that replaces every marker by a table look-up.
// Prints the best of several runs and the ratios ours/peer.
#include <OfficeDocument.h>
#include <ZipFile.h>

#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kuv::ooxml;

namespace {

constexpr int kRuns = 5;

// Keeps the shortest of five runs, which leaves out disturbed ones and a cold first run. The first
// failure ends it with -1, so a negative time means that fn returned false.
double bestMs(const std::function<bool()>& fn) {
    using clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = clock::now();
        if (!fn()) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
    return best;
}

// Text like a document's body: paragraphs of words, with markers where asked.
QByteArray documentXml(qsizetype size, int markers) {
    // A fixed seed, so each start of the benchmark packs the same text.
    QRandomGenerator g(33);
    static const char* const words[] = {"Измерение", "канал", "value", "Отчёт", "датчик", "result", "температура", "12.5"};
    QByteArray out = "<w:document><w:body>";
    // The distance between markers in bytes: 5242880 / 1000 = 5242. Without markers the value is
    // unused, because next < markers is false from the start.
    const qsizetype step = markers ? size / markers : size;
    int next = 0;
    while (out.size() < size) {
        out += "<w:p><w:r><w:t>";
        for (int w = 0; w < 12; ++w) {
            out += words[g.bounded(8)];
            out += ' ';
        }
        // Marker n goes into the first paragraph that starts its closing once the text has reached
        // step * n bytes; marker 3 waits for 15726 bytes and is written as &amp;V3/&amp;. A
        // paragraph takes at most one, which is enough because it is far shorter than the step.
        if (next < markers && out.size() >= step * next) out += "&amp;V" + QByteArray::number(next++) + "/&amp;";
        out += "</w:t></w:r></w:p>";
    }
    return out + "</w:body></w:document>";
}

// Returns the archive and leaves the plain members in *members, so that the zlib peer works on the
// same data. The parts add up to about 5 MB: 3 MB of document, 600 KB of styles, a 1 MB picture
// and 20 items of 20000 bytes.
QByteArray package(std::vector<std::pair<QString, QByteArray>>* members) {
    QRandomGenerator g(7);
    QByteArray picture(1 << 20, Qt::Uninitialized);
    // Random bytes behave like an already compressed picture; the count is in 32-bit words, hence
    // the division by 4.
    g.fillRange(reinterpret_cast<quint32*>(picture.data()), std::size_t(picture.size() / 4));
    *members = {{"[Content_Types].xml", QByteArray("<Types><Default Extension=\"xml\"/></Types>").repeated(20)},
                {"word/document.xml", documentXml(3 << 20, 0)},
                {"word/styles.xml", documentXml(600 << 10, 0)},
                {"word/media/image1.png", picture},
                {"word/_rels/document.xml.rels", QByteArray("<Relationship Target=\"x\"/>").repeated(40)}};
    for (int i = 0; i < 20; ++i) members->push_back({QStringLiteral("customXml/item%1.xml").arg(i), documentXml(20000, 0)});
    ZipWriter w;
    // The flag is false for the png alone, whose random bytes deflate could not shrink.
    for (const auto& [name, data] : *members) w.add(name, data, !name.endsWith(QLatin1String(".png")));
    return w.finish();
}

} // namespace

int main() {
    QTemporaryDir dir;
    std::vector<std::pair<QString, QByteArray>> members;
    const QByteArray zip = package(&members);
    const QString in = dir.filePath(QStringLiteral("in.docx")), out = dir.filePath(QStringLiteral("out.docx"));
    {
        // Puts the package on disk once, untimed, so that the file measurement has something to
        // open.
        CZipFile z;
        if (z.OpenBytes(zip) != 0 || z.Save(in) != 0) {
            std::fprintf(stderr, "cannot make the package\n");
            return 1;
        }
    }
    qsizetype total = 0;
    for (const auto& m : members) total += m.second.size();
    std::printf("package: %lld members, %.1f MB of data, %.1f MB archive\n", (long long)members.size(),
                total / 1048576.0, zip.size() / 1048576.0);

    const double oursFile = bestMs([&] {
        CZipFile z;
        return z.Open(in) == 0 && z.Save(out) == 0;
    });
    const double oursMemory = bestMs([&] {
        CZipFile z;
        QByteArray image;
        return z.OpenBytes(zip) == 0 && z.SaveBytes(&image) == 0;
    });
    // zlib's one-call functions on the same members: each inflated once and deflated once.
    std::vector<QByteArray> packed;
    for (const auto& m : members) {
        // compressBound is the worst case for this length, so the buffer cannot be too small. n
        // goes in as the room and comes back as the length used, to which the array is then cut.
        QByteArray p(qsizetype(compressBound(uLong(m.second.size()))), Qt::Uninitialized);
        uLongf n = uLongf(p.size());
        compress2(reinterpret_cast<Bytef*>(p.data()), &n, reinterpret_cast<const Bytef*>(m.second.constData()),
                  uLong(m.second.size()), Z_DEFAULT_COMPRESSION);
        p.resize(qsizetype(n));
        packed.push_back(p);
    }
    const double peer = bestMs([&] {
        for (std::size_t k = 0; k < members.size(); ++k) {
            const QByteArray& data = members[k].second;
            // A zlib stream does not tell its unpacked size, so the known length of the member
            // sizes the buffer.
            QByteArray plain(data.size(), Qt::Uninitialized);
            uLongf n = uLongf(plain.size());
            if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &n, reinterpret_cast<const Bytef*>(packed[k].constData()),
                           uLong(packed[k].size())) != Z_OK)
                return false;
            QByteArray again(qsizetype(compressBound(n)), Qt::Uninitialized);
            uLongf m = uLongf(again.size());
            if (compress2(reinterpret_cast<Bytef*>(again.data()), &m, reinterpret_cast<const Bytef*>(plain.constData()), n,
                          Z_DEFAULT_COMPRESSION) != Z_OK)
                return false;
        }
        return true;
    });
    std::printf("open+save, files (temporary file, fsync, rename) %8.1f ms   ours/zlib %5.2f\n", oursFile, oursFile / peer);
    std::printf("open+save, bytes in memory                       %8.1f ms   ours/zlib %5.2f\n", oursMemory,
                oursMemory / peer);
    std::printf("zlib uncompress+compress2 of the members         %8.1f ms\n", peer);

    // 1000 markers in a 5 MB document part.
    const QByteArray doc = documentXml(5 << 20, 1000);
    ZipWriter w;
    w.add(QStringLiteral("word/document.xml"), doc);
    const QByteArray docZip = w.finish();
    std::vector<std::pair<QString, QString>> values;
    for (int i = 0; i < 1000; ++i) values.push_back({QStringLiteral("V%1").arg(i), QStringLiteral("значение %1").arg(i)});
    // Lives outside the timed runs and receives the filled part of each, so the last result is
    // still there for the comparison at the end.
    CWordDocx filled;
    if (filled.OpenBytes(docZip) != 0) return 1;
    // Filling changes the document, so each run has to open a fresh one. The opening is therefore
    // part of this time and is measured alone below to be subtracted.
    const double fillOurs = bestMs([&] {
        CWordDocx d;
        if (d.OpenBytes(docZip) != 0) return false;
        const auto t0 = std::chrono::steady_clock::now();
        d.FillMarkers(values, false);
        (void)t0;
        // d ends with the run, so its part is handed over here. The archive was made with one
        // member, which is why the index is 0.
        filled.setMemberData(0, *d.currentPart());
        return true;
    });
    const double openOnly = bestMs([&] {
        CWordDocx d;
        return d.OpenBytes(docZip) == 0;
    });
    QByteArray peerOut;
    const double fillPeer = bestMs([&] {
        // The table is built inside the run, as the peer's share of preparing the values; they are
        // escaped here because the pass copies them straight into XML.
        QHash<QByteArray, QByteArray> table;
        for (const auto& [name, value] : values) table.insert(name.toUtf8(), COfficeBase::escapeXml(value));
        QByteArray o;
        // The spare sixteenth covers the growth, so the output need not be reallocated: V12 with
        // its marks takes 14 bytes and its value 19.
        o.reserve(doc.size() + doc.size() / 16);
        qsizetype from = 0, at;
        while ((at = doc.indexOf("&amp;", from)) >= 0) {
            const qsizetype end = doc.indexOf("/&amp;", at + 5);
            if (end < 0) break;
            // The opening mark is 5 bytes and the closing one 6. With at = 100 and the name V12,
            // the name starts at 105, end is 108 and the scan goes on at 114.
            auto it = table.constFind(doc.mid(at + 5, end - at - 5));
            // An unknown name stays as text: only the opening mark is copied, and the search
            // resumes right behind it, so a marker starting before end is still found.
            if (it == table.constEnd()) {
                o.append(doc.constData() + from, at + 5 - from);
                from = at + 5;
                continue;
            }
            o.append(doc.constData() + from, at - from);
            o.append(*it);
            from = end + 6;
        }
        // Copies what follows the last marker, or the whole document when it has none.
        o.append(doc.constData() + from, doc.size() - from);
        peerOut = std::move(o);
        return true;
    });
    // A difference of two separate best times, so it is an estimate of the fill and not a
    // measurement of it.
    const double fillNet = fillOurs - openOnly;
    std::printf("fill 1000 markers in %.1f MB: ours %.1f ms (open %.1f ms + fill %.1f ms), one pass %.1f ms, "
                "ours/one pass %.1f (fill alone %.1f)\n",
                doc.size() / 1048576.0, fillOurs, openOnly, fillNet, fillPeer, fillOurs / fillPeer, fillNet / fillPeer);
    std::printf("same result: %s\n", *filled.currentPart() == peerOut ? "yes" : "NO");
    return 0;
}
