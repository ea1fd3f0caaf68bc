/*
 * Turns the assistant's stored texts into records and back, and a step's parameter text into call
 * arguments. The line-based readers share forEachLine and tabFields and differ in field order and
 * in how they treat empty or short lines. ConvertArguments walks the type list and the value list
 * side by side and passes numeric labels to ConvertScalarArgument, where splitOperation cuts the
 * value at one operator and int32Value, int64Value or doubleValue computes it. No result depends
 * on an earlier call, and limits from the header bound what a long input can produce.
 */
#include "StepTable.h"

#include <TypeLabel.h>

#include <kuv/numbers.h>

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>

namespace kuv::assistant {

namespace {

// The pieces of text that a line feed ends (text after the last one is ignored).
template <class F>
void forEachLine(const QString& text, F&& fn) {
    // The callback gets a view into text, so it must copy what it keeps; returning false ends the
    // walk early. Callers that want an unterminated last line read have to append a line feed
    // first.
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) break;
        if (!fn(QStringView(text).mid(start, end - start))) return;
        start = end + 1;
    }
}

// The tab-separated fields of a line (the line with a tab appended, as the reader splits it).
std::vector<QString> tabFields(QStringView line, std::size_t max) {
    // Empty fields are kept: "a\t" gives "a" and "", and an empty line gives one empty field. Once
    // max fields are taken the rest of the line is dropped, not joined to the last field.
    std::vector<QString> out;
    qsizetype start = 0;
    while (out.size() < max) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
        if (tab < 0) {
            out.push_back(line.mid(start).toString());   // the appended tab ends the last field
            break;
        }
        out.push_back(line.mid(start, tab - start).toString());
        start = tab + 1;
    }
    return out;
}

// Lets short lines through: a field the line does not have reads as empty.
QString field(const std::vector<QString>& f, std::size_t i) { return i < f.size() ? f[i] : QString(); }

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

bool isOperatorChar(QChar c) {
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/');
}

// True when the character at i works as a binary operator: something stands
// before it that is not itself an operator, and it is not the sign of an exponent.
bool isBinaryOperatorAt(const QString& v, qsizetype i) {
    // Looks back over blanks for what stands before the sign. In "5*-3" the minus follows "*", so
    // it belongs to the number and only "*" counts as an operator.
    qsizetype j = i - 1;
    while (j >= 0 && isBlank(v[j])) --j;
    if (j < 0 || isOperatorChar(v[j])) return false;
    const QChar op = v[i];
    // In "1e-5" the minus is part of the number, because "e" directly follows a digit and a digit
    // follows the sign. In "x1e-5" the run of digits before "e" starts after a letter, so there
    // the minus does split the text.
    if ((op == QLatin1Char('+') || op == QLatin1Char('-')) && j == i - 1 &&
        (v[j] == QLatin1Char('e') || v[j] == QLatin1Char('E')) && j > 0 &&
        (v[j - 1].isDigit() || v[j - 1] == QLatin1Char('.')) && i + 1 < v.size() && v[i + 1].isDigit()) {
        // The mantissa before the e must be a number of its own: digits and at most one point.
        qsizetype k = j - 1;
        while (k >= 0 && (v[k].isDigit() || v[k] == QLatin1Char('.'))) --k;
        if (k < 0 || isBlank(v[k]) || isOperatorChar(v[k])) return false;
    }
    return true;
}

// Takes the leftmost match, so "8-3-2" is cut into "8" and "3-2"; the right part is not split
// again.
qsizetype findOperator(const QString& v, char op) {
    for (qsizetype i = 0; i < v.size(); ++i)
        if (v[i] == QLatin1Char(op) && isBinaryOperatorAt(v, i)) return i;
    return -1;
}

// An op of 0 means that no operator was found and left holds the whole value.
struct Operation {
    char op = 0;
    QString left, right;
};

Operation splitOperation(const QString& value) {
    Operation o;
    // The order of this list decides the cut, not the position in the text: "2*3+4" is cut at "+"
    // into "2*3" and "4", though "*" comes first. Neither part is evaluated as an operation
    // afterwards.
    for (char c : {'+', '-', '*', '/'}) {
        const qsizetype at = findOperator(value, c);
        if (at < 0) continue;
        o.op = c;
        o.left = trimBlanks(value.left(at));
        o.right = trimBlanks(value.mid(at + 1));
        return o;
    }
    o.left = value;
    return o;
}

