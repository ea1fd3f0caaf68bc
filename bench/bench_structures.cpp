// Packing and parsing 100,000 structures of a 20-field definition: ours walks
// the layout that the schema library computed from the definition text (each
// field put and taken by its type code at its offset), the peer is a
// hand-written packer of the same layout (a C struct filled and read by memcpy).
// Both open, close (size and CRC-32) and check every structure with the tools
// library. Prints milliseconds for ours and the peer and the ratio ours/peer,
// once with the close and check and once for the field copies alone, and checks
// that both give the same bytes and the same values back.
#include "bench_timing.h"

#include <KuvStructure.h>
#include <StructureSchema.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace kuv::schema;

namespace {

constexpr int kStructures = 100000;
// The same id as in the definition text below; ktOpenStructure receives this one, so the two have
// to change together.
constexpr std::uint32_t kStructId = 0x120;

// The order of the fields is a contract: Record, packPeer and parsePeer follow it by hand, and
// main checks fields 13, 16 and 19 by index. A new numeric field also changes the length of
// Source::numbers.
const char* kSchema = R"(struct record : 0x120 {
    u8 state
    u8 flags
    u16 channel
    s16 offset
    u32 counter
    s32 delta
    f32 level
    f32 peak
    f64 mean
    f64 rms
    u64 stamp
    s64 position
    char label[16]
    f32 spectrum[8]
    u16 mode
    f64 gain
    s8 trim
    u32 errors
    f64 temperature
    char unit[8]
}
)";

// The same layout written by hand (offsets as the layout gives them).
struct Record {
    // Field offsets count from the start of the whole structure, header included, so the header
    // has to be the first member for offsetof to match the layout.
    KuvHeader header;
    std::uint8_t state;
    std::uint8_t flags;
    std::uint16_t channel;
    std::int16_t offset;
    std::uint32_t counter;
    std::int32_t delta;
    float level;
    float peak;
    double mean;
    double rms;
    std::uint64_t stamp;
    std::int64_t position;
    char label[16];
    float spectrum[8];
    std::uint16_t mode;
    double gain;
    std::int8_t trim;
    std::uint32_t errors;
    double temperature;
    char unit[8];
    // With the footer included, sizeof(Record) can be compared with the definition's total size.
    KuvFooter footer;
};

// The values of one structure: one double per numeric element, texts apart.
struct Source {
    // Twelve numbers from state to position, eight of the spectrum and five from mode to
    // temperature make 25, held in definition order.
    double numbers[25];
    char label[16];
    char unit[8];
};

// The part of a schema field that the copy loops need, taken out once before the timing starts.
struct Place {
    std::uint32_t offset;
    std::uint8_t type;
    std::uint32_t count;   // elements
};

template <class T>
void put(std::uint8_t* p, double v) {
    // The value must fit T, since an out-of-range conversion from double to an integer is
    // undefined. Copying through a local with memcpy puts no alignment demand on p.
    const T t = T(v);
    std::memcpy(p, &t, sizeof t);
}
template <class T>
double take(const std::uint8_t* p) {
    T t;
    std::memcpy(&t, p, sizeof t);
    // A double holds integers exactly up to 2^53, so larger 64-bit values would come back rounded;
    // the test values stay at 100 or below.
    return double(t);
}

// Ours: every field by its type code at the offset of the layout.
__attribute__((noinline)) void packOurs(const std::vector<Place>& places, const Source& s, std::uint8_t* out) {
    // The cursor moves once per numeric element and stays put for texts, so the order of places
    // alone decides which number lands in which field.
    const double* n = s.numbers;
    for (const Place& f : places) {
        std::uint8_t* p = out + f.offset;
        switch (f.type) {
        // The two texts are told apart by length alone: 16 is the label, anything else the unit.
        // Another char field would need its own case, and one longer than 8 would run past the
        // unit.
        case TypeChar: std::memcpy(p, f.count == 16 ? s.label : s.unit, f.count); break;
        case TypeU8: for (std::uint32_t i = 0; i < f.count; ++i) put<std::uint8_t>(p + i, *n++); break;
        case TypeS8: for (std::uint32_t i = 0; i < f.count; ++i) put<std::int8_t>(p + i, *n++); break;
        case TypeU16: for (std::uint32_t i = 0; i < f.count; ++i) put<std::uint16_t>(p + 2 * i, *n++); break;
        case TypeS16: for (std::uint32_t i = 0; i < f.count; ++i) put<std::int16_t>(p + 2 * i, *n++); break;
        case TypeU32: for (std::uint32_t i = 0; i < f.count; ++i) put<std::uint32_t>(p + 4 * i, *n++); break;
        case TypeS32: for (std::uint32_t i = 0; i < f.count; ++i) put<std::int32_t>(p + 4 * i, *n++); break;
        case TypeU64: for (std::uint32_t i = 0; i < f.count; ++i) put<std::uint64_t>(p + 8 * i, *n++); break;
        case TypeS64: for (std::uint32_t i = 0; i < f.count; ++i) put<std::int64_t>(p + 8 * i, *n++); break;
        case TypeF32: for (std::uint32_t i = 0; i < f.count; ++i) put<float>(p + 4 * i, *n++); break;
        case TypeF64: for (std::uint32_t i = 0; i < f.count; ++i) put<double>(p + 8 * i, *n++); break;
        default: break;
        }
    }
}

