// Attribute expressions: a small recursive-descent reader into a tree.
#include "GisExpression.h"

#include <cmath>
#include <vector>

namespace kuv::gis {

namespace {

// Compiles a condition text into a tree that answers, for one shape's field values, whether the
// condition holds, and fills field values into label patterns. GisExpression::compile runs a
// Reader over the text; each grammar level calls the next tighter one ("or", "and", "not", then a
// bracket or comparison) and hands back a Node. The Reader lives only for that call, while the
// finished tree owns its strings and can be asked repeatedly through holds. Field names are looked
// up at evaluation, so a tree is not tied to one field list. Together with the length limit, this
// depth limit bounds the recursion of reading.
constexpr int kMaxDepth = 64;
// Checked before any reading starts; a text of exactly 4096 characters is still accepted.
constexpr qsizetype kMaxLength = 4096;

// Takes the first field whose name matches without regard to case. An unknown field and a value
// list shorter than the field list both give an empty string, not an error, so a misspelt field
// compares as "".
QString valueOf(const QString& field, const QStringList& fields, const QStringList& values) {
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0) return i < values.size() ? values[i] : QString();
    return {};
}

// For a Field, text is the name to look up; for the other kinds it is the literal itself, so eval
// can return text for both. kind also decides in Node::holds whether a comparison may be numeric.
struct Operand {
    enum Kind { Field, Text, Number } kind = Text;
    QString text;
    double number = 0;
    QString eval(const QStringList& f, const QStringList& v) const { return kind == Field ? valueOf(text, f, v) : text; }
};

// Or, And and Not use kids and leave a, b and cmp untouched; Compare uses a, b and cmp and has no
// kids.
struct Node : GisExpression {
    enum Op { Or, And, Not, Compare } op = Compare;
    std::vector<std::unique_ptr<Node>> kids;
    Operand a, b;
    QString cmp;   // = <> < > <= >=

    bool holds(const QStringList& f, const QStringList& v) const override {
        switch (op) {
        case Or:
            for (const auto& k : kids)
                if (k->holds(f, v)) return true;
            return false;
        case And:
            for (const auto& k : kids)
                if (!k->holds(f, v)) return false;
            return true;
        case Not:
            // notExpr gives a Not node exactly one kid, which front relies on.
            return !kids.front()->holds(f, v);
        case Compare:
            break;
        }
        const QString x = a.eval(f, v), y = b.eval(f, v);
        bool xn = false, yn = false;
        const double dx = x.trimmed().toDouble(&xn), dy = y.trimmed().toDouble(&yn);
        int c;
        // Numbers are compared as numbers only if both sides parse and at least one was written
        // without quotes. With a field value of "10.0", [A] = 10 holds, but [A] = "10" compares
        // text and does not. Text comparison is case-sensitive, unlike the field names.
        if (xn && yn && (a.kind == Operand::Number || b.kind == Operand::Number))
            c = dx < dy ? -1 : (dx > dy ? 1 : 0);
        else
            c = x.compare(y);
        if (cmp == u"=") return c == 0;
        if (cmp == u"<>" || cmp == u"!=") return c != 0;
        if (cmp == u"<") return c < 0;
        if (cmp == u">") return c > 0;
        if (cmp == u"<=") return c <= 0;
        // Only ">=" is left here, because primary stores nothing but the operators of its own
        // table.
        return c >= 0;
    }
};

// A cursor i moves forward over the text and is never set back. A method that returns null or
// false has already recorded its reason through fail, so callers just pass the failure up.
class Reader {
public:
    explicit Reader(const QString& t) : s(t) {}

