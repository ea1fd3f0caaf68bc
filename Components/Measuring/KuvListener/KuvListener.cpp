// Прослушивание канала: plays one data-server channel through the sound output.
// A playback thread of its own reads the channel in 0.1 s blocks, scales them to
// 16-bit PCM with the volume curve and the gain and queues them to the
// platform's audio output, only while the project runs and the component is on.
// It shows nothing.
#include "ListenerPcm.h"

#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <MeterCommon.h>

#include <kuv/eventlog.h>
#include <kuv/sound.h>
#include <kuv/systemclock.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>

namespace kuv {

namespace {
constexpr int kFluxId = 0;
constexpr std::int32_t kMaxTable = 40;
constexpr std::int32_t kMaxBlock = 500000;          // samples of one 0.1 s block
constexpr double kBlockSeconds = 0.1;
constexpr double kMaxLag = 0.5;                     // behind the channel by more: jump to its time
constexpr std::uint64_t kLoopMs = 30;
// A rate above this is thinned by the whole factor int(rate / 25000): 100000 gives 4 and plays at
// 25000, 48000 gives 1 and stays as it is.
constexpr double kDecimateAbove = 40000.0;
constexpr double kDecimatedRate = 25000.0;
constexpr std::uint32_t kMinDeviceRate = 8000;      // slower channels repeat each sample up to it
constexpr UINT WM_KUV_LISTENER_NOTICE = WM_USER + 1;   // wParam: what the thread found wrong

enum Notice : WPARAM { NOTICE_RATE = 1, NOTICE_LEVEL = 2 };

} // namespace

// Two threads share this object. The window thread takes properties, contacts and the run mode and
// stores them in atomics; PlaybackThread reads them on each pass without a lock. A new channel
// travels through SelectChannel and m_reconfigure, while volume and gain simply apply from the
// next block. What the thread cannot play comes back to windowProc as a posted notice.
class CKuvListenerCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicOle::OnRunMode(w, l);
        m_running.store(m_bRunning);
        return 0;
    }
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetVolume() const { return float(double(m_rawVolume.load()) / 65536.0 * 100.0); }
    void SetVolume(float v) { ApplyVolume(v); SetModifiedFlag(); }
    // Inverse of ApplyGain: a factor of 100 reads as 20 dB. ApplyGain keeps the factor above zero,
    // so the logarithm stays finite.
    float GetGain() const { return float(10.0 * std::log10(m_gainFactor.load())); }
    void SetGain(float v) { ApplyGain(v); SetModifiedFlag(); }
    bool GetActivate() const { return m_on.load(); }
    void SetActivate(bool v) { m_on.store(v); SetModifiedFlag(); }

private:
    void ApplyVolume(float percent);
    void ApplyGain(float dB);
    void SelectChannel(const QString& text);
    void PlaybackThread();

    // The table the thread reads when it reconfigures.
    struct TableEntry {
        float frequency = 0;
        QString name;
    };

    std::unique_ptr<CDFlux> m_flux;
    std::thread m_thread;
    SteadySleeper m_sleeper;
    SoundSource m_sound = newSoundSource();

    // Written by the window thread, read by the playback thread once per loop;
    // reconfigure is raised only after channel and rate.
    std::atomic<bool> m_reconfigure{true};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_on{false};
    // 50 %, which is also kUnitVolume: up to here the volume acts linearly, above it VolumeFactor
    // adds its steep rise.
    std::atomic<std::int32_t> m_rawVolume{0x8000};
    std::atomic<double> m_gainFactor{1.0};
    std::atomic<std::int32_t> m_channel{-1};
    std::atomic<double> m_channelRate{0.0};
};

const DispatchTable& CKuvListenerCtrl::staticDispatchTable() {
    using C = CKuvListenerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvListener"), {
        property<&C::GetVolume, &C::SetVolume>(1, "Volume").help("Громкость"),
        property<&C::GetGain, &C::SetGain>(2, "Gain").help("Усиление, дБ"),
        property<&C::GetActivate, &C::SetActivate>(3, "Activate").help("Включение/Выключение"),
    });
    return t;
}

int CKuvListenerCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Прослушивание канала");
    SetConnectToServer();
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("ID сигнального канала"), 0.0f, 0.2f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Громкость"), QStringLiteral("Уровень громкости"), 0.0f, 0.4f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(3, QStringLiteral("Усиление"), QStringLiteral("Усиление"), 0.0f, 0.6f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, true, false, true);
    AddContact(4, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение/Выключение"), 0.0f, 0.8f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    // The control must exist before the thread starts, because PlaybackThread uses m_flux without
    // a null check.
    m_flux = std::make_unique<CDFlux>();
    CreateFluxControl(*m_flux, hwnd());
    m_thread = std::thread(&CKuvListenerCtrl::PlaybackThread, this);
    pthread_setname_np(m_thread.native_handle(), "kuv-listener");
    return 0;
}

void CKuvListenerCtrl::OnClose() {
    // The order matters: stop ends the loop, join waits until the thread has left m_flux and
    // m_sound, and only then are the sound stopped and the control released.
    m_sleeper.stop();
    if (m_thread.joinable()) m_thread.join();
    StopSounds(m_sound);
    releaseFlux(m_flux);
    CKuvBasicOle::OnClose();
}

LRESULT CKuvListenerCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_LISTENER_NOTICE) {
        if (w == NOTICE_RATE)
            meter::ReportModuleEvent(Translate(QStringLiteral("Прослушивание невозможно: недопустимая частота дискретизации канала")));
        else if (w == NOTICE_LEVEL)
            meter::ReportModuleEvent(Translate(QStringLiteral("Прослушивание невозможно: недопустимый максимальный уровень канала")));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvListenerCtrl::ApplyVolume(float percent) {
    // std::clamp lets NaN through, and converting NaN to an integer is undefined, so it is refused
    // here.
    if (std::isnan(percent)) {
        meter::ReportModuleEvent(Translate(QStringLiteral("Громкость не число: оставлено прежнее значение")));
        return;
    }
    const double v = std::clamp(double(percent), 0.0, 100.0);
    // 75 % gives 49152, for which VolumeFactor returns about 62.5; 100 % gives 65536 and a factor
    // of about 1000.
    m_rawVolume.store(std::int32_t(v / 100.0 * 65536.0));
}

void CKuvListenerCtrl::ApplyGain(float dB) {
    if (std::isnan(dB)) {
        meter::ReportModuleEvent(Translate(QStringLiteral("Усиление не число: оставлено прежнее значение")));
        return;
    }
    // -50 dB gives a factor of 0.00001 and 20 dB gives 100; the limits also bound infinite input.
    const double v = std::clamp(double(dB), -50.0, 100.0);
    m_gainFactor.store(std::pow(10.0, v / 10.0));
}

// The window thread's half of a channel change. The rate is refreshed only for a match; without
// the control it becomes -101, which the thread's rate check answers with NOTICE_RATE.
void CKuvListenerCtrl::SelectChannel(const QString& text) {
    SelectChannelsByName(text, 0);
    const PickedChannel picked = PickChannel(channelSetup().requestedChannels, text);
    m_channel.store(picked.position);
    if (picked.found())
        m_channelRate.store(m_flux ? double(m_flux->GetChannelFrequency(picked.position)) : -101.0);
    // Also without a match: the thread drops the channel it played.
    m_reconfigure.store(true);
}

std::int32_t CKuvListenerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    // Contacts 2 and 3 deliver a float as raw bits in the integer parametr. Contact values bypass
    // the property setters and so do not call SetModifiedFlag here.
    switch (pinNum) {
    case 1: SelectChannel(helpString); break;
    case 2: ApplyVolume(bitsFloat(parametr)); break;
    case 3: ApplyGain(bitsFloat(parametr)); break;
    case 4: m_on.store((parametr & 0xFF) != 0); break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Each pass first takes over a pending channel change, then plays at most one block. p is the
// channel time of the next block in seconds; ready is true only while count, step, repeat,
// deviceRate and the buffers belong to a playable channel.
void CKuvListenerCtrl::PlaybackThread() {
    std::vector<TableEntry> table;
    std::vector<float> samples;
    std::vector<std::int16_t> pcm, device;
    std::int32_t channel = -1, count = 0, step = 1, repeat = 1;
    double maxLevel = 0.0, p = 0.0;
    std::uint32_t deviceRate = 0;
    bool ready = false;
    const HWND self = hwnd();

    while (!m_sleeper.stopping()) {
        // exchange reads and clears in one step, so a selection made while this branch runs raises
        // the flag again and gets a pass of its own.
        if (m_reconfigure.exchange(false)) {
            // Cleared first: if a check below fails, nothing plays until the next selection, and
            // the notice is posted once, not on each pass.
            ready = false;
            table.clear();
            const std::int32_t n = std::min(m_flux->GetChannelCount(), kMaxTable);
            for (std::int32_t i = 0; i < n; ++i)
                table.push_back({m_flux->GetChannelFrequency(i), m_flux->GetChannelName(i)});
            channel = m_channel.load();
            if (channel >= 0) {
                const double rate = m_channelRate.load();
                maxLevel = double(m_flux->GetChannelMaxLevel(channel));
                const double tableRate = std::size_t(channel) < table.size() ? double(table[channel].frequency) : rate;
                step = tableRate > kDecimateAbove ? std::max(1, int(tableRate / kDecimatedRate)) : 1;
                const double blockSamples = rate * kBlockSeconds;
                // The range is checked before the cast, since converting NaN or a too large double
                // to an integer is undefined. 100000 Hz gives 10000 samples.
                count = std::isfinite(blockSamples) && blockSamples >= 1.0
                            ? std::int32_t(std::min(blockSamples, double(kMaxBlock))) : 0;
                const double outRate = std::isfinite(rate) ? rate / double(step) : 0.0;
                // 1000 Hz needs 8 repeats and plays at 8000; 3000 Hz needs 3 and plays at 9000.
                repeat = outRate >= 1.0 && outRate < kMinDeviceRate ? int(std::ceil(kMinDeviceRate / outRate)) : 1;
                deviceRate = outRate >= 1.0 ? std::uint32_t(std::lround(outRate * repeat)) : 0;
                if (count < step || deviceRate < kMinDeviceRate) {
                    PostMessage(self, WM_KUV_LISTENER_NOTICE, NOTICE_RATE);
                } else if (!std::isfinite(maxLevel) || maxLevel <= 0.0) {
                    // maxLevel divides each sample in PcmSample, so zero, negative and non-finite
                    // levels are refused.
                    PostMessage(self, WM_KUV_LISTENER_NOTICE, NOTICE_LEVEL);
                } else {
                    // Sized once per selection for what is written later: GetChannelData is asked
                    // for count samples, ScaleBlock writes count / step.
                    samples.assign(std::size_t(count), 0.0f);
                    pcm.assign(std::size_t(count / step), 0);
                    p = m_flux->GetChannelTime(channel);
                    ready = true;
                }
            }
        }
        if (ready) {
            const double t = m_flux->GetChannelTime(channel);
            // p moves on only in here, so it stands still while the project or the component is
            // off; the lag check below then brings it forward.
            if (p < t && m_running.load() && m_on.load()) {
                // Zero means the block was read. After a failure the block is left out but p still
                // advances, so playback does not stick at one unreadable time.
                if (m_flux->GetChannelData(channel, 0, p, count, samples.data()) == 0) {
                    const std::int32_t n = listener::ScaleBlock(samples.data(), count, step, maxLevel,
                                                                m_rawVolume.load(), m_gainFactor.load(), pcm.data());
                    // Writes each sample repeat times: a 1000 Hz block of 100 samples becomes 800,
                    // still 0.1 s at 8000.
                    if (repeat > 1) {
                        device.resize(std::size_t(n) * std::size_t(repeat));
                        for (std::int32_t i = 0; i < n; ++i)
                            std::fill_n(device.begin() + std::ptrdiff_t(i) * repeat, repeat, pcm[std::size_t(i)]);
                        PlaySamples(device.data(), device.size(), deviceRate, m_sound);
                    } else {
                        PlaySamples(pcm.data(), std::size_t(n), deviceRate, m_sound);
                    }
                }
                p += kBlockSeconds;
                // With t = 10.0 and p = 9.3, p becomes 9.4, lies 0.6 behind and jumps to 10.0; a
                // lag of 0.5 or less is left for later passes to play off.
                if (t - p > kMaxLag) p = t;
            }
        }
        m_sleeper.sleepFor(kLoopMs);
    }
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvListener"), "{74FFF205-43AF-43CC-9A05-C90C7E26706A}",
        kuv::componentClass<kuv::CKuvListenerCtrl>("{EE765FD0-39FE-4597-9AF5-7DECF0266FA7}",
                                                   QStringLiteral("Kuv.Listener.1"),
                                                   QStringLiteral("Прослушивание канала"), 1, 0,
                                                   QStringLiteral("KuvListener")));
    return def;
}