// The inverse of packOurs. It has to walk the same places in the same order, so that each value
// returns to the slot of numbers it came from.
__attribute__((noinline)) void parseOurs(const std::vector<Place>& places, const std::uint8_t* in, Source& s) {
    double* n = s.numbers;
    for (const Place& f : places) {
        const std::uint8_t* p = in + f.offset;
        switch (f.type) {
        case TypeChar: std::memcpy(f.count == 16 ? s.label : s.unit, p, f.count); break;
        case TypeU8: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<std::uint8_t>(p + i); break;
        case TypeS8: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<std::int8_t>(p + i); break;
        case TypeU16: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<std::uint16_t>(p + 2 * i); break;
        case TypeS16: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<std::int16_t>(p + 2 * i); break;
        case TypeU32: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<std::uint32_t>(p + 4 * i); break;
        case TypeS32: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<std::int32_t>(p + 4 * i); break;
        case TypeU64: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<std::uint64_t>(p + 8 * i); break;
        case TypeS64: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<std::int64_t>(p + 8 * i); break;
        case TypeF32: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<float>(p + 4 * i); break;
        case TypeF64: for (std::uint32_t i = 0; i < f.count; ++i) *n++ = take<double>(p + 8 * i); break;
        default: break;
        }
    }
}

// The peer: the hand-written struct.
__attribute__((noinline)) void packPeer(const Source& s, std::uint8_t* out) {
    // Left uninitialised on purpose of the copy below: only named fields leave this local, so its
    // header, padding and footer bytes never reach the buffer.
    Record r;
    const double* n = s.numbers;
    r.state = std::uint8_t(*n++);
    r.flags = std::uint8_t(*n++);
    r.channel = std::uint16_t(*n++);
    r.offset = std::int16_t(*n++);
    r.counter = std::uint32_t(*n++);
    r.delta = std::int32_t(*n++);
    r.level = float(*n++);
    r.peak = float(*n++);
    r.mean = *n++;
    r.rms = *n++;
    r.stamp = std::uint64_t(*n++);
    r.position = std::int64_t(*n++);
    std::memcpy(r.label, s.label, 16);
    for (float& v : r.spectrum) v = float(*n++);
    r.mode = std::uint16_t(*n++);
    r.gain = *n++;
    r.trim = std::int8_t(*n++);
    r.errors = std::uint32_t(*n++);
    r.temperature = *n++;
    std::memcpy(r.unit, s.unit, 8);
    // the fields only: the padding between them stays as the buffer has it
#define KUV_COPY(m) std::memcpy(out + offsetof(Record, m), &r.m, sizeof r.m)
    // Field by field rather than the whole record, because the header in the buffer has already
    // been filled by ktOpenStructure and would be overwritten.
    KUV_COPY(state); KUV_COPY(flags); KUV_COPY(channel); KUV_COPY(offset); KUV_COPY(counter); KUV_COPY(delta);
    KUV_COPY(level); KUV_COPY(peak); KUV_COPY(mean); KUV_COPY(rms); KUV_COPY(stamp); KUV_COPY(position);
    KUV_COPY(label); KUV_COPY(spectrum); KUV_COPY(mode); KUV_COPY(gain); KUV_COPY(trim); KUV_COPY(errors);
    KUV_COPY(temperature); KUV_COPY(unit);
#undef KUV_COPY
}

__attribute__((noinline)) void parsePeer(const std::uint8_t* in, Source& s) {
    Record r;
    // Reading can take the whole record at once, header and footer included, so the input must
    // hold sizeof(Record) bytes.
    std::memcpy(&r, in, sizeof r);
    double* n = s.numbers;
    *n++ = r.state; *n++ = r.flags; *n++ = r.channel; *n++ = r.offset; *n++ = r.counter; *n++ = r.delta;
    *n++ = r.level; *n++ = r.peak; *n++ = r.mean; *n++ = r.rms; *n++ = double(r.stamp); *n++ = double(r.position);
    std::memcpy(s.label, r.label, 16);
    for (float v : r.spectrum) *n++ = v;
    *n++ = r.mode; *n++ = r.gain; *n++ = r.trim; *n++ = r.errors; *n++ = r.temperature;
    std::memcpy(s.unit, r.unit, 8);
}

} // namespace

