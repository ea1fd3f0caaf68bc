/*
 * Turns RTF bytes into plain text, with a piece beside each text character that records a byte
 * range of the source, and carries edits of that text back into the bytes. Parsing walks the bytes
 * once with a stack of group states and fills the text, the pieces and the end of the body
 * together. An edit names text positions, is translated through the pieces into byte removals and
 * insertions, and ends with a new parse, so positions taken before an edit do not hold after it.
 * Formatting between the characters is never rebuilt; it stays in the source bytes. The marker
 * functions at the end use these edits to fill and clear "&name/&" places in a template.
 */
#include "RichText.h"

#include <kuv/savefile.h>

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <memory>

namespace kuv::rtf {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The -1 must be tested before two digits are combined; parse() does so for \'hh, where c6 gives
// 12 * 16 + 6 = 198.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Destinations whose contents are no document text.
bool skippedDestination(const QByteArray& w) {
    // Compared case-sensitively, and only with the first control word of a group. A field's
    // instruction (fldinst) is dropped this way while its result stays text.
    static const char* const names[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "themedata", "colorschememapping",
        "datastore", "latentstyles", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "mmathPr",
        "pgdsctbl", "filetbl", "revtbl", "xe", "tc", "txe", "annotation", "atnid", "atnauthor", "bkmkstart", "bkmkend",
        "nonshppict", "shpinst", "template", "userprops", "docvar", "listtext", "pntext", "pntxta", "pntxtb"};
    for (const char* n : names)
        if (w == n) return true;
    return false;
}

// Charset 1 and unlisted numbers name no page of their own and take the document's, so
// \fcharset204 gives 1251 while \fcharset1 gives whatever the fallback is.
int charsetCodePage(int charset, int fallback) {
    switch (charset) {
    case 0: return 1252;
    case 1: return fallback;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return fallback;
    }
}

// The double-byte and DOS pages need their own names; the rest follow one pattern, 1251 giving
// "windows-1251". A name the decoder does not know is handled in decoderFor.
QByteArray codecName(int cp) {
    switch (cp) {
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 874: return "windows-874";
    default: return "windows-" + QByteArray::number(cp);
    }
}

struct Special {
    const char* word;
    char16_t ch;
};
// Paragraph, section, table row and page ends all read as one \r, and \cell reads like \tab, so
// the text alone does not tell which word stood in the source.
constexpr Special kSpecials[] = {
    {"par", u'\r'}, {"sect", u'\r'}, {"row", u'\r'}, {"page", u'\r'}, {"line", u'\v'}, {"tab", u'\t'},
    {"cell", u'\t'}, {"emdash", u'\u2014'}, {"endash", u'\u2013'}, {"bullet", u'\u2022'}, {"lquote", u'\u2018'},
    {"rquote", u'\u2019'}, {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'},
    {"enspace", u'\u2002'}, {"qmspace", u'\u2005'}, {"zwj", u'\u200D'}, {"zwnj", u'\u200C'}};

} // namespace

void RtfDocument::clear() {
    // Reset here and not in parse(), so once a document has met a double-byte page the flag
    // outlives the new parse after each edit.
    m_multiByte = false;
    m_rtf.clear();
    m_text.clear();
    m_pieces.clear();
    m_bodyEnd = 0;
}

bool RtfDocument::setRtf(const QByteArray& rtf, QString* error, const RtfLimits& limits) {
    clear();
    m_limits = limits;
    if (std::size_t(rtf.size()) > limits.maxSize) {
        if (error) *error = QStringLiteral("the document is larger than the limit");
        return false;
    }
    m_rtf = rtf;
    // A failed parse may leave half the text and pieces behind, so the document is emptied rather
    // than kept in part.
    if (!parse(error)) {
        clear();
        return false;
    }
    return true;
}

bool RtfDocument::load(const QString& path, QString* error, const RtfLimits& limits) {
    // The previous document is gone even when the file cannot be opened.
    clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return false;
    }
    // Tested before reading, so an oversized file is never brought into memory.
    if (std::size_t(f.size()) > limits.maxSize) {
        if (error) *error = QStringLiteral("%1 is larger than the limit").arg(path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    // A short read would otherwise pass for a document, since parse() accepts one whose last group
    // is not closed.
    if (bytes.size() != f.size()) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return setRtf(bytes, error, limits);
}

bool RtfDocument::save(const QString& path, QString* error) const {
    // A failed load() leaves the document empty, so saving after it cannot replace a file with
    // nothing.
    if (m_rtf.isEmpty()) {
        if (error) *error = QStringLiteral("the document is empty");
        return false;
    }
    QString why;
    if (!SaveFileBytes(path, m_rtf, &why)) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    }
    return true;
}

// Appends to m_text and m_pieces, so every caller must have emptied both. On failure they may be
// partly filled, and the caller has to clear or restore them.
bool RtfDocument::parse(QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const char* p = m_rtf.constData();
    const std::size_t n = std::size_t(m_rtf.size());
    if (n < 6 || !m_rtf.startsWith("{\\rtf")) return fail(QStringLiteral("not an RTF document (no {\\rtf at its start)"));

    // What a group inherits from the group around it and loses at its closing brace. The default
    // code page and the font table are kept outside, as they hold for the whole document.
    struct State {
        bool skip = false;
        bool fontTable = false;
        int uc = 1;
        int font = -1;
    };
    std::vector<State> stack;
    stack.reserve(64);
    State st;
    int defaultCp = 1252;
    // The font entry being described: in {\f1\fcharset204 Arial;} it is 1 when the charset
    // arrives, so fontCp[1] becomes 1251.
    int fontDef = -1;
    std::map<int, int> fontCp;     // font number -> code page
    // Decoders keep a lead byte between calls, so there is one for each code page and it lives for
    // the whole parse.
    std::map<int, std::unique_ptr<QStringDecoder>> decoders;
    int skipFallback = 0;          // fallback characters of a \uN still to skip
    bool afterWord = false;        // the last token was a control word without delimiter
    bool starNext = false;         // \* seen: the group's destination is skipped when unknown
    bool groupStart = false;       // the next control word is the first of its group
    bool extendLast = false;       // the fallback belongs to the last piece
    std::uint32_t pendingBegin = 0;   // a multi-byte character's first \'hh
    bool pending = false;
    QStringDecoder* pendingDecoder = nullptr;

    auto add = [&](char16_t ch, std::uint32_t begin, std::uint32_t end, bool after) {
        m_text.append(QChar(ch));
        m_pieces.push_back(Piece{begin, end, after, st.uc});
    };
    // A fallback character of a \uN: skipped, its bytes go with the \uN.
    auto consumeFallback = [&](std::size_t end) {
        --skipFallback;
        if (extendLast && !m_pieces.empty()) m_pieces.back().end = std::uint32_t(end);
    };
    auto dropPending = [&] {
        // Without the reset the decoder would join the abandoned lead byte to the next byte it is
        // given.
        if (pending && pendingDecoder) pendingDecoder->resetState();
        pending = false;
    };
    auto decoderFor = [&]() -> QStringDecoder* {
        int cp = defaultCp;
        const auto f = fontCp.find(st.font);
        if (f != fontCp.end()) cp = f->second;
        auto& d = decoders[cp];
        // Reached only when a byte of 0x80 or more is decoded; a double-byte font that is merely
        // declared does not set the flag.
        if (cp == 932 || cp == 936 || cp == 949 || cp == 950) m_multiByte = true;
        if (!d) {
            d = std::make_unique<QStringDecoder>(codecName(cp).constData());
            // Latin-1 turns every byte into one character, so text in an unknown page still has
            // its pieces and can be edited.
            if (!d->isValid()) d = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
        }
        return d.get();
    };
    // One byte of text in the code page, from the RTF bytes [begin, end).
    auto byteText = [&](std::uint8_t b, std::uint32_t begin, std::uint32_t end, bool after) {
        // Comes before the skip test, because fallbacks are also counted inside skipped groups.
        if (skipFallback > 0) {
            consumeFallback(end);
            return;
        }
        if (st.skip) return;
        if (b < 0x80) {
            // A trail byte written as it is completes a double-byte character;
            // otherwise the lead byte is dropped and the byte is itself.
            if (pending) {
                // In Shift_JIS "\'83A" gives one character, U+30A2, whose piece covers all five
                // source bytes.
                const char c = char(b);
                const QString s = pendingDecoder->decode(QByteArrayView(&c, 1));
                pending = false;
                if (s.size() == 1 && s[0] != QChar::ReplacementCharacter) {
                    add(s[0].unicode(), pendingBegin, end, after);
                    return;
                }
                pendingDecoder->resetState();
            }
            add(char16_t(b), begin, end, after);
            return;
        }
        QStringDecoder* d = decoderFor();
        if (pending && d != pendingDecoder) dropPending();
        const char c = char(b);
        const QString s = d->decode(QByteArrayView(&c, 1));
        // No output means that the decoder waits for more bytes. Only the first waiting byte sets
        // pendingBegin.
        if (s.isEmpty()) {
            if (!pending) {
                pending = true;
                pendingBegin = begin;
                pendingDecoder = d;
            }
            return;
        }
        const std::uint32_t from = pending ? pendingBegin : begin;
        pending = false;
        // What the earlier bytes gave keeps those bytes, the last character this one.
        for (qsizetype k = 0; k < s.size(); ++k) {
            const bool last = k + 1 == s.size();
            add(s[k].unicode(), last || from == begin ? (last ? begin : from) : from, last ? end : begin, after);
        }
    };

    std::size_t i = 0;
    bool closed = false;
    while (i < n && !closed) {
        const char c = p[i];
        if (c == '{') {
            dropPending();
            skipFallback = 0;
            // With a limit of 2 the third nested group fails; this bounds the stack for input made
            // only of opening braces.
            if (int(stack.size()) >= m_limits.maxDepth) return fail(QStringLiteral("groups nested deeper than %1").arg(m_limits.maxDepth));
            // The group goes on with a copy of the outer state; the saved one returns at its
            // closing brace, which ends a skipped destination or a font change.
            stack.push_back(st);
            ++i;
            afterWord = false;
            groupStart = true;
            starNext = false;
            continue;
        }
        if (c == '}') {
            dropPending();
            skipFallback = 0;
            // The stack cannot be empty here: the document starts with an opening brace, and the
            // loop ends with the brace that empties it.
            st = stack.back();
            stack.pop_back();
            if (stack.empty()) {
                // Text added at the very end goes before this brace. Bytes after it are not read,
                // but stay in m_rtf and are saved.
                m_bodyEnd = std::uint32_t(i);
                closed = true;
            }
            ++i;
            afterWord = false;
            groupStart = false;
            continue;
        }
        if (stack.empty()) return fail(QStringLiteral("text outside the document group"));
        // A waiting lead byte and groupStart are left as they are: a double-byte character may be
        // split over two lines, and a group may begin with a line end.
        if (c == '\r' || c == '\n') {
            ++i;
            afterWord = false;   // a line end ends a control word
            continue;
        }
        if (c != '\\') {
            const bool after = afterWord;
            afterWord = false;
            groupStart = false;
            if (c == '\t') {
                if (skipFallback > 0) {
                    consumeFallback(i + 1);
                    ++i;
                    continue;
                }
                if (!st.skip) add(u'\t', std::uint32_t(i), std::uint32_t(i + 1), after);
                ++i;
                continue;
            }
            if (st.fontTable && c == ';') {
                ++i;
                continue;
            }
            byteText(std::uint8_t(c), std::uint32_t(i), std::uint32_t(i + 1), after);
            ++i;
            continue;
        }
        // A control word or symbol.
        const std::uint32_t begin = std::uint32_t(i);
        if (i + 1 >= n) break;
        const char d = p[i + 1];
        if (!isLetter(d)) {
            const bool after = afterWord;
            afterWord = false;
            const bool first = groupStart;
            groupStart = false;
            if (d == '\'') {
                if (i + 3 >= n || hexValue(p[i + 2]) < 0 || hexValue(p[i + 3]) < 0)
                    return fail(QStringLiteral("a bad \\' escape at %1").arg(i));
                const std::uint8_t b = std::uint8_t(hexValue(p[i + 2]) * 16 + hexValue(p[i + 3]));
                i += 4;
                if (b < 0x80) {
                    if (skipFallback > 0) {
                        consumeFallback(i);
                        continue;
                    }
                    dropPending();
                    if (!st.skip) add(char16_t(b), begin, std::uint32_t(i), after);
                    continue;
                }
                byteText(b, begin, std::uint32_t(i), after);
                continue;
            }
            dropPending();
            i += 2;
            if (d == '*') {
                // Only a \* at the very start of a group marks a destination; elsewhere it has no
                // effect.
                if (first) starNext = true;
                groupStart = first;   // the destination's word follows
                continue;
            }
            if (skipFallback > 0) {
                consumeFallback(i);
                continue;
            }
            // Zero stands for symbols that give no text: \- stays in the source but adds no
            // character.
            char16_t ch = 0;
            if (d == '\\' || d == '{' || d == '}') ch = char16_t(d);
            else if (d == '~') ch = u'\u00A0';
            else if (d == '_') ch = u'\u2011';
            else if (d == '\r' || d == '\n') ch = u'\r';
            if (ch && !st.skip) add(ch, begin, std::uint32_t(i), after);
            continue;
        }
        dropPending();   // only \'hh or a plain byte completes a double-byte character
        std::size_t j = i + 1;
        while (j < n && isLetter(p[j]) && j - i <= 32) ++j;
        // Holds at most 32 letters; the rest of a longer run is read as text.
        const QByteArray word(p + i + 1, qsizetype(j - i - 1));
        bool hasParam = false;
        long long param = 0;
        bool neg = false;
        // A minus sign belongs to the word only when a digit follows; otherwise it is text.
        if (j < n && p[j] == '-' && j + 1 < n && isDigit(p[j + 1])) {
            neg = true;
            ++j;
        }
        std::size_t digits = 0;
        while (j < n && isDigit(p[j])) {
            // Ten digits fit easily in a long long. Further digits are consumed without being
            // counted, so a long run cannot overflow.
            if (digits < 10) param = param * 10 + (p[j] - '0');
            ++digits;
            ++j;
        }
        hasParam = digits > 0;
        if (neg) param = -param;
        bool delimited = false;
        // One space ends the word and belongs to it; a second space is already text.
        if (j < n && p[j] == ' ') {
            ++j;
            delimited = true;
        }
        i = j;
        const bool first = groupStart;
        groupStart = false;
        const bool star = starNext;
        starNext = false;
        const bool after = afterWord;
        // Remembered for the next character's piece: in "\b\'e9x" taking out \'e9 alone would
        // leave "\bx", another control word. applyEdits() puts a space there.
        afterWord = !delimited;

        if (word == "bin") {
            dropPending();
            // The data may hold braces and backslashes, so it is jumped over unread. The length is
            // compared with what is left before i moves, which keeps i within n.
            if (param < 0 || std::size_t(param) > n - i) return fail(QStringLiteral("binary data past the end at %1").arg(begin));
            i += std::size_t(param);
            if (param > 0) afterWord = false;
            continue;
        }
        if (word == "u" && hasParam) {
            dropPending();
            if (skipFallback > 0) {
                consumeFallback(i);
                continue;
            }
            // The number is a signed 16-bit value: -3 becomes 65533, U+FFFD.
            const char16_t ch = char16_t(param < 0 ? param + 65536 : param);
            if (!st.skip) add(ch, begin, std::uint32_t(i), after);
            skipFallback = st.uc;
            // In a skipped group no piece was added for this character, and the last piece, from
            // earlier text, must not grow over the fallback.
            extendLast = !st.skip;
            continue;
        }
        // A whole control word counts as one fallback character and has no effect of its own.
        if (skipFallback > 0) {
            consumeFallback(i);
            continue;
        }
        // A destination marked with \* is skipped whatever its name. The flag is copied into
        // nested groups, so everything inside is skipped as well.
        if (first && (star || skippedDestination(word))) {
            dropPending();
            st.skip = true;
            if (word == "fonttbl") st.fontTable = true;
        }
        if (word == "uc" && hasParam) st.uc = int(std::clamp<long long>(param, 0, 10));
        else if (word == "ansicpg" && hasParam) defaultCp = int(param);
        else if (word == "mac") defaultCp = 10000;
        else if (word == "pc") defaultCp = 437;
        else if (word == "pca") defaultCp = 850;
        else if (word == "f" && hasParam) {
            // Within the font table \f names the entry being defined, elsewhere it selects the
            // font of the text.
            if (st.fontTable) fontDef = int(param);
            else st.font = int(param);
        } else if (word == "fcharset" && hasParam && st.fontTable) {
            // Uses the default page as known at this point, so a code page declared after the font
            // table does not reach fonts with charset 1.
            fontCp[fontDef] = charsetCodePage(int(param), defaultCp);
        } else if (word == "cpg" && hasParam && st.fontTable) {
            fontCp[fontDef] = int(param);
        } else if (!st.skip) {
            for (const Special& s : kSpecials)
                if (word == s.word) {
                    dropPending();
                    // The piece includes the delimiting space: "\par " is one character of five
                    // bytes.
                    add(s.ch, begin, std::uint32_t(i), after);
                    break;
                }
        }
    }
    // A document cut off before its last brace is accepted, and its body then runs to the last
    // byte.
    if (!closed) m_bodyEnd = std::uint32_t(n);
    return true;
}

// The match must lie wholly in [from, to); a negative or too large end means the end of the text.
// One search is enough, because when the first match ends too late every later one does too.
qsizetype RtfDocument::find(const QString& what, qsizetype from, qsizetype to, Qt::CaseSensitivity cs) const {
    if (to < 0 || to > m_text.size()) to = m_text.size();
    if (from < 0) from = 0;
    if (what.isEmpty() || from > to) return -1;
    const qsizetype at = m_text.indexOf(what, from, cs);
    return at >= 0 && at + what.size() <= to ? at : -1;
}

QByteArray encodeText(const QString& text, int uc) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out.append('\\');
            out.append(char(c));
        } else if (c == '\r' || c == '\n') {
            // The space ends the word; without it a following letter would become part of its
            // name.
            out.append("\\par ");
        } else if (c == '\t') {
            out.append("\\tab ");
        } else if (c < 0x20) {
            continue;
        } else if (c < 0x80) {
            out.append(char(c));
        } else {
            out.append("\\u");
            out.append(QByteArray::number(int(std::int16_t(c))));
            if (uc <= 0) out.append(' ');
            else out.append(QByteArray(uc, '?'));
        }
    }
    return out;
}

