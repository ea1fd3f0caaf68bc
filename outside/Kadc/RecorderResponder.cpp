// The simulated autonomous recorder: its disk, clock and command packets.
#include "KadcDeviceSims.h"

#include <algorithm>
#include <cctype>

namespace kadcsim {

namespace {

// Answers the recorder's command packets from an in-memory disk. command logs the request code,
// looks up or changes m_disk through find, putFile and eraseFile, and queues the replies in the
// order they are to be received. An incoming file is spread over several requests: kWrite opens
// it, kWriteData appends to m_writeBytes and kWriteEnd stores the result, with m_writing linking
// them. A request that cannot be met gets a reply with nonzero status, while an unknown code or an
// unusable data packet makes command itself return an error.
constexpr std::uint16_t kList = 261, kStatus = 264, kSetClock = 265, kRead = 272, kData = 273, kRemove = 276,
                        kWrite = 278, kWriteData = 279, kWriteEnd = 280;
constexpr std::size_t kEntry = 24;

// The sizes are compared first because std::equal reads b for the full length of a. The casts are
// needed because std::tolower is undefined for negative values other than EOF.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

Packet reply(std::uint16_t code, std::uint16_t status, std::int32_t length = 0) {
    Packet p;
    p.setCode(code);
    p.setStatus(status);
    p.setLength(length);
    return p;
}

// Hours start at bit 11, minutes at bit 5, and seconds are stored halved, so an odd second is
// lost: 13:45:31 gives 26624 + 1440 + 15 = 28079, which reads back as 13:45:30.
std::uint16_t fatTime(const RecorderResponder::Clock& c) {
    return std::uint16_t((c.hour << 11) | (c.minute << 5) | (c.second / 2));
}
std::uint16_t fatDate(const RecorderResponder::Clock& c) {
    return std::uint16_t(((c.year - 1980) << 9) | (c.month << 5) | c.day);
}

} // namespace

RecorderResponder::RecorderResponder() { putFile("CONFIG.PAR", defaultConfig()); }

std::vector<std::uint8_t> RecorderResponder::defaultConfig() {
    std::vector<std::uint8_t> b(kConfigSize);
    // Since 7 is odd, the 80 pattern bytes all differ, so one that is moved or lost in a round
    // trip can be noticed. The fields below then overwrite their own places.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t((i * 7 + 3) & 0xFF);
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = std::uint8_t(v);
        b[at + 1] = std::uint8_t(v >> 8);
    };
    put16(0, 0x5043);          // "CP"
    put16(2, 30);              // GPS delay
    put16(38, 3600);           // duration
    put16(40, 0);
    for (std::size_t i = 64; i < 72; ++i) b[i] = 0;   // start: 1970
    put16(72, 0);
    put16(74, 0x0001);
    return b;
}

std::optional<std::string> RecorderResponder::requestName(const Packet& p) {
    const std::uint8_t* d = p.data();
    // The name must be non-empty and end in a zero byte within the 504 data bytes; otherwise the
    // request counts as having no name.
    const auto* end = std::find(d, d + Packet::kDataSize, std::uint8_t(0));
    if (end == d + Packet::kDataSize || end == d) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(d), std::size_t(end - d));
}

std::vector<RecorderResponder::Entry>::iterator RecorderResponder::find(const std::string& name) {
    return std::find_if(m_disk.begin(), m_disk.end(), [&](const Entry& e) { return sameName(e.name, name); });
}
std::vector<RecorderResponder::Entry>::const_iterator RecorderResponder::find(const std::string& name) const {
    return std::find_if(m_disk.begin(), m_disk.end(), [&](const Entry& e) { return sameName(e.name, name); });
}

void RecorderResponder::putFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Replacing keeps the entry's place and its first spelling: storing "config.par" over
    // "CONFIG.PAR" leaves the name in capitals.
    if (auto it = find(name); it != m_disk.end()) it->bytes = bytes;
    else m_disk.push_back(Entry{name, bytes});
}