// 64-bit arithmetic that wraps as the machine does (no undefined overflow).
std::int64_t wrapOp(char op, std::int64_t a, std::int64_t b) {
    // Signed overflow is undefined in C++, so sums, differences and products are formed unsigned,
    // modulo 2^64, and cast back.
    const auto ua = std::uint64_t(a), ub = std::uint64_t(b);
    switch (op) {
    case '+': return std::int64_t(ua + ub);
    case '-': return std::int64_t(ua - ub);
    case '*': return std::int64_t(ua * ub);
    case '/':
        if (b == 0) return 0;
        // The one quotient that does not fit 64 bits; dividing here would be undefined and can
        // trap on some processors.
        if (a == INT64_MIN && b == -1) return INT64_MIN;
        return a / b;
    default: return a;
    }
}

// Keeps the low 32 bits: 4294967295 becomes -1.
std::int32_t wrap32(std::int64_t v) { return std::int32_t(std::uint32_t(std::uint64_t(v))); }

std::int32_t int32Value(const Operation& o) {
    // Operands are cut to 32 bits before the operation, not just the result. A divisor of
    // 4294967296 therefore counts as 0 and the quotient is 0.
    const std::int32_t a = wrap32(cStrToLL(o.left));
    if (!o.op) return a;
    const std::int32_t b = wrap32(cStrToLL(o.right));
    if (o.op == '/' && b == 0) return 0;
    // The operation runs in 64 bits and is cut afterwards, so -2147483648 / -1 gives 2147483648
    // and wraps to -2147483648 without a trap.
    return wrap32(wrapOp(o.op, a, b));
}

std::int64_t int64Value(const Operation& o) {
    const std::int64_t a = cStrToLL(o.left);
    if (!o.op) return a;
    return wrapOp(o.op, a, cStrToLL(o.right));
}

double doubleValue(const Operation& o) {
    const double a = cStrToD(o.left);
    if (!o.op) return a;
    const double b = cStrToD(o.right);
    switch (o.op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    // A zero divisor gives 0, as in the integer forms, and not infinity.
    case '/': return b != 0 ? a / b : 0.0;
    default: return a;
    }
}

} // namespace

// ---- ScriptText ------------------------------------------------------------------------------------------

std::vector<ChosenObjectS> ParseScriptText(const QString& text) {
    // Unlike the scenario reader, this one keeps empty and short lines as steps with empty fields,
    // so step positions match line positions.
    std::vector<ChosenObjectS> steps;
    forEachLine(text, [&](QStringView line) {
        if (steps.size() >= kMaxSteps) return false;
        const std::vector<QString> f = tabFields(line, 7);
        ChosenObjectS s;
        s.sCaption = field(f, 0);
        s.sScriptName = field(f, 1);
        s.sFunction = field(f, 2);
        s.sKind = field(f, 3);
        s.sArgTypes = field(f, 4);
        s.sParams = field(f, 5);
        s.sComment = field(f, 6);
        steps.push_back(std::move(s));
        return true;
    });
    return steps;
}

// Must keep the field order ParseScriptText reads. Fields are written unescaped, so they have to
// be free of tabs and line feeds to read back the same. Steps marked bDeleted are written too.
QString WriteScriptText(const std::vector<ChosenObjectS>& steps) {
    QString out;
    const QChar tab = QLatin1Char('\t');
    for (const ChosenObjectS& s : steps) {
        out += s.sCaption + tab + s.sScriptName + tab + s.sFunction + tab + s.sKind + tab + s.sArgTypes + tab +
               s.sParams + tab + s.sComment + QLatin1Char('\n');
    }
    return out;
}

// ---- scenario files ------------------------------------------------------------------------------------------

