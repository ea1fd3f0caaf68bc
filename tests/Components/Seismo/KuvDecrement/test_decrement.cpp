// The damping decrement through the test host: a single-degree-of-freedom
// spectrum of known frequency and damping gives back f, δ and Q; averaging
// (accumulator, reset, fill, EMA); the ignore countdown after a detector
// structure; unequal array lengths; boundary, low-number and NaN results; the
// structures sent (unset configuration fields zero).
#include <component_rig.h>

#include <KuvLoggerClient.h>
#include <KuvStructure.h>
#include <StructureSchema.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Decrement.1");
// Property numbers for host.put and host.get; they have to match the numbers the component itself
// uses.
enum : DISPID { ID_MIN = 1, ID_MAX = 2, ID_THRESHOLD = 5, ID_WRITELOG = 9, ID_ACCUMULATOR = 10, ID_IGNORE = 12, ID_EMA = 13, ID_EMA_K = 14 };
constexpr double kPi = 3.14159265358979323846;

// Copies the structures it receives while the call lasts.
class StructReader : public Probe {
public:
    std::vector<std::vector<std::uint8_t>> structures;
    // The first four bytes of a structure give its total size, which sets how much is copied. The
    // call is then passed on to Probe, so the ordinary recording of values still takes place.
    std::int32_t RefreshDataU(std::int32_t w, std::int32_t pin, const QString& h, Address record) override {
        const ValueRecord* r = record.as<ValueRecord>();
        if (r && r->type == RECORD_POINTER && r->payload.pointer) {
            const auto* s = static_cast<const std::uint8_t*>(r->payload.pointer);
            std::uint32_t size = 0;
            std::memcpy(&size, s, 4);
            structures.emplace_back(s, s + size);
        }
        return Probe::RefreshDataU(w, pin, h, record);
    }
    // The structure type is the 32-bit word at offset 4, right after the size. Matches keep their
    // order of arrival, so back() is the newest.
    std::vector<std::vector<std::uint8_t>> ofType(std::uint32_t type) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& s : structures) {
            std::uint32_t t = 0;
            std::memcpy(&t, s.data() + 4, 4);
            if (t == type) out.push_back(s);
        }
        return out;
    }
};

// Reads a field by copying its bytes, since an offset into a byte vector need not be aligned for
// T. The caller must keep offset + sizeof(T) within the vector; nothing checks it.
template <class T>
T at(const std::vector<std::uint8_t>& s, std::size_t offset) {
    T v{};
    std::memcpy(&v, s.data() + offset, sizeof v);
    return v;
}

// |H| of a single degree of freedom on a frequency grid.
std::vector<float> sdof(const std::vector<float>& f, double f0, double zeta, double scale = 1) {
    std::vector<float> s;
    for (float x : f) {
        // Each value is scale / sqrt((f0² - x²)² + (2ζ·f0·x)²). At x = f0 the first term vanishes:
        // f0 = 5 and ζ = 0.02 give 1 / (2 * 0.02 * 25) = 1. With zero damping that point would
        // divide by zero.
        const double a = f0 * f0 - double(x) * x, b = 2 * zeta * f0 * x;
        s.push_back(float(scale / std::sqrt(a * a + b * b)));
    }
    return s;
}

std::vector<float> grid(double from, double to, double step) {
    std::vector<float> f;
    // Repeated addition drifts by tiny amounts, and the 1e-9 margin keeps the end point in: 3 to 7
    // by 0.01 gives 401 values. Equal lengths of spectrum and grid depend on this.
    for (double x = from; x <= to + 1e-9; x += step) f.push_back(float(x));
    return f;
}

