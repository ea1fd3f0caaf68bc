// The ultra-zoom program: its chirp-z zoom against scipy.signal.zoom_fft
// (ultrazoom_vectors.h, made by make_ultrazoom_vectors.py), and the records it
// publishes for a channel of the data server, bounded where the settings are not.
#include "../ultrazoom_vectors.h"

#include <Flux.h>
#include <MeasurePrograms.h>
#include <UltraZoom.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

using namespace kuv;
using namespace kuv::unit;
namespace v = ultrazoom_vectors;

namespace {

std::vector<float> signalOf(const v::Case& c) {
    std::vector<float> x(c.n);
    for (std::size_t i = 0; i < c.n; ++i) {
        double s = c.offset;
        for (std::size_t k = 0; k < c.toneCount; ++k)
            s += c.tones[k].amplitude * std::sin(2 * std::numbers::pi * c.tones[k].frequency * double(i) / c.fs +
                                                 c.tones[k].phaseDeg * std::numbers::pi / 180);
        x[i] = float(s);
    }
    return x;
}

class UltraZoomProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        UnitService::instance().reset();
        registerMeasurePrograms(UnitService::instance());
        flux::FluxConfig cfg;
        flux::FluxChannelConfig ch;
        ch.name = QStringLiteral("Вибрация");
        ch.unit = QStringLiteral("мм/с");
        ch.id = 77;
        ch.deviceType = 3;
        ch.deviceNumber = 2;
        ch.frequency = 1000;
        ch.source = flux::makeSine(50.0, 1.5, 30.0);
        cfg.channels.push_back(ch);
        server().setClock(flux::FluxClock::Stepped);
        server().configure(cfg);
        server().restart(1.7e9);
        server().advance(20.0);
        UnitService::instance().setManualClock(100.0);
        std::int32_t code = 0;
        program = std::dynamic_pointer_cast<UltraZoomProgram>(
            UnitService::instance().create(Kind::Client, QString::fromLatin1(kUltraZoomProgram), &code));
        ASSERT_TRUE(program) << code;
        ASSERT_EQ(program->onAttach(), 0);
    }
    void TearDown() override {
        program.reset();
        server().setClock(flux::FluxClock::RealTime);
        server().configure(flux::FluxConfig::builtIn());
        UnitService::instance().reset();
    }
    static flux::FluxServer& server() { return flux::FluxServer::instance(); }
    void apply(std::int32_t channel, double f0, double band, std::int32_t resolution, std::int32_t time) {
        program->onParam(0, channel);
        program->onParam(2, f0);
        program->onParam(3, band);
        program->onParam(4, resolution);
        program->onParam(5, time);
        program->onParam(17, 17);
    }
    // The records of one poll at the service clock's time.
    std::vector<Result> step(double seconds) {
        server().advance(seconds);
        UnitService::instance().setManualClock(UnitService::instance().now() + seconds);
        program->poll(UnitService::instance().now());
        std::vector<Result> out;
        Result r;
        while (program->takeResult(&r)) out.push_back(r);
        return out;
    }
    template <class T>
    static T at(const QByteArray& b, int offset) {
        T v;
        std::memcpy(&v, b.constData() + offset, sizeof v);
        return v;
    }
    static std::vector<float> floatsOf(const Result& r, int offset) {
        std::vector<float> out(std::size_t((r.payload.size() - offset) / 4));
        std::memcpy(out.data(), r.payload.constData() + offset, out.size() * 4);
        return out;
    }

    std::shared_ptr<UltraZoomProgram> program;
};

} // namespace

TEST(UltraZoomSpectrum, MatchesScipyZoomFft) {
    for (const v::Case& c : v::kCases) {
        SCOPED_TRACE(c.m);
        const std::vector<float> x = signalOf(c);
        const auto X = ultrazoom::ZoomSpectrum(x.data(), x.size(), c.fs, c.f0, c.step, c.m);
        ASSERT_EQ(X.size(), c.m);
        double top = 0;
        for (std::size_t k = 0; k < c.m; ++k) top = std::max(top, std::hypot(c.re[k], c.im[k]));
        for (std::size_t k = 0; k < c.m; ++k) {
            EXPECT_NEAR(X[k].real(), c.re[k], 1e-6 * top) << k;
            EXPECT_NEAR(X[k].imag(), c.im[k], 1e-6 * top) << k;
        }
    }
    const float one = 1;
    EXPECT_TRUE(ultrazoom::ZoomSpectrum(nullptr, 4, 1000, 0, 1, 4).empty());
    EXPECT_TRUE(ultrazoom::ZoomSpectrum(&one, 1, 0, 0, 1, 4).empty());
    EXPECT_TRUE(ultrazoom::ZoomSpectrum(&one, 1, 1000, std::nan(""), 1, 4).empty());
}

TEST(UltraZoomSpectrum, ResolutionsByIndex) {
    const double steps[] = {0.1, 0.05, 0.025, 0.01, 0.005, 0.0025, 0.001};
    for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(ultrazoom::Resolution(i), steps[i]);
    EXPECT_DOUBLE_EQ(ultrazoom::Resolution(-1), 0.1);
    EXPECT_DOUBLE_EQ(ultrazoom::Resolution(7), 0.1);
}

