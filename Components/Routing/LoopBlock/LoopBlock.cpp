/*
 * Drives the loop from pending flags. A start or a body's report sets m_tickPending, and the
 * outermost call drains it in runTicks, where each turn calls the derived Tick. With a delay, a
 * timer wait comes first, and its end comes back through windowProc as a message that requests the
 * pass. CancelPasses drops the wait and the flags, on stop as on close.
 */
#include "LoopBlock.h"

#include <cmath>
#include <climits>

namespace kuv {

LRESULT CKuvLoopCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_LOOP_TICK) {
        if (HWND(w) == hwnd()) RequestTick(false);
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvLoopCtrl::runTicks() {
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_inTick};
    m_inTick = true;
    while (m_tickPending) {
        // Both flags are cleared before Tick: a body that reports during the call sets
        // m_tickPending again, and clearing it afterwards would lose that pass.
        m_tickPending = false;
        const bool started = m_startPending;
        m_startPending = false;
        Tick();
        if (started) OnStarted();
    }
}

void CKuvLoopCtrl::AddBreakInput() {
    AddContact(3, QStringLiteral("Импульс"), QStringLiteral("Импульс прерывания цикла"), 0.0f, 0.75f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
}

void CKuvLoopCtrl::AddEndOutput() {
    AddContact(5, QStringLiteral("Импульс"), QStringLiteral("Импульс об окончании цикла"), 1.0f, 2.0f / 3.0f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
}

void CKuvLoopCtrl::StartLoop() {
    m_active = true;
    m_waiting = true;
    RequestTick(true);
}

void CKuvLoopCtrl::finishLoop() {
    m_active = false;
    SendEnd(1);
}

void CKuvLoopCtrl::StopLoop() {
    m_active = false;
    m_waiting = false;
    CancelPasses();
}

void CKuvLoopCtrl::NextPass(float delaySeconds) {
    if (delaySeconds > 0) {
        const double ms = std::trunc(double(delaySeconds) * 1000.0);
        m_waitPending = true;
        // 1.5 s gives 1500 ms; a longer wait than INT_MAX ms is held at INT_MAX.
        SetTimer(hwnd(), kWaitTimer, ms >= double(INT_MAX) ? UINT(INT_MAX) : UINT(ms));
        return;
    }
    RequestTick(false);
}

void CKuvLoopCtrl::CancelPasses() {
    if (m_waitPending) KillTimer(hwnd(), kWaitTimer);
    m_waitPending = false;
    m_tickPending = false;
    m_startPending = false;
}

void CKuvLoopCtrl::OnTimer(std::uintptr_t id) {
    if (id != kWaitTimer) {
        CKuvBasicOle::OnTimer(id);
        return;
    }
    KillTimer(hwnd(), kWaitTimer);
    // A timer message may already be queued when CancelPasses kills the timer; this flag keeps it
    // from starting a pass.
    if (!m_waitPending) return;
    m_waitPending = false;
    SendMessage(hwnd(), WM_KUV_LOOP_TICK, WPARAM(hwnd()), 0);
}

void CKuvLoopCtrl::OnClose() {
    CancelPasses();
    CKuvBasicOle::OnClose();
}

} // namespace kuv