std::vector<ChosenObjectS> ParseScenarioText(const QString& raw, std::size_t* skipped) {
    // Cutting first bounds the work of the replacements below to kMaxFileChars characters.
    QString text = raw.left(kMaxFileChars);
    // NULs go before the line ends are unified, so that a CR and LF with a NUL between them still
    // become one line feed.
    text.remove(QChar(0));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // forEachLine ignores unterminated text, so this makes a last line without a line end count.
    text += QLatin1Char('\n');
    std::vector<ChosenObjectS> steps;
    std::size_t bad = 0;
    forEachLine(text, [&](QStringView line) {
        if (line.isEmpty()) return true;
        if (steps.size() >= kMaxSteps) {
            // Reaching the limit adds just one to the count, however many lines are left, because
            // the walk stops here.
            ++bad;
            return false;
        }
        const std::vector<QString> f = tabFields(line, 7);
        if (f.size() < 5) {
            ++bad;
            return true;
        }
        ChosenObjectS s;
        s.sCaption = f[0];
        // The order differs from ScriptText: kind comes second and there is no script name, so
        // sScriptName stays empty. The comment is optional, hence field() for it and plain
        // indexing for the five that were checked above.
        s.sKind = f[1];
        s.sFunction = f[2];
        s.sArgTypes = f[3];
        s.sParams = f[4];
        s.sComment = field(f, 5);
        s.bOwnBinding = true;
        steps.push_back(std::move(s));
        return true;
    });
    if (skipped) *skipped = bad;
    return steps;
}

QString WriteScenarioText(const std::vector<ChosenObjectS>& steps) {
    QString out;
    const QChar tab = QLatin1Char('\t');
    for (const ChosenObjectS& s : steps) {
        if (s.bDeleted) continue;
        out += s.sCaption + tab + s.sKind + tab + s.sFunction + tab + s.sArgTypes + tab + s.sParams + tab +
               s.sComment + QStringLiteral("\r\n");
    }
    return out;
}

// ---- variables ----------------------------------------------------------------------------------------------

std::vector<varInfoS> ParseVariables(const QString& text) {
    std::vector<varInfoS> out;
    const QString all = text + QLatin1Char('\n');
    forEachLine(all, [&](QStringView line) {
        if (line.isEmpty()) return true;
        if (out.size() >= kMaxVariables) return false;
        // A line without a tab gives a variable with an empty value; anything after a second tab
        // is dropped.
        const std::vector<QString> f = tabFields(line, 2);
        out.push_back({field(f, 0), field(f, 1)});
        return true;
    });
    return out;
}

QString SubstituteVariables(const QString& params, const std::vector<varInfoS>& variables) {
    const varInfoS* best = nullptr;
    qsizetype at = -1;
    for (const varInfoS& v : variables) {
        // A name must be strictly longer than the best so far, which keeps the first of equally
        // long names and saves a search for the others.
        if (v.sName.isEmpty() || (best && v.sName.size() <= best->sName.size())) continue;
        const qsizetype i = params.indexOf(v.sName);
        if (i < 0) continue;
        best = &v;
        at = i;
    }
    if (!best) return params;
    QString out = params;
    // One replacement per call: with "&a" = 1 and "&ab" = 2, "&ab+&a" becomes "2+&a". The inserted
    // value is not searched for further names.
    out.replace(at, best->sName.size(), best->sValue);
    return out;
}

// ---- arguments ------------------------------------------------------------------------------------------------

QString TypeLabel(std::int32_t vt) { return script::typeLabel(vt); }

int ArgumentCount(const QString& types) {
    // An empty list still counts as one argument, and so does "void".
    const qsizetype n = types.count(QLatin1Char(',')) + 1;
    return n > INT_MAX ? INT_MAX : int(n);
}

