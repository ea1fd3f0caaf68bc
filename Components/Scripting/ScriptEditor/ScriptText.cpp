/*
 * Splits a program into procedures and joins them again, and converts its text to and from the
 * bytes of a script file. Splitting searches a lower-case copy with KeywordFinder objects that
 * only move forward, then cuts the pieces from the original text at the same positions. On the
 * file side, archiveString writes a marked length and UTF-16 units; decodeScriptFile tries that
 * form first and falls back to plain text encodings. The starting program is also kept here.
 */
#include "ScriptText.h"

#include <kuv/codepage.h>

#include <QStringDecoder>

namespace kuv {
namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// A copy in lower case with the same length (one character for one).
QString lowerSameLength(const QString& text) {
    // The length must not change, because positions found in this copy are used to cut the
    // original text.
    QString low = text;
    for (QChar& c : low) c = c.toLower();
    return low;
}

// Finds the keyword from a position, at the start of a word.
class KeywordFinder {
public:
    // Keeps a reference to the lower-case text, which must outlive the finder; the keyword must be
    // lower case too.
    KeywordFinder(const QString& low, QString keyword) : m_low(low), m_keyword(std::move(keyword)) {}
    // Successive calls must not pass a smaller position: a remembered match at or after from is
    // returned without a new search, and a failed search is final. That way a keyword far ahead,
    // or absent, is not searched for again at each procedure.
    int find(int from) {
        if (m_done) return -1;
        if (m_last >= from) return m_last;
        for (int i = m_low.indexOf(m_keyword, from); i >= 0; i = m_low.indexOf(m_keyword, i + 1)) {
            // Only the left side is tested, so "gosub " does not count as "sub ". On the right,
            // the opening keywords carry their own blank.
            if (i == 0 || !isWordChar(m_low[i - 1])) return m_last = i;
        }
        m_done = true;
        return -1;
    }

private:
    const QString& m_low;
    QString m_keyword;
    int m_last = -1;
    bool m_done = false;
};

// The name ends at the bracket, the line end or the end of the text, whichever comes first, so a
// procedure without brackets has a name too. It may be empty.
QString nameAfter(const QString& text, int from) {
    int end = from;
    while (end < text.size() && text[end] != u'(' && text[end] != u'\n' && text[end] != u'\r') ++end;
    return text.mid(from, end - from).trimmed();
}

QString stripLeading(const QString& text) {
    int i = 0;
    while (i < text.size() && (text[i] == u'\n' || text[i] == u'\r' || text[i] == u'\t' || text[i] == u' ')) ++i;
    return text.mid(i);
}

} // namespace

ScriptProcedureSplit splitProcedures(const QString& text) {
    ScriptProcedureSplit out;
    const QString low = lowerSameLength(text);
    KeywordFinder subs(low, QStringLiteral("sub ")), functions(low, QStringLiteral("function "));
    KeywordFinder subEnds(low, QStringLiteral("end sub")), functionEnds(low, QStringLiteral("end function"));
    int pos = 0;
    while (pos < text.size() && int(out.procedures.size()) < kMaxScriptProcedures) {
        const int s = subs.find(pos), f = functions.find(pos);
        if (s < 0 && f < 0) break;
        // The nearer keyword wins; a negative position means there is none of that kind left.
        const bool isSub = s >= 0 && (f < 0 || s < f);
        const int head = isSub ? s : f;
        // 4 and 9 are the lengths of "sub " and "function "; below, 7 and 12 are those of "end
        // sub" and "end function". For "sub A(x)\nend sub\n" the name starts at 4, the closing
        // keyword is at 9 and the piece ends at 17, after its line feed.
        const int nameFrom = head + (isSub ? 4 : 9);
        const int close = isSub ? subEnds.find(nameFrom) : functionEnds.find(nameFrom);
        // Through the closing keyword and one character more; without one, the rest.
        const int end = close < 0 ? int(text.size()) : std::min<int>(int(text.size()), close + (isSub ? 7 : 12) + 1);
        // The piece starts at pos, not at the keyword, so comments above a procedure go with it.
        // Blanks and empty lines at its start are dropped.
        out.procedures.push_back({nameAfter(text, nameFrom), stripLeading(text.mid(pos, end - pos))});
        pos = end;
    }
    out.tail = text.mid(pos);
    return out;
}

std::optional<QString> procedureName(const QString& text) {
    const QString low = lowerSameLength(text);
    KeywordFinder subs(low, QStringLiteral("sub ")), functions(low, QStringLiteral("function "));
    const int s = subs.find(0), f = functions.find(0);
    if (s < 0 && f < 0) return std::nullopt;
    // Chooses as splitProcedures does, so the name agrees with that of the first piece. A keyword
    // with no name after it gives an empty string, not nullopt.
    const bool isSub = s >= 0 && (f < 0 || s < f);
    return nameAfter(text, (isSub ? s : f) + (isSub ? 4 : 9));
}

QString joinProcedures(const ScriptProcedureSplit& split, const QString& separator) {
    QString out;
    for (const ScriptProcedureText& p : split.procedures) {
        out += p.text;
        if (!p.text.endsWith(u'\n')) out += separator;
    }
    return out + split.tail;
}

// ---- archived strings ------------------------------------------------------------

