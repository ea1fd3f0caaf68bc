/*
 * Edits Word and Excel packages in memory, as bytes of their zip members and without an XML tree.
 * Opening selects a main part, and the text operations then work on whichever member m_current
 * points at, so a method that visits other parts moves that selection. Larger changes first
 * collect edits as positions in the unchanged bytes and then apply them together, which keeps the
 * positions valid. Marker filling, picture replacement and the turning of numeric shared strings
 * into numbers are built on this. The last one depends on a fixed order of steps across the string
 * table and the sheets.
 */
#include "OfficeDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>

namespace kuv::ooxml {

namespace {

// Markers are searched for in escaped XML, where the "&" at each end of a marker reads "&amp;".
const QByteArray kAmp = QByteArrayLiteral("&amp;");
const QByteArray kEndMarker = QByteArrayLiteral("/&amp;");

// Non-overlapping edits applied in one pass over the bytes.
struct Edit {
    // An offset in the bytes before any edit; a length of 0 makes the edit a pure insertion.
    qsizetype position;
    qsizetype length;
    QByteArray bytes;
};

// Copies the untouched stretches between the edits, so no position has to be shifted for an
// earlier edit. With "abcdef", replacing 2 bytes at 1 by "X" and deleting 1 byte at 4 gives
// "aXdf". The stable sort keeps insertions at the same position in the order they were added.
QByteArray applyEdits(const QByteArray& in, std::vector<Edit>& edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.position < b.position; });
    QByteArray out;
    qsizetype grow = 0;
    for (const Edit& e : edits) grow += e.bytes.size() - e.length;
    out.reserve(in.size() + std::max<qsizetype>(grow, 0));
    qsizetype from = 0;
    for (const Edit& e : edits) {
        if (e.position < from) continue;   // overlapping: the first one wins
        out.append(in.constData() + from, e.position - from);
        out.append(e.bytes);
        from = e.position + e.length;
    }
    out.append(in.constData() + from, in.size() - from);
    return out;
}

// Tags in a stretch of markup close what was open before it and open the same
// again (a marker split over runs): removing the stretch keeps the XML sound.
bool markupBalanced(const QByteArray& s) {
    // closedOutside takes the end tags of elements opened before the stretch, open the elements
    // begun inside it and not yet closed. For a stretch that closes w:t and w:r and then opens w:r
    // and w:t, the lists are (w:t, w:r) and (w:r, w:t); the second reversed equals the first, so
    // the stretch may go.
    std::vector<QByteArray> closedOutside, open;
    qsizetype at = 0;
    while ((at = s.indexOf('<', at)) >= 0) {
        const qsizetype end = s.indexOf('>', at);
        if (end < 0) return false;
        const QByteArray tag = s.mid(at + 1, end - at - 1);
        at = end + 1;
        // Comments, declarations and processing instructions are not followed; a stretch with one
        // counts as unbalanced.
        if (tag.isEmpty() || tag.startsWith('?') || tag.startsWith('!')) return false;
        if (tag.endsWith('/')) continue;
        if (tag.startsWith('/')) {
            const QByteArray name = tag.mid(1).trimmed();
            if (open.empty()) {
                closedOutside.push_back(name);
            } else {
                // An end tag that does not match the innermost open element means the stretch is
                // not well nested.
                if (open.back() != name) return false;
                open.pop_back();
            }
        } else {
            qsizetype n = 0;
            while (n < tag.size() && tag[n] != ' ' && tag[n] != '\t' && tag[n] != '\n' && tag[n] != '\r') ++n;
            open.push_back(tag.left(n));
        }
    }
    // A bare ">" in text or in an attribute value would mislead the scan above, so unequal numbers
    // refuse the stretch.
    if (s.count('<') != s.count('>')) return false;
    std::reverse(open.begin(), open.end());
    return open == closedOutside;
}

QString mimeOfExtension(const QString& ext) {
    // The keys are lower case, so the extension has to come in lower case. An unlisted one is put
    // after "image/", as "webp" gives "image/webp".
    static const std::map<QString, QString> known = {
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")}, {QStringLiteral("jpe"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},   {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("tif"), QStringLiteral("image/tiff")},  {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
        {QStringLiteral("emf"), QStringLiteral("image/x-emf")}, {QStringLiteral("wmf"), QStringLiteral("image/x-wmf")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
    };
    auto it = known.find(ext);
    return it != known.end() ? it->second : QStringLiteral("image/") + ext;
}

// A relationship target resolved against the folder of its source part.
QByteArray resolveTarget(const QByteArray& baseFolder, const QByteArray& target) {
    // A target with a leading slash counts from the package root, any other from baseFolder. From
    // "xl/drawings", "../media/image1.png" gives "xl/media/image1.png".
    QList<QByteArray> parts;
    QByteArray t = target;
    if (t.startsWith('/')) {
        t.remove(0, 1);
    } else {
        for (const QByteArray& p : baseFolder.split('/'))
            if (!p.isEmpty()) parts.append(p);
    }
    for (const QByteArray& p : t.split('/')) {
        if (p.isEmpty() || p == ".") continue;
        if (p == "..") {
            // A path that climbs above the root has no member; the empty result tells the caller
            // so.
            if (parts.isEmpty()) return {};
            parts.removeLast();
        } else {
            parts.append(p);
        }
    }
    return parts.join('/');
}

// The attribute value of name= between start and end: its range in s.
bool attributeValue(const QByteArray& s, qsizetype start, qsizetype end, const QByteArray& name, qsizetype* from,
                    qsizetype* to) {
    // name includes the equals sign. The character before it must be white space, so "Type=" does
    // not match the tail of "ContentType=". The range found leaves out the quotes, and either kind
    // of quote is accepted as long as the same one closes the value before end.
    qsizetype at = start;
    while ((at = s.indexOf(name, at)) >= 0 && at < end) {
        const bool boundary = at == 0 || s[at - 1] == ' ' || s[at - 1] == '\t' || s[at - 1] == '\n' || s[at - 1] == '\r';
        const qsizetype q = at + name.size();
        if (boundary && q < end && (s[q] == '"' || s[q] == '\'')) {
            const qsizetype close = s.indexOf(s[q], q + 1);
            if (close < 0 || close >= end) return false;
            *from = q + 1;
            *to = close;
            return true;
        }
        at = q;
    }
    return false;
}

} // namespace

