// Speech through espeak-ng: one engine for the process (its interface is not
// thread-safe, so every call into it holds one lock), synthesis to samples,
// playback through the audio output, the wait for the end on steady time.
#include <kuv/sound.h>
#include <kuv/speech.h>
#include <kuv/systemclock.h>

#include <QByteArray>

#include <atomic>
#include <mutex>

#ifdef KUV_HAVE_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

namespace kuv {

// Held through shared_ptr by both the recorder and g_recorders; m guards the fields once the
// object is registered.
struct SpeechRecorder::Impl {
    mutable std::mutex m;
    std::vector<SpeechVoice> voices;
    std::uint32_t msPerText = 1000;
    std::vector<Spoken> spoken;
};

namespace {

std::mutex g_recorderMutex;
std::vector<std::shared_ptr<SpeechRecorder::Impl>> g_recorders;   // the newest last

// The returned shared_ptr keeps the state alive, so a speak() still sleeping can mark its entry
// after the recorder itself is destroyed.
std::shared_ptr<SpeechRecorder::Impl> currentRecorder() {
    std::lock_guard lock(g_recorderMutex);
    return g_recorders.empty() ? nullptr : g_recorders.back();
}

#ifdef KUV_HAVE_ESPEAK
// What one synthesis collects; reached by the callback while the engine lock is held.
struct Synthesis {
    std::vector<std::int16_t> samples;
    // Counted in samples, not bytes or seconds.
    std::size_t limit = 0;
    const std::atomic<bool>* cancel = nullptr;
};
// Points at a local of Engine::synthesise for the length of one espeak_Synth call, and is null
// otherwise.
Synthesis* g_synthesis = nullptr;

// espeak takes a return of 1 as the order to stop and 0 as leave to go on. Cancelling therefore
// takes effect at the next block of samples.
int collect(short* wav, int count, espeak_EVENT*) {
    Synthesis* s = g_synthesis;
    if (!s || s->cancel->load()) return 1;
    if (wav && count > 0) {
        // The inner min keeps the unsigned subtraction from wrapping. With limit 100, 90 samples
        // held and count 20, room and take are 10, and the short take ends the synthesis.
        const std::size_t room = s->limit - std::min(s->limit, s->samples.size());
        const std::size_t take = std::min(room, std::size_t(count));
        s->samples.insert(s->samples.end(), wav, wav + take);
        if (take < std::size_t(count)) return 1;
    }
    return 0;
}
#endif

class Engine {
public:
    ~Engine() {
#ifdef KUV_HAVE_ESPEAK
        std::lock_guard lock(m_m);
        // A positive rate means that espeak_Initialize succeeded; otherwise there is nothing to
        // terminate.
        if (m_rate > 0) espeak_Terminate();
#endif
    }

    std::vector<SpeechVoice> voices() {
        std::lock_guard lock(m_m);
        start();
        return m_voices;
    }

    // The samples of the text (at *rate), empty when there is no engine or it was cancelled.
    std::vector<std::int16_t> synthesise(const QString& text, const QString& voiceName,
                                         const std::atomic<bool>& cancel, std::uint32_t* rate) {
        std::vector<std::int16_t> out;
#ifdef KUV_HAVE_ESPEAK
        // Held for the whole synthesis, so a second speaker waits here for the first to finish.
        // The cancel flag is atomic and needs no lock to get through.
        std::lock_guard lock(m_m);
        if (!start()) return out;
        bool voiceSet = false;
        for (const SpeechVoice& v : m_voices)
            if (!voiceName.isEmpty() && v.name == voiceName)
                voiceSet = espeak_SetVoiceByName(v.name.toUtf8().constData()) == EE_OK;
        // Reached for an empty or unknown name and for a voice espeak refuses. The engine keeps
        // its last voice between calls, so one must be set each time.
        if (!voiceSet) espeak_SetVoiceByName("en");
        Synthesis s;
        s.limit = std::size_t(m_rate) * kMaxSpeechSeconds;
        s.cancel = &cancel;
        g_synthesis = &s;
        const QByteArray utf8 = text.toUtf8();
        // The size counts the terminating zero. In synchronous mode the call returns after the
        // last callback, so the pointer to the local can be dropped right after it.
        espeak_Synth(utf8.constData(), std::size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     nullptr);
        g_synthesis = nullptr;
        if (cancel.load()) return out;
        out = std::move(s.samples);
        *rate = std::uint32_t(m_rate);
#else
        (void)text;
        (void)voiceName;
        (void)cancel;
        (void)rate;
#endif
        return out;
    }

private:
    bool start() {
#ifdef KUV_HAVE_ESPEAK
        // Initialisation is tried once; a failure is remembered as rate 0 and later calls return
        // false at once.
        if (m_tried) return m_rate > 0;
        m_tried = true;
        // Returns the sample rate in Hz, or a negative value on failure. DONT_EXIT keeps espeak
        // from ending the process when its voice data is missing.
        m_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (m_rate <= 0) {
            m_rate = 0;
            return false;
        }
        espeak_SetSynthCallback(collect);
        // The list ends with a null pointer and belongs to espeak, hence the copies into QString.
        if (const espeak_VOICE** list = espeak_ListVoices(nullptr))
            for (const espeak_VOICE** v = list; *v; ++v)
                if ((*v)->name)
                    m_voices.push_back({QString::fromUtf8((*v)->identifier ? (*v)->identifier : ""),
                                        QString::fromUtf8((*v)->name)});
        return true;
#else
        return false;
#endif
    }