TEST_F(UltraZoomProgramTest, PublishesTheBlockTheSeriesAndTheSpectrumOfItsChannel) {
    EXPECT_TRUE(step(1.0).empty()) << "nothing before an apply";
    apply(0, 50.0, 2.0, 0, 3);
    const auto first = step(0.0);
    ASSERT_EQ(first.size(), 3u);
    // The information block.
    const Result& info = first[0];
    EXPECT_EQ(info.type, 15u);
    EXPECT_EQ(info.code(), 0);
    ASSERT_EQ(info.payload.size(), 72);
    const std::uint32_t ns = 21, c = ns / 2 + 1;
    EXPECT_EQ(at<std::uint32_t>(info.payload, 0), 72u);
    EXPECT_EQ(at<std::uint32_t>(info.payload, 4), ns);
    EXPECT_EQ(at<std::uint32_t>(info.payload, 8), 1u);
    EXPECT_FLOAT_EQ(at<float>(info.payload, 12), 50.0f);
    EXPECT_FLOAT_EQ(at<float>(info.payload, 16), 0.1f);
    EXPECT_EQ(at<std::uint32_t>(info.payload, 24), 77u);
    EXPECT_EQ(at<std::uint32_t>(info.payload, 28), 3u);
    EXPECT_EQ(at<std::uint32_t>(info.payload, 32), 2u);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(info.payload.constData() + 40)),
              QStringLiteral("мм/с"));
    // The frequencies of the spectrum values.
    const Result& series = first[1];
    EXPECT_EQ(series.type, 7u);
    EXPECT_EQ(series.code(), 1);
    const std::vector<float> f = floatsOf(series, 0);
    ASSERT_EQ(f.size(), ns);
    for (std::uint32_t i = 0; i < ns; ++i) EXPECT_NEAR(f[i], 50.0 + (double(i) - c) * 0.1, 1e-4) << i;
    // The spectrum: the tone at F0 with its amplitude, nothing one step beside (10 s of samples).
    const Result& spectrum = first[2];
    EXPECT_EQ(spectrum.type, 13u);
    EXPECT_EQ(spectrum.code(), 2);
    ASSERT_EQ(spectrum.count, 2 * (ns + 1) + 1);
    const std::vector<float> values = floatsOf(spectrum, 12);
    ASSERT_EQ(values.size(), spectrum.count);
    EXPECT_EQ(values[0], 1.0f);
    const float* amplitude = values.data() + 1;
    EXPECT_NEAR(amplitude[c], 1.5, 1e-3);
    EXPECT_LT(amplitude[c - 1], 1e-3);
    EXPECT_LT(amplitude[c + 1], 1e-3);
    for (std::uint32_t i = 0; i < ns; ++i) EXPECT_FLOAT_EQ(values[1 + ns + i], amplitude[i]) << "the first average";
    EXPECT_FLOAT_EQ(values[1 + 2 * ns], amplitude[c]);
    EXPECT_EQ(values[2 + 2 * ns], 0.0f);
    // The time of the newest sample as a local date in words 0 and 2.
    const std::uint32_t halves[2] = {at<std::uint32_t>(spectrum.payload, 0), at<std::uint32_t>(spectrum.payload, 8)};
    double date = 0;
    std::memcpy(&date, halves, 8);
    const double expected = ultrazoom::LocalDate(1700000000) + server().channelTime(0) / 86400.0;
    EXPECT_NEAR(date, expected, 1e-9);

    // A second later: two centre values, the phase steady, the series not again.
    const auto second = step(1.0);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(at<std::uint32_t>(second[0].payload, 8), 2u);
    ASSERT_EQ(second[1].count, 2 * (ns + 2) + 1);
    const std::vector<float> later = floatsOf(second[1], 12);
    EXPECT_EQ(later[0], 2.0f);
    EXPECT_NEAR(later[1 + 2 * ns + 1], 1.5, 1e-3);
    EXPECT_NEAR(later[1 + 2 * ns + 3], 0.0, 1e-3) << "a tone at F0 keeps its phase";
    EXPECT_TRUE(step(0.5).empty()) << "once a second";
    // The history stays within the display time (3 s).
    for (int i = 0; i < 4; ++i) step(1.0);
    const auto full = step(1.0);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(at<std::uint32_t>(full[0].payload, 8), 3u);
}

TEST_F(UltraZoomProgramTest, SettingsOutsideTheirRangesAreBounded) {
    struct Case {
        std::int32_t channel;
        double band;
        std::int32_t resolution, time;
        std::uint32_t ns, nc;   // 0: no result
    };
    const Case cases[] = {
        {0, 1e9, 0, 1, 65536, 1},           // points capped
        {0, 0.0, 9, 1, 3, 1},               // at least three; an unknown resolution is 0.1 Hz
        {0, -0.3, 0, -5, 4, 1},             // the band's size; at least one centre value
        {1, 1.0, 0, 1, 0, 0},               // no such channel: no result
        {-1, 1.0, 0, 1, 0, 0},
        {0, std::nan(""), 0, 1, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.band);
        apply(k.channel, 50.0, k.band, k.resolution, k.time);
        const auto got = step(0.0);
        if (k.ns == 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(at<std::uint32_t>(got[0].payload, 4), k.ns);
        EXPECT_EQ(at<std::uint32_t>(got[0].payload, 8), k.nc);
        EXPECT_EQ(got[2].count, 2 * (k.ns + k.nc) + 1);
        EXPECT_FLOAT_EQ(at<float>(got[0].payload, 16), 0.1f);
    }
    EXPECT_EQ(program->applyCount(), 6);
    program->onParam(17, 16);   // not the apply command
    EXPECT_EQ(program->applyCount(), 6);
}