// ---- COfficeBase

int COfficeBase::Open(const QString& path) {
    // Cleared first, so that a failed open leaves no part selected from the package before.
    m_current = -1;
    const int rc = CZipFile::Open(path);
    if (rc) return rc;
    // The derived class decides which part is the main one; a package that lacks it counts as a
    // failed open although the zip itself was read.
    const int located = LocateMainPart();
    return located ? fail(located, missingMainPart()) : 0;
}

int COfficeBase::OpenBytes(const QByteArray& bytes) {
    m_current = -1;
    const int rc = CZipFile::OpenBytes(bytes);
    if (rc) return rc;
    const int located = LocateMainPart();
    return located ? fail(located, missingMainPart()) : 0;
}

int COfficeBase::memberIndex(const QByteArray& name) const {
    // An index is used for both lists, so only the length they share is searched. The first of
    // several equal names is returned.
    const std::size_t n = std::min(m_localEntries.size(), m_centralEntries.size());
    for (std::size_t k = 0; k < n; ++k)
        if (m_localEntries[k].name == name) return int(k);
    return -1;
}

// A name that is not found leaves the earlier selection in place.
int COfficeBase::SelectPart(const QByteArray& name) {
    const int k = memberIndex(name);
    if (k < 0) return -1;
    m_current = k;
    return 0;
}

// The pointer refers to the member's own bytes, so callers build changed data separately and hand
// it to setCurrentData().
const QByteArray* COfficeBase::currentPart() const {
    if (m_current < 0 || std::size_t(m_current) >= m_localEntries.size()) return nullptr;
    return &m_localEntries[std::size_t(m_current)].data;
}

void COfficeBase::setCurrentData(QByteArray data) {
    if (currentPart()) setMemberData(std::size_t(m_current), std::move(data));
}

qsizetype COfficeBase::FindBytes(const QByteArray& bytes, qsizetype start) const {
    const QByteArray* part = currentPart();
    // QByteArray counts a negative start from the end, so it is refused here. A start equal to the
    // size is allowed.
    if (!part || start < 0 || start > part->size()) return -1;
    return part->indexOf(bytes, start);
}

qsizetype COfficeBase::FindText(const QString& text, qsizetype start) const { return FindBytes(text.toUtf8(), start); }

// Both texts are used as plain UTF-8 without XML escaping, unlike those of FillMarkers. Characters
// such as "&" must therefore come as they stand in the part.
int COfficeBase::ReplaceText(const QString& oldText, const QString& newText) {
    if (FindText(oldText, 0) < 0) return -1;
    return ReplaceFirst(oldText.toUtf8(), newText.toUtf8(), 0);
}

int COfficeBase::ReplaceFirst(const QByteArray& oldBytes, const QByteArray& newBytes, qsizetype start) {
    const qsizetype at = FindBytes(oldBytes, start);
    if (at < 0) return -1;
    ReplaceRange(at, oldBytes.size(), newBytes);
    return 0;
}

qsizetype COfficeBase::ReplaceRange(qsizetype position, qsizetype oldLength, const QByteArray& newBytes) {
    const QByteArray* part = currentPart();
    if (!part || position < 0) return -2;
    // Subtracting from the size instead of adding position and oldLength cannot overflow. A
    // position equal to the size with length 0 passes and appends.
    if (oldLength < 0 || position > part->size() || oldLength > part->size() - position) return -4;
    QByteArray data = *part;
    data.replace(position, oldLength, newBytes);
    setCurrentData(std::move(data));
    return position;
}

qsizetype COfficeBase::DeleteRange(qsizetype position, qsizetype length) {
    const QByteArray* part = currentPart();
    if (!part || position < 0) return -2;
    // The same test as in ReplaceRange, made here so that a bad range gives -3 rather than -4.
    if (length < 0 || position > part->size() || length > part->size() - position) return -3;
    return ReplaceRange(position, length, {});
}

