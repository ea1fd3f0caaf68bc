/*
 * Reads and writes files whole or as streams, for paths in Windows or POSIX form, and reports the
 * outcome as KF_ codes. Whole-file reads mostly pass through readAll, and whole-file writes
 * through writeWhole, which replaces the target only once all bytes are written. Text is decoded
 * by its mark, then by its zero bytes, then as UTF-8, with kuv::fromAnsi as the last resort. A
 * stream fixes its mode and encoding at open: a text stream for reading decodes the whole file
 * then and serves it from memory, while a binary one reads from the file. kfOpenFile gives the
 * stream to the caller, who must end it with kfCloseFile.
 */
#include <KuvFile.h>

#include <kuv/codepage.h>
#include <kuv/paths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LeBom("\xFF\xFE", 2);
const QByteArray kUtf16BeBom("\xFE\xFF", 2);

enum class Encoding { Utf8, Utf16Le, Utf16Be };

// Windows text or POSIX to a POSIX path; empty when there is none.
QString mapped(const QString& path) {
    // The trimming is only for the test; a path that is not blank is passed on with its spaces.
    if (path.trimmed().isEmpty()) return {};
    return kuv::toPosix(path);
}

int errorOf(const QFileDevice& f) {
    switch (f.error()) {
    case QFileDevice::NoError: return KF_OK;
    case QFileDevice::PermissionsError: return KF_E_ACCESS;
    case QFileDevice::OpenError:
        // OpenError does not tell the cause, so the file's existence decides: a file that is there
        // but does not open counts as an access error.
        return QFileInfo::exists(f.fileName()) ? KF_E_ACCESS : KF_E_NOT_FOUND;
    default: return KF_E_IO;
    }
}

// Checks the path for reading a file: 0, or the error.
int checkReadable(const QString& posix) {
    if (posix.isEmpty()) return KF_E_ARGUMENT;
    QFileInfo fi(posix);
    if (!fi.exists()) return KF_E_NOT_FOUND;
    if (fi.isDir()) return KF_E_IS_DIR;
    return KF_OK;
}

int readAll(const QString& path, QByteArray* out) {
    const QString posix = mapped(path);
    // This form relies on KF_OK being 0, as do the other early returns written like it.
    if (int rc = checkReadable(posix)) return rc;
    QFile f(posix);
    if (!f.open(QIODevice::ReadOnly)) return errorOf(f);
    *out = f.readAll();
    // QFile::readAll has no failure value of its own, so the error state is asked. On failure *out
    // may already hold part of the file.
    if (f.error() != QFileDevice::NoError) return KF_E_IO;
    return KF_OK;
}

