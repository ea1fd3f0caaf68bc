/*
 * Reads an xlsx package into a Workbook and turns a Workbook back into package bytes. readXlsx
 * keeps the bytes of the parts it unzips, follows the relationships from the package root to the
 * workbook part, then loads the shared strings before the sheets, because cells refer to strings
 * by index. writeXlsx builds a fresh package when the Workbook holds no parts; otherwise it edits
 * the kept XML, so that parts the model does not cover pass through. Both ways render cells with
 * sheetRowsXml, which fills one SharedStrings table, so the string part is written after the last
 * sheet. Failures travel up as false with the reason in error.
 */
#include "Xlsx.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QTimeZone>

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

namespace kuv::ooxml {

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kCtMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Upper bound on the hash rounds checkPassword will run, since the count comes from the file and
// sets the running time.
constexpr std::uint32_t kMaxSpinCount = 10000000;

// Always returns false, so a caller can set the reason and leave in one return statement; error
// may be null.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// ---- XML by local names (files use any prefix, or the strict namespaces) --------------------

const char* localName(const char* name) {
    // The result points into name and lives as long as it does: "x:row" gives "row", and a name
    // without a colon comes back unchanged.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}
// The type test keeps text nodes and null nodes out, so a failed lookup can be passed in directly.
bool isNamed(const pugi::xml_node& n, const char* local) {
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}
pugi::xml_node child(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_node c : n.children())
        if (isNamed(c, local)) return c;
    // A null node answers further pugixml calls with empty values, so callers may chain lookups
    // without a test at each step.
    return {};
}
// The prefix of an element's name with its colon ("x:"), or empty.
std::string prefixOf(const pugi::xml_node& n) {
    // New elements are named with this prefix so that they land in the namespace of their parent:
    // "x:workbook" gives "x:", "workbook" gives an empty string.
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string(name, std::size_t(colon - name + 1)) : std::string();
}
// The relationship id attribute (r:id under whatever prefix).
const char* relationshipId(const pugi::xml_node& n) {
    // The colon is required, so a plain "id" attribute does not count. The value belongs to the
    // document and must not outlive it; an element without such an attribute gives an empty
    // string.
    for (pugi::xml_attribute a : n.attributes()) {
        const char* name = a.name();
        const char* colon = std::strrchr(name, ':');
        if (colon && std::strcmp(colon + 1, "id") == 0) return a.value();
    }
    return "";
}
QString qs(const char* s) { return QString::fromUtf8(s); }

bool parseXml(const QByteArray& bytes, pugi::xml_document* doc, const QString& part, QString* error) {
    // parse_ws_pcdata_single keeps white space that is the whole content of an element. With the
    // default flags alone a cell text of one blank would be read as empty.
    const pugi::xml_parse_result r =
        doc->load_buffer(bytes.constData(), std::size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) return fail(error, QStringLiteral("%1: %2 at byte %3").arg(part, qs(r.description())).arg(r.offset));
    if (!doc->document_element()) return fail(error, QStringLiteral("%1: no root element").arg(part));
    return true;
}

// Collects what pugixml prints, in as many pieces as it likes, into one byte array.
struct StringWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
};
QByteArray xmlBytes(const pugi::xml_document& doc) {
    StringWriter w;
    // pugixml's own declaration is switched off below because this one, with standalone="yes", is
    // already in the buffer. Raw format adds no indentation that could end up in text.
    w.out = kXmlDeclaration;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

// ---- text of cells (ST_Xstring: "_xHHHH_" for characters XML cannot carry) --------------------

// "_x" and four hex digits at `at` (an escape when "_" follows).
bool isHexPrefix(const QString& s, qsizetype at) {
    // The length test comes first: the indices up to at + 5 are read only when they exist.
    if (at + 6 > s.size() || s[at] != u'_' || s[at + 1] != u'x') return false;
    // isxdigit is defined only for values of an unsigned char, so characters beyond ASCII are
    // passed as 0, which is no hex digit.
    for (qsizetype i = at + 2; i < at + 6; ++i)
        if (!isxdigit(s[i].unicode() < 128 ? int(s[i].unicode()) : 0)) return false;
    return true;
}
bool isHex4(const QString& s, qsizetype at) { return isHexPrefix(s, at) && at + 7 <= s.size() && s[at + 6] == u'_'; }

// One pass from left to right whose output is not scanned again. "_x005F_x0041_" therefore becomes
// the literal text "_x0041_": the first seven characters give "_" and the rest is copied.
QString unescapeXstring(const QString& s) {
    if (!s.contains(QLatin1String("_x"))) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (isHex4(s, i)) {
            // An escape holds one UTF-16 unit, so a character beyond the basic plane may come as
            // two escapes that join up in the output.
            out += QChar(char16_t(s.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 7;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Carriage return is missing on purpose, as an XML parser turns a raw one into a line feed.
// Surrogates pass this test and are judged by the caller, which can see the neighbouring unit.
bool xmlCharOk(char16_t c) { return c == 0x9 || c == 0xA || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF); }

// The text escaped for an element or an attribute value.
void appendEscaped(QByteArray& out, const QString& s) {
    // Two stages: first the _xHHHH_ escapes on UTF-16 units, then the XML entities on the UTF-8
    // bytes. Literal text that looks like an escape is protected, so "_x0041_" is written as
    // "_x005F_x0041_" and unescapeXstring gives the same text back.
    QString t;
    t.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // A complete surrogate pair is ordinary text and is copied whole; a lone half has no UTF-8
        // form and takes the escape below.
        const bool pairStart = QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode());
        if (pairStart) {
            t += s[i];
            t += s[++i];
        } else if (!xmlCharOk(c) || QChar::isSurrogate(c)) {
            // toUpper is meant for the hex digits but also changes the x, which the replace
            // restores: 0x0D gives "_x000d_", then "_X000D_", then "_x000D_".
            t += QStringLiteral("_x%1_").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("_X"), QLatin1String("_x"));
        } else if (c == u'_' && isHexPrefix(s, i)) {
            // Escaped even without its closing "_": an escape written next would close it.
            t += QLatin1String("_x005F_");
        } else {
            t += s[i];
        }
    }
    // Going byte by byte is sound here because the bytes of a multi-byte UTF-8 character are 0x80
    // or higher and cannot equal one of the ASCII characters below.
    const QByteArray u = t.toUtf8();
    for (char ch : u) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // Needed for attribute values, which the callers put in double quotes.
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
}

// Concatenated <t> of a string item (rich runs included, phonetic runs left out).
QString stringItemText(const pugi::xml_node& si) {
    // Also serves inline strings, where a missing <is> arrives as a null node and gives empty
    // text.
    QString text;
    for (pugi::xml_node c : si.children()) {
        if (isNamed(c, "t")) text += qs(c.child_value());
        else if (isNamed(c, "r"))
            if (pugi::xml_node t = child(c, "t")) text += qs(t.child_value());
    }
    // Decoding follows the joining, so the runs are treated as one continuous text.
    return unescapeXstring(text);
}

// ---- numbers ---------------------------------------------------------------------------------

bool parseNumber(const char* s, double* v) {
    // Takes the whole text or fails: surrounding XML white space is cut off, and anything else
    // left over makes it false. from_chars ignores the locale, so the decimal sign is a point
    // everywhere.
    std::string t(s);
    const auto b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    t = t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
    const char* first = t.c_str();
    // from_chars does not accept a leading plus sign.
    if (*first == '+') ++first;
    const char* last = t.c_str() + t.size();
    const auto r = std::from_chars(first, last, *v);
    // from_chars also accepts "inf" and "nan" and stops quietly at the first foreign character;
    // the last two tests reject these cases, so "12abc" fails.
    return r.ec == std::errc() && r.ptr == last && std::isfinite(*v);
}

void appendNumber(QByteArray& out, double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, qsizetype(r.ptr - buf));
}