Variant ConvertScalarArgument(const QString& rawType, const QString& value) {
    const QString type = trimBlanks(rawType);
    // Computed in 32 bits, then cut to the low 16: 40000 becomes -25536.
    if (type == QLatin1String("short")) return Variant(std::int16_t(std::uint16_t(std::uint32_t(int32Value(splitOperation(value))))));
    if (type == QLatin1String("int") || type == QLatin1String("WORD")) return Variant::fromInt(int32Value(splitOperation(value)));
    if (type == QLatin1String("LONGLONG") || type == QLatin1String("ULONGLONG"))
        return Variant(static_cast<long long>(int64Value(splitOperation(value))));
    if (type == QLatin1String("long") || type == QLatin1String("DWORD")) {
        // The prefix is case-sensitive and must be the very first characters. This branch does no
        // arithmetic: "0x10+1" stops at "+" and gives 16.
        if (value.startsWith(QLatin1String("&H")) || value.startsWith(QLatin1String("0x"))) {
            // Hexadecimal digits up to the first other character, as an unsigned 32-bit number.
            std::uint32_t n = 0;
            for (qsizetype i = 2; i < value.size(); ++i) {
                const int d = QStringLiteral("0123456789abcdef").indexOf(value[i].toLower());
                if (d < 0 || value[i].unicode() > 0x7F) break;
                // Older digits shift out at the top, so beyond eight digits the last eight count;
                // "0xFFFFFFFF" ends up as -1 after the cast.
                n = (n << 4) | std::uint32_t(d);
            }
            return Variant(std::int32_t(n));
        }
        return Variant(int32Value(splitOperation(value)));
    }
    if (type == QLatin1String("float")) return Variant(float(doubleValue(splitOperation(value))));
    if (type == QLatin1String("double")) return Variant(doubleValue(splitOperation(value)));
    return Variant();
}

std::vector<Variant> ConvertArguments(const QString& typeList, const QString& valueList, int n) {
    std::vector<Variant> out;
    if (n <= 0) return out;
    n = std::min(n, kMaxArguments);
    // The added commas let the last label and value be found like the others. For "int, LPCOLESTR"
    // with the values 2+3,"ab" and n = 2, the passes yield 5 and then the text ab.
    QString types = typeList + QLatin1Char(',');
    QString values = valueList + QLatin1Char(',');
    for (int k = 0; k < n; ++k) {
        QString type, value;
        const qsizetype tc = types.indexOf(QLatin1Char(','));
        // No label is left, so n exceeds the list. The type becomes empty, which converts to an
        // empty variant, and the result still has n entries.
        if (tc < 0) {
            type = types;
            value = values;
            types.clear();
            values.clear();
        } else {
            type = types.left(tc);
            types.remove(0, tc + 1);
            const qsizetype vc = values.indexOf(QLatin1Char(','));
            // Fewer values than labels: the remaining arguments are converted from an empty text.
            if (vc < 0) {
                value.clear();
            } else {
                value = values.left(vc);
                values.remove(0, vc + 1);
            }
        }
        // Labels are joined by ", ", so all but the first arrive with a leading blank. Text values
        // are not trimmed, since blanks may belong to them.
        type = trimBlanks(type);
        if (type == QLatin1String("LPCOLESTR") || type == QLatin1String("LPOLESTR")) {
            // A lone quote both starts and ends the value; the size test turns it into an empty
            // text, matching what QuoteTextParameter stores for an empty cell.
            if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.size() <= 2 ? QString() : value.mid(1, value.size() - 2);
            out.emplace_back(value);
        } else if (type == kVoid) {
            out.push_back(Variant::null());
        } else if (type == QLatin1String("VARIANT_BOOL") || type == QLatin1String("bool")) {
            const QString v = trimBlanks(value);
            out.emplace_back(v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1"));
        } else {
            out.push_back(ConvertScalarArgument(type, value));
        }
    }
    return out;
}

std::int32_t WaitMilliseconds(const QString& text) {
    const double d = cStrToD(text);
    // Written as a negation so that NaN is caught as well. The upper bound must be tested before
    // the cast, as converting a double outside the integer's range is undefined.
    if (!(d >= 0) || d >= 2147483648.0) return 0;
    return std::int32_t(d);
}

// ---- the excluded-ProgID list ---------------------------------------------------------------------------------

std::vector<QString> ParseExcludedProgIds(const QString& raw) {
    std::vector<QString> out;
    QString text = raw.left(kMaxFileChars);
    // The text needs one character after the last "<end>"; otherwise the marker is cut and that
    // block is not found.
    if (!text.isEmpty()) text.chop(1);
    static const QString begin = QStringLiteral("<begin>"), end = QStringLiteral("<end>");
    qsizetype pos = 0;
    for (std::size_t block = 0; block < kMaxBlocks; ++block) {
        const qsizetype b = text.indexOf(begin, pos);
        if (b < 0) break;
        const qsizetype e = text.indexOf(end, b + begin.size());
        if (e < 0) break;
        const QStringView body = QStringView(text).mid(b + begin.size(), e - b - begin.size());
        // Set before the block is judged, so that a block skipped by the continue below is not
        // read again.
        pos = e + end.size();
        std::vector<QStringView> fields;
        qsizetype f = 0;
        // Three fields decide a block, so scanning stops there: "<begin><1><x><A.B><end>" yields
        // A.B. Text between the brackets of two fields is passed over.
        while (fields.size() < kMaxBlockFields && fields.size() < 3) {
            const qsizetype open = body.indexOf(QLatin1Char('<'), f);
            if (open < 0) break;
            const qsizetype close = body.indexOf(QLatin1Char('>'), open + 1);
            if (close < 0) break;
            fields.push_back(body.mid(open + 1, close - open - 1));
            f = close + 1;
        }
        if (fields.size() < 3) continue;
        if (cAtoi(fields[0].toString()) == 1 && fields[2] != QLatin1String("ROOT")) out.push_back(fields[2].toString());
    }
    return out;
}

// ---- the library description ------------------------------------------------------------------------------------

bool ParseLibraryInfo(const QByteArray& xml, std::vector<LibPage>* pages, std::vector<LibComponent>* components) {
    // Cleared before parsing, so a failed load leaves both lists empty. Both pointers must be
    // valid.
    pages->clear();
    components->clear();
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), std::size_t(xml.size()))) return false;
    const pugi::xml_node root = doc.last_child();
    std::int32_t number = 0;
    for (pugi::xml_node page = root.first_child(); page; page = page.next_sibling()) {
        if (page.type() != pugi::node_element || std::strcmp(page.name(), "Page") != 0) continue;
        const pugi::xml_attribute rootAttr = page.attribute("root");
        if (!rootAttr) continue;
        if (pages->size() >= kMaxLibraryEntries) break;
        // Numbers start at 1 and go to accepted pages only; a page without "root" uses none.
        // Components carry the number of their page as the link between the two lists.
        ++number;
        pages->push_back({QString::fromUtf8(rootAttr.value()), number});
        for (pugi::xml_node c = page.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || std::strcmp(c.name(), "Component") != 0) continue;
            // Ends only this page's components; later pages are still listed.
            if (components->size() >= kMaxLibraryEntries) break;
            components->push_back({QString::fromUtf8(c.attribute("ProgID").value()),
                                   QString::fromUtf8(c.attribute("name").value()), number});
        }
    }
    return true;
}

