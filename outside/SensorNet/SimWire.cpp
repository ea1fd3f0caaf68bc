/*
 * Converts the simulator's parameter entries, parameter sets and command slots between their
 * little-endian bytes in shared memory and C++ values, and derives the channel ids, type names and
 * segment names that go with them. An entry is an 8-byte head followed by data, and a set is two
 * lists of entries, one for parameters and one for values. Encoding checks both areas for room
 * before it writes them one after the other. Decoding walks both areas together and pairs entries
 * by type. The functions share no state, so callers synchronise access to the memory themselves.
 */
#include "SimWire.h"

#include <cstdio>
#include <cstdlib>

namespace kuv::sensornet::sim {

using namespace wire;

// ---- ParamEntry ------------------------------------------------------------------------------

ParamEntry ParamEntry::make(std::uint32_t type, std::uint32_t dataBytes, std::uint32_t extra) {
    // The low 12 header bits hold the entry's length including its 8-byte head, so 4087 + 8 = 4095
    // is the largest that fits; more would spill into the type bits above.
    if (dataBytes > 4087) dataBytes = 4087;
    ParamEntry e;
    // An entry without data gets length 0 instead of 8. Type 3 with 8 data bytes gives 0x3000 | 16
    // = 0x3010.
    e.header = ((type & 0x3FF) << 12) | (dataBytes ? dataBytes + 8 : 0);
    e.extra = extra;
    e.data.assign(dataBytes, 0);
    return e;
}

namespace {
// Compares by subtraction, because at + n could wrap round for a huge offset and pass.
bool fits(const ParamEntry& e, std::size_t at, std::size_t n) { return at <= e.data.size() && n <= e.data.size() - at; }
} // namespace

// Offsets in the getters and setters count from the start of the data, after the 8-byte head. A
// value that would reach past the end gives nullopt, not a partial read.
std::optional<std::int32_t> ParamEntry::i32(std::size_t at) const {
    if (!fits(*this, at, 4)) return std::nullopt;
    return std::int32_t(std::uint32_t(getLE(data.data() + at, 4)));
}
std::optional<std::uint32_t> ParamEntry::u32(std::size_t at) const {
    if (!fits(*this, at, 4)) return std::nullopt;
    return std::uint32_t(getLE(data.data() + at, 4));
}
std::optional<std::uint64_t> ParamEntry::u64(std::size_t at) const {
    if (!fits(*this, at, 8)) return std::nullopt;
    return getLE(data.data() + at, 8);
}
std::optional<float> ParamEntry::f32(std::size_t at) const {
    if (!fits(*this, at, 4)) return std::nullopt;
    return bitsFloat(std::uint32_t(getLE(data.data() + at, 4)));
}
bool ParamEntry::setI32(std::size_t at, std::int32_t v) { return setU32(at, std::uint32_t(v)); }
// The setters never grow the data: a value that does not fit whole returns false and leaves the
// entry unchanged.
bool ParamEntry::setU32(std::size_t at, std::uint32_t v) {
    if (!fits(*this, at, 4)) return false;
    putLE(data.data() + at, v, 4);
    return true;
}
bool ParamEntry::setU64(std::size_t at, std::uint64_t v) {
    if (!fits(*this, at, 8)) return false;
    putLE(data.data() + at, v, 8);
    return true;
}
bool ParamEntry::setF32(std::size_t at, float v) { return setU32(at, floatBits(v)); }

std::string ParamEntry::channelName() const {
    if (!fits(*this, 16, 32)) return {};
    std::string s;
    // Stops at the first zero or after 32 bytes, so a name that lacks its terminator cannot run on
    // into the data behind it.
    for (std::size_t i = 16; i < 48 && data[i]; ++i) s += char(data[i]);
    return s;
}

bool ParamEntry::setChannelName(std::string_view name) {
    if (!fits(*this, 16, 32)) return false;
    // Keeps at most 31 bytes, so the last byte is always zero, and clears the rest so that no tail
    // of a longer old name survives.
    for (std::size_t i = 0; i < 32; ++i) data[16 + i] = i < 31 && i < name.size() ? std::uint8_t(name[i]) : 0;
    return true;
}

// ---- ParamSet --------------------------------------------------------------------------------

namespace {
// n counts from 0 among entries of this type only: the && leaves it untouched for other types. The
// pointer goes into the vector and is invalid once that reallocates.
template <class L>
auto* nth(L& list, std::uint32_t type, int n) {
    for (auto& e : list)
        if (e.type() == type && n-- == 0) return &e;
    return static_cast<decltype(&list[0])>(nullptr);
}

std::size_t listBytes(const std::vector<ParamEntry>& list) {
    std::size_t n = 0;
    for (const ParamEntry& e : list) n += e.size();
    return n;
}

std::size_t put(std::uint8_t* area, const std::vector<ParamEntry>& list) {
    std::size_t at = 0;
    for (const ParamEntry& e : list) {
        const std::size_t total = e.size();
        putLE(area + at, e.header, 4);
        putLE(area + at + 4, e.extra, 4);
        // The length comes from the header, not from the data vector: missing data is padded with
        // zeros and surplus is cut, so the next entry starts where a reader expects it.
        for (std::size_t i = 8; i < total; ++i) area[at + i] = i - 8 < e.data.size() ? e.data[i - 8] : 0;
        at += total;
    }
    return at;
}

// The entry at `at` of an area of n bytes; nullopt when it does not fit.
std::optional<ParamEntry> take(const std::uint8_t* area, std::size_t n, std::size_t at) {
    if (at + 8 > n) return std::nullopt;
    ParamEntry e;
    e.header = std::uint32_t(getLE(area + at, 4));
    e.extra = std::uint32_t(getLE(area + at + 4, 4));
    const std::uint32_t field = e.header & 0xFFF;
    // Lengths 1 to 7 would be shorter than the head itself and are refused; 0 is the form make()
    // gives an entry without data.
    if (field != 0 && field < 8) return std::nullopt;
    const std::size_t total = e.size();
    if (at + total > n) return std::nullopt;
    e.data.assign(area + at + 8, area + at + total);
    return e;
}
} // namespace

ParamEntry* ParamSet::findEntry(std::uint32_t type, int n) { return nth(params, type, n); }
const ParamEntry* ParamSet::findEntry(std::uint32_t type, int n) const { return nth(params, type, n); }
ParamEntry* ParamSet::findValueEntry(std::uint32_t type, int n) { return nth(values, type, n); }
const ParamEntry* ParamSet::findValueEntry(std::uint32_t type, int n) const { return nth(values, type, n); }

bool ParamSet::encode(std::uint8_t* paramArea, std::size_t paramCap, std::uint8_t* valueArea, std::size_t valueCap,
                      std::size_t* paramUsed, std::size_t* valueUsed) const {
    // Both lists are measured first, so a set that is too large leaves both areas and the two
    // counts untouched.
    if (listBytes(params) > paramCap || listBytes(values) > valueCap) return false;
    const std::size_t p = put(paramArea, params), v = put(valueArea, values);
    if (paramUsed) *paramUsed = p;
    if (valueUsed) *valueUsed = v;
    return true;
}

bool ParamSet::decode(const std::uint8_t* paramArea, std::int64_t paramBytes, const std::uint8_t* valueArea,
                      std::int64_t valueBytes) {
    // Old contents go first. A refused length therefore leaves the set empty, while a malformed
    // entry further on leaves those parsed before it.
    params.clear();
    values.clear();
    info = {};
    nodeAddress = 0;
    channelCount = 0;
    // Checked while still signed, since a negative length would become a huge size_t below.
    if (paramBytes < 0 || valueBytes < 0 || paramBytes > std::int64_t(kParamAreaBytes) ||
        valueBytes > std::int64_t(kValueAreaBytes))
        return false;
    const std::size_t pn = std::size_t(paramBytes), vn = std::size_t(valueBytes);
    std::size_t pa = 0, va = 0;
    // Stops as soon as either area is used up; parameter entries behind the last value entry are
    // not read.
    while (pa < pn && va < vn) {
        std::optional<ParamEntry> p = take(paramArea, pn, pa);
        if (!p) return false;
        pa += p->size();
        const std::uint32_t type = p->type();
        params.push_back(std::move(*p));
        if (va + 8 > vn) return false;
        // Only the type of the waiting value entry is looked at. On a mismatch the parameter stays
        // without a partner and the value waits for the next one: parameters A, B, C with values
        // A, C leave B unpaired and match C.
        if (((getLE(valueArea + va, 4) >> 12) & 0x3FF) != type) continue;
        std::optional<ParamEntry> v = take(valueArea, vn, va);
        if (!v) return false;
        va += v->size();
        values.push_back(std::move(*v));
        const ParamEntry& mine = params.back();
        // Device details and the channel count come from paired entries only, and are read from
        // the parameter side.
        if (type == kTypeDevice) {
            info = {mine.i32(0).value_or(0), mine.i32(4).value_or(0), mine.i32(8).value_or(0)};
            nodeAddress = mine.i32(20).value_or(0);
        } else if (type == kTypeChannel) {
            ++channelCount;
        }
    }
    return true;
}

// ---- CommandSlot -----------------------------------------------------------------------------

std::int32_t CommandSlot::longWord(int k) const {
    if (k < 0 || k >= 50) return 0;
    return std::int32_t(std::uint32_t(getLE(data.data() + 4 * k, 4)));
}
float CommandSlot::floatWord(int k) const { return bitsFloat(std::uint32_t(longWord(k))); }
// dataBytes is whatever the client wrote, so it is clamped to the 50 words a slot holds; a partial
// word is dropped, 10 bytes giving 2.
int CommandSlot::wordCount() const { return dataBytes <= 0 ? 0 : dataBytes >= 200 ? 50 : dataBytes / 4; }

CommandSlot CommandSlot::decode(const std::uint8_t* s) {
    CommandSlot c;
    c.state = std::int32_t(std::uint32_t(getLE(s, 4)));
    c.nodeIndex = std::int32_t(std::uint32_t(getLE(s + 4, 4)));
    c.paramAddress = std::int32_t(std::uint32_t(getLE(s + 8, 4)));
    c.dataBytes = std::int32_t(std::uint32_t(getLE(s + 12, 4)));
    c.netSerialLow = std::uint32_t(getLE(s + 16, 4));
    // Copies the whole data block whatever dataBytes says, so s must point at a complete slot.
    std::memcpy(c.data.data(), s + 20, c.data.size());
    return c;
}

// ---- identifiers and names -------------------------------------------------------------------

std::uint16_t crc16Modbus(const std::uint8_t* p, std::size_t n) {
    // The reflected form of the CRC: start at all ones, lowest bit first, hence the right shift
    // and polynomial 0xA001.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

std::int32_t channelId(std::uint64_t serial, std::int32_t type, std::uint32_t k) {
    std::uint8_t bytes[8];
    putLE(bytes, serial, 8);
    const std::uint32_t c = crc16Modbus(bytes, 8);
    // The CRC of the serial's eight little-endian bytes fills the upper half, type + 20 the next
    // byte and k the lowest. Type 10 with k = 1 ends in 0x1E01. The parts are added, so a k of 256
    // or more carries into the type byte. Ids can be negative.
    return std::int32_t((c << 16) + (std::uint32_t(type + 20) << 8) + k);
}

std::string shortTypeName(std::int32_t code) {
    // The position in the table is the type code, so an entry added or removed in the middle
    // renames all types after it.
    static const char* const display[] = {
        "UNKNOWN",
        "LOADER",
        "",
        "Kuv S31",
        "Kuv S15",
        "Kuv S24",
        "Kuv S96",
        "Kuv S74-M",
        "Kuv S38",
        "Kuv S81-E",
        "Kuv S14",
        "Kuv S33-I",
        "Kuv S81-S",
        "Kuv S63",
        "Kuv S43",
        "Kuv S43-S",
        "Kuv S43-G",
        "Kuv S66",
        "Kuv S62",
        "Kuv SIMPLE_UART",
        "Kuv S34",
        "Kuv S93",
        "Kuv S72",
        "Kuv S76",
        "Kuv S82-S",
        "Kuv S56",
        "Kuv S81-R",
        "Q58",
        "Kuv S43-E",
        "Kuv S53-E",
        "Kuv S53-G",
        "Kuv S58",
        "Kuv S92",
        "Kuv S77",
        "Kuv S77-R",
        "Kuv S53",
        "Kuv S39-I",
        "Kuv S39-V",
        "Kuv Q70",
        "Kuv S85-V",
        "Kuv S85-I",
        "Kuv S25",
        "Kuv S73-I",
        "Kuv S74-S",
        "Kuv S91",
        "Kuv S61",
        "Kuv S36",
        "Kuv S33-A",
        "Kuv S73-A",
        "Kuv S44",
        "Kuv S78",
        "Kuv S53-S",
        "Kuv S88",
        "Kuv S83",
        "Kuv S79",
        "Kuv S72-L",
        "Kuv S95",
        "Kuv S89",
        "Kuv S65",
        "Kuv S84",
        "Kuv S93-H",
        "Kuv S93-ST",
        "Kuv S93-SH",
        "Kuv S75",
        "Kuv S31-DS",
        "Kuv S34-DS",
        "Kuv S26",
        "Kuv S82-M",
        "Kuv S17",
        "Kuv S63-ST",
        "Kuv S63-N",
        "Kuv S93-N",
        "Kuv S93-E",
        "Kuv S97",
        "Kuv S95-G",
        "Kuv S98"
    };
    if (code < 0 || code >= std::int32_t(sizeof display / sizeof display[0])) return {};
    std::string_view d = display[code];
    // Drops the word before the first blank, then all dashes: code 7 becomes "S74M". Entries
    // without a blank keep their whole text.
    if (const auto blank = d.find(' '); blank != std::string_view::npos) d.remove_prefix(blank + 1);
    std::string s;
    for (char c : d)
        if (c != '-') s += c;
    return s;
}

std::string hexSerial(std::uint64_t serial) {
    // Sixteen digits and the terminator are the most a 64-bit serial needs. Digits are lower case
    // without leading zeros.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(serial));
    return buf;
}

std::string shmName(const char* base) {
    std::string n = "/";
    // Read anew at each call, so the variable must not change between creating a segment and
    // opening or removing it. The prefix is joined on without a separator.
    if (const char* prefix = std::getenv("KUV_SHM_PREFIX")) n += prefix;
    return n + base;
}

} // namespace kuv::sensornet::sim
