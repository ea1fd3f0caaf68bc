// The process's audio output: one worker plays the queued sounds through ALSA.
#include <kuv/oletime.h>
#include <kuv/sound.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#ifdef KUV_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace kuv {

// Recorders form a chain through previous, with the newest in front receiving the events. The
// mutex here guards events, while previous is changed under the lock of Output.
struct SoundRecorder::Impl {
    mutable std::mutex m;
    std::vector<SoundEvent> events;
    Impl* previous = nullptr;
};

namespace {

constexpr std::uint32_t kRate = 48000;
// 48000 / 50 gives 960 frames.
constexpr std::uint32_t kChunkFrames = kRate / 50;     // 20 ms between looks at the stop flags
constexpr auto kRetryDevice = std::chrono::seconds(30);

#ifdef KUV_HAVE_ALSA
// Replaces ALSA's default handler, which prints errors to stderr.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// m_m guards the queue, the generation, the playing source and the recorder chain. The device
// belongs to the worker; the destructor touches it after the join. Raising m_generation is how a
// sound that has left the queue gets cancelled.
class Output {
public:
    ~Output() {
        {
            std::lock_guard lock(m_m);
            m_quit = true;
            m_queue.clear();
            ++m_generation;
        }
        // Done without the lock, because the worker needs it to see m_quit and leave. The device
        // is closed after the join, since the worker may be writing to it until then.
        m_cv.notify_all();
        if (m_worker.joinable()) m_worker.join();
        closeDevice();
    }

    bool queue(SoundEvent&& e) {
        e.tick = tickCount64();
        std::unique_lock lock(m_m);
        // A recorder takes the event in place of the device, ahead of the limit and the
        // environment check, so neither affects what is recorded.
        if (m_recorder) {
            SoundRecorder::Impl* r = m_recorder;
            // Locks nest in this order, Output first and recorder second, here and in stop();
            // taking them the other way round could deadlock.
            std::lock_guard rl(r->m);
            r->events.push_back(std::move(e));
            return true;
        }
        // A full queue refuses the sound rather than making the caller wait.
        if (m_quit || m_queue.size() >= kMaxQueuedSounds) return false;
        if (std::getenv("KUV_NO_SOUND")) return true;
        m_queue.push_back(std::move(e));
        // The thread starts with the first sound that is really queued.
        if (!m_worker.joinable()) m_worker = std::thread([this] { run(); });
        lock.unlock();
        m_cv.notify_all();
        return true;
    }

    void stop(SoundSource source) {
        {
            std::lock_guard lock(m_m);
            if (m_recorder) {
                SoundEvent e;
                e.kind = SoundEvent::Stop;
                e.source = source;
                e.tick = tickCount64();
                std::lock_guard rl(m_recorder->m);
                m_recorder->events.push_back(std::move(e));
            }
            // Source 0 stands for everything. Otherwise that source's queued sounds go, and the
            // playing one is cancelled just when it belongs to the source, so that others play on.
            if (source == 0) {
                m_queue.clear();
                ++m_generation;
            } else {
                std::erase_if(m_queue, [&](const SoundEvent& e) { return e.source == source; });
                if (m_playingSource == source) ++m_generation;
            }
        }
        m_cv.notify_all();
    }

    void install(SoundRecorder::Impl* r) {
        std::lock_guard lock(m_m);
        r->previous = m_recorder;
        m_recorder = r;
    }

    void remove(SoundRecorder::Impl* r) {
        std::lock_guard lock(m_m);
        if (m_recorder == r) {
            m_recorder = r->previous;
            return;
        }
        // Recorders may end in any order; one from the middle of the chain is unlinked here.
        for (SoundRecorder::Impl* i = m_recorder; i; i = i->previous)
            if (i->previous == r) {
                i->previous = r->previous;
                return;
            }
    }

