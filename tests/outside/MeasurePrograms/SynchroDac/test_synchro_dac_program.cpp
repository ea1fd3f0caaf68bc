// The synchronous generator unit: each signal kind against numpy and
// scipy.signal, read back sample by sample from its data-server channel;
// batches (2 selects a slot, 256 applies), on and off, outputs shared by slots,
// refused values, and the channels gone at detach.
#include "synchro_dac_vectors.h"

#include <MeasurePrograms.h>
#include <SynchroDac.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

using namespace kuv;
using namespace kuv::unit;

namespace {

// Each test gets a newly created program, but the unit service and the data server are
// process-wide singletons, so SetUp and TearDown must put both into a known state. Time moves only
// when run() advances the stepped clock, which makes the sample counts repeatable.
class SynchroDacTest : public ::testing::Test {
protected:
    void SetUp() override {
        UnitService::instance().reset();
        // Registration has to follow the reset and come before create, which looks the unit up by
        // name.
        registerMeasurePrograms(UnitService::instance());
        server().setClock(flux::FluxClock::Stepped);
        server().configure(flux::FluxConfig{});
        // Server time is already past zero when the program attaches, so a mix-up of server time
        // and generator time shows in the comparisons.
        server().advance(3.25);
        std::int32_t code = 0;
        program = std::dynamic_pointer_cast<SynchroDacProgram>(
            UnitService::instance().create(Kind::Unit, QString::fromLatin1(kSynchroDacUnit), &code));
        // The pointer is null both when create fails and when the unit is of another class; the
        // code printed helps to tell which.
        ASSERT_TRUE(program) << code;
        ASSERT_EQ(program->onAttach(), 0);
    }
    void TearDown() override {
        // The fixture lets go of the program before the server and the service are put back. The
        // real-time clock and the built-in configuration are restored for whatever test uses the
        // shared server next.
        program.reset();
        server().setClock(flux::FluxClock::RealTime);
        server().configure(flux::FluxConfig::builtIn());
        UnitService::instance().reset();
    }
    static flux::FluxServer& server() { return flux::FluxServer::instance(); }
    // Server time goes on in steps; the program writes at each.
    void run(double seconds, double step = 0.02) {
        // The 1e-9 absorbs the rounding of the summed steps, so 0.2 s in steps of 0.02 makes ten
        // rounds and not eleven.
        for (double t = 0; t < seconds - 1e-9; t += step) {
            // The clock moves first, so that poll sees the new time and has an interval to fill.
            server().advance(step);
            program->poll(server().serverTime());
        }
    }
    // The channel's samples since the generator's start, at most n, with the
    // generator time of the first one.
    std::vector<float> samples(const QString& name, int n, double* firstTime = nullptr) {
        const std::int32_t index = server().indexOf(name);
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the empty vector returned below stops the caller's size check.
        EXPECT_GE(index, 0) << name.toStdString();
        if (index < 0) return {};
        const double end = server().channelTime(index);
        // Times are turned into whole sample numbers by rounding, since a product such as 3.25 s
        // times the rate may land just beside an integer. Both ends count, hence the + 1 in the
        // count.
        const std::int64_t newest = std::llround(end * SynchroDacProgram::kRate);
        const std::int64_t start = std::llround(program->startTime() * SynchroDacProgram::kRate);
        const std::int64_t count = std::min<std::int64_t>(n, newest - start + 1);
        std::vector<float> out(std::size_t(std::max<std::int64_t>(count, 0)));
        if (out.empty()) return out;
        const std::int64_t first = start;
        // readData is given the time of the last sample wanted, not the first: 500 samples from
        // the start end at sample start + 499.
        EXPECT_EQ(server().readData(index, 0, double(first + count - 1) / SynchroDacProgram::kRate,
                                    std::int32_t(count), out.data()),
                  0);
        if (firstTime) *firstTime = double(first - start) / SynchroDacProgram::kRate;
        return out;
    }
    // Parameter 2 must go first, because the channel, the kind and the values that follow belong
    // to the slot it selects. The helper does not send 256, so several slots can be filled before
    // one batch end applies them all.
    void slot(int k, std::int32_t channel, std::int32_t kind, const synchro_dac_vectors::Case* c = nullptr) {
        program->onParam(2, k);
        program->onParam(3, channel);
        program->onParam(4, kind);
        if (c)
            for (int i = 0; i < c->params; ++i) program->onParam(c->param[i].number, c->param[i].value);
    }

    std::shared_ptr<SynchroDacProgram> program;
};

} // namespace

