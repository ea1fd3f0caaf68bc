#pragma once
// The control base of the serial power supplies: one port, one polling frame,
// the run start (port number, open, the instrument's line settings, the
// frame's start-up thread) and the run stop (the frame's threads joined, the
// instrument's stop writes, the port closed), and the port's chunks handed to
// the frame on the window thread. A window closed while running stops the same way.
#include <ComPort.h>
#include <KuvBasicOle.h>
#include <PollingFrame.h>

#include <kuv/window.h>

#include <algorithm>

namespace kuv {

class CSerialPsuCtrl : public CKuvBasicOle {
public:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_COM_DATA) {
            OnComData(w);
            return 0;
        }
        if (msg == WM_KUV_PSU_START_READING) {
            if (m_bStarted && w == m_runNumber) m_port.StartReading();
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
        if (m_bRunning) StartRun();
        else StopRun();
        return r;
    }
    void OnClose() override {
        StopRun();
        CKuvBasicOle::OnClose();
    }

    std::int32_t GetPortNumber() const { return m_nPortNumber; }
    void SetPortNumber(std::int32_t n) {
        m_nPortNumber = std::clamp<std::int32_t>(n, 1, 100);
        m_port.SetPortNumber(m_nPortNumber);
        SetModifiedFlag();
    }

    // Tests: the frame and the port.
    kuvserial::PollingFrame& frame() { return m_frame; }
    CComPort& port() { return m_port; }

protected:
    // The line settings the instrument runs with.
    virtual kuvserial::LineSettings RunLine() const = 0;
    // The stop writes (window thread, after the frame's threads have ended, before Close).
    virtual void StopWrites() = 0;

    // The port's owner and the frame's writer; at window creation.
    void AttachPort(kuvserial::PollingHooks hooks) {
        m_port.SetOwnerWindow(hwnd());
        hooks.write = [this](const QString& text) { return m_port.Write(text); };
        hooks.linkDown = [this](const QString& why) { m_port.LinkDown(why); };
        hooks.linkUp = [this] { m_port.LinkUp(); };
        m_frame.setHooks(std::move(hooks));
    }
    // While running, a command for the sender (a full queue keeps the newest
    // value of the same key in the place of the older one).
    void Queue(const QString& text, const QString& key) {
        if (m_bRunning) m_frame.queue().push(text, key);
    }
    // From the start-up thread: the reader starts on the window thread, as the
    // port wants it (a post from an earlier run is ignored).
    void StartReadingSoon() { PostMessage(hwnd(), WM_KUV_PSU_START_READING, m_runNumber, 0); }
    // A stop write: sent, given time to leave, then the pause before the next
    // step; a closed port refuses it and nothing is waited for.
    void WriteAndPause(const QString& text, int pauseMs = 100) {
        if (m_port.Write(text) < 0) return;
        m_port.WaitWritesDone(1000);
        waitHandlingSent([] { return false; }, pauseMs);
    }

    CComPort m_port;                  // before the frame: the frame's threads are joined first
    kuvserial::PollingFrame m_frame;
    std::int32_t m_nPortNumber = 1;

private:
    void StartRun() {
        if (m_bStarted) return;
        m_bStarted = true;
        ++m_runNumber;
        m_port.SetPortNumber(m_nPortNumber);
        m_port.SetReportAs(moduleName(), GetCaption());
        m_port.Open();   // a port that does not open is reported and leaves the component silent
        const kuvserial::LineSettings line = RunLine();
        std::int32_t rate = 0;
        std::int16_t code = 0;
        m_port.SetBaudRate(line.baudRate, &rate);
        m_port.SetParity(line.parity, &code);
        m_port.SetByteSize(line.byteSize, &code);
        m_port.SetStopBits(line.stopBits, &code);
        // The start-up sends every setting as it is now: what an earlier run left
        // unsent would only set older values again.
        m_frame.queue().clear();
        m_frame.pendingText().clear();
        m_frame.start();
    }
    void StopRun() {
        if (!m_bStarted) return;
        m_bStarted = false;
        m_frame.stop();
        StopWrites();
        m_port.Close();
    }
    void OnComData(WPARAM n) {
        const int count = n > WPARAM(kComBufferSize) ? kComBufferSize : int(n);
        m_frame.feed(m_port.ReadBuffer(), count);
    }

    static constexpr UINT WM_KUV_PSU_START_READING = WM_APP + 0x340;
    bool m_bStarted = false;
    WPARAM m_runNumber = 0;   // read by the start-up thread only while the run it belongs to lasts
};

} // namespace kuv
