/*
 * Runs a thread that polls a data server and reads kits of channels in blocks with a common start
 * time, handing each block to a callback. ThreadMain walks the kit table under m_collection and
 * reads a kit while its channels have reached nextRead and its event gets set. Changes from
 * outside first hold reading back, SetKitCount through m_reading, SetKitChannels and
 * RefreshChannels through KIT_READ_ALLOWED, then wait out a callback, take the lock, and set the
 * events so that reading can go on. Create must come first and leaves the thread waiting for
 * Resume.
 */
#include "CollectionOfKits.h"

#include <CDFlux.h>

#include <kuv/oletime.h>
#include <kuv/window.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>

namespace kuv::lds {

CThreadFlux_CollectionOfKits::~CThreadFlux_CollectionOfKits() {
    SignalAll();
    // The thread must be joined here: ThreadMain uses the kits, lock and callback of this class,
    // which are gone once the base destructor runs.
    StopAndJoin();
}

bool CThreadFlux_CollectionOfKits::Create(const std::string& name, HWND owner, CDFlux* flux, Callback callback,
                                          std::uintptr_t arg) {
    if (!callback || !flux) return false;
    // The base gets a stub, as this class's ThreadMain calls m_callback instead.
    if (!CCustomThreadFlux::Create(name, owner, flux, 0, [](std::uintptr_t) { return 0; }, 0)) return false;
    // Start time, callback and argument are set before StartThread, since the thread reads them
    // without a lock of their own.
    m_startTime = flux->GetStartTime();
    m_callback = std::move(callback);
    m_arg = arg;
    if (!StartThread()) return false;
    SetKitCount(1);
    return true;
}

int CThreadFlux_CollectionOfKits::KitCount() const {
    std::lock_guard lock(m_collection);
    return int(m_kits.size());
}

// The table holds pointers, so a kit stays where it is when others are added; the result is valid
// until SetKitCount drops that kit.
Kit* CThreadFlux_CollectionOfKits::GetKit(int kit) {
    std::lock_guard lock(m_collection);
    return kit >= 0 && kit < int(m_kits.size()) ? m_kits[std::size_t(kit)].get() : nullptr;
}

void CThreadFlux_CollectionOfKits::waitOutCallback() {
    // A callback may call back into this object; waiting for itself it would only use up the whole
    // timeout.
    if (std::this_thread::get_id() == m_selfId.load()) return;
    const std::uint64_t due = tickCount64() + std::uint64_t(m_stopTimeout);
    while (m_state.load() == InCallback && tickCount64() < due)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CThreadFlux_CollectionOfKits::SignalAll() {
    std::lock_guard lock(m_collection);
    for (auto& k : m_kits) k->event->Set();
}

// Switching on also sets every event, so a kit whose last block was never acknowledged can be read
// again. Switching off waits for a running callback.
void CThreadFlux_CollectionOfKits::SetReading(bool enabled) {
    m_reading = enabled;
    if (enabled) SignalAll();
    else waitOutCallback();
}

void CThreadFlux_CollectionOfKits::SetKitCount(int n) {
    // Too large a count changes nothing, while zero or less becomes one kit.
    if (n > kMaxKits) return;
    if (n <= 0) n = 1;
    // With reading off the thread leaves its block loop and gives up m_collection, which is needed
    // below. The old value is put back at the end, so reading that was off stays off.
    const bool was = m_reading.exchange(false);
    waitOutCallback();
    {
        std::lock_guard lock(m_collection);
        if (int(m_kits.size()) != n) {
            // Shrinking destroys the last kits, but not what their detector pointers refer to.
            // Growing adds null pointers, which the loop fills.
            m_kits.resize(std::size_t(n));
            for (auto& k : m_kits)
                if (!k) k = std::make_unique<Kit>();
            if (m_current >= n) m_current = n - 1;
        }
    }
    SignalAll();
    m_reading = was;
}

namespace {
// "^2" in a unit becomes the superscript two; both texts end within the record.
void fixRecordTexts(flux::FluxChannelRecord& rec) {
    // The forced terminator ends the loop and keeps the look-ahead at i + 1 inside the array.
    rec.name[199] = rec.unit[199] = 0;
    for (int i = 0, o = 0;; ++i) {
        char16_t c = rec.unit[i];
        // Works in place, as o never passes i: "m/s^2" shrinks from five characters to four,
        // "m/s²".
        if (c == u'^' && rec.unit[i + 1] == u'2') {
            c = u'\u00B2';
            ++i;
        }
        rec.unit[o++] = c;
        if (!c) break;
    }
}
} // namespace

void CThreadFlux_CollectionOfKits::assignChannel(ChannelEntry& e, int channel) {
    // A new entry carries every change mark, so it counts as changed in all respects and readKit
    // sizes its buffer.
    e.flags = ENTRY_IN_USE | MARK_ALL;
    e.readResult = 0;
    // A negative channel keeps its place in the kit but is never present, so the kit cannot get
    // KIT_ALL_PRESENT.
    if (channel < 0) {
        e.channel = -1;
        e.record = flux::FluxChannelRecord{};
        return;
    }
    e.channel = channel;
    flux::FluxChannelRecord rec{};
    if (Flux()->GetChannelRecord(channel, &rec, sizeof rec) < 0) return;
    fixRecordTexts(rec);
    e.record = rec;
    e.flags |= ENTRY_PRESENT;
    if (rec.frequency < m_minFrequency) e.flags |= ENTRY_SLOW;
}

void CThreadFlux_CollectionOfKits::updateKitFlags(Kit& k) {
    // An empty kit gets neither flag. With two of three entries present, only KIT_SOME_PRESENT is
    // set.
    bool some = false, all = !k.entries.empty();
    for (const auto& e : k.entries) {
        const bool ok = (e.flags & ENTRY_IN_USE) && (e.flags & ENTRY_PRESENT);
        some = some || ok;
        all = all && ok;
    }
    k.flags = (k.flags & ~std::uint32_t(KIT_SOME_PRESENT | KIT_ALL_PRESENT)) | (some ? std::uint32_t(KIT_SOME_PRESENT) : 0u) |
              (all ? std::uint32_t(KIT_ALL_PRESENT) : 0u);
}

bool CThreadFlux_CollectionOfKits::SetKitChannels(int kit, const std::vector<int>& channels) {
    Kit* k = GetKit(kit);
    if (!k || channels.empty()) return false;
    // Remembered so that a kit whose reading was not allowed stays that way afterwards.
    const std::uint32_t allowed = k->flags & KIT_READ_ALLOWED;
    k->flags &= ~std::uint32_t(KIT_READ_ALLOWED);
    waitOutCallback();
    {
        std::lock_guard lock(k->lock);
        k->entries.assign(channels.size(), ChannelEntry{});
        double earliest = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < channels.size(); ++i) {
            assignChannel(k->entries[i], channels[i]);
            if (k->entries[i].flags & ENTRY_PRESENT) {
                const double t = Flux()->GetChannelTime(channels[i]);
                if (t >= 0) earliest = std::min(earliest, t);
            }
        }
        k->requested = int(channels.size());
        // Starts at the next whole second: channel times of 12.3 and 15.0 give 13, and a step of
        // 0.5 moves that to 13.5. With no present channel it starts at 0.
        k->nextRead = earliest == std::numeric_limits<double>::max() ? 0 : std::ceil(earliest);
        if (k->step < 1) k->nextRead += k->step;
        updateKitFlags(*k);
    }
    // The owner may still owe an answer for a block of the old channels; setting the event keeps
    // the new ones from waiting for it.
    k->event->Set();
    k->flags |= allowed;
    return true;
}

// Values of zero or less keep the old setting, except that a block length of 0 means the step. A
// step of 0.5 with a length of 2 gives overlapping blocks, each starting half a second after the
// last.
void CThreadFlux_CollectionOfKits::SetStep(int kit, double step, double blockLength) {
    Kit* k = GetKit(kit);
    if (!k) return;
    if (blockLength == 0) blockLength = step;
    std::lock_guard lock(k->lock);
    if (blockLength != k->blockLength)
        for (auto& e : k->entries) e.flags |= MARK_RESIZE;
    if (step > 0) k->step = step;
    if (blockLength > 0) k->blockLength = blockLength;
}

bool CThreadFlux_CollectionOfKits::refreshEntry(ChannelEntry& e) {
    if (!(e.flags & ENTRY_IN_USE) || e.channel < 0) return false;
    int found = -1;
    const std::int32_t count = std::max<std::int32_t>(0, Flux()->GetChannelCount());
    // A channel's index may have moved in the server's table, so it is looked up by its key.
    for (std::int32_t i = 0; i < count && found < 0; ++i) {
        flux::FluxChannelKey key{};
        if (Flux()->QueryChannel(i, &key) >= 0 && key == e.record.key) found = i;
    }
    const std::uint32_t before = e.flags;
    if (found < 0) {
        // The old record is kept, so a later refresh can find the channel again by the same key.
        e.flags &= ~std::uint32_t(ENTRY_PRESENT);
        return before != e.flags;
    }
    e.channel = found;
    e.flags |= ENTRY_PRESENT;
    flux::FluxChannelRecord rec{};
    if (Flux()->GetChannelRecord(found, &rec, sizeof rec) < 0) return before != e.flags;
    // Must come before the comparison: the stored unit is already converted, and a raw "^2" would
    // look like a change at every refresh.
    fixRecordTexts(rec);
    const flux::FluxChannelRecord& old = e.record;
    std::uint32_t marks = 0;
    if (!(rec.key == old.key)) marks |= MARK_ID;
    if (rec.state != old.state) marks |= MARK_STATE;
    // The number of samples in a block depends on the frequency, so the buffer has to be sized
    // anew.
    if (rec.frequency != old.frequency) marks |= MARK_RESIZE;
    if (std::u16string_view(rec.name) != std::u16string_view(old.name)) marks |= MARK_NAME;
    if (std::u16string_view(rec.unit) != std::u16string_view(old.unit)) marks |= MARK_UNIT;
    if (rec.maxLevel != old.maxLevel || rec.minLevel != old.minLevel || rec.reference != old.reference ||
        rec.sensitivity != old.sensitivity)
        marks |= MARK_LEVELS;
    if (rec.offset != old.offset) marks |= MARK_D1;
    if (rec.bufferSeconds != old.bufferSeconds) marks |= MARK_D2;
    // New marks join the ones still set, whereas ENTRY_SLOW is worked out afresh.
    e.flags = (e.flags & ~std::uint32_t(ENTRY_SLOW)) | marks | (rec.frequency < m_minFrequency ? ENTRY_SLOW : 0u);
    if (rec.state == 4 || rec.state == 5 || rec.state == 7) e.flags &= ~std::uint32_t(ENTRY_PRESENT);
    // The mark leaves the flags, but a changed state still makes the function return true through
    // marks.
    e.flags &= ~std::uint32_t(MARK_STATE);
    e.record = rec;
    return marks != 0 || before != e.flags;
}

bool CThreadFlux_CollectionOfKits::RefreshChannels() {
    const double start = Flux()->GetStartTime();
    std::lock_guard lock(m_collection);
    if (start >= 0 && start != m_startTime) {
        // Keeps the same absolute moment: if the start moves from 1000 to 1010, a next read at 25
        // becomes 15.
        for (auto& k : m_kits) k->nextRead -= start - m_startTime;
        m_startTime = start;
    }
    bool changed = false;
    for (auto& kp : m_kits) {
        Kit& k = *kp;
        const std::uint32_t allowed = k.flags & KIT_READ_ALLOWED;
        k.flags &= ~std::uint32_t(KIT_READ_ALLOWED);
        waitOutCallback();
        {
            std::lock_guard kl(k.lock);
            bool kitChanged = false;
            // refreshEntry stands first in the expression, so it runs for every entry even after
            // one has changed.
            for (auto& e : k.entries) kitChanged = refreshEntry(e) || kitChanged;
            if (kitChanged) k.flags |= KIT_CHANGED;
            changed = changed || kitChanged;
            updateKitFlags(k);
        }
        k.event->Set();
        k.flags |= allowed;
    }
    return changed;
}

// The channel furthest behind decides: with times of 14.2 and 13.7 the kit has data up to 13.7.
// Without a usable channel the result is the largest double.
double CThreadFlux_CollectionOfKits::availableTime(Kit& k) {
    double t = std::numeric_limits<double>::max();
    for (const auto& e : k.entries) {
        if (!(e.flags & ENTRY_IN_USE) || !(e.flags & ENTRY_PRESENT)) continue;
        if ((e.flags & ENTRY_SLOW) && !m_includeSlow) continue;
        t = std::min(t, Flux()->GetChannelTime(e.channel));
    }
    return t;
}

bool CThreadFlux_CollectionOfKits::readKit(Kit& k) {
    bool usable = false, read = false;
    for (auto& e : k.entries) {
        const bool ok = (e.flags & ENTRY_IN_USE) && (e.flags & ENTRY_PRESENT) &&
                        (m_includeSlow || !(e.flags & ENTRY_SLOW));
        if (ok) {
            // Samples of one block, bounded by the server's own buffer.
            const double want = std::floor(std::fabs(e.record.frequency * k.blockLength) + 0.5);
            const std::size_t count = std::size_t(std::min(want, double(1 << 22)));
            if ((e.flags & MARK_RESIZE) || e.buffer.size() != count) e.buffer.assign(count, 0.0f);
            usable = true;
            // Less than half a sample per block leaves no buffer. The entry still counts as
            // usable, so the kit's time moves on.
            if (e.buffer.empty()) {
                e.readResult = -13;
                continue;
            }
            e.readResult = Flux()->GetChannelData(e.channel, e.decade, k.nextRead, std::int32_t(e.buffer.size()),
                                                  e.buffer.data());
            if (e.readResult >= 0) read = true;
        } else {
            e.readResult = -24;
            // All bits set make every float a NaN, so samples of an earlier block cannot pass for
            // new ones.
            if (!e.buffer.empty()) std::memset(e.buffer.data(), 0xFF, e.buffer.size() * sizeof(float));
        }
    }
    // Time advances even if each read failed, so that block is skipped and not tried again.
    // Without a usable channel it stands still.
    if (usable) {
        k.time = k.nextRead;
        k.nextRead += k.step;
    }
    return read;
}

void CThreadFlux_CollectionOfKits::ThreadMain() {
    m_selfId = std::this_thread::get_id();
    m_state = Started;
    while (!StopRequested()) {
        m_state = Suspended;
        if (!WaitForResume()) break;
        while (!StopRequested() && !PauseRequested()) {
            m_state = Polling;
            // The end of the server ends the thread for good; Resume does not bring this loop
            // back.
            if (Flux()->Poll(0) == -1) {
                if (Owner()) PostMessage(Owner(), WM_KUV_SERVER_ENDED, 0, 0);
                m_state = Ended;
                return;
            }
            m_state = Polled;
            if (m_reading.load()) {
                // Held for the whole walk, waits and callbacks included, so SetKitCount cannot
                // destroy a kit in use.
                std::lock_guard lock(m_collection);
                for (std::size_t ki = 0; ki < m_kits.size() && !StopRequested(); ++ki) {
                    m_state = InKits;
                    Kit& k = *m_kits[ki];
                    std::unique_lock kl(k.lock);
                    if (!(k.flags & KIT_READ_ALLOWED)) continue;
                    if (m_requireAll && (int(k.entries.size()) < k.requested || !(k.flags & KIT_ALL_PRESENT))) continue;
                    m_state = CheckingTimes;
                    double available = availableTime(k);
                    int blocks = 0;
                    while (available >= k.nextRead && !StopRequested() && m_reading.load()) {
                        m_state = WaitingKit;
                        // The kit's lock is free during the wait, so the owner can change the kit
                        // meanwhile.
                        kl.unlock();
                        const bool taken = k.event->Wait(m_waitTimeout);
                        kl.lock();
                        // The owner has not taken the last block yet. nextRead is unchanged, so
                        // the next pass tries the same block.
                        if (!taken) break;
                        m_state = Reading;
                        if (readKit(k)) {
                            // waitOutCallback watches for this state, so it must be set before the
                            // call and replaced right after it.
                            m_state = InCallback;
                            const Context ctx{int(ki), &m_readLimit, &k, Flux(), m_startTime, m_arg};
                            // Runs with the kit's lock held, so the callback can use the entries
                            // and buffers through pKit without locking.
                            const int result = m_callback(ctx);
                            m_state = Reading;
                            if (!(result & 0x40000000) && Owner())
                                PostMessage(Owner(), WM_KUV_KIT_PROCESSED, WPARAM(ki), LPARAM(result));
                        } else {
                            k.event->Set();   // nothing taken: the next try needs no owner
                        }
                        // Cleared only after the callback, which can thus still see that the
                        // buffers were resized.
                        for (auto& e : k.entries) e.flags &= ~std::uint32_t(MARK_RESIZE);
                        // With a step of 0.5 that makes 40 blocks. It also ends the loop for a kit
                        // with no usable channel, whose available time never falls behind.
                        if (++blocks * k.step >= m_readLimit) break;   // at most 20 blocks of 1 s per pass
                        available = availableTime(k);
                    }
                }
            }
            ++m_passes;
            m_state = Sleeping;
            // No lock is held while sleeping, which gives waiting owner calls their turn at the
            // kit table.
            if (!SleepUnlessStopped(m_pollStep)) break;
        }
    }
    m_state = Ended;
}

} // namespace kuv::lds