TEST_F(SynchroDacTest, EveryKindAgreesWithNumpyAndScipy) {
    for (const auto& c : synchro_dac_vectors::cases) {
        SynchroDacProgram::Slot s;
        s.kind = c.kind;
        // The slot is filled directly and SlotValue called on it, with no batch or channel
        // between. The result stays in double precision, which allows 1e-9 where the channel test
        // needs 2e-6.
        for (int i = 0; i < c.params; ++i) s.values[c.param[i].number] = c.param[i].value;
        for (int n = 0; n < synchro_dac_vectors::kSamples; ++n) {
            const double t = n / synchro_dac_vectors::kRate;
            ASSERT_NEAR(SynchroDacProgram::SlotValue(s, c.frequency, t), c.y[n], 1e-9 * (1 + std::fabs(c.y[n])))
                << c.name << " sample " << n;
        }
    }
}

TEST_F(SynchroDacTest, EachKindReadsBackFromItsChannel) {
    bool first = true;
    for (const auto& c : synchro_dac_vectors::cases) {
        if (!first) {   // a fresh program and server for each kind
            // The framework calls these once per test, so they are called by hand between kinds.
            // The framework's own TearDown then pairs with the last SetUp.
            TearDown();
            SetUp();
        }
        first = false;
        // Parameter 0 is the number of slots in use and 1 the common frequency.
        program->onParam(0, 1);
        program->onParam(1, c.frequency);
        slot(0, 4, c.kind, &c);
        program->onParam(256, 0.0);
        // Outputs are numbered from 0 but named from 1, so output 4 is channel 5.
        EXPECT_EQ(program->outputNames(), QStringList{QStringLiteral("Генератор 5")});
        run(0.2);
        // The -1 is overwritten only when samples were really read, so the check for 0.0 also
        // proves that the first sample belongs to the start.
        double t0 = -1;
        const std::vector<float> got = samples(QStringLiteral("Генератор 5"), synchro_dac_vectors::kSamples, &t0);
        ASSERT_EQ(got.size(), std::size_t(synchro_dac_vectors::kSamples)) << c.name;
        EXPECT_EQ(t0, 0.0);
        for (int i = 0; i < synchro_dac_vectors::kSamples; ++i)
            ASSERT_NEAR(got[std::size_t(i)], c.y[i], 2e-6 * (1 + std::fabs(c.y[i]))) << c.name << " sample " << i;
    }
}

TEST_F(SynchroDacTest, BatchesApplyAtTheirEndAndSlotsOnOneOutputAddUp) {
    const auto& sine = synchro_dac_vectors::cases[0];
    const auto& pulse = synchro_dac_vectors::cases[2];
    program->onParam(0, 2);
    program->onParam(1, 50.0);
    // Both slots go to output 1 with the same sine, so one channel must carry twice its value.
    slot(0, 1, 0, &sine);
    // Nothing is applied before the batch ends.
    EXPECT_FALSE(program->started());
    // The 2 sent as the slot count is still pending, so the count in force is 0.
    EXPECT_EQ(program->count(), 0);
    slot(1, 1, 0, &sine);
    program->onParam(256, 0.0);
    ASSERT_TRUE(program->started());
    EXPECT_EQ(program->count(), 2);
    EXPECT_EQ(program->outputNames(), QStringList{QStringLiteral("Генератор 2")});
    ASSERT_EQ(program->batches().size(), 1u);
    // The batch holds 14 pairs, two general ones and six for each slot, and the first one received
    // stands first.
    EXPECT_EQ(program->batches()[0].params.size(), 2u + 2u * 6u);
    EXPECT_EQ(program->batches()[0].params.front(), (std::pair<std::int32_t, double>{0, 2.0}));
    run(0.1);
    std::vector<float> got = samples(QStringLiteral("Генератор 2"), 500);
    ASSERT_EQ(got.size(), 500u);
    // The tolerance is twice that of a single signal, as the expected value is.
    for (int i = 0; i < 500; ++i) ASSERT_NEAR(got[std::size_t(i)], 2 * sine.y[i], 4e-6 * (1 + std::fabs(sine.y[i]))) << i;

    // Slot 1 moves to output 3 with a pulse: two channels from then on.
    program->onParam(2, 1);
    program->onParam(3, 2);
    program->onParam(4, 1);
    for (int i = 0; i < pulse.params; ++i) program->onParam(pulse.param[i].number, pulse.param[i].value);
    // The move is still pending, so the old single output remains until 256.
    EXPECT_EQ(program->outputNames().size(), 1);
    program->onParam(256, 0.0);
    EXPECT_EQ(program->outputNames(), (QStringList{QStringLiteral("Генератор 2"), QStringLiteral("Генератор 3")}));
    // A later batch changes only what it names: slot 0 was not mentioned and keeps its kind.
    EXPECT_EQ(program->slot(1).kind, 1);
    EXPECT_EQ(program->slot(0).kind, 0);
    run(0.1);
    const std::int32_t index = server().indexOf(QStringLiteral("Генератор 3"));
    ASSERT_GE(index, 0);
    // Output 3 came into use midway, so its newest 200 samples are read and not those from the
    // generator's start.
    std::vector<float> last(200);
    const double end = server().channelTime(index);
    ASSERT_EQ(server().readData(index, 0, end, 200, last.data()), 0);
    // Generator time from sample numbers, as the program counts it.
    const std::int64_t newest = std::llround(end * SynchroDacProgram::kRate);
    const std::int64_t start = std::llround(program->startTime() * SynchroDacProgram::kRate);
    for (int i = 0; i < 200; ++i) {
        // For i = 199 this is the newest sample and for i = 0 the one 199 before it. Subtracting
        // whole sample numbers before the division keeps the phase free of the error of two
        // rounded times.
        const double t = double(newest - (199 - i) - start) / SynchroDacProgram::kRate;
        EXPECT_NEAR(last[std::size_t(i)], SynchroDacProgram::SlotValue(program->slot(1), 50.0, t), 1e-6) << i;
    }
}

