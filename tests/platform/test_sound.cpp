// The process's audio output: what is queued, its limits, and the recording sink of tests.
#include <kuv/oletime.h>
#include <kuv/sound.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kuv;

using Tones = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(Sound, RecorderTakesTonesInOrderWithTheirTimeAndRefusesBadOnes) {
    setSteppedSteadyTime(true);
    SoundRecorder rec;
    // Ticks are compared relative to this start, since the clock's value at this point is not
    // known.
    const std::uint64_t t0 = tickCount64();
    EXPECT_TRUE(Beep(500, 200));
    advanceSteadyTime(300);
    EXPECT_TRUE(Beep(800, 200));
    struct Bad { DWORD f, ms; };
    // The values lie just outside the accepted ranges: 37 to 32767 Hz, and 1 to kMaxSoundMs in
    // length. The lowest pitch and greatest length are accepted together below, and the refused
    // calls leave no trace in the list.
    for (Bad b : {Bad{36, 100}, Bad{32768, 100}, Bad{440, 0}, Bad{440, kMaxSoundMs + 1}})
        EXPECT_FALSE(Beep(b.f, b.ms)) << b.f << " Hz " << b.ms << " ms";
    EXPECT_TRUE(Beep(37, kMaxSoundMs));
    EXPECT_EQ(rec.tones(), (Tones{{500, 200}, {800, 200}, {37, kMaxSoundMs}}));
    const auto events = rec.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].tick - t0, 0u);
    // The tick is the time of the call. The second tone came 300 ms after the first, not at 200 ms
    // when the first would have ended.
    EXPECT_EQ(events[1].tick - t0, 300u);

    const std::int16_t samples[4] = {0, 1000, -1000, 0};
    EXPECT_TRUE(PlaySamples(samples, 4, 8000));
    // One below the lowest accepted rate; a null pointer and a zero count are refused too, so only
    // one event is added.
    EXPECT_FALSE(PlaySamples(samples, 4, 7999));
    EXPECT_FALSE(PlaySamples(nullptr, 4, 8000));
    EXPECT_FALSE(PlaySamples(samples, 0, 8000));
    ASSERT_EQ(rec.events().size(), 4u);
    EXPECT_EQ(rec.events()[3].kind, SoundEvent::Samples);
    EXPECT_EQ(rec.events()[3].samples, (std::vector<std::int16_t>{0, 1000, -1000, 0}));   // a copy
    rec.clear();
    EXPECT_TRUE(rec.events().empty());
    setSteppedSteadyTime(false);
}

TEST(Sound, ANewerRecorderTakesOverUntilItGoes) {
    SoundRecorder outer;
    Beep(1000, 10);
    {
        SoundRecorder inner;
        Beep(2000, 10);
        EXPECT_EQ(inner.tones(), (Tones{{2000, 10}}));
    }
    // The inner recorder is gone, so the outer one receives again. The 2000 Hz tone went to the
    // inner one alone and is absent from its list.
    Beep(3000, 10);
    EXPECT_EQ(outer.tones(), (Tones{{1000, 10}, {3000, 10}}));
}

TEST(Sound, WithoutARecorderCallsReturnAtOnceAndTheQueueIsBounded) {
    // No device in CI: nothing plays and nothing blocks; with one, the tones are cut by StopSounds.
    const auto t0 = std::chrono::steady_clock::now();
    int accepted = 0;
    // Each tone lasts a second, so if Beep waited for its sound this loop would take more than 50
    // seconds, far over the limit of two.
    for (std::size_t i = 0; i < kMaxQueuedSounds + 50; ++i) accepted += Beep(440, 1000) ? 1 : 0;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_GE(accepted, int(kMaxQueuedSounds) - 1);    // the worker may have taken one already
    EXPECT_LE(accepted, int(kMaxQueuedSounds) + 50);
    StopSounds();
    // Real time for the worker thread to act on the stop, since this test does not step the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Beep(440, 10)) << "room again after StopSounds";
    StopSounds();
}

TEST(Sound, SourcesAreKeptAndAStopOfOneSourceIsRecordedAsSuch) {
    // Sources are distinct and not 0, because 0 is what a call without a source is recorded under.
    const SoundSource a = newSoundSource(), b = newSoundSource();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    SoundRecorder rec;
    const std::int16_t samples[2] = {1, 2};
    EXPECT_TRUE(Beep(500, 100, a));
    EXPECT_TRUE(PlaySamples(samples, 2, 8000, b));
    EXPECT_TRUE(Beep(600, 100));
    StopSounds(a);
    StopSounds();
    const auto ev = rec.events();
    ASSERT_EQ(ev.size(), 5u);
    // Calls are recorded in order, whatever their kind. The stop without a source appears as
    // source 0 and is thus told apart from the stop of a alone.
    const std::pair<SoundEvent::Kind, SoundSource> expected[] = {
        {SoundEvent::Tone, a}, {SoundEvent::Samples, b}, {SoundEvent::Tone, 0}, {SoundEvent::Stop, a}, {SoundEvent::Stop, 0}};
    for (std::size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].kind, expected[i].first) << i;
        EXPECT_EQ(ev[i].source, expected[i].second) << i;
    }
    EXPECT_EQ(rec.tones(), (Tones{{500, 100}, {600, 100}})) << "stops are no tones";
}
