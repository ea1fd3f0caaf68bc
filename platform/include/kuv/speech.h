#pragma once
// The process's speech: texts spoken by espeak-ng's voices, synthesised to
// samples that go to the audio output (kuv/sound.h) under a source of their own.
// Without espeak-ng or its data there are no voices and nothing is spoken.
//
// Tests install a SpeechRecorder: while one exists, speechVoices() gives its
// voices and every text is recorded instead of spoken; each takes a set time of
// steady time, so that a stepped clock (kuv/systemclock.h) drives it.
#include <kuv/types.h>

#include <QString>

#include <memory>
#include <vector>

namespace kuv {

struct SpeechVoice {
    QString id;      // espeak-ng's identifier ("roa/it")
    QString name;    // the display name ("Italian")
    bool operator==(const SpeechVoice&) const = default;
};

// The voices installed, in espeak-ng's order; empty without any.
KUV_API std::vector<SpeechVoice> speechVoices();

// One speaking channel, used from one thread at a time (cancel from any).
class KUV_API Speaker {
public:
    Speaker();
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Speaks the text with the voice of that display name (empty or unknown: the
    // default voice) and returns when it has been played. False when nothing was
    // spoken to its end: no voices, an empty text, or cancelled.
    bool speak(const QString& text, const QString& voiceName);
    // Any thread: ends the speech under way (synthesis, sound, wait) at once and
    // makes every later speak return false until reset().
    void cancel();
    void reset();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// At most this much sound per text; the rest of a longer text is not spoken.
constexpr std::uint32_t kMaxSpeechSeconds = 600;

class KUV_API SpeechRecorder {
public:
    struct Spoken {
        QString text;
        QString voice;          // the voice name asked for
        bool finished = false;  // its time ran to the end (not cancelled)
    };
    explicit SpeechRecorder(std::vector<SpeechVoice> voices = {}, std::uint32_t msPerText = 1000);
    ~SpeechRecorder();
    SpeechRecorder(const SpeechRecorder&) = delete;
    SpeechRecorder& operator=(const SpeechRecorder&) = delete;

    // Every text begun, in order.
    std::vector<Spoken> spoken() const;
    std::vector<QString> texts() const;
    void clear();

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace kuv
