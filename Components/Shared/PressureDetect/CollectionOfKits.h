#pragma once
// The collection thread of the pressure detector: kits of data-server channels
// read together, block by block, on one time line. For each block the thread
// calls the owner's callback (which runs the kit's detector) and posts 1525
// (kit index, callback result) to the owner; the owner signals the kit's event
// once it has taken the block, and only then is the kit's next block read.
//
// Owner-side changes wait (bounded) while the thread is inside a callback; the
// thread stops cooperatively and is joined, never killed; posted messages carry
// numbers only.
#include <CustomThreadFlux.h>

#include <FluxInterface.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kuv::lds {

constexpr UINT WM_KUV_KIT_PROCESSED = 0x0400 + 1525;   // wParam kit index, lParam callback result
constexpr UINT WM_KUV_SERVER_ENDED = 0x0400 + 1528;
constexpr int kMaxKits = 200;

enum KitFlags : std::uint32_t { KIT_SOME_PRESENT = 1, KIT_ALL_PRESENT = 2, KIT_READ_ALLOWED = 4, KIT_CHANGED = 8 };
enum EntryFlags : std::uint32_t {
    ENTRY_IN_USE = 1, ENTRY_PRESENT = 2, ENTRY_SLOW = 4,
    MARK_ID = 0x10, MARK_STATE = 0x20, MARK_RESIZE = 0x40, MARK_LEVELS = 0x80, MARK_D1 = 0x100, MARK_D2 = 0x200,
    MARK_NAME = 0x400, MARK_UNIT = 0x800, MARK_ALL = 0xFF0,
};

struct ChannelEntry {
    flux::FluxChannelRecord record{};
    int channel = -1;
    int decade = 0;
    int readResult = 0;          // GetChannelData's result; -13 no buffer, -24 not usable
    std::uint32_t flags = 0;
    std::vector<float> buffer;
};

struct Kit {
    Kit() : event(std::make_unique<AutoResetEvent>(true)) {}
    std::atomic<std::uint32_t> flags{KIT_READ_ALLOWED};   // KitFlags
    std::unique_ptr<AutoResetEvent> event;   // the owner has taken the last block
    int requested = 0;
    std::vector<ChannelEntry> entries;
    double time = 0;       // start of the last block read, s
    double blockLength = 1;
    double step = 1;
    double nextRead = 0;
    std::mutex lock;
    void* detector = nullptr;   // the owner's
};

class CThreadFlux_CollectionOfKits : public CCustomThreadFlux {
public:
    struct Context {
        int kit;
        const double* readLimit;
        Kit* pKit;
        CDFlux* flux;
        double startTime;
        std::uintptr_t arg;
    };
    // Bit 0x40000000 of the result: post nothing for this block.
    using Callback = std::function<int(const Context&)>;

    // Thread states the owner may look at.
    enum State : int { Started = 1, InKits = 2, CheckingTimes = 4, Reading = 5, InCallback = 6, Polled = 7,
                       WaitingKit = 8, Sleeping = 10, Suspended = 11, Ended = 12, Polling = 13 };

    CThreadFlux_CollectionOfKits() = default;
    ~CThreadFlux_CollectionOfKits() override;

    // False without a callback or a control. Starts the thread waiting for Resume.
    bool Create(const std::string& name, HWND owner, CDFlux* flux, Callback callback, std::uintptr_t arg);
    void SetReading(bool enabled);
    // Reading on again without taking the kit table's lock (the thread may hold it
    // while it waits for a kit); the owner signals the kits it holds back itself.
    void ResumeReading() { m_reading = true; }
    void SetKitCount(int n);
    int KitCount() const;
    bool SetKitChannels(int kit, const std::vector<int>& channels);
    void SetStep(int kit, double step, double blockLength);
    void SignalAll();
    // Follows the server's channel table: a new start time shifts every kit's next
    // read time; each used entry is found again by its identifier, its record
    // re-read and compared (change marks), a state of 4, 5 or 7 makes it absent.
    // Whether any entry changed.
    bool RefreshChannels();
    // Kit access for the owner (the window thread); null out of range.
    Kit* GetKit(int kit);
    int ThreadState() const { return m_state.load(); }
    int Passes() const { return m_passes.load(); }

    bool m_includeSlow = true;
    bool m_requireAll = false;
    double m_minFrequency = 50.0;
    double m_readLimit = 20.0;

protected:
    void ThreadMain() override;

private:
    void assignChannel(ChannelEntry& e, int channel);
    bool refreshEntry(ChannelEntry& e);
    bool readKit(Kit& k);
    double availableTime(Kit& k);
    // Waits (bounded) while the thread is inside a callback.
    void waitOutCallback();
    void updateKitFlags(Kit& k);

    Callback m_callback;
    std::uintptr_t m_arg = 0;
    double m_startTime = 0;
    std::atomic<bool> m_reading{true};
    std::atomic<int> m_state{0};
    std::atomic<int> m_passes{0};
    mutable std::recursive_mutex m_collection;
    std::vector<std::unique_ptr<Kit>> m_kits;
    int m_current = 0;
    std::atomic<std::thread::id> m_selfId{};
};

} // namespace kuv::lds