namespace {

// The length takes 1, 3 or 7 bytes: 300 becomes FF 2C 01. 0xFFFE does not use the 16-bit form
// because the reader takes that value for the wide-string mark; it is written as FF FF FF FE FF 00
// 00.
void putLength(QByteArray& out, quint32 n) {
    auto put16 = [&](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    if (n < 0xFF) {
        out.append(char(n));
    } else if (n < 0xFFFE) {
        out.append(char(0xFF));
        put16(quint16(n));
    } else {
        out.append(char(0xFF));
        put16(0xFFFF);
        for (int i = 0; i < 4; ++i) out.append(char((n >> (8 * i)) & 0xFF));
    }
}

// Reads little-endian numbers. A read that would pass the end returns false and leaves both the
// position and the target unchanged. The bytes are held by reference and must outlive the reader.
class Reader {
public:
    explicit Reader(const QByteArray& b) : m_b(b) {}
    bool u8(quint32* v) {
        if (m_pos + 1 > m_b.size()) return false;
        *v = quint8(m_b[m_pos++]);
        return true;
    }
    bool u16(quint32* v) {
        if (m_pos + 2 > m_b.size()) return false;
        *v = quint32(quint8(m_b[m_pos])) | quint32(quint8(m_b[m_pos + 1])) << 8;
        m_pos += 2;
        return true;
    }
    bool u32(quint32* v) {
        if (m_pos + 4 > m_b.size()) return false;
        *v = 0;
        for (int i = 0; i < 4; ++i) *v |= quint32(quint8(m_b[m_pos + i])) << (8 * i);
        m_pos += 4;
        return true;
    }
    qsizetype pos() const { return m_pos; }
    qsizetype left() const { return m_b.size() - m_pos; }

private:
    const QByteArray& m_b;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray archiveString(const QString& text) {
    QByteArray out;
    // The mark 0xFF 0xFFFE, low byte first. The length after it counts UTF-16 units, not bytes:
    // "AB" becomes FF FE FF 02 41 00 42 00.
    out.append(char(0xFF)).append(char(0xFE)).append(char(0xFF));
    putLength(out, quint32(text.size()));
    for (QChar c : text) out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

std::optional<QString> readArchivedString(const QByteArray& bytes) {
    Reader r(bytes);
    bool wide = false;
    quint32 n = 0;
    if (!r.u8(&n)) return std::nullopt;
    if (n == 0xFF) {
        if (!r.u16(&n)) return std::nullopt;
        // After the wide mark the real length follows in the same 1, 3 or 7 byte form, so it is
        // read anew. Without the mark, the number already read is the length of a narrow string.
        if (n == 0xFFFE) {
            wide = true;
            if (!r.u8(&n)) return std::nullopt;
            if (n == 0xFF) {
                if (!r.u16(&n)) return std::nullopt;
                if (n == 0xFFFF && !r.u32(&n)) return std::nullopt;
            }
        } else if (n == 0xFFFF) {
            if (!r.u32(&n)) return std::nullopt;
        }
    }
    const qsizetype size = wide ? qsizetype(n) * 2 : qsizetype(n);
    // The exact match is what tells an archived string from ordinary text: a file starting with
    // "S" (83) would need exactly 83 more bytes. It also comes before the allocation, so a huge
    // false length reserves no memory.
    if (size != r.left()) return std::nullopt;
    const char* data = bytes.constData() + r.pos();
    if (!wide) return fromAnsi(QByteArray(data, size));
    QString out(qsizetype(n), Qt::Uninitialized);
    for (qsizetype i = 0; i < qsizetype(n); ++i)
        out[i] = QChar(char16_t(quint8(data[2 * i]) | quint8(data[2 * i + 1]) << 8));
    return out;
}

QString decodeScriptFile(const QByteArray& bytes) {
    // Must come before the byte-order marks: an archived wide string starts with FF FE FF and
    // would otherwise be taken for UTF-16.
    if (auto s = readArchivedString(bytes)) return *s;
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        return d.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs when its result is converted to QString, so hasError() means something only
    // after this line. UTF-8 without a mark is accepted here; the code page is used only when the
    // bytes break the UTF-8 rules.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return fromAnsi(bytes);
}

// ---- the first program ---------------------------------------------------------

const QString& defaultScriptProgram() {
    // The comments inside are part of the text the user gets. The program ends with "end function"
    // and no line feed, so splitting it relies on the end being limited to the text size.
    static const QString text = QStringLiteral(
        "'******************** точка входа в программу *******************\n"
        " 'вызывается по сообщению при старте основной программы\n"
        " 'CallMessageName - комментарий к передаваемому параметру\n"
        "sub Initialization(param)\n"
        "\t' написать здесь свой код\n"
        "\t\n"
        "end sub\n"
        "'***************************************************************\n"
        " 'вызывается по сообщению подключенного компонента\n"
        "sub NeighborCall(pType, helpString, param)\n"
        "\t' написать здесь свой код\n"
        "\t\n"
        "end sub\n"
        "sub NeighborCallArr(arrSize, helpString, ByRef arrVector)\n"
        "\tImax = UBound(arrVector)\t'максимальный индекс\n"
        "\tIf IsArray(arrVector) Then\n"
        "\t\t'msgbox arrVector(Imax) 'пример обращению к элементу массива\n"
        "\tElse\n"
        "\t\tmsgbox \"No array detected\"\n"
        "\tEnd If\n"
        "end sub\n"
        "\n"
        "'действия Скрипта при удалении компонента\n"
        "'или иной команде, завершающей работу скрипта\n"
        "function onClose(param)\n"
        "\t'тект вашей программы\n"
        "end function");
    return text;
}

} // namespace kuv