// ---- the editor's texts ------------------------------------------------------------------------------------------

std::vector<QString> PropertyValueChoices(const QString& help) {
    std::vector<QString> out;
    const qsizetype colon = help.indexOf(QLatin1Char(':'));
    if (colon < 0) return out;
    qsizetype start = colon + 1;
    while (out.size() < kMaxValueChoices) {
        const qsizetype semi = help.indexOf(QLatin1Char(';'), start);
        // A piece without a closing ";" is not offered: "Mode:0;1;2" gives 0 and 1, "Mode:0;1;2;"
        // gives all three. Blanks around a piece are kept.
        if (semi < 0) break;
        out.push_back(help.mid(start, semi - start));
        start = semi + 1;
    }
    return out;
}

QString QuoteTextParameter(const QString& t) {
    if (t.isEmpty()) return QStringLiteral("\"");
    QString out;
    if (!t.startsWith(QLatin1Char('"'))) out += QLatin1Char('"');
    out += t;
    const qsizetype first = t.indexOf(QLatin1Char('"'));
    // Looks for the second quote when there is a first. In "abc" with its quotes on, that is the
    // last character, so nothing is added and storing the text again does not pile up quotes.
    const qsizetype next = t.indexOf(QLatin1Char('"'), first >= 0 ? first + 1 : 0);
    if (!(next >= 0 && next == t.size() - 1)) out += QLatin1Char('"');
    return out;
}

bool IsTextArgumentType(const QString& types) {
    // Compares the whole list, so a text type among several arguments gives false.
    return types == QLatin1String("LPCOLESTR") || types == QLatin1String("VT_LPSTR") ||
           types == QLatin1String("VT_LPWSTR");
}

} // namespace kuv::assistant
