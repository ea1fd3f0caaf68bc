// Speech: the recorder in place of the voices on a stepped clock, cancelling,
// and (where espeak-ng has voices) synthesis into the audio output.
#include <kuv/oletime.h>
#include <kuv/sound.h>
#include <kuv/speech.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <thread>

using namespace kuv;

namespace {

// Restores the real clock on every way out of a test. It is declared first, so it is destroyed
// last, after the recorders and speakers that use the clock.
struct SteppedClock {
    SteppedClock() { setSteppedSteadyTime(true); }
    ~SteppedClock() { setSteppedSteadyTime(false); }
};

const std::vector<SpeechVoice> kVoices = {{QStringLiteral("zle/ru"), QStringLiteral("Russian")},
                                          {QStringLiteral("gmw/en"), QStringLiteral("English (Great Britain)")}};

} // namespace

TEST(Speech, TheRecorderGivesItsVoicesAndEachTextTakesItsTime) {
    SteppedClock clock;
    SpeechRecorder rec(kVoices, 400);
    EXPECT_EQ(speechVoices(), kVoices);
    Speaker speaker;
    bool done = false;
    // speak blocks until the text's time is over, so it runs on its own thread while this one
    // moves the clock. done is read only after the join.
    std::thread t([&] { done = speaker.speak(QStringLiteral("Давление выше нормы"), QStringLiteral("Russian")); });
    // The clock may be moved only once the speaker sleeps on it; a step taken earlier would not
    // count towards its 400 ms and the join would hang.
    ASSERT_TRUE(waitForSteadySleepers(1));
    ASSERT_EQ(rec.spoken().size(), 1u);
    EXPECT_EQ(rec.spoken()[0].text, QStringLiteral("Давление выше нормы"));
    EXPECT_EQ(rec.spoken()[0].voice, QStringLiteral("Russian"));
    EXPECT_FALSE(rec.spoken()[0].finished);
    advanceSteadyTime(399);
    EXPECT_FALSE(rec.spoken()[0].finished);
    advanceSteadyTime(1);
    t.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(rec.spoken()[0].finished);
    // Refused before it reaches the recorder, so the count stays at 1.
    EXPECT_FALSE(speaker.speak(QString(), QString())) << "an empty text";
    EXPECT_EQ(rec.spoken().size(), 1u);
}

TEST(Speech, ACancelEndsTheTextAtOnceAndRefusesMoreUntilReset) {
    SteppedClock clock;
    SpeechRecorder rec(kVoices, 1000);
    Speaker speaker;
    // Starts as true, so the false expected after the cancel must have come from speak.
    bool done = true;
    std::thread t([&] { done = speaker.speak(QStringLiteral("раз"), QString()); });
    ASSERT_TRUE(waitForSteadySleepers(1));
    speaker.cancel();
    t.join();    // no clock step: the cancel alone ends it
    EXPECT_FALSE(done);
    // The cancel still holds, so this text is refused at once and is not recorded. That is why two
    // texts, not three, are found at the end.
    EXPECT_FALSE(speaker.speak(QStringLiteral("два"), QString()));
    speaker.reset();
    std::thread t2([&] { done = speaker.speak(QStringLiteral("три"), QString()); });
    ASSERT_TRUE(waitForSteadySleepers(1));
    advanceSteadyTime(1000);
    t2.join();
    EXPECT_TRUE(done);
    const auto spoken = rec.spoken();
    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_EQ(spoken[0].text, QStringLiteral("раз"));
    EXPECT_FALSE(spoken[0].finished);
    EXPECT_EQ(spoken[1].text, QStringLiteral("три"));
    EXPECT_TRUE(spoken[1].finished);
}

TEST(Speech, ANewerRecorderTakesOverUntilItGoes) {
    SpeechRecorder outer({kVoices[0]});
    {
        SpeechRecorder inner({kVoices[1]});
        EXPECT_EQ(speechVoices(), std::vector<SpeechVoice>{kVoices[1]});
    }
    EXPECT_EQ(speechVoices(), std::vector<SpeechVoice>{kVoices[0]});
}

TEST(Speech, EspeakSynthesisGoesToTheAudioOutputUnderItsOwnSource) {
    const std::vector<SpeechVoice> voices = speechVoices();
    if (voices.empty()) KUV_PEER_MISSING("no espeak-ng voices on this machine (apt-get install espeak-ng-data)");
    // Stays empty if no voice id ends in "/ru"; speak then gets an empty voice name, as it does in
    // other tests.
    QString russian;
    for (const SpeechVoice& v : voices)
        if (v.id.endsWith(QStringLiteral("/ru"))) russian = v.name;
    SteppedClock clock;
    // Takes the place of the audio output, so the synthesised samples can be examined and nothing
    // is played.
    SoundRecorder sound;
    Speaker speaker;
    bool done = false;
    std::thread t([&] { done = speaker.speak(QStringLiteral("Проверка связи"), russian); });
    // Synthesis takes real time while the stepped clock stands still, hence the larger limit. Once
    // the speaker sleeps, its samples have been queued.
    ASSERT_TRUE(waitForSteadySleepers(1, 30000)) << "synthesised, waiting for the sound to play";
    auto ev = sound.events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, SoundEvent::Samples);
    EXPECT_NE(ev[0].source, 0u);
    EXPECT_GE(ev[0].sampleRate, 8000u);
    EXPECT_GT(ev[0].durationMs, 300u) << "two words";
    EXPECT_LT(ev[0].durationMs, 5000u);
    // Kept because ev is overwritten below, and the stop must carry the same source as the
    // samples.
    const SoundSource source = ev[0].source;
    speaker.cancel();
    t.join();
    EXPECT_FALSE(done);
    ev = sound.events();
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev.back().kind, SoundEvent::Stop) << "the cancel ends its sound";
    EXPECT_EQ(ev.back().source, source);

    // To its end: the wait is the sound's length.
    speaker.reset();
    // Drops the earlier samples and stop, so that the first event is the new text and its length
    // is the one the clock is moved by.
    sound.clear();
    std::thread t2([&] { done = speaker.speak(QStringLiteral("да"), QString()); });
    ASSERT_TRUE(waitForSteadySleepers(1, 30000));
    ASSERT_EQ(sound.events().size(), 1u);
    advanceSteadyTime(sound.events()[0].durationMs + 1);
    t2.join();
    EXPECT_TRUE(done);
}
