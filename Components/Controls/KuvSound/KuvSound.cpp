// Звуковая сигнализация: a pulse of 1 plays a WAV file once or over and over,
// any other value stops it, both only while the project runs.
//
// The module plays one sound at a time, as the system's sound player does for
// a process: a new command replaces the sound of any alarm of the module. The
// file is read on each pulse; a loop queues its next copy behind the one that
// plays (window timer on steady time), so it repeats without a gap. A file that
// cannot be played is logged and a tone takes its place. Closing the alarm whose
// loop plays ends the loop; run and design switches leave the sound alone.
#include <ComponentModule.h>

#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/sound.h>
#include <kuv/wavfile.h>

#include <algorithm>

namespace kuv {

namespace {

constexpr std::uintptr_t kLoopTimer = 1;
// In place of a file that cannot be played: this tone, looped with a pause as long.
constexpr DWORD kToneHz = 800;
constexpr DWORD kToneMs = 250;

// The module's sound at a time, shared by its alarms (window thread only).
struct AlarmChannel {
    SoundSource source = newSoundSource();
    const void* looper = nullptr;   // the alarm whose loop repeats, null when none
    std::uint64_t generation = 0;   // moves at every new command
};

AlarmChannel& channel() {
    static AlarmChannel c;
    return c;
}

} // namespace

class CKuvSoundCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    void OnTimer(std::uintptr_t id) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0x30000; }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetFileName() const { return m_fileName; }
    void SetFileName(const QString& v) {
        m_fileName = v;
        SetModifiedFlag();
    }
    bool GetFlagLoopSound() const { return m_loop; }
    void SetFlagLoopSound(bool v) {
        m_loop = v;
        SetModifiedFlag();
    }

private:
    void Play();
    void Stop();
    // Queues the copies due by now (copy k is due at k periods after the start), `lead` ahead.
    void QueueDueCopies();
    void QueueCopy();
    void EndLoop();

    QString m_fileName;
    bool m_loop = false;

    // The sound being played, as queued (empty samples: the tone).
    WavSound m_sound;
    std::uint64_t m_periodMs = 0;
    std::uint64_t m_startTick = 0;
    std::uint64_t m_copies = 0;
    std::uint64_t m_lead = 0;
    std::uint64_t m_generation = 0;
    bool m_timer = false;
};

const DispatchTable& CKuvSoundCtrl::staticDispatchTable() {
    using C = CKuvSoundCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSound"), {
        property<&C::GetFileName, &C::SetFileName>(1, "FileName").help("Имя файла").persist("Имя файла", QString()),
        property<&C::GetFlagLoopSound, &C::SetFlagLoopSound>(2, "FlagLoopSound")
            .help("Многократное воспроизведение файла"),
    });
    return t;
}

int CKuvSoundCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Звуковая сигнализация");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Команда на сигнализацию"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvSoundCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                        std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 && m_bRunning) {
        if (parametr == 1 && parametrType == VT_KUV_LONG) Play();
        else Stop();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvSoundCtrl::Stop() {
    AlarmChannel& c = channel();
    StopSounds(c.source);
    c.looper = nullptr;
    ++c.generation;
    EndLoop();
}

void CKuvSoundCtrl::Play() {
    Stop();
    QString why;
    if (m_fileName.isEmpty()) why = QStringLiteral("no file name");
    else readWavFile(toPosix(resolveWinPath(m_fileName)), &m_sound, &why);
    if (!why.isEmpty()) {
        qWarning("KuvSound %s: \"%s\" cannot be played (%s); a tone instead", qUtf8Printable(m_sCaption),
                 qUtf8Printable(m_fileName), qUtf8Printable(why));
    } else if (m_sound.truncated) {
        qWarning("KuvSound %s: \"%s\" is cut short (damaged, or longer than %u s)", qUtf8Printable(m_sCaption),
                 qUtf8Printable(m_fileName), kMaxWavSeconds);
    }
    const bool tone = m_sound.samples.empty();
    m_periodMs = tone ? 2 * kToneMs : std::max<std::uint64_t>(1, m_sound.durationMs());
    m_lead = tone ? 0 : 1;   // the tone's pause is the wait for its next copy
    m_startTick = tickCount64();
    m_copies = 0;
    AlarmChannel& c = channel();
    m_generation = c.generation;
    if (!m_loop) {
        QueueCopy();
        m_sound = WavSound{};
        return;
    }
    c.looper = this;
    QueueDueCopies();
    const std::uint64_t tick = std::clamp<std::uint64_t>(m_periodMs / 2, 10, 500);
    SetTimer(hwnd(), kLoopTimer, UINT(tick));
    m_timer = true;
}

void CKuvSoundCtrl::QueueCopy() {
    ++m_copies;
    if (m_sound.samples.empty()) {
        Beep(kToneHz, kToneMs, channel().source);
        return;
    }
    const std::size_t block = std::size_t(m_sound.sampleRate) * (kMaxSoundMs / 1000);
    const std::vector<std::int16_t>& s = m_sound.samples;
    for (std::size_t at = 0; at < s.size(); at += block)
        PlaySamples(s.data() + at, std::min(block, s.size() - at), m_sound.sampleRate, channel().source);
}

void CKuvSoundCtrl::QueueDueCopies() {
    const std::uint64_t now = tickCount64();
    std::uint64_t due = (now - m_startTick) / m_periodMs + 1 + m_lead;
    // A copy missed (the window thread stalled): the output ran dry, so start over from now.
    if (m_copies > 0 && due > m_copies + 1) {
        m_startTick = now;
        m_copies = 0;
        due = 1 + m_lead;
    }
    while (m_copies < due) QueueCopy();
}

void CKuvSoundCtrl::OnTimer(std::uintptr_t id) {
    if (id == kLoopTimer) {
        const AlarmChannel& c = channel();
        if (c.looper == this && c.generation == m_generation) QueueDueCopies();
        else EndLoop();
        return;
    }
    CKuvBasicOle::OnTimer(id);
}

void CKuvSoundCtrl::EndLoop() {
    if (m_timer) KillTimer(hwnd(), kLoopTimer);
    m_timer = false;
    m_sound = WavSound{};
}

void CKuvSoundCtrl::OnClose() {
    if (channel().looper == this) Stop();
    EndLoop();
    CKuvBasicOle::OnClose();
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSoundCtrl, "KuvSound", "{6A0E41C2-3B7D-4F0A-9E55-2C1D8B7F4A31}",
                     "{B3F28D6E-71C4-4E2B-8A19-5D0C6E3F9B72}", "KUV.Sound.1", "Звуковая сигнализация", 1, 0)