// Wires one component to a probe on each output the tests read. A test then sets properties,
// starts the host, feeds pairs of arrays and reads the newest values from the probes.
class Decrement : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvDecrement"));
        c = &host.create(kProgId, true);
        processPending();
        // Outputs linked with 2 here are read as single numbers through last(); most of those
        // linked with 8 below are read as arrays through lastArray().
        for (int pin : {6, 13, 14, 15}) {
            TestHost::Component* pc = nullptr;
            probes[pin] = &host.createProbe(true, 0, &pc);
            host.link(*c, pin, *pc, 2);
        }
        for (int pin : {5, 12, 16, 17, 19}) {
            TestHost::Component* pc = nullptr;
            probes[pin] = &host.createProbe(true, 0, &pc);
            host.link(*c, pin, *pc, 8);
        }
        TestHost::Component* rc = nullptr;
        // Pin 18 carries pointers to structures, so it needs the reader that copies the bytes and
        // not a plain probe.
        reader = &host.createLocal<StructReader>(QStringLiteral("Kuv.TestStructReader.1"), true, 0, &rc);
        host.link(*c, 18, *rc, 8);
    }
    // Sends the spectrum to pin 1 and then its frequencies to pin 2. An accepted pair makes one
    // calculation cycle.
    void pair(const std::vector<float>& s, const std::vector<float>& f) {
        host.sendArray(*c, 1, s.data(), std::int32_t(s.size()));
        host.sendArray(*c, 2, f.data(), std::int32_t(f.size()));
    }
    // Needs at least one value on the pin, since back() of an empty vector is undefined;
    // lastArray() has the same precondition.
    float last(int pin) const { return probes.at(pin)->received.back().asFloat(); }
    // Pin 6 gets one value per calculation, so its count shows whether a pair was used or dropped.
    std::size_t cycles() const { return probes.at(6)->received.size(); }
    const std::vector<float>& lastArray(int pin) const { return probes.at(pin)->received.back().floats; }

    // The host creates the component and the probes; the pointers below only refer to them and are
    // not deleted here.
    TestHost host;
    TestHost::Component* c = nullptr;
    std::map<int, Probe*> probes;
    StructReader* reader = nullptr;
};

} // namespace

TEST_F(Decrement, SdofSpectrumGivesBackFrequencyDecrementAndQ) {
    host.start();
    const std::vector<float> f = grid(3, 7, 0.005);
    struct Case {
        double f0, zeta;
    };
    for (const Case k : {Case{5.0, 0.02}, Case{4.2, 0.05}, Case{5.5, 0.01}}) {
        SCOPED_TRACE(k.f0);
        pair(sdof(f, k.f0, k.zeta), f);
        // The peak of the curve lies a little below f0: for f0 = 4.2 and ζ = 0.05 it is 4.2 *
        // sqrt(0.995), about 4.1895. Comparing with f0 itself would miss the 0.1% tolerance in
        // this case.
        const double fr = k.f0 * std::sqrt(1 - 2 * k.zeta * k.zeta);
        const double delta = 2 * kPi * k.zeta;
        // 2π/δ equals 1/ζ here, so ζ = 0.02 gives δ of about 0.1257 and Q = 0.5 * sqrt(1 + 2500),
        // about 25.005.
        const double q = 0.5 * std::sqrt(1 + (2 * kPi / delta) * (2 * kPi / delta));
        ASSERT_FALSE(probes[12]->received.empty());
        EXPECT_NEAR(lastArray(5)[0], fr, 1e-3 * fr);
        EXPECT_NEAR(lastArray(12)[0], delta, 2e-3 * delta);
        // Pin 13 gives the period, the reciprocal of the resonance frequency.
        EXPECT_NEAR(last(13), 1 / fr, 1e-3 / fr);
        EXPECT_NEAR(last(14), q, 2e-3 * q);
        EXPECT_GE(last(15), 12.0f);
        EXPECT_LT(lastArray(12)[1], 1e-3f);   // a near-perfect fit: tiny spread
        // Result structure: frequency, decrement, number at their offsets.
        const auto res = reader->ofType(0x10056);
        // The reader keeps the structures of the earlier cases too, so only back() belongs to the
        // current one.
        ASSERT_FALSE(res.empty());
        EXPECT_EQ(res.back().size(), 96u);
        EXPECT_EQ(ktIsStructureValidN(res.back().data(), res.back().size()), 0);
        EXPECT_FLOAT_EQ(at<float>(res.back(), 40), lastArray(5)[0]);
        EXPECT_FLOAT_EQ(at<float>(res.back(), 72), lastArray(12)[0]);
        EXPECT_EQ(float(at<std::uint32_t>(res.back(), 84)), last(15));
        // The resonance curve follows the spectrum.
        const std::vector<float>& curve = lastArray(19);
        const std::vector<float>& spec = lastArray(16);
        ASSERT_EQ(curve.size(), f.size());
        // The curve and the spectrum share one index, so they are compared at the spectrum's
        // highest point.
        const std::size_t peak = std::size_t(std::max_element(spec.begin(), spec.end()) - spec.begin());
        EXPECT_NEAR(curve[peak], spec[peak], 1e-3 * spec[peak]);
    }
    host.stop();
}