// Adds no mark; callers that start a file write it themselves.
QByteArray encode(const QString& text, Encoding e) {
    switch (e) {
    case Encoding::Utf16Le: {
        QByteArray b(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return b;   // little-endian host
    }
    case Encoding::Utf16Be: {
        QByteArray b(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            // High byte first: U+0421 becomes 04 21.
            b[2 * i] = char(c >> 8);
            b[2 * i + 1] = char(c & 0xFF);
        }
        return b;
    }
    case Encoding::Utf8: break;
    }
    return text.toUtf8();
}

QByteArray markOf(Encoding e) {
    return e == Encoding::Utf16Le ? kUtf16LeBom : e == Encoding::Utf16Be ? kUtf16BeBom : kUtf8Bom;
}

// The encoding a file's first bytes name (UTF-8 when they name none).
Encoding encodingOfMark(const QByteArray& head) {
    if (head.startsWith(kUtf16LeBom)) return Encoding::Utf16Le;
    if (head.startsWith(kUtf16BeBom)) return Encoding::Utf16Be;
    return Encoding::Utf8;
}

// The encoding of a file's first bytes by the reading rules (UTF-8 unless they are UTF-16).
Encoding encodingOfText(const QByteArray& head) {
    if (head.startsWith(kUtf8Bom)) return Encoding::Utf8;
    if (head.startsWith(kUtf16LeBom) || head.startsWith(kUtf16BeBom)) return encodingOfMark(head);
    // Characters below U+0100 have a zero high byte, and its place gives the byte order: "A" is 41
    // 00 in little-endian, with the zero at an odd offset, and 00 41 in big-endian. A tie counts
    // as little-endian.
    qsizetype evenNuls = 0, oddNuls = 0;
    for (qsizetype i = 0; i < head.size(); ++i)
        if (head[i] == '\0') ++(i % 2 ? oddNuls : evenNuls);
    if (evenNuls + oddNuls == 0) return Encoding::Utf8;
    return evenNuls > oddNuls ? Encoding::Utf16Be : Encoding::Utf16Le;
}

QString fromUtf16(const char* p, qsizetype bytes, bool bigEndian) {
    // An odd last byte is dropped: 5 bytes give 2 characters.
    QString s(bytes / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        // lo is the first byte of the pair and hi the second, whatever the order. The bytes 04 21
        // give U+0421 as big-endian and U+2104 as little-endian.
        const auto lo = std::uint8_t(p[2 * i]), hi = std::uint8_t(p[2 * i + 1]);
        s[i] = QChar(bigEndian ? char16_t(lo << 8 | hi) : char16_t(hi << 8 | lo));
    }
    return s;
}

int writeWhole(const QString& path, const QByteArray& bytes) {
    const QString posix = mapped(path);
    if (posix.isEmpty()) return KF_E_ARGUMENT;
    QFileInfo fi(posix);
    if (fi.isDir()) return KF_E_IS_DIR;
    QFileInfo folder(fi.absolutePath());
    // A missing folder is an error here; kfCreatePath is the call that makes folders.
    if (!folder.exists()) return KF_E_NOT_FOUND;
    if (!folder.isDir()) return KF_E_NOT_DIR;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure before
    // that leaves the old file as it was.
    QSaveFile f(posix);
    // Unbuffered, so that a short write (disk full, size limit) is seen here: a buffered
    // one is flushed by commit, which then keeps the cut file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return errorOf(f);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return KF_E_IO;
    }
    return f.commit() ? KF_OK : KF_E_IO;
}

// Whether bytes that are not all UTF-8 are a UTF-8 text with bad bytes: they hold
// at least as many well-formed multi-byte sequences as bytes that start none (an
// 8-bit text in Cyrillic is nearly all of the second kind).
bool mostlyUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype good = 0, bad = 0;
    for (qsizetype i = 0; i < n;) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The number of continuation bytes the lead byte asks for. Stray continuation bytes, C0,
        // C1 and everything from F5 up give -1 and count as bad.
        const int more = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
        bool ok = more > 0;
        // The bound is tested before the byte is read, so a sequence cut off by the end of the
        // data counts as bad.
        for (int k = 1; ok && k <= more; ++k) ok = i + k < n && (p[i + k] & 0xC0) == 0x80;
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        if (ok) {
            const std::uint8_t second = p[i + 1];
            ok = !((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) || (b == 0xF0 && second < 0x90) ||
                   (b == 0xF4 && second > 0x8F));
        }
        if (ok) {
            ++good;
            i += 1 + more;
        } else {
            // Only one byte is skipped, because the next may start a good sequence: E2 D0 A1
            // counts one bad byte and then one good sequence.
            ++bad;
            ++i;
        }
    }
    // Without the first test, bytes with neither kind would pass as 0 >= 0.
    return good > 0 && good >= bad;
}

} // namespace

