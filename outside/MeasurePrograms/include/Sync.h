#pragma once
// The programs of the synchronisation group: signal playback (unit "KuvReader"),
// the configuration check (client "KuvConfigCheck") and the synchronisation
// control (unit "KuvSyncControl").
#include <Flux.h>
#include <Unit.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kuv::unit {

constexpr char kPlaybackUnit[] = "KuvReader";
constexpr char kConfigCheckProgram[] = "KuvConfigCheck";
constexpr char kSyncControlUnit[] = "KuvSyncControl";

// Playback of a signal archive folder ("sig%04d.anp" / ".ana", channels 1 to
// kMaxPlaybackChannels) into output channels of the data server, one per
// recorded channel, named by the archive's comment or "sigNNNN". Parameters:
// text 0 the folder; 1 speed (1.0 normal, else kFastFactor times faster, read
// at play); 2 endless (loops the recordings); commands 255 play (or resume),
// 256 pause, 127 stop. Samples follow the data server's clock. At the end of a
// recording that does not loop it stops and reports state {1, 0.0, 0}. A play
// that finds nothing to play leaves the program not working (-2).
class KUV_API PlaybackProgram : public Program {
public:
    static constexpr int kMaxPlaybackChannels = 64;
    static constexpr double kFastFactor = 4.0;
    static constexpr double kMaxRate = 1e6;

    explicit PlaybackProgram(const QString& name);
    ~PlaybackProgram() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void onDetach() override;
    double workState() const override;
    void poll(double now) override;

    bool playing() const;
    bool paused() const;
    QStringList channelNames() const;   // the output channels of the play under way

private:
    struct Track;
    void play();
    void stop();
    void feed();

    QString m_folder;
    bool m_fast = true;
    bool m_endless = false;
    bool m_playing = false;
    bool m_paused = false;
    bool m_working = true;
    double m_start = 0;          // server time of the first sample
    double m_pausedAt = 0;
    std::shared_ptr<flux::FluxServer::Client> m_client;
    std::vector<std::unique_ptr<Track>> m_tracks;
};

// The configuration file of the check (UTF-8 text, one entry a line; blank lines
// and lines starting with "#" or ";" are skipped):
//   channel <name>            a data-server channel that must exist
//   device <type> <number>    a device that must carry at least one channel
//   program <name>            a measuring program the unit service knows
struct CheckConfiguration {
    struct Device {
        std::int32_t type = 0, number = 0;
    };
    QStringList channels;
    std::vector<Device> devices;
    QStringList programs;
    QStringList errors;         // lines not understood, "line N: ..."
};
constexpr std::int32_t kMaxCheckEntries = 10000;
constexpr qint64 kMaxCheckFileBytes = 1 << 20;
KUV_API CheckConfiguration parseCheckConfiguration(const QByteArray& bytes);

// The checking program: text parameter 0 the configuration file (Windows text
// or POSIX); SetParamLong 1 checks the configuration, 2 the channels. Each check
// answers a number (type 3: 1 passed, 0 failed; code 1 configuration, 3
// channels) and a text (type 2; code 0 configuration, 2 channels). A channel
// works when it is readable (state not 4, 5, 7) and its data quality (status
// bits 6-7) is above 0; the channel check covers the configured channels, or
// every channel when the file names none.
class KUV_API ConfigCheckProgram : public Program {
public:
    explicit ConfigCheckProgram(const QString& name);
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;

private:
    bool load(CheckConfiguration* out, QString* error) const;
    void checkConfiguration();
    void checkChannels();
    QString m_file;
};

// The synchronisation control: every kPeriod seconds of the service clock it
// publishes, one after another, the data (kind 0), synchronisation (1) and power
// (2) quality of the data server's channels (at most kMaxValues, the quality
// 0-3 of each from its status word).
class KUV_API SyncControlProgram : public Program {
public:
    static constexpr double kPeriod = 1.0;
    static constexpr std::int32_t kMaxValues = 400;
    explicit SyncControlProgram(const QString& name);
    std::int32_t onAttach() override;
    void poll(double now) override;
    // Publishes the three figures now.
    void measure();

private:
    double m_next = 0;
};

} // namespace kuv::unit