// ---- package paths ---------------------------------------------------------------------------

QString folderOf(const QString& part) {
    // Keeps the trailing slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/",
    // and a part at the top level gives an empty string.
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}
QString relsPartOf(const QString& part) {
    // Without a slash the position is -1, which makes left(0) empty and mid(0) the whole name.
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and an empty name gives "_rels/.rels",
    // the relationships of the package itself.
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}
QString resolveTarget(const QString& sourcePart, const QString& target) {
    // A leading slash means from the package root; otherwise the folder of the source part is put
    // in front. From "xl/workbook.xml", both "worksheets/sheet1.xml" and
    // "/xl/worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml".
    QString t = target;
    if (t.startsWith(QLatin1Char('/'))) t.remove(0, 1);
    else t = folderOf(sourcePart) + t;
    QStringList out;
    for (const QString& seg : t.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String(".")) continue;
        if (seg == QLatin1String("..")) {
            // A ".." at the top level has nothing to remove and is ignored, so the result cannot
            // climb out of the package.
            if (!out.isEmpty()) out.removeLast();
        } else {
            out << seg;
        }
    }
    return out.join(QLatin1Char('/'));
}
// The target relative to the folder of the source part (as package writers give it).
QString relativeTarget(const QString& sourcePart, const QString& part) {
    // A part outside the source's folder gets the absolute form with a slash, which resolveTarget
    // reads back as the same name.
    const QString folder = folderOf(sourcePart);
    return part.startsWith(folder) ? part.mid(folder.size()) : QLatin1Char('/') + part;
}
// The content types and the relationship parts, which the writer writes itself.
bool isPackagePart(const QString& part) {
    // Readers refuse such a part as workbook, sheet or string table, and the writer does not drop
    // one, because its bytes are replaced or needed at the end of writing.
    const QString folded = part.toCaseFolded();
    return folded == QLatin1String("[content_types].xml") || folded.endsWith(QLatin1String(".rels"));
}
// Compares the last path segment alone, so the transitional and the strict namespace both match.
// The slash in front is required, which keeps a longer name with the same ending from matching; n
// > m makes the index valid.
bool relTypeIs(const char* type, const char* suffix) {
    const std::size_t n = std::strlen(type), m = std::strlen(suffix);
    return n > m && type[n - m - 1] == '/' && std::strcmp(type + n - m, suffix) == 0;
}

// One entry of a .rels part. The target of an external relationship stays as written, since it
// names nothing in the package.
struct Relationship {
    QString id, type, target;    // target resolved to a part name
    bool external = false;
};

std::vector<Relationship> readRelationships(const Workbook& wb, const QString& sourcePart, QString* error, bool* ok) {
    std::vector<Relationship> out;
    *ok = true;
    // A part without relationships is normal and gives an empty list with ok still true; ok
    // becomes false for a .rels part that does not parse or repeats an id.
    const auto it = wb.parts.find(relsPartOf(sourcePart));
    if (it == wb.parts.end()) return out;
    pugi::xml_document doc;
    if (!parseXml(it->second, &doc, it->first, error)) {
        *ok = false;
        return out;
    }
    std::set<QString> ids;
    for (pugi::xml_node r : doc.document_element().children()) {
        if (!isNamed(r, "Relationship")) continue;
        Relationship rel;
        rel.id = qs(r.attribute("Id").value());
        // A sheet names its relationship by id: two of one id would make it ambiguous.
        if (!ids.insert(rel.id).second) {
            *ok = false;
            fail(error, QStringLiteral("%1: relationship %2 twice").arg(it->first, rel.id));
            return {};
        }
        rel.type = qs(r.attribute("Type").value());
        rel.external = std::strcmp(r.attribute("TargetMode").value(), "External") == 0;
        // Internal targets are relative to the part that owns the relationships, not to the .rels
        // part that lists them.
        rel.target = rel.external ? qs(r.attribute("Target").value()) : resolveTarget(sourcePart, qs(r.attribute("Target").value()));
        out.push_back(std::move(rel));
    }
    return out;
}

// ---- reading ---------------------------------------------------------------------------------

bool readSheetData(const pugi::xml_node& sheetData, const std::vector<QString>& strings, Sheet* sheet,
                   std::uint64_t* cellBudget, QString* error) {
    // Rows may leave out their number and then follow the previous one: after a row with r="5" the
    // next without r is row 6. The same holds for the columns of cells.
    std::uint32_t rowNumber = 0;
    for (pugi::xml_node row : sheetData.children()) {
        if (!isNamed(row, "row")) continue;
        if (pugi::xml_attribute r = row.attribute("r")) {
            // Text that is no number reads as 0 and is refused by the same range test. The value
            // is held in 64 bits until checked, so the cast below cannot cut it.
            const long long n = r.as_llong(0);
            if (n < 1 || n > kMaxRows) return fail(error, QStringLiteral("%1: row number %2").arg(sheet->name, qs(r.value())));
            rowNumber = std::uint32_t(n);
        } else if (++rowNumber > kMaxRows) {
            return fail(error, QStringLiteral("%1: more than %2 rows").arg(sheet->name).arg(kMaxRows));
        }
        // Height, hidden state and other row attributes are carried as plain pairs. "r" is left
        // out because the writer writes it itself, and "spans" because the cells may change before
        // then.
        std::vector<std::pair<QString, QString>> attributes;
        for (pugi::xml_attribute a : row.attributes())
            if (std::strcmp(a.name(), "r") != 0 && std::strcmp(a.name(), "spans") != 0)
                attributes.emplace_back(qs(a.name()), qs(a.value()));
        if (!attributes.empty()) sheet->rowAttributes[rowNumber] = std::move(attributes);
        std::uint32_t column = 0;
        for (pugi::xml_node c : row.children()) {
            if (!isNamed(c, "c")) continue;
            // Starting values for a cell without a reference. A reference replaces both, so a cell
            // is stored where its own reference says, even if that names another row than the
            // element around it.
            std::uint32_t cr = rowNumber, cc = column + 1;
            if (pugi::xml_attribute r = c.attribute("r")) {
                if (!parseCellReference(qs(r.value()), &cr, &cc))
                    return fail(error, QStringLiteral("%1: cell reference %2").arg(sheet->name, qs(r.value())));
            } else if (cc > kMaxColumns) {
                return fail(error, QStringLiteral("%1: more than %2 columns").arg(sheet->name).arg(kMaxColumns));
            }
            // Set before a bare cell can be skipped below, so that a following cell without a
            // reference still counts from here.
            column = cc;
            // The test uses the value before the decrement: a budget of 3 lets three cells through
            // and stops at the fourth. The counter belongs to the caller and runs on over the
            // sheets.
            if ((*cellBudget)-- == 0) return fail(error, QStringLiteral("too many cells"));
            Cell cell;
            // Anything below zero is folded into -1, the mark for no style.
            if (pugi::xml_attribute s = c.attribute("s")) cell.style = std::max(-1, s.as_int(-1));
            // The formula is kept as the printed <f> element, prefix and attributes included, so
            // shared and array formulas can be written back without being understood here.
            if (pugi::xml_node f = child(c, "f")) {
                StringWriter w;
                f.print(w, "", pugi::format_raw);
                cell.formula = std::move(w.out);
            }
            const char* type = c.attribute("t").value();
            const pugi::xml_node v = child(c, "v");
            const char* value = v.child_value();
            if (std::strcmp(type, "s") == 0) {
                char* end = nullptr;
                const unsigned long long i = std::strtoull(value, &end, 10);
                // Refuses a missing value, text without digits, trailing characters and an index
                // past the table. An overflow gives the largest value and fails the range test
                // too.
                if (!v || end == value || *end || i >= strings.size())
                    return fail(error, QStringLiteral("%1: shared string %2").arg(sheet->name, qs(value)));
                cell.type = CellType::Text;
                cell.text = strings[std::size_t(i)];
            } else if (std::strcmp(type, "inlineStr") == 0) {
                cell.type = CellType::Text;
                cell.text = stringItemText(child(c, "is"));
            } else if (std::strcmp(type, "str") == 0) {
                // Without a value the cell stays Empty, and it survives the check at the end only
                // through its style or formula.
                if (v) {
                    cell.type = CellType::Text;
                    cell.text = unescapeXstring(qs(value));
                }
            } else if (std::strcmp(type, "b") == 0) {
                if (v) {
                    const QString b = qs(value).trimmed();
                    if (b != QLatin1String("0") && b != QLatin1String("1") && b != QLatin1String("true") &&
                        b != QLatin1String("false"))
                        return fail(error, QStringLiteral("%1: logical value %2").arg(sheet->name, b));
                    // ofBool yields a complete new cell, which wipes the style and formula read
                    // above; both are therefore read again.
                    cell = Cell::ofBool(b == QLatin1String("1") || b == QLatin1String("true"));
                    if (pugi::xml_attribute s = c.attribute("s")) cell.style = std::max(-1, s.as_int(-1));
                    if (pugi::xml_node f = child(c, "f")) {
                        StringWriter w;
                        f.print(w, "", pugi::format_raw);
                        cell.formula = std::move(w.out);
                    }
                }
            } else if (std::strcmp(type, "e") == 0) {
                if (v) {
                    cell.type = CellType::Error;
                    cell.text = unescapeXstring(qs(value)).trimmed();
                }
            } else if (std::strcmp(type, "d") == 0) {
                if (v) {
                    // An ISO date cell becomes an ordinary number, the days since the epoch below
                    // with the time of day as the fraction.
                    QDateTime t = QDateTime::fromString(qs(value).trimmed(), Qt::ISODateWithMs);
                    if (!t.isValid()) return fail(error, QStringLiteral("%1: date %2").arg(sheet->name, qs(value)));
                    // Keeps the clock reading and relabels it as UTC, so that the computer's zone
                    // and its daylight changes do not shift the result.
                    t.setTimeZone(QTimeZone::utc());
                    // With day 0 on 30 December 1899, 1 March 1900 is 61 and 1 January 2000 is
                    // 36526, matching the 1900 date system from March 1900 on.
                    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
                    cell.type = CellType::Number;
                    cell.number = double(epoch.msecsTo(t)) / 86400000.0;
                }
            } else if (*type == 0 || std::strcmp(type, "n") == 0) {
                // An empty <v/> counts as no value, not as a malformed number.
                if (v && *value) {
                    if (!parseNumber(value, &cell.number))
                        return fail(error, QStringLiteral("%1: number %2").arg(sheet->name, qs(value)));
                    cell.type = CellType::Number;
                }
            } else {
                // An unknown type stops the reading, since a cell passed over here would be
                // missing when the sheet is written again.
                return fail(error, QStringLiteral("%1: cell type %2").arg(sheet->name, qs(type)));
            }
            // A cell with no value, style or formula carries nothing, and storing it would stretch
            // the used range.
            if (cell.type == CellType::Empty && cell.style < 0 && cell.formula.isEmpty()) continue;
            // The row entry comes into being here, so a row without kept cells does not appear in
            // rows. A second cell with the same reference replaces the first.
            sheet->rows[cr][cc] = std::move(cell);
        }
    }
    return true;
}