bool RtfDocument::replace(qsizetype start, qsizetype end, const QString& replacement) {
    return replace(std::vector<Edit>{Edit{start, end, replacement}});
}

// Positions of all edits refer to the text before the call. Either all edits are made or the call
// returns false.
bool RtfDocument::replace(std::vector<Edit> edits) {
    if (m_rtf.isEmpty()) return false;
    if (!m_multiByte) return applyEdits(std::move(edits), false);
    // In a double-byte code page a byte before the new text may still wait for
    // its trail byte in ways the guess above misses (bytes the reader drops):
    // the result is checked, and built again with every insertion behind an
    // empty group, which ends any such wait, when its text is not the expected one.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    QString expected;
    qsizetype at = 0;
    for (const Edit& e : edits) {
        // Overlapping, reversed or out-of-range edits are refused before anything changes; edits
        // that only touch are allowed.
        if (e.start < at || e.end < e.start || e.end > m_text.size()) return false;
        expected += QStringView(m_text).mid(at, e.start - at);
        expected += e.text;
        at = e.end;
    }
    expected += QStringView(m_text).mid(at);
    const QByteArray rtf = m_rtf;
    // Passes a copy, as the edits may be needed for the second build.
    if (!applyEdits(edits, false)) return false;
    // Replacement text that does not read back unchanged, such as \n, which returns as \r, also
    // leads to the second build.
    if (m_text == expected) return true;
    QString why;
    // The edits count positions in the old text, so its bytes, text and pieces must be back before
    // they are applied again.
    m_rtf = rtf;
    m_text.clear();
    m_pieces.clear();
    parse(&why);   // the document as it was, which parsed before
    return applyEdits(std::move(edits), true);
}