QString kfDecodeText(const QByteArray& bytes) {
    if (bytes.startsWith(kUtf8Bom)) {
        // Only the file's own mark goes: a U+FEFF the text starts with is text.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return utf8(QByteArrayView(bytes).sliced(3));
    }
    // The marks are tested before the zero bytes, since marked UTF-16 usually holds zeros too. The
    // 2 bytes of the mark are not part of the text.
    if (bytes.startsWith(kUtf16LeBom)) return fromUtf16(bytes.constData() + 2, bytes.size() - 2, false);
    if (bytes.startsWith(kUtf16BeBom)) return fromUtf16(bytes.constData() + 2, bytes.size() - 2, true);
    // A single zero byte is enough to take the bytes as UTF-16. "Hi" as 48 00 69 00 has two zeros
    // at odd offsets and none at even ones, so it is read as little-endian.
    if (bytes.contains('\0')) {
        qsizetype evenNuls = 0, oddNuls = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\0') ++(i % 2 ? oddNuls : evenNuls);
        return fromUtf16(bytes.constData(), bytes.size(), evenNuls > oddNuls);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    // A UTF-8 text with bad bytes keeps its text, only the bad sequences replaced (U+FFFD).
    if (!utf8.hasError() || mostlyUtf8(bytes)) return s;
    // Reached only when UTF-8 decoding failed and bad bytes outweigh the good sequences; plain
    // ASCII does not get here.
    return kuv::fromAnsi(bytes);
}

int kfFileExistsW(const QString& path) {
    const QString posix = mapped(path);
    // A folder answers 0, as does a path that cannot be mapped.
    return !posix.isEmpty() && QFileInfo(posix).isFile() ? 1 : 0;
}

int kfCreatePath(const QString& path) {
    const QString posix = mapped(path);
    if (posix.isEmpty()) return KF_E_ARGUMENT;
    // The separator at the end of the path as given decides what is made: "C:\a\b\" makes b as
    // well, "C:\a\b" only a, taking b for a file name.
    const bool folderItself = path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'));
    const QString folder = folderItself ? posix : QFileInfo(posix).absolutePath();
    QFileInfo fi(folder);
    if (fi.isDir()) return KF_OK;
    // A file somewhere on the way makes the chain impossible.
    for (QString up = folder; !up.isEmpty() && up != QLatin1String("/"); up = QFileInfo(up).absolutePath()) {
        QFileInfo part(up);
        if (part.exists()) {
            if (!part.isDir()) return KF_E_NOT_DIR;
            // The nearest part that exists is a folder, so nothing above it needs a look.
            break;
        }
    }
    return QDir().mkpath(folder) ? KF_OK : KF_E_ACCESS;
}

int kfGetFileSizeInBytes(const QString& path, std::uint64_t* size) {
    if (!size) return KF_E_ARGUMENT;
    const QString posix = mapped(path);
    if (int rc = checkReadable(posix)) return rc;
    *size = std::uint64_t(QFileInfo(posix).size());
    return KF_OK;
}

int kfGetFileSizeInBytes(const QString& path, std::uint32_t* size) {
    if (!size) return KF_E_ARGUMENT;
    std::uint64_t s = 0;
    if (int rc = kfGetFileSizeInBytes(path, &s)) return rc;
    // A size of 4 GiB or more is refused rather than cut to its low 32 bits, and *size stays
    // untouched.
    if (s > 0xFFFFFFFFull) return KF_E_TOO_BIG;
    *size = std::uint32_t(s);
    return KF_OK;
}

int kfReadFileTextW(const QString& path, QString* text) {
    if (!text) return KF_E_ARGUMENT;
    QByteArray bytes;
    // *text is assigned only after a successful read, so on an error the caller's text stays.
    if (int rc = readAll(path, &bytes)) return rc;
    *text = kfDecodeText(bytes);
    return KF_OK;
}

// capacity does not count the closing zero: a text that fills it puts the zero at
// buffer[capacity], so the buffer needs room for capacity + 1 characters. A longer text is cut and
// still gives KF_OK.
int kfReadFileTextW(const QString& path, QChar* buffer, std::size_t capacity) {
    if (!buffer) return KF_E_ARGUMENT;
    QString text;
    if (int rc = kfReadFileTextW(path, &text)) return rc;
    std::size_t n = std::min<std::size_t>(std::size_t(text.size()), capacity);
    // Keeps a cut from splitting a surrogate pair: for "ab" and an emoji (4 units) with capacity
    // 3, the third unit is a high surrogate, so only 2 are copied. A text that fits is not
    // touched.
    if (n > 0 && n < std::size_t(text.size()) && text[qsizetype(n) - 1].isHighSurrogate()) --n;
    std::copy(text.cbegin(), text.cbegin() + qsizetype(n), buffer);
    buffer[n] = QChar(0);
    return KF_OK;
}

int kfReadFileTextA(const QString& path, char* buffer, std::size_t capacity) {
    if (!buffer) return KF_E_ARGUMENT;
    QByteArray bytes;
    if (int rc = readAll(path, &bytes)) return rc;
    // The bytes go out undecoded, so a cut may fall inside a multi-byte character. As in the wide
    // form, the zero needs one place beyond capacity.
    const std::size_t n = std::min<std::size_t>(std::size_t(bytes.size()), capacity);
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = '\0';
    return KF_OK;
}

int kfReadFileBinary(const QString& path, QByteArray* bytes) {
    if (!bytes) return KF_E_ARGUMENT;
    return readAll(path, bytes);
}

int kfReadFileBinary(const QString& path, void* buffer, std::size_t count) {
    if (!buffer && count > 0) return KF_E_ARGUMENT;
    const QString posix = mapped(path);
    if (int rc = checkReadable(posix)) return rc;
    QFile f(posix);
    if (!f.open(QIODevice::ReadOnly)) return errorOf(f);
    // Comes after the open, so a count of 0 still reports a missing or unreadable file.
    if (count == 0) return KF_OK;
    const qint64 got = f.read(static_cast<char*>(buffer), qint64(count));
    // Fewer bytes than asked is an error; a longer file is fine and gives its first count bytes.
    return got == qint64(count) ? KF_OK : KF_E_IO;
}

// The mark is written even for an empty text, which makes a file of 3 bytes.
int kfWriteFileTextW(const QString& path, const QString& text) { return writeWhole(path, kUtf8Bom + text.toUtf8()); }

int kfWriteFileBinary(const QString& path, const QByteArray& bytes) { return writeWhole(path, bytes); }

int kfWriteFileBinary(const QString& path, const void* data, std::size_t count) {
    // Null data is accepted with a count of 0 and writes an empty file.
    if (!data && count > 0) return KF_E_ARGUMENT;
    return writeWhole(path, QByteArray(static_cast<const char*>(data), qsizetype(count)));
}

int kfAddTextToFileW(const QString& path, const QString& text) {
    const QString posix = mapped(path);
    if (posix.isEmpty()) return KF_E_ARGUMENT;
    QFileInfo fi(posix);
    if (fi.isDir()) return KF_E_IS_DIR;
    QFile f(posix);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) return errorOf(f);
    // Taken before the write, because it both tells a new file from an old one and is the size to
    // go back to on failure.
    const qint64 before = f.size();
    QByteArray out;
    if (before == 0) {
        out = kUtf8Bom + text.toUtf8();
    } else {
        // A second handle reads the start, so the position of the appending one is not disturbed.
        // 256 bytes are enough for the guess; if this open fails, first stays empty and the text
        // goes out as UTF-8.
        QFile head(posix);
        QByteArray first;
        if (head.open(QIODevice::ReadOnly)) first = head.read(256);
        out = encode(text, encodingOfText(first));
    }
    if (f.write(out) != out.size()) {
        f.resize(before);   // a failed append leaves the file as it was
        return KF_E_IO;
    }
    return KF_OK;
}