TEST_F(Decrement, AveragingResetFillAndEma) {
    host.put(*c, ID_ACCUMULATOR, Variant(std::int32_t(3)));
    host.start();
    const std::vector<float> f = grid(3, 7, 0.01);
    const std::vector<float> s = sdof(f, 5, 0.03);
    const float p1 = *std::max_element(s.begin(), s.end());
    // All these spectra have one shape, so the peak of their average is the average scale times
    // p1. The fourth pair pushes the first out of the three places.
    for (double scale : {1, 2, 3, 4}) pair(sdof(f, 5, 0.03, scale), f);
    EXPECT_NEAR(last(6), 3 * p1, 1e-4 * p1);          // (2 + 3 + 4) / 3
    host.sendLong(*c, 4, 1);                          // reset
    // The average covers only the spectra received since the reset; dividing by the full three
    // places would give 5/3 of p1.
    pair(sdof(f, 5, 0.03, 5), f);
    EXPECT_NEAR(last(6), 5 * p1, 1e-4 * p1);          // the new spectrum alone
    host.sendLong(*c, 21, 1);                         // fill with the newest
    // Without the fill only two spectra would be held, and the result would be (5 + 2) / 2 = 3.5
    // times p1 instead of 4.
    pair(sdof(f, 5, 0.03, 2), f);
    EXPECT_NEAR(last(6), 4 * p1, 1e-4 * p1);          // (5 + 5 + 2) / 3
    // A new band length empties the accumulator.
    const std::vector<float> g = grid(3, 7, 0.02);
    pair(sdof(g, 5, 0.03, 7), g);
    EXPECT_EQ(lastArray(16).size(), g.size());
    EXPECT_NEAR(last(6), *std::max_element(lastArray(16).begin(), lastArray(16).end()), 1e-3);
    host.stop();

    host.put(*c, ID_EMA, Variant(true));
    // With a factor of 0.5 each pair moves the average halfway to the new spectrum: 0 to 0.5, then
    // 0.5 to 0.75 of p1.
    host.put(*c, ID_EMA_K, Variant(0.5f));
    host.start();
    pair(s, f);
    EXPECT_NEAR(last(6), 0.5f * p1, 1e-4 * p1);       // the average starts at zero
    pair(s, f);
    EXPECT_NEAR(last(6), 0.75f * p1, 1e-4 * p1);
    host.stop();
}

TEST_F(Decrement, IgnoreCountdownAfterADetectorStructure) {
    host.put(*c, ID_IGNORE, Variant(std::int32_t(2)));
    host.start();
    const std::vector<float> f = grid(3, 7, 0.01);
    const std::vector<float> s = sdof(f, 5, 0.03);
    // The buffer is used through a KuvHeader pointer, so it is aligned by hand; a plain byte array
    // has no such guarantee.
    alignas(8) std::uint8_t detector[64] = {};
    auto* h = reinterpret_cast<KuvHeader*>(detector);
    ASSERT_EQ(ktOpenStructure(h, 0x1002A, 64), KT_OK);
    const float envelope = 2.5f;
    // The envelope is written between open and close, so that the finished structure already
    // contains it.
    std::memcpy(detector + 52, &envelope, 4);
    ASSERT_EQ(ktCloseStructure(h), KT_OK);
    ValueRecord r;
    r.type = RECORD_POINTER;
    // The record only points at the local buffer, which must stay alive while the record is being
    // sent.
    r.payload.pointer = detector;
    host.sendRecord(*c, 3, &r);
    // With a countdown of 2 the first two pairs are swallowed and the third is the first to be
    // calculated.
    pair(s, f);
    pair(s, f);
    EXPECT_EQ(cycles(), 0u);
    pair(s, f);
    EXPECT_EQ(cycles(), 1u);
    // A broken structure or a zero envelope starts no countdown.
    detector[45] ^= 1;
    host.sendRecord(*c, 3, &r);
    pair(s, f);
    EXPECT_EQ(cycles(), 2u);
    // Non-finite values drop the pair.
    std::vector<float> bad = s;
    // A single NaN among 401 values is enough to reject the whole pair, which keeps it out of the
    // average.
    bad[10] = std::nanf("");
    pair(bad, f);
    EXPECT_EQ(cycles(), 2u);
    host.stop();
    // Design mode ignores arrays.
    pair(s, f);
    EXPECT_EQ(cycles(), 2u);
}

