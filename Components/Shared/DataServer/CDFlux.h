#pragma once
// CDFlux: the one class through which the host and the components talk to the
// data-server control ("Flux.FluxCtrl.1"). The wrapper creates the control as a
// child window of its owner and calls it by dispatch id, one method per id.
// Every call first checks the control's window: without one it does not call
// and answers -101 (-101.0, an empty text), writing nothing through its pointers.
// Calls may come from any thread; the owner serialises creation and destruction.
#include <FluxInterface.h>

#include <kuv/control.h>

#include <QRect>
#include <QString>

#include <memory>

namespace kuv {

class CDFlux {
public:
    CDFlux();
    ~CDFlux();
    CDFlux(const CDFlux&) = delete;
    CDFlux& operator=(const CDFlux&) = delete;

    static CDFlux* CreateObject() { return new CDFlux; }

    // Creates the control by its class as a child of parent; its events go to
    // sink under the control id. False when the class is not there or the window
    // could not be made.
    bool Create(const QString& windowName, DWORD style, const QRect& rect, HWND parent, int id,
                IEventSink* sink = nullptr);
    // Destroys the control (its window first).
    void DestroyControl();

    HWND hwnd() const { return m_control ? m_hwnd : 0; }
    bool isWindow() const { return m_control && IsWindow(m_hwnd); }
    HWND parentWindow() const { return m_parent; }
    Control* control() const { return m_control.get(); }
    // Why the last Create failed.
    const QString& createError() const { return m_createError; }

    // ---- the control's operations ----------------------------------------------------------
    std::int32_t Connect();                                            // 2
    std::int32_t GetState() { return Connect(); }                      // 2
    std::int32_t Disconnect();                                         // 3
    float GetChannelFrequency(std::int32_t channel);                   // 4
    std::int32_t GetBufferSize();                                      // 5
    std::int32_t GetChannelCount();                                    // 7
    QString GetChannelName(std::int32_t channel);                      // 9
    QString GetChannelUnit(std::int32_t channel);                      // 10
    float GetChannelMaxLevel(std::int32_t channel);                    // 11
    float GetChannelMinLevel(std::int32_t channel);                    // 12
    float GetChannelReference(std::int32_t channel);                   // 13
    float GetCurrentLevel(std::int32_t channel);                       // 14
    std::int32_t GetChannelDeviceType(std::int32_t channel);           // 24
    std::int32_t GetChannelDeviceNumber(std::int32_t channel);         // 25
    std::int32_t Poll(std::int32_t channel);                           // 27
    double GetChannelTime(std::int32_t channel);                       // 32
    // Count samples of decade (rate / 10^decade) ending at time into buffer; 0 = delivered.
    std::int32_t GetChannelData(std::int32_t channel, std::int32_t decade, double time, std::int32_t count,
                                float* buffer);                        // 33
    std::int32_t PutChannelData(std::int32_t slot, double time, std::int32_t count, const float* buffer);   // 36
    std::int32_t ReleaseOutputChannels();                              // 37
    std::int32_t ReserveOutputChannels(std::int32_t count);            // 39
    float GetChannelOffset(std::int32_t channel);                      // 40
    QString GetChannelInfoFile(std::int32_t channel);                  // 41
    // The texts go by reference; 0 when the channel exists.
    std::int32_t CreateOutputChannel(std::int32_t slot, QString* name, QString* unit, float frequency, float maxLevel,
                                     float minLevel, float reference); // 42
    std::int32_t SetDigitalDirection(std::int32_t device, std::int32_t mask);    // 44
    std::int32_t GetDigitalDirection(std::int32_t device);             // 45
    std::int32_t GetDigitalInput(std::int32_t device);                 // 46
    std::int32_t GetDigitalOutput(std::int32_t device);                // 47
    std::int32_t SetDigitalOutput(std::int32_t device, std::int32_t word);       // 48
    std::int32_t GetDacOutputCount();                                  // 51
    std::int32_t GetInstanceNumber();                                  // 55
    std::int32_t GetChannelId(std::int32_t channel, std::int32_t* id); // 63
    std::int32_t GetChannelIdentifier(std::int32_t channel, std::int32_t* id) { return GetChannelId(channel, id); }
    std::int32_t GetOutputChannelId(std::int32_t slot, std::int32_t* id);        // 64
    float GetChannelSensitivity(std::int32_t channel);                 // 70
    double GetStartTime();                                             // 78
    double GetServerTime();                                            // 82
    QString GetChannelGroupName(std::int32_t channel);                 // 83
    std::int32_t GetDigitalPinCount(std::int32_t device);              // 91
    std::int32_t GetChannelSourceKind(std::int32_t channel);           // 95
    std::int32_t GetBufferLength(std::int32_t decade);                 // 96
    std::int32_t SetIcpPower(std::int32_t device, std::int32_t channel, std::int32_t mode);   // 99
    // count: the capacity in floats on entry, the window's length on return.
    std::int32_t GetEventWindowInfo(std::int32_t channel, double* time, std::int32_t* count, std::int32_t* id);   // 107
    std::int32_t GetEventWindow(std::int32_t channel, std::int32_t id, double* time, std::int32_t* count,
                                float* buffer);                        // 109
    std::int32_t QueryChannel(std::int32_t channel, flux::FluxChannelKey* key);   // 115
    // size: the bytes at record (at least sizeof(FluxChannelRecord), 880).
    std::int32_t GetChannelRecord(std::int32_t channel, void* record, std::uint32_t size);   // 118
    std::int32_t GetChannelStatus(std::int32_t channel);               // 120

    // The position of the channel with this identifier, -1 when none (or no window).
    std::int32_t FindChannelByIdentifier(std::int32_t id);

    // Translated message texts (dictionary section "Rill.ocx"), 1 to 8.
    QString messageText(int number) const;
    QString m_sBuffer;             // the last translated text

private:
    template <class... A>
    std::int32_t callLong(DISPID id, A&&... args);
    template <class... A>
    float callFloat(DISPID id, A&&... args);
    template <class... A>
    double callDouble(DISPID id, A&&... args);
    QString callText(DISPID id, std::int32_t channel);

    ComPtr<Control> m_control;
    HWND m_hwnd = 0;
    HWND m_parent = 0;
    QString m_texts[8];
    QString m_createError;

    friend bool CreateFluxControl(CDFlux& wrapper, HWND parent, IEventSink* sink);
    friend void ReportFluxError(CDFlux& wrapper, std::int32_t result, HWND parent);
    friend void ReportFluxEvent(CDFlux& wrapper, const QString& text);
};

// Creates the wrapper's control by ProgID as a hidden child of parent (empty
// rectangle, control id 0) and connects it; a connect error is reported to the
// event log. False (after an event-log entry) when the control cannot be made.
bool CreateFluxControl(CDFlux& wrapper, HWND parent, IEventSink* sink = nullptr);
// Reports a connect result: -1, -4, -8 "not loaded", -2 "does not load",
// -3, -7 "memory"; other results are not reported.
void ReportFluxError(CDFlux& wrapper, std::int32_t result, HWND parent);
// One error record in the event log (source "KUV", id 0xC0020008): the module's
// file name, ": " and the text. Nothing when the wrapper has no parent window.
void ReportFluxEvent(CDFlux& wrapper, const QString& text);

// Disconnects a control from the server (when its window lives), destroys it and lets it go.
void releaseFlux(std::unique_ptr<CDFlux>& flux);

} // namespace kuv
