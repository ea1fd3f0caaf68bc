// The lexer and the recursive-descent parser of the script language.
#include "ScriptClass.h"

#include <QSet>

#include <cmath>

namespace kuv::script {

namespace {

// Nesting of the parser's recursion (parentheses, unary operators, blocks) and
// height of an expression tree: deeper texts are a syntax error, so that
// neither the parser nor the interpreter can run out of C++ stack.
constexpr int kMaxNesting = 200;
// Counted apart from the nesting because a long chain such as a + b + c + … is built in a loop:
// the recursion comes back after each operand, while the tree grows one level per operator on its
// left side.
constexpr int kMaxHeight = 1000;

// Keywords have no kind of their own: they arrive as Ident and are told apart by the token's key.
// A date literal arrives as Number with its value already converted.
enum class Tok : std::uint8_t { End, NewLine, Colon, Ident, Number, String, Op };

// Line and column count from 1 and point at the first character of the token, so an error can be
// placed without going back to the text.
struct Token {
    Tok kind = Tok::End;
    QString text;         // identifier as written / operator
    QString key;          // identifier in lower case
    Variant value;        // number or string
    int line = 1;
    int column = 1;
    // True if a blank or a line continuation came since the token before. The parser needs it to
    // tell "f (x)" from "f(x)" and "f .x" from "f.x".
    bool spaceBefore = false;
};

// Every syntax error of the lexer and the parser leaves through here, so the first one ends the
// compilation. The text of the faulty line is still missing at this point; compileUnit and
// compileExpression add it on the way out.
[[noreturn]] void compileError(std::int32_t number, int line, int column, const QString& extra = {}) {
    ScriptError e;
    e.number = number;
    e.description = standardDescription(number);
    if (e.description.isEmpty()) e.description = QStringLiteral("Syntax error");
    if (!extra.isEmpty()) e.description += QStringLiteral(": '") + extra + QLatin1Char('\'');
    e.source = compileSource();
    e.line = line;
    e.column = column;
    throw ScriptException(std::move(e));
}

bool identStart(QChar ch) { return ch.isLetter() && ch != QChar(u'_'); }
bool identChar(QChar ch) { return ch.isLetterOrNumber() || ch == QChar(u'_'); }

// Picks the smallest type that holds the value: 32767 becomes a 16-bit integer, 32768 a 32-bit one
// and 2147483648 a double. A sign is a token of its own, so -32768 in a script is a minus applied
// to the 32-bit literal 32768.
Variant integerLiteral(double v) {
    if (v >= -32768 && v <= 32767) return Variant(std::int16_t(v));
    if (v >= -2147483648.0 && v <= 2147483647.0) return Variant(std::int32_t(v));
    return Variant(v);
}

// Turns the whole text into tokens in one pass. The result always ends with a NewLine and an End,
// also for an empty text, and the parser relies on that: there is always a current token, and the
// last statement is always terminated.
std::vector<Token> lex(const QString& src) {
    std::vector<Token> out;
    const qsizetype n = src.size();
    qsizetype i = 0;
    int line = 1;
    qsizetype lineStart = 0;
    // Blank seen since the last token. push() hands it to the next token and clears it; a line
    // break clears it too, so the first token of an unindented line has no space before it.
    bool space = false;
    // The returned pointer leads into the vector and holds only until the next push, so callers
    // fill in text or value at once. The column comes from lineStart, which must still belong to
    // the line of the token.
    auto push = [&](Tok kind, qsizetype start) {
        Token t;
        t.kind = kind;
        t.line = line;
        t.column = int(start - lineStart) + 1;
        t.spaceBefore = space;
        space = false;
        out.push_back(std::move(t));
        return &out.back();
    };
    // The caller has already moved i behind the break, so i is the start of the next line. The
    // token is pushed before the line is counted and so carries the number of the line it ends.
    auto newLine = [&](qsizetype at) {
        // Blank and comment lines add no further token, yet each of them is counted below, which
        // keeps the line numbers right.
        if (out.empty() || out.back().kind != Tok::NewLine) push(Tok::NewLine, at);
        ++line;
        lineStart = i;
    };
    while (i < n) {
        const QChar ch = src[i];
        if (ch == u' ' || ch == u'\t' || ch == QChar(0xA0) || ch == u'\f' || ch == u'\v') {
            ++i;
            space = true;
            continue;
        }
        if (ch == u'\r' || ch == u'\n') {
            const qsizetype at = i;
            // A CR LF pair is one line break; taken singly, the two characters would count the
            // line twice.
            if (ch == u'\r' && i + 1 < n && src[i + 1] == u'\n') ++i;
            ++i;
            newLine(at);
            space = false;
            continue;
        }
        // Stops in front of the line break, which is then read as usual and ends the statement
        // before the comment.
        if (ch == u'\'') {
            while (i < n && src[i] != u'\r' && src[i] != u'\n') ++i;
            continue;
        }
        // An underscore inside a name is taken by the name branch below, so only one with a blank
        // before it can continue the line.
        if (ch == u'_' && space) {
            // line continuation: blanks up to the end of the line
            qsizetype j = i + 1;
            while (j < n && (src[j] == u' ' || src[j] == u'\t')) ++j;
            // The end of the text counts as the end of the line here. Anything else after the
            // underscore, a comment included, is a syntax error.
            if (j >= n || src[j] == u'\r' || src[j] == u'\n') {
                if (j < n && src[j] == u'\r' && j + 1 < n && src[j + 1] == u'\n') ++j;
                i = j < n ? j + 1 : j;
                // No NewLine token is pushed, so the statement runs on, but the line still counts
                // so that later positions match the text.
                ++line;
                lineStart = i;
                space = true;
                continue;
            }
            compileError(kErrSyntax, line, int(i - lineStart) + 1);
        }
        if (ch == u':') {
            push(Tok::Colon, i);
            ++i;
            continue;
        }
        if (ch == u'"') {
            const qsizetype start = i;
            QString s;
            ++i;
            for (;;) {
                // A string cannot span lines. The error points at the opening quote, not at the
                // place where the line ran out.
                if (i >= n || src[i] == u'\r' || src[i] == u'\n')
                    compileError(kErrUnterminatedString, line, int(start - lineStart) + 1);
                if (src[i] == u'"') {
                    // Two quotes in a row stand for one quote in the text: "a""b" gives a"b. Only
                    // a single quote ends the literal.
                    if (i + 1 < n && src[i + 1] == u'"') {
                        s += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += src[i++];
            }
            push(Tok::String, start)->value = Variant(std::move(s));
            continue;
        }
        // &H starts a hexadecimal number, &O or a bare digit from 0 to 7 an octal one: &H1F is 31,
        // &O17 and &17 are both 15.
        if (ch == u'&' && i + 1 < n && (src[i + 1] == u'H' || src[i + 1] == u'h' || src[i + 1] == u'O' ||
                                        src[i + 1] == u'o' || (src[i + 1] >= u'0' && src[i + 1] <= u'7'))) {
            const bool hex = src[i + 1] == u'H' || src[i + 1] == u'h';
            const qsizetype start = i;
            // First digit: one character after the & in &17, two in &O17 or &H17.
            qsizetype j = i + ((src[i + 1] >= u'0' && src[i + 1] <= u'7') ? 1 : 2);
            std::uint64_t v = 0;
            int digits = 0;
            while (j < n) {
                const QChar d = src[j];
                int dv;
                if (d >= u'0' && d <= u'9') dv = d.unicode() - u'0';
                else if (hex && d >= u'a' && d <= u'f') dv = d.unicode() - u'a' + 10;
                else if (hex && d >= u'A' && d <= u'F') dv = d.unicode() - u'A' + 10;
                else break;
                if (!hex && dv > 7) break;
                v = v * (hex ? 16 : 8) + std::uint64_t(dv);
                // Tested after each digit, so v is at most 0xFFFFFFFF before the next step and the
                // 64-bit product cannot wrap, however many digits follow.
                if (v > 0xFFFFFFFFu) compileError(kErrSyntax, line, int(start - lineStart) + 1);
                ++digits;
                ++j;
            }
            // Without a digit nothing has been consumed: in "x &order" the letter r is no octal
            // digit, so the & is left to the operator branch below and "order" becomes a name.
            if (digits > 0) {
                if (j < n && src[j] == u'&') ++j;   // long suffix
                // The digits are a bit pattern, not a magnitude: &HFFFF fits 16 bits and becomes
                // -1, &H10000 becomes the 32-bit 65536, and &HFFFFFFFF is again -1.
                Variant value = v <= 0xFFFF ? Variant(std::int16_t(std::uint16_t(v)))
                                            : Variant(std::int32_t(std::uint32_t(v)));
                i = j;
                push(Tok::Number, start)->value = std::move(value);
                continue;
            }
            // "&" followed by a name: concatenation
        }
        // A point may start a number, as in .5, but not directly after a name: there it is the
        // point of a member access. With a blank between, as in "f .5", it is a number again.
        if (ch.isDigit() || (ch == u'.' && i + 1 < n && src[i + 1].isDigit() &&
                             (out.empty() || out.back().kind != Tok::Ident || space))) {
            const qsizetype start = i;
            qsizetype j = i;
            bool isFloat = false;
            while (j < n && src[j].isDigit() && src[j].unicode() < 128) ++j;
            if (j < n && src[j] == u'.') {
                isFloat = true;
                ++j;
                while (j < n && src[j].isDigit() && src[j].unicode() < 128) ++j;
            }
            // The E belongs to the number only if a digit follows, after an optional sign. In "2e"
            // or "2e+" it stays unread and is then refused below as a letter stuck to the number.
            if (j < n && (src[j] == u'e' || src[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (src[k] == u'+' || src[k] == u'-')) ++k;
                if (k < n && src[k].isDigit()) {
                    isFloat = true;
                    j = k;
                    while (j < n && src[j].isDigit() && src[j].unicode() < 128) ++j;
                }
            }
            bool ok = false;
            const double v = src.mid(start, j - start).toDouble(&ok);
            // A number too large for a double is a syntax error rather than an infinity.
            if (!ok || !std::isfinite(v)) compileError(kErrSyntax, line, int(start - lineStart) + 1);
            i = j;
            // "12abc" is refused at the a instead of being read as a number followed by a name.
            if (i < n && identChar(src[i])) compileError(kErrExpectedEndOfStatement, line, int(i - lineStart) + 1);
            // The way of writing decides the type: 5 is an integer, while 5.0 and 5e0 are doubles
            // although the value is whole.
            push(Tok::Number, start)->value = isFloat ? Variant(v) : integerLiteral(v);
            continue;
        }
        if (identStart(ch)) {
            const qsizetype start = i;
            while (i < n && identChar(src[i])) ++i;
            QString word = src.mid(start, i - start);
            QString key = word.toLower();
            // Tested on the finished word, so "remark" is an ordinary name. As with the
            // apostrophe, the line break stays for the main loop.
            if (key == u"rem") {
                while (i < n && src[i] != u'\r' && src[i] != u'\n') ++i;
                continue;
            }
            Token* t = push(Tok::Ident, start);
            t->text = std::move(word);
            t->key = std::move(key);
            continue;
        }
        if (ch == u'#') {
            // #date# literal, read as CDate reads a text
            const qsizetype start = i;
            qsizetype j = i + 1;
            while (j < n && src[j] != u'#' && src[j] != u'\r' && src[j] != u'\n') ++j;
            if (j >= n || src[j] != u'#') compileError(kErrSyntax, line, int(start - lineStart) + 1);
            // The conversion happens while lexing, so the parser meets an ordinary literal and a
            // malformed date is found before any of the script runs.
            const Builtin* cdate = findBuiltin(u"CDate");
            Variant value;
            try {
                // Thrown only to reach the handler below: a missing conversion function and a text
                // it refuses both end as a syntax error at the opening #.
                if (!cdate) throw ScriptException(ScriptError{});
                BuiltinContext context;
                const Variant arg(src.mid(i + 1, j - i - 1).trimmed());
                value = cdate->function(context, std::span<const Variant>(&arg, 1));
            } catch (const ScriptException&) {
                compileError(kErrSyntax, line, int(start - lineStart) + 1);
            }
            i = j + 1;
            push(Tok::Number, start)->value = std::move(value);
            continue;
        }
        if (ch == u'[') {
            // [any name]
            const qsizetype start = i;
            qsizetype j = i + 1;
            while (j < n && src[j] != u']' && src[j] != u'\r' && src[j] != u'\n') ++j;
            // There is no escape for a closing bracket: the first one ends the name. An empty pair
            // and a name cut off by the line end are refused.
            if (j >= n || src[j] != u']' || j == i + 1) compileError(kErrExpectedIdentifier, line, int(start - lineStart) + 1);
            Token* t = push(Tok::Ident, start);
            // The brackets are dropped, and what is between them is kept as written, blanks and
            // punctuation included.
            t->text = src.mid(i + 1, j - i - 1);
            t->key = t->text.toLower();
            i = j + 1;
            continue;
        }
        // Tried before the single characters, or "<=" would fall apart into "<" and "=". The two
        // characters must touch: "< =" gives two tokens.
        static const char16_t* const two[] = {u"<>", u"<=", u">=", u"=<", u"=>"};
        bool matched = false;
        if (i + 1 < n) {
            for (const char16_t* op : two) {
                if (src[i] == QChar(op[0]) && src[i + 1] == QChar(op[1])) {
                    Token* t = push(Tok::Op, i);
                    t->text = QString::fromUtf16(op);
                    // The reversed spellings are turned into the usual ones here, so the parser
                    // has to know only <= and >=.
                    if (t->text == u"=<") t->text = QStringLiteral("<=");
                    if (t->text == u"=>") t->text = QStringLiteral(">=");
                    i += 2;
                    matched = true;
                    break;
                }
            }
        }
        if (matched) continue;
        if (QStringView(u"()+-*/\\^&=<>,.").contains(ch)) {
            push(Tok::Op, i)->text = QString(ch);
            ++i;
            continue;
        }
        compileError(kErrSyntax, line, int(i - lineStart) + 1);
    }
    // Also pushed right after another line break. That is harmless, since the parser skips
    // terminators in a loop.
    push(Tok::NewLine, i);
    push(Tok::End, i);
    return out;
}

// Words that identifier() refuses as a name. Words with a meaning only in one place, such as
// property, default, preserve, explicit, error or me, are left out on purpose of the grammar here:
// the parser tests for them where they count, and elsewhere they can be names.
const QSet<QString>& reservedWords() {
    static const QSet<QString> words = {
        QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"), QStringLiteral("xor"), QStringLiteral("eqv"), QStringLiteral("imp"), QStringLiteral("is"), QStringLiteral("mod"),
        QStringLiteral("if"), QStringLiteral("then"), QStringLiteral("else"), QStringLiteral("elseif"), QStringLiteral("end"), QStringLiteral("dim"), QStringLiteral("redim"),
        QStringLiteral("const"), QStringLiteral("erase"), QStringLiteral("set"), QStringLiteral("let"), QStringLiteral("call"), QStringLiteral("select"), QStringLiteral("case"),
        QStringLiteral("for"), QStringLiteral("next"), QStringLiteral("do"), QStringLiteral("loop"), QStringLiteral("while"), QStringLiteral("wend"), QStringLiteral("exit"),
        QStringLiteral("sub"), QStringLiteral("function"), QStringLiteral("with"), QStringLiteral("on"), QStringLiteral("nothing"), QStringLiteral("empty"), QStringLiteral("null"),
        QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("option"), QStringLiteral("byref"), QStringLiteral("byval"), QStringLiteral("public"),
        QStringLiteral("private"), QStringLiteral("new"), QStringLiteral("class"), QStringLiteral("to"), QStringLiteral("until"), QStringLiteral("each"), QStringLiteral("in"),
        QStringLiteral("step"),
    };
    return words;
}

// What is gathered while one body is read: one for the top level and one for each procedure. Names
// are only collected during parsing and resolved in closeScope, which is why a variable may be
// used in the text before its Dim.
struct Scope {
    bool global = true;
    // Null at the top level; the Exit checks use this to refuse Exit Sub or Exit Function there.
    Procedure* proc = nullptr;
    const Procedure* outer = nullptr;   // Eval/Execute inside a running procedure: its locals
    // Lower-case name to slot in the procedure's frame. It stays empty for the top level, whose
    // names are handed to the caller of parseUnit instead.
    QHash<QString, int> locals;
    QSet<QString> constants;
    // Not owned: the nodes belong to the tree and must live until closeScope has filled them in.
    std::vector<NameExpr*> names;
    // Slots of the With blocks now open, innermost last; a leading point refers to the last one.
    std::vector<int> withSlots;
    // One counter for parameters, result, locals, With objects and undeclared names. Slots are
    // never handed back, so its final value is the size of the frame.
    int nextSlot = 0;
    // Loops open around the current statement. Each scope starts at zero, so an Exit Do in a
    // procedure cannot refer to a loop outside it.
    int doDepth = 0;
    int forDepth = 0;
};

// Serves for one text and one call of parseUnit or parseLoneExpression. Statements are read by
// their first word and expressions by operator precedence; the tree is built directly, and the
// names in it are linked once their scope is complete. The first error is thrown, and the
// half-built tree goes with the parser.
class Parser {
public:
    // The whole text is lexed first, so a bad character in the last line is reported before a
    // grammar error in the first.
    explicit Parser(const QString& code) : m_toks(lex(code)) {}

    // Reads a whole script. The two lists receive the lower-case names the text declares at its
    // top level; they are written only at the end, so after an error they are as the caller passed
    // them.
    std::unique_ptr<Unit> parseUnit(QStringList* newGlobals, QStringList* newConstants, const Procedure* outer) {
        m_unit = std::make_unique<Unit>();
        Scope top;
        enterOuter(top, outer);
        m_scope = &top;
        for (;;) {
            skipTerminators();
            if (at(Tok::End)) break;
            // Accepted between any two top-level statements, not only at the start, because the
            // flag is applied to the names after everything has been read.
            if (isWord(u"option")) {
                next();
                expectWord(u"explicit", kErrSyntax);
                m_unit->optionExplicit = true;
                endOfStatement();
                continue;
            }
            if (isWord(u"class")) {
                parseClass();
                continue;
            }
            // Tells below whether a modifier was read, and gives the declaration the position of
            // its Public or Private instead of that of the name.
            std::size_t save = m_pos;
            if (isWord(u"public") || isWord(u"private")) {
                next();
                if (isWord(u"default")) next();
            }
            if (isWord(u"sub") || isWord(u"function")) {
                // No endOfStatement here: parseProcedure has already checked what follows End Sub
                // or End Function.
                parseProcedure();
                continue;
            }
            if (m_pos != save) {
                // Public/Private declarations at the top level
                if (isWord(u"const")) {
                    next();
                    m_unit->topLevel.push_back(parseConst(tok(save)));
                } else {
                    // Public x and Private x at the top level are treated exactly as Dim x.
                    m_unit->topLevel.push_back(parseDim(tok(save), false));
                }
                endOfStatement();
                continue;
            }
            if (isWord(u"end") && (peekWord(1, u"sub") || peekWord(1, u"function")))
                fail(kErrSyntax, cur());
            parseStatementInto(m_unit->topLevel);
            endOfStatement();
        }
        // Already final although closeScope comes after it: at the top level closeScope hands out
        // no slots. With an outer procedure the count includes that procedure's frame.
        m_unit->topSlots = top.nextSlot;
        closeScope(top);
        // Covers the names in procedures and classes as well, since makeName enters each node in
        // this list whatever its scope.
        for (NameExpr* n : m_allNames) n->explicitOnly = m_unit->optionExplicit;
        *newGlobals = m_globals;
        *newConstants = m_constantsDeclared;
        // The move must be written out: a member is not moved implicitly on return as a local
        // variable would be.
        return std::move(m_unit);
    }

    // Reads a text that is one expression and nothing else. Line breaks and colons around it are
    // skipped, and an = in it is a comparison, because assignments are known only to the statement
    // parser.
    ExprPtr parseLoneExpression(const Procedure* outer) {
        m_unit = std::make_unique<Unit>();
        Scope top;
        enterOuter(top, outer);
        m_scope = &top;
        skipTerminators();
        ExprPtr e = parseExpr();
        skipTerminators();
        if (!at(Tok::End)) fail(kErrExpectedEndOfStatement, cur());
        closeScope(top);
        return e;
    }

private:
    // ---- tokens ----
    const Token& cur() const { return m_toks[m_pos]; }
    // Clamped to the last token, which is End, so looking ahead near the end of the text needs no
    // check by the caller.
    const Token& tok(std::size_t i) const { return m_toks[std::min(i, m_toks.size() - 1)]; }
    const Token& peek(std::size_t ahead) const { return tok(m_pos + ahead); }
    // Stays on End once it is reached, so cur() is always valid. The token vector does not change
    // after construction, which is why methods may keep a reference to a token across later calls
    // of next().
    void next() {
        if (m_pos + 1 < m_toks.size()) ++m_pos;
    }
    bool at(Tok k) const { return cur().kind == k; }
    bool isOp(const char16_t* op) const { return cur().kind == Tok::Op && cur().text == QStringView(op); }
    // Compares the lower-case key, so keywords match in any case; the word passed in must be lower
    // case itself.
    bool isWord(const char16_t* w) const { return cur().kind == Tok::Ident && cur().key == QStringView(w); }
    bool peekWord(std::size_t ahead, const char16_t* w) const {
        const Token& t = peek(ahead);
        return t.kind == Tok::Ident && t.key == QStringView(w);
    }
    bool atTerminator() const { return at(Tok::NewLine) || at(Tok::Colon) || at(Tok::End); }
    [[noreturn]] void fail(std::int32_t number, const Token& t, const QString& extra = {}) const {
        compileError(number, t.line, t.column, extra);
    }
    void expectOp(const char16_t* op, std::int32_t number) {
        if (!isOp(op)) fail(number, cur());
        next();
    }
    void expectWord(const char16_t* w, std::int32_t number) {
        if (!isWord(w)) fail(number, cur());
        next();
    }
    void skipTerminators() {
        while (at(Tok::NewLine) || at(Tok::Colon)) next();
    }
    // Only looks: the terminator stays for skipTerminators() in the loop that reads the
    // statements. One-line If needs this too, since it must still see whether a colon or a line
    // end comes next.
    void endOfStatement() {
        if (!atTerminator()) fail(kErrExpectedEndOfStatement, cur());
    }
    // Returns the name as written; callers make the lower-case key themselves where they compare
    // or store it.
    QString identifier() {
        if (!at(Tok::Ident) || reservedWords().contains(cur().key)) fail(kErrExpectedIdentifier, cur());
        QString s = cur().text;
        next();
        return s;
    }

    // Holds one level of nesting for the lifetime of the object, so every way out of a method
    // gives the level back. Level 200 is still allowed and level 201 is the error.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.m_nesting > kMaxNesting) p.fail(kErrSyntax, p.cur());
        }
        ~Nest() { --p.m_nesting; }
    };

    template <class T>
    std::unique_ptr<T> node(const Token& t) {
        auto n = std::make_unique<T>();
        n->line = t.line;
        n->column = t.column;
        return n;
    }
    // One more than the tallest child; null children count as absent. Call it while the pointers
    // are still at hand, since moving a child away first would pass null and lose its height.
    void setHeight(Expr& e, std::initializer_list<const Expr*> kids, const Token& t) {
        int h = 0;
        for (const Expr* k : kids)
            if (k) h = std::max(h, k->height);
        e.height = h + 1;
        if (e.height > kMaxHeight) fail(kErrSyntax, t);
    }
    // The same for calls: the argument list plus the node it is applied to. Omitted arguments are
    // null and are passed over.
    void setHeight(Expr& e, const ArgList& args, const Expr* also, const Token& t) {
        int h = also ? also->height : 0;
        for (const ExprPtr& a : args.items)
            if (a) h = std::max(h, a->height);
        e.height = h + 1;
        if (e.height > kMaxHeight) fail(kErrSyntax, t);
    }

    // Creates a name that is not resolved yet and enters it in the lists that closeScope and
    // parseUnit go through. Whoever destroys such a node before then has to take it off both
    // lists, as parseAssignOrCall does.
    std::unique_ptr<NameExpr> makeName(const Token& t, const QString& name) {
        auto n = node<NameExpr>(t);
        n->name = name;
        n->key = name.toLower();
        m_scope->names.push_back(n.get());
        m_allNames.push_back(n.get());
        return n;
    }

    // ---- scopes ----
    int declareLocal(const QString& key, const Token& t, bool isConst) {
        // The key must be lower case already. Parameters, Dim and Const share one table, and a
        // function's own name is in it too, so none of them can be declared twice in a procedure.
        if (m_scope->locals.contains(key)) fail(kErrNameRedefined, t);
        const int slot = m_scope->nextSlot++;
        m_scope->locals.insert(key, slot);
        if (isConst) m_scope->constants.insert(key);
        return slot;
    }
    // In a procedure the name gets a slot at once; at the top level it is only noted for the
    // caller of parseUnit. There, variables, procedures and classes share one set of names, so
    // "Dim f" clashes with a Sub f read before it.
    void declare(const QString& name, const Token& t, bool isConst) {
        const QString key = name.toLower();
        if (m_scope->global) {
            if (m_globalsSeen.contains(key) || m_procNames.contains(key)) fail(kErrNameRedefined, t);
            m_globalsSeen.insert(key);
            if (isConst) m_constantsDeclared.push_back(key);
            else m_globals.push_back(key);
        } else {
            declareLocal(key, t, isConst);
        }
    }
    // A slot that no name leads to, so script code cannot reach it by accident.
    int hiddenSlot() { return m_scope->nextSlot++; }

    // The procedure's frame comes first; the text's own hidden slots follow it.
    static void enterOuter(Scope& s, const Procedure* outer) {
        s.outer = outer;
        // With a running procedure of 5 slots, the first hidden slot of the text is number 5,
        // behind the frame that is already in use.
        if (outer) s.nextSlot = outer->slotCount;
    }

    // Links the collected names to their slots. The locals of a running outer procedure come
    // first, then its undeclared names, then the scope's own locals; what is left in a procedure
    // gets a new slot. It must run after the whole body is read, or a later Dim would be missed.
    void closeScope(Scope& s) {
        QHash<QString, int> implicit;
        for (NameExpr* n : s.names) {
            if (s.outer) {
                if (auto it = s.outer->localSlots.find(n->key); it != s.outer->localSlots.end()) {
                    n->kind = NameExpr::Local;
                    n->slot = it.value();
                    // Marks the name that stands for the function's result, so that it can be told
                    // from an ordinary local.
                    n->resultSlot = n->slot == s.outer->resultSlot;
                    continue;
                }
                if (auto it = s.outer->implicitSlots.find(n->key); it != s.outer->implicitSlots.end()) {
                    // The kind is left alone here: the name was undeclared in the procedure too,
                    // and only its slot there is passed on.
                    n->inProcedure = true;
                    n->slot = it.value();
                    continue;
                }
            }
            // A top-level name ends up here with no slot and is left to be looked up by its key.
            n->inProcedure = !s.global;
            auto it = s.locals.find(n->key);
            if (!s.global && it != s.locals.end()) {
                n->kind = NameExpr::Local;
                n->slot = it.value();
                n->readOnly = s.constants.contains(n->key);
                n->resultSlot = s.proc && n->slot == s.proc->resultSlot;
                continue;
            }
            if (!s.global) {
                auto im = implicit.find(n->key);
                // The first use of an undeclared name reserves a slot and later uses share it. In
                // a function with one parameter, the parameter has slot 0 and the result slot 1;
                // Dim x takes 2 and an undeclared y takes 3, which makes 4 slots.
                if (im == implicit.end()) im = implicit.insert(n->key, s.nextSlot++);
                n->slot = im.value();
            }
        }
        if (s.proc) {
            // Must come after the loop, which may still have added slots for undeclared names.
            s.proc->slotCount = s.nextSlot;
            // Both tables stay with the procedure so that a text compiled later, while it runs,
            // can find its variables through enterOuter.
            s.proc->localSlots = s.locals;
            s.proc->implicitSlots = implicit;
        }
    }

    // ---- procedures ----
    // A Sub or Function; in a class (cls) also Property Get/Let/Set, kept in the class.
    void parseProcedure(ClassDef* cls = nullptr, bool isPublic = true, bool isDefault = false) {
        // Reads from Sub, Function or Property up to the matching End line. The steps depend on
        // each other: the name is entered first, then parameters and result get their slots, then
        // the body is read, and only then are its names resolved.
        const Token& start = cur();
        enum { Sub, Function, Get, Let, Set } what = isWord(u"function") ? Function : Sub;
        if (cls && isWord(u"property")) {
            next();
            if (isWord(u"get")) what = Get;
            else if (isWord(u"let")) what = Let;
            else if (isWord(u"set")) what = Set;
            else fail(kErrSyntax, cur());
        }
        const bool isFunction = what == Function || what == Get;
        const bool isProperty = what == Get || what == Let || what == Set;
        // Default makes sense only where a value comes back, so it is accepted for a Function or a
        // Property Get.
        if (isDefault && !isFunction) fail(kErrSyntax, start);
        next();
        const Token& nameTok = cur();
        const QString name = identifier();
        const QString key = name.toLower();
        ClassDef::Member* member = nullptr;
        if (cls) {
            // Get, Let and Set of one property share a single member entry. The first of them to
            // be read creates it and sets the spelling and the visibility.
            auto it = cls->index.find(key);
            if (it == cls->index.end()) {
                it = cls->index.insert(key, int(cls->members.size()));
                ClassDef::Member m;
                m.name = name;
                m.isPublic = isPublic;
                cls->members.push_back(std::move(m));
            }
            // The pointer is used again after the body has been read. It stays valid because no
            // member is added to the class in the meantime.
            member = &cls->members[std::size_t(it.value())];
            Procedure* taken = what == Get ? member->get : what == Let ? member->let : what == Set ? member->set : nullptr;
            // A field or method name can be used once. A property may have one Get, one Let and
            // one Set, but a method cannot join a name that already has any of these.
            if (member->field >= 0 || member->method || taken ||
                (!isProperty && (member->get || member->let || member->set)))
                fail(kErrNameRedefined, nameTok);
            if (isDefault) {
                if (cls->defaultMember >= 0 && cls->defaultMember != it.value()) fail(kErrNameRedefined, nameTok);
                cls->defaultMember = it.value();
            }
        } else {
            if (m_procNames.contains(key) || m_globalsSeen.contains(key)) fail(kErrNameRedefined, nameTok);
            m_procNames.insert(key);
        }
        auto proc = std::make_unique<Procedure>();
        proc->inClass = cls != nullptr;
        // One flag is enough because procedures do not nest; parseExit reads it to accept Exit
        // Property and to refuse Exit Function in a Property Get.
        m_inProperty = isProperty;
        proc->name = name;
        proc->isFunction = isFunction;
        proc->line = start.line;
        Scope scope;
        scope.global = false;
        scope.proc = proc.get();
        Scope* outer = m_scope;
        m_scope = &scope;
        QStringList params;
        if (isOp(u"(")) {
            next();
            if (!isOp(u")")) {
                for (;;) {
                    // Without a keyword a parameter is passed by reference.
                    bool byRef = true;
                    if (isWord(u"byval")) { byRef = false; next(); }
                    else if (isWord(u"byref")) next();
                    const Token& pt = cur();
                    const QString pname = identifier();
                    // The empty parentheses of an array parameter are accepted and have no effect
                    // on it.
                    if (isOp(u"(")) { next(); expectOp(u")", kErrExpectedRParen); }
                    // The scope is new, so the parameters get slots 0, 1, 2 and so on in the order
                    // they are written.
                    declareLocal(pname.toLower(), pt, false);
                    proc->byRef.push_back(byRef);
                    if (!isOp(u",")) break;
                    next();
                }
            }
            expectOp(u")", kErrExpectedRParen);
        }
        // the result variable comes right after the parameters
        proc->resultSlot = scope.nextSlot++;
        // Makes the procedure's name a local, so that assigning to it sets the result. A parameter
        // of the same name keeps its own slot and hides the result. A Sub reserves the slot as
        // well, which keeps the frame layout the same for both.
        if (!scope.locals.contains(key)) scope.locals.insert(key, proc->resultSlot);
        // The value being assigned arrives as a parameter, so Let and Set need at least one.
        if ((what == Let || what == Set) && proc->byRef.empty()) fail(kErrSyntax, cur());
        endOfStatement();
        // Inner blocks consume their own End, so the first End seen here belongs to the procedure.
        proc->body = parseBlockUntil([&] { return isWord(u"end"); }, kErrExpectedEnd);
        next();   // End
        if (isProperty) expectWord(u"property", kErrSyntax);
        else if (isFunction) expectWord(u"function", kErrExpectedFunction);
        else expectWord(u"sub", kErrExpectedSub);
        endOfStatement();
        // Has to run before the class names are picked out below, because that choice depends on
        // the kind it sets.
        closeScope(scope);
        m_scope = outer;
        m_inProperty = false;
        if (!cls) {
            m_unit->procedures.push_back(std::move(proc));
            return;
        }
        // names that are no local of the method: the class's members and Me, once the class is read
        for (NameExpr* n : scope.names)
            if (n->kind != NameExpr::Local) m_classNames.push_back(n);
        // The members hold plain pointers; the class owns the procedure through the list at the
        // end of this method.
        Procedure* p = proc.get();
        (what == Get ? member->get : what == Let ? member->let : what == Set ? member->set : member->method) = p;
        // The two names are found by spelling alone, in any case. A property of that name does not
        // count.
        if (!isProperty && key == u"class_initialize") cls->initialize = p;
        if (!isProperty && key == u"class_terminate") cls->terminate = p;
        cls->procedures.push_back(std::move(proc));
    }

    // Const in a class body: a literal (a sign allowed) each object holds and its code cannot change.
    void parseClassConst(ClassDef& cls, bool isPublic) {
        for (;;) {
            const Token& nt = cur();
            const QString name = identifier();
            expectOp(u"=", kErrExpectedEqual);
            const Token& vt = cur();
            // Read as a full expression and judged by its shape afterwards. That way 1 + 1 is
            // reported as a missing literal at the start of the value, not as stray text behind
            // the 1.
            ExprPtr value = parseExpr();
            const Expr* e = value.get();
            // Looks through one minus sign. A plus sign leaves no node behind, so +5 is already a
            // bare literal here, while "- -5" and "Not 5" are refused.
            if (const auto* u = dynamic_cast<const UnaryExpr*>(e); u && !u->isNot) e = u->operand.get();
            if (!dynamic_cast<const Literal*>(e)) fail(kErrExpectedLiteral, vt);
            const QString key = name.toLower();
            if (cls.index.contains(key)) fail(kErrNameRedefined, nt);
            ClassDef::Member m;
            m.name = name;
            m.isPublic = isPublic;
            m.isConst = true;
            // A constant takes a field number just as a variable does; the value is kept next to
            // that number so that the field can be filled in for an object.
            m.field = cls.fieldCount++;
            cls.constants.emplace_back(m.field, std::move(value));
            cls.index.insert(key, int(cls.members.size()));
            cls.members.push_back(std::move(m));
            if (!isOp(u",")) break;
            next();
        }
    }

    // Class name … End Class: variables, methods and properties.
    void parseClass() {
        // Reads a class up to End Class. Members are entered as they come, and the names used in
        // its methods are resolved only at the end, so a method may use a field or method declared
        // further down.
        next();
        const Token& nameTok = cur();
        const QString name = identifier();
        const QString key = name.toLower();
        if (m_procNames.contains(key) || m_globalsSeen.contains(key)) fail(kErrNameRedefined, nameTok);
        // Classes share this set with procedures, so a class and a Sub cannot have the same name.
        m_procNames.insert(key);
        endOfStatement();
        auto cls = std::make_shared<ClassDef>();
        cls->name = name;
        m_classNames.clear();
        for (;;) {
            skipTerminators();
            if (at(Tok::End)) fail(kErrExpectedEnd, cur());
            if (isWord(u"end") && peekWord(1, u"class")) {
                next();
                next();
                endOfStatement();
                break;
            }
            // Members are public unless Private is written. declared records that a modifier was
            // read, which then takes the place of Dim.
            bool isPublic = true, isDefault = false, declared = false;
            if (isWord(u"public")) {
                next();
                declared = true;
                if (isWord(u"default")) {
                    next();
                    isDefault = true;
                }
            } else if (isWord(u"private")) {
                next();
                declared = true;
                isPublic = false;
            }
            if (isWord(u"sub") || isWord(u"function") || isWord(u"property")) {
                parseProcedure(cls.get(), isPublic, isDefault);
                continue;
            }
            if (isDefault) fail(kErrSyntax, cur());
            if (isWord(u"const")) {
                next();
                parseClassConst(*cls, isPublic);
                endOfStatement();
                continue;
            }
            if (isWord(u"dim")) {
                if (declared) fail(kErrSyntax, cur());
                next();
            } else if (!declared) {
                // Without Public, Private or Dim nothing but a method, a property or a Const may
                // stand in a class body.
                fail(kErrExpectedStatement, cur());
            }
            for (;;) {
                const Token& ft = cur();
                const QString field = identifier();
                ClassDef::Member m;
                m.name = field;
                m.isPublic = isPublic;
                m.field = cls->fieldCount;
                if (isOp(u"(")) {
                    next();
                    // "Dim a()" leaves the bounds empty. Otherwise each entry is an element count,
                    // one more than the written upper bound: a(4, 2) stores 5 and 3, which is 15
                    // elements in all.
                    m.isArray = true;
                    std::uint64_t total = 1;
                    while (!isOp(u")")) {
                        // The size has to be a whole number written out, since nothing is
                        // evaluated while the class is read. A minus sign is a separate token and
                        // is refused here as well.
                        if (!at(Tok::Number) || (cur().value.vt() != VT_I2 && cur().value.vt() != VT_I4))
                            fail(kErrExpectedInteger, cur());
                        const std::int32_t ub = cur().value.vt() == VT_I2 ? cur().value.i2() : cur().value.i4();
                        // A negative bound can still come from a hexadecimal literal: &HFFFF is
                        // read as -1.
                        if (ub < 0 || m.bounds.size() >= 60) fail(kErrSyntax, cur());
                        m.bounds.push_back(std::uint32_t(ub) + 1);
                        total *= std::uint64_t(ub) + 1;
                        // At most 4194304 elements, checked after each dimension. The product
                        // before the check is at most that limit times 2^31, so it cannot overflow
                        // 64 bits.
                        if (total > (4u << 20)) fail(kErrSyntax, cur());
                        next();
                        if (!isOp(u",")) break;
                        next();
                    }
                    expectOp(u")", kErrExpectedRParen);
                }
                const QString fkey = field.toLower();
                if (cls->index.contains(fkey)) fail(kErrNameRedefined, ft);
                cls->index.insert(fkey, int(cls->members.size()));
                cls->members.push_back(std::move(m));
                ++cls->fieldCount;
                if (!isOp(u",")) break;
                next();
            }
            endOfStatement();
        }
        // The list leaves out names that are locals of their method, so a local variable hides a
        // member of the same name.
        for (NameExpr* n : m_classNames) {
            if (n->key == u"me") {
                n->kind = NameExpr::Self;
                n->readOnly = true;
                continue;
            }
            const auto it = cls->index.constFind(n->key);
            // Neither a local nor a member: the name keeps what closeScope gave it and can still
            // mean something outside the class.
            if (it == cls->index.constEnd()) continue;
            const ClassDef::Member& m = cls->members[std::size_t(it.value())];
            n->kind = m.field >= 0 ? NameExpr::Field : NameExpr::Method;
            // The slot means two things: the field number for a variable or constant, the index in
            // the member list for a method or property.
            n->slot = m.field >= 0 ? m.field : it.value();
            n->readOnly = m.isConst;
        }
        m_classNames.clear();
        cls->typeInfo.name = name;
        for (std::size_t i = 0; i < cls->members.size(); ++i) {
            const ClassDef::Member& m = cls->members[i];
            if (!m.method) continue;
            FuncDesc f;
            // Numbered from 1 by position in the member list, because 0 is DISPID_VALUE, the
            // default member, in Automation. Fields and properties are skipped but use up their
            // number.
            f.memid = DISPID(i + 1);
            f.name = m.name;
            f.invkind = INVOKE_FUNC;
            // Parameters are described as variants without a name, marked as a reference where the
            // method takes them by reference.
            for (bool byRef : m.method->byRef)
                f.params.push_back(ParamDesc{QString(), VARTYPE(byRef ? (VT_BYREF | VT_VARIANT) : VT_VARIANT)});
            cls->typeInfo.funcs.push_back(std::move(f));
        }
        m_unit->classes.push_back(std::move(cls));
    }

    // ---- blocks and statements ----
    template <class Stop>
    Block parseBlockUntil(Stop stop, std::int32_t missing) {
        // Reads statements until stop() recognises the closing word, which is left for the caller
        // to consume. If the text ends first, the error is the one passed in as missing. The stop
        // test comes before the statement, so an empty block is fine.
        Nest nest(*this);
        Block block;
        for (;;) {
            skipTerminators();
            if (at(Tok::End)) fail(missing, cur());
            if (stop()) break;
            if ((isWord(u"sub") || isWord(u"function")) ||
                ((isWord(u"public") || isWord(u"private")) && (peekWord(1, u"sub") || peekWord(1, u"function"))))
                fail(kErrSyntax, cur());
            parseStatementInto(block);
            endOfStatement();
        }
        return block;
    }

    // Reads one statement without its terminator, which the caller checks. A block inside a block
    // costs two levels of nesting, one here and one in parseBlockUntil.
    void parseStatementInto(Block& block) {
        Nest nest(*this);
        const Token& t = cur();
        // A statement starts with a word, or with a point inside a With block; parseChain checks
        // that there is one.
        if (t.kind != Tok::Ident && !(t.kind == Tok::Op && t.text == u".")) fail(kErrExpectedStatement, t);
        const QString& k = t.key;
        if (t.kind == Tok::Ident) {
            if (k == u"dim") { next(); block.push_back(parseDim(t, false)); return; }
            if (k == u"redim") { next(); block.push_back(parseDim(t, true)); return; }
            if (k == u"const") { next(); block.push_back(parseConst(t)); return; }
            // The top-level forms are handled in parseUnit before this point, so inside a
            // procedure the two words have no use.
            if ((k == u"public" || k == u"private") && !m_scope->global) fail(kErrSyntax, t);
            if (k == u"erase") { next(); block.push_back(parseErase(t)); return; }
            if (k == u"if") { next(); block.push_back(parseIf(t)); return; }
            if (k == u"select") { next(); block.push_back(parseSelect(t)); return; }
            if (k == u"for") { next(); block.push_back(parseFor(t)); return; }
            if (k == u"do") { next(); block.push_back(parseDo(t)); return; }
            if (k == u"while") { next(); block.push_back(parseWhile(t)); return; }
            if (k == u"exit") { next(); block.push_back(parseExit(t)); return; }
            if (k == u"with") { next(); block.push_back(parseWith(t)); return; }
            if (k == u"on") { next(); block.push_back(parseOnError(t)); return; }
            if (k == u"randomize") {
                next();
                auto s = node<RandomizeStmt>(t);
                // The seed is optional. Else has to be tested as well, because "If a Then
                // Randomize Else …" has no terminator in front of it.
                if (!atTerminator() && !isWord(u"else")) s->seed = parseExpr();
                block.push_back(std::move(s));
                return;
            }
            if (k == u"option") fail(kErrSyntax, t);
            // The keyword is consumed first, but t still refers to it, so the statement gets the
            // position of Set, Let or Call.
            if (k == u"set") { next(); block.push_back(parseAssignOrCall(t, true, false)); return; }
            if (k == u"let") { next(); block.push_back(parseAssignOrCall(t, false, false)); return; }
            if (k == u"call") { next(); block.push_back(parseAssignOrCall(t, false, true)); return; }
            // Catches closing words without an opening, such as a stray Next or Loop. It must stay
            // behind the tests above, because most of the words they look for are reserved too.
            if (reservedWords().contains(k)) fail(kErrExpectedStatement, t);
        }
        block.push_back(parseAssignOrCall(t, false, false));
    }

    // Also serves ReDim and the top-level Public and Private. The keyword is already consumed, and
    // t gives the position of the statement.
    StmtPtr parseDim(const Token& t, bool redim) {
        auto s = node<DimStmt>(t);
        s->redim = redim;
        if (redim && isWord(u"preserve")) {
            s->preserve = true;
            next();
        }
        for (;;) {
            const Token& nt = cur();
            const QString name = identifier();
            DimItem item;
            if (isOp(u"(")) {
                next();
                // Keeps "Dim a()", an array without a size yet, apart from "Dim a", since both
                // have no bounds.
                item.hasParens = true;
                if (!isOp(u")")) {
                    for (;;) {
                        item.bounds.push_back(parseExpr());
                        if (!isOp(u",")) break;
                        next();
                    }
                }
                expectOp(u")", kErrExpectedRParen);
                if (item.bounds.size() > 60) fail(kErrSyntax, nt);
            }
            // ReDim needs at least one bound, so neither "ReDim a" nor "ReDim a()" is accepted.
            if (redim && item.bounds.empty()) fail(kErrExpectedLParen, cur());
            const QString key = name.toLower();
            // Dim refuses a name that exists already. ReDim may repeat one, since resizing is its
            // purpose, and declares only a name it does not find.
            if (!redim) declare(name, nt, false);
            else if (!m_scope->global && !m_scope->locals.contains(key)) declareLocal(key, nt, false);
            else if (m_scope->global && !m_globalsSeen.contains(key) && !m_procNames.contains(key)) {
                m_globalsSeen.insert(key);   // ReDim declares as Dim does
                m_globals.push_back(key);
            }
            item.name = makeName(nt, name);
            s->items.push_back(std::move(item));
            if (!isOp(u",")) break;
            next();
        }
        return s;
    }

    // Unlike a Const in a class, the value may be any expression; it becomes part of a statement
    // in the tree.
    StmtPtr parseConst(const Token& t) {
        auto s = node<ConstStmt>(t);
        for (;;) {
            const Token& nt = cur();
            const QString name = identifier();
            expectOp(u"=", kErrExpectedEqual);
            ExprPtr value = parseExpr();
            declare(name, nt, true);
            s->items.emplace_back(makeName(nt, name), std::move(value));
            if (!isOp(u",")) break;
            next();
        }
        return s;
    }

    StmtPtr parseErase(const Token& t) {
        auto s = node<EraseStmt>(t);
        for (;;) {
            const Token& nt = cur();
            s->names.push_back(makeName(nt, identifier()));
            if (!isOp(u",")) break;
            next();
        }
        return s;
    }

    // Statements of a one-line If: up to the end of the line.
    void parseLineStatements(Block& block) {
        // In "If a Then b : c Else d" this reads b and c and stops at Else. A colon at the end of
        // the line or right before Else ends the list instead of asking for one more statement.
        for (;;) {
            parseStatementInto(block);
            if (at(Tok::Colon)) {
                next();
                if (at(Tok::NewLine) || at(Tok::End) || isWord(u"else")) break;
                continue;
            }
            break;
        }
    }

    // What follows Then decides the form: a line end means a block closed by End If, anything else
    // a one-line If. A comment after Then still gives the block form, because the lexer drops it.
    StmtPtr parseIf(const Token& t) {
        auto s = node<IfStmt>(t);
        ExprPtr cond = parseExpr();
        expectWord(u"then", kErrExpectedThen);
        if (!at(Tok::NewLine) && !at(Tok::End)) {
            // one-line If
            Block body;
            if (!at(Tok::Colon)) parseLineStatements(body);
            s->branches.emplace_back(std::move(cond), std::move(body));
            if (isWord(u"else")) {
                next();
                if (!atTerminator()) parseLineStatements(s->elseBlock);
            }
            // End If is optional on one line, as in "If a Then x = 1 End If".
            if (isWord(u"end") && peekWord(1, u"if")) { next(); next(); }
            if (!at(Tok::NewLine) && !at(Tok::End)) fail(kErrExpectedEndOfStatement, cur());
            return s;
        }
        // The stop word stays unread, and the loop below looks at it to choose between another
        // branch, the Else block and the end.
        auto stopAny = [&] { return isWord(u"elseif") || isWord(u"else") || isWord(u"end"); };
        s->branches.emplace_back(std::move(cond), parseBlockUntil(stopAny, kErrExpectedEnd));
        for (;;) {
            if (isWord(u"elseif")) {
                next();
                ExprPtr c2 = parseExpr();
                expectWord(u"then", kErrExpectedThen);
                if (!atTerminator()) fail(kErrExpectedEndOfStatement, cur());
                s->branches.emplace_back(std::move(c2), parseBlockUntil(stopAny, kErrExpectedEnd));
                continue;
            }
            if (isWord(u"else")) {
                next();
                // After Else only End closes the block, so a second Else or an ElseIf is read as a
                // statement and refused.
                s->elseBlock = parseBlockUntil([&] { return isWord(u"end"); }, kErrExpectedEnd);
            }
            break;
        }
        next();   // End
        expectWord(u"if", kErrExpectedIf);
        return s;
    }

    StmtPtr parseSelect(const Token& t) {
        expectWord(u"case", kErrExpectedCase);
        auto s = node<SelectStmt>(t);
        s->subject = parseExpr();
        s->subjectLiteral = isLiteral(s->subject.get());
        endOfStatement();
        skipTerminators();
        auto stop = [&] { return isWord(u"case") || isWord(u"end"); };
        // Nothing but Case may follow the Select line; any other statement ends the loop at once
        // and fails at the check for End.
        while (isWord(u"case")) {
            next();
            if (isWord(u"else")) {
                next();
                s->hasElse = true;
                s->elseBlock = parseBlockUntil([&] { return isWord(u"end"); }, kErrExpectedEnd);
                // Case Else has to be the last one, since after it only End Select is accepted.
                break;
            }
            SelectStmt::Case c;
            // "Case 1, 3 To 5, Is > 10" gives three items: a plain value, a range with a = 3 and b
            // = 5, and a comparison with Gt against 10. They share one body.
            for (;;) {
                CaseItem item;
                if (isWord(u"is")) {
                    next();
                    item.kind = CaseItem::Compare;
                    item.op = comparison(cur());
                    next();
                    item.a = parseExpr();
                } else {
                    item.a = parseExpr();
                    if (isWord(u"to")) {
                        next();
                        item.kind = CaseItem::Range;
                        item.b = parseExpr();
                    }
                }
                item.aLiteral = isLiteral(item.a.get());
                item.bLiteral = item.b && isLiteral(item.b.get());
                c.items.push_back(std::move(item));
                if (!isOp(u",")) break;
                next();
            }
            c.body = parseBlockUntil(stop, kErrExpectedEnd);
            s->cases.push_back(std::move(c));
        }
        skipTerminators();
        expectWord(u"end", kErrExpectedEnd);
        expectWord(u"select", kErrExpectedSelect);
        return s;
    }

    // Accepts the six comparison operators only. fail() does not return, so no value is needed at
    // the end.
    BinaryOp comparison(const Token& t) {
        if (t.kind == Tok::Op) {
            if (t.text == u"=") return BinaryOp::Eq;
            if (t.text == u"<>") return BinaryOp::Ne;
            if (t.text == u"<") return BinaryOp::Lt;
            if (t.text == u">") return BinaryOp::Gt;
            if (t.text == u"<=") return BinaryOp::Le;
            if (t.text == u">=") return BinaryOp::Ge;
        }
        fail(kErrSyntax, t);
    }

    // The name after Next is optional and is not compared with the counter of the loop.
    void skipNextName() {
        if (at(Tok::Ident) && !reservedWords().contains(cur().key)) next();
    }

    StmtPtr parseFor(const Token& t) {
        if (isWord(u"each")) {
            next();
            auto s = node<ForEachStmt>(t);
            const Token& nt = cur();
            s->var = makeName(nt, identifier());
            expectWord(u"in", kErrSyntax);
            s->collection = parseExpr();
            endOfStatement();
            // Raised only while the body is read, so Exit For is accepted there and refused after
            // Next, unless another For is still open.
            ++m_scope->forDepth;
            s->body = parseBlockUntil([&] { return isWord(u"next"); }, kErrExpectedNext);
            --m_scope->forDepth;
            next();
            skipNextName();
            return s;
        }
        auto s = node<ForStmt>(t);
        const Token& nt = cur();
        s->counter = makeName(nt, identifier());
        expectOp(u"=", kErrExpectedEqual);
        s->from = parseExpr();
        expectWord(u"to", kErrExpectedTo);
        s->to = parseExpr();
        if (isWord(u"step")) {
            next();
            // Without Step the pointer stays null, and the node itself shows that none was
            // written.
            s->step = parseExpr();
        }
        endOfStatement();
        ++m_scope->forDepth;
        s->body = parseBlockUntil([&] { return isWord(u"next"); }, kErrExpectedNext);
        --m_scope->forDepth;
        next();
        skipNextName();
        return s;
    }

    // The condition may stand after Do or after Loop, or be left out, but not both: "Do While a …
    // Loop Until b" is refused at the second one.
    StmtPtr parseDo(const Token& t) {
        auto s = node<DoStmt>(t);
        if (isWord(u"while") || isWord(u"until")) {
            s->preTest = isWord(u"while") ? DoStmt::While : DoStmt::Until;
            next();
            s->preCond = parseExpr();
        }
        if (!atTerminator()) fail(kErrExpectedWhileUntil, cur());
        ++m_scope->doDepth;
        s->body = parseBlockUntil([&] { return isWord(u"loop"); }, kErrExpectedLoop);
        --m_scope->doDepth;
        next();
        if (isWord(u"while") || isWord(u"until")) {
            if (s->preTest != DoStmt::None) fail(kErrExpectedEndOfStatement, cur());
            s->postTest = isWord(u"while") ? DoStmt::While : DoStmt::Until;
            next();
            s->postCond = parseExpr();
        }
        return s;
    }

    // Built as a Do loop that tests first, so the tree needs no node of its own for it. doDepth is
    // not raised: a While alone does not make Exit Do valid.
    StmtPtr parseWhile(const Token& t) {
        auto s = node<DoStmt>(t);
        s->preTest = DoStmt::While;
        s->preCond = parseExpr();
        endOfStatement();
        s->body = parseBlockUntil([&] { return isWord(u"wend"); }, kErrExpectedWend);
        next();
        return s;
    }

    // Checks that the construct to be left really surrounds the statement, so a misplaced Exit is
    // a compile error.
    StmtPtr parseExit(const Token& t) {
        auto s = node<ExitStmt>(t);
        if (isWord(u"do")) {
            if (m_scope->doDepth == 0) fail(kErrInvalidExit, t);
            s->flow = Flow::ExitDo;
        } else if (isWord(u"for")) {
            if (m_scope->forDepth == 0) fail(kErrInvalidExit, t);
            s->flow = Flow::ExitFor;
        } else if (isWord(u"sub")) {
            if (!m_scope->proc || m_scope->proc->isFunction) fail(kErrInvalidExit, t);
        } else if (isWord(u"property")) {
            if (!m_scope->proc || !m_inProperty) fail(kErrInvalidExit, t);
        } else if (isWord(u"function")) {
            if (!m_scope->proc || !m_scope->proc->isFunction || m_inProperty) fail(kErrInvalidExit, t);
        } else {
            fail(kErrSyntax, cur());
        }
        next();
        return s;
    }

    StmtPtr parseWith(const Token& t) {
        auto s = node<WithStmt>(t);
        s->object = parseExpr();
        endOfStatement();
        // Reserved after the object is parsed, so a leading point in the object of an inner With
        // still refers to the outer block. The slot holds the object for the whole body and is not
        // used again by another With.
        s->slot = hiddenSlot();
        m_scope->withSlots.push_back(s->slot);
        s->body = parseBlockUntil([&] { return isWord(u"end"); }, kErrExpectedEnd);
        m_scope->withSlots.pop_back();
        next();
        expectWord(u"with", kErrSyntax);
        return s;
    }

    StmtPtr parseOnError(const Token& t) {
        expectWord(u"error", kErrSyntax);
        auto s = node<OnErrorStmt>(t);
        if (isWord(u"resume")) {
            next();
            expectWord(u"next", kErrSyntax);
            s->resume = true;
        } else if (isWord(u"goto")) {
            next();
            // GoTo takes nothing but the integer 0. The type is tested first because a Number
            // token can also hold a double or a date.
            if (!at(Tok::Number) || cur().value.vt() != VT_I2 || cur().value.i2() != 0) fail(kErrSyntax, cur());
            next();
        } else {
            fail(kErrSyntax, cur());
        }
        return s;
    }

    // A statement that starts with a name: an assignment or a call.
    StmtPtr parseAssignOrCall(const Token& t, bool isSet, bool isCall) {
        // The chain is read as if its parentheses were a call, and what follows shows whether that
        // was right. These marks allow going back to the start and reading it again.
        const std::size_t start = m_pos;
        const std::size_t namesMark = m_scope->names.size(), allNamesMark = m_allNames.size();
        std::size_t lastParen = SIZE_MAX;
        ExprPtr target = parseChain(SIZE_MAX, &lastParen);
        // Only the first = assigns: in "a = b = c" the value is the comparison of b with c.
        if (!isCall && isOp(u"=")) {
            if (!dynamic_cast<NameExpr*>(target.get()) && !dynamic_cast<CallExpr*>(target.get()) &&
                !dynamic_cast<MemberExpr*>(target.get()))
                fail(kErrIllegalAssign, t);
            next();
            auto s = node<AssignStmt>(t);
            s->target = std::move(target);
            s->value = parseExpr();
            s->isSet = isSet;
            return s;
        }
        if (isSet) fail(kErrExpectedEqual, cur());
        if (!atTerminator() && !isWord(u"else") && !isCall) {
            // arguments without parentheses; "name (x) + 1, y" re-read from the parenthesis
            if (lastParen != SIZE_MAX) {
                // the names of the first reading go with its nodes
                m_scope->names.resize(namesMark);
                // Both lists are cut back before the nodes are destroyed; otherwise closeScope and
                // parseUnit would later write through pointers to freed nodes.
                m_allNames.resize(allNamesMark);
                target.reset();
                m_pos = start;
                // In "f (x) + 1, y" the first reading takes f(x) as a call and then meets the
                // plus. The second stops before the parenthesis, so that (x) + 1 becomes the first
                // argument and y the second.
                target = parseChain(lastParen, nullptr);
            }
            ArgList args;
            for (;;) {
                // An argument left out is kept as a null entry so that the later ones keep their
                // place: "f 1, , 3" gives three items, the second of them null.
                if (isOp(u",")) {
                    args.items.emplace_back();
                    next();
                    continue;
                }
                args.items.push_back(parseExpr());
                if (!isOp(u",")) break;
                next();
                if (atTerminator()) args.items.emplace_back();
            }
            target = attachArgs(std::move(target), std::move(args), t);
        } else if (auto* call = dynamic_cast<CallExpr*>(target.get()); call && call->args.items.size() == 1 &&
                   lastParen != SIZE_MAX && tok(lastParen).spaceBefore && !isCall) {
            // "name (x)": x is passed by value
            wrapByValue(call->args.items[0]);
        } else if (auto* mem = dynamic_cast<MemberExpr*>(target.get()); mem && mem->args.items.size() == 1 &&
                   lastParen != SIZE_MAX && tok(lastParen).spaceBefore && !isCall) {
            wrapByValue(mem->args.items[0]);
        }
        if (!dynamic_cast<NameExpr*>(target.get()) && !dynamic_cast<CallExpr*>(target.get()) &&
            !dynamic_cast<MemberExpr*>(target.get()) && !dynamic_cast<IndexExpr*>(target.get()))
            fail(kErrExpectedStatement, t);
        auto s = node<ExprStmt>(t);
        s->expr = std::move(target);
        return s;
    }

    void wrapByValue(ExprPtr& arg) {
        // The ParenExpr marks the argument as a value rather than a variable. Arguments that were
        // re-read, as in "f (x), y", already have one from parsePrimary, and one already there is
        // not doubled.
        if (!arg || dynamic_cast<ParenExpr*>(arg.get())) return;
        auto p = std::make_unique<ParenExpr>();
        p->line = arg->line;
        p->column = arg->column;
        p->height = arg->height + 1;
        p->inner = std::move(arg);
        arg = std::move(p);
    }

    // The shape depends on what the parentheses follow. A bare name becomes a call, a member
    // without arguments takes them into its own node, and everything else is indexed: a(1)(2) is a
    // CallExpr inside an IndexExpr.
    ExprPtr attachArgs(ExprPtr target, ArgList args, const Token& t) {
        if (auto* name = dynamic_cast<NameExpr*>(target.get())) {
            auto c = node<CallExpr>(t);
            // Ownership passes from the general pointer to the typed one in the call node:
            // release() gives the node up without destroying it, and reset() takes it over.
            target.release();
            c->target.reset(name);
            c->args = std::move(args);
            setHeight(*c, c->args, c->target.get(), t);
            return c;
        }
        // Empty parentheses count as arguments already given, so in "o.m()(1)" the (1) indexes the
        // result of the call.
        if (auto* mem = dynamic_cast<MemberExpr*>(target.get()); mem && mem->args.items.empty() && !mem->args.parens) {
            mem->args = std::move(args);
            setHeight(*mem, mem->args, mem->object.get(), t);
            return target;
        }
        auto ix = node<IndexExpr>(t);
        ix->target = std::move(target);
        ix->args = std::move(args);
        setHeight(*ix, ix->args, ix->target.get(), t);
        return ix;
    }

    // Omitted arguments become null entries: f() has no items, f(,2) has null and 2, f(1,) has 1
    // and null, and f(,) has two nulls. A comma right before the closing parenthesis therefore
    // adds one more entry.
    ArgList parseArgs() {
        // at "("
        Nest nest(*this);
        ArgList args;
        args.parens = true;
        next();
        if (isOp(u")")) {
            next();
            return args;
        }
        for (;;) {
            if (isOp(u",")) {
                args.items.emplace_back();
                next();
                if (isOp(u")")) { args.items.emplace_back(); break; }
                continue;
            }
            args.items.push_back(parseExpr());
            if (!isOp(u",")) break;
            next();
            if (isOp(u")")) { args.items.emplace_back(); break; }
        }
        expectOp(u")", kErrExpectedRParen);
        return args;
    }

    // name or .member, then (args) and .member links.
    ExprPtr parseChain(std::size_t stopAt, std::size_t* lastParen) {
        // stopAt is the token position of a parenthesis that must not be taken as arguments, or
        // SIZE_MAX for none. lastParen, if given, receives the position of the last argument list
        // in the chain.
        const Token& t = cur();
        ExprPtr e;
        if (isOp(u".")) {
            if (m_scope->withSlots.empty()) fail(kErrSyntax, t);
            next();
            auto m = node<MemberExpr>(t);
            // Tied to the innermost With at parse time, so nothing has to be searched for when the
            // statement runs.
            m->withSlot = m_scope->withSlots.back();
            m->member = memberName();
            e = std::move(m);
        } else {
            const QString name = identifier();
            e = makeName(t, name);
        }
        for (;;) {
            if (isOp(u"(") && m_pos != stopAt) {
                if (lastParen) *lastParen = m_pos;
                const Token& pt = cur();
                ArgList args = parseArgs();
                e = attachArgs(std::move(e), std::move(args), pt);
                continue;
            }
            // A blank before the point ends the chain: in a With block, "f .x" calls f with the
            // member x as its argument, while "f.x" is a member of f.
            if (isOp(u".") && !cur().spaceBefore) {
                const Token& dt = cur();
                next();
                auto m = node<MemberExpr>(dt);
                m->member = memberName();
                m->object = std::move(e);
                setHeight(*m, {m->object.get()}, dt);
                e = std::move(m);
                // A list further left, as in "a(1).b", belongs to the inner object and can no
                // longer be the start of the statement's arguments.
                if (lastParen) *lastParen = SIZE_MAX;
                continue;
            }
            break;
        }
        return e;
    }

    QString memberName() {
        // after a point any word is a member name, keywords included
        if (!at(Tok::Ident)) fail(kErrExpectedIdentifier, cur());
        QString s = cur().text;
        next();
        return s;
    }

    // ---- expressions ----
    struct OpInfo {
        // A higher number binds tighter. 13 is not used by any operator in the table: it is the
        // level that the unary signs ask for, between the power and the multiplication.
        int prec;
        BinaryOp op;
        // Is compares object references and gets a node of its own, so the Eq next to it is only a
        // filler.
        bool isIs;
    };
    // Only looks at the current token and does not consume it. An empty result ends the expression
    // and leaves the token to whoever reads on.
    std::optional<OpInfo> binaryOperator() const {
        const Token& t = cur();
        if (t.kind == Tok::Op) {
            const QString& s = t.text;
            if (s == u"^") return OpInfo{14, BinaryOp::Pow, false};
            if (s == u"*") return OpInfo{12, BinaryOp::Mul, false};
            if (s == u"/") return OpInfo{12, BinaryOp::Div, false};
            if (s == u"\\") return OpInfo{11, BinaryOp::IntDiv, false};
            if (s == u"+") return OpInfo{9, BinaryOp::Add, false};
            if (s == u"-") return OpInfo{9, BinaryOp::Sub, false};
            if (s == u"&") return OpInfo{8, BinaryOp::Concat, false};
            if (s == u"=") return OpInfo{7, BinaryOp::Eq, false};
            if (s == u"<>") return OpInfo{7, BinaryOp::Ne, false};
            if (s == u"<") return OpInfo{7, BinaryOp::Lt, false};
            if (s == u">") return OpInfo{7, BinaryOp::Gt, false};
            if (s == u"<=") return OpInfo{7, BinaryOp::Le, false};
            if (s == u">=") return OpInfo{7, BinaryOp::Ge, false};
            return std::nullopt;
        }
        if (t.kind == Tok::Ident) {
            const QString& k = t.key;
            if (k == u"mod") return OpInfo{10, BinaryOp::Mod, false};
            if (k == u"is") return OpInfo{7, BinaryOp::Eq, true};
            if (k == u"and") return OpInfo{5, BinaryOp::And, false};
            if (k == u"or") return OpInfo{4, BinaryOp::Or, false};
            if (k == u"xor") return OpInfo{3, BinaryOp::Xor, false};
            if (k == u"eqv") return OpInfo{2, BinaryOp::Eqv, false};
            if (k == u"imp") return OpInfo{1, BinaryOp::Imp, false};
        }
        return std::nullopt;
    }

public:
    // Reads an operand, then takes operators as long as they bind at least as tightly as minPrec.
    // The right side asks for one level more, so equal operators group to the left: 10 - 4 - 3 is
    // (10 - 4) - 3. In 1 + 2 * 3 the right side of the plus is read with minimum 10 and so takes 2
    // * 3 whole.
    ExprPtr parseExpr(int minPrec = 0) {
        Nest nest(*this);
        ExprPtr left = parseUnary();
        for (;;) {
            std::optional<OpInfo> op = binaryOperator();
            if (!op || op->prec < minPrec) break;
            const Token& t = cur();
            next();
            ExprPtr right = parseExpr(op->prec + 1);
            if (op->isIs) {
                auto n = node<IsExpr>(t);
                // Must come before the moves below, which leave left and right empty. The same
                // holds for the two literal flags in the other branch.
                setHeight(*n, {left.get(), right.get()}, t);
                n->left = std::move(left);
                n->right = std::move(right);
                left = std::move(n);
            } else {
                auto n = node<BinaryExpr>(t);
                setHeight(*n, {left.get(), right.get()}, t);
                n->op = op->op;
                n->leftLiteral = isLiteral(left.get());
                n->rightLiteral = isLiteral(right.get());
                n->left = std::move(left);
                n->right = std::move(right);
                left = std::move(n);
            }
        }
        return left;
    }

private:
    ExprPtr parseUnary() {
        const Token& t = cur();
        if (isWord(u"not")) {
            next();
            Nest nest(*this);
            auto n = node<UnaryExpr>(t);
            n->isNot = true;
            // Level 7 takes in comparisons but not And: "Not a = b And c" is read as (Not (a = b))
            // And c.
            n->operand = parseExpr(7);
            setHeight(*n, {n->operand.get()}, t);
            return n;
        }
        if (isOp(u"-") || isOp(u"+")) {
            const bool neg = isOp(u"-");
            next();
            Nest nest(*this);
            // Only the power binds tighter than a sign: -2 ^ 2 is -(2 ^ 2), while -a * b is (-a) *
            // b.
            ExprPtr operand = parseExpr(13);
            // A plus sign leaves no trace in the tree; the operand is returned as it is.
            if (!neg) return operand;
            auto n = node<UnaryExpr>(t);
            n->operand = std::move(operand);
            setHeight(*n, {n->operand.get()}, t);
            return n;
        }
        return parsePrimary();
    }

    // Reads a literal, a parenthesised expression, New with a class name, or a chain that starts
    // with a name or a point. Any other token here means that an operand is missing.
    ExprPtr parsePrimary() {
        const Token& t = cur();
        switch (t.kind) {
        case Tok::Number:
        case Tok::String: {
            auto n = std::make_unique<Literal>(t.value);
            n->line = t.line;
            n->column = t.column;
            next();
            return n;
        }
        case Tok::Op:
            if (t.text == u"(") {
                next();
                // The parentheses stay in the tree as a node of their own, so that an argument
                // written (x) can be told from x.
                auto p = node<ParenExpr>(t);
                p->inner = parseExpr();
                expectOp(u")", kErrExpectedRParen);
                setHeight(*p, {p->inner.get()}, t);
                // (x).member or (x)(i)
                return p;
            }
            if (t.text == u".") return parseChain(SIZE_MAX, nullptr);
            fail(kErrExpectedExpression, t);
        case Tok::Ident: {
            const QString& k = t.key;
            auto lit = [&](Variant v) {
                auto n = std::make_unique<Literal>(std::move(v));
                n->line = t.line;
                n->column = t.column;
                next();
                return n;
            };
            if (k == u"true") return lit(Variant(true));
            if (k == u"false") return lit(Variant(false));
            if (k == u"empty") return lit(Variant());
            if (k == u"null") return lit(Variant::null());
            // Nothing is an object value holding a null pointer, which keeps it apart from Empty
            // and Null.
            if (k == u"nothing") return lit(Variant(static_cast<IDispatch*>(nullptr)));
            if (k == u"new") {
                next();
                auto n = node<NewExpr>(t);
                // Only the name is kept; whether such a class exists is not checked while parsing.
                n->name = identifier();
                n->key = n->name.toLower();
                return n;
            }
            if (reservedWords().contains(k)) fail(kErrExpectedExpression, t);
            return parseChain(SIZE_MAX, nullptr);
        }
        default:
            fail(kErrExpectedExpression, t);
        }
    }

    std::vector<Token> m_toks;
    std::size_t m_pos = 0;
    int m_nesting = 0;
    std::unique_ptr<Unit> m_unit;
    // Points at the scope being filled, which lives on the stack of the method reading that body;
    // parseProcedure puts the former one back when it is done.
    Scope* m_scope = nullptr;
    // Plain pointers into the tree, from every scope, kept so that Option Explicit can reach all
    // names at the end.
    std::vector<NameExpr*> m_allNames;
    // Lower-case names declared at the top level of this text, variables and constants alike; used
    // to refuse a second declaration.
    QSet<QString> m_globalsSeen;
    // Lower-case names of the procedures outside classes and of the classes themselves.
    QSet<QString> m_procNames;
    QStringList m_globals;
    QStringList m_constantsDeclared;
    std::vector<NameExpr*> m_classNames;   // names in the methods of the class being read
    bool m_inProperty = false;
};

QString sourceLine(const QString& code, int line) {
    int l = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < code.size() && l < line; ++i) {
        if (code[i] == u'\n' || (code[i] == u'\r' && (i + 1 >= code.size() || code[i + 1] != u'\n'))) {
            ++l;
            start = i + 1;
        }
    }
    qsizetype end = start;
    while (end < code.size() && code[end] != u'\r' && code[end] != u'\n') ++end;
    return code.mid(start, end - start);
}

}  // namespace

// Entry point for a whole script. The parser knows only positions, so the text of the faulty line
// is added here, where the source is at hand.
std::unique_ptr<Unit> compileUnit(Engine&, const QString& code, QStringList* newGlobals, QStringList* newConstants,
                                  const Procedure* scope) {
    try {
        Parser p(code);
        return p.parseUnit(newGlobals, newConstants, scope);
    } catch (ScriptException& x) {
        x.error().text = sourceLine(code, x.error().line);
        // Rethrows the same exception object. It was caught by reference, so the caller sees the
        // text that was just filled in.
        throw;
    }
}

// The counterpart for a single expression. With a scope given, the names in it are resolved
// against the variables of that procedure first.
ExprPtr compileExpression(Engine&, const QString& text, Unit&, const Procedure* scope) {
    try {
        Parser p(text);
        return p.parseLoneExpression(scope);
    } catch (ScriptException& x) {
        x.error().text = sourceLine(text, x.error().line);
        throw;
    }
}

}  // namespace kuv::script
