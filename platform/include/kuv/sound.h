#pragma once
// The process's one audio output: tones (Beep) and blocks of 16-bit mono samples,
// played in the order they were queued by one worker thread of the platform.
// Nothing here blocks the caller. Without a sound device (or a build without
// ALSA, or with KUV_NO_SOUND set in the environment) sounds are dropped
// silently. The worker is stopped and joined when the process ends.
// Tests install a SoundRecorder: while one exists, every sound goes to it
// instead of the device. A sound may name its source, so that one user stops
// its own sounds without cutting the others'.
#include <kuv/types.h>

#include <cstddef>
#include <vector>

namespace kuv {

// Who queued a sound: 0 for nobody in particular, else from newSoundSource().
using SoundSource = std::uint32_t;

struct SoundEvent {
    enum Kind { Tone, Samples, Stop } kind = Tone;   // Stop: a StopSounds call (recorders only)
    std::uint32_t frequency = 0;     // Tone: Hz
    std::uint32_t durationMs = 0;    // Tone: as asked; Samples: the block's length
    std::uint32_t sampleRate = 0;    // Samples
    std::vector<std::int16_t> samples;
    std::uint64_t tick = 0;          // tickCount64 when it was queued
    SoundSource source = 0;          // Stop: the source stopped, 0 for all
};

// A source number not given out before (never 0).
KUV_API SoundSource newSoundSource();

// Win32's Beep, without waiting: queues a sine tone. False (nothing queued) for a
// frequency outside 37..32767 Hz, a duration of 0 or over kMaxSoundMs, or a full queue.
KUV_API bool Beep(DWORD frequency, DWORD durationMs, SoundSource source = 0);
// Queues a copy of count mono samples at sampleRate (8000..192000 Hz); the same limits.
KUV_API bool PlaySamples(const std::int16_t* samples, std::size_t count, std::uint32_t sampleRate,
                         SoundSource source = 0);
constexpr std::uint32_t kMaxSoundMs = 60000;
constexpr std::size_t kMaxQueuedSounds = 256;

// Drops what is queued and ends the sound being played.
KUV_API void StopSounds();
// The same for the sounds of one source only (0: all).
KUV_API void StopSounds(SoundSource source);
// Whether the process plays to a device: false until a sound found one, or when none is there.
KUV_API bool soundDeviceOpen();

// While it lives, every queued sound is recorded here (on the caller's thread, in
// order) and none is played. One at a time; a second one takes over until it goes.
class KUV_API SoundRecorder {
public:
    SoundRecorder();
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    std::vector<SoundEvent> events() const;
    // The tones as (frequency, duration) pairs.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tones() const;
    void clear();

    struct Impl;

private:
    Impl* m_impl;
};

} // namespace kuv
