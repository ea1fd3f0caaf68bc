// The file blocks' reading of outside text files from bytes: a journal file
// reloaded at run start (read as UTF-8 by the file library's rules, cut into rows
// and tab fields), the same rows written back as the journal rewrites them and
// read again, a text the extended journal cuts at a delimiter (its ten-digit times
// shown in local time), and the read block's whole-file read as UTF-8 and as ANSI;
// a UTF-8 text with a bad byte keeps all but that byte.
//
// The first byte gives the delimiter's length (0 to 3), the next bytes the
// delimiter (Latin-1), the rest is the file.
#include "fuzz_support.h"

#include <FileText.h>
#include <KuvFile.h>

#include <kuv/codepage.h>
#include <kuv/numbers.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

#include <ctime>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

namespace {

using namespace kuv::files;

QString upToZero(const QString& s) {
    const qsizetype zero = s.indexOf(QChar(0));
    return zero < 0 ? s : s.left(zero);
}

bool wholeUtf16(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
        else if (s[i].isSurrogate()) return false;
    }
    return true;
}

// The pieces of a cut: none empty, none holding the delimiter, never more text than there was.
void checkPieces(const QStringList& pieces, const QString& text, const QString& delimiter, const char* what) {
    if (text.isEmpty() || delimiter.isEmpty()) {
        if (!pieces.isEmpty()) kuv::fuzz::fail("pieces of nothing", QString::fromLatin1(what));
        return;
    }
    qsizetype total = 0;
    for (const QString& p : pieces) {
        if (p.isEmpty()) kuv::fuzz::fail("an empty piece", QString::fromLatin1(what));
        if (p.contains(delimiter)) kuv::fuzz::fail("a piece holds the delimiter", QString::fromLatin1(what));
        total += p.size();
    }
    if (total > text.size()) kuv::fuzz::fail("pieces longer than their text", QString::fromLatin1(what));
    if (!text.contains(delimiter) && pieces != QStringList{text})
        kuv::fuzz::fail("a text without delimiter not kept whole", QString::fromLatin1(what));
}

void checkTime(const QString& field) {
    const QString shown = TimeField(field);
    const std::int32_t seconds = field.size() == 10 ? kuv::cAtoi(field) : 0;
    if (seconds < 1000000000) {
        if (shown != field) kuv::fuzz::fail("a field that is no time changed", field);
        return;
    }
    const QString expected =
        QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (shown != expected) kuv::fuzz::fail("a time shown wrong", field + QStringLiteral(" -> ") + shown);
}

// The journal's reload: rows and fields, then the rewrite read back.
void checkJournal(const QString& path, const QByteArray& bytes) {
    QString text;
    const ReadOutcome got = ReadWholeText(path, TextCoding::Utf8, &text);
    if (bytes.isEmpty()) {
        if (got != ReadOutcome::Empty) kuv::fuzz::fail("an empty journal not told empty");
        return;
    }
    if (got != ReadOutcome::Read) kuv::fuzz::fail("a journal file not read");
    if (text != upToZero(kfDecodeText(bytes))) kuv::fuzz::fail("the journal's text differs from its bytes' text");
    const QStringList lines = JournalLines(text);
    bool rewritable = true;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.contains(u'\n')) kuv::fuzz::fail("a row empty or holding a line feed", line);
        checkPieces(JournalFields(line), line, QStringLiteral("\t"), "journal fields");
        // A row that ends in a carriage return loses it on the way back, and a lone
        // surrogate has no UTF-8 form.
        if (line.endsWith(u'\r') || !wholeUtf16(line)) rewritable = false;
    }
    if (!rewritable) return;
    QString table;
    for (const QString& line : lines) table += line + QLatin1Char('\n');
    const QString again = path + QStringLiteral(".again.txt");
    if (kfWriteFileTextW(again, table) != KF_OK) kuv::fuzz::fail("the rewrite cannot be written");
    QString back;
    const ReadOutcome reread = ReadWholeText(again, TextCoding::Utf8, &back);
    if (reread != ReadOutcome::Read || JournalLines(back) != lines)
        kuv::fuzz::fail("the rewritten journal reads back other rows");
}

// The extended journal: each row of the text, and the whole text, as a received text.
void checkExtended(const QString& text, const QString& delimiter) {
    QStringList texts = text.split(u'\n');
    texts.append(text);
    for (const QString& line : texts) {
        const QStringList fields = LineFields(line, delimiter);
        QString flat = line;
        flat.remove(u'\n');
        flat.remove(u'\r');
        checkPieces(fields, flat, delimiter, "extended fields");
        for (const QString& f : fields) {
            if (f.contains(u'\r')) kuv::fuzz::fail("a field holds a carriage return", f);
            checkTime(f);
        }
    }
}

// The read block: the whole file as UTF-8 or as ANSI, up to the first zero.
void checkRead(const QString& path, const QByteArray& bytes) {
    QString text;
    const ReadOutcome ansi = ReadWholeText(path, TextCoding::Ansi, &text);
    if (bytes.isEmpty() ? ansi != ReadOutcome::Empty : ansi != ReadOutcome::Read)
        kuv::fuzz::fail("an ANSI read told the wrong outcome");
    const qsizetype zero = bytes.indexOf('\0');
    if (!bytes.isEmpty() && text != kuv::fromAnsi(zero < 0 ? bytes : bytes.left(zero)))
        kuv::fuzz::fail("the ANSI text differs from its bytes");
    QString kept = QStringLiteral("kept");
    const ReadOutcome unknown = ReadWholeText(path, TextCoding::Unknown, &kept);
    if (unknown != (bytes.isEmpty() ? ReadOutcome::Empty : ReadOutcome::Failed) || kept != QLatin1String("kept"))
        kuv::fuzz::fail("an unknown encoding read or changed the text");
}

// A UTF-8 text with one bad byte put between two of its characters reads as that
// text with U+FFFD in the byte's place, nothing else changed.
void checkBadByte(const QByteArray& bytes) {
    if (bytes.contains('\0') || bytes.startsWith("\xEF\xBB\xBF")) return;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError() || std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x80; })) return;
    qsizetype at = text.size() / 2;
    if (at > 0 && text[at - 1].isHighSurrogate()) --at;
    const QByteArray damaged = text.left(at).toUtf8() + '\xFF' + text.mid(at).toUtf8();
    if (kfDecodeText(damaged) != text.left(at) + QChar(0xFFFD) + text.mid(at))
        kuv::fuzz::fail("a bad byte in a UTF-8 text changed more than itself", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = std::min<std::size_t>(size - 1, data[0] % 4);
    const QString delimiter = QString::fromLatin1(reinterpret_cast<const char*>(data) + 1, qsizetype(cut));
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1 + cut, qsizetype(size - 1 - cut));
    const QString path = kuv::fuzz::file(QStringLiteral("journal.txt"));
    if (!kuv::fuzz::writeFile(path, bytes)) kuv::fuzz::fail("the journal cannot be written");
    checkJournal(path, bytes);
    checkRead(path, bytes);
    checkExtended(kfDecodeText(bytes), delimiter);
    checkBadByte(bytes);
    return 0;
}