// Going byte by byte is sound because every byte of a multibyte UTF-8 character is 0x80 or above
// and passes unchanged. Quotes are not escaped, so the result suits element text and not attribute
// values.
QByteArray COfficeBase::escapeXml(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 8);
    for (char ch : utf8) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '&') out.append("&amp;");
        else if (ch == '<') out.append("&lt;");
        else if (ch == '>') out.append("&gt;");
        else if (u < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') continue;   // not allowed in XML 1.0
        else out.append(ch);
    }
    return out;
}

namespace {

// Every marker filled in one pass, when that gives what filling them one after
// another gives: names and values bring no "&" of their own, no two markers of
// variables share bytes, and no filled marker could join the text around it
// into a new one. False (data untouched) otherwise.
bool fillInOnePass(QByteArray* data, const std::vector<std::pair<QByteArray, QByteArray>>& markers) {
    // Maps a name to the index of its value; names and values arrive already escaped, so one that
    // held "&", "<" or ">" now contains "&" and sends the caller to the slower way.
    QHash<QByteArray, qsizetype> order;
    for (qsizetype i = 0; i < qsizetype(markers.size()); ++i) {
        const auto& [name, value] = markers[std::size_t(i)];
        if (name.isEmpty() || name.contains('&') || value.contains('&')) return false;
        if (!order.contains(name)) order.insert(name, i);   // a later duplicate finds nothing left
    }
    const QByteArray& d = *data;
    struct Span {
        qsizetype start, end, variable;
    };
    std::vector<Span> spans;
    qsizetype at = d.indexOf('&');
    while (at >= 0) {
        const qsizetype next = d.indexOf('&', at + 1);
        // The two "&" found must be neighbours, each starting "&amp;", with "/" before the second.
        // In "&amp;X/&amp;" at is 0 and next is 7, so the name is the 1 byte at offset 5; next >
        // at + 6 rules out an empty name.
        if (next >= 0 && d.mid(at, 5) == kAmp && next > at + 6 && d[next - 1] == '/' && d.mid(next, 5) == kAmp) {
            auto it = order.constFind(d.mid(at + 5, next - 1 - at - 5));
            if (it != order.constEnd()) {
                // In "&amp;A/&amp;B/&amp;" the middle "&amp;" ends A's marker and begins B's.
                // Which of them is filled depends on the order of the names, so the one-by-one way
                // has to decide.
                if (!spans.empty() && spans.back().end > at) return false;   // overlapping markers
                spans.push_back({at, next + 5, *it});
            }
        }
        // The search goes on from the second "&" and not after the marker, since that "&" may
        // begin the next candidate; without this the overlap above would go unseen.
        at = next;
    }
    if (spans.empty()) return true;
    for (const Span& sp : spans) {
        // Looks at the nearest "&" on each side of the marker. With X worth 5,
        // "&amp;Pre&amp;X/&amp;/&amp;" becomes "&amp;Pre5/&amp;", a new marker that a later name
        // could match, so such surroundings are refused.
        const qsizetype before = sp.start > 0 ? d.lastIndexOf('&', sp.start - 1) : -1;
        const qsizetype after = d.indexOf('&', sp.end);
        if (before >= 0 && d.mid(before, 5) == kAmp && after > 0 && d[after - 1] == '/' && d.mid(after, 5) == kAmp)
            return false;
    }
    QByteArray out;
    out.reserve(d.size());
    qsizetype from = 0;
    for (const Span& sp : spans) {
        out.append(d.constData() + from, sp.start - from);
        out.append(markers[std::size_t(sp.variable)].second);
        from = sp.end;
    }
    out.append(d.constData() + from, d.size() - from);
    *data = std::move(out);
    return true;
}

// A marker of one of the names whose bytes an editor spread over several text
// elements of one paragraph (as in <w:t>&amp;Да</w:t></w:r><w:r><w:rPr><w:b/>
// </w:rPr><w:t>вл/&amp;</w:t>) is gathered into the element where it starts;
// the elements after it lose its bytes. Markup is left as it stands.
void gatherSplitMarkers(QByteArray* data, const QByteArray& paragraph, const QByteArray& text,
                        const QSet<QByteArray>& names) {
    // d refers to the caller's bytes, which stay unchanged until the last line; the offsets in
    // group and edits depend on that.
    const QByteArray& d = *data;
    const QByteArray paraOpen = '<' + paragraph, paraClose = "</" + paragraph + '>';
    const QByteArray textOpen = '<' + text, textClose = "</" + text + '>';
    struct Content {
        qsizetype from, to;   // the element's text in d
    };
    std::vector<Edit> edits;
    std::vector<Content> group;
    auto startsTag = [&](qsizetype at, const QByteArray& open) {
        if (d.mid(at, open.size()) != open) return false;
        // The character after the name must end it; otherwise "<w:p" would also match "<w:pPr" and
        // "<w:t" would match "<w:tab".
        const char next = at + open.size() < d.size() ? d[at + open.size()] : '\0';
        return next == '>' || next == ' ' || next == '/' || next == '\t' || next == '\n' || next == '\r';
    };
    auto flush = [&] {
        // A single text element cannot hold a split marker.
        if (group.size() > 1) {
            // The paragraph's text, and where each element's bytes start in it.
            QByteArray joined;
            std::vector<qsizetype> starts;
            for (const Content& c : group) {
                starts.push_back(joined.size());
                joined.append(d.constData() + c.from, c.to - c.from);
            }
            // One more start, the total length, closes the list, so starts[k + 1] is the end of
            // element k for the last one too.
            starts.push_back(joined.size());
            auto elementAt = [&](qsizetype offset) {
                // Takes the last element that starts at or before the offset, which passes over
                // empty ones: with starts 0, 5, 5, 9 the offset 5 belongs to element 2, not to the
                // empty element 1.
                return std::size_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
            };
            qsizetype a = joined.indexOf(kAmp);
            while (a >= 0) {
                const qsizetype next = joined.indexOf(kAmp, a + kAmp.size());
                if (next < 0) break;
                // Without a "/" before it, this "&amp;" closes nothing but may open a marker
                // itself, so the search restarts from it.
                if (joined[next - 1] != '/') {
                    a = next;
                    continue;
                }
                const qsizetype end = next + kAmp.size();
                const std::size_t first = elementAt(a), last = elementAt(end - 1);
                // Only markers of known names that really cross elements are moved; other text
                // keeps its place and formatting.
                if (first != last && names.contains(joined.mid(a + kAmp.size(), next - 1 - a - kAmp.size()))) {
                    // With elements "&amp;Da" and "vl/&amp;" the starts are 0, 7, 15, and the
                    // marker runs from 0 to 15. The 8 bytes from offset 7 are inserted at the end
                    // of the first element and the same 8 are cut from the front of the second.
                    // Elements lying between are emptied, and text after the marker stays in the
                    // last one.
                    edits.push_back({group[first].to, 0, joined.mid(starts[first + 1], end - starts[first + 1])});
                    for (std::size_t k = first + 1; k < last; ++k)
                        edits.push_back({group[k].from, group[k].to - group[k].from, {}});
                    edits.push_back({group[last].from, end - starts[last], {}});
                }
                a = joined.indexOf(kAmp, end);
            }
        }
        group.clear();
    };
    qsizetype at = 0;
    while ((at = d.indexOf('<', at)) >= 0) {
        if (startsTag(at, textOpen)) {
            const qsizetype open = d.indexOf('>', at);
            if (open < 0) break;
            // An element closed in its own tag has no text and no end tag; searching for one would
            // run into the next element.
            if (d[open - 1] == '/') {
                at = open + 1;
                continue;
            }
            const qsizetype close = d.indexOf(textClose, open);
            if (close < 0) break;
            group.push_back({open + 1, close});
            at = close + textClose.size();
            continue;
        }
        // A paragraph's start or end (a nested one too) ends the run of text elements.
        if (startsTag(at, paraOpen) || d.mid(at, paraClose.size()) == paraClose) flush();
        ++at;
    }
    // Text elements after the last paragraph boundary are still waiting in group.
    flush();
    if (!edits.empty()) *data = applyEdits(d, edits);
}

} // namespace