    bool deviceOpen() const { return m_open.load(); }

private:
    void run() {
        std::unique_lock lock(m_m);
        for (;;) {
            m_cv.wait(lock, [&] { return m_quit || !m_queue.empty(); });
            if (m_quit) return;
            SoundEvent e = std::move(m_queue.front());
            m_queue.pop_front();
            // Read under the same lock as the pop, so a stop() that comes any time later makes
            // cancelled() true for this sound.
            const std::uint64_t generation = m_generation;
            m_playingSource = e.source;
            // Playing runs unlocked; otherwise queue() and stop() would block for the length of
            // the sound.
            lock.unlock();
            play(e, generation);
            lock.lock();
            m_playingSource = 0;
        }
    }

    bool cancelled(std::uint64_t generation) {
        std::lock_guard lock(m_m);
        return m_quit || m_generation != generation;
    }

    // The sound's frames at kRate, one chunk at a time; false at the end.
    static bool fill(const SoundEvent& e, std::size_t from, std::vector<std::int16_t>& out) {
        out.clear();
        if (e.kind == SoundEvent::Tone) {
            // 500 ms makes 24000 frames.
            const std::size_t total = std::size_t(e.durationMs) * kRate / 1000;
            const std::size_t fade = kRate / 200;     // 5 ms in and out, no clicks
            for (std::size_t i = from; i < total && out.size() < kChunkFrames; ++i) {
                // The phase comes from the absolute frame number, so the wave runs on smoothly
                // from one chunk to the next. The factor 0.3 puts the peak near 9830 of 32767.
                double a = 0.3 * std::sin(2.0 * M_PI * double(e.frequency) * double(i) / kRate);
                // Distance to the nearer end. The first and last frames are silent, and a tone
                // shorter than 10 ms never reaches full level.
                const std::size_t edge = std::min(i, total - 1 - i);
                if (edge < fade) a *= double(edge) / double(fade);
                out.push_back(std::int16_t(std::lround(a * 32767.0)));
            }
        } else {
            const std::size_t n = e.samples.size();
            // Source samples per output frame. At 8000 Hz it is 1/6, so 100 samples become 600
            // frames, and frame 3 falls at 0.5, half way between samples 0 and 1.
            const double step = double(e.sampleRate) / kRate;
            const std::size_t total = std::size_t(double(n) / step);
            for (std::size_t i = from; i < total && out.size() < kChunkFrames; ++i) {
                const double x = double(i) * step;
                // Both indexes stop at the last sample, which is held at the end. This needs at
                // least one sample, which PlaySamples makes sure of.
                const std::size_t k = std::min(std::size_t(x), n - 1);
                const double f = x - double(k);
                const double v = e.samples[k] * (1.0 - f) + e.samples[std::min(k + 1, n - 1)] * f;
                out.push_back(std::int16_t(std::lround(v)));
            }
        }
        return !out.empty();
    }

    void play(const SoundEvent& e, std::uint64_t generation) {
#ifdef KUV_HAVE_ALSA
        if (!openDevice()) return;
        std::vector<std::int16_t> chunk;
        for (std::size_t at = 0; fill(e, at, chunk); at += chunk.size()) {
            if (cancelled(generation)) break;
            snd_pcm_sframes_t r = snd_pcm_writei(m_pcm, chunk.data(), chunk.size());
            // Recovers from an underrun, which can happen when the device has run dry between two
            // sounds.
            if (r < 0) r = snd_pcm_recover(m_pcm, int(r), 1);
            if (r < 0) {
                closeDevice();
                return;
            }
        }
        // Throws away what is still buffered, so a stop is heard at once, and makes the device
        // ready for the next sound. After a normal end the buffer plays out while the worker goes
        // on.
        if (cancelled(generation)) snd_pcm_drop(m_pcm), snd_pcm_prepare(m_pcm);
#else
        (void)e;
        (void)generation;
#endif
    }