void readFileSharing(const pugi::xml_node& n, FileSharing* s) {
    s->readOnlyRecommended = n.attribute("readOnlyRecommended").as_bool(false);
    s->userName = qs(n.attribute("userName").value());
    // Upper case to match the output of legacyPasswordHash, as checkPassword compares the two as
    // plain text.
    s->reservationPassword = qs(n.attribute("reservationPassword").value()).trimmed().toUpper();
    s->algorithmName = qs(n.attribute("algorithmName").value());
    s->hashValue = QByteArray::fromBase64(n.attribute("hashValue").value());
    s->saltValue = QByteArray::fromBase64(n.attribute("saltValue").value());
    // The field has 32 bits, so a larger count is clamped instead of wrapping to a small one. The
    // clamped value is still above kMaxSpinCount and is refused when a password is checked.
    s->spinCount = std::uint32_t(std::min<unsigned long long>(n.attribute("spinCount").as_ullong(0), 0xFFFFFFFFull));
}

// ---- writing ---------------------------------------------------------------------------------

struct SharedStrings {
    // The position in this vector is the index that cells store, so entries are only ever
    // appended.
    std::vector<QString> items;
    // Finds the position of a text already in items; both must grow together.
    QHash<QString, int> index;
    // Counts references, repeats included: adding "a", "b", "a" returns 0, 1, 0 and leaves count 3
    // with uniqueCount 2.
    std::size_t uses = 0;
    int add(const QString& s) {
        ++uses;
        auto it = index.find(s);
        if (it != index.end()) return *it;
        const int i = int(items.size());
        items.push_back(s);
        index.insert(s, i);
        return i;
    }
    QByteArray xml() const {
        QByteArray out = kXmlDeclaration;
        out += "<sst xmlns=\"";
        out += kMainNs;
        out += "\" count=\"" + QByteArray::number(qulonglong(uses)) + "\" uniqueCount=\"" +
               QByteArray::number(qulonglong(items.size())) + "\">";
        for (const QString& s : items) {
            // Without the attribute a reader may trim blanks at the ends or fold line breaks.
            const bool keepSpace = !s.isEmpty() && (s.front().isSpace() || s.back().isSpace() || s.contains(u'\n'));
            out += keepSpace ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            appendEscaped(out, s);
            out += "</t></si>";
        }
        out += "</sst>";
        return out;
    }
};

// Relies on rows and cells being ordered by number: the first and last row are read off directly,
// while the columns need a pass over the rows. Cells C2 and B5 give "B2:C5", a single cell gives
// just its own reference.
QString usedRange(const Sheet& s) {
    if (s.rows.empty()) return QStringLiteral("A1");
    std::uint32_t minC = kMaxColumns, maxC = 1;
    for (const auto& [r, cells] : s.rows) {
        if (cells.empty()) continue;
        minC = std::min(minC, cells.begin()->first);
        maxC = std::max(maxC, cells.rbegin()->first);
    }
    // The start values are the wrong way round on purpose, so this is true when no row held a
    // cell; the range then falls back to column A.
    if (minC > maxC) minC = maxC;
    const QString a = cellReference(s.rows.begin()->first, minC), b = cellReference(s.rows.rbegin()->first, maxC);
    return a == b ? a : a + QLatin1Char(':') + b;
}