// Works on a copy of the current part and stores it once at the end. Names are escaped like the
// values, because the part holds them in that form. Split markers are gathered first, since both
// ways of filling need a marker's bytes in one piece.
void COfficeBase::FillMarkers(const std::vector<std::pair<QString, QString>>& values, bool replaceLeftovers) {
    const QByteArray* part = currentPart();
    if (!part) return;
    QByteArray data = *part;
    std::vector<std::pair<QByteArray, QByteArray>> markers;
    markers.reserve(values.size());
    for (const auto& [name, value] : values) markers.emplace_back(escapeXml(name), escapeXml(value));
    if (const TextRuns* runs = textRuns()) {
        QSet<QByteArray> names;
        for (const auto& m : markers)
            if (!m.first.isEmpty()) names.insert(m.first);
        gatherSplitMarkers(&data, runs->paragraph, runs->text, names);
    }
    if (!fillInOnePass(&data, markers)) {
        // The names are taken in the order given, and each search covers the whole text so far. A
        // marker brought in by an earlier value can therefore still be filled by a later name, but
        // not by its own.
        for (const auto& [name, bytes] : markers) {
            const QByteArray marker = kAmp + name + kEndMarker;
            qsizetype at = data.indexOf(marker);
            if (at < 0) continue;
            // One new buffer per marker: what is inserted is not searched again.
            QByteArray out;
            out.reserve(data.size());
            qsizetype from = 0;
            while (at >= 0) {
                out.append(data.constData() + from, at - from);
                out.append(bytes);
                from = at + marker.size();
                at = data.indexOf(marker, from);
            }
            out.append(data.constData() + from, data.size() - from);
            data = std::move(out);
        }
    }
    // Runs after the filling, so what still looks like a marker here has no value, and a "-" takes
    // its place.
    if (replaceLeftovers) {
        std::vector<Edit> edits;
        qsizetype at = 0;
        while ((at = data.indexOf(kAmp, at)) >= 0) {
            const qsizetype end = data.indexOf(kEndMarker, at + kAmp.size() - 1);
            // With no closing piece further on, no later "&amp;" can begin a marker either.
            if (end < 0) break;
            // From this "&amp;" to the next "/&amp;" with no other "&amp;" between.
            const qsizetype nextAmp = data.indexOf(kAmp, at + kAmp.size());
            const QByteArray inside = data.mid(at + kAmp.size(), end - at - kAmp.size());
            // Another "&amp;" before the closing one means the marker begins there: in
            // "&amp;A&amp;B/&amp;" only the part from the second "&amp;" becomes "-", giving
            // "&amp;A-".
            if (nextAmp >= 0 && nextAmp < end + 1) {
                at = nextAmp;
                continue;
            }
            // Empty names stay, and so does a stretch whose removal would leave tags unpaired.
            if (inside.isEmpty() || ((inside.contains('<') || inside.contains('>')) && !markupBalanced(inside))) {
                at += kAmp.size();
                continue;
            }
            edits.push_back({at, end + kEndMarker.size() - at, QByteArrayLiteral("-")});
            at = end + kEndMarker.size();
        }
        if (!edits.empty()) data = applyEdits(data, edits);
    }
    setCurrentData(std::move(data));
}

