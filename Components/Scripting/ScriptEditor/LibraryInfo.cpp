/*
 * Turns the blocks of a small tagged text file into numbered entries and uses them to sort a
 * program's neighbours into groups; separately, it turns an object's type information into display
 * items. Reading goes from folder to path to bytes to text to entries, and a missing folder or
 * file gives an empty result instead of an error. Groups and members are tied together only by
 * their number. No results are kept between calls.
 */
#include "LibraryInfo.h"

#include <TypeLabel.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <limits>

namespace kuv {
namespace {

// A decimal number as a C reader takes it: blanks, a sign, digits; clamped to 32 bits.
long readNumber(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r' || s[i] == u'\v' ||
                            s[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    qint64 v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        v = v * 10 + (s[i].unicode() - u'0');
        // Stops once the value passes 2147483648, so v cannot overflow however many digits follow.
        // That one extra value is let through because it is valid after a minus sign:
        // "-2147483648" stays as it is, while "2147483648" is clamped to 2147483647.
        if (v > qint64(std::numeric_limits<std::int32_t>::max()) + 1) break;
    }
    if (negative) v = -v;
    v = std::clamp<qint64>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return long(v);
}

} // namespace

std::vector<LibraryEntry> parseLibraryInfo(const QString& text) {
    static const QString begin = QStringLiteral("<begin>"), end = QStringLiteral("<end>");
    std::vector<LibraryEntry> out;
    qsizetype pos = 0;
    // A cached position is searched again only once pos has passed it, and -1 means the tag does
    // not occur again. Without this, a text with many of one tag and none of the other would be
    // scanned to its end for every block.
    qsizetype nextBegin = -2, nextEnd = -2;     // cached searches (-2: not searched yet)
    while (pos < text.size() && int(out.size()) < kMaxLibraryBlocks) {
        if (nextBegin != -1 && nextBegin < pos) nextBegin = text.indexOf(begin, pos);
        if (nextEnd != -1 && nextEnd < pos) nextEnd = text.indexOf(end, pos);
        if (nextBegin < 0 && nextEnd < 0) break;
        qsizetype from, to, next;
        if (nextEnd < 0) {                       // an open block runs to the end
            from = nextBegin + begin.size();
            to = text.size();
            next = text.size();
        } else if (nextBegin < 0 || nextBegin > nextEnd) {
            from = to = nextEnd;                 // a stretch without "<begin>": an empty entry
            next = nextEnd + end.size();
        } else {
            from = nextBegin + begin.size();
            to = nextEnd;
            next = nextEnd + end.size();
        }
        LibraryEntry e;
        // Example: "<begin><5><Math><ROOT><end>" gives number 5, name "Math" and key "ROOT". A
        // field counts only when its closing mark lies before `to`, so a short block leaves the
        // remaining fields at their defaults.
        qsizetype p = from;
        for (int field = 0; field < 3; ++field) {
            const qsizetype open = text.indexOf(u'<', p);
            if (open < 0 || open >= to) break;
            const qsizetype close = text.indexOf(u'>', open + 1);
            if (close < 0 || close >= to) break;
            const QStringView value = QStringView(text).mid(open + 1, close - open - 1);
            if (field == 0) e.number = readNumber(value);
            else if (field == 1) e.name = value.toString();
            else e.key = value.toString();
            p = close + 1;
        }
        out.push_back(std::move(e));
        pos = next;
    }
    return out;
}

QString libraryInfoText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    text.remove(QChar(0));
    return text;
}

QString libraryInfoPath(const QString& dirScada) {
    if (dirScada.isEmpty()) return {};
    QString dir = dirScada;
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\')) dir += u'/';
    return QDir::fromNativeSeparators(dir) + QStringLiteral("_LibInfo.inf");
}

std::vector<LibraryEntry> readLibraryInfo(const QString& dirScada) {
    const QString path = libraryInfoPath(dirScada);
    if (path.isEmpty()) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Reads at most kMaxLibraryInfoSize bytes; whatever lies beyond is ignored.
    return parseLibraryInfo(libraryInfoText(f.read(kMaxLibraryInfoSize)));
}

void buildLibraryGroups(const std::vector<LibraryEntry>& entries, const std::vector<LibraryNeighbour>& neighbours,
                        std::vector<LibraryGroup>* groups, std::vector<LibraryGroupMember>* members) {
    groups->clear();
    members->clear();
    for (const LibraryEntry& e : entries)
        if (e.key == QLatin1String("ROOT")) groups->push_back({e.name, e.number});
    // A neighbour is added once per matching entry, so it can belong to several groups. ProgIDs
    // are compared without regard to case, but "ROOT" must match exactly.
    for (const LibraryNeighbour& n : neighbours) {
        if (n.progId.isEmpty() || n.textName.isEmpty()) continue;
        for (const LibraryEntry& e : entries)
            if (e.key != QLatin1String("ROOT") && e.key.compare(n.progId, Qt::CaseInsensitive) == 0)
                members->push_back({n.textName, e.number});
    }
    // Has to come after the members are collected: with groups 1 and 2 and a single member in
    // group 2, group 1 is dropped.
    std::erase_if(*groups, [&](const LibraryGroup& g) {
        return std::none_of(members->begin(), members->end(), [&](const LibraryGroupMember& m) { return m.group == g.number; });
    });
}

QString memberTypeName(VARTYPE vt) {
    // The whole number is looked up first, so a label for a marked type wins over one built from
    // its base. Otherwise 0x4003 becomes the name for 3 followed by "*". An unknown base leaves
    // the result empty at every level of the recursion.
    if (QString label = script::typeLabel(vt); !label.isEmpty()) return label;
    // A by-reference or array type of a known one: its name with the mark.
    if (vt & 0x4000) {
        const QString base = memberTypeName(VARTYPE(vt & ~0x4000));
        return base.isEmpty() ? QString() : base + u'*';
    }
    if (vt & 0x2000) return memberTypeName(VARTYPE(vt & ~0x2000)).isEmpty() ? QString() : QStringLiteral("SAFEARRAY*");
    return {};
}

std::vector<MemberInfo> memberInfo(const TypeInfo& info) {
    std::vector<MemberInfo> out;
    // Indexes run until GetFuncDesc returns null. A type without a known name adds an empty
    // string, so the description then starts with the blank.
    for (unsigned i = 0; const FuncDesc* f = info.GetFuncDesc(i); ++i) {
        if (f->name.isEmpty()) continue;
        QStringList params;
        for (const ParamDesc& p : f->params) params << memberTypeName(p.vt);
        const QString description = memberTypeName(f->retType) + u' ' + f->name + u'(' + params.join(QStringLiteral(", ")) +
                                    QStringLiteral(")\n") + f->doc;
        int image = MemberOther;
        if (f->invkind == INVOKE_FUNC) image = MemberMethod;
        else if (f->invkind == INVOKE_PROPERTYGET) image = MemberPropertyGet;
        else if (f->invkind == INVOKE_PROPERTYPUT || f->invkind == INVOKE_PROPERTYPUTREF) image = MemberPropertyPut;
        out.push_back({f->name, description, image});
    }
    for (unsigned i = 0; const VarDesc* v = info.GetVarDesc(i); ++i) {
        if (v->name.isEmpty()) continue;
        const QString description = memberTypeName(v->vt) + u' ' + v->name + u'\n' + v->doc;
        out.push_back({v->name, description, MemberPropertyGet});
        out.push_back({v->name, description, MemberPropertyPut});
    }
    return out;
}

} // namespace kuv