    // A complete expression must use up the whole text: [A] = 1 [B] = 2 stops after the first
    // comparison and is refused here. Positions in messages count from 1.
    std::unique_ptr<Node> all() {
        auto n = orExpr(0);
        blanks();
        if (n && i < s.size()) return fail(QStringLiteral("unexpected \"%1\" at %2").arg(s.mid(i, 10)).arg(i + 1));
        return n;
    }
    QString error;

private:
    // The first reason is kept, so a later failure on the way out cannot hide the original one.
    std::unique_ptr<Node> fail(const QString& why) {
        if (error.isEmpty()) error = why;
        return nullptr;
    }
    void blanks() {
        while (i < s.size() && s[i].isSpace()) ++i;
    }
    // Matches whole words only: "or" is found in "OR (" but not at the start of "order". On a
    // mismatch only blanks have been skipped, so the caller can try something else at the same
    // place.
    bool word(const char* w) {
        blanks();
        const QLatin1String lw(w);
        if (s.mid(i, lw.size()).compare(lw, Qt::CaseInsensitive) != 0) return false;
        const qsizetype e = i + lw.size();
        if (e < s.size() && (s[e].isLetterOrNumber() || s[e] == u'_')) return false;
        i = e;
        return true;
    }
    // Reads one or more terms joined by w. A single term is returned as it is; "x or y or z"
    // becomes one Or node with three kids, so long chains add no depth.
    std::unique_ptr<Node> list(Node::Op op, int depth, std::unique_ptr<Node> (Reader::*next)(int), const char* w) {
        auto first = (this->*next)(depth);
        if (!first) return nullptr;
        if (!word(w)) return first;
        auto n = std::make_unique<Node>();
        n->op = op;
        n->kids.push_back(std::move(first));
        do {
            auto k = (this->*next)(depth);
            if (!k) return nullptr;
            n->kids.push_back(std::move(k));
        } while (word(w));
        return n;
    }
    std::unique_ptr<Node> orExpr(int depth) {
        if (depth > kMaxDepth) return fail(QStringLiteral("nested too deeply"));
        return list(Node::Or, depth, &Reader::andExpr, "or");
    }
    std::unique_ptr<Node> andExpr(int depth) { return list(Node::And, depth, &Reader::notExpr, "and"); }
    std::unique_ptr<Node> notExpr(int depth) {
        // The operand is another notExpr, so "not" binds tighter than "and": in "not x and y" only
        // x is negated. Each "not" adds a level, as a bracket does, since both recurse.
        if (word("not")) {
            if (depth > kMaxDepth) return fail(QStringLiteral("nested too deeply"));
            auto k = notExpr(depth + 1);
            if (!k) return nullptr;
            auto n = std::make_unique<Node>();
            n->op = Node::Not;
            n->kids.push_back(std::move(k));
            return n;
        }
        return primary(depth);
    }
    std::unique_ptr<Node> primary(int depth) {
        blanks();
        // Brackets group whole conditions, not operands: ([A] = 1) is read, ([A]) = 1 is refused
        // because a comparison is missing inside.
        if (i < s.size() && s[i] == u'(') {
            ++i;
            auto n = orExpr(depth + 1);
            if (!n) return nullptr;
            blanks();
            if (i >= s.size() || s[i] != u')') return fail(QStringLiteral("a \")\" is missing"));
            ++i;
            return n;
        }
        auto n = std::make_unique<Node>();
        if (!operand(&n->a)) return nullptr;
        blanks();
        // The two-character operators must come first; otherwise "<=" would match "<" and leave
        // "=" to be read as an operand.
        static const char16_t* const ops[] = {u"<>", u"!=", u"<=", u">=", u"=", u"<", u">"};
        for (const char16_t* op : ops) {
            const QStringView v(op);
            if (s.mid(i, v.size()) == v) {
                n->cmp = v.toString();
                i += v.size();
                break;
            }
        }
        if (n->cmp.isEmpty()) return fail(QStringLiteral("a comparison is missing at %1").arg(i + 1));
        if (!operand(&n->b)) return nullptr;
        return n;
    }
    bool operand(Operand* o) {
        blanks();
        if (i >= s.size()) return fail(QStringLiteral("the expression ends early")), false;
        if (s[i] == u'[') {
            const qsizetype e = s.indexOf(u']', i + 1);
            if (e < 0) return fail(QStringLiteral("a \"]\" is missing")), false;
            o->kind = Operand::Field;
            o->text = s.mid(i + 1, e - i - 1);
            i = e + 1;
            return true;
        }
        if (s[i] == u'"') {
            QString t;
            ++i;
            for (;;) {
                if (i >= s.size()) return fail(QStringLiteral("a closing quote is missing")), false;
                if (s[i] == u'"') {
                    // A doubled quote inside a text stands for one quote, so "a""b" gives a"b; a
                    // single one ends the text.
                    if (i + 1 < s.size() && s[i + 1] == u'"') {
                        t += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t += s[i++];
            }
            o->kind = Operand::Text;
            o->text = t;
            return true;
        }
        qsizetype e = i;
        while (e < s.size() && (s[e].isDigit() || s[e] == u'.' || s[e] == u'-' || s[e] == u'+' || s[e] == u'e' || s[e] == u'E'))
            ++e;
        bool ok = false;
        const double v = s.mid(i, e - i).toDouble(&ok);
        if (e == i || !ok || !std::isfinite(v)) return fail(QStringLiteral("a value is expected at %1").arg(i + 1)), false;
        o->kind = Operand::Number;
        o->text = s.mid(i, e - i);
        o->number = v;
        i = e;
        return true;
    }

    const QString& s;
    qsizetype i = 0;
};

} // namespace

// Returns null on failure and writes the reason if error is not null. An empty text is a failure
// too, as the first operand finds nothing to read.
std::shared_ptr<const GisExpression> GisExpression::compile(const QString& text, QString* error) {
    if (text.size() > kMaxLength) {
        if (error) *error = QStringLiteral("the expression is longer than %1 characters").arg(kMaxLength);
        return nullptr;
    }
    Reader r(text);
    std::unique_ptr<Node> n = r.all();
    if (!n) {
        if (error) *error = r.error.isEmpty() ? QStringLiteral("not an expression") : r.error;
        return nullptr;
    }
    return std::shared_ptr<const GisExpression>(std::move(n));
}

QString expandFields(const QString& pattern, const QStringList& fields, const QStringList& values) {
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'[', i);
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(u']', open + 1);
        // Without a complete pair of brackets the rest is copied literally, so "A [X" stays as it
        // is.
        if (open < 0 || close < 0) {
            out += pattern.mid(i);
            break;
        }
        out += pattern.mid(i, open - i);
        // Inserted values are not scanned again, so brackets inside a value stay in the output.
        out += valueOf(pattern.mid(open + 1, close - open - 1), fields, values);
        i = close + 1;
    }
    return out;
}

} // namespace kuv::gis