int COfficeBase::replaceImage(const QString& picturePath, const QByteArray& relsPart, const ImageCodes& codes,
                              bool workbook) {
    // The checks and the reading of the picture file come before the first change, so these early
    // returns leave the package as it was. The meaning of a missing relationship or target is
    // given by the caller's codes; -1, -4 and -5 are set here.
    if (picturePath.isEmpty()) return -1;
    const int rels = memberIndex(relsPart);
    if (rels < 0) return codes.noRelationship;
    const QByteArray relText = m_localEntries[std::size_t(rels)].data;

    // The first relationship of an image type, and its target.
    qsizetype at = 0, targetFrom = -1, targetTo = -1;
    bool typeFound = false;
    while ((at = relText.indexOf("Type=", at)) >= 0) {
        // The whole element around the match is searched, so the order of Type and Target does not
        // matter.
        const qsizetype elementStart = relText.lastIndexOf('<', at);
        const qsizetype elementEnd = relText.indexOf('>', at);
        qsizetype from, to;
        if (elementStart >= 0 && elementEnd >= 0 &&
            attributeValue(relText, elementStart, elementEnd, "Type=", &from, &to) &&
            relText.mid(from, to - from).contains("relationships/image")) {
            typeFound = true;
            if (!attributeValue(relText, elementStart, elementEnd, "Target=", &targetFrom, &targetTo)) return codes.noTarget;
            break;
        }
        at += 5;
    }
    if (!typeFound) return codes.noRelationship;
    const QByteArray target = relText.mid(targetFrom, targetTo - targetFrom);
    if (target.isEmpty()) return codes.emptyTarget;
    // Targets are relative to the folder of the part that owns the relationships:
    // "word/_rels/document.xml.rels" gives "word".
    const QByteArray sourceFolder = relsPart.left(relsPart.lastIndexOf("/_rels/"));
    const QByteArray oldName = resolveTarget(sourceFolder, target);
    const int member = oldName.isEmpty() ? -1 : memberIndex(oldName);
    if (member < 0) return -5;   // no member to put the picture in place of

    // The new name: the picture file's extension (of its file name) in place of the old one.
    const QString ext = QFileInfo(picturePath).suffix().toLower();
    QByteArray newName = oldName, newTarget = target;
    const qsizetype slash = oldName.lastIndexOf('/');
    const qsizetype dot = oldName.lastIndexOf('.');
    // The dot must come after the last slash, or it would belong to a folder. Extensions that
    // differ only in case need no new name.
    if (!ext.isEmpty() && dot > slash && oldName.mid(dot + 1).toLower() != ext.toUtf8()) {
        const QByteArray stem = oldName.left(dot);
        newName = stem + '.' + ext.toUtf8();
        // If "image1.jpg" is taken by another member, "image1_1.jpg" is tried, then "image1_2.jpg"
        // and so on. Finding the member itself is no clash.
        for (int n = 1; memberIndex(newName) >= 0 && memberIndex(newName) != member; ++n)
            newName = stem + '_' + QByteArray::number(n) + '.' + ext.toUtf8();
        const qsizetype tDot = target.lastIndexOf('.');
        // The target keeps its own way of naming the folder and takes only the new ending. With
        // the stem "word/media/image1" and the new name "word/media/image1_1.jpg",
        // "media/image1.png" becomes "media/image1_1.jpg".
        newTarget = target.left(tDot) + newName.mid(stem.size());
    }

    QFile file(picturePath);
    if (!file.open(QIODevice::ReadOnly)) return -4;
    // The size is compared with the limit before the file is read into memory.
    if (std::uint64_t(file.size()) > limits.maxEntrySize) return -4;
    const QByteArray picture = file.readAll();
    if (file.error() != QFileDevice::NoError) return -4;
    file.close();

    setMemberData(std::size_t(member), picture);
    if (newName != oldName) {
        renameMember(std::size_t(member), newName);
        // ReplaceRange works on the current part, so the relationships are selected. targetFrom
        // still holds, as that part has not been changed since it was searched.
        m_current = rels;
        ReplaceRange(targetFrom, targetTo - targetFrom, newTarget);
        const int types = memberIndex("[Content_Types].xml");
        if (types >= 0) {
            m_current = types;
            QByteArray text = m_localEntries[std::size_t(types)].data;
            std::vector<Edit> edits;
            // The picture's Override entry, when there is one.
            const QByteArray partName = "PartName=\"/" + oldName + '"';
            const qsizetype p = text.indexOf(partName);
            if (p >= 0) {
                // The 11 bytes are PartName=, the quote and the slash, so the edit covers just the
                // old name. All edits here are positions in the unchanged text.
                edits.push_back({p + 11, oldName.size(), newName});
                const qsizetype s = text.lastIndexOf('<', p), e = text.indexOf('>', p);
                qsizetype from, to;
                if (s >= 0 && e >= 0 && attributeValue(text, s, e, "ContentType=", &from, &to))
                    edits.push_back({from, to - from, mimeOfExtension(ext).toUtf8()});
            }
            // A Default entry for the new extension, when none declares it.
            const QByteArray defaultTag = "Extension=\"" + ext.toUtf8() + '"';
            const qsizetype close = text.lastIndexOf("</Types>");
            // Extensions are compared without regard to case. The new entry goes right before the
            // closing tag, and without that tag nothing is added.
            if (!text.toLower().contains(defaultTag.toLower()) && close >= 0)
                edits.push_back({close, 0,
                                 "<Default " + defaultTag + " ContentType=\"" + mimeOfExtension(ext).toUtf8() + "\"/>"});
            setMemberData(std::size_t(types), applyEdits(text, edits));
        }
    } else {
        const int types = memberIndex("[Content_Types].xml");
        // Leaves the content types selected as the renaming branch does. To go on with the main
        // part, it has to be selected again.
        if (types >= 0) m_current = types;
    }
    (void)workbook;
    return 0;
}