void RecorderResponder::putText(const std::string& name, const std::string& text) {
    putFile(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::optional<std::vector<std::uint8_t>> RecorderResponder::file(const std::string& name) const {
    if (auto it = find(name); it != m_disk.end()) return it->bytes;
    return std::nullopt;
}

std::optional<std::string> RecorderResponder::text(const std::string& name) const {
    if (auto f = file(name)) return std::string(f->begin(), f->end());
    return std::nullopt;
}

bool RecorderResponder::eraseFile(const std::string& name) {
    auto it = find(name);
    if (it == m_disk.end()) return false;
    m_disk.erase(it);
    return true;
}

std::vector<std::string> RecorderResponder::fileNames() const {
    std::vector<std::string> names;
    for (const Entry& e : m_disk) names.push_back(e.name);
    return names;
}

void RecorderResponder::clearDisk() { m_disk.clear(); }

void RecorderResponder::closed() {
    if (m_writing) ++abandonedWrites;
    m_writing = false;
    m_writeBytes.clear();
}

std::int32_t RecorderResponder::command(const Packet& request, std::deque<Packet>& replies) {
    const std::uint16_t code = request.code();
    requests.push_back(code);
    switch (code) {
    case kList: {
        if (m_disk.empty()) {
            replies.push_back(reply(kList, 1, 0));
            break;
        }
        // The vector starts zeroed, which pads short names and leaves bytes 18 and 19 of an entry
        // at 0. At 24 bytes each, exactly 21 entries fill a packet's 504 data bytes, so none is
        // split between packets.
        std::vector<std::uint8_t> list(m_disk.size() * kEntry);
        for (std::size_t i = 0; i < m_disk.size(); ++i) {
            std::uint8_t* e = list.data() + i * kEntry;
            const std::string& n = m_disk[i].name;
            std::copy_n(n.begin(), std::min(n.size(), std::size_t(13)), e);
            e[13] = 0x20;
            // Entries hold no time of their own, so each file is listed with the recorder's
            // current clock.
            e[14] = std::uint8_t(fatTime(clock));
            e[15] = std::uint8_t(fatTime(clock) >> 8);
            e[16] = std::uint8_t(fatDate(clock));
            e[17] = std::uint8_t(fatDate(clock) >> 8);
            const auto size = std::uint32_t(m_disk[i].bytes.size());
            for (int k = 0; k < 4; ++k) e[20 + k] = std::uint8_t(size >> (8 * k));
        }
        // This length covers the whole list, while each later part gives only its own: 22 files
        // announce 528, then come parts of 504 and 24.
        Packet first = reply(kList, 0, std::int32_t(list.size()));
        first.setI32(8, checkWord);
        replies.push_back(first);
        for (std::size_t at = 0; at < list.size(); at += Packet::kDataSize) {
            Packet part = reply(kList, 0, 0);
            const std::size_t n = std::min(Packet::kDataSize, list.size() - at);
            std::copy_n(list.begin() + std::ptrdiff_t(at), n, part.data());
            part.setLength(std::int32_t(n));
            replies.push_back(part);
        }
        break;
    }
    case kStatus: {
        Packet p = reply(kStatus, 0, 10);
        p.setU16(8, fatTime(clock));
        p.setU16(10, 0);
        p.setU16(12, std::uint16_t(clock.day));
        p.setU16(14, std::uint16_t(clock.month));
        p.setU16(16, std::uint16_t(clock.year - 1980));
        replies.push_back(p);
        break;
    }
    case kSetClock: {
        const std::uint32_t word = request.u32(8);
        Clock c;
        // This word is laid out differently from fatTime: minutes start at bit 6 and seconds are
        // whole, so 13:45:31 arrives as 13 * 4096 + 45 * 64 + 31 = 56159. The hour is not masked,
        // so stray high bits push it past 23 and the request is refused.
        c.hour = int(word / 4096);
        c.minute = int((word / 64) % 64);
        c.second = int(word % 64);
        c.day = request.u16(12);
        c.month = request.u16(14);
        c.year = request.u16(16) + 1980;
        const bool valid = c.hour < 24 && c.minute < 60 && c.second < 60 && c.day >= 1 && c.day <= 31 &&
                           c.month >= 1 && c.month <= 12;
        if (valid) {
            clock = c;
            ++clockSets;
        }
        replies.push_back(reply(kSetClock, valid ? 0 : 1));
        break;
    }
    case kRead: {
        const auto name = requestName(request);
        auto it = name ? find(*name) : m_disk.end();
        if (it == m_disk.end()) {
            replies.push_back(reply(kRead, 1));
            break;
        }
        replies.push_back(reply(kRead, 0, std::int32_t(it->bytes.size())));
        for (std::int32_t i = 0; i < readRepeats; ++i) replies.push_back(reply(kRead, 0));
        const std::vector<std::uint8_t>& b = it->bytes;
        // With readRepeats 1, a 1000-byte file gives six replies: two kRead, kData of 504, 496 and
        // 0 bytes, and a last kRead. An empty file goes straight to the zero-length kData that
        // marks the end.
        for (std::size_t at = 0; at < b.size(); at += Packet::kDataSize) {
            const std::size_t n = std::min(Packet::kDataSize, b.size() - at);
            Packet p = reply(kData, 0, std::int32_t(n));
            std::copy_n(b.begin() + std::ptrdiff_t(at), n, p.data());
            replies.push_back(p);
        }
        replies.push_back(reply(kData, 0, 0));
        replies.push_back(reply(kRead, 0, 0));   // the closing packet after the end
        break;
    }
    case kRemove: {
        const auto name = requestName(request);
        const bool removed = name && eraseFile(*name);
        replies.push_back(reply(kRemove, removed ? 0 : 1));
        break;
    }
    case kWrite: {
        const auto name = requestName(request);
        std::uint16_t status = 0;
        if (!name || name->size() > kNameMax) status = 1;
        else if (refuseOverwrite && find(*name) != m_disk.end()) status = 2;
        // A new kWrite drops a write still open, even when the new one is itself refused.
        if (m_writing) ++abandonedWrites;
        m_writing = status == 0;
        m_writeName = name.value_or(std::string());
        m_writeBytes.clear();
        replies.push_back(reply(kWrite, status));
        break;
    }
    case kWriteData: {
        // Data packets get no reply, so the return value is the only sign of a bad one; the bytes
        // gathered so far are kept.
        if (!m_writing) return KADC_ERR_ARGUMENT;
        const std::int32_t n = request.length();
        if (n < 1 || std::size_t(n) > Packet::kDataSize) return KADC_ERR_ARGUMENT;
        m_writeBytes.insert(m_writeBytes.end(), request.data(), request.data() + n);
        break;
    }
    case kWriteEnd: {
        const bool writing = m_writing;
        // An end with no data before it stores an empty file; an end without an open write changes
        // nothing and gets status 1.
        if (writing) putFile(m_writeName, m_writeBytes);
        m_writing = false;
        m_writeBytes.clear();
        replies.push_back(reply(kWriteEnd, writing ? 0 : 1));
        break;
    }
    default:
        return KADC_ERR_ARGUMENT;
    }
    return KADC_OK;
}

static ResponderRegistration recorderKind("recorder", [] { return std::make_unique<RecorderResponder>(); });

} // namespace kadcsim
