#pragma once
// The oscilloscope's signal file: the latest samples of every shown channel as
// a time column and one column per channel. A snapshot is taken on the window
// thread and handed whole to the module's writer, which writes the snapshots in
// the order they came on a thread of its own (so two requests for one path are
// written one after the other) and is joined before the oscilloscope goes.
#include <ResultFile.h>

#include <QString>

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kuv {

inline constexpr int kOscSlots = 60;

struct OscSnapshot {
    std::int32_t count = 0;
    float frequency = 0;
    std::array<std::vector<float>, kOscSlots> samples;   // empty: slot not written
    std::array<bool, kOscSlots> used{};
    std::array<QString, kOscSlots> units;
    std::array<QString, kOscSlots> names;
    float interval = 0;
    QString path;
};

// The file's text (byte-order mark, LF line ends).
ResultFileWriter OscSignalText(const OscSnapshot& s);

class OscSignalWriter {
public:
    static OscSignalWriter& instance();
    ~OscSignalWriter();

    void submit(std::unique_ptr<OscSnapshot> snapshot);
    // Returns once every snapshot handed in so far has been written (or failed).
    void finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::unique_ptr<OscSnapshot>> m_queue;
    bool m_busy = false;
    std::thread m_thread;
};

} // namespace kuv
