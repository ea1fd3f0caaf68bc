/*
 * Converts between QString and 8-bit text in a named code page, through iconv. The public
 * functions pick a name, either from the ANSI or OEM setting or from the caller, and hand it to
 * encodeWith() or decodeWith(). These take a descriptor cached for the calling thread, reset its
 * state and loop until the input is used up, putting a replacement where a character can't be
 * converted. A name iconv can't open gives an empty result and one warning.
 */
#include <kuv/codepage.h>
#include <kuv/settings.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace kuv {

namespace {

static_assert(std::endian::native == std::endian::little, "QString data is passed to iconv as UTF-16LE");

const iconv_t kNone = iconv_t(-1);

// This thread's descriptors, by code page name, opened on first use.
struct Descriptors {
    // The tried flags remember a failed open as well, so an unknown name costs one iconv_open()
    // per direction and thread.
    struct Pair {
        iconv_t enc = kNone, dec = kNone;
        bool encTried = false, decTried = false;
    };
    std::unordered_map<std::string, Pair> byName;
    ~Descriptors() {
        for (auto& [name, p] : byName) {
            if (p.enc != kNone) iconv_close(p.enc);
            if (p.dec != kNone) iconv_close(p.dec);
        }
    }
};
// An iconv descriptor carries conversion state, so two threads must not convert with the same one
// at once.
thread_local Descriptors t_descriptors;

iconv_t encoder(const std::string& cp) {
    if (cp.empty()) return kNone;   // iconv would take "" as the locale's charset
    auto& p = t_descriptors.byName[cp];
    if (!p.encTried) {
        p.encTried = true;
        p.enc = iconv_open(cp.c_str(), "UTF-16LE");
    }
    return p.enc;
}

iconv_t decoder(const std::string& cp) {
    if (cp.empty()) return kNone;
    auto& p = t_descriptors.byName[cp];
    if (!p.decTried) {
        p.decTried = true;
        p.dec = iconv_open("UTF-16LE", cp.c_str());
    }
    return p.dec;
}

// Makes the name iconv is asked for: " 1251 " becomes "CP1251", "65001" becomes "UTF-8", and a
// name that isn't a number, such as "KOI8-R", is only trimmed.
std::string canonicalName(const QString& name) {
    QString n = name.trimmed();
    bool number = false;
    const uint value = n.toUInt(&number);
    if (number) return value == 65001 ? std::string("UTF-8") : "CP" + std::to_string(value);
    return n.toStdString();
}

// The set is keyed by name alone and shared by all threads: a name warns once, whichever message
// came first.
void warnOnce(const std::string& cp, const char* what) {
    static std::mutex m;
    static std::set<std::string> warned;
    std::lock_guard lock(m);
    if (warned.insert(cp).second) qWarning("kuv code pages: %s \"%s\"", what, cp.c_str());
}

std::string settingOrDefault(const char* value, const char* def) {
    std::string cp = canonicalName(Settings::instance().readString(QStringLiteral("Kuv\\KuvView"), QString::fromLatin1(value)));
    if (cp.empty()) return def;
    // Both directions must open, because one name serves toAnsi() and fromAnsi() alike.
    if (encoder(cp) != kNone && decoder(cp) != kNone) return cp;
    warnOnce(cp, "unknown code page in the settings, using the default instead of");
    return def;
}

std::string ansiName() { return settingOrDefault("AnsiCodePage", "CP1251"); }
std::string oemName() { return settingOrDefault("OemCodePage", "CP866"); }

bool isHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

QByteArray encodeWith(const std::string& cp, QStringView s) {
    iconv_t cd = encoder(cp);
    if (cd == kNone) {
        warnOnce(cp, "unknown code page");
        return {};
    }
    // The descriptor is reused, so clear any shift state an earlier conversion left in it.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(s.utf16()));
    size_t inLeft = size_t(s.size()) * 2;
    // One byte per UTF-16 unit is enough for single-byte pages; longer output ends in E2BIG below
    // and grows the buffer.
    QByteArray out(s.size() + 16, Qt::Uninitialized);
    size_t used = 0;
    auto room = [&](size_t need) {
        if (size_t(out.size()) - used < need) out.resize(out.size() * 2 + qsizetype(need));
    };
    while (inLeft) {
        char* o = out.data() + used;
        size_t oLeft = size_t(out.size()) - used;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Counted on failure too: iconv has by then written what it could and moved in and inLeft
        // up to the character that stopped it.
        used = size_t(out.size()) - oLeft;
        if (r != size_t(-1)) continue;
        if (errno == E2BIG) {
            room(16);
            continue;
        }
        if (errno != EILSEQ && errno != EINVAL) break;
        // A character the code page lacks, or a lone surrogate: one '?'.
        char16_t c, next = 0;
        std::memcpy(&c, in, 2);
        if (inLeft >= 4) std::memcpy(&next, in + 2, 2);
        // U+1F600 is the pair D83D DE00: 4 bytes are skipped and one '?' written. A D83D with no
        // low half after it skips 2.
        const size_t skip = isHigh(c) && isLow(next) ? 4 : 2;
        room(1);
        out[qsizetype(used++)] = '?';
        in += skip;
        inLeft -= skip;
    }
    for (;;) {   // the closing shift of stateful encodings
        char* o = out.data() + used;
        size_t oLeft = size_t(out.size()) - used;
        size_t r = iconv(cd, nullptr, nullptr, &o, &oLeft);
        used = size_t(out.size()) - oLeft;
        if (r == size_t(-1) && errno == E2BIG) {
            room(16);
            continue;
        }
        break;
    }
    out.resize(qsizetype(used));
    return out;
}

QString decodeWith(const std::string& cp, const char* data, size_t size) {
    iconv_t cd = decoder(cp);
    if (cd == kNone) {
        warnOnce(cp, "unknown code page");
        return {};
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    QString out(qsizetype(size) + 8, Qt::Uninitialized);
    // out.size() counts 2-byte units while iconv counts bytes, hence the factors of 2: 3 input
    // bytes give 11 units, which is room for 22 bytes.
    size_t used = 0;   // bytes of out
    auto room = [&](size_t need) {
        if (size_t(out.size()) * 2 - used < need) out.resize(out.size() * 2 + qsizetype(need));
    };
    while (inLeft) {
        char* o = reinterpret_cast<char*>(out.data()) + used;
        size_t oLeft = size_t(out.size()) * 2 - used;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        used = size_t(out.size()) * 2 - oLeft;
        if (r != size_t(-1)) break;
        if (errno == E2BIG) {
            room(16);
            continue;
        }
        if (errno != EILSEQ && errno != EINVAL) break;
        // An undefined byte (or a sequence cut off at the end): U+FFFD.
        room(2);
        out[qsizetype(used / 2)] = QChar(0xFFFD);
        used += 2;
        // Going on one byte at a time can give several marks for one broken sequence: UTF-8 text
        // ending in E2 82 yields two U+FFFD.
        ++in;
        --inLeft;
    }
    out.resize(qsizetype(used / 2));
    return out;
}

} // namespace

QString ansiCodePage() { return QString::fromStdString(ansiName()); }
QString oemCodePage() { return QString::fromStdString(oemName()); }

QByteArray toAnsi(const QString& s) { return encodeWith(ansiName(), s); }
QString fromAnsi(const QByteArray& bytes) { return decodeWith(ansiName(), bytes.constData(), size_t(bytes.size())); }
// A null pointer gives a null QString; otherwise the text ends at the first zero byte.
QString fromAnsi(const char* s) { return s ? decodeWith(ansiName(), s, std::strlen(s)) : QString(); }
QByteArray toOem(const QString& s) { return encodeWith(oemName(), s); }
QString fromOem(const QByteArray& bytes) { return decodeWith(oemName(), bytes.constData(), size_t(bytes.size())); }

QByteArray encode(const char* codepage, const QString& s) {
    return encodeWith(canonicalName(QString::fromLatin1(codepage)), s);
}

QString decode(const char* codepage, const QByteArray& bytes) {
    return decodeWith(canonicalName(QString::fromLatin1(codepage)), bytes.constData(), size_t(bytes.size()));
}

} // namespace kuv