int main() {
    SchemaTextParser parser;
    std::vector<SchemaStruct> list;
    if (!parser.Parse(kSchema, list) || list.size() != 1) {
        std::printf("definition: %s\n", parser.ErrorText().c_str());
        return 1;
    }
    const SchemaStruct& def = list[0];
    std::vector<Place> places;
    // Entries of the definition that are not fields are left out; the copy loops see only real
    // data.
    for (const SchemaField& f : def.fields)
        if (f.IsField()) places.push_back({f.offset, f.type, f.ElementCount()});
    // The count is tested first: 20 places mean at least 20 entries in def.fields, which makes the
    // indexes 13, 16 and 19 valid. Equal size and matching offsets are what allow the byte
    // comparison of both buffers later.
    if (places.size() != 20 || def.totalSize != sizeof(Record) || def.fields[19].offset != offsetof(Record, unit) ||
        def.fields[13].offset != offsetof(Record, spectrum) || def.fields[16].offset != offsetof(Record, trim)) {
        std::printf("the hand-written layout differs from the definition's (%u bytes, %zu)\n", def.totalSize,
                    sizeof(Record));
        return 1;
    }
    const std::size_t size = def.totalSize;

    std::mt19937 random(11);
    std::uniform_int_distribution<int> small(0, 100);
    std::vector<Source> sources(kStructures);
    for (Source& s : sources) {
        // Whole numbers from 0 to 100 are exact in every field type, even s8 and f32, so the round
        // trip can be compared bit for bit.
        for (double& v : s.numbers) v = small(random);
        // The text is seven characters, such as ch00042, and a terminator. The bytes after it are
        // still zero from the vector's initialisation, so all 16 are defined for the comparison.
        std::snprintf(s.label, sizeof s.label, "ch%05d", small(random));
        std::snprintf(s.unit, sizeof s.unit, "V");
    }
    // Elements of 64 bits give the buffers their alignment, and 100,000 / 8 = 12,500 makes the
    // division exact for any structure size. Both buffers start zeroed, so padding that neither
    // packer writes compares equal.
    std::vector<std::uint64_t> oursBuf(kStructures * size / 8), peerBuf(kStructures * size / 8);
    auto* ours = reinterpret_cast<std::uint8_t*>(oursBuf.data());
    auto* peer = reinterpret_cast<std::uint8_t*>(peerBuf.data());
    std::vector<Source> backOurs(kStructures), backPeer(kStructures);

    auto structure = [&](std::uint8_t* base, int i) { return reinterpret_cast<KuvHeader*>(base + std::size_t(i) * size); };
    // Shared by both ways and never set back to true: one failed check marks every later result
    // line as different.
    bool valid = true;
    // Open, fields, close is a fixed order, as the checksum is made at the close and a field
    // written later would not match it. All structures are packed before the first is parsed.
    auto runOurs = [&](bool sealed) {
        for (int i = 0; i < kStructures; ++i) {
            KuvHeader* h = structure(ours, i);
            if (sealed) ktOpenStructure(h, kStructId, std::uint32_t(size));
            packOurs(places, sources[std::size_t(i)], reinterpret_cast<std::uint8_t*>(h));
            if (sealed) ktCloseStructure(h);
        }
        for (int i = 0; i < kStructures; ++i) {
            const KuvHeader* h = structure(ours, i);
            if (sealed && ktIsStructureValid(h) != KT_OK) valid = false;
            parseOurs(places, reinterpret_cast<const std::uint8_t*>(h), backOurs[std::size_t(i)]);
        }
    };
    // The same steps as runOurs around the other packer and parser, so the two times differ by the
    // field copies alone.
    auto runPeer = [&](bool sealed) {
        for (int i = 0; i < kStructures; ++i) {
            KuvHeader* h = structure(peer, i);
            if (sealed) ktOpenStructure(h, kStructId, std::uint32_t(size));
            packPeer(sources[std::size_t(i)], reinterpret_cast<std::uint8_t*>(h));
            if (sealed) ktCloseStructure(h);
        }
        for (int i = 0; i < kStructures; ++i) {
            const KuvHeader* h = structure(peer, i);
            if (sealed && ktIsStructureValid(h) != KT_OK) valid = false;
            parsePeer(reinterpret_cast<const std::uint8_t*>(h), backPeer[std::size_t(i)]);
        }
    };

    std::printf("Packing and parsing %d structures of a 20-field definition (%zu bytes each), milliseconds\n",
                kStructures, size);
    // The second round packs the same values into the same buffers without opening or closing them
    // again.
    for (bool sealed : {true, false}) {
        const double tOurs = kuv::bench::bestMs([&] { runOurs(sealed); }, 5);
        const double tPeer = kuv::bench::bestMs([&] { runPeer(sealed); }, 5);
        bool same = valid && std::memcmp(ours, peer, kStructures * size) == 0;
        // Stops at the first mismatch. Comparing Source as raw bytes works because 200 + 16 + 8
        // bytes leave no padding in it. The second comparison, against the sources, catches an
        // error that both ways would share.
        for (int i = 0; same && i < kStructures; ++i)
            same = std::memcmp(&backOurs[std::size_t(i)], &backPeer[std::size_t(i)], sizeof(Source)) == 0 &&
                   std::memcmp(&backOurs[std::size_t(i)], &sources[std::size_t(i)], sizeof(Source)) == 0;
        // A ratio above 1 means that walking the layout took longer than the hand-written copy.
        std::printf("  %-38s ours %9.2f ms   hand-written memcpy %9.2f ms   ratio %6.3f   %s\n",
                    sealed ? "open, fields, close (CRC), check:" : "fields only:", tOurs, tPeer, tOurs / tPeer,
                    same ? "same bytes and values" : "RESULTS DIFFER");
    }
    return 0;
}