// ---- streams ---------------------------------------------------------------------------------------

struct KfFile {
    QFile file;
    bool text = true;
    bool reading = false;
    bool writing = false;
    // Set when the mode named an encoding. Only then does an empty file opened for writing get a
    // mark.
    bool ccs = false;
    // The encoding used for writing text; on append, the mark of the existing file replaces it.
    Encoding encoding = Encoding::Utf8;
    QString decoded;          // text read: the whole file, decoded at open
    // Index into decoded, in UTF-16 units; binary streams use the file's own position instead.
    qsizetype position = 0;
};

// Splits the mode into flags and options, checks both before touching the file, opens it, and then
// prepares the text side. *stream is set to null first, so a caller holds no stream after an error
// that follows.
int kfOpenFile(const QString& path, const QString& mode, KfFile** stream) {
    if (!stream) return KF_E_ARGUMENT;
    *stream = nullptr;
    const QString posix = mapped(path);
    if (posix.isEmpty()) return KF_E_ARGUMENT;

    // "rt, ccs=UTF-8" gives the flags "rt" and the options "ccs=UTF-8".
    const QString flags = mode.section(QLatin1Char(','), 0, 0).trimmed();
    const QString options = mode.section(QLatin1Char(','), 1).trimmed();
    if (flags.isEmpty()) return KF_E_ARGUMENT;
    const QChar kind = flags[0];
    bool plus = false, binary = false, exclusive = false;
    // Later letters override earlier ones, so "rbt" opens as text. The first letter is judged only
    // further down.
    for (qsizetype i = 1; i < flags.size(); ++i) {
        switch (flags[i].unicode()) {
        case '+': plus = true; break;
        case 'b': binary = true; break;
        case 't': binary = false; break;
        case 'x': exclusive = true; break;
        case 'c': case 'n': case 'N': case 'S': case 'R': case 'T': case 'D': break;   // hints without effect
        default: return KF_E_ARGUMENT;
        }
    }
    // Held by the unique_ptr until the end, so each error return below also closes and frees it.
    auto file = std::make_unique<KfFile>();
    file->text = !binary;
    if (!options.isEmpty()) {
        // Spaces and case do not matter: "ccs = utf-8" becomes "CCS=UTF-8", and the 4 below is the
        // length of "CCS=".
        const QString o = options.simplified().remove(QLatin1Char(' ')).toUpper();
        if (!o.startsWith(QLatin1String("CCS=")) || binary) return KF_E_ARGUMENT;
        const QString enc = o.mid(4);
        if (enc == QLatin1String("UTF-8")) file->encoding = Encoding::Utf8;
        else if (enc == QLatin1String("UTF-16LE") || enc == QLatin1String("UNICODE")) file->encoding = Encoding::Utf16Le;
        else return KF_E_ARGUMENT;
        file->ccs = true;
    }
    // Text streams go one way only: the text to read is decoded once at open and would not show
    // later writes. The code below relies on this.
    if (plus && file->text) return KF_E_ARGUMENT;

    QFileInfo fi(posix);
    if (fi.isDir()) return KF_E_IS_DIR;
    QIODevice::OpenMode om;
    if (kind == QLatin1Char('r')) {
        if (!fi.exists()) return KF_E_NOT_FOUND;
        om = plus ? QIODevice::ReadWrite : QIODevice::ReadOnly;
        file->reading = true;
        file->writing = plus;
    } else if (kind == QLatin1Char('w')) {
        // Must come before the open, since Truncate would already have emptied the file.
        if (exclusive && fi.exists()) return KF_E_EXISTS;
        om = (plus ? QIODevice::ReadWrite : QIODevice::WriteOnly) | QIODevice::Truncate;
        file->writing = true;
        file->reading = plus;
    } else if (kind == QLatin1Char('a')) {
        om = (plus ? QIODevice::ReadWrite : QIODevice::WriteOnly) | QIODevice::Append;
        file->writing = true;
        file->reading = plus;
    } else {
        return KF_E_ARGUMENT;
    }
    if (!QFileInfo(fi.absolutePath()).isDir()) return KF_E_NOT_FOUND;
    file->file.setFileName(posix);
    if (!file->file.open(om)) return errorOf(file->file);

    if (file->text && file->reading) {
        const QByteArray bytes = file->file.readAll();
        QString t;
        // With UTF-16LE asked for, unmarked bytes are taken as little-endian without guessing. A
        // UTF-8 or big-endian mark in the file still wins and goes through kfDecodeText.
        if (file->ccs && file->encoding == Encoding::Utf16Le && !bytes.startsWith(kUtf8Bom) &&
            !bytes.startsWith(kUtf16BeBom))
            t = bytes.startsWith(kUtf16LeBom) ? fromUtf16(bytes.constData() + 2, bytes.size() - 2, false)
                                              : fromUtf16(bytes.constData(), bytes.size(), false);
        else
            t = kfDecodeText(bytes);
        // A lone carriage return stays. Writing does not turn line feeds back, so a text read and
        // written again ends its lines with "\n".
        file->decoded = t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    if (file->text && file->writing) {
        // Appending follows the file's own mark over the encoding asked for, so that one file does
        // not mix two. Without a mark the mode's encoding stands.
        if (kind == QLatin1Char('a') && file->file.size() > 0) {
            QFile head(posix);
            if (head.open(QIODevice::ReadOnly)) {
                const QByteArray first = head.read(3);
                if (first.startsWith(kUtf16LeBom) || first.startsWith(kUtf16BeBom) || first.startsWith(kUtf8Bom))
                    file->encoding = encodingOfMark(first);
            }
        } else if (file->ccs && file->file.size() == 0) {
            // The size is 0 after "w" and when appending to a new or empty file, so the mark is
            // written once, at the start.
            const QByteArray mark = markOf(file->encoding);
            if (file->file.write(mark) != mark.size()) return KF_E_IO;
        }
    }
    *stream = file.release();
    return KF_OK;
}

int kfReadFromFileW(KfFile* stream, QChar* buffer, std::size_t count, std::size_t* read) {
    // Zeroed before the checks, so that it is valid after every error.
    if (read) *read = 0;
    if (!stream || (!buffer && count > 0) || !stream->reading) return KF_E_ARGUMENT;
    std::size_t n = 0;
    if (stream->text) {
        n = std::min<std::size_t>(count, std::size_t(stream->decoded.size() - stream->position));
        std::copy(stream->decoded.cbegin() + stream->position, stream->decoded.cbegin() + stream->position + qsizetype(n),
                  buffer);
        stream->position += qsizetype(n);
    } else {
        // A binary stream read as characters is raw little-endian UTF-16, two bytes each, with no
        // mark removed and no line ends changed.
        QByteArray bytes = stream->file.read(qint64(count) * 2);
        // An error after some bytes arrived is not reported by this call; what was read is handed
        // out first.
        if (stream->file.error() != QFileDevice::NoError && bytes.isEmpty()) return KF_E_IO;
        const QString s = fromUtf16(bytes.constData(), bytes.size(), false);
        n = std::size_t(s.size());
        std::copy(s.cbegin(), s.cend(), buffer);
    }
    if (read) *read = n;
    // The closing zero is written only when there is room. A full buffer has none, so callers must
    // go by *read.
    if (n < count) buffer[n] = QChar(0);
    // A short read is still KF_OK; KF_EOF comes from the next call, which finds nothing. With 5
    // characters left and a count of 4, the calls give 4, 1 and then KF_EOF.
    return n > 0 || count == 0 ? KF_OK : KF_EOF;
}

int kfWriteIntoFileW(KfFile* stream, const QString& text) {
    if (!stream || !stream->writing) return KF_E_ARGUMENT;
    // Line ends are written as they stand in text, in both kinds of stream.
    const QByteArray bytes = stream->text ? encode(text, stream->encoding) : encode(text, Encoding::Utf16Le);
    return stream->file.write(bytes) == bytes.size() ? KF_OK : KF_E_IO;
}

int kfReadFromFile(KfFile* stream, void* buffer, std::size_t count, std::size_t* read) {
    if (read) *read = 0;
    // Text streams are refused because their file was already read to its end at open.
    if (!stream || (!buffer && count > 0) || !stream->reading || stream->text) return KF_E_ARGUMENT;
    const qint64 got = stream->file.read(static_cast<char*>(buffer), qint64(count));
    if (got < 0) return KF_E_IO;
    if (read) *read = std::size_t(got);
    return got > 0 || count == 0 ? KF_OK : KF_EOF;
}

int kfWriteIntoFile(KfFile* stream, const void* data, std::size_t count) {
    // Raw bytes are refused on text streams, where they would bypass the stream's encoding.
    if (!stream || (!data && count > 0) || !stream->writing || stream->text) return KF_E_ARGUMENT;
    return stream->file.write(static_cast<const char*>(data), qint64(count)) == qint64(count) ? KF_OK : KF_E_IO;
}

int kfCloseFile(KfFile* stream) {
    if (!stream) return KF_E_ARGUMENT;
    int rc = KF_OK;
    // Buffered writes may fail only when flushed, so a full disk can first show here even if each
    // write call gave KF_OK.
    if (stream->writing && !stream->file.flush()) rc = KF_E_IO;
    stream->file.close();
    if (stream->file.error() != QFileDevice::NoError && rc == KF_OK && stream->writing) rc = KF_E_IO;
    // The stream is freed even when an error is returned, so it must not be used or closed again.
    delete stream;
    return rc;
}