    std::mutex m_m;
    bool m_tried = false;
    int m_rate = 0;
    std::vector<SpeechVoice> m_voices;
};

Engine& engine() {
    // Built on first use, so a process that speaks only to a recorder does not start espeak.
    static Engine e;
    return e;
}

} // namespace

std::vector<SpeechVoice> speechVoices() {
    if (auto r = currentRecorder()) {
        std::lock_guard lock(r->m);
        return r->voices;
    }
    return engine().voices();
}

struct Speaker::Impl {
    SoundSource source = newSoundSource();
    std::atomic<bool> cancel{false};
    SteadySleeper sleeper;
};

Speaker::Speaker() : m_impl(std::make_unique<Impl>()) {}

Speaker::~Speaker() { StopSounds(m_impl->source); }

// Blocks the calling thread until the speech has had its time. False means cancelled, empty text
// or no samples; after cancel() it stays false until reset().
bool Speaker::speak(const QString& text, const QString& voiceName) {
    Impl& d = *m_impl;
    if (d.cancel.load() || text.isEmpty()) return false;
    if (auto r = currentRecorder()) {
        std::size_t at = 0;
        std::uint32_t ms = 0;
        {
            // The lock is dropped before the sleep, so spoken(), texts() and clear() do not wait
            // for the speech to end.
            std::lock_guard lock(r->m);
            at = r->spoken.size();
            r->spoken.push_back({text, voiceName, false});
            ms = r->msPerText;
        }
        if (!d.sleeper.sleepFor(ms)) return false;
        std::lock_guard lock(r->m);
        // clear() may have emptied the list during the sleep, so the index is checked again.
        if (at < r->spoken.size()) r->spoken[at].finished = true;
        return true;
    }
    std::uint32_t rate = 0;
    const std::vector<std::int16_t> samples = engine().synthesise(text, voiceName, d.cancel, &rate);
    if (samples.empty() || rate == 0 || d.cancel.load()) return false;
    // Blocks of at most 60 s, as the output takes them.
    const std::size_t block = std::size_t(rate) * (kMaxSoundMs / 1000);
    // At 22050 Hz a block is 1323000 samples, so 80 s of speech (1764000) goes out as 1323000 and
    // then 441000.
    for (std::size_t at = 0; at < samples.size(); at += block)
        PlaySamples(samples.data() + at, std::min(block, samples.size() - at), rate, d.source);
    // Widened to 64 bits before the multiplication: 44100 samples at 22050 Hz give 2000 ms.
    if (d.sleeper.sleepFor(std::uint64_t(samples.size()) * 1000 / rate)) return true;
    StopSounds(d.source);
    return false;
}

void Speaker::cancel() {
    // The three steps reach speak() in its three phases: the flag ends synthesis, the sleeper ends
    // the wait, StopSounds ends playback. Flag and sleeper both stay set until reset().
    m_impl->cancel.store(true);
    m_impl->sleeper.stop();
    StopSounds(m_impl->source);
}

void Speaker::reset() {
    m_impl->cancel.store(false);
    m_impl->sleeper.reset();
}

SpeechRecorder::SpeechRecorder(std::vector<SpeechVoice> voices, std::uint32_t msPerText)
    : m_impl(std::make_shared<Impl>()) {
    m_impl->voices = std::move(voices);
    m_impl->msPerText = msPerText;
    // The fields are filled before the object is published, so they need no lock of their own.
    std::lock_guard lock(g_recorderMutex);
    g_recorders.push_back(m_impl);
}

SpeechRecorder::~SpeechRecorder() {
    std::lock_guard lock(g_recorderMutex);
    // Erased by pointer, so recorders may end in any order; the newest one left takes over.
    std::erase(g_recorders, m_impl);
}

std::vector<SpeechRecorder::Spoken> SpeechRecorder::spoken() const {
    std::lock_guard lock(m_impl->m);
    return m_impl->spoken;
}

std::vector<QString> SpeechRecorder::texts() const {
    std::lock_guard lock(m_impl->m);
    std::vector<QString> out;
    for (const Spoken& s : m_impl->spoken) out.push_back(s.text);
    return out;
}

void SpeechRecorder::clear() {
    std::lock_guard lock(m_impl->m);
    m_impl->spoken.clear();
}

} // namespace kuv
