#pragma once
// The data-server client control "Flux.FluxCtrl.1": one client of the
// process's FluxServer. Its calls run on the calling thread (the server is
// thread-safe), so worker threads reach it without going through its window.
// Server events are posted to its window and fired from there to the container.
#include <Flux.h>

#include <kuv/control.h>

#include <mutex>
#include <vector>

namespace kuv::flux {

class KUV_API FluxCtrl : public Control, private FluxEventSink {
    KUV_DECLARE_DISPATCH()
public:
    FluxCtrl();
    ~FluxCtrl() override;

    static const CLSID& classId();

    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep = nullptr) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::int32_t Connect();
    std::int32_t Disconnect();
    float GetChannelFrequency(std::int32_t channel);
    std::int32_t GetBufferSize();
    std::int32_t GetChannelCount();
    QString GetChannelName(std::int32_t channel);
    QString GetChannelUnit(std::int32_t channel);
    float GetChannelMaxLevel(std::int32_t channel);
    float GetChannelMinLevel(std::int32_t channel);
    float GetChannelReference(std::int32_t channel);
    float GetCurrentLevel(std::int32_t channel);
    std::int32_t GetChannelDeviceType(std::int32_t channel);
    std::int32_t GetChannelDeviceNumber(std::int32_t channel);
    std::int32_t Poll(std::int32_t channel);
    double GetChannelTime(std::int32_t channel);
    // The buffer is an address (VT_INT_PTR) or a float by reference.
    std::int32_t GetChannelData(std::int32_t channel, std::int32_t decade, double time, std::int32_t count,
                                const Variant& buffer);
    std::int32_t PutChannelData(std::int32_t slot, double time, std::int32_t count, const Variant& buffer);
    std::int32_t ReleaseOutputChannels();
    std::int32_t ReserveOutputChannels(std::int32_t count);
    float GetChannelOffset(std::int32_t channel);
    QString GetChannelInfoFile(std::int32_t channel);
    std::int32_t CreateOutputChannel(std::int32_t slot, QString* name, QString* unit, float frequency, float maxLevel,
                                     float minLevel, float reference);
    std::int32_t SetDigitalDirection(std::int32_t device, std::int32_t mask);
    std::int32_t GetDigitalDirection(std::int32_t device);
    std::int32_t GetDigitalInput(std::int32_t device);
    std::int32_t GetDigitalOutput(std::int32_t device);
    std::int32_t SetDigitalOutput(std::int32_t device, std::int32_t word);
    std::int32_t GetDacOutputCount();
    std::int32_t GetInstanceNumber();
    std::int32_t GetChannelId(std::int32_t channel, std::int32_t* id);
    std::int32_t GetOutputChannelId(std::int32_t slot, std::int32_t* id);
    float GetChannelSensitivity(std::int32_t channel);
    double GetStartTime();
    double GetServerTime();
    QString GetChannelGroupName(std::int32_t channel);
    std::int32_t GetDigitalPinCount(std::int32_t device);
    std::int32_t GetChannelSourceKind(std::int32_t channel);
    std::int32_t GetBufferLength(std::int32_t decade);
    std::int32_t SetIcpPower(std::int32_t device, std::int32_t channel, std::int32_t mode);
    std::int32_t GetEventWindowInfo(std::int32_t channel, double* time, std::int32_t* count, std::int32_t* id);
    std::int32_t GetEventWindow(std::int32_t channel, std::int32_t id, double* time, std::int32_t* count,
                                const Variant& buffer);
    // key: the address of a FluxChannelKey (16 bytes).
    std::int32_t QueryChannel(std::int32_t channel, Address key);
    // record: the address of size bytes (at least a FluxChannelRecord).
    std::int32_t GetChannelRecord(std::int32_t channel, Address record, std::uint32_t size);
    std::int32_t GetChannelStatus(std::int32_t channel);

private:
    void onFluxEvent(DISPID event, double argument) override;
    std::optional<FluxChannelInfo> info(std::int32_t channel) const;
    void closeClient();

    std::shared_ptr<FluxServer::Client> m_client;
    std::mutex m_eventMutex;
    std::vector<std::pair<DISPID, double>> m_pending;
    HWND m_eventWindow = 0;        // where server events are posted (guarded by m_eventMutex)
};

// Makes "Flux.FluxCtrl.1" creatable in this process (CoCreateInstance and
// CreateControl by ProgID or CLSID). Also done when the library is loaded;
// calling it from a program also keeps the library linked.
KUV_API void registerFluxControl();

} // namespace kuv::flux
