// The text schema reader: a lexer over UTF-8 bytes and a table-driven state
// machine whose actions build the model.
#include "StructureSchema.h"

#include <cctype>
#include <new>
#include <unordered_set>

namespace kuv::schema {

namespace {

// The values start just above the last Unicode code point, 0x10FFFF, so a punctuation token can
// use its own character code in the same variable without a clash.
enum : std::uint32_t {
    TokFailed = 0x110000,
    TokEnd = 0x110001,
    TokStruct = 0x110002,
    TokType = 0x110003,
    TokPropKeyword = 0x110004,
    TokProperty = 0x110005,
    TokIdent = 0x110006,
    TokString = 0x110007,
    TokInteger = 0x110008,
    TokReal = 0x110009,
    TokBinary = 0x11000A,
    TokConst = 0x11000B,
};

// The meaning of code depends on kind: a field type for TokType, a property id for TokPropKeyword,
// and unused zero for the others. Two spellings may share a code, as f32 and float do.
struct Keyword {
    const char* text;
    std::uint32_t kind;
    std::uint16_t code;
};
const Keyword kKeywords[] = {
    {"struct", TokStruct, 0},       {"const", TokConst, 0},           {"property", TokProperty, 0},
    {"char", TokType, 1},           {"u8", TokType, 2},               {"s8", TokType, 3},
    {"u16", TokType, 4},            {"s16", TokType, 5},              {"u32", TokType, 6},
    {"s32", TokType, 7},            {"u64", TokType, 8},              {"s64", TokType, 9},
    {"f32", TokType, 10},           {"float", TokType, 10},           {"f64", TokType, 11},
    {"double", TokType, 11},        {"title", TokPropKeyword, 0},     {"name", TokPropKeyword, 1},
    {"description", TokPropKeyword, 2}, {"default", TokPropKeyword, 3}, {"control", TokPropKeyword, 4},
    {"minimum", TokPropKeyword, 6}, {"maximum", TokPropKeyword, 7},   {"list", TokPropKeyword, 8},
    {"string_list", TokPropKeyword, 9}, {"exclude", TokPropKeyword, 10}, {"check", TokPropKeyword, 11},
    {"expression", TokPropKeyword, 12}, {"hidden", TokPropKeyword, 13}, {"readonly", TokPropKeyword, 14},
    {"group", TokPropKeyword, 15},  {"end_group", TokPropKeyword, 15}, {"type", TokPropKeyword, 17},
    {"gt", TokPropKeyword, 18},     {"lt", TokPropKeyword, 19},       {"unit", TokPropKeyword, 20},
    {"resolution", TokPropKeyword, 21}, {"reference", TokPropKeyword, 22}, {"inaccuracy", TokPropKeyword, 23},
};

bool isAsciiAlpha(std::uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(std::uint32_t c) { return c >= '0' && c <= '9'; }
bool isHex(std::uint32_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Properties written outside a field that describe the structure itself; others in that place,
// such as a group, become an entry of their own in the field list.
bool belongsToStructWhenMetadata(std::uint16_t id) {
    return id == PropTitle || id == PropDescription || id == PropHidden || id == PropReadonly;
}
bool allowedOnField(std::uint16_t id) {
    return (id >= 1 && id <= 4) || (id >= 6 && id <= 14) || (id >= 17 && id <= 23);
}
bool allowedOnMetadata(std::uint16_t id) {
    return id == 0 || id == 1 || id == 2 || id == 5 || id == 8 || id == 13 || id == 14 || id == 15;
}

} // namespace

struct SchemaTextParser::Impl {
    std::string_view src;
    std::size_t cursor = 0;
    std::size_t line = 0, lineStart = 0, column = 0;

    // The current token. The actions read tok, text and tokCode directly, so they must finish with
    // them before the next lex(), which clears text and tokCode.
    std::uint32_t tok = TokFailed;
    Bytes text;
    std::uint16_t tokCode = 0;
    SchemaTextPosition tokPos;

    // The state numbers are shared by transition(), which picks the next one, and enter(), which
    // performs its action. 1 is the successful end and 0 a failure; parsing starts in 2, between
    // structures.
    int state = 2;
    std::vector<SchemaStruct>* list = nullptr;
    SchemaStruct st;
    SchemaField entry;
    SchemaProperty prop;
    // Set while the properties of a field stand in its own braces. It decides whether the next
    // property joins that field or starts a new entry.
    bool inBraces = false;
    // Names of the entries of the structure under construction (the duplicate check).
    std::unordered_set<Bytes> entryNames;

    Bytes error;
    SchemaTextPosition errorPos;

    // ---- decoding ----
    // The code point at cursor and its byte length; 0 length at the end of input.
    std::uint32_t peek(std::size_t at, std::size_t* len) const {
        for (;;) {
            if (at >= src.size()) {
                *len = 0;
                return 0;
            }
            const auto b = std::uint8_t(src[at]);
            // A zero byte ends the input, even when the view is longer.
            if (b == 0) {
                *len = 0;
                return 0;
            }
            if (b < 0x80) {
                *len = 1;
                return b;
            }
            // The length reported later does not include bytes skipped here. That is why next()
            // and look() step over continuation bytes themselves before they call peek().
            if (b < 0xC0) {   // a stray continuation byte is skipped
                ++at;
                continue;
            }
            if (b >= 0xF8) {
                *len = 0;
                return 0;
            }
            const std::size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            std::uint32_t c = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
            for (std::size_t i = 1; i < n; ++i) {
                // A broken sequence consumes just the bytes that fitted and yields 0xFFFF. For
                // 0xC3 followed by 'A' the length is 1, so 'A' is read next as a character of its
                // own.
                if (at + i >= src.size() || (std::uint8_t(src[at + i]) & 0xC0) != 0x80) {
                    *len = i;
                    return 0xFFFF;
                }
                // Each continuation byte adds six bits: 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9.
                c = c << 6 | (std::uint8_t(src[at + i]) & 0x3F);
            }
            *len = n;
            return c;
        }
    }
    // Reads a code point, moving the cursor (stray continuation bytes included).
    std::uint32_t next(bool* end) {
        for (;;) {
            if (cursor >= src.size() || src[cursor] == 0 || std::uint8_t(src[cursor]) >= 0xF8) {
                *end = true;
                return 0;
            }
            const auto b = std::uint8_t(src[cursor]);
            if (b >= 0x80 && b < 0xC0) {
                ++cursor;
                continue;
            }
            break;
        }
        *end = false;
        std::size_t len = 0;
        const std::uint32_t c = peek(cursor, &len);
        cursor += len ? len : 1;
        // Columns count code points, not bytes, so a two-byte letter advances the column by one.
        ++column;
        return c;
    }
    // The code point at cursor without moving (-1 at end).
    long look(std::size_t ahead = 0) const {
        // Works on a copy of the cursor, and ahead counts code points, so look(1) is the character
        // after the next one whatever its byte length.
        std::size_t at = cursor;
        for (std::size_t k = 0;; ++k) {
            while (at < src.size() && std::uint8_t(src[at]) >= 0x80 && std::uint8_t(src[at]) < 0xC0) ++at;
            if (at >= src.size() || src[at] == 0 || std::uint8_t(src[at]) >= 0xF8) return -1;
            std::size_t len = 0;
            const std::uint32_t c = peek(at, &len);
            if (k == ahead) return long(c);
            at += len ? len : 1;
        }
    }

    // The single exit for errors. It records the message, quotes the token text if keepText is set
    // and the text is not empty, and takes the start of the current token as the position. Setting
    // state to 0 lets run() tell a failure from the normal end, and the false result lets callers
    // return the call directly.
    bool fail(const char* message, bool keepText) {
        if (!keepText) text.clear();
        error = message;
        if (!text.empty()) error += " \"" + text + "\"";
        errorPos = tokPos;
        state = 0;
        return false;
    }
    bool failText(const Bytes& message, bool keepText) { return fail(message.c_str(), keepText); }

    // ---- lexer ----
    bool lex() {
        text.clear();
        tokCode = 0;
        for (;;) {
            // Renewed on each pass, so after blanks and comments it marks the token itself and not
            // the gap before it.
            tokPos = {cursor, lineStart, line, column};
            const long c = look();
            if (c < 0) {
                tok = TokEnd;
                return true;
            }
            if (c == 0xFFFF) return lexFail("unknown character");
            // Applies outside strings and comments; both of those accept characters above 127.
            if (c > 127) return lexFail("invalid character");
            if (c == '\n') {
                bool e;
                next(&e);
                ++line;
                lineStart = cursor;
                column = 0;
                continue;
            }
            if (std::isspace(int(c))) {
                bool e;
                next(&e);
                continue;
            }
            // The loop stops in front of the line feed, leaving it to the branch above, which
            // counts the line.
            if (c == '#' || (c == '/' && look(1) == '/')) {
                bool e = false;
                while (look() >= 0 && look() != '\n') next(&e);
                continue;
            }
            if (c == '/' && look(1) == '*') {
                bool e = false;
                next(&e);
                next(&e);
                for (;;) {
                    const long d = look();
                    // A block comment still open at the end of input is accepted; the next pass
                    // then yields TokEnd.
                    if (d < 0) break;
                    if (d == '*' && look(1) == '/') {
                        next(&e);
                        next(&e);
                        break;
                    }
                    next(&e);
                    // Line feeds inside the comment bypass the branch that normally counts them,
                    // so the line data is updated here.
                    if (d == '\n') {
                        ++line;
                        lineStart = cursor;
                        column = 0;
                    }
                }
                continue;
            }
            break;
        }
        const long c = look();
        bool e = false;
        if (c == ':' || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == '=') {
            next(&e);
            tok = std::uint32_t(c);
            text = char(c);
            return true;
        }
        if (isAsciiAlpha(std::uint32_t(c))) {
            const std::size_t start = cursor;
            while (look() >= 0 && (isAsciiAlpha(std::uint32_t(look())) || isDigit(std::uint32_t(look())))) next(&e);
            text = Bytes(src.substr(start, cursor - start));
            tok = TokIdent;
            // The match is case-sensitive and covers the whole word. The spelling stays in text,
            // which lets a property keyword serve as a name where the grammar expects one.
            for (const Keyword& k : kKeywords)
                if (text == k.text) {
                    tok = k.kind;
                    tokCode = k.code;
                    break;
                }
            return true;
        }
        if (c == '"') {
            next(&e);
            for (;;) {
                const long d = look();
                if (d < 0 || d == 0xFFFF) return lexFail("expected double quotes", true);
                const std::size_t at = cursor;
                next(&e);
                if (d == '"') break;
                if (d == '\\') {
                    const long x = look();
                    if (x < 0 || x == 0xFFFF) return lexFail("expected double quotes", true);
                    next(&e);
                    switch (x) {
                    case '"': text += '"'; break;
                    case '\\': text += '\\'; break;
                    case 'n': text += '\n'; break;
                    case 'r': text += '\r'; break;
                    case 't': text += '\t'; break;
                    default: return lexFail("invalid escape sequence");
                    }
                    continue;
                }
                // Copies the source bytes of the character, so UTF-8 passes through unchanged.
                text.append(src.substr(at, cursor - at));
            }
            tok = TokString;
            return true;
        }
        if (c == '<') {
            next(&e);
            for (;;) {
                const long d = look();
                if (d < 0) return lexFail("expected '>'", true);
                next(&e);
                if (d == '>') break;
                if (!isHex(std::uint32_t(d))) return lexFail("invalid binary string", true);
                text += char(d);
            }
            // The text holds hex digits, not bytes, and two digits make one byte: <0aFF> is
            // accepted with 4 digits, while <0aF> and an empty pair of brackets are refused.
            // Blanks between the digits are refused by the check in the loop.
            if (text.empty() || text.size() % 2) return lexFail("invalid binary string", true);
            tok = TokBinary;
            return true;
        }
        if (isDigit(std::uint32_t(c)) || c == '-' || c == '+') {
            // The start is taken after a plus sign but before a minus sign, so +5 is stored as 5
            // and -5 keeps its sign.
            if (c == '+') next(&e);
            const std::size_t start = cursor;
            if (c == '-') next(&e);
            // Consumes digits and apostrophes but counts the digits alone, so a run made of
            // separators counts as no number.
            auto run = [&](bool hex) {
                std::size_t digits = 0;
                while (look() >= 0 && ((hex ? isHex(std::uint32_t(look())) : isDigit(std::uint32_t(look()))) ||
                                       look() == '\'')) {
                    if (look() != '\'') ++digits;
                    next(&e);
                }
                return digits;
            };
            const std::size_t intStart = cursor;
            std::size_t counted = run(false);
            bool real = false;
            // The hex prefix needs a single 0 directly before the x; a separator between them
            // rules it out. For 0x1F the first run counts 1, then the hex run replaces it with 2,
            // so a bare 0x fails the zero check below.
            if (counted == 1 && cursor - intStart == 1 && src[intStart] == '0' && look() == 'x') {
                next(&e);
                counted = run(true);
            } else {
                if (look() == '.') {
                    real = true;
                    next(&e);
                    // These digits are not counted: 1. passes on the digit before the point, while
                    // -.5 fails.
                    run(false);
                }
                if (look() == 'e' || look() == 'E') {
                    real = true;
                    next(&e);
                    if (look() == '+' || look() == '-') next(&e);
                    // Replaces the earlier count, so an exponent without digits, as in 1e, is an
                    // invalid number.
                    counted = run(false);
                }
            }
            text = Bytes(src.substr(start, cursor - start));
            if (counted == 0) return lexFail("invalid number", true);
            tok = real ? TokReal : TokInteger;
            return true;
        }
        next(&e);
        return lexFail("unknown token");
    }
    bool lexFail(const char* message, bool keepText = false) {
        tok = TokFailed;
        return fail(message, keepText);
    }

    // The token as a value: apostrophes between the digits of a number separate
    // groups (1'000 is 1000); other tokens as they are.
    Bytes valueText() const {
        // The separators are removed here and not in the lexer, so error messages can quote the
        // number as it was written.
        if (tok != TokInteger && tok != TokReal) return text;
        Bytes v;
        for (char c : text)
            if (c != '\'') v += c;
        return v;
    }

    // ---- commits ----
    bool propertyBelongsToStruct(std::uint16_t id) const {
        if (entry.type == TypeNone) return true;
        if (entry.type == TypeMetadata)
            return belongsToStructWhenMetadata(id) || (id == PropName && !entry.HasProperty(PropConst));
        return false;
    }

    // Moves the pending property to its owner after checking the number of its values. The check
    // waits until here because a property has no closing token; it ends when something else
    // begins. With nothing pending it succeeds, so callers may call it freely.
    bool commitProperty() {
        if (prop.id == PropNone) return true;
        const Bytes pname = PropertyName(prop.id);
        if (entry.type == TypeNone && prop.id != PropName)
            return failText("property " + pname + " is outside of structure", false);
        const std::uint8_t kind = PropertyValueType(prop.id);
        const std::size_t n = prop.values.Count();
        if (kind == KindNoValue && n) return failText("property " + pname + " does not require a value", false);
        // A group may come without a value, which is what allows end_group, a keyword with the
        // same id.
        if ((kind == KindIdentifier || kind == KindText || kind == KindValue || kind == KindFlag ||
             kind == KindControl || kind == KindConstType || kind == KindUserType) &&
            n != 1 && !(prop.id == PropGroup && n == 0))
            return failText("property " + pname + " requires single value", false);
        if ((kind == KindTexts || kind == KindValues) && n == 0)
            return failText("property " + pname + " requires at least one value", false);
        SchemaPropertyMap& target = propertyBelongsToStruct(prop.id) ? st.properties : entry.properties;
        target.emplace(prop.id, std::move(prop));
        prop = SchemaProperty();
        return true;
    }

    // Closes the current entry, its last property first, since that property may still belong to
    // it. It succeeds on an empty entry, so states 50 and 51 can both call it in a row.
    bool commitEntry() {
        if (!commitProperty()) return false;
        if (entry.type == TypeNone) return true;
        if (entry.type == TypeMetadata) {
            if (entry.HasProperty(PropConst)) {
                if (!entry.HasProperty(PropName)) return fail("constant name is not defined", false);
                if (!entry.HasProperty(PropList)) return fail("constant values are not defined", false);
            }
            // A metadata entry whose properties went to the structure, such as a title, has
            // nothing left to store and is dropped. One with a property besides its name is kept
            // as an item of the field list.
            bool other = false;
            for (const auto& kv : entry.properties)
                if (kv.first != PropName) other = true;
            if (other) {
                // The name is recorded before the move below, which may leave entry.name empty.
                entryNames.insert(entry.name);
                st.fields.push_back(std::move(entry));
            }
        } else {
            // The layout is a function of the whole list: it is computed once the structure is complete.
            entryNames.insert(entry.name);
            st.fields.push_back(std::move(entry));
        }
        entry = SchemaField();
        inBraces = false;
        return true;
    }

    bool commitStruct() {
        if (!commitEntry()) return false;
        // The header type is set in state 13 with DefinitionBit included, so it is nonzero for an
        // open structure even when its id is 0. Zero therefore means there is nothing to store, as
        // when the first struct begins.
        if (st.HeaderType() != 0) {
            st.ComputeLayout();
            if (const char* why = StructSizeError(st)) return fail(why, false);
            list->push_back(std::move(st));
            st = SchemaStruct();
            // Names must be unique within one structure; the next one may reuse them.
            entryNames.clear();
        }
        return true;
    }

    void putName(SchemaPropertyMap& props) {
        SchemaProperty p;
        p.id = PropName;
        p.values.Init(TypeChar);
        p.values.AppendText(text);
        props.emplace(PropName, std::move(p));
    }

    // Adds the current token to the pending property as the kind of the property demands. The
    // single-value limit is checked before the append, so a second value is reported as too many
    // and not as invalid.
    bool appendValue() {
        const Bytes pname = PropertyName(prop.id);
        const std::uint8_t kind = PropertyValueType(prop.id);
        if (kind == KindNoValue) return failText("property " + pname + " cannot have values", false);
        if (kind != KindTexts && kind != KindValues && prop.values.Count() >= 1)
            return failText("property " + pname + " got too many values", false);
        bool ok = false;
        switch (kind) {
        case KindIdentifier: ok = tok == TokIdent && prop.values.AppendText(text); break;
        case KindText: case KindTexts: ok = tok == TokString && prop.values.AppendText(text); break;
        case KindValue: case KindValues: ok = prop.values.AppendFromText(valueText()); break;
        // Matches the words true and false and stores them as 1 and 0; a literal 1 leaves ok false
        // and is refused.
        case KindFlag:
            if (text == "true") ok = prop.values.AppendFromText("1");
            else if (text == "false") ok = prop.values.AppendFromText("0");
            break;
        case KindControl: case KindUserType: {
            // A number is converted as u32 and appended in packed form, while a name goes through
            // its code table, where a negative code means unknown.
            if (tok == TokInteger) {
                SchemaValueList v(TypeU32);
                ok = v.SetFromText(valueText()) && prop.values.AppendPacked(v.Data(), v.DataSize());
            } else if (tok == TokIdent) {
                const int code = kind == KindControl ? ControlCode(text) : UserTypeCode(text);
                ok = code >= 0 && prop.values.AppendFromText(std::to_string(code));
            }
            break;
        }
        default: break;
        }
        if (!ok) return failText("property " + pname + " got invalid value", true);
        return true;
    }

    // ---- actions ----
    bool enter(int target) {
        state = target;
        switch (target) {
        case 1: return false;
        case 2: return commitStruct();
        case 11:
            if (!commitStruct()) return false;
            st.name = text;
            st.SetHeaderSize(48);
            putName(st.properties);
            return true;
        case 13: {
            SchemaValueList v(TypeU32);
            // The id must leave DefinitionBit free, because the next statement sets that bit to
            // mark a definition.
            if (!v.SetFromText(valueText()) || v.UnsignedAt(0) >= DefinitionBit) return fail("invalid struct id", true);
            st.SetHeaderType(std::uint32_t(v.UnsignedAt(0)) | DefinitionBit);
            return true;
        }
        case 14: case 50: return commitEntry();
        case 20:
            if (!commitEntry()) return false;
            entry = SchemaField();
            entry.type = std::uint8_t(tokCode);
            // Counts are stored as powers of two, so exponent 0 is a single element.
            entry.countExponent = 0;
            entry.size = FieldTypeSize(entry.type);
            return true;
        case 21:
            if (!IsSchemaIdentifier(text)) return fail("invalid field name", true);
            // Checked against committed entries, constants included, so a field cannot repeat the
            // name of an earlier constant.
            if (entryNames.count(text)) return fail("duplicate field", true);
            entry.name = text;
            putName(entry.properties);
            return true;
        case 22:
            // The opening bracket alone makes the array variable. An empty pair of brackets leaves
            // it so, while a number replaces the exponent in state 23.
            entry.countExponent = ExponentVariable;
            entry.size = 0;
            return true;
        case 23: {
            SchemaValueList v(TypeU32);
            if (!v.SetFromText(valueText())) return fail("invalid field array size", true);
            const std::uint32_t n = std::uint32_t(v.UnsignedAt(0));
            // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 12 & 11 is 8, so
            // 12 is refused. Zero needs its own test, and both are required for the loop below to
            // end. For 8 it stops at e = 3.
            if (n == 0 || (n & (n - 1)) != 0) return fail("field elements count is not a power of 2", true);
            std::uint8_t e = 0;
            while ((1u << e) != n) ++e;
            if (const char* why = FieldSizeError(entry.type, e)) return fail(why, true);
            entry.SetCountExponent(e);
            return true;
        }
        case 25: inBraces = true; return true;
        case 30: {
            // The earlier property is committed first, so the duplicate checks below can see it.
            if (!commitProperty()) return false;
            // Outside braces a property does not attach to the field before it. That field is
            // closed, and the property goes to the structure or to a metadata entry of its own.
            if (!inBraces && !commitEntry()) return false;
            if (entry.type == TypeNone) entry.type = TypeMetadata;
            const std::uint16_t id = tokCode;
            const Bytes pname = PropertyName(id);
            if (id == PropName) return fail("property name cannot be defined explicitly", false);
            if (propertyBelongsToStruct(id) && st.properties.count(id))
                return fail("duplicate global property", true);
            // Groups are exempt from the duplicate check.
            if (!propertyBelongsToStruct(id) && id != PropGroup && entry.HasProperty(id))
                return fail("duplicate property", true);
            if (entry.IsField() && !allowedOnField(id))
                return failText("property " + pname + " cannot be placed inside field", false);
            if (entry.type == TypeMetadata && !allowedOnMetadata(id))
                return failText("property " + pname + " cannot be placed inside struct", false);
            // The entry type is passed along with the id, so it must be settled, metadata
            // included, before this point.
            prop.Reset(id, entry.type);
            return true;
        }
        case 31: case 54: return appendValue();
        case 40: return commitProperty();
        // A property given by number: any id that fits u16 is taken, and its values are raw bytes.
        case 41: {
            SchemaValueList v(TypeU16);
            if (!v.SetFromText(valueText())) return fail("invalid property id", true);
            prop.id = std::uint16_t(v.UnsignedAt(0));
            prop.values.Init(TypeU8);
            return true;
        }
        case 42: {
            if (prop.values.Type() != TypeU8 || text.size() % 2) return fail("invalid binary string", true);
            // Two digits make one byte: 0aFF becomes 0x0a and 0xFF, so 10 and 255 are appended.
            for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
                const Bytes pair = "0x" + text.substr(i, 2);
                if (!prop.values.AppendFromText(pair)) return fail("invalid binary string", true);
            }
            return true;
        }
        case 51: {
            if (!commitEntry()) return false;
            if (tokCode == TypeChar) return fail("invalid const type", true);
            entry = SchemaField();
            entry.type = TypeMetadata;
            SchemaProperty c;
            c.Reset(PropConst, TypeMetadata);
            // The type code is kept as the value of PropConst; state 53 reads it back to choose
            // the element type of the list.
            c.values.SetFromInteger(tokCode);
            entry.properties.emplace(PropConst, std::move(c));
            return true;
        }
        case 52:
            entry.name = text;
            putName(entry.properties);
            return true;
        // The values of a constant are collected as an ordinary list property, so state 54 can
        // share appendValue() and commitEntry() can test for PropList.
        case 53: {
            const SchemaProperty* c = entry.Property(PropConst);
            prop.id = PropList;
            prop.values.Init(c ? std::uint8_t(c->values.UnsignedAt(0)) : std::uint8_t(TypeNone));
            return true;
        }
        default: return true;
        }
    }

    // The target state of (state, token), or 0 with the fall-back message.
    int transition(const char** message, bool* keep) {
        const std::uint32_t t = tok;
        // A property keyword is accepted as a name, so a field may be called title; type names,
        // struct and const are not.
        const bool word = t == TokIdent || t == TokPropKeyword || t == TokProperty;
        const bool value = t == TokIdent || t == TokString || t == TokInteger || t == TokReal;
        // A closing brace after a property ends the braces of a field, back to 14, or else the
        // structure itself, to 2.
        const int closeProp = entry.IsField() ? 14 : 2;
        *keep = true;
        // Tokens that may begin a new item in the body of a structure. Few items have a
        // terminator, so the states in which one may be complete try these as well.
        auto common = [&](int& out) {
            if (t == TokType) out = 20;
            else if (t == TokPropKeyword) out = 30;
            else if (t == TokProperty) out = 40;
            else if (t == TokConst) out = 50;
            else return false;
            return true;
        };
        int out = 0;
        switch (state) {
        case 2:
            if (t == TokEnd) return 1;
            if (t == TokStruct) return 10;
            *message = "expected struct";
            *keep = false;
            return 0;
        case 10: if (word) return 11; break;
        case 11: if (t == ':') return 12; break;
        case 12: if (t == TokInteger) return 13; break;
        case 13: if (t == '{') return 14; break;
        case 14:
            if (common(out)) return out;
            if (t == '}') return 2;
            if (t == TokIdent) { *message = "unknown option"; return 0; }
            *message = "expected field type or property name";
            *keep = false;
            return 0;
        case 20: if (word) return 21; break;
        case 21:
            if (common(out)) return out;
            if (t == '{') return 25;
            if (t == '}') return 2;
            if (t == '[') return 22;
            break;
        case 22:
            if (t == TokInteger) return 23;
            if (t == ']') return 24;
            break;
        case 23: if (t == ']') return 24; break;
        case 24:
            if (common(out)) return out;
            if (t == '{') return 25;
            if (t == '}') return 2;
            if (t == TokIdent) { *message = "unknown option"; return 0; }
            break;
        case 25:
            if (t == TokPropKeyword) return 30;
            if (t == TokProperty) return 40;
            if (t == '}') return 14;
            if (t == TokIdent) { *message = "unknown option"; return 0; }
            break;
        case 30:
            // Tried before the values, so a property without any, such as hidden, can be followed
            // directly by the next item. Whether a value was required is settled in
            // commitProperty().
            if (common(out)) return out;
            if (value) return 31;
            if (t == '}') return closeProp;
            *message = "expected property value";
            *keep = false;
            return 0;
        case 31:
            if (common(out)) return out;
            if (t == ',') return 32;
            if (t == '}') return closeProp;
            if (t == TokIdent) { *message = "unknown option"; return 0; }
            break;
        case 32:
            if (value) return 31;
            *message = "expected next property value";
            *keep = false;
            return 0;
        case 40: if (t == TokInteger) return 41; break;
        case 41: if (t == TokBinary) return 42; break;
        case 42:
            if (common(out)) return out;
            if (t == '}') return closeProp;
            break;
        case 50:
            if (t == TokType) return 51;
            *message = "expected const type";
            *keep = false;
            return 0;
        case 51:
            if (word) return 52;
            *message = "expected const name";
            *keep = false;
            return 0;
        case 52: if (t == '=') return 53; break;
        case 53:
            if (t == TokInteger || t == TokReal) return 54;
            *message = "expected const value";
            *keep = false;
            return 0;
        case 54:
            if (common(out)) return out;
            if (t == ',') return 55;
            if (t == '}') return 14;
            break;
        case 55:
            if (t == TokInteger || t == TokReal) return 54;
            *message = "expected next const value";
            *keep = false;
            return 0;
        default: break;
        }
        *message = "unexpected token";
        return 0;
    }

    // One token, one transition, one action per pass. A lexer failure and target 0 end with an
    // error; when enter() returns false, state 1 alone means success.
    bool run() {
        for (;;) {
            if (!lex()) return false;
            const char* message = nullptr;
            bool keep = true;
            const int target = transition(&message, &keep);
            if (target == 0) return fail(message, keep);
            if (!enter(target)) return state == 1;
        }
    }
};

SchemaTextParser::SchemaTextParser() : d(new Impl) {}
SchemaTextParser::~SchemaTextParser() { delete d; }

bool SchemaTextParser::Parse(std::string_view text, std::vector<SchemaStruct>& list) {
    Impl& p = *d;
    // A full reset, so nothing from an earlier text, error included, carries over. The source and
    // the list are borrowed, and both must stay alive during the call.
    p = Impl();
    p.src = text;
    p.list = &list;
    bool ok = false;
    try {
        ok = p.run();
    } catch (const std::bad_alloc&) {
        p.error = "out of memory";
        ok = false;
    }
    if (!ok) {
        // Structures are appended as they complete, so a late error would leave a partial result.
        // Clearing also removes what the caller had in the list before the call.
        list.clear();
        if (p.error.empty()) p.error = "unknown error";
    }
    return ok;
}

const Bytes& SchemaTextParser::ErrorText() const { return d->error; }
SchemaTextPosition SchemaTextParser::ErrorPosition() const { return d->errorPos; }

} // namespace kuv::schema
