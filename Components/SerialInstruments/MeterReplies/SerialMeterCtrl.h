#pragma once
// The control base of the serial meters: one port and one polling frame, the
// run start (port open with the instrument's line, a new run number, the
// frame started) and stop (the frame's threads joined, the instrument's
// shutdown), the port's chunks handed to the frame on the window thread, and
// readings sent out as they come. A window closed while running stops the same way.
#include <ComPort.h>
#include <KuvBasicOle.h>
#include <MeterReplies.h>
#include <PollingFrame.h>

#include <kuv/window.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kuv {

class CSerialMeterCtrl : public CKuvBasicOle {
public:
    explicit CSerialMeterCtrl(const kuvserial::PollingConfig& config) : m_frame(config) {}

    void OnClose() override {
        const bool running = m_frame.running();
        m_frame.stop();
        if (running) Shutdown();
        m_port.Close();
        CKuvBasicOle::OnClose();
    }
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
        if (w && !m_frame.running()) {
            StartExchange();
        } else if (!w && m_frame.running()) {
            m_frame.stop();
            Shutdown();
        }
        return r;
    }
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_METER_START_READING) {
            if (m_frame.running() && int(w) == m_run.load()) m_port.StartReading();
            return 0;
        }
        if (msg == WM_KUV_COM_DATA) {
            const int n = std::clamp(int(w), 0, kComBufferSize);
            if (n > 0 && m_port.ReadBuffer()) {
                std::memcpy(m_receive, m_port.ReadBuffer(), std::size_t(n));
                m_frame.feed(m_receive, n);
            }
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }

    std::int32_t GetPortNumber() const { return m_portNumber; }

    // Tests: the frame.
    kuvserial::PollingFrame& frame() { return m_frame; }

protected:
    // Stop bits of the line (the rest is 8 data bits, no parity, m_baudRate).
    virtual std::int16_t RunStopBits() const { return 0; }
    // What the instrument is left in at stop; the port closes last.
    virtual void Shutdown() = 0;

    // The port's owner and the frame's writer; at window creation.
    void AttachPort(kuvserial::PollingHooks hooks) {
        m_port.SetOwnerWindow(hwnd());
        hooks.write = [this](const QString& text) { return m_port.Write(text); };
        hooks.linkDown = [this](const QString& why) { m_port.LinkDown(why); };
        hooks.linkUp = [this] { m_port.LinkUp(); };
        m_frame.setHooks(std::move(hooks));
    }
    // Port open on m_portNumber with the instrument's line, then the frame of a new run.
    void StartExchange() {
        m_port.SetPortNumber(m_portNumber);
        m_port.SetReportAs(moduleName(), GetCaption());
        m_port.Open();   // a missing port is reported and leaves the instrument silent
        std::int32_t rate = m_baudRate;
        m_port.SetBaudRate(m_baudRate, &rate);
        m_baudRate = rate;
        std::int16_t code = 0;
        m_port.SetParity(0, &code);
        m_port.SetByteSize(8, &code);
        m_port.SetStopBits(RunStopBits(), &code);
        ++m_run;
        m_frame.start();
    }
    // From the start-up thread: the reader starts on the window thread (a post of an older run is ignored).
    void StartReadingSoon() { PostMessage(hwnd(), WM_KUV_METER_START_READING, WPARAM(m_run.load()), 0); }
    // Window thread: a reading goes out on the contact; one that does not read as a number sends nothing.
    void SendReading(const QByteArray& reply, std::int32_t contact) {
        if (const auto v = kuvserial::readMeterReply(reply)) {
            m_measured = *v;
            SendRefreshData(contact, m_sHelpString, floatBits(m_measured), VT_KUV_FLOAT);
        } else {
            m_frame.refuseReply();
        }
    }

    CComPort m_port;                  // before the frame: the frame's threads are joined first
    kuvserial::PollingFrame m_frame;
    std::int32_t m_portNumber = 1;
    std::int32_t m_baudRate = 9600;
    float m_measured = 0;
    unsigned char m_receive[kComBufferSize] = {};
    std::atomic<int> m_run{0};   // counts frame starts

private:
    static constexpr UINT WM_KUV_METER_START_READING = WM_USER + 302;
};

} // namespace kuv
