/*
 * Keeps the module's windows on one shared worker, which posts a poll tick to each live one from
 * the pass given to the constructor.
 */
#include "ModuleThread.h"

#include <kuv/oletime.h>
#include <kuv/protocol.h>

namespace kuv {

PollWindowsThread::PollWindowsThread()
    : m_thread("kuv-pollwnds", 20, [](std::vector<Entry>& entries, std::uint64_t& last) {
          const std::uint64_t now = tickCount64();
          // Strictly more than 20 ms: a pass exactly 20 ms after the last posts nothing.
          if (now - last <= 20) return;
          last = now;
          for (const Entry& e : entries)
              if (e.owner && IsWindow(e.owner)) PostMessage(e.owner, WM_KUV_POLL_TICK, WPARAM(e.owner), 0);
      }) {}

PollWindowsThread& PollWindowsThread::instance() {
    static PollWindowsThread poll;
    return poll;
}

void PollWindowsThread::addWindow(HWND window) {
    if (window) m_thread.add(Entry{window});
}

void PollWindowsThread::removeWindow(HWND window) {
    m_thread.remove(window);
}

} // namespace kuv