// Removes only the bytes of the removed characters, so control words and braces between them stay
// and groups remain balanced.
bool RtfDocument::applyEdits(std::vector<Edit> edits, bool breakAll) {
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    qsizetype last = 0;
    for (const Edit& e : edits) {
        if (e.start < last || e.end < e.start || e.end > m_text.size()) return false;
        last = e.end;
    }
    // Planned from the end (what follows a removed character decides the glue
    // before it), then built in one pass.
    const QByteArray& src = m_rtf;
    // What a control word would swallow: letters lengthen its name, digits and a minus sign become
    // its number, a space becomes its delimiter.
    auto extends = [](char c) { return isLetter(c) || isDigit(c) || c == ' ' || c == '-'; };
    // A byte that may lead a double-byte character must not meet a new trail byte.
    auto afterHighByte = [&](qsizetype pos) {
        if (!m_multiByte) return false;
        if (breakAll) return true;
        while (pos >= 1 && (src[pos - 1] == '\r' || src[pos - 1] == '\n')) --pos;   // line ends are not text
        if (pos >= 1 && std::uint8_t(src[pos - 1]) >= 0x80) return true;
        // Looks for \'hh just before the position; a first hex digit of 8 or more means a byte of
        // at least 0x80.
        return pos >= 4 && src[pos - 4] == '\\' && src[pos - 3] == '\'' && hexValue(src[pos - 2]) >= 8;
    };
    struct Op {
        std::uint32_t pos = 0, removeLen = 0;
        QByteArray insert;
    };
    std::vector<Op> ops;
    // Everything from here to the end is already planned; the loop below moves it towards the
    // start.
    std::uint32_t frontier = std::uint32_t(src.size());
    int next = -1;   // the first output byte at the frontier, -1 for none
    auto keepUpTo = [&](std::uint32_t pos) {
        // With bytes kept between pos and the frontier, the first of them leads the output. With
        // none, the earlier answer still holds.
        if (pos < frontier) next = std::uint8_t(src[pos]);
        frontier = pos;
    };
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        const Edit& e = *it;
        int uc = 1;
        std::uint32_t insertAt;
        bool afterWord = false;
        if (e.start < qsizetype(m_pieces.size())) {
            insertAt = m_pieces[std::size_t(e.start)].begin;
            afterWord = m_pieces[std::size_t(e.start)].afterWord;
            uc = m_pieces[std::size_t(e.start)].uc;
        } else {
            insertAt = m_bodyEnd;
            if (!m_pieces.empty()) uc = m_pieces.back().uc;
        }
        std::uint32_t removedAt = 0xFFFFFFFFu;
        for (qsizetype k = e.end - 1; k >= e.start; --k) {
            const Piece& pc = m_pieces[std::size_t(k)];
            if (pc.begin == removedAt) continue;   // one byte sequence gave two characters
            removedAt = pc.begin;
            keepUpTo(pc.end);
            // Moved without keepUpTo(), because removed bytes are not output and next must go on
            // naming what follows them.
            frontier = pc.begin;
            Op op{pc.begin, pc.end - pc.begin, {}};
            // When new text replaces the edit's first character, that text comes next, and its own
            // glue is decided below.
            if (!(k == e.start && !e.text.isEmpty()) && next >= 0) {
                // A control word before the removed character must not run into what follows.
                if (pc.afterWord && extends(char(next))) op.insert = " ";
                else if (afterHighByte(pc.begin)) op.insert = "{}";
                if (!op.insert.isEmpty()) next = std::uint8_t(op.insert[0]);
            }
            ops.push_back(std::move(op));
        }
        QByteArray ins = encodeText(e.text, uc);
        // Inserting "x" right after "\b" must give "\b x", not "\bx".
        if (!ins.isEmpty() && afterWord && extends(ins[0])) ins.prepend(' ');
        else if (!ins.isEmpty() && afterHighByte(insertAt)) ins.prepend("{}");
        if (!ins.isEmpty()) {
            keepUpTo(insertAt);
            // Joined to the removal at the same place, so that one step takes out the old bytes
            // and puts in the new.
            if (!ops.empty() && ops.back().pos == insertAt) ops.back().insert.prepend(ins);
            else ops.push_back(Op{insertAt, 0, ins});
            next = std::uint8_t(ins[0]);
        }
    }
    std::reverse(ops.begin(), ops.end());
    std::stable_sort(ops.begin(), ops.end(), [](const Op& a, const Op& b) { return a.pos < b.pos; });
    QByteArray out;
    out.reserve(src.size());
    std::uint32_t cur = 0;
    for (const Op& op : ops) {
        if (op.pos < cur) return false;
        out.append(src.constData() + cur, op.pos - cur);
        out.append(op.insert);
        cur = op.pos + op.removeLen;
    }
    out.append(src.constData() + cur, src.size() - cur);
    const QByteArray before = m_rtf;
    QString why;
    // src refers to m_rtf, so out has to be complete before this assignment.
    m_rtf = out;
    m_text.clear();
    m_pieces.clear();
    if (!parse(&why)) {   // cannot happen for a document that parsed; keep the old one
        m_rtf = before;
        m_text.clear();
        m_pieces.clear();
        parse(&why);
        return false;
    }
    return true;
}

