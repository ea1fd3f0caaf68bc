#pragma once
// The poll list of a module whose blocks keep their own data-server control
// alive: one entry per block, one worker thread for the whole module that runs
// a pass over the list every 20 ms of steady time (ModuleThread: the block that
// empties the list stops and joins the thread; the next one added starts it).
#include <CDFlux.h>
#include <ModuleThread.h>

#include <vector>

namespace kuv {

struct PollEntry {
    HWND owner = 0;
    CDFlux* flux = nullptr;      // the owner's wrapper; used only during passes, under the lock
    bool enabled = true;
};

class ModulePollList : public ModuleThread<PollEntry> {
public:
    using Pass = void (*)(const std::vector<PollEntry>& entries, std::uint64_t& state);
    static constexpr std::uint64_t kPeriodMs = 20;

    ModulePollList(const char* name, Pass pass)
        : ModuleThread<PollEntry>(name, kPeriodMs,
                                  [pass](std::vector<PollEntry>& entries, std::uint64_t& state) { pass(entries, state); }) {}
    // Appends an entry; starts the thread when none runs. The entry's position.
    std::size_t add(HWND owner, CDFlux* flux) { return ModuleThread<PollEntry>::add(PollEntry{owner, flux, true}); }
};

} // namespace kuv