// The rows of sheetData, elements named with the document's prefix.
bool sheetRowsXml(const Sheet& s, const std::string& prefix, SharedStrings& strings, QByteArray* out, QString* error,
                  const std::set<std::string>& sharedMasters) {
    // Appends the rows to out and adds plain texts to strings as a side effect, so the index in a
    // cell is valid only for that same table. On failure out is left with part of the rows.
    const QByteArray p = QByteArray::fromStdString(prefix);
    // The union of rows with cells and rows that have only attributes, so an empty row keeps its
    // height or hidden state. The set gives the ascending order the format asks for.
    std::set<std::uint32_t> rowNumbers;
    for (const auto& [r, cells] : s.rows)
        if (!cells.empty()) rowNumbers.insert(r);
    for (const auto& [r, attrs] : s.rowAttributes) rowNumbers.insert(r);
    for (std::uint32_t r : rowNumbers) {
        *out += "<" + p + "row r=\"" + QByteArray::number(r) + "\"";
        if (auto a = s.rowAttributes.find(r); a != s.rowAttributes.end())
            for (const auto& [name, value] : a->second) {
                *out += " " + name.toUtf8() + "=\"";
                appendEscaped(*out, value);
                *out += "\"";
            }
        const auto cellsIt = s.rows.find(r);
        if (cellsIt == s.rows.end() || cellsIt->second.empty()) {
            *out += "/>";
            continue;
        }
        *out += ">";
        for (const auto& [c, cell] : cellsIt->second) {
            *out += "<" + p + "c r=\"" + cellReference(r, c).toLatin1() + "\"";
            if (cell.style >= 0) *out += " s=\"" + QByteArray::number(cell.style) + "\"";
            // A formula whose shared master is gone keeps only its value.
            QByteArray formula = cell.formula;
            // Parsed just to look at its attributes. pugixml does not check namespaces, so a
            // prefix that is not declared in this fragment does no harm.
            if (!formula.isEmpty()) {
                pugi::xml_document f;
                if (f.load_buffer(formula.constData(), std::size_t(formula.size()))) {
                    const pugi::xml_node fe = f.document_element();
                    // A dependent cell of a shared formula has t="shared" and si but no ref; the
                    // formula itself stands in the master cell. Once the master is overwritten,
                    // the si would point nowhere.
                    if (std::strcmp(fe.attribute("t").value(), "shared") == 0 && !fe.attribute("ref") &&
                        !sharedMasters.count(fe.attribute("si").value()))
                        formula.clear();
                } else {
                    // Markup that does not parse would make the whole sheet unreadable, so the
                    // cell keeps its value alone.
                    formula.clear();
                }
            }
            switch (cell.type) {
            case CellType::Empty:
                *out += ">" + formula + "</" + p + "c>";
                break;
            case CellType::Number:
                // The file format has no spelling for infinity or NaN, so the writing stops and
                // names the cell.
                if (!std::isfinite(cell.number))
                    return fail(error, QStringLiteral("%1!%2: the number is not finite").arg(s.name, cellReference(r, c)));
                *out += ">" + formula + "<" + p + "v>";
                appendNumber(*out, cell.number);
                *out += "</" + p + "v></" + p + "c>";
                break;
            case CellType::Bool:
                *out += " t=\"b\">" + formula + "<" + p + "v>" + (cell.boolean() ? "1" : "0") + "</" + p + "v></" + p + "c>";
                break;
            case CellType::Error:
                *out += " t=\"e\">" + formula + "<" + p + "v>";
                appendEscaped(*out, cell.text);
                *out += "</" + p + "v></" + p + "c>";
                break;
            case CellType::Text:
                // A text computed by a formula is stored in the cell itself as "str". Plain text
                // goes to the shared table, and so does the text of a cell whose formula was
                // cleared above.
                if (!formula.isEmpty()) {
                    *out += " t=\"str\">" + formula + "<" + p + "v>";
                    appendEscaped(*out, cell.text);
                    *out += "</" + p + "v></" + p + "c>";
                } else {
                    *out += " t=\"s\"><" + p + "v>" + QByteArray::number(strings.add(cell.text)) + "</" + p + "v></" + p + "c>";
                }
                break;
            }
        }
        *out += "</" + p + "row>";
    }
    return true;
}

// The si values of the shared formulas' master cells.
std::set<std::string> sharedFormulaMasters(const Sheet& s) {
    // Collected over the whole sheet before its rows are written, because a dependent cell can
    // come before its master in row order.
    std::set<std::string> out;
    for (const auto& [r, cells] : s.rows)
        for (const auto& [c, cell] : cells) {
            if (cell.formula.isEmpty()) continue;
            pugi::xml_document f;
            // Skips the same unparsable formulas that sheetRowsXml drops, so a master that will
            // not be written is not counted.
            if (!f.load_buffer(cell.formula.constData(), std::size_t(cell.formula.size()))) continue;
            const pugi::xml_node fe = f.document_element();
            // The ref attribute, the range the formula covers, is what tells the master from its
            // dependents.
            if (std::strcmp(fe.attribute("t").value(), "shared") == 0 && fe.attribute("ref"))
                out.insert(fe.attribute("si").value());
        }
    return out;
}

// The prefix is empty for a new workbook and that of the root element for a kept one.
void appendFileSharing(QByteArray& out, const FileSharing& s, const std::string& prefix = {}) {
    out += "<" + QByteArray::fromStdString(prefix) + "fileSharing";
    if (s.readOnlyRecommended) out += " readOnlyRecommended=\"1\"";
    if (!s.userName.isEmpty()) {
        out += " userName=\"";
        appendEscaped(out, s.userName);
        out += "\"";
    }
    if (!s.reservationPassword.isEmpty()) out += " reservationPassword=\"" + s.reservationPassword.toLatin1() + "\"";
    // Algorithm, hash, salt and count make sense only together, so they are written as a group
    // when there is a hash.
    if (!s.hashValue.isEmpty()) {
        out += " algorithmName=\"";
        appendEscaped(out, s.algorithmName);
        out += "\" hashValue=\"" + s.hashValue.toBase64() + "\" saltValue=\"" + s.saltValue.toBase64() +
               "\" spinCount=\"" + QByteArray::number(s.spinCount) + "\"";
    }
    out += "/>";
}

// The smallest style sheet with an entry in each table that another one refers to. Its one cellXfs
// entry is style 0, and the fills "none" and "gray125" stand first because Excel reserves these
// two places.
const char* kMinimalStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// Builds the package from the model alone, with fixed part names. Those names recur in the content
// types, the relationships and the zip entries and have to agree in all three.
bool writeNew(const Workbook& wb, QByteArray* out, QString* error) {
    ZipWriter zip;
    const int n = int(wb.sheets.size());
    QByteArray types = kXmlDeclaration;
    types += QByteArray("<Types xmlns=\"") + kTypesNs + "\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + kCtMain + "sheet.main+xml\"/>";
    // Sheets are numbered from 1 in the package, while the vector counts from 0; the same i forms
    // the part name, the sheetId and the relationship id.
    for (int i = 1; i <= n; ++i)
        types += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(i) + ".xml\" ContentType=\"" +
                 kCtMain + "worksheet+xml\"/>";
    types += QByteArray("<Override PartName=\"/xl/styles.xml\" ContentType=\"") + kCtMain + "styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + kCtMain + "sharedStrings+xml\"/>"
             "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
             "</Types>";
    zip.add(QStringLiteral("[Content_Types].xml"), types);

    QByteArray rels = kXmlDeclaration;
    rels += QByteArray("<Relationships xmlns=\"") + kPackageRelNs + "\">"
            "<Relationship Id=\"rId1\" Type=\"" + kRelType + "officeDocument\" Target=\"xl/workbook.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"" + kRelType + "extended-properties\" Target=\"docProps/app.xml\"/>"
            "</Relationships>";
    zip.add(QStringLiteral("_rels/.rels"), rels);
    zip.add(QStringLiteral("docProps/app.xml"),
            QByteArray(kXmlDeclaration) +
                "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                "<Application>KuvView</Application></Properties>");

    QByteArray book = kXmlDeclaration;
    book += QByteArray("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">";
    // The schema wants fileSharing before bookViews.
    if (wb.sharing.any()) appendFileSharing(book, wb.sharing);
    book += "<bookViews><workbookView/></bookViews><sheets>";
    for (int i = 1; i <= n; ++i) {
        book += "<sheet name=\"";
        appendEscaped(book, wb.sheets[std::size_t(i - 1)].name);
        book += "\" sheetId=\"" + QByteArray::number(i) + "\" r:id=\"rId" + QByteArray::number(i) + "\"/>";
    }
    book += "</sheets></workbook>";
    zip.add(QStringLiteral("xl/workbook.xml"), book);

    QByteArray bookRels = kXmlDeclaration;
    bookRels += QByteArray("<Relationships xmlns=\"") + kPackageRelNs + "\">";
    // Gives sheet i the id "rId" plus i, the one its <sheet> element names above.
    for (int i = 1; i <= n; ++i)
        bookRels += "<Relationship Id=\"rId" + QByteArray::number(i) + "\" Type=\"" + kRelType +
                    "worksheet\" Target=\"worksheets/sheet" + QByteArray::number(i) + ".xml\"/>";
    // The two ids after the sheets: with three sheets, styles gets rId4 and the shared strings
    // rId5.
    bookRels += "<Relationship Id=\"rId" + QByteArray::number(n + 1) + "\" Type=\"" + kRelType +
                "styles\" Target=\"styles.xml\"/>";
    bookRels += "<Relationship Id=\"rId" + QByteArray::number(n + 2) + "\" Type=\"" + kRelType +
                "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    bookRels += "</Relationships>";
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), bookRels);

    // One table for the whole workbook, filled while the sheets are rendered.
    SharedStrings strings;
    for (int i = 1; i <= n; ++i) {
        const Sheet& s = wb.sheets[std::size_t(i - 1)];
        QByteArray x = kXmlDeclaration;
        x += QByteArray("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><dimension ref=\"" +
             usedRange(s).toLatin1() + "\"/><sheetData>";
        if (!sheetRowsXml(s, {}, strings, &x, error, sharedFormulaMasters(s))) return false;
        x += "</sheetData></worksheet>";
        zip.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i), x);
    }
    zip.add(QStringLiteral("xl/styles.xml"), QByteArray(kXmlDeclaration) + kMinimalStyles);
    // Written last, since the table is complete only after the final sheet.
    zip.add(QStringLiteral("xl/sharedStrings.xml"), strings.xml());
    *out = zip.finish();
    // An empty archive is how finish reports that it could not build one.
    if (out->isEmpty()) return fail(error, QStringLiteral("the workbook is too large for a zip archive"));
    return true;
}