int RtfDocument::replaceAll(const QString& what, const QString& replacement) {
    if (what.isEmpty()) return 0;
    std::vector<Edit> edits;
    // Matches are taken from left to right without overlap: "aa" is found once in "aaa". All are
    // collected before any change, so a replacement that contains the searched text is not
    // replaced again.
    for (qsizetype at = m_text.indexOf(what); at >= 0; at = m_text.indexOf(what, at + what.size()))
        edits.push_back(Edit{at, at + what.size(), replacement});
    const int count = int(edits.size());
    // When the edits are refused the result is 0, the same as when nothing was found.
    if (count == 0 || !replace(std::move(edits))) return 0;
    return count;
}

void fillMarkers(RtfDocument& doc, const std::vector<std::pair<QString, QString>>& values) {
    // Pairs are applied in order, each on the result of the one before, so a value that contains
    // the marker of a later pair is filled in too.
    for (const auto& [name, value] : values) doc.replaceAll(QLatin1Char('&') + name + QStringLiteral("/&"), value);
}

void removeLeftoverMarkers(RtfDocument& doc, const QString& keepName) {
    const QString& t = doc.text();
    const QString keep = QLatin1Char('&') + keepName + QStringLiteral("/&");
    // Collected first and applied in one call, so the text does not change while it is searched.
    std::vector<RtfDocument::Edit> edits;
    qsizetype p = 0;
    for (;;) {
        const qsizetype a = t.indexOf(QLatin1Char('&'), p);
        if (a < 0) break;
        const qsizetype b = t.indexOf(QStringLiteral("/&"), a);
        if (b < 0) break;
        const qsizetype e = b + 2;
        // With "&a/& and &b/&" and the name "b" to keep, positions 0 to 4 become "-" and the
        // second marker stays. An empty name keeps no marker, not even "&/&".
        if (keepName.isEmpty() || QStringView(t).mid(a, e - a) != keep) edits.push_back(RtfDocument::Edit{a, e, QStringLiteral("-")});
        // Continues behind the closing "/&", so that its "&" is not taken for the start of another
        // marker.
        p = e;
    }
    if (!edits.empty()) doc.replace(std::move(edits));
}

} // namespace kuv::rtf