// ---- CWordDocx

int CWordDocx::LocateMainPart() { return SelectPart("word/document.xml"); }

const COfficeBase::TextRuns* CWordDocx::textRuns() const {
    // Static, so the pointer returned stays valid after the call.
    static const TextRuns runs{QByteArrayLiteral("w:p"), QByteArrayLiteral("w:t")};
    return &runs;
}

int CWordDocx::ReplaceImage(const QString& picturePath) {
    return replaceImage(picturePath, "word/_rels/document.xml.rels", {-2, -3, -3}, false);
}

// ---- CExcelXlsx

int CExcelXlsx::LocateMainPart() { return SelectPart("xl/sharedStrings.xml"); }

int CExcelXlsx::ReplaceImage(const QString& picturePath) {
    // Only the relationships of drawing1 are searched; pictures of other drawings are not touched.
    return replaceImage(picturePath, "xl/drawings/_rels/drawing1.xml.rels", {-1, -1, -3}, true);
}

// Accepts leading white space, a sign, digits with at most one decimal point or comma, and an
// exponent, and the text must end there. So "12,5", ".5" and "1e3" pass, while "1 000", "1,234,5",
// "1e" and "5 " do not.
bool CExcelXlsx::ParseWholeNumber(const QByteArray& text) {
    QByteArray t = text;
    const qsizetype comma = t.indexOf(',');
    // Only the first comma is turned into a point; a second one stops the scan and the text is
    // refused.
    if (comma >= 0) t[comma] = '.';
    qsizetype i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' || t[i] == '\f' || t[i] == '\v')) ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    qsizetype digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        qsizetype e = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++e;
        if (e == 0) return false;
    }
    if (i != t.size()) return false;
    // A number that does not fit a double is no number for a cell.
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older value would
    // be taken for its own.
    errno = 0;
    const double v = std::strtod(t.constData(), &end);
    // "1e999" overflows and is refused; "1e-999" also reports ERANGE but gives 0 and is accepted.
    return errno != ERANGE || v == 0;
}

bool CExcelXlsx::ParseWholeInteger(const QByteArray& text, long long* value) {
    // Eighteen digits reach at most 999999999999999999, which fits a long long, so the sum below
    // cannot overflow. Signs and blanks are refused, and value is written only on success.
    if (text.isEmpty() || text.size() > 18) return false;
    long long v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    *value = v;
    return true;
}

void CExcelXlsx::ReadSharedStrings() {
    // Gets one entry for each complete string element, rich text included, because a cell refers
    // to a string by its place in the table. Skipping an entry would shift all indexes after it.
    m_strings.clear();
    if (LocateMainPart() != 0) return;
    const QByteArray& s = *currentPart();
    qsizetype at = 0;
    while ((at = s.indexOf("<si>", at)) >= 0) {
        const qsizetype end = s.indexOf("</si>", at);
        SharedStringInfo info;
        if (end < 0) break;
        // "<si><t>text</t></si>" (or <t attributes>); rich runs are never numbers.
        if ((s.mid(at, 7) == "<si><t>" || s.mid(at, 7) == "<si><t ") && s.mid(end - 4, 4) == "</t>") {
            // The search starts at the seventh byte, which is the ">" of a bare t tag or the blank
            // before its attributes.
            const qsizetype open = s.indexOf('>', at + 6);
            if (open >= 0 && open < end - 4) {
                info.text = s.mid(open + 1, end - 4 - open - 1);
                const qsizetype comma = info.text.indexOf(',');
                // Changed in the stored text too, because ConvertSheetCells writes this text into
                // the cell: "12,5" has to arrive there as 12.5.
                if (comma >= 0) info.text[comma] = '.';
                info.length = int(info.text.size());
                info.numeric = !info.text.isEmpty() && ParseWholeNumber(info.text);
            }
        }
        m_strings.push_back(std::move(info));
        at = end + 5;
    }
}