TEST_F(Decrement, FlagsUnequalLengthsAndNanResult) {
    host.put(*c, ID_WRITELOG, Variant(true));
    host.start();
    // Spectrum longer than the frequencies: the shorter length is used.
    const std::vector<float> f = grid(3, 7, 0.01);
    // The spectrum has 501 points against 401 frequencies.
    std::vector<float> s = sdof(grid(3, 8, 0.01), 5, 0.03);
    pair(s, f);
    EXPECT_EQ(lastArray(16).size(), f.size());
    EXPECT_EQ(lastArray(17).size(), f.size());

    struct Case {
        const char* what;
        std::vector<float> spectrum, freqs;
        // Flag bits that have to be set in the total; others may be set as well.
        std::uint32_t mustHave;
        bool nan;
    };
    // With ζ = 0.02 at 5 the half-power width is about 2 * 0.02 * 5 = 0.2, so a step of 0.1 leaves
    // only a few points around the peak.
    const std::vector<float> coarse = grid(3, 7, 0.1);
    // The peak near 4.8 is inside both grids but close to an edge: the spectrum is still at about
    // 92% of its peak at 4.82, and at about 93% at 4.78.
    const std::vector<float> rising = grid(4.6, 4.82, 0.01);  // above the level up to the last point
    const std::vector<float> falling = grid(4.78, 5.0, 0.01); // ... down to the first
    const Case cases[] = {
        {"low number", sdof(coarse, 5, 0.02), coarse, 16, false},
        {"right boundary", sdof(rising, 4.8, 0.01), rising, 2, false},
        {"left boundary", sdof(falling, 4.8, 0.01), falling, 1, false},
        {"no peak", std::vector<float>(50, 0.0f), grid(3, 3.49, 0.01), 64, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Clearing first makes the count of diagnostic structures below refer to this pair alone.
        reader->structures.clear();
        pair(k.spectrum, k.freqs);
        const auto diag = reader->ofType(0x10057);
        ASSERT_EQ(diag.size(), 1u);
        EXPECT_EQ(diag.back().size(), 80u);
        const std::uint32_t total = at<std::uint32_t>(diag.back(), 40);
        EXPECT_EQ(total & k.mustHave, k.mustHave) << total;
        std::uint32_t sum = 0;
        // The word at offset 40 packs the seven separate flag words that start at 44, word i
        // having the weight 2^i. A total of 64, for instance, needs a 1 in the word at 44 + 4 * 6
        // = 68.
        for (int i = 0; i < 7; ++i) sum += at<std::uint32_t>(diag.back(), 44 + 4 * std::size_t(i)) << i;
        EXPECT_EQ(sum, total);
        EXPECT_EQ(std::isnan(last(13)), k.nan);
        if (k.nan) {
            // When there is no result the number of points is zero, while the period is NaN.
            EXPECT_EQ(last(15), 0.0f);
        }
    }
    host.stop();
}

TEST_F(Decrement, PropertiesAndConfigurationStructure) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Декремент затухания"));
    // The second instance is there to announce its pins; the property checks below go on with the
    // fixture's component.
    TestHost::Component& design = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 21u);
    EXPECT_EQ(pins.at(18).contactType, 27);
    EXPECT_EQ(pins.at(20).kind, CONTACT_MANAGER);
    EXPECT_EQ(pins.at(21).name, QStringLiteral("Заполнить"));
    // Values out of range are moved to the nearest limit instead of being refused: the threshold
    // stays within 0.1 to 1, the accumulator is at least 1 and the countdown at least 0.
    host.put(*c, ID_THRESHOLD, Variant(0.05f));
    EXPECT_FLOAT_EQ(host.get(*c, ID_THRESHOLD).toFloat(), 0.1f);
    host.put(*c, ID_THRESHOLD, Variant(2.0f));
    EXPECT_FLOAT_EQ(host.get(*c, ID_THRESHOLD).toFloat(), 1.0f);
    host.put(*c, ID_ACCUMULATOR, Variant(std::int32_t(-4)));
    EXPECT_EQ(host.get(*c, ID_ACCUMULATOR).toInt(), 1);
    host.put(*c, ID_IGNORE, Variant(std::int32_t(-1)));
    EXPECT_EQ(host.get(*c, ID_IGNORE).toInt(), 0);
    host.put(*c, ID_MIN, Variant(2.0f));
    host.put(*c, ID_MAX, Variant(8.0f));
    EXPECT_FLOAT_EQ(host.get(*c, ID_MAX).toFloat(), 8.0f);
}