TEST_F(SynchroDacTest, OffWritesZerosAndOnResumes) {
    program->onParam(0, 1);
    program->onParam(1, 50.0);
    slot(0, 0, 0, &synchro_dac_vectors::cases[0]);
    program->onParam(256, 0.0);
    run(0.05);
    // 127 and 255 act at once, with no 256 after them.
    program->onParam(127, 0.0);
    EXPECT_FALSE(program->on());
    run(0.05);
    const std::int32_t index = server().indexOf(QStringLiteral("Генератор 1"));
    ASSERT_GE(index, 0);
    // Filled with ones, so the zeros found below must have come from the read.
    std::vector<float> tail(100, 1.0f);
    ASSERT_EQ(server().readData(index, 0, server().channelTime(index), 100, tail.data()), 0);
    // The channel stays and goes on getting samples while the generator is off; they are exact
    // zeros.
    for (float v : tail) EXPECT_EQ(v, 0.0f);
    program->onParam(255, 0.0);
    run(0.05);
    ASSERT_EQ(server().readData(index, 0, server().channelTime(index), 100, tail.data()), 0);
    float peak = 0;
    for (float v : tail) peak = std::max(peak, std::fabs(v));
    // Only a level is checked, since this test does not work out the phase at which the signal
    // resumes.
    EXPECT_GT(peak, 2.0f);
}

TEST_F(SynchroDacTest, RefusedValuesKeepWhatWasThere) {
    program->onParam(0, 1);
    slot(0, 0, 0);
    // This 2.0 is the value that must survive the refusals below.
    program->onParam(10, 2.0);
    EXPECT_EQ(program->onParam(10, std::nan("")), UNIT_E_FAILED);
    EXPECT_EQ(program->onParam(10, INFINITY), UNIT_E_FAILED);
    // Slots run from 0 to 19, so a count of 21 is too many.
    EXPECT_EQ(program->onParam(0, 21), UNIT_E_FAILED);
    EXPECT_EQ(program->onParam(0, -1), UNIT_E_FAILED);
    EXPECT_EQ(program->onParam(3, 5000), UNIT_E_FAILED);
    // A slot outside 0..19 drops what follows it until the next selection.
    EXPECT_EQ(program->onParam(2, 20), UNIT_E_FAILED);
    // Slot 0 was selected before the failed selection. If it still were, this 9.0 would replace
    // the 2.0 checked below.
    EXPECT_EQ(program->onParam(10, 9.0), UNIT_E_FAILED);
    EXPECT_EQ(program->onText(30, QStringLiteral("/tmp/x.wav")), UNIT_E_FAILED);
    // A valid selection lifts the block, and the same text parameter is then accepted.
    program->onParam(2, 0);
    EXPECT_EQ(program->onText(30, QStringLiteral("/tmp/signal.ana")), 0);
    program->onParam(256, 0.0);
    EXPECT_EQ(program->count(), 1);
    EXPECT_EQ(program->slot(0).values.at(10), 2.0);
    EXPECT_EQ(program->slot(0).channel, 0);
    EXPECT_EQ(program->slot(0).fileName, QStringLiteral("/tmp/signal.ana"));
    ASSERT_EQ(program->batches().size(), 1u);
    // Two texts were sent and one was refused, yet the batch records both, so its log shows what
    // was received and not what took effect.
    EXPECT_EQ(program->batches()[0].texts.size(), 2u);
    // A kind outside 0..4 is kept and gives silence.
    program->onParam(2, 0);
    program->onParam(4, 9);
    program->onParam(256, 0.0);
    EXPECT_EQ(program->slot(0).kind, 9);
    EXPECT_EQ(program->value(0, 0.01), 0.0);
}