std::vector<int> CExcelXlsx::sheetMembers() const {
    // Every worksheet part: sheet1, sheet2... by number, then any other names.
    std::vector<std::pair<std::pair<long long, QByteArray>, int>> found;
    for (std::size_t k = 0; k < m_localEntries.size() && k < m_centralEntries.size(); ++k) {
        const QByteArray& n = m_localEntries[k].name;
        // Offset 14 is the first byte after the folder, so a further slash means a subfolder.
        if (!n.startsWith("xl/worksheets/") || !n.endsWith(".xml") || n.indexOf('/', 14) >= 0) continue;
        const QByteArray base = n.mid(14, n.size() - 14 - 4);
        long long number = 0;
        const bool numbered = base.startsWith("sheet") && ParseWholeInteger(base.mid(5), &number);
        // Sorting by number puts sheet2 before sheet10, which sorting by name would not. 1 << 62
        // is larger than any number of 18 digits, so other names come last, ordered by name.
        found.push_back({{numbered ? number : (1ll << 62), n}, int(k)});
    }
    std::sort(found.begin(), found.end());
    std::vector<int> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

namespace {

// All positions refer to the bytes given to cellsOf and no longer hold once the part is changed. A
// position of -1 means the cell has no such piece.
struct CellSpan {
    qsizetype start = 0, tagEnd = 0, end = 0;      // "<c ", its ">", the "</c>"
    qsizetype typeAt = -1;                          // the t="..." attribute
    QByteArray type;
    qsizetype valueFrom = -1, valueTo = -1;         // inside <v>...</v>
};

// The cells of a worksheet's sheetData.
std::vector<CellSpan> cellsOf(const QByteArray& s) {
    std::vector<CellSpan> out;
    qsizetype at = s.indexOf("<sheetData>");
    if (at < 0) return out;
    qsizetype dataEnd = s.indexOf("</sheetData>", at);
    if (dataEnd < 0) dataEnd = s.size();
    // The blank after the "c" keeps longer tag names out.
    while ((at = s.indexOf("<c ", at)) >= 0 && at < dataEnd) {
        CellSpan c;
        c.start = at;
        c.tagEnd = s.indexOf('>', at);
        if (c.tagEnd < 0 || c.tagEnd >= dataEnd) break;
        // A cell closed in its own tag has no value, and the next end tag would belong to another
        // cell.
        if (s[c.tagEnd - 1] == '/') {
            at = c.tagEnd + 1;
            continue;
        }
        c.end = s.indexOf("</c>", c.tagEnd);
        if (c.end < 0 || c.end > dataEnd) break;
        // The leading blank is part of the match, so typeAt covers it and removing the attribute
        // leaves no double blank.
        const qsizetype t = s.indexOf(" t=\"", at);
        if (t >= 0 && t < c.tagEnd) {
            const qsizetype q = s.indexOf('"', t + 4);
            if (q >= 0 && q < c.tagEnd) {
                c.typeAt = t;
                c.type = s.mid(t + 4, q - t - 4);
            }
        }
        const qsizetype v = s.indexOf("<v>", c.tagEnd);
        if (v >= 0 && v < c.end) {
            const qsizetype ve = s.indexOf("</v>", v);
            if (ve >= 0 && ve < c.end) {
                c.valueFrom = v + 3;
                c.valueTo = ve;
            }
        }
        out.push_back(c);
        at = c.end + 4;
    }
    return out;
}

} // namespace

// Turns each reference to a numeric shared string into the number itself. If string 3 is 12.5, a
// cell of type s with value 3 loses its type and gets the value 12.5; a cell without a type is a
// number in this format. Uses of each string are counted for the table's later clean-up.
void CExcelXlsx::ConvertSheetCells() {
    const QByteArray& s = *currentPart();
    std::vector<Edit> edits;
    for (const CellSpan& c : cellsOf(s)) {
        if (c.type != "s" || c.valueFrom < 0) continue;
        long long index = 0;
        // A value that is not a plain index, or points past the table, is left as it stands.
        if (!ParseWholeInteger(s.mid(c.valueFrom, c.valueTo - c.valueFrom), &index) ||
            index >= (long long)m_strings.size())
            continue;
        SharedStringInfo& str = m_strings[std::size_t(index)];
        if (!str.numeric) continue;
        edits.push_back({c.typeAt, 6, {}});   // ' t="s"'
        edits.push_back({c.valueFrom, c.valueTo - c.valueFrom, str.text});
        ++str.converted;
    }
    // applyEdits builds its result completely before the part that s refers to is replaced.
    if (!edits.empty()) setCurrentData(applyEdits(s, edits));
}

void CExcelXlsx::UpdateStringCounts() {
    const QByteArray& s = *currentPart();
    // This cannot match inside uniqueCount, whose C is a capital.
    const qsizetype c = s.indexOf("count=\"");
    const qsizetype u = s.indexOf("uniqueCount=\"");
    if (c < 0 || u < 0) return;
    const qsizetype cFrom = c + 7, cTo = s.indexOf('"', cFrom);
    const qsizetype uFrom = u + 13, uTo = s.indexOf('"', uFrom);
    long long count = 0, unique = 0;
    if (cTo < 0 || uTo < 0 || !ParseWholeInteger(s.mid(cFrom, cTo - cFrom), &count) ||
        !ParseWholeInteger(s.mid(uFrom, uTo - uFrom), &unique))
        return;
    long long converted = 0, convertedStrings = 0;
    for (const SharedStringInfo& str : m_strings) {
        converted += str.converted;
        convertedStrings += str.converted > 0;
    }
    // count is the number of cell references and uniqueCount that of the strings. With 10 and 4,
    // and one string converted in 3 cells, they become 7 and 3. Neither goes below 0 when the
    // file's own numbers were too small.
    std::vector<Edit> edits{{cFrom, cTo - cFrom, QByteArray::number(std::max(0ll, count - converted))},
                            {uFrom, uTo - uFrom, QByteArray::number(std::max(0ll, unique - convertedStrings))}};
    setCurrentData(applyEdits(s, edits));
}

// Strings that stay are numbered anew without gaps: if string 1 of four is removed, 0, 2, 3 become
// 0, 1, 2. A numeric string that no cell used stays as well, since its converted count is 0.
void CExcelXlsx::RemoveConvertedStrings() {
    int next = 0;
    for (SharedStringInfo& str : m_strings)
        if (str.converted == 0) str.newIndex = QByteArray::number(next++);
    const QByteArray& s = *currentPart();
    std::vector<Edit> edits;
    qsizetype at = 0;
    for (const SharedStringInfo& str : m_strings) {
        // Walks the elements in step with m_strings, which ReadSharedStrings filled in the same
        // order; the change of the counts in between removes no element.
        at = s.indexOf("<si>", at);
        if (at < 0) break;
        const qsizetype end = s.indexOf("</si>", at);
        if (end < 0) break;
        if (str.converted > 0) edits.push_back({at, end + 5 - at, {}});
        at = end + 5;
    }
    if (!edits.empty()) setCurrentData(applyEdits(s, edits));
}

// The cells still hold indexes of the old table, which are the positions in m_strings. It must run
// just once for a sheet, as a second run would take new indexes for old ones. Converted cells have
// lost their type s and are passed over.
void CExcelXlsx::RenumberSheetCells() {
    const QByteArray& s = *currentPart();
    std::vector<Edit> edits;
    for (const CellSpan& c : cellsOf(s)) {
        if (c.type != "s" || c.valueFrom < 0) continue;
        long long index = 0;
        if (!ParseWholeInteger(s.mid(c.valueFrom, c.valueTo - c.valueFrom), &index) ||
            index >= (long long)m_strings.size())
            continue;
        const SharedStringInfo& str = m_strings[std::size_t(index)];
        if (str.converted == 0) edits.push_back({c.valueFrom, c.valueTo - c.valueFrom, str.newIndex});
    }
    if (!edits.empty()) setCurrentData(applyEdits(s, edits));
}

// Cells of type e lose their type and their value, while the cell and whatever else it contains,
// such as a formula, stay.
void CExcelXlsx::RemoveErrorValues() {
    const QByteArray& s = *currentPart();
    std::vector<Edit> edits;
    for (const CellSpan& c : cellsOf(s)) {
        if (c.type != "e") continue;
        edits.push_back({c.typeAt, 6, {}});
        // Reaches 3 bytes back over the opening v tag and 4 bytes on over the closing one, so the
        // whole element goes.
        if (c.valueFrom >= 0) edits.push_back({c.valueFrom - 3, c.valueTo + 4 - (c.valueFrom - 3), {}});
    }
    if (!edits.empty()) setCurrentData(applyEdits(s, edits));
}

int CExcelXlsx::ConvertNumericStrings() {
    ReadSharedStrings();
    // Without a string table there is nothing to convert and the workbook stays as it is.
    if (LocateMainPart() != 0) return 0;
    // Kept because m_current moves through the sheets before the table is needed again.
    const int strings = m_current;
    const std::vector<int> sheets = sheetMembers();
    // Every worksheet is converted before strings are removed, and every one
    // renumbered after, so no sheet keeps an index that no longer holds.
    for (int k : sheets) {
        m_current = k;
        ConvertSheetCells();
    }
    m_current = strings;
    // Both steps need the converted counts of all sheets. RemoveConvertedStrings also sets the new
    // indexes that RenumberSheetCells writes.
    UpdateStringCounts();
    RemoveConvertedStrings();
    for (int k : sheets) {
        m_current = k;
        RenumberSheetCells();
        RemoveErrorValues();
    }
    // The last sheet visited is now the current part, or the string table if there are no sheets.
    return 0;
}

} // namespace kuv::ooxml
