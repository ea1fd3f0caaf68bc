// Reading a project file into the open project.
#include <hostcore/HostStrings.h>
#include <hostcore/ProjectFile.h>

#include <SecretText.h>

#include <kuv/eventlog.h>
#include <kuv/numbers.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QFile>
#include <QVarLengthArray>
#include <QRegularExpression>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

namespace kuv {

namespace {

constexpr std::uint32_t kLogCode = KUV_EVENT_ERROR_CODE;


// An attribute that is there but empty counts as absent, so callers keep the default they have
// already set.
bool present(const CXmlNode& doc, XmlNode el, const char* name, QString* text) {
    return doc.GetAttribute(el, name, text) && !text->isEmpty();
}

// Takes down the element's attributes in document order, so that a component or link which cannot
// be built is still held by its record after the XML document is gone.
std::shared_ptr<const PreservedElement> keepElement(XmlNode element) {
    auto e = std::make_shared<PreservedElement>();
    for (pugi::xml_attribute a : element.attributes()) e->attributes.emplace_back(a.name(), a.value());
    return e;
}

// 32-bit unsigned values, read in their full range (legacy negative texts give their magnitude).
std::uint32_t unsigned32(const QString& text) {
    // Reading through 64 bits keeps values such as 4294967295, which a 32-bit signed reading could
    // not hold. "-5" gives 5, and 5000000000 is cut to 4294967295. LLONG_MIN is handled apart
    // because its negation would overflow.
    long long v = cAtoll(text);
    if (v < 0) v = v == LLONG_MIN ? LLONG_MAX : -v;
    return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : std::uint32_t(v);
}

std::uint64_t unsigned64(const QString& text) {
    // A negative text keeps its two's complement bits: "-1" becomes 18446744073709551615. Other
    // texts go through the unsigned reading, since the upper half of the range does not fit a long
    // long.
    if (text.trimmed().startsWith(u'-')) return std::uint64_t(cAtoll(text));
    return cStrToULL(text.trimmed(), 10);
}

// How the reader took a number of the file.
enum class Taken { AsWritten, Changed, Refused, NotANumber };

// A plain decimal [b, e): an optional sign, digits, and a point with more digits, 19 digits at
// most. digits: them all as one integer, scale: how many follow the point.
struct PlainDecimal {
    // "-12.50" is held as digits 1250, scale 2 and negative true, so the value is 1250 / 10^2 with
    // the sign put on last.
    std::uint64_t digits = 0;
    int scale = 0;
    bool negative = false;
};

// Expects a freshly made *out, because digits are added to what is there, and leaves it half
// filled when it returns false. Nineteen digits are the limit since 9999999999999999999 still fits
// 64 bits, while twenty digits may not. Leading zeros count towards the limit. A point needs a
// digit before and after it, so ".5" and "5." are left to the caller's slower reading.
bool plainDecimal(const char* b, const char* e, PlainDecimal* out) {
    if (b < e && (*b == '-' || *b == '+')) out->negative = *b++ == '-';
    int count = 0, point = -1;
    for (const char* p = b; p < e; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (++count > 19) return false;
            out->digits = out->digits * 10 + std::uint64_t(*p - '0');
        } else if (*p == '.' && point < 0 && p > b && p + 1 < e) {
            point = count;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    out->scale = point < 0 ? 0 : count - point;
    return true;
}

// The value of a plain decimal as the C library reads it into a long double: the digits and the
// power of ten are exact, so the one division rounds once, to nearest.
long double plainLongDouble(const PlainDecimal& d) {
    // The table is built once, on the first call. Its powers are made by multiplication in long
    // double, and the scale stays below its size because at most 19 digits are accepted.
    static const std::array<long double, 20> tens = [] {
        std::array<long double, 20> t{};
        t[0] = 1;
        for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
        return t;
    }();
    const long double v = (long double)d.digits / tens[std::size_t(d.scale)];
    return d.negative ? -v : v;
}

// The same into a double, where the digits and the power of ten are exact in one (below 2^53,
// at most 22 places); false elsewhere.
bool plainDouble(const PlainDecimal& d, double* out) {
    // Powers of ten up to 1e22 are exact in a double. With the digits below 2^53 both operands are
    // exact, so the division is the one place where rounding happens.
    static constexpr double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (d.digits >= (std::uint64_t(1) << 53)) return false;
    const double v = double(d.digits) / tens[d.scale];
    *out = d.negative ? -v : v;
    return true;
}

// The C library's reading of a number's text (leading white space skipped, up to what it
// cannot read); [b, e): the text trimmed.
double exactDouble(const char* text, const char* b, const char* e) {
    // The short way serves common numbers such as "0.25" without calling the C library. Anything
    // longer, with an exponent or otherwise unusual, is read from the untrimmed text by cStrToD.
    PlainDecimal d;
    double v = 0;
    if (plainDecimal(b, e, &d) && plainDouble(d, &v)) return v;
    return cStrToD(text, nullptr);
}

// The one rule for every number a project file gives: a number the range [lo, hi] holds is
// taken as written (whole numbers only when whole); NaN is refused; any other number (beyond
// the range, an infinity, a fraction for a whole value) becomes the nearest value the range
// holds. Text that is not a number is NotANumber and *out stays untouched.
// Here on the trimmed UTF-8 text [b, e), which white space or a terminating zero follows.
Taken fileNumber(const char* b, const char* e, long double lo, long double hi, bool whole, long double* out) {
    // std::from_chars accepts no plus sign, so one is stepped over here: "+5" reads as 5. The sign
    // in "+-5" is left in place and makes the text NotANumber, as does the second plus of "++5".
    if (e - b >= 1 && *b == '+' && !(e - b >= 2 && b[1] == '-')) ++b;
    if (b == e) return Taken::NotANumber;
    long double v = 0;
    PlainDecimal d;
    if (*b != '+' && plainDecimal(b, e, &d)) {
        v = plainLongDouble(d);
    } else {
        const std::from_chars_result r = std::from_chars(b, e, v);
        // The whole text must be consumed, so "12abc" is not a number here even though it starts
        // with one. An out-of-range result still is a number and goes on to be clamped.
        if (r.ptr != e || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return Taken::NotANumber;
        // Beyond long double: +-HUGE_VAL for an overflow, 0 for an underflow.
        if (r.ec == std::errc::result_out_of_range) v = cStrToD(b, nullptr);
    }
    // NaN has to leave before the clamp: it compares false with both bounds and would pass through
    // unchanged.
    if (std::isnan(v)) return Taken::Refused;
    // For a short with the range -32768 to 32767, "40000" becomes 32767 and "2.5" becomes 3, since
    // roundl takes halves away from zero; both are Changed. "7.0" equals its rounded value and
    // stays AsWritten. The second clamp keeps the rounded value inside the range as well.
    long double c = std::clamp(v, lo, hi);
    if (whole) c = std::clamp(std::roundl(c), lo, hi);
    *out = c;
    return c == v ? Taken::AsWritten : Taken::Changed;
}

// The byte array has to outlive the call, because the pointer version reads straight from its
// buffer and relies on the terminating zero behind it.
Taken fileNumber(const QString& text, long double lo, long double hi, bool whole, long double* out) {
    const QByteArray t = text.trimmed().toUtf8();
    return fileNumber(t.constData(), t.constData() + t.size(), lo, hi, whole, out);
}

// A link's contact number: its UTF-8 text and its value as cAtoi reads it. Plain: only
// decimal digits (up to nine), so that the value is the number exactly as written.
struct ContactNumber {
    // The text is borrowed from the caller, not copied, so it must outlive this record.
    const char* text = "";
    std::int32_t value = 0;
    bool plain = false;
};

ContactNumber contactNumber(const char* text) {
    ContactNumber c;
    c.text = text;
    std::int64_t v = 0;
    int n = 0;
    // Nine digits at most reach 999999999, which fits an int32, so the plain case needs no
    // overflow check. "12" is plain with value 12. A tenth digit, a sign, a blank or an empty text
    // leads to the other branch, where plain stays false and the link reader examines the text
    // more strictly.
    for (; n < 10 && text[n] >= '0' && text[n] <= '9'; ++n) v = v * 10 + (text[n] - '0');
    if (n >= 1 && n <= 9 && !text[n]) {
        c.value = std::int32_t(v);
        c.plain = true;
    } else {
        c.value = cAtoi(QString::fromUtf8(text));
    }
    return c;
}

// The numeric type names of the file and their ranges; magnitude: a negative text gives its
// magnitude (unsigned 32- and 16-bit values); ULONGLONG takes negative texts sign-extended.
struct NumberType {
    // The name must match the type name of a property row letter for letter. The bounds are
    // inclusive and are held as long double so that one rule serves integers and floating-point
    // types.
    const char* name;
    long double lo, hi;
    bool whole;
    bool magnitude;
};
// The largest numbers that round to the largest finite float and double.
const long double kFloatEnd = std::nextafterl((long double)FLT_MAX + std::ldexp(1.0L, FLT_MAX_EXP - FLT_MANT_DIG - 1), 0);
// DBL_MAX plus half of its last place is a tie that would round up to infinity. Stepping one long
// double back towards zero gives the last value that still rounds down to DBL_MAX.
const long double kDoubleEnd = std::nextafterl((long double)DBL_MAX + std::ldexp(1.0L, DBL_MAX_EXP - DBL_MANT_DIG - 1), 0);

// What a row's type name reads an attribute as, found once per type and row.
enum class RowValue : std::uint8_t { None, Bool, Text, Long, Int, Short, UInt, Word, DWord, Float, Double, LongLong, ULongLong };

// The result is null for None, Bool and Text, which have no numeric range. The table is indexed by
// the distance from Long, so its order must stay that of RowValue: Short is two places after Long
// and finds the third entry. A new numeric kind has to be added to both at the same position.
const NumberType* numberType(RowValue kind) {
    static const NumberType types[] = {
        {"long", INT32_MIN, INT32_MAX, true, false},   // and OLE_COLOR
        {"int", INT32_MIN, INT32_MAX, true, false},
        {"short", INT16_MIN, INT16_MAX, true, false},
        {"UINT", -(long double)UINT32_MAX, UINT32_MAX, true, true},
        {"WORD", -(long double)UINT16_MAX, UINT16_MAX, true, true},
        {"DWORD", -(long double)UINT32_MAX, UINT32_MAX, true, true},
        {"float", -kFloatEnd, kFloatEnd, false, false},
        {"double", -kDoubleEnd, kDoubleEnd, false, false},
        {"LONGLONG", INT64_MIN, INT64_MAX, true, false},
        {"ULONGLONG", INT64_MIN, UINT64_MAX, true, false},
    };
    if (kind < RowValue::Long) return nullptr;
    return &types[int(kind) - int(RowValue::Long)];
}

// OLE_COLOR shares the kind Long and so needs a test of its own. The loop compares with the names
// in the number table, which makes that table the one place to spell them. An unknown name gives
// None, and attributes of such a row set nothing.
RowValue rowValueOf(const QString& t) {
    if (t == QLatin1String("VARIANT_BOOL")) return RowValue::Bool;
    if (t == QLatin1String("LPCOLESTR")) return RowValue::Text;
    if (t == QLatin1String("OLE_COLOR")) return RowValue::Long;
    for (int k = int(RowValue::Long); k <= int(RowValue::ULongLong); ++k)
        if (t == QLatin1String(numberType(RowValue(k))->name)) return RowValue(k);
    return RowValue::None;
}

// A number taken by the rule as the row's type; exact(): the text read by the C library,
// which floating-point texts taken as written keep (its rounding).
template <class Exact>
Variant numberValue(RowValue kind, long double v, Taken how, Exact&& exact) {
    // The unsigned types admit negative texts down to minus their maximum, so that "-5" is taken
    // as 5. The sign must go before the switch, as converting a negative floating-point value to
    // an unsigned type is undefined.
    if (numberType(kind)->magnitude) v = std::fabs(v);
    const bool asWritten = how == Taken::AsWritten;
    switch (kind) {
    case RowValue::Long: return Variant(std::int32_t(v));
    case RowValue::Short: return Variant(std::int16_t(v));
    case RowValue::Int: return Variant::fromInt(std::int32_t(v));
    case RowValue::UInt: return Variant::fromUInt(std::uint32_t(v));
    case RowValue::Word: return Variant(std::uint16_t(v));
    case RowValue::DWord: return Variant(std::uint32_t(v));
    // A text taken as written is converted from the C library's double, so that it rounds the way
    // that reading does. A changed one has no text that fits and is converted from the clamped
    // value.
    case RowValue::Float: return Variant(asWritten ? float(exact()) : float(v));
    case RowValue::Double: return Variant(asWritten ? exact() : double(v));
    case RowValue::LongLong: return Variant(static_cast<long long>(v));
    // A negative value goes through int64 first, which gives defined sign extension: -1 becomes
    // 18446744073709551615.
    default: return Variant(static_cast<unsigned long long>(v < 0 ? std::uint64_t(std::int64_t(v)) : std::uint64_t(v)));
    }
}

// The attribute text converted by a row's type; empty for types read as nothing and for
// a refused number. Text that is not a number reads by its leading digits (0 when none).
Variant typedValue(RowValue kind, const QString& text, Taken* how) {
    *how = Taken::AsWritten;
    // "True" in this spelling is the one text that gives true; "true" and "1" give false without a
    // warning, since how stays AsWritten.
    if (kind == RowValue::Bool) return Variant(text == QLatin1String("True"));
    if (kind == RowValue::Text) return Variant(text);
    const NumberType* type = numberType(kind);
    // A type name the reader does not know gives an empty variant with AsWritten, so the caller
    // neither sets the property nor warns about it.
    if (!type) return Variant();
    long double v = 0;
    *how = fileNumber(text, type->lo, type->hi, type->whole, &v);
    if (*how == Taken::Refused) return Variant();
    if (*how == Taken::NotANumber) {
        switch (kind) {
        // The lenient readings take what the digits at the start give, then force it into the
        // type. For a short, a leading 70000 becomes 32767 instead of wrapping round to 4464.
        // NotANumber is still handed back through how, so the user is told.
        case RowValue::Long: return Variant(cAtoi(text));
        case RowValue::Short: return Variant(std::int16_t(std::clamp<std::int32_t>(cAtoi(text), INT16_MIN, INT16_MAX)));
        case RowValue::Int: return Variant::fromInt(cAtoi(text));
        case RowValue::UInt: return Variant::fromUInt(unsigned32(text));
        case RowValue::Word: return Variant(std::uint16_t(std::min<std::uint32_t>(unsigned32(text), UINT16_MAX)));
        case RowValue::DWord: return Variant(unsigned32(text));
        case RowValue::Float: return Variant(float(std::clamp<double>(cAtof(text), -FLT_MAX, FLT_MAX)));
        case RowValue::Double: return Variant(cAtof(text));
        case RowValue::LongLong: return Variant(static_cast<long long>(cAtoll(text)));
        default: return Variant(static_cast<unsigned long long>(unsigned64(text)));
        }
    }
    // Trimmed as the rule reads it: the C library skips no white space beyond ASCII.
    return numberValue(kind, v, *how, [&] { return cAtof(text.trimmed()); });
}

// An ASCII text [b, e) trimmed as QString trims it; false for a text beyond ASCII.
bool asciiTrimmed(const char* text, const char** b, const char** e) {
    // QString's white space among ASCII characters.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* end = text;
    // The scan for the end also looks for bytes of 0x80 and above. Such text may hold white space
    // that only QString knows, so the caller has to take the slower way; b and e are then left
    // unset.
    for (; *end; ++end)
        if (static_cast<unsigned char>(*end) >= 0x80) return false;
    const char* begin = text;
    while (begin < end && space(*begin)) ++begin;
    while (end > begin && space(end[-1])) --end;
    *b = begin;
    *e = end;
    return true;
}

// typedValue on the attribute's own UTF-8 text, without making a QString of it: false (nothing
// set) where the text must be read as one (a text row, a text beyond ASCII, not a number).
bool typedValue(RowValue kind, const char* text, Variant* out, Taken* how) {
    *how = Taken::AsWritten;
    // Mirrors the QString version, and the two must give the same answers: a caller tries this one
    // first and falls back to the other when it returns false.
    if (kind == RowValue::Bool) {
        *out = Variant(std::strcmp(text, "True") == 0);
        return true;
    }
    if (kind == RowValue::Text) return false;
    const NumberType* type = numberType(kind);
    if (!type) {
        *out = Variant();
        return true;
    }
    const char* b;
    const char* e;
    if (!asciiTrimmed(text, &b, &e)) return false;
    long double v = 0;
    const Taken taken = fileNumber(b, e, type->lo, type->hi, type->whole, &v);
    // Text that is not a number goes back to the caller before out is written, because the lenient
    // readings and the warning both need it as a QString.
    if (taken == Taken::NotANumber) return false;
    *how = taken;
    *out = taken == Taken::Refused ? Variant() : numberValue(kind, v, taken, [=] { return exactDouble(text, b, e); });
    return true;
}

// "Компонент ProgID (caption)", as the pane names a component of the file.
QString componentName(const QString& progId, const QString& caption) {
    return LoadTranslatedString(IDS_COMPONENT) + QLatin1Char(' ') + progId + QStringLiteral(" (") + caption + QLatin1Char(')');
}

// What the pane says of a number not taken as written; value: what was taken instead.
QString howText(Taken how, const Variant& value) {
    if (how == Taken::NotANumber) return LoadTranslatedString(IDS_NOT_A_NUMBER);
    // The refused case is answered before the value is formatted, as a refused number has none to
    // show. Callers use this for results other than AsWritten, so the last line stands for
    // Changed.
    if (how == Taken::Refused) return LoadTranslatedString(IDS_NUMBER_REFUSED);
    return LoadTranslatedString(IDS_NUMBER_CHANGED) + QLatin1Char(' ') + xmlValueText(value);
}

// The line of a file an element of its document starts on; 0 when the parser did not read the
// file's own bytes (a text converted from another encoding).
qsizetype lineOf(const QString& path, XmlNode element) {
    const std::ptrdiff_t at = element ? element.offset_debug() : -1;
    QFile f(path);
    if (at < 0 || !f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = f.read(qint64(at));
    // A shorter read means the file no longer matches the document. A UTF-16 mark means that the
    // parser worked on converted text, whose offsets do not fit the bytes of the file. In both
    // cases no line is better than a wrong one.
    if (head.size() != at || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) return 0;
    static const QRegularExpression declared(QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(head.left(200)));
    if (m.hasMatch() && m.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) return 0;
    return head.count('\n') + 1;
}

} // namespace

// Of two attributes with one name the first counts, as a look-up by name finds it.
struct ProjectFile::RecordAttributes {
    // The enumerators index texts, and kCount gives the array its size, so it has to stay last.
    enum Name { kGuid, kProgId, kClsid, kView, kDebug, kCaption, kVisible, kHelp, kWidth, kHeight, kLeft, kTop, kSort, kCount };
    explicit RecordAttributes(XmlNode e) {
        if (e.type() != pugi::node_element) return;
        // Counting down the names still to be found lets the loop end early once the last of them
        // is filled. The pointers belong to the XML document: when an attribute is rewritten, its
        // entry here must be fetched again, as renewDuplicateGuids does for the GUID.
        int missing = kCount;
        for (pugi::xml_attribute a = e.first_attribute(); a && missing; a = a.next_attribute()) {
            const int n = slot(a.name());
            if (n < 0 || texts[n]) continue;
            texts[n] = a.value();
            --missing;
        }
    }
    // Which of the names, by its length and then its bytes; -1 for none.
    static int slot(const char* n) {
        // Comparing the length first leaves at most two candidates to test. The spelling is exact,
        // including the small letter in "height". A new name must go under its own length.
        switch (std::strlen(n)) {
        case 3: return std::memcmp(n, "Top", 3) == 0 ? kTop : -1;
        case 4: return std::memcmp(n, "GUID", 4) == 0 ? kGuid : std::memcmp(n, "Left", 4) == 0 ? kLeft : -1;
        case 5: return std::memcmp(n, "CLSID", 5) == 0 ? kClsid : std::memcmp(n, "Width", 5) == 0 ? kWidth : -1;
        case 6: return std::memcmp(n, "ProgID", 6) == 0 ? kProgId : std::memcmp(n, "height", 6) == 0 ? kHeight : -1;
        case 7: return std::memcmp(n, "Caption", 7) == 0 ? kCaption : std::memcmp(n, "IsDebug", 7) == 0 ? kDebug : -1;
        case 9: return std::memcmp(n, "SortIndex", 9) == 0 ? kSort : -1;
        case 13: return std::memcmp(n, "m_sHelpString", 13) == 0 ? kHelp : -1;
        case 14: return std::memcmp(n, "IsOperatorView", 14) == 0 ? kView : -1;
        case 18: return std::memcmp(n, "IsVisibleAtRunTime", 18) == 0 ? kVisible : -1;
        default: return -1;
        }
    }
    // Tells an attribute given as empty from one that is absent, which the index operator does
    // not. The caption and the help string depend on this: an empty one is applied, an absent one
    // leaves the control's own.
    bool has(Name n) const { return texts[n] != nullptr; }
    // The text, empty when missing.
    const char* operator[](Name n) const { return texts[n] ? texts[n] : ""; }
    bool is(Name n, const char* text) const { return std::strcmp((*this)[n], text) == 0; }
    QString text(Name n) const { return QString::fromUtf8((*this)[n]); }

    const char* texts[kCount] = {};
};

ProjectFile::ProjectFile(CCommon& common) : m_common(common), m_properties(common) {}

// "plan.kvi" becomes "plan.kvx", "plan" gets ".kvx" appended, and names with ".kvx" or ".kcfg"
// stay as they are. The tests look anywhere in the whole path and mind the case of letters.
QString ProjectFile::ProjectFileName(const QString& path) {
    QString p = path;
    if (!p.contains(QLatin1String(".kvx"))) p.replace(QLatin1String(".kvi"), QLatin1String(".kvx"));
    if (!p.contains(QLatin1String(".kcfg")) && !p.contains(QLatin1String(".kvx"))) p += QLatin1String(".kvx");
    return p;
}

// Without a detail the message names the file being read, so m_readingPath must be set by then. A
// detail given by the caller takes the place of that text.
void ProjectFile::logNotLoaded(const QString& progId, const QString& detail) {
    QString text = LoadTranslatedString(IDS_COMPONENT) + QLatin1Char(' ') + progId + QLatin1Char(' ');
    text += detail.isEmpty() ? LoadTranslatedString(IDS_NOT_LOADED) + QLatin1Char(' ') + m_readingPath : detail;
    m_common.services().AddLogMessage(1, kLogCode, text);
}

void ProjectFile::warnNotANumber(const QString& progId, const QString& caption, const char* attribute,
                                 const QString& text) {
    warnNumber(componentName(progId, caption), attribute, text, LoadTranslatedString(IDS_NOT_A_NUMBER));
}

std::int32_t ProjectFile::fileInteger(const std::function<QString()>& who, const char* attribute, const QString& text,
                                      std::int32_t def, std::int32_t lo, std::int32_t hi) {
    long double v = 0;
    // The three outcomes differ in what is returned. With the range -100 to 100, "250" gives 100,
    // "12abc" gives what cAtoi makes of it within the range, and "nan" gives def. All three are
    // reported together with the value taken.
    const Taken how = fileNumber(text, lo, hi, true, &v);
    const std::int32_t n = how == Taken::NotANumber ? std::clamp(cAtoi(text), lo, hi)
                           : how == Taken::Refused  ? def
                                                    : std::int32_t(v);
    if (how != Taken::AsWritten) warnNumber(who(), attribute, text, howText(how, Variant(n)));
    return n;
}

std::int32_t ProjectFile::fileInteger(const std::function<QString()>& who, const char* attribute, const char* text,
                                      std::int32_t def, std::int32_t lo, std::int32_t hi) {
    // A number taken as written needs no text; anything else is read through it.
    const char* b;
    const char* e;
    long double v = 0;
    // The usual case ends here without making a QString or calling who, which builds the
    // component's name. The full version repeats the reading for other texts, so that the warnings
    // come from one place.
    if (asciiTrimmed(text, &b, &e) && fileNumber(b, e, lo, hi, true, &v) == Taken::AsWritten) return std::int32_t(v);
    return fileInteger(who, attribute, QString::fromUtf8(text), def, lo, hi);
}

void ProjectFile::warnNumber(const QString& who, const char* attribute, const QString& text, const QString& why) {
    m_common.services().AddLogMessage(2, kLogCode,
                                      who + QStringLiteral(": ") + QString::fromUtf8(attribute) + QStringLiteral(" = \"") +
                                          text + QStringLiteral("\": ") + why);
}

void ProjectFile::preserveComponent(XmlNode element, std::int32_t page, bool operate, const QString& progId,
                                    const Guid& guid, bool log) {
    // The page index is used unchecked and must be valid. The record gets the view, flags and GUID
    // of a normal one but no control, and its preserved attributes are what a later save has to go
    // by.
    const PageInfo& p = m_common.m_pages[std::size_t(page)];
    ComponentInfo r;
    r.guid = guid;
    r.progId = progId;
    r.view = operate ? p.operate : p.design;
    r.isOperatorView = operate;
    r.notOperator = !operate;
    r.preserved = keepElement(element);
    m_common.AppendComponent(std::move(r));
    // Callers that have already logged a more exact reason pass false, so that one component does
    // not produce two messages.
    if (log) logNotLoaded(progId);
}

ReadResult ProjectFile::OpenProject(const QString& path) {
    // A project of a single page without components is closed first; one with more in it stays
    // open.
    if (m_common.m_pages.size() == 1 && m_common.m_components.empty()) m_common.CloseProject();
    if (!path.contains(QLatin1String(".kvx")) && !path.contains(QLatin1String(".tmp")) &&
        !path.contains(QLatin1String(".kcfg")))
        return ReadResult::Ignored;
    // The modified mark is cleared after the reading whatever its result, since setting properties
    // while loading may have raised it.
    const ReadResult r = ReadProject(path);
    m_common.SetModified(false);
    return r;
}

bool ProjectFile::IsProjectDocument(const CXmlNode& doc) {
    const XmlNode root = doc.GetDocumentElement();
    if (!CXmlNode::NameIs(root, "Project")) return false;
    // The version alone is enough. Without it, one known child must be present, so that another
    // program's file which happens to have a root named "Project" is not taken for one of ours.
    if (root.attribute("ProjectXMLVersion")) return true;
    for (XmlNode c = doc.GetFirstChild(root); c; c = doc.GetNextSibling(c))
        for (const char* name : {"CompileParams", "Page", "Connections", "ConnectionLink", "Configuration"})
            if (CXmlNode::NameIs(c, name)) return true;
    return false;
}

namespace {

// Whether the first start tag of the file is "Project" with its version, which
// makes it a project whatever follows. Only the bytes up to that tag are read;
// false when they are anything else or not plain markup this look knows (another
// encoding, a document type with its own subset, more than kMost bytes).
bool startsAsProject(const QString& path) {
    // A limit of 65536 bytes on the look ahead. It is tested before each read, so the text may end
    // up longer by less than one chunk of 4096.
    constexpr std::size_t kMost = 1 << 16;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    bool end = false;
    // At least k bytes from at, reading more as they are needed.
    auto have = [&](std::size_t at, std::size_t k) {
        // The text grows only as the scan moves forward, so a typical project costs one or two
        // reads. An interrupted read is tried again; an error counts as the end of the file.
        while (text.size() < at + k && !end && text.size() < kMost) {
            char chunk[4096];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) end = true;
            else text.append(chunk, std::size_t(got));
        }
        return text.size() >= at + k;
    };
    auto past = [&](std::size_t at, const char* close) {   // the index after close, or npos
        for (;;) {
            // When close is not found, one more chunk is fetched and the search resumes a few
            // bytes before the old end. That way a "-->" whose first two characters ended one
            // chunk and whose last began the next is still found.
            const std::size_t found = text.find(close, at);
            if (found != std::string::npos) return found + std::strlen(close);
            const std::size_t size = text.size();
            if (!have(size, 1)) return std::string::npos;
            at = size > std::strlen(close) ? size - std::strlen(close) : 0;
        }
    };
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto skipSpace = [&](std::size_t at) {
        while (have(at, 1) && space(text[at])) ++at;
        return at;
    };
    bool project = false;
    std::size_t at = have(0, 3) && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (;;) {
        at = skipSpace(at);
        // Anything but a tag at this point, including the end of the text, means that this look
        // cannot tell, and the answer stays false.
        if (!have(at, 2) || text[at] != '<') break;
        if (text[at + 1] == '?') {
            at = past(at + 2, "?>");
        } else if (have(at, 4) && text.compare(at, 4, "<!--") == 0) {
            at = past(at + 4, "-->");
        } else if (text[at + 1] == '!') {
            const std::size_t close = past(at + 2, ">");
            // A '[' before the first '>' opens an internal subset, whose declarations have '>'
            // signs of their own. Skipping to the first one would land inside the subset, so the
            // look gives up.
            if (close == std::string::npos || text.find('[', at) < close) break;
            at = close;
        } else {
            // The root's name, then its attributes up to the first "ProjectXMLVersion".
            if (!have(at, 9) || text.compare(at + 1, 7, "Project") != 0 || !space(text[at + 8])) break;
            // Eight characters are "<Project" itself, and the ninth had to be white space. That
            // rules out longer names such as "<Projects", and also "<Project>", which has no
            // attributes and so no version.
            at += 8;
            for (;;) {
                at = skipSpace(at);
                std::size_t name = at;
                while (have(at, 1) && !space(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/') ++at;
                if (at == name || !have(at, 1)) break;
                // The name is copied out before the value is read, because at moves on past it.
                // Values are skipped by their quotes, so a '>' or the version's name inside
                // another value does not mislead the scan.
                const std::string attribute = text.substr(name, at - name);
                at = skipSpace(at);
                if (!have(at, 1) || text[at] != '=') break;
                at = skipSpace(at + 1);
                if (!have(at, 1) || (text[at] != '"' && text[at] != '\'')) break;
                const char quote[2] = {text[at], 0};
                at = past(at + 1, quote);
                if (at == std::string::npos) break;
                if (attribute == "ProjectXMLVersion") {
                    project = true;
                    break;
                }
            }
            break;
        }
        if (at == std::string::npos) break;
    }
    ::close(fd);
    return project;
}

} // namespace

QString ProjectFile::ForeignFile(const QString& path) {
    // A project is known by its first start tag; anything else is parsed whole, so that
    // only a well-formed file is called foreign (a broken one is the read's to report).
    if (startsAsProject(path)) return {};
    CXmlNode doc;
    // An empty answer means "not foreign" and covers both a real project and a file that cannot be
    // parsed.
    if (!doc.Load(path) || !doc.GetDocumentElement() || IsProjectDocument(doc)) return {};
    return path + QStringLiteral(": ") + LoadTranslatedString(IDS_NOT_A_PROJECT) + QStringLiteral(" (<") +
           doc.GetName(doc.GetDocumentElement()) + QStringLiteral(">)");
}

ReadResult ProjectFile::ReadProject(const QString& path) {
    // The document is a local of readDocument, so it has been destroyed when that returns.
    // Trimming the heap inside that function would come too early, while the document's memory is
    // still in use.
    const ReadResult result = readDocument(path);
#if defined(__GLIBC__)
    // The document's pages lie below the records made while it was read: the heap keeps them
    // as free space it cannot shrink, and they are given back to the system here.
    malloc_trim(0);
#endif
    return result;
}

ReadResult ProjectFile::readDocument(const QString& path) {
    HostServices& services = m_common.services();
    // Both flags stay set for the whole reading. Every way out has to clear them and hide the
    // progress again: the early returns do it themselves, the normal end leaves it to closeRead.
    m_common.m_bLoading = m_common.m_bWorking = true;
    m_aborted = false;
    m_lockedSecrets.clear();
    beginTypedAttributes();
    m_stoppedAt = {};
    // Stop requests are counted, not flagged. Remembering the count here means that a request made
    // before this reading does not stop it. Invalidating the timer next makes the first
    // stopRequested ask at once.
    m_stopsBefore = stopRequests();
    m_answered.invalidate();
    services.ShowProgress(true, LoadTranslatedString(IDS_LOADING_COMPONENTS));

    CXmlNode doc;
    m_readError.clear();
    // A file that parses but has no root element is treated like one that does not load. The
    // parser's error text may then be empty, and the message goes without it.
    if (!doc.Load(path) || !doc.GetDocumentElement()) {
        m_readError = doc.lastError();
        services.AddLogMessage(1, kLogCode,
                               LoadTranslatedString(IDS_PROJECT_OPEN_ERROR) +
                                   (m_readError.isEmpty() ? QString() : QStringLiteral(": ") + m_readError));
        m_common.m_bLoading = m_common.m_bWorking = false;
        services.ShowProgress(false);
        return ReadResult::OpenFailed;
    }
    if (!IsProjectDocument(doc)) {
        m_readError = path + QStringLiteral(": ") + LoadTranslatedString(IDS_NOT_A_PROJECT) + QStringLiteral(" (<") +
                      doc.GetName(doc.GetDocumentElement()) + QStringLiteral(">)");
        services.AddLogMessage(1, kLogCode, LoadTranslatedString(IDS_PROJECT_OPEN_ERROR) + QStringLiteral(": ") + m_readError);
        m_common.m_bLoading = m_common.m_bWorking = false;
        services.ShowProgress(false);
        return ReadResult::OpenFailed;
    }
    m_readingPath = path;
    XmlNode root = doc.GetDocumentElement();

    QString version;
    const bool hasVersion = doc.GetAttribute(root, "ProjectXMLVersion", &version);
    // A project without a version, or with an empty one, passes this test. The two versions are
    // compared as texts, character by character. Nothing of the project has been read yet when a
    // newer one is turned away.
    if (hasVersion && !version.isEmpty() && QString::compare(version, QLatin1String(kVersion)) > 0) {
        services.ShowMessage(LoadTranslatedString(IDS_NEWER_VERSION) + QStringLiteral(" (") + version +
                             QStringLiteral(")\n ") + LoadTranslatedString(IDS_THAN) + QStringLiteral(" KUVVIEW (") +
                             QLatin1String(kVersion) + QStringLiteral(")."));
        m_common.m_bLoading = m_common.m_bWorking = false;
        services.ShowProgress(false);
        return ReadResult::NewerVersion;
    }
    m_readVersion = version;

    // The announced count serves the reservation and the progress range alone, so a wrong number
    // loses no component. Counts outside 1 to 1000000 reserve nothing, which keeps a nonsensical
    // number from claiming memory.
    const std::int32_t componentCount = cAtoi(CXmlNode::AttributeText(root, "ComponentCount"));
    // The records the file announces (links have a table of their own).
    if (componentCount > 0 && componentCount <= 1000000)
        m_common.m_components.reserve(m_common.m_components.size() + std::size_t(componentCount));
    // The links the file holds (counted: their attribute may say otherwise).
    {
        // Links may stand directly under the root or inside a Connections element, and both places
        // are counted, as the main loop below reads both.
        std::size_t links = 0;
        for (XmlNode c = root.first_child(); c; c = c.next_sibling()) {
            if (CXmlNode::NameIs(c, "ConnectionLink")) ++links;
            else if (CXmlNode::NameIs(c, "Connections"))
                for (XmlNode l = c.first_child(); l; l = l.next_sibling()) links += CXmlNode::NameIs(l, "ConnectionLink");
        }
        m_common.ReserveLinks(links);
    }

    // The compile parameters get a pass of their own, so they are in force before the first
    // component is made, wherever they stand in the file. Absent or empty attributes leave the
    // present settings alone.
    for (XmlNode c = doc.GetFirstChild(root); c; c = doc.GetNextSibling(c)) {
        if (!CXmlNode::NameIs(c, "CompileParams")) continue;
        CompileParams& cp = m_common.m_compile;
        QString t;
        if (present(doc, c, "AsDialog", &t)) cp.asDialog = t == QLatin1String("True");
        if (present(doc, c, "AsFullWindowMax", &t)) cp.asFullWindowMax = t == QLatin1String("True");
        if (present(doc, c, "CX", &t)) {
            cp.cx = cAtoi(t);
            cp.cxText = t;
        }
        if (present(doc, c, "CY", &t)) {
            cp.cy = cAtoi(t);
            cp.cyText = t;
        }
        if (present(doc, c, "SaveConfigOnClose", &t)) cp.saveConfigOnClose = t == QLatin1String("True");
        if (present(doc, c, "AllowMoreProjects", &t)) cp.allowMoreProjects = t == QLatin1String("True");
    }
    {
        QString t;
        if (present(doc, root, "CheckConfiguration", &t)) m_common.m_bCheckConfiguration = t == QLatin1String("True");
    }

    services.SetProgressRange(componentCount);
    services.SetProgressPosition(0);
    std::int32_t read = 0;
    bool firstLink = true;
    std::int32_t componentsRead = 0, linksRead = 0;    // elements dealt with, for a report of a stop
    // The children are read in document order. Links and configuration bindings look up their
    // components by GUID among the records made so far, so the pages are expected before them.
    // Once m_aborted is set, no further child is begun.
    for (XmlNode c = doc.GetFirstChild(root); c && !m_aborted; c = doc.GetNextSibling(c)) {
        if (CXmlNode::NameIs(c, "Page")) {
            const QString name = CXmlNode::AttributeText(c, "name");
            const std::int32_t page = ReadPage(doc, c, name);
            if (page < 0) {
                services.ShowMessage(LoadTranslatedString(IDS_PROJECT_OPEN_ERROR) + QStringLiteral(". ") +
                                     LoadTranslatedString(IDS_PAGE_CREATE_ERROR) + QLatin1Char(' ') + name);
                // Without a page there is no view to put components in, so this page's components
                // are passed over and the reading goes on with the next child.
                continue;
            }
            using A = RecordAttributes;
            // The page's components, each looked at once (reading one changes no other).
            std::vector<std::pair<XmlNode, A>> components;
            for (XmlNode e = doc.GetFirstChild(c); e; e = doc.GetNextSibling(e))
                if (CXmlNode::NameIs(e, "Component")) components.emplace_back(e, A(e));
            // This must run before both passes below. The two views of one component are told by a
            // shared GUID, so surplus elements need their new GUIDs before the first control is
            // created.
            renewDuplicateGuids(doc, components);
            // A group box is a record of the design view whichever view its element names.
            for (const auto& [e, a] : components) {
                if (m_aborted) break;
                // The operator view goes first because readComponent looks for the twin while it
                // reads the design record. In the opposite order the operator control would not
                // exist yet and the pair would not be joined.
                if (a.is(A::kView, "True") && !a.is(A::kProgId, "GroupBox")) {
                    if (stopRequested()) {
                        stopReading(e, LoadTranslatedString(IDS_READING_STOPPED));
                        break;
                    }
                    readComponent(doc, e, page, version, a);
                    ++componentsRead;
                }
            }
            for (const auto& [e, a] : components) {
                if (m_aborted) break;
                if (stopRequested()) {
                    stopReading(e, LoadTranslatedString(IDS_READING_STOPPED));
                    break;
                }
                const bool group = a.is(A::kProgId, "GroupBox");
                // These were read in the first pass. Group boxes were left out there and are read
                // here whichever view they name.
                if (a.is(A::kView, "True") && !group) continue;
                if (!a.is(A::kView, "False") && !group) {
                    // Neither view: not loaded, but kept for the next save.
                    Guid g;
                    Guid::fromUtf8(a[A::kGuid], &g);
                    preserveComponent(e, page, false, a.text(A::kProgId), g, true);
                    ++componentsRead;
                    continue;
                }
                Guid guid;
                // In this pass a GUID that is given but does not parse ends the whole reading,
                // while an empty one is let through and replaced by readComponent.
                if (*a[A::kGuid] && FAILED(Guid::fromUtf8(a[A::kGuid], &guid))) {
                    stopReading(e, LoadTranslatedString(IDS_INVALID_GUID) + QStringLiteral(": ") + a.text(A::kGuid));
                    break;
                }
                ++componentsRead;
                // In compiled mode a design record is needed only for a component that has no
                // record yet, such as one without an operator view. Group boxes are left out here
                // altogether.
                if (m_common.m_bCompiledMode) {
                    bool exists = false;
                    for (std::int32_t i : m_common.FindByGuid(guid)) exists = exists || i >= 0;
                    if (exists || group) continue;
                }
                readComponent(doc, e, page, version, a);
                services.SetProgressPosition(++read);
            }
            continue;
        }
        if (CXmlNode::NameIs(c, "Connections")) {
            for (XmlNode l = doc.GetFirstChild(c); l; l = doc.GetNextSibling(l)) {
                if (!CXmlNode::NameIs(l, "ConnectionLink")) continue;
                if (stopRequested()) {
                    stopReading(l, LoadTranslatedString(IDS_READING_STOPPED));
                    break;
                }
                // A false result means that readLink has stopped the reading; a link that was
                // merely refused returns true and the loop goes on.
                if (!readLink(doc, l, firstLink)) break;
                firstLink = false;
                ++linksRead;
            }
            // In a file of version 1.1 the links are the last thing read, and whatever follows
            // them, a Configuration included, is passed over.
            if (m_aborted || version == QLatin1String("1.1")) break;
            continue;
        }
        if (CXmlNode::NameIs(c, "ConnectionLink")) {
            if (stopRequested()) {
                stopReading(c, LoadTranslatedString(IDS_READING_STOPPED));
                break;
            }
            if (!readLink(doc, c, firstLink)) break;
            firstLink = false;
            ++linksRead;
            // The loose links of version 1.1 form one run. Reading ends with the link whose next
            // sibling is something else, which matches the rule for Connections.
            if (version == QLatin1String("1.1") && !CXmlNode::NameIs(c.next_sibling(), "ConnectionLink")) break;
            continue;
        }
        if (CXmlNode::NameIs(c, "Configuration")) {
            // Elements the configuration did not recognise come back as names and are logged in
            // one message, not one for each.
            const QStringList refused = m_common.m_configuration.Load(doc, c, m_common);
            if (!refused.isEmpty())
                services.AddLogMessage(2, kLogCode,
                                       LoadTranslatedString(IDS_CONFIGURATION_RECORDS_REFUSED) + QStringLiteral(": ") +
                                           refused.join(QStringLiteral(", ")));
        }
    }
    // The report walks the document and names the element where the reading stopped, so it has to
    // come while doc still exists.
    if (m_aborted) reportStop(doc, componentsRead, linksRead);
    // A password stored under another user's key is lost to this user: the components are named.
    if (!m_lockedSecrets.isEmpty())
        ReportToUser(QStringLiteral("KuvView"), EVENTLOG_WARNING_TYPE, m_lockedSecrets.join(QStringLiteral(", ")),
                     LoadTranslatedString(IDS_SECRET_NOT_OPENED) + QStringLiteral(" (") + secretKeyPath() +
                         QLatin1Char(')'));
    // Runs after a stop as well: what was read up to then stays open and has to be initialised and
    // shown like a complete project.
    closeRead();
    return m_aborted ? ReadResult::Aborted : ReadResult::Read;
}

bool ProjectFile::stopRequested() {
    // Called for each component and link, so it asks at most once in 100 ms and answers false in
    // between. A request may therefore be noticed up to that much later. The timer starts again
    // after keepAnswering, so the time spent there is not counted.
    if (m_answered.isValid() && m_answered.elapsed() < 100) return false;
    keepAnswering();
    m_answered.start();
    return stopRequests() != m_stopsBefore;
}

void ProjectFile::stopReading(XmlNode element, const QString& text) {
    // Nothing is undone here. The reading loops see m_aborted and end, and the element and text
    // are kept for reportStop.
    m_aborted = true;
    m_stoppedAt = element;
    m_stopText = text;
}

void ProjectFile::reportStop(const CXmlNode& doc, std::int32_t componentsRead, std::int32_t linksRead) {
    // The totals are counted from the document itself, not taken from its count attributes, so
    // that "not read" is right even where those are wrong. With 40 components of which 25 were
    // dealt with, the message says 15 of 40.
    std::int32_t components = 0, links = 0;
    for (XmlNode c = doc.GetFirstChild(doc.GetDocumentElement()); c; c = doc.GetNextSibling(c)) {
        if (CXmlNode::NameIs(c, "Page")) {
            for (XmlNode e = c.child("Component"); e; e = e.next_sibling("Component")) ++components;
        } else if (CXmlNode::NameIs(c, "Connections")) {
            for (XmlNode l = c.child("ConnectionLink"); l; l = l.next_sibling("ConnectionLink")) ++links;
        } else if (CXmlNode::NameIs(c, "ConnectionLink")) {
            ++links;
        }
    }
    QString where = m_readingPath;
    // A line number of 0 means unknown, and the message then names just the file and the element.
    if (const qsizetype line = lineOf(m_readingPath, m_stoppedAt))
        where += QStringLiteral(", ") + LoadTranslatedString(IDS_LINE) + QLatin1Char(' ') + QString::number(line);
    where += QStringLiteral(", ") + LoadTranslatedString(IDS_ELEMENT) + QLatin1Char(' ') + doc.GetName(m_stoppedAt);
    const QString of = QLatin1Char(' ') + LoadTranslatedString(IDS_OF) + QLatin1Char(' ');
    m_common.services().AddLogMessage(
        1, kLogCode,
        LoadTranslatedString(IDS_PROJECT_OPEN_ERROR) + QStringLiteral(". ") + m_stopText + QStringLiteral(" (") + where +
            QStringLiteral("); ") +
            LoadTranslatedString(IDS_COMPONENTS_NOT_READ) + QStringLiteral(": ") +
            QString::number(std::max(components - componentsRead, 0)) + of + QString::number(components) +
            QStringLiteral(", ") + LoadTranslatedString(IDS_LINKS_NOT_READ) + QStringLiteral(": ") +
            QString::number(std::max(links - linksRead, 0)) + of + QString::number(links) + QStringLiteral("; ") +
            LoadTranslatedString(IDS_SAVED_UNDER_NEW_NAME));
}

void ProjectFile::renewDuplicateGuids(CXmlNode& doc, std::vector<std::pair<XmlNode, RecordAttributes>>& components) {
    // The n-th surplus element of one GUID in either view gets the same fresh GUID,
    // so a surplus pair stays a pair; the first element of each view keeps the GUID.
    std::unordered_map<Guid, std::array<int, 2>> seen;
    seen.reserve(components.size());
    // Keyed by the old GUID and the number of the surplus element. If X occurs twice in each view,
    // the second design element makes fresh[{X, 1}] and the second operator element finds it
    // there, so both get one new GUID.
    std::map<std::pair<QString, int>, QString> fresh;
    for (auto& [e, a] : components) {
        // A group box is a record of the design view whichever view its element names.
        const bool group = a.is(RecordAttributes::kProgId, "GroupBox");
        bool operate = a.is(RecordAttributes::kView, "True");
        // An element of neither view is kept as it stands and not loaded, so it must not use up a
        // place in the count.
        if (!group && !operate && !a.is(RecordAttributes::kView, "False")) continue;
        Guid guid;
        const char* text = a[RecordAttributes::kGuid];
        // Empty and unreadable GUIDs are dealt with when the component is read, and a null GUID
        // identifies nothing, so equal ones are no duplicates.
        if (!*text || FAILED(Guid::fromUtf8(text, &guid)) || guid.isNull()) continue;
        operate = operate && !group;
        const int n = seen[guid][operate ? 1 : 0]++;
        if (n == 0) continue;
        const QString key = guid.toString();
        QString& renewed = fresh[{key, n}];
        // Empty means that this is the first element of the surplus pair. Its partner finds the
        // text filled in and is not logged a second time.
        if (renewed.isEmpty()) {
            renewed = Guid::create().toString();
            m_common.services().AddLogMessage(2, kLogCode,
                                              LoadTranslatedString(IDS_COMPONENT) + QLatin1Char(' ') +
                                                  CXmlNode::AttributeText(e, "ProgID") + QLatin1Char(' ') + key +
                                                  QLatin1Char(' ') + LoadTranslatedString(IDS_DUPLICATE_GUID) +
                                                  QStringLiteral("; ") + LoadTranslatedString(IDS_NEW_GUID) +
                                                  QLatin1Char(' ') + renewed);
        }
        // The document is changed as well as the table, because later steps read the element
        // again. The old pointer may refer to text that has just been replaced, so it is fetched
        // anew.
        doc.SetAttributeText(e, "GUID", renewed);
        a.texts[RecordAttributes::kGuid] = e.attribute("GUID").value();
    }
}

// The order counts here. Components are initialised and their stacking restored while the loading
// flags are still set; the flags fall before the pages are shown. The last call tells the host
// whether the reading was complete.
void ProjectFile::closeRead() {
    HostServices& services = m_common.services();
    m_common.PostRunPass(3);
    m_common.PostRunPass(2);
    m_common.PostRunPass(1);
    m_common.ClearSelection();
    services.ShowProgress(false, LoadTranslatedString(IDS_STATUS_READY));
    m_common.StartInitializationComponents();
    m_common.RestoreZOrder();
    for (const ComponentInfo& r : m_common.m_components) {
        // One component under watch is enough to bring up the pane, hence the break.
        if (r.isDebug) {
            services.ShowWatchPane(m_common);
            break;
        }
    }
    m_common.m_bLoading = m_common.m_bWorking = false;
    for (std::size_t i = 0; i < m_common.m_pages.size(); ++i) services.ShowPage(m_common, std::int32_t(i));
    services.OnProjectRead(m_common, !m_aborted);
}

std::int32_t ProjectFile::ReadPage(CXmlNode& doc, XmlNode element, const QString& name) {
    const std::int32_t index = m_common.services().NewHiddenPage(m_common, name);
    // The host creates the page and answers with its index, which is checked against the list
    // before use. The design window must exist too, as the components are placed in it.
    if (index < 0 || std::size_t(index) >= m_common.m_pages.size()) return -1;
    PageInfo& p = m_common.m_pages[std::size_t(index)];
    if (!IsWindow(p.design)) return -1;
    // An unnamed page is called by the number of pages now open, this one included, so the third
    // page gets a 3.
    p.name = name.isEmpty() ? LoadTranslatedString(IDS_PAGE) + csprintf(" %2d", int(m_common.m_pages.size())) : name;
    p.startVisibility = false;
    p.coordinateGrid = true;
    QString t;
    // The defaults were set just above, so an absent or empty attribute leaves the page hidden at
    // start and the grid on.
    if (present(doc, element, "StartVisibility", &t)) p.startVisibility = t == QLatin1String("True");
    if (present(doc, element, "CoordinateGrid", &t)) p.coordinateGrid = t == QLatin1String("True");
    const QString pageName = LoadTranslatedString(IDS_PAGE) + QLatin1Char(' ') + p.name;
    const auto who = [&] { return pageName; };
    // Colours are read as signed 32-bit numbers and then reinterpreted: "-1" becomes 0xFFFFFFFF. A
    // number above 2147483647 is beyond the range, so it is cut to that limit and reported.
    if (present(doc, element, "BackColor", &t)) p.backColor = std::uint32_t(fileInteger(who, "BackColor", t, 0, INT32_MIN, INT32_MAX));
    if (present(doc, element, "ForeColor", &t)) p.foreColor = std::uint32_t(fileInteger(who, "ForeColor", t, 0, INT32_MIN, INT32_MAX));
    auto coordinate = [&](const char* name) {
        // An absent coordinate is 0 without a warning; one that is present goes through the number
        // rule and is limited to kMaxFileCoordinate in either direction.
        const QString text = CXmlNode::AttributeText(element, name);
        return text.isEmpty() ? 0 : fileInteger(who, name, text, 0, -kMaxFileCoordinate, kMaxFileCoordinate);
    };
    p.rect.top = coordinate("Top");
    p.rect.bottom = coordinate("Bottom");
    p.rect.left = coordinate("Left");
    p.rect.right = coordinate("Right");
    // A page without a size in the file gives an empty rectangle and keeps the place the host gave
    // its window.
    if (p.rect.width() > 0 && p.rect.height() > 0)
        MoveWindow(p.design, p.rect.left, p.rect.top, p.rect.width(), p.rect.height(), true);
    return index;
}

std::int32_t ProjectFile::ReadComponent(CXmlNode& doc, XmlNode e, std::int32_t page, const QString& version) {
    // For callers that have just the element; the attributes are collected here in one pass.
    return readComponent(doc, e, page, version, RecordAttributes(e));
}

std::int32_t ProjectFile::readComponent(CXmlNode& doc, XmlNode e, std::int32_t page, const QString& version,
                                        const RecordAttributes& a) {
    using A = RecordAttributes;
    if (page < 0 || std::size_t(page) >= m_common.m_pages.size()) return -1;
    const bool operate = a.is(A::kView, "True");
    // Neighbouring elements often repeat a ProgID, so the last one is compared as bytes before a
    // QString is made. The set hands back one shared string for equal ProgIDs. The isNull test
    // covers the very first element when its ProgID is empty, which would otherwise look
    // unchanged.
    if (std::strcmp(m_lastProgIdText.constData(), a[A::kProgId]) != 0 || m_lastProgId.isNull()) {
        m_lastProgId = *m_progIds.insert(a.text(A::kProgId));
        m_lastProgIdText = a[A::kProgId];
    }
    const QString progId = m_lastProgId;
    // The GUID's text is not read again: it is replaced when empty.
    const bool hasGuid = *a[A::kGuid];
    Guid guid;
    // The record gets a null GUID, but the unreadable text itself survives among the preserved
    // attributes. The result -1 tells the caller that no component was made, although a record was
    // added.
    if (hasGuid && FAILED(Guid::fromUtf8(a[A::kGuid], &guid))) {
        preserveComponent(e, page, operate, progId, Guid(), true);
        return -1;
    }
    CLSID clsid;
    if (progId.isEmpty() || !*a[A::kClsid] || FAILED(Guid::fromUtf8(a[A::kClsid], &clsid))) {
        preserveComponent(e, page, operate, progId, guid, true);
        return -1;
    }
    const bool debug = a.is(A::kDebug, "True");
    const PageInfo& p = m_common.m_pages[std::size_t(page)];
    const HWND view = operate ? p.operate : p.design;
    if (!IsWindow(view)) return -1;
    HostServices& services = m_common.services();
    // The reason is logged here, so preserveComponent is told not to log. The element is kept in
    // the project although its component is not loaded.
    if (services.IsIgnored(progId)) {
        logNotLoaded(progId, LoadTranslatedString(IDS_IGNORED_COMPONENT));
        preserveComponent(e, page, operate, progId, guid, false);
        return -1;
    }
    if (!hasGuid) {
        // No GUID: one of its own from now on, written back with the element.
        guid = Guid::create();
        doc.SetAttributeText(e, "GUID", guid.toString());
        services.AddLogMessage(2, kLogCode,
                               LoadTranslatedString(IDS_COMPONENT) + QLatin1Char(' ') + progId + QLatin1Char(' ') +
                                   LoadTranslatedString(IDS_NO_GUID) + QStringLiteral("; ") +
                                   LoadTranslatedString(IDS_NEW_GUID) + QLatin1Char(' ') + guid.toString());
    }
    if (!guid.isNull()) {
        // Duplicates here mean the same GUID, view and ProgID, for example from a project that is
        // already open. The finding is logged and the component is loaded all the same.
        bool duplicate = false;
        m_common.forEachByGuid(guid, [&](std::int32_t i) {
            const ComponentInfo& o = m_common.m_components[std::size_t(i)];
            duplicate = duplicate || (o.view == view && o.progId == progId);
        });
        if (duplicate)
            services.AddLogMessage(2, kLogCode,
                                   LoadTranslatedString(IDS_COMPONENT) + QLatin1Char(' ') + progId + QLatin1Char(' ') +
                                       guid.toString() + QLatin1Char(' ') + LoadTranslatedString(IDS_DUPLICATE_GUID));
    }

    // A group box is a record drawn in the design view without a control of its own, so the class
    // checks below do not concern it. Its GUID is set afterwards, as InsertGroupRecord is not
    // given one.
    if (progId == QLatin1String("GroupBox") && !m_common.m_bCompiledMode) {
        const std::int32_t index = m_common.InsertGroupRecord(p.design);
        if (index < 0) return -1;
        if (!guid.isNull()) m_common.m_components[std::size_t(index)].guid = guid;
        applyStandardAttributes(p.design, version, a);
        ApplyTypedAttributes(doc, e, index);
        return index;
    }

    // The class must be the registered class of this ProgID.
    QString registered;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &registered))) {
        // ProgIDs that differ just in case are the same class. A real mismatch means that the
        // CLSID would create another component than the file names, so the element is preserved
        // instead.
        if (registered != progId && registered.compare(progId, Qt::CaseInsensitive) != 0) {
            logNotLoaded(progId, LoadTranslatedString(IDS_CLASS_MISMATCH) + QStringLiteral(": ") + clsid.toString() +
                                     QStringLiteral(" (") + registered + QLatin1Char(')'));
            preserveComponent(e, page, operate, progId, guid, false);
            return -1;
        }
    } else {
        // The CLSID is not registered here, so the class registered under the ProgID is used if
        // there is one. If that fails too, the CLSID of the file stays and creation decides.
        CLSID byProgId;
        if (SUCCEEDED(CLSIDFromProgID(progId, &byProgId))) clsid = byProgId;
    }

    QString error;
    const std::int32_t index = m_common.CreateLoadedComponent(view, operate, progId, guid, clsid, &error);
    if (index < 0) return -1;
    // The record already exists at this point, so it is turned into a preserved one in place: the
    // dead control is dropped and the attributes are kept. The index is returned because the
    // record remains.
    if (!IsLiveWindow(m_common.m_components[std::size_t(index)].control.get())) {
        m_common.m_components[std::size_t(index)].control.reset();
        m_common.m_components[std::size_t(index)].preserved = keepElement(e);
        logNotLoaded(progId);
        return index;
    }
    // A counted reference of its own keeps the control alive through the calls below. The record
    // is addressed by index each time instead of by a held reference, which would dangle if the
    // list grew meanwhile.
    ComPtr<Control> control = m_common.m_components[std::size_t(index)].control;
    m_common.m_components[std::size_t(index)].isOperatorView = operate;
    std::int32_t twin = -1;
    if (!operate) {
        twin = m_common.FindTwinComponent(index);
        if (twin >= 0) {
            ComPtr<Control> other = m_common.m_components[std::size_t(twin)].control;
            m_common.m_components[std::size_t(index)].twin = other;
            // Each control learns the window of the other, so both directions must be set. The
            // operator control exists already because its view was read first.
            putProperty(control.get(), DISPID_KUV_SECONDIDENT, std::int32_t(other->hwnd()));
            putProperty(other.get(), DISPID_KUV_SECONDIDENT, std::int32_t(control->hwnd()));
        }
    }
    applyStandardAttributes(view, version, a);
    ApplyTypedAttributes(doc, e, index);
    // Setting properties runs the control's own code, which may have destroyed its window, so it
    // is tested again before messages are sent.
    if (!IsLiveWindow(control.get())) return index;
    if (operate) PostMessage(control->hwnd(), WM_KUV_SET_COLOR, WPARAM(p.backColor), 0);
    m_common.PushChannelsIfSubscribed(control->hwnd());
    SendMessage(control->hwnd(), WM_KUV_GET_CONTACTS, 0, 1);
    // The watch is started from the design record alone, so a pair enters the pane once. IsDebug
    // on an operator element has no effect here, but the operator twin is switched to value events
    // together with its design record.
    if (debug && !operate) {
        m_common.m_components[std::size_t(index)].isDebug = true;
        PostMessage(control->hwnd(), WM_KUV_VALUE_EVENTS, 1, 1);
        if (twin >= 0) {
            if (Control* t = m_common.GetLiveComponentWnd(twin)) PostMessage(t->hwnd(), WM_KUV_VALUE_EVENTS, 1, 1);
        }
        services.AddToWatch(m_common, index, twin);
    }
    return index;
}

void ProjectFile::ApplyStandardAttributes(CXmlNode& doc, XmlNode e, HWND view, const QString& version) {
    // An empty document gives an empty attribute set, and the defaults are applied: 62 by 52 at
    // the origin, visible at run time.
    applyStandardAttributes(view, version, RecordAttributes(doc.isEmpty() ? XmlNode() : e));
}

void ProjectFile::applyStandardAttributes(HWND view, const QString& version, const RecordAttributes& a) {
    using A = RecordAttributes;
    if (m_common.m_components.empty()) return;
    // Works on the last record of the list, so it must be called straight after the component was
    // appended and before another one is.
    const std::int32_t index = std::int32_t(m_common.m_components.size()) - 1;
    ComponentInfo* r = &m_common.m_components.back();
    if (!r->control && !r->isGroupBox()) return;
    ComPtr<Control> control = r->control;
    const bool live = IsLiveWindow(control.get());
    if (a.has(A::kCaption)) {
        QString t = a.text(A::kCaption);
        // Points are not allowed in a caption: "Pump.1" becomes "Pump_1". The control may change
        // the text further, so it is read back and the record stores what the control really
        // shows.
        if (std::strchr(a[A::kCaption], '.')) t.replace(u'.', u'_');
        if (live) {
            putProperty(control.get(), DISPID_KUV_CAPTION, t);
            Variant back;
            if (SUCCEEDED(getProperty(control.get(), DISPID_KUV_CAPTION, &back))) t = back.toString();
        }
        m_common.m_components[std::size_t(index)].caption = t;
    }
    // Fetched again by index, as the calls into the control may have changed the list and left the
    // old pointer dangling.
    r = &m_common.m_components[std::size_t(index)];
    r->notOperator = !r->isOperatorView;

    bool visible = true;
    // Visible unless the file says something other than "True". A file without a version is taken
    // as visible whatever the attribute holds.
    if (*a[A::kVisible]) visible = a.is(A::kVisible, "True");
    if (version.isEmpty()) visible = true;
    if (control) putProperty(control.get(), DISPID_KUV_VISIBLEATRUNTIME, visible);
    if (a.has(A::kHelp) && live) putProperty(control.get(), DISPID_KUV_HELPSTRING, a.text(A::kHelp));

    const QString caption = m_common.m_components[std::size_t(index)].caption;
    const QString progId = m_common.m_components[std::size_t(index)].progId;
    auto number = [&](A::Name attribute, const char* name, std::int32_t def, bool zeroIsDefault, bool coordinate) {
        const char* text = a[attribute];
        // An absent or empty attribute gives the default silently. With zeroIsDefault a 0 counts
        // as not given either, so Width="0" yields 62. For Left and Top zero is a proper value.
        if (!*text) return def;
        const std::int32_t n = fileInteger([&] { return componentName(progId, caption); }, name, text, def,
                                           coordinate ? -kMaxFileCoordinate : INT32_MIN,
                                           coordinate ? kMaxFileCoordinate : INT32_MAX);
        return zeroIsDefault && n == 0 ? def : n;
    };
    const std::int32_t W = number(A::kWidth, "Width", 62, true, true);
    const std::int32_t H = number(A::kHeight, "height", 52, true, true);
    const std::int32_t L = number(A::kLeft, "Left", 0, false, true);
    std::int32_t T = number(A::kTop, "Top", 0, false, true);
    const std::int32_t sort = number(A::kSort, "SortIndex", 0, false, false);
    r = &m_common.m_components[std::size_t(index)];
    // Design records have their top stored with the sign reversed. Top="-120" with a height of 52
    // gives a rectangle from 120 to 172; operator records are taken as they are.
    if (!r->isOperatorView) T = -T;
    r->sortIndex = sort;
    r->view = view;
    // The three rectangles start out equal. The right and bottom edges are derived after the sign
    // change, so the height stays positive.
    r->stored = r->main = r->block = {L, T, L + W, T + H};
    // A block widened by a double click is saved 180 wide: it stays wide when its contacts
    // size it again (narrow blocks are saved 62 wide; files that never had a wide block load as before).
    if (!r->isOperatorView && !r->isGroupBox()) r->wideBlock = W >= 180;
    if (live && r->isOperatorView) {
        // The control learns its geometry first (it moves itself to it), then is
        // placed in the scrolled view.
        putProperty(control.get(), DISPID_KUV_LEFT, L);
        putProperty(control.get(), DISPID_KUV_TOP, T);
        putProperty(control.get(), DISPID_KUV_WIDTH, W);
        putProperty(control.get(), DISPID_KUV_HEIGHT, H);
        // The window is placed relative to the visible part of the view: with Left 500 and the
        // view scrolled by 200 it goes to 300. The properties set above keep the unscrolled 500.
        const QPoint scroll = m_common.services().ScrollPosition(view);
        MoveWindow(control->hwnd(), L - scroll.x(), T - scroll.y(), W, H, true);
    }
    if (control) {
        // The identifier is the window handle of this run, not something read from the file. A
        // control without a window gives 0, which is recorded but not passed to the control.
        const std::int32_t wnd = std::int32_t(control->hwnd());
        m_common.SetWindowIdentifier(index, wnd);
        if (wnd) putProperty(control.get(), DISPID_KUV_UNIQUEIDENT, wnd);
    }
}

void ProjectFile::beginTypedAttributes() {
    // The tables hold for one reading. Clearing the reported names too means that a file read
    // again warns again.
    for (auto& byType : m_typed) byType.clear();
    m_unknownReported.clear();
}

// Makes, once per ProgID and reading, the table that maps attribute names to property rows. A null
// result means that the control gives no type information; it is not cached, so the next control
// of that ProgID is asked anew.
std::shared_ptr<const ProjectFile::TypedAttributes>
ProjectFile::typedAttributes(std::int32_t index, Control* control, const QString& progId) {
    // Base members are rows only while one component is selected.
    auto& byType = m_typed[m_common.m_selection.size() == 1 ? 1 : 0];
    const auto found = byType.constFind(progId);
    if (found != byType.constEnd()) return *found;
    Variant d;
    const TypeInfo* ti = SUCCEEDED(getProperty(control, DISPID_KUV_MEDISPATCH, &d)) && d.vt() == VT_DISPATCH && d.dispatch()
                             ? d.dispatch()->GetTypeInfo()
                             : nullptr;
    if (!ti) return nullptr;
    auto made = std::make_shared<TypedAttributes>();
    TypedAttributes& t = *made;
    m_properties.ReadTypedRows(index, control, progId);
    // The rows are copied because m_properties is shared and the next reading of rows overwrites
    // them.
    t.rows = m_properties.rows;
    auto name = [&t](const QString& n, int row) {
        t.exact.insert(n.toUtf8(), row);
        t.folded.insert(n.toCaseFolded().toUtf8(), row);    // the first row of a spelling keeps it
    };
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        name(t.rows[i].name, int(i));
        // Parallel to rows: kinds[i] must stay the conversion of rows[i], as ApplyTypedAttributes
        // uses one index for both.
        t.kinds.push_back(std::uint8_t(rowValueOf(t.rows[i].typeName)));
        if (!t.rows[i].typeName.isEmpty() && t.rows[i].dispid == DISPID_KUV_TOOLTIP) t.tipRow = true;
    }
    // Members the type has but which give no row are entered as -1. Such an attribute is
    // recognised and skipped instead of being reported as unknown.
    for (const VarDesc& v : ti->vars)
        if (!t.folded.contains(v.name.toCaseFolded().toUtf8())) name(v.name, -1);
    for (const FuncDesc& f : ti->funcs)
        if (!t.folded.contains(f.name.toCaseFolded().toUtf8())) name(f.name, -1);
    // These names are written for components in general and are read elsewhere. They are entered
    // by exact spelling and only where no row claims them, so that a row of the same name still
    // gets its value.
    for (const char* own : {"GUID", "ProgID", "CLSID", "IsOperatorView", "Caption", "ToolTip", "IsDebug",
                            "IsVisibleAtRunTime", "m_sHelpString", "Width", "height", "Left", "Top", "SortIndex"})
        if (!t.exact.contains(QByteArray(own))) t.exact.insert(QByteArray(own), -1);
    byType.insert(progId, made);
    return made;
}

void ProjectFile::ApplyTypedAttributes(CXmlNode& doc, XmlNode e, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= m_common.m_components.size()) return;
    const ComponentInfo& r = m_common.m_components[std::size_t(index)];
    // Copies are taken before the first setter runs, since r refers into the component list and
    // may not survive changes to it.
    ComPtr<Control> control = r.control;
    const QString progId = r.progId;
    const QString caption = r.caption;
    if (IsLiveWindow(control.get())) {
        // Held for the whole element: a setter may start another reading.
        // Without type information nothing is known of the names: no row is set, none reported.
        const std::shared_ptr<const TypedAttributes> held = typedAttributes(index, control.get(), progId);
        static const TypedAttributes none;
        const TypedAttributes& typed = held ? *held : none;
        // The attribute of each row: the one spelled as the row, else the first spelled otherwise.
        QVarLengthArray<pugi::xml_attribute, 64> given(qsizetype(typed.rows.size()));
        QVarLengthArray<char, 64> exact(qsizetype(typed.rows.size()));
        // Sizing an array of plain chars does not promise zeros, and a stray value would make a
        // row look already taken.
        std::fill(exact.begin(), exact.end(), char(0));
        pugi::xml_attribute tip = held ? pugi::xml_attribute() : e.attribute("ToolTip");
        constexpr std::size_t kRecent = 64;
        std::size_t at = 0;
        for (pugi::xml_attribute a = e.first_attribute(); held && a; a = a.next_attribute(), ++at) {
            const char* n = a.name();
            const qsizetype length = qsizetype(std::strlen(n));
            if (!tip && length == 7 && std::memcmp(n, "ToolTip", 7) == 0) tip = a;
            int row = 0;
            bool named = false;
            // Components of one ProgID tend to list their attributes in the same order. The name
            // at this position is therefore compared with the one seen there last, which saves the
            // hash look-up when they agree. At most the first 64 positions are remembered.
            if (at < typed.recent.size() && typed.recent[at].first.size() == length &&
                std::memcmp(typed.recent[at].first.constData(), n, std::size_t(length)) == 0) {
                row = typed.recent[at].second;
                named = true;
            } else {
                const auto hit = typed.exact.constFind(QByteArray::fromRawData(n, length));
                if (hit != typed.exact.constEnd()) {
                    row = *hit;
                    named = true;
                    if (at < kRecent) {
                        if (typed.recent.size() <= at) typed.recent.resize(at + 1);
                        typed.recent[at] = {QByteArray(n, length), row};
                    }
                }
            }
            if (named) {
                // The exact spelling wins over another one even if that came earlier in the
                // element. Of two exact ones the first stays, since exact[row] is then set.
                if (row >= 0 && !exact[row]) {
                    given[row] = a;
                    exact[row] = 1;
                }
                continue;
            }
            // Case-folded: an ASCII name in place, any other through its text.
            char ascii[128];
            bool inPlace = length <= qsizetype(sizeof ascii);
            // Lowers A to Z into the local buffer and stops at the first byte beyond ASCII. Names
            // over 128 bytes or with such a byte are folded through QString instead, which knows
            // the other alphabets.
            for (qsizetype i = 0; inPlace && i < length; ++i) {
                const unsigned char c = static_cast<unsigned char>(n[i]);
                inPlace = c < 0x80;
                ascii[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            }
            QString folded;
            QByteArray foldedBytes;
            if (inPlace) {
                foldedBytes = QByteArray::fromRawData(ascii, length);
            } else {
                folded = QString::fromUtf8(n).toCaseFolded();
                foldedBytes = folded.toUtf8();
            }
            const auto other = typed.folded.constFind(foldedBytes);
            if (other != typed.folded.constEnd()) {
                // A differently spelled name fills its row only while the row is still free; an
                // exact one found later replaces it.
                if (*other >= 0 && !given[*other]) given[*other] = a;
                continue;
            }
            if (inPlace) folded = QString::fromLatin1(ascii, length);
            // The ProgID and the folded name together form the key, so an unknown attribute shared
            // by hundreds of equal components is reported once in a reading.
            const QString reported = progId + QLatin1Char('\n') + folded;
            if (m_unknownReported.contains(reported)) continue;
            m_unknownReported.insert(reported);
            ReportToUser(QStringLiteral("KuvView"), EVENTLOG_WARNING_TYPE,
                         LoadTranslatedString(IDS_COMPONENT) + QLatin1Char(' ') + progId,
                         LoadTranslatedString(IDS_ATTRIBUTE) + QLatin1Char(' ') + QString::fromUtf8(n) +
                             QLatin1Char(' ') + LoadTranslatedString(IDS_ATTRIBUTE_MATCHES_NOTHING) + QLatin1Char(' ') +
                             m_readingPath);
        }
        for (std::size_t i = 0; i < typed.rows.size(); ++i) {
            const PropertyRow& row = typed.rows[i];
            if (!given[qsizetype(i)]) continue;
            const char* name = given[qsizetype(i)].name();
            const char* value = given[qsizetype(i)].value();
            // An empty text is a proper value for a string property. For other types it holds
            // nothing to convert, so the control keeps its default.
            if (row.vt != VT_BSTR && !*value) continue;
            // The text is made only where it is needed: a text row, a warning, a report.
            QString text;
            bool read = false;
            auto readText = [&]() -> QString& {
                if (!read) text = QString::fromUtf8(value), read = true;
                return text;
            };
            const RowValue kind = RowValue(typed.kinds[i]);
            Taken how;
            Variant v;
            // The reading from raw bytes is tried first; text rows, text beyond ASCII and texts
            // that are no numbers go through the QString version, which also settles how.
            if (!typedValue(kind, value, &v, &how)) v = typedValue(kind, readText(), &how);
            if (how != Taken::AsWritten) warnNumber(componentName(progId, caption), name, readText(), howText(how, v));
            // Empty for a refused number and for types read as nothing; the property keeps the
            // value the control has.
            if (v.isEmpty()) continue;
            bool opens = true;
            // This just finds out whether the stored secret can be opened. The value handed to the
            // control was made before and stays the text of the file.
            if (row.vt == VT_BSTR && isProtectedSecret(readText())) unprotectSecret(text, &opens);
            if (!opens) {
                const QString who = caption.isEmpty() ? progId : caption;
                // Both views of a component, or equal captions, would name it twice, so a name is
                // added once. The list is shown to the user in one message at the end of the
                // reading.
                if (!m_lockedSecrets.contains(who)) m_lockedSecrets << who;
            }
            HRESULT hr = E_FAIL;
            // An exception from the control is treated like a failed call: the user gets the
            // message, and the other rows are still set.
            try {
                hr = putProperty(control.get(), row.dispid, v);
            } catch (...) {
                hr = E_FAIL;
            }
            if (FAILED(hr)) {
                m_common.services().ShowMessage(QStringLiteral("Point 1 - ") + LoadTranslatedString(IDS_COMPONENT) +
                                                QStringLiteral(": ") + progId + QStringLiteral(",\n ") +
                                                LoadTranslatedString(IDS_PROPERTY_NOT_SUPPORTED) +
                                                QStringLiteral(": \n\t") + row.name + QStringLiteral("\n\t") +
                                                m_properties.helpOf(row) + QStringLiteral("\n\t") + readText());
            }
        }
        // "ToolTip" is written from DISPID 224 for every component; one that keeps it out
        // of its rows (the picture map's static tooltips) gets it back here, after its
        // geometry and its own properties.
        if (!typed.tipRow && tip && *tip.value()) putProperty(control.get(), DISPID_KUV_TOOLTIP, QString::fromUtf8(tip.value()));
        return;
    }
    // Without a live control the group box is the one kind of record that takes something here,
    // its colour; preserved records are left alone.
    if (r.isGroupBox()) {
        m_properties.ReadGroupProperties(index);
        QString text;
        if (present(doc, e, "GroupColor", &text))
            m_common.m_components[std::size_t(index)].backColor = std::uint32_t(cAtoi(text));
    }
}

bool ProjectFile::readLink(CXmlNode& doc, XmlNode l, bool first) {
    HostServices& services = m_common.services();
    if (first) {
        // The announced number of links just sets the length of the progress bar, and this is done
        // once, at the first link of the file.
        services.SetProgressRange(cAtoi(CXmlNode::AttributeText(doc.GetDocumentElement(), "ConnLinkCount")));
        services.ShowProgress(true, LoadTranslatedString(IDS_LOADING_LINKS));
    }
    // The attributes in one pass; of two with one name the first counts, as a look-up by name finds it.
    enum { First, FirstNum, Second, SecondNum, Curve, Vertical, Own, Wanted };
    static constexpr const char* kNames[Wanted] = {"firstCont_hostGUID", "firstContNum", "secondCont_hostGUID",
                                                   "secondContNum", "isCurve", "isVertical", "ownGUID"};
    const char* texts[Wanted] = {};
    for (pugi::xml_attribute x = l.first_attribute(); x; x = x.next_attribute()) {
        const char* name = x.name();
        for (int i = 0; i < Wanted; ++i) {
            // A name already filled is passed over, so a repeated attribute changes nothing.
            if (texts[i] || std::strcmp(name, kNames[i]) != 0) continue;
            texts[i] = x.value();
            break;
        }
    }
    for (const char*& t : texts)
        if (!t) t = "";
    Guid own, g1, g2;
    for (auto [index, out] : {std::pair<int, Guid*>{Own, &own}, {First, &g1}, {Second, &g2}}) {
        const char* text = texts[index];
        // An empty GUID stays null and the link will simply find no partner by it. One that does
        // not parse stops the reading, and false is returned in this case alone.
        if (*text && FAILED(Guid::fromUtf8(text, out))) {
            stopReading(l, LoadTranslatedString(IDS_INVALID_GUID) + QStringLiteral(": ") + QString::fromUtf8(text));
            return false;
        }
    }
    const ContactNumber c1 = contactNumber(texts[FirstNum]), c2 = contactNumber(texts[SecondNum]);
    const std::int32_t n1 = c1.value;
    const std::int32_t n2 = c2.value;
    struct Ends {
        std::int32_t design = -1, operate = -1;
        // Set even for records whose index is not valid for linking, such as those preserved
        // without a control. It decides below whether an unbuilt link is worth keeping.
        bool named = false;    // some record carries the GUID
    };
    auto find = [&](const Guid& g) {
        Ends e;
        m_common.forEachByGuid(g, [&](std::int32_t i) {
            e.named = true;
            // A component has up to one record in each view, and the link may join either, so both
            // indices are noted.
            if (m_common.isValidIndex(i)) (m_common.m_components[std::size_t(i)].isOperatorView ? e.operate : e.design) = i;
        });
        return e;
    };
    const Ends a = find(g1), b = find(g2);
    // A contact number is a whole number from 1 to the contacts the component has (when it says).
    auto contactRefused = [&](const ContactNumber& number, const Ends& end) {
        long double n = number.value;
        // A number that is not plain gets a second chance by the general rule: " 5" and "+5" are
        // taken as 5, while "2.5", "0" and an empty text are refused.
        if (!number.plain && fileNumber(QString::fromUtf8(number.text), 1, INT32_MAX, true, &n) != Taken::AsWritten)
            return true;
        if (number.plain && number.value < 1) return true;
        for (std::int32_t i : {end.design, end.operate}) {
            if (i < 0) continue;
            // An empty contact list means that the component has not told its contacts, and no
            // upper limit is applied. With four contacts known, the number 5 is refused.
            const std::size_t contacts = m_common.m_components[std::size_t(i)].contacts.size();
            if (contacts > 0 && n > contacts) return true;
        }
        return false;
    };
    auto refused = [&] {
        if (!contactRefused(c1, a) && !contactRefused(c2, b)) return false;
        services.AddLogMessage(2, kLogCode,
                               LoadTranslatedString(IDS_LINK) + QLatin1Char(' ') + g1.toString() + QLatin1Char(':') +
                                   QString::fromUtf8(c1.text) + QStringLiteral(" - ") + g2.toString() +
                                   QLatin1Char(':') + QString::fromUtf8(c2.text) + QStringLiteral(": ") +
                                   LoadTranslatedString(IDS_BAD_CONTACT));
        return true;
    };
    std::int32_t from = -1, to = -1;
    // Two design records are the normal link. In compiled mode a component may have just one of
    // its views, so the remaining pairs are tried: operator to operator, operator to design and
    // design to operator.
    if (a.design >= 0 && b.design >= 0) {
        from = a.design;
        to = b.design;
    } else if (m_common.m_bCompiledMode) {
        if (a.design < 0 && a.operate >= 0) {
            if (b.design < 0 && b.operate >= 0) from = a.operate, to = b.operate;
            else if (b.operate < 0 && b.design >= 0) from = a.operate, to = b.design;
        } else if (a.design >= 0 && a.operate < 0 && b.design < 0 && b.operate >= 0) {
            from = a.design, to = b.operate;
        }
    }
    if (from >= 0 && to >= 0) {
        // A refused link is logged and dropped, but true is returned so that the following links
        // are still read.
        if (refused()) return true;
        m_common.BeginLink(from, n1);
        // The index of the new link is noted between the two calls, because EndLink may move
        // m_currentLink on.
        const std::int32_t link = m_common.m_currentLink;
        if (m_common.EndLink(from, to, n2) && a.design >= 0 && b.design >= 0) {
            LinkInfo& made = m_common.m_links[std::size_t(link)];
            // Absent attributes leave the shape that EndLink gave the link. Links between other
            // than two design records do not reach this point.
            if (*texts[Curve]) made.isCurve = std::strcmp(texts[Curve], "True") == 0;
            if (*texts[Vertical]) made.isVertical = std::strcmp(texts[Vertical], "True") == 0;
            services.SetProgressPosition(link + 1);
        }
        return true;
    }
    // Reached when no pair of records could be joined. The link is kept only if both GUIDs belong
    // to records of the project; one that points to an unknown component is dropped.
    if (a.named && b.named && !g1.isNull() && !g2.isNull()) {
        if (refused()) return true;
        // An end was kept without a control: the link is kept for the next save.
        LinkInfo kept;
        kept.firstGuid = g1;
        kept.secondGuid = g2;
        kept.firstContNum = n1;
        kept.secondContNum = n2;
        kept.preserved = keepElement(l);
        m_common.AppendLink(std::move(kept));
    }
    return true;
}

} // namespace kuv