TEST_F(SynchroDacTest, DetachRemovesItsChannels) {
    program->onParam(0, 2);
    // No values are given, as only the existence of the channels matters here.
    slot(0, 0, 0);
    slot(1, 7, 1);
    program->onParam(256, 0.0);
    run(0.02);
    EXPECT_GE(server().indexOf(QStringLiteral("Генератор 1")), 0);
    EXPECT_GE(server().indexOf(QStringLiteral("Генератор 8")), 0);
    program->onDetach();
    EXPECT_LT(server().indexOf(QStringLiteral("Генератор 1")), 0);
    EXPECT_LT(server().indexOf(QStringLiteral("Генератор 8")), 0);
    EXPECT_FALSE(program->started());
    // These polls reach a detached program, which must not create its channels again.
    run(0.02);   // nothing more is written
    EXPECT_LT(server().indexOf(QStringLiteral("Генератор 1")), 0);
}

TEST_F(SynchroDacTest, FilePlaysThroughTheDeterminateArrayReader) {
    // A table of 40 samples at 1000 per second.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("сигнал.dtu"));
    std::vector<double> x(40);
    {
        // The inner scope closes the file, and so flushes it, before the program opens it by path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int i = 0; i < 40; ++i) {
            // The value is rounded to the three decimals that are written, so x equals what the
            // reader parses: for i = 1, 295.52 + 200 rounds to 496 and gives 0.496.
            x[std::size_t(i)] = std::round(1000 * std::sin(0.3 * i) + 200 * (i % 3)) / 1000.0;
            text += QByteArray::number(i / 1000.0, 'f', 6) + '\t' + QByteArray::number(x[std::size_t(i)], 'f', 3) + '\n';
        }
        ASSERT_EQ(f.write(text), text.size());
    }
    struct Case {
        double koeff, delay, compression, start;
        bool cycle;
    };
    bool first = true;
    for (const Case& c : {Case{2.0, 0.01, 50.0, 0.0, true}, Case{0.5, 0.0, 0.0, 0.005, false},
                          Case{1.0, 0.0, -100.0, 0.0, true}}) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        program->onParam(0, 1);
        slot(0, 0, 2);
        // The file name and the parameters 31 to 35 all belong to slot 0, which the slot call has
        // just selected.
        program->onText(30, path);
        program->onParam(31, c.koeff);
        program->onParam(32, c.delay);
        program->onParam(33, c.compression);
        program->onParam(34, c.cycle ? 1 : 0);
        program->onParam(35, c.start);
        program->onParam(256, 0.0);
        // An empty string means the file was read. Without this check a failed read would show up
        // only as wrong samples.
        EXPECT_EQ(program->fileError(0), QString());
        run(0.2);
        const std::vector<float> got = samples(QStringLiteral("Генератор 1"), 2000);
        ASSERT_EQ(got.size(), 2000u);
        for (int n = 0; n < 2000; ++n) {
            const double t = n / SynchroDacProgram::kRate;
            // Compression is a percentage of the duration taken away: 50 plays twice as fast, -100
            // at half speed, 0 unchanged. In the first case t = 0.02 s gives (0.02 - 0.01) * 2 =
            // 0.02 s in the file, which is sample 20.
            const double u = (t - c.delay) * 100.0 / (100.0 - c.compression) + c.start;
            // Before the delay has passed the output is silent. After it each table value is held
            // until the next, without interpolation. The 1e-9 stops a product just below a whole
            // number from falling back one sample.
            std::int64_t k = u < 0 ? -1 : std::int64_t(std::floor(u * 1000 + 1e-9));
            // Past the end a cyclic file wraps, 40 going to 0, while the others fall silent: the
            // second case starts 5 ms in and so has 35 ms to play.
            if (k >= 40) k = c.cycle ? k % 40 : -1;
            const double want = k < 0 ? 0.0 : c.koeff * x[std::size_t(k)];
            ASSERT_NEAR(got[std::size_t(n)], want, 1e-5) << c.compression << " sample " << n;
        }
    }
    // A file that cannot be read plays silence and says why.
    program->onParam(2, 0);
    program->onText(30, dir.filePath(QStringLiteral("нет.wav")));
    program->onParam(256, 0.0);
    EXPECT_FALSE(program->fileError(0).isEmpty());
    EXPECT_EQ(program->value(0, 0.02), 0.0);
}
