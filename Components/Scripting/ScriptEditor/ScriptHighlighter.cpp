/*
 * Cuts a program line into classed tokens and turns each class into a text format. scanScriptLine
 * does the cutting and asks ScriptWordLists about each word that is not "rem"; the answer carries
 * both the class and the list's own spelling. highlightBlock uses the class, while the spelling
 * travels in the token for the letter-case correction. Nothing is carried from one line to the
 * next, so a line's tokens depend on its text and the current lists alone.
 */
#include "ScriptHighlighter.h"

namespace kuv {
namespace {

// The spelling here is what find() hands back as the written form. Each continued literal starts
// with a blank because adjacent literals are fused: without it "Resume" and "Option" would become
// one word.
const char16_t kKeywords[] =
    u" With Call Const Dim Do Loop Erase Exit For To Step Next Each Function If ElseIf Then Else On Error Resume"
    u" Option Explicit Private Public Randomize ReDim Rem Select Case Set Sub End While Wend And Eqv Imp Is Mod Not"
    u" Or Xor ";
const char16_t kConstants[] =
    u" Empty False True Nothing Null ByRef Imax vbBlack vbRed vbGreen vbYellow vbBlue vbMagenta vbCyan vbWhite"
    u" vbBinaryCompare vbTextCompare vbDatabaseCompare vbGeneralDate vbLongDate vbShortDate vbLongTime vbShortTime"
    u" vbSunday vbMonday vbTuesday vbWednesday vbThursday vbFriday vbSaturday vbFirstJan1 vbFirstFourDays"
    u" vbFirstFullWeek vbUseSystem vbUseSystemDayOfWeek vbObjectError vbOKOnly vbOKCancel vbAbortRetryIgnore"
    u" vbYesNoCancel vbYesNo vbRetryCancel vbCritical vbQuestion vbExclamation vbInformation vbDefaultButton1"
    u" vbDefaultButton2 vbDefaultButton3 vbDefaultButton4 vbApplicationModal vbSystemModal vbCr vbCrLf vbFormFeed"
    u" vbLf vbNewLine vbNullChar vbNullString vbTab vbVerticalTab vbEmpty vbNull vbInteger vbLong vbSingle"
    u" vbDouble vbCurrency vbDate vbString vbObject vbError vbBoolean vbVariant vbDataObject vbDecimal vbByte"
    u" vbArray ";

bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
// ASCII digits only, unlike isWordChar, which takes letters and digits of any script. Another
// script's digit therefore continues a word but starts no number.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Where a decimal floating-point reading starting at a digit stops.
int numberEnd(const QString& s, int i) {
    const int n = int(s.size());
    while (i < n && isDigit(s[i])) ++i;
    // The point belongs to the number even with no digit after it, so "12." is one token. A second
    // point ends it: "1.5.2" gives 1.5, a plain point and 2.
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i;
    }
    // The exponent is taken only when a digit follows the "e" and its optional sign. In "1e+5" all
    // four characters are read; in "1e+" the number stops after the 1 and the "e" is scanned as a
    // word.
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        int j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
        if (j < n && isDigit(s[j])) {
            while (j < n && isDigit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

} // namespace

// Lowers character by character because QString::toLower() may lengthen a text. find() uses an
// index from the lower-case copy in the original, so both must have the same length.
static QString lowerSameLength(QStringView text) {
    QString low = text.toString();
    for (QChar& c : low) c = c.toLower();
    return low;
}

void ScriptWordList::append(const QString& words) {
    // simplified() leaves exactly one blank between words, and the blanks put back at both ends
    // let find() match the first and last word like the others. A list without words stays empty.
    const QString joined = (m_text + u' ' + words).simplified();
    m_text = joined.isEmpty() ? QString() : u' ' + joined + u' ';
    m_lower = lowerSameLength(m_text);
}

QString ScriptWordList::find(QStringView word) const {
    if (word.isEmpty() || m_lower.isEmpty()) return {};
    // The blanks around the word force a whole-word match, so "im" is not found inside "Dim". For
    // "DIM" in the keywords the match is at 16, the blank before the word, and mid(17, 3) returns
    // "Dim". If a word is listed twice, the earlier spelling wins.
    const qsizetype at = m_lower.indexOf(u' ' + lowerSameLength(word) + u' ');
    return at < 0 ? QString() : m_text.mid(at + 1, word.size());
}

ScriptWordLists::ScriptWordLists()
    : keywords(QString::fromUtf16(kKeywords)), constants(QString::fromUtf16(kConstants)) {}

ScriptTokenClass ScriptWordLists::classify(QStringView word, QString* written) const {
    // The order settles words that stand in several lists: a parameter named like a keyword stays
    // a keyword, and an object named like a constant is an object.
    const std::pair<const ScriptWordList*, ScriptTokenClass> order[] = {
        {&keywords, ScriptTokenClass::Keyword}, {&params, ScriptTokenClass::Param},
        {&objects, ScriptTokenClass::Object}, {&constants, ScriptTokenClass::Constant}};
    for (const auto& [list, cls] : order) {
        QString w = list->find(word);
        if (!w.isEmpty()) {
            if (written) *written = std::move(w);
            return cls;
        }
    }
    return ScriptTokenClass::Plain;
}

// Returned tokens are in order and cover the line without gaps or overlap. Unlisted words, blanks
// and signs are gathered into one Plain token, which flushPlain closes before any other token is
// added.
std::vector<ScriptToken> scanScriptLine(const QString& line, const ScriptWordLists& lists) {
    std::vector<ScriptToken> out;
    const int n = int(line.size());
    int plainFrom = -1;
    auto flushPlain = [&](int at) {
        if (plainFrom >= 0 && at > plainFrom) out.push_back({plainFrom, at - plainFrom, ScriptTokenClass::Plain, {}});
        plainFrom = -1;
    };
    int i = 0;
    while (i < n) {
        const QChar c = line[i];
        if (c == u'\'') {
            flushPlain(i);
            out.push_back({i, n - i, ScriptTokenClass::Comment, {}});
            break;
        }
        if (c == u'"') {
            flushPlain(i);
            // A string ends at the next quote, or with the line when there is none. A doubled
            // quote needs no case of its own: "a""b" gives two adjacent String tokens, 0 to 3 and
            // 3 to 6, with the same format.
            int j = int(line.indexOf(u'"', i + 1));
            j = j < 0 ? n : j + 1;
            out.push_back({i, j - i, ScriptTokenClass::String, {}});
            i = j;
            continue;
        }
        if (isDigit(c)) {
            flushPlain(i);
            const int j = numberEnd(line, i);
            out.push_back({i, j - i, ScriptTokenClass::Number, {}});
            i = j;
            continue;
        }
        if (isWordStart(c)) {
            int j = i + 1;
            while (j < n && isWordChar(line[j])) ++j;
            const QStringView word = QStringView(line).mid(i, j - i);
            // Must come before classify(), since "Rem" is also in the keyword list and would be
            // coloured as a mere word. The whole word is compared, so "remark" starts no comment.
            if (word.compare(u"rem", Qt::CaseInsensitive) == 0) {
                flushPlain(i);
                out.push_back({i, n - i, ScriptTokenClass::Comment, {}});
                break;
            }
            QString written;
            const ScriptTokenClass cls = lists.classify(word, &written);
            if (cls == ScriptTokenClass::Plain) {
                if (plainFrom < 0) plainFrom = i;
            } else {
                flushPlain(i);
                out.push_back({i, j - i, cls, written});
            }
            i = j;
            continue;
        }
        if (plainFrom < 0) plainFrom = i;
        ++i;
    }
    flushPlain(n);
    return out;
}

QTextCharFormat scriptTokenFormat(ScriptTokenClass cls) {
    // Colours are in COLORREF order, red in the lowest byte: 0xFF0000 is blue and 0x0000D2 is red.
    unsigned colour = 0x000000;
    bool bold = false;
    switch (cls) {
    case ScriptTokenClass::Comment: colour = 0x008000; break;
    case ScriptTokenClass::Number: colour = 0x000080; break;
    case ScriptTokenClass::String: colour = 0x00009D; break;
    case ScriptTokenClass::Keyword: colour = 0xFF0000; break;
    case ScriptTokenClass::Constant: bold = true; break;
    case ScriptTokenClass::Object: colour = 0x0000D2; break;
    case ScriptTokenClass::Param: colour = 0xC80000; break;
    case ScriptTokenClass::Plain: break;
    }
    QTextCharFormat f;
    f.setForeground(colorFromRef(colour));
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// Only a reference to the lists is kept, so they must outlive the highlighter. Words added later
// count from the next colouring on; lines already coloured keep their formats until they are
// highlighted again.
ScriptHighlighter::ScriptHighlighter(QTextDocument* document, const ScriptWordLists& lists)
    : QSyntaxHighlighter(document), m_lists(lists) {}

void ScriptHighlighter::highlightBlock(const QString& text) {
    for (const ScriptToken& t : scanScriptLine(text, m_lists)) setFormat(t.start, t.length, scriptTokenFormat(t.cls));
}

} // namespace kuv