// Inserts a child after the last of the named predecessors that is present (else first).
pugi::xml_node insertInOrder(pugi::xml_node parent, const char* name, std::initializer_list<const char*> before) {
    // The schema fixes the order of children, and Excel rejects a file that breaks it. The loop
    // runs over all children, so the new one goes behind the last predecessor present: with
    // "sheets" and "definedNames" there, calcPr follows "definedNames".
    pugi::xml_node after;
    for (pugi::xml_node c : parent.children())
        for (const char* b : before)
            if (isNamed(c, b)) after = c;
    const std::string full = prefixOf(parent) + name;
    return after ? parent.insert_child_after(full.c_str(), after) : parent.prepend_child(full.c_str());
}

QString freshRelationshipId(const pugi::xml_node& rels) {
    // Gives the lowest free number: with rId1 and rId3 taken the result is "rId2". The set is
    // finite, so the loop ends.
    std::set<QString> used;
    for (pugi::xml_node r : rels.children()) used.insert(qs(r.attribute("Id").value()));
    for (int i = 1;; ++i) {
        const QString id = QStringLiteral("rId%1").arg(i);
        if (!used.count(id)) return id;
    }
}

// Writes a workbook that was read: the sheet rows, shared strings, sharing settings and
// calculation flag come from the model, and the other parts are copied byte for byte. The work is
// done on copies, so wb stays as it was.
bool writePreserved(const Workbook& wb, QByteArray* out, QString* error) {
    std::map<QString, QByteArray> parts = wb.parts;
    std::vector<QString> order = wb.partOrder;
    // The pointer stays good while other entries of the map are added or erased, but not once its
    // own part is erased.
    auto partBytes = [&](const QString& name) -> QByteArray* {
        auto it = parts.find(name);
        return it == parts.end() ? nullptr : &it->second;
    };
    // Part names compare without case: the spelling stored, else the name itself.
    auto storedName = [&](const QString& name) {
        for (const auto& [n, b] : parts)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
        return name;
    };
    // order decides what goes into the zip, so a new part has to enter both containers, and a
    // replaced one must not be listed twice.
    auto addPart = [&](const QString& name, QByteArray bytes) {
        if (!parts.count(name)) order.push_back(name);
        parts[name] = std::move(bytes);
    };

    const QString book = wb.workbookPart;
    const QString bookRelsName = relsPartOf(book);
    pugi::xml_document bookDoc, relsDoc, typesDoc;
    QByteArray* bookBytes = partBytes(book);
    QByteArray* relsBytes = partBytes(bookRelsName);
    QByteArray* typesBytes = partBytes(QStringLiteral("[Content_Types].xml"));
    // The reader had these parts, but the model can be changed by its user, so their presence is
    // checked again.
    if (!bookBytes || !relsBytes || !typesBytes) return fail(error, QStringLiteral("the package lost its workbook parts"));
    if (!parseXml(*bookBytes, &bookDoc, book, error) || !parseXml(*relsBytes, &relsDoc, bookRelsName, error) ||
        !parseXml(*typesBytes, &typesDoc, QStringLiteral("[Content_Types].xml"), error))
        return false;
    pugi::xml_node bookRoot = bookDoc.document_element(), relsRoot = relsDoc.document_element(),
                   typesRoot = typesDoc.document_element();

    // The calculation chain is dropped (Excel makes it again) and formulas are computed on load;
    // the parts written here, those other relationships name and a relationship a sheet names stay.
    std::set<QString> ownParts = {book.toCaseFolded(), bookRelsName.toCaseFolded(), QStringLiteral("[content_types].xml")};
    // Names are folded because part names ignore case; the lookup further down folds them in the
    // same way.
    for (const Sheet& s : wb.sheets) ownParts.insert(s.partName.toCaseFolded());
    // Relationship ids that <sheet> elements use; removing one of these would leave a sheet
    // without a target, whatever type it claims.
    std::set<QString> sheetIds;
    for (pugi::xml_node s : child(bookRoot, "sheets").children())
        if (isNamed(s, "sheet")) sheetIds.insert(qs(relationshipId(s)));
    auto droppable = [&](const pugi::xml_node& r) {
        return isNamed(r, "Relationship") && std::strcmp(r.attribute("TargetMode").value(), "External") != 0 &&
               relTypeIs(r.attribute("Type").value(), "calcChain") && !sheetIds.count(qs(r.attribute("Id").value()));
    };
    // Targets of the relationships that stay. A part reached by two relationships is thus kept
    // even if one of them is a calculation chain.
    for (pugi::xml_node r : relsRoot.children())
        if (isNamed(r, "Relationship") && !droppable(r))
            ownParts.insert(resolveTarget(book, qs(r.attribute("Target").value())).toCaseFolded());
    QString sstPart;
    bool hasFormulas = false;
    for (const Sheet& s : wb.sheets)
        for (const auto& [r, cells] : s.rows)
            for (const auto& [c, cell] : cells) hasFormulas = hasFormulas || !cell.formula.isEmpty();
    // The next sibling is fetched first, because r may be removed from the tree inside the loop.
    for (pugi::xml_node r = relsRoot.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (!isNamed(r, "Relationship") || std::strcmp(r.attribute("TargetMode").value(), "External") == 0) {
            r = next;
            continue;
        }
        const char* type = r.attribute("Type").value();
        const QString target = resolveTarget(book, qs(r.attribute("Target").value()));
        if (droppable(r) && !ownParts.count(target.toCaseFolded()) && !isPackagePart(target)) {
            // The part, its place in the order, its content type and its relationship go together;
            // one left behind would point at something that no longer exists.
            const QString stored = storedName(target);
            parts.erase(stored);
            std::erase(order, stored);
            for (pugi::xml_node o = typesRoot.first_child(); o;) {
                pugi::xml_node on = o.next_sibling();
                // PartName starts with a slash, which stored names do not have; mid(1) takes it
                // off.
                if (qs(o.attribute("PartName").value()).mid(1).compare(target, Qt::CaseInsensitive) == 0) typesRoot.remove_child(o);
                o = on;
            }
            relsRoot.remove_child(r);
        } else if (relTypeIs(type, "sharedStrings")) {
            // Keeps the present name of the table, so its relationship and content type can stay
            // as they are.
            sstPart = storedName(target);
        }
        r = next;
    }
    if (sstPart.isEmpty()) {
        // The package had no string table, so one is set up under a free name: sharedStrings.xml,
        // then sharedStrings2.xml and so on. The loop also steps past names that differ only in
        // case.
        sstPart = folderOf(book) + QStringLiteral("sharedStrings.xml");
        for (int n = 2; storedName(sstPart) != sstPart || parts.count(sstPart); ++n)
            sstPart = folderOf(book) + QStringLiteral("sharedStrings%1.xml").arg(n);
        pugi::xml_node r = relsRoot.append_child((prefixOf(relsRoot) + "Relationship").c_str());
        r.append_attribute("Id") = freshRelationshipId(relsRoot).toUtf8().constData();
        r.append_attribute("Type") = (std::string(kRelType) + "sharedStrings").c_str();
        r.append_attribute("Target") = relativeTarget(book, sstPart).toUtf8().constData();
    }
    // Checked for a kept table as well, which may so far have relied on a default type for its
    // extension.
    bool typed = false;
    for (pugi::xml_node o : typesRoot.children())
        if (qs(o.attribute("PartName").value()).mid(1).compare(sstPart, Qt::CaseInsensitive) == 0) typed = true;
    if (!typed) {
        pugi::xml_node o = typesRoot.append_child((prefixOf(typesRoot) + "Override").c_str());
        o.append_attribute("PartName") = ("/" + sstPart).toUtf8().constData();
        o.append_attribute("ContentType") = (std::string(kCtMain) + "sharedStrings+xml").c_str();
    }

    // The sharing settings and the recalculation.
    if (pugi::xml_node fs = child(bookRoot, "fileSharing")) bookRoot.remove_child(fs);
    // The old element is already gone, so settings emptied in the model leave none in the file.
    if (wb.sharing.any()) {
        QByteArray fsXml;
        // Built as text to share the escaping with writeNew, then parsed and copied into the tree.
        appendFileSharing(fsXml, wb.sharing, prefixOf(bookRoot));
        pugi::xml_document frag;
        frag.load_buffer(fsXml.constData(), std::size_t(fsXml.size()));
        pugi::xml_node fileVersion = child(bookRoot, "fileVersion");
        // The schema puts fileSharing right behind fileVersion, or first when there is none.
        if (fileVersion) bookRoot.insert_copy_after(frag.document_element(), fileVersion);
        else bookRoot.prepend_copy(frag.document_element());
    }
    // The results stored with formulas may no longer fit the cells, and the calculation chain is
    // gone, so the program opening the file is told to compute everything.
    if (hasFormulas) {
        pugi::xml_node calc = child(bookRoot, "calcPr");
        if (!calc) calc = insertInOrder(bookRoot, "calcPr", {"fileVersion", "fileSharing", "workbookPr",
                                                             "workbookProtection", "bookViews", "sheets",
                                                             "functionGroups", "externalReferences", "definedNames"});
        // Assigning to an attribute that is not there does nothing in pugixml, so it is created
        // first.
        if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
        calc.attribute("fullCalcOnLoad") = "1";
    }

    // Starts empty: the old indices were resolved to texts on reading, and strings no cell uses
    // any more drop out.
    SharedStrings strings;
    for (const Sheet& s : wb.sheets) {
        QByteArray* bytes = partBytes(s.partName);
        if (!bytes) return fail(error, QStringLiteral("sheet %1 has no part in the package").arg(s.name));
        pugi::xml_document doc;
        if (!parseXml(*bytes, &doc, s.partName, error)) return false;
        pugi::xml_node root = doc.document_element();
        pugi::xml_node data = child(root, "sheetData");
        // Its place is behind the column settings and before the other sheet content, such as
        // merged cells.
        if (!data) data = insertInOrder(root, "sheetData", {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"});
        while (pugi::xml_node c = data.first_child()) data.remove_child(c);
        QByteArray rowsXml;
        if (!sheetRowsXml(s, prefixOf(root), strings, &rowsXml, error, sharedFormulaMasters(s))) return false;
        if (!rowsXml.isEmpty()) {
            // The rows parse in the document, where the prefix is declared.
            QByteArray wrapped = "<" + QByteArray::fromStdString(prefixOf(root)) + "sheetData";
            // The namespace declarations are copied to the wrapper, as formulas and prefixed names
            // in the rows were written for the context of this root.
            for (pugi::xml_attribute a : root.attributes())
                if (std::strncmp(a.name(), "xmlns", 5) == 0) {
                    wrapped += " " + QByteArray(a.name()) + "=\"";
                    appendEscaped(wrapped, qs(a.value()));
                    wrapped += "\"";
                }
            wrapped += ">" + rowsXml + "</" + QByteArray::fromStdString(prefixOf(root)) + "sheetData>";
            pugi::xml_document rows;
            // The same flags as in parseXml, so a value made of blanks is not lost on its way into
            // the document.
            const pugi::xml_parse_result pr =
                rows.load_buffer(wrapped.constData(), std::size_t(wrapped.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
            if (!pr) return fail(error, QStringLiteral("%1: the cells do not make XML (%2)").arg(s.name, qs(pr.description())));
            // The wrapper is left behind and just the rows move over; they carry no declarations
            // of their own because those sit on the wrapper.
            for (pugi::xml_node r : rows.document_element().children()) data.append_copy(r);
        }
        // The dimension is optional, so it is corrected where present and not added.
        if (pugi::xml_node dim = child(root, "dimension")) {
            if (!dim.attribute("ref")) dim.append_attribute("ref");
            dim.attribute("ref") = usedRange(s).toUtf8().constData();
        }
        *bytes = xmlBytes(doc);
    }
    // Has to follow the sheet loop, which fills the table; it replaces the old bytes or adds the
    // part.
    addPart(sstPart, strings.xml());
    // Stored at the end because the changes above were made in the parsed trees, not in the bytes.
    parts[book] = xmlBytes(bookDoc);
    parts[bookRelsName] = xmlBytes(relsDoc);
    parts[QStringLiteral("[Content_Types].xml")] = xmlBytes(typesDoc);

    ZipWriter zip;
    // Parts keep the order they had in the package that was read, with new ones at the end.
    for (const QString& name : order)
        if (auto it = parts.find(name); it != parts.end()) zip.add(name, it->second);
    *out = zip.finish();
    if (out->isEmpty()) return fail(error, QStringLiteral("the workbook is too large for a zip archive"));
    return true;
}

} // namespace

// ---- model -----------------------------------------------------------------------------------

bool Cell::operator==(const Cell& o) const {
    // Only the field that the type uses is compared below, so leftovers in the others do not make
    // two cells differ.
    if (type != o.type || style != o.style || formula != o.formula) return false;
    switch (type) {
    case CellType::Number:
    // A logical value is held in number too.
    case CellType::Bool: return number == o.number;
    case CellType::Text:
    case CellType::Error: return text == o.text;
    case CellType::Empty: return true;
    }
    return true;
}

// Null means nothing is stored there, which is also how a blank cell looks. The pointer is good
// until the cell or its row is erased.
const Cell* Sheet::cell(std::uint32_t row, std::uint32_t column) const {
    const auto r = rows.find(row);
    if (r == rows.end()) return nullptr;
    const auto c = r->second.find(column);
    return c == r->second.end() ? nullptr : &c->second;
}

void Sheet::setCell(std::uint32_t row, std::uint32_t column, const Cell& value) {
    auto r = rows.find(row);
    Cell* existing = nullptr;
    if (r != rows.end()) {
        auto c = r->second.find(column);
        if (c != r->second.end()) existing = &c->second;
    }
    // An empty value without a formula means clearing the cell, with three outcomes depending on
    // the styles.
    if (value.type == CellType::Empty && value.formula.isEmpty()) {
        if (!existing) return;
        // Clearing the content keeps the formatting: a text cell of style 3 set to an empty value
        // without a style becomes an empty cell of style 3.
        if (existing->style >= 0 && value.style < 0) {
            const int style = existing->style;
            *existing = Cell();
            existing->style = style;
        } else if (value.style >= 0) {
            *existing = value;
        } else {
            // Nothing worth keeping remains. The row goes with its last cell, because usedRange
            // takes the first and last stored row as the limits.
            r->second.erase(column);
            if (r->second.empty()) rows.erase(r);
        }
        return;
    }
    Cell c = value;
    // A new value without a style of its own takes over that of the cell it replaces.
    if (existing && c.style < 0) c.style = existing->style;
    rows[row][column] = std::move(c);
}

// Counts stored cells, which includes empty ones that have just a style or a formula.
std::size_t Sheet::cellCount() const {
    std::size_t n = 0;
    for (const auto& [r, cells] : rows) n += cells.size();
    return n;
}

Workbook Workbook::create(int sheetCount, const QString& namePattern) {
    Workbook wb;
    // A count of zero or less still gives one sheet, as writeXlsx refuses a workbook without any.
    // The pattern needs a %1 for the number: "Sheet%1" gives "Sheet1", "Sheet2".
    for (int i = 1; i <= std::max(1, sheetCount); ++i) {
        Sheet s;
        s.name = namePattern.arg(i);
        wb.sheets.push_back(std::move(s));
    }
    return wb;
}

int Workbook::sheetIndex(const QString& name) const {
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void FileSharing::setPassword(const QString& password, std::uint32_t spin) {
    // The old short hash is removed in both cases, since it would otherwise be written next to the
    // new one and still stand for the previous password.
    reservationPassword.clear();
    if (password.isEmpty()) {
        algorithmName.clear();
        hashValue.clear();
        saltValue.clear();
        spinCount = 0;
        return;
    }
    // Resized before filling: 16 bytes are the four 32-bit words that fillRange writes.
    saltValue.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(saltValue.data()), 4);
    algorithmName = QStringLiteral("SHA-512");
    spinCount = spin;
    // Needs the finished salt, so it comes last. A spin above kMaxSpinCount would give a hash that
    // checkPassword refuses to compute.
    hashValue = sharingPasswordHash(password, saltValue, spin);
}

bool FileSharing::checkPassword(const QString& password) const {
    // The salted hash takes precedence over the short one. With another algorithm or an excessive
    // count the answer is false, even for the right password.
    if (!hashValue.isEmpty()) {
        if (algorithmName.compare(QLatin1String("SHA-512"), Qt::CaseInsensitive) != 0 || spinCount > kMaxSpinCount)
            return false;
        return sharingPasswordHash(password, saltValue, spinCount) == hashValue;
    }
    if (!reservationPassword.isEmpty()) return legacyPasswordHash(password) == reservationPassword;
    // With neither hash stored there is no password, so whatever is given is accepted.
    return true;
}

// ---- references ------------------------------------------------------------------------------

QString columnName(std::uint32_t column) {
    // Base 26 without a zero digit, hence the minus one in both steps. 28 gives 27 % 26 = 1, "B",
    // then 27 / 26 = 1, which gives "A": "AB". 702 gives "ZZ", and 0 an empty string.
    QString s;
    while (column > 0) {
        const std::uint32_t d = (column - 1) % 26;
        s.prepend(QChar(char16_t(u'A' + d)));
        column = (column - 1) / 26;
    }
    return s;
}

QString cellReference(std::uint32_t row, std::uint32_t column) {
    // Out of range gives an empty string, so a caller never gets a reference the format does not
    // allow.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) return {};
    return columnName(column) + QString::number(row);
}

bool parseCellReference(const QString& ref, std::uint32_t* row, std::uint32_t* column) {
    qsizetype i = 0;
    std::uint32_t c = 0, r = 0;
    // At most four letters are taken, so c cannot overflow; the limit on columns then decides.
    // "AB12" gives 1, then 1 * 26 + 2 = 28.
    while (i < ref.size() && i < 4 && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + std::uint32_t(ref[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    if (i == 0 || c > kMaxColumns) return false;
    const qsizetype digits = i;
    // Eight digits fit into 32 bits, so the sum cannot wrap before the limit is tested. isDigit
    // alone would admit digits of other scripts, hence the ASCII test.
    while (i < ref.size() && i - digits < 8 && ref[i].isDigit() && ref[i].unicode() < 128) {
        r = r * 10 + std::uint32_t(ref[i].unicode() - u'0');
        ++i;
    }
    // Anything left over, such as a ninth digit, a "$" or the colon of a range, makes the
    // reference invalid. The outputs are set only after this test, so a failure leaves them alone.
    if (i != ref.size() || i == digits || r < 1 || r > kMaxRows) return false;
    *row = r;
    *column = c;
    return true;
}

bool validSheetName(const QString& name) {
    // Formulas put sheet names between apostrophes, so one at either end would be ambiguous;
    // inside the name it is allowed.
    if (name.isEmpty() || name.size() > kMaxSheetName || name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar ch : name)
        if (QStringLiteral("\\/?*[]:").contains(ch) || ch.unicode() < 0x20) return false;
    return true;
}

// ---- passwords -------------------------------------------------------------------------------

QString legacyPasswordHash(const QString& password) {
    // A 16-bit checksum over the Latin-1 bytes, not a real protection: many passwords share a
    // value. For "a": 0x61 << 1 = 0xC2, with the length 1 it is 0xC3, and with the constant
    // 0xCE88, returned as "CE88".
    std::uint32_t hash = 0;
    const QByteArray bytes = password.toLatin1();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        std::uint32_t v = std::uint32_t(static_cast<unsigned char>(bytes[i])) << (i + 1);
        // Bits pushed beyond the fifteenth come back in at the low end. For "a" as the ninth
        // character, 0x61 << 9 = 0xC200 splits into 0x4200 and 1, which gives 0x4201.
        const std::uint32_t rotated = v >> 15;
        v &= 0x7FFF;
        hash ^= (v | rotated);
    }
    hash ^= std::uint32_t(bytes.size());
    hash ^= 0xCE4B;
    return QString::number(hash & 0xFFFF, 16).toUpper();
}

QByteArray sharingPasswordHash(const QString& password, const QByteArray& salt, std::uint32_t spinCount) {
    // The password is hashed as UTF-16 with the low byte first, spelled out here so that the byte
    // order of the machine plays no part.
    QByteArray utf16;
    for (QChar ch : password) {
        utf16.append(char(ch.unicode() & 0xFF));
        utf16.append(char(ch.unicode() >> 8));
    }
    // The salt goes in front of the password. With a spinCount of 0 this first hash is the result.
    QByteArray h = QCryptographicHash::hash(salt + utf16, QCryptographicHash::Sha512);
    QCryptographicHash step(QCryptographicHash::Sha512);
    for (std::uint32_t i = 0; i < spinCount; ++i) {
        // The round number follows the previous hash as four bytes, lowest first: round 258 adds
        // 02 01 00 00. Changing this order would make hashes from other programs fail to match.
        const char iterator[4] = {char(i & 0xFF), char((i >> 8) & 0xFF), char((i >> 16) & 0xFF), char(i >> 24)};
        step.reset();
        step.addData(h);
        step.addData(QByteArrayView(iterator, 4));
        h = step.result();
    }
    return h;
}

// ---- reading and writing -----------------------------------------------------------------------

bool readXlsx(const QByteArray& bytes, Workbook* out, QString* error, const XlsxLimits& limits) {
    *out = Workbook();
    if (bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return fail(error, QStringLiteral("an encrypted workbook or a binary .xls file, which is not read"));
    ZipReader zip;
    if (!zip.open(bytes, error, limits.zip)) return false;
    // Filled locally and moved out at the very end, so that after a failure the caller holds an
    // empty workbook, not half of one.
    Workbook wb;
    for (const ZipEntry& e : zip.entries()) {
        // Directory entries have no content and are not parts.
        if (e.name.endsWith(QLatin1Char('/'))) continue;
        QByteArray data;
        if (!zip.read(e, &data, error)) return false;
        QString name = e.name;
        if (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
        // The order is recorded apart from the map, which sorts by name, so that writePreserved
        // can put the parts back in sequence.
        wb.partOrder.push_back(name);
        wb.parts[name] = std::move(data);
    }
    // Part names are case-insensitive: relationship targets find the stored spelling.
    auto actualName = [&](const QString& name) {
        if (wb.parts.count(name)) return name;
        for (const auto& [n, b] : wb.parts)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
        return name;
    };
    if (!wb.parts.count(QStringLiteral("[Content_Types].xml")))
        return fail(error, QStringLiteral("not an Office Open XML package (no [Content_Types].xml)"));

    bool ok = true;
    // An empty source part stands for the package itself, whose relationships name the workbook
    // wherever it lies.
    for (const Relationship& r : readRelationships(wb, QString(), error, &ok))
        if (!r.external && r.type.endsWith(QLatin1String("/officeDocument"))) wb.workbookPart = actualName(r.target);
    // Tested after the loop because a failed call returns an empty or incomplete list and the
    // reason is already in error.
    if (!ok) return false;
    if (wb.workbookPart.isEmpty() || !wb.parts.count(wb.workbookPart))
        return fail(error, QStringLiteral("the package holds no workbook"));
    if (isPackagePart(wb.workbookPart)) return fail(error, QStringLiteral("%1 is not a workbook").arg(wb.workbookPart));
    const std::vector<Relationship> rels = readRelationships(wb, wb.workbookPart, error, &ok);
    if (!ok) return false;

    std::vector<QString> strings;
    QString stringsPart;
    for (const Relationship& r : rels) {
        // The ending alone is compared, as the strict and the transitional type differ in front of
        // it.
        if (r.external || !r.type.endsWith(QLatin1String("/sharedStrings"))) continue;
        const auto it = wb.parts.find(actualName(r.target));
        if (it == wb.parts.end()) return fail(error, QStringLiteral("the shared strings part is missing"));
        // One table is written back: the strings of a second one would take other indices.
        if (!stringsPart.isEmpty() && stringsPart != it->first)
            return fail(error, QStringLiteral("two shared strings parts, %1 and %2").arg(stringsPart, it->first));
        // A second relationship to the same part is harmless, but reading it again would double
        // the table.
        if (stringsPart == it->first) continue;
        stringsPart = it->first;
        if (isPackagePart(it->first)) return fail(error, QStringLiteral("%1 holds no shared strings").arg(it->first));
        pugi::xml_document doc;
        if (!parseXml(it->second, &doc, it->first, error)) return false;
        if (!isNamed(doc.document_element(), "sst")) return fail(error, QStringLiteral("%1 holds no shared strings").arg(it->first));
        // Empty items are pushed as well, because a cell's index counts the <si> elements by
        // position.
        for (pugi::xml_node si : doc.document_element().children())
            if (isNamed(si, "si")) strings.push_back(stringItemText(si));
    }

    pugi::xml_document bookDoc;
    if (!parseXml(wb.parts[wb.workbookPart], &bookDoc, wb.workbookPart, error)) return false;
    const pugi::xml_node bookRoot = bookDoc.document_element();
    if (!isNamed(bookRoot, "workbook")) return fail(error, QStringLiteral("%1 is not a workbook").arg(wb.workbookPart));
    if (pugi::xml_node fs = child(bookRoot, "fileSharing")) readFileSharing(fs, &wb.sharing);
    // One allowance for all sheets together, so many medium sheets cannot exceed what one large
    // sheet may not.
    std::uint64_t cellBudget = limits.maxCells;
    for (pugi::xml_node s : child(bookRoot, "sheets").children()) {
        if (!isNamed(s, "sheet")) continue;
        const QString id = qs(relationshipId(s));
        const Relationship* rel = nullptr;
        // readRelationships has refused repeated ids, so at most one entry fits. The pointer leads
        // into rels, which does not change any more.
        for (const Relationship& r : rels)
            if (r.id == id) rel = &r;
        if (!rel) return fail(error, QStringLiteral("sheet %1 has no relationship").arg(qs(s.attribute("name").value())));
        if (!rel->type.endsWith(QLatin1String("/worksheet"))) continue;   // chart and dialog sheets stay parts
        if (wb.sheets.size() >= limits.maxSheets) return fail(error, QStringLiteral("too many sheets"));
        Sheet sheet;
        sheet.name = qs(s.attribute("name").value());
        sheet.partName = actualName(rel->target);
        // On writing, each sheet replaces the rows of its part, so of two sheets on one part just
        // the later would survive.
        for (const Sheet& other : wb.sheets)
            if (other.partName == sheet.partName)
                return fail(error, QStringLiteral("sheets %1 and %2 share part %3").arg(other.name, sheet.name, sheet.partName));
        const auto it = wb.parts.find(sheet.partName);
        if (it == wb.parts.end()) return fail(error, QStringLiteral("sheet %1: part %2 is missing").arg(sheet.name, sheet.partName));
        if (isPackagePart(sheet.partName))
            return fail(error, QStringLiteral("sheet %1: %2 is not a worksheet").arg(sheet.name, sheet.partName));
        pugi::xml_document doc;
        if (!parseXml(it->second, &doc, it->first, error)) return false;
        if (!isNamed(doc.document_element(), "worksheet"))
            return fail(error, QStringLiteral("sheet %1: %2 is not a worksheet").arg(sheet.name, sheet.partName));
        // A worksheet without sheetData is accepted as an empty sheet.
        if (pugi::xml_node data = child(doc.document_element(), "sheetData"))
            if (!readSheetData(data, strings, &sheet, &cellBudget, error)) return false;
        wb.sheets.push_back(std::move(sheet));
    }
    *out = std::move(wb);
    return true;
}

bool writeXlsx(const Workbook& wb, QByteArray* out, QString* error) {
    // Cleared first, so a failed check below leaves no old bytes behind.
    out->clear();
    if (wb.sheets.empty()) return fail(error, QStringLiteral("a workbook needs a sheet"));
    std::set<QString> names;
    for (const Sheet& s : wb.sheets) {
        if (!validSheetName(s.name)) return fail(error, QStringLiteral("sheet name \"%1\" is not allowed").arg(s.name));
        // Folded to lower differences in case: "Data" and "DATA" count as the same name.
        if (!names.insert(s.name.toCaseFolded()).second) return fail(error, QStringLiteral("sheet name \"%1\" twice").arg(s.name));
    }
    bool preserved = !wb.parts.empty();
    // True only if the package was read and each sheet has its part in it, as writePreserved puts
    // rows into existing sheet parts and does not create any.
    for (const Sheet& s : wb.sheets) preserved = preserved && !s.partName.isEmpty();
    // A sheet added to a read workbook has no part name. Falling back to writeNew would silently
    // drop the kept parts, so it is an error.
    if (!wb.parts.empty() && !preserved) return fail(error, QStringLiteral("a read workbook cannot take new sheets"));
    return preserved ? writePreserved(wb, out, error) : writeNew(wb, out, error);
}

} // namespace kuv::ooxml