TEST_F(Decrement, LoggedDefinitionsAndConfiguration) {
    // The journal is shared, so it is emptied before logging is switched on. The properties are
    // set before the start because the configuration structure is written at run start.
    logger::clearJournal();
    host.put(*c, ID_WRITELOG, Variant(true));
    host.put(*c, ID_MIN, Variant(2.0f));
    host.start();
    // The three definitions: each read back by the strict reader, types 0x80010055..57.
    std::set<std::uint32_t> types;
    bool described = false;
    for (const logger::JournalEntry& e : logger::journal(logger::JournalEntry::Definition)) {
        schema::SchemaStruct tree;
        schema::SchemaReader reader;
        ASSERT_TRUE(reader.Read(&tree, reinterpret_cast<const std::uint8_t*>(e.bytes.constData()), std::size_t(e.bytes.size())))
            << reader.ErrorText();
        // The header type of a definition is the structure's number with the top bit set:
        // 0x80010056 describes structure 0x10056.
        types.insert(tree.HeaderType());
        if (tree.StructId() == 0x10056) {
            EXPECT_EQ(tree.totalSize, 96u);
        }
        if (tree.StructId() == 0x10057) {
            EXPECT_EQ(tree.totalSize, 80u);
        }
        // rfind with position 0 tests for a prefix: at least one description has to begin with the
        // component's caption.
        if (const schema::SchemaProperty* p = tree.Property(schema::PropDescription))
            described = described || p->FirstAsText().rfind(host.get(*c, DISPID_KUV_CAPTION).toString().toStdString(), 0) == 0;
    }
    EXPECT_EQ(types, (std::set<std::uint32_t>{0x80010055u, 0x80010056u, 0x80010057u}));
    EXPECT_TRUE(described);
    // The configuration structure at run start: the fields it does not set are zero.
    std::vector<QByteArray> configs;
    // The configuration is picked out by its size of 88 bytes; the result has 96 and the
    // diagnostics 80.
    for (const logger::JournalEntry& e : logger::journal(logger::JournalEntry::Structure))
        if (e.bytes.size() == 88) configs.push_back(e.bytes);
    ASSERT_FALSE(configs.empty());
    const std::vector<std::uint8_t> cfg(configs.back().begin(), configs.back().end());
    EXPECT_EQ(at<std::uint32_t>(cfg, 4), 0x10055u);
    EXPECT_FLOAT_EQ(at<float>(cfg, 40), 2.0f);
    // The upper limit is not set in this test, so this is the component's default.
    EXPECT_FLOAT_EQ(at<float>(cfg, 44), 10000.0f);
    // Covers the seven words at offsets 48 to 72. Comparing raw bits with zero also rules out a
    // negative zero in a float field.
    for (std::size_t off = 48; off < 76; off += 4) EXPECT_EQ(at<std::uint32_t>(cfg, off), 0u) << off;
    EXPECT_EQ(at<std::uint32_t>(cfg, 76), 1u);
    host.stop();
}
