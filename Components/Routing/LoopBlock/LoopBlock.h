#pragma once
// The loop blocks: a pass goes into the loop body through an output, the body
// reports back on an input, and the next pass starts at once or after a delay.
//
// Passes that follow at once are run one after the other by the outermost
// call instead of from inside the body's report, so that the stack does not
// grow with the number of passes; the body still sees them in the same order.
#include <KuvBasicOle.h>

namespace kuv {

class CKuvLoopCtrl : public CKuvBasicOle {
public:
    // Sent to the block's own window (wParam the window handle) when a delay wait ends.
    static constexpr UINT WM_KUV_LOOP_TICK = WM_USER + 1;

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30000; }

    // The wait before each next pass, in seconds (never negative).
    float GetDelay() const { return m_delay; }
    void SetDelay(float v) {
        m_delay = v < 0 ? 0.0f : v;
        SetModifiedFlag();
    }

protected:
    // One pass into the body (on the window thread: from a receiver or the window's tick).
    virtual void Tick() = 0;
    // After the first pass of a start has gone out.
    virtual void OnStarted() {}

    // The break input (contact 3) and the end output (contact 5).
    void AddBreakInput();
    void AddEndOutput();

    // Starts the loop with its first pass.
    void StartLoop();
    // After the body's report: the next pass (at once, or after the delay), or the end pulse.
    void ContinueOrEnd(bool more) {
        // Set before the pass: a body that reports at once finds the loop waiting.
        m_waiting = more;
        if (!more) [[unlikely]] {
            finishLoop();
            return;
        }
        if (m_delay > 0) [[unlikely]] {
            NextPass(m_delay);
            return;
        }
        RequestTick(false);   // a pass at once: mostly a flag for the run further up the stack
    }
    // Leaves the loop: no pass follows and no end pulse goes out.
    void StopLoop();
    // Leaves the loop with the end pulse.
    void EndLoop() {
        StopLoop();
        SendEnd(1);
    }
    // The pulse (long 1) or reset (long 0) of the end output.
    void SendEnd(std::int32_t value) { SendRefreshData(5, m_sHelpString, value, VT_KUV_LONG); }

    bool m_active = false;
    bool m_waiting = false;
    float m_delay = 0;

private:
    static constexpr std::uintptr_t kWaitTimer = 1;
    void RequestTick(bool starting) {
        m_tickPending = true;
        if (starting) m_startPending = true;
        if (!m_inTick) runTicks();   // else the outer run takes it when the current pass returns
    }
    // Runs the pending passes one after the other.
    [[gnu::noinline]] void runTicks();
    // The last pass reported: the loop is left with the end pulse.
    [[gnu::noinline]] void finishLoop();
    // The next pass: at once, or after delaySeconds when that is positive.
    void NextPass(float delaySeconds);
    // Ends a pending delay wait and any pass not yet run; no tick follows.
    void CancelPasses();

    bool m_inTick = false;       // a pass is being run further up the stack
    bool m_tickPending = false;
    bool m_startPending = false;
    bool m_waitPending = false;
};

} // namespace kuv