    bool openDevice() {
#ifdef KUV_HAVE_ALSA
        if (m_pcm) return true;
        const auto now = std::chrono::steady_clock::now();
        // After a failure, sounds are dropped without another attempt for the retry time, so a
        // missing device is not opened anew for each one.
        if (m_failedOnce && now - m_failedAt < kRetryDevice) return false;
        snd_lib_error_set_handler(quietAlsa);
        snd_pcm_t* pcm = nullptr;
        // Opened non-blocking so that a busy device fails at once, then set to blocking so that
        // writes wait for room and pace the worker. The format is mono with a latency of 100000
        // microseconds.
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 || snd_pcm_nonblock(pcm, 0) < 0 ||
            snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 100000) < 0) {
            if (pcm) snd_pcm_close(pcm);
            m_failedOnce = true;
            m_failedAt = now;
            return false;
        }
        m_pcm = pcm;
        m_open.store(true);
        return true;
#else
        return false;
#endif
    }

    void closeDevice() {
#ifdef KUV_HAVE_ALSA
        if (m_pcm) {
            snd_pcm_drop(m_pcm);
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
        }
#endif
        m_open.store(false);
    }

    std::mutex m_m;
    std::condition_variable m_cv;
    std::deque<SoundEvent> m_queue;
    std::uint64_t m_generation = 0;
    SoundSource m_playingSource = 0;
    bool m_quit = false;
    SoundRecorder::Impl* m_recorder = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_open{false};
    // worker only
    bool m_failedOnce = false;
    std::chrono::steady_clock::time_point m_failedAt;
#ifdef KUV_HAVE_ALSA
    snd_pcm_t* m_pcm = nullptr;
#endif
};

Output& output() {
    static Output o;   // its end stops and joins the worker
    return o;
}

} // namespace

SoundSource newSoundSource() {
    static std::atomic<SoundSource> next{0};
    SoundSource s = ++next;
    // Skips 0 when the counter wraps, because StopSounds takes it as every source.
    if (s == 0) s = ++next;
    return s;
}

// Returns once the tone is queued, not when it has played.
bool Beep(DWORD frequency, DWORD durationMs, SoundSource source) {
    if (frequency < 37 || frequency > 32767 || durationMs == 0 || durationMs > kMaxSoundMs) return false;
    SoundEvent e;
    e.kind = SoundEvent::Tone;
    e.frequency = frequency;
    e.durationMs = durationMs;
    e.source = source;
    return output().queue(std::move(e));
}

bool PlaySamples(const std::int16_t* samples, std::size_t count, std::uint32_t sampleRate, SoundSource source) {
    if (!samples || count == 0 || sampleRate < 8000 || sampleRate > 192000) return false;
    // Limits the length to kMaxSoundMs, which also bounds the product in the duration below: 4000
    // samples at 8000 Hz give 500 ms.
    if (count > std::size_t(sampleRate) * kMaxSoundMs / 1000) return false;
    SoundEvent e;
    e.kind = SoundEvent::Samples;
    e.sampleRate = sampleRate;
    e.durationMs = std::uint32_t(count * 1000 / sampleRate);
    // Copied, so the caller's buffer is free again after the call.
    e.samples.assign(samples, samples + count);
    e.source = source;
    return output().queue(std::move(e));
}

void StopSounds() { output().stop(0); }

void StopSounds(SoundSource source) { output().stop(source); }

bool soundDeviceOpen() { return output().deviceOpen(); }

SoundRecorder::SoundRecorder() : m_impl(new Impl) { output().install(m_impl); }

SoundRecorder::~SoundRecorder() {
    // queue() and stop() write to the recorder while holding the lock that remove() takes, so once
    // it returns nobody in there uses m_impl and it can be deleted.
    output().remove(m_impl);
    delete m_impl;
}

std::vector<SoundEvent> SoundRecorder::events() const {
    std::lock_guard lock(m_impl->m);
    return m_impl->events;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> SoundRecorder::tones() const {
    std::lock_guard lock(m_impl->m);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const SoundEvent& e : m_impl->events)
        if (e.kind == SoundEvent::Tone) out.emplace_back(e.frequency, e.durationMs);
    return out;
}

void SoundRecorder::clear() {
    std::lock_guard lock(m_impl->m);
    m_impl->events.clear();
}

} // namespace kuv
