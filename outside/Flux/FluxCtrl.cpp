// The data-server client control "Flux.FluxCtrl.1".
#include <FluxCtrl.h>

#include <kuv/registry.h>

#include <cmath>

namespace kuv::flux {

namespace {

// Posted to the control's window when the server has events for it.
constexpr UINT WM_FLUX_EVENTS = WM_USER + 0x7F1;

// Gives COM-style hosts access to the one shared data server: the factory creates controls, each
// control attaches as a client, and its dispatch methods mostly convert arguments and pass them
// on. Channel properties are read from a copy fetched through info, and missing supplies the code
// when there is none. Events take the other way: onFluxEvent queues them under m_eventMutex and
// posts one message, and windowProc fires them to the host. The client is attached in the
// constructor and detached when the window or the control goes.
class FluxFactory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto c = makeObject<FluxCtrl>();
        c->setClassId(FluxCtrl::classId());
        *out = c;
        return S_OK;
    }
};

// A buffer passed as an address (VT_INT_PTR) or by reference to its first element.
template <class T>
T* bufferOf(const Variant& v, VARTYPE element) {
    // Unwraps one level only: a variant that refers to another by-reference variant gives null, so
    // the recursion ends after one step.
    if (v.vt() == (VT_BYREF | VT_VARIANT)) {
        const Variant* inner = v.ref<Variant>();
        return inner && !inner->isByRef() ? bufferOf<T>(*inner, element) : nullptr;
    }
    // A plain address says nothing about its element type, so the host must point at elements of
    // T. The by-reference form below is checked against element.
    if (v.vt() == VT_INT_PTR || v.vt() == VT_UINT_PTR) return v.pointer<T>();
    if (v.vt() == (VT_BYREF | element)) return v.ref<T>();
    // Other types, such as an array or a number, end as a null pointer, which the callers pass on
    // to the server.
    return nullptr;
}

FluxServer& server() { return FluxServer::instance(); }

// Registered when the library is loaded.
const bool g_registered = [] {
    // Runs while globals are still being initialised. classId parses its text inside a function,
    // on first use, so it does not depend on the order of other globals.
    registerFluxControl();
    return true;
}();

} // namespace

void registerFluxControl() {
    CoRegisterClassObject(FluxCtrl::classId(), makeObject<FluxFactory>().get(), QString::fromUtf16(FLUX_PROGID));
    (void)g_registered;
}

const CLSID& FluxCtrl::classId() {
    // Parsed on the first call and kept, so the returned reference stays valid.
    static const CLSID id = Guid::parse(QString::fromUtf16(FLUX_CLSID));
    return id;
}

const DispatchTable& FluxCtrl::staticDispatchTable() {
    using C = FluxCtrl;
    // The event types must match the casts in windowProc: a 32-bit integer for the first three
    // events and a float for the time event. The ids are what hosts call by, so an entry may move
    // within the list but must keep its id.
    static const DispatchTable t(nullptr, QStringLiteral("_DFlux"), {
        method<&C::Connect>(FLUX_CONNECT, "Connect"),
        method<&C::Disconnect>(FLUX_DISCONNECT, "Disconnect"),
        method<&C::GetChannelFrequency>(FLUX_GET_CHANNEL_FREQUENCY, "GetChannelFrequency").params({"channel"}),
        method<&C::GetBufferSize>(FLUX_GET_BUFFER_SIZE, "GetBufferSize"),
        method<&C::GetChannelCount>(FLUX_GET_CHANNEL_COUNT, "GetChannelCount"),
        method<&C::GetChannelName>(FLUX_GET_CHANNEL_NAME, "GetChannelName").params({"channel"}),
        method<&C::GetChannelUnit>(FLUX_GET_CHANNEL_UNIT, "GetChannelUnit").params({"channel"}),
        method<&C::GetChannelMaxLevel>(FLUX_GET_CHANNEL_MAX_LEVEL, "GetChannelMaxLevel").params({"channel"}),
        method<&C::GetChannelMinLevel>(FLUX_GET_CHANNEL_MIN_LEVEL, "GetChannelMinLevel").params({"channel"}),
        method<&C::GetChannelReference>(FLUX_GET_CHANNEL_REFERENCE, "GetChannelReference").params({"channel"}),
        method<&C::GetCurrentLevel>(FLUX_GET_CURRENT_LEVEL, "GetCurrentLevel").params({"channel"}),
        method<&C::GetChannelDeviceType>(FLUX_GET_CHANNEL_DEVICE_TYPE, "GetChannelDeviceType").params({"channel"}),
        method<&C::GetChannelDeviceNumber>(FLUX_GET_CHANNEL_DEVICE_NUMBER, "GetChannelDeviceNumber").params({"channel"}),
        method<&C::Poll>(FLUX_POLL, "Poll").params({"channel"}),
        method<&C::GetChannelTime>(FLUX_GET_CHANNEL_TIME, "GetChannelTime").params({"channel"}),
        method<&C::GetChannelData>(FLUX_GET_CHANNEL_DATA, "GetChannelData")
            .params({"channel", "decade", "time", "count", "buffer"}),
        method<&C::PutChannelData>(FLUX_PUT_CHANNEL_DATA, "PutChannelData").params({"slot", "time", "count", "buffer"}),
        method<&C::ReleaseOutputChannels>(FLUX_RELEASE_OUTPUT_CHANNELS, "ReleaseOutputChannels"),
        method<&C::ReserveOutputChannels>(FLUX_RESERVE_OUTPUT_CHANNELS, "ReserveOutputChannels").params({"count"}),
        method<&C::GetChannelOffset>(FLUX_GET_CHANNEL_OFFSET, "GetChannelOffset").params({"channel"}),
        method<&C::GetChannelInfoFile>(FLUX_GET_CHANNEL_INFO_FILE, "GetChannelInfoFile").params({"channel"}),
        method<&C::CreateOutputChannel>(FLUX_CREATE_OUTPUT_CHANNEL, "CreateOutputChannel")
            .params({"slot", "name", "unit", "frequency", "maxLevel", "minLevel", "reference"}),
        method<&C::SetDigitalDirection>(FLUX_SET_DIGITAL_DIRECTION, "SetDigitalDirection").params({"device", "mask"}),
        method<&C::GetDigitalDirection>(FLUX_GET_DIGITAL_DIRECTION, "GetDigitalDirection").params({"device"}),
        method<&C::GetDigitalInput>(FLUX_GET_DIGITAL_INPUT, "GetDigitalInput").params({"device"}),
        method<&C::GetDigitalOutput>(FLUX_GET_DIGITAL_OUTPUT, "GetDigitalOutput").params({"device"}),
        method<&C::SetDigitalOutput>(FLUX_SET_DIGITAL_OUTPUT, "SetDigitalOutput").params({"device", "word"}),
        method<&C::GetDacOutputCount>(FLUX_GET_DAC_OUTPUT_COUNT, "GetDacOutputCount"),
        method<&C::GetInstanceNumber>(FLUX_GET_INSTANCE_NUMBER, "GetInstanceNumber"),
        method<&C::GetChannelId>(FLUX_GET_CHANNEL_ID, "GetChannelId").params({"channel", "id"}),
        method<&C::GetOutputChannelId>(FLUX_GET_OUTPUT_CHANNEL_ID, "GetOutputChannelId").params({"slot", "id"}),
        method<&C::GetChannelSensitivity>(FLUX_GET_CHANNEL_SENSITIVITY, "GetChannelSensitivity").params({"channel"}),
        method<&C::GetStartTime>(FLUX_GET_START_TIME, "GetStartTime"),
        method<&C::GetServerTime>(FLUX_GET_SERVER_TIME, "GetServerTime"),
        method<&C::GetChannelGroupName>(FLUX_GET_CHANNEL_GROUP_NAME, "GetChannelGroupName").params({"channel"}),
        method<&C::GetDigitalPinCount>(FLUX_GET_DIGITAL_PIN_COUNT, "GetDigitalPinCount").params({"device"}),
        method<&C::GetChannelSourceKind>(FLUX_GET_CHANNEL_SOURCE_KIND, "GetChannelSourceKind").params({"channel"}),
        method<&C::GetBufferLength>(FLUX_GET_BUFFER_LENGTH, "GetBufferLength").params({"decade"}),
        method<&C::SetIcpPower>(FLUX_SET_ICP_POWER, "SetIcpPower").params({"device", "channel", "mode"}),
        method<&C::GetEventWindowInfo>(FLUX_GET_EVENT_WINDOW_INFO, "GetEventWindowInfo")
            .params({"channel", "time", "count", "id"}),
        method<&C::GetEventWindow>(FLUX_GET_EVENT_WINDOW, "GetEventWindow")
            .params({"channel", "id", "time", "count", "buffer"}),
        method<&C::QueryChannel>(FLUX_QUERY_CHANNEL, "QueryChannel").params({"channel", "key"}),
        method<&C::GetChannelRecord>(FLUX_GET_CHANNEL_RECORD, "GetChannelRecord").params({"channel", "record", "size"}),
        method<&C::GetChannelStatus>(FLUX_GET_CHANNEL_STATUS, "GetChannelStatus").params({"channel"}),
    }, {
        event(FLUX_EVENT_CHANNELS, "ChannelsChanged", {VT_I4}),
        event(FLUX_EVENT_STATE, "StateChanged", {VT_I4}),
        event(FLUX_EVENT_RESTART, "Restarted", {VT_I4}),
        event(FLUX_EVENT_TIME, "TimeSet", {VT_R4}),
    });
    return t;
}

// Attaching here rather than on window creation means that the methods which use *m_client work
// for a control without a window; only events need one.
FluxCtrl::FluxCtrl() { m_client = server().attach(this); }

// Covers a control that never received WM_DESTROY, for instance because it had no window.
FluxCtrl::~FluxCtrl() { closeClient(); }

HRESULT FluxCtrl::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    // The server is thread-safe: calls run on the caller's thread.
    return Dispatchable::Invoke(id, flags, params, result, excep);
}

LRESULT FluxCtrl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        std::lock_guard lock(m_eventMutex);
        // From here on events are accepted; those that came before the window existed were dropped
        // by onFluxEvent.
        m_eventWindow = hwnd();
        return 0;
    }
    case WM_DESTROY:
        {
            std::lock_guard lock(m_eventMutex);
            // With the window handle cleared, later events are dropped instead of being posted to
            // a dead window, and those still queued are discarded. The block ends before
            // closeClient, so the server is not called with m_eventMutex held.
            m_eventWindow = 0;
            m_pending.clear();
        }
        // The client goes with its window (and its output channels with it).
        closeClient();
        return 0;
    case WM_FLUX_EVENTS: {
        std::vector<std::pair<DISPID, double>> events;
        {
            std::lock_guard lock(m_eventMutex);
            // Taking the whole queue at once lets the handlers run without the lock. An event that
            // arrives meanwhile finds an empty queue and posts a new message, so it is not lost.
            events.swap(m_pending);
        }
        for (const auto& [event, arg] : events) {
            // The queue holds each argument as a double; here it gets back the type declared in
            // the dispatch table.
            if (event == FLUX_EVENT_TIME) fireEvent(event, float(arg));
            else fireEvent(event, std::int32_t(arg));
        }
        return 0;
    }
    default:
        return Control::windowProc(msg, wParam, lParam);
    }
}

// Only queues, so the host's handlers run later from the window's message loop and not inside the
// server's call.
void FluxCtrl::onFluxEvent(DISPID event, double argument) {
    std::lock_guard lock(m_eventMutex);
    if (!m_eventWindow) return;
    m_pending.emplace_back(event, argument);
    // One message serves the whole batch: if three events arrive before it is handled, the first
    // posts and all three are fired in order. This relies on windowProc emptying the queue
    // completely.
    if (m_pending.size() == 1) PostMessage(m_eventWindow, WM_FLUX_EVENTS);
}

void FluxCtrl::closeClient() {
    // Called from both WM_DESTROY and the destructor.
    if (m_client) server().detach(m_client);
}

// Empty both when the server is gone and when it has no such channel; callers that return a number
// use missing to tell the two apart.
std::optional<FluxChannelInfo> FluxCtrl::info(std::int32_t channel) const {
    if (server().gone()) return std::nullopt;
    return server().channel(channel);
}

// Results for a channel that is not there: -1 when the server is gone, -2 else.
namespace {
// Asks the server again instead of remembering what info saw, so the code tells the state at this
// moment.
std::int32_t missing() { return server().gone() ? FLUX_GONE : FLUX_BAD_CHANNEL; }
} // namespace

// Acts for this control's client alone, like the output channel methods, which also pass
// *m_client.
std::int32_t FluxCtrl::Connect() { return server().connect(*m_client); }
std::int32_t FluxCtrl::Disconnect() { return server().disconnect(*m_client); }

float FluxCtrl::GetChannelFrequency(std::int32_t channel) {
    auto i = info(channel);
    // The configuration holds a double, so the result is rounded to float. An error code comes
    // back as -1.0 or -2.0 in the same result.
    return i ? float(i->config.frequency) : float(missing());
}

// Passes on the server's answer without the test for a gone server that GetChannelCount makes.
std::int32_t FluxCtrl::GetBufferSize() { return server().bufferLength(); }

std::int32_t FluxCtrl::GetChannelCount() { return server().gone() ? FLUX_GONE : server().channelCount(); }

QString FluxCtrl::GetChannelName(std::int32_t channel) {
    auto i = info(channel);
    // Text has no place for an error code, so a gone server and a bad channel both give an empty
    // string. The unit, info file and group name follow the same rule.
    return i ? i->config.name : QString();
}

QString FluxCtrl::GetChannelUnit(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.unit : QString();
}

float FluxCtrl::GetChannelMaxLevel(std::int32_t channel) {
    auto i = info(channel);
    // The configured level, unlike GetCurrentLevel, which asks the server for a live one.
    return i ? i->config.maxLevel : float(missing());
}

float FluxCtrl::GetChannelMinLevel(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.minLevel : float(missing());
}

float FluxCtrl::GetChannelReference(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.reference : float(missing());
}

// Goes past info and missing: the result for a bad channel is the server's own, as with Poll and
// GetChannelTime.
float FluxCtrl::GetCurrentLevel(std::int32_t channel) { return server().currentLevel(channel); }

std::int32_t FluxCtrl::GetChannelDeviceType(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.deviceType : missing();
}

std::int32_t FluxCtrl::GetChannelDeviceNumber(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.deviceNumber : missing();
}

std::int32_t FluxCtrl::Poll(std::int32_t channel) { return server().poll(channel); }

double FluxCtrl::GetChannelTime(std::int32_t channel) { return server().channelTime(channel); }

std::int32_t FluxCtrl::GetChannelData(std::int32_t channel, std::int32_t decade, double time, std::int32_t count,
                                      const Variant& buffer) {
    // The host's buffer is handed over directly, without a copy in between. The address carries no
    // length, so count is all the server learns about its size, and the host must provide that
    // many floats.
    return server().readData(channel, decade, time, count, bufferOf<float>(buffer, VT_R4));
}

std::int32_t FluxCtrl::PutChannelData(std::int32_t slot, double time, std::int32_t count, const Variant& buffer) {
    // The slot is looked up for this client, so the same slot number in another control means a
    // different output.
    return server().putData(*m_client, slot, time, count, bufferOf<float>(buffer, VT_R4));
}

std::int32_t FluxCtrl::ReleaseOutputChannels() { return server().releaseOutputs(*m_client); }

// The outputs are tied to the client and go with it when closeClient runs, even if
// ReleaseOutputChannels was not called.
std::int32_t FluxCtrl::ReserveOutputChannels(std::int32_t count) { return server().reserveOutputs(*m_client, count); }

float FluxCtrl::GetChannelOffset(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.offset : float(missing());
}

QString FluxCtrl::GetChannelInfoFile(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.infoFile : QString();
}

std::int32_t FluxCtrl::CreateOutputChannel(std::int32_t slot, QString* name, QString* unit, float frequency,
                                           float maxLevel, float minLevel, float reference) {
    // Null strings are allowed and become empty ones. The pointers are only read, so the host's
    // strings stay as they were.
    const QString n = name ? *name : QString();
    const QString u = unit ? *unit : QString();
    return server().createOutput(*m_client, slot, n, u, frequency, maxLevel, minLevel, reference);
}

std::int32_t FluxCtrl::SetDigitalDirection(std::int32_t device, std::int32_t mask) {
    // The digital calls name a device, not a client, so controls share these settings and a change
    // made by one is visible to the others.
    return server().setDigitalDirection(device, mask);
}
std::int32_t FluxCtrl::GetDigitalDirection(std::int32_t device) { return server().getDigitalDirection(device); }
std::int32_t FluxCtrl::GetDigitalInput(std::int32_t device) { return server().getDigitalInput(device); }
std::int32_t FluxCtrl::GetDigitalOutput(std::int32_t device) { return server().getDigitalOutput(device); }
std::int32_t FluxCtrl::SetDigitalOutput(std::int32_t device, std::int32_t word) {
    return server().setDigitalOutput(device, word);
}

std::int32_t FluxCtrl::GetDacOutputCount() { return server().dacOutputCount(); }
std::int32_t FluxCtrl::GetInstanceNumber() { return server().instanceNumber(); }

std::int32_t FluxCtrl::GetChannelId(std::int32_t channel, std::int32_t* id) {
    auto i = info(channel);
    if (!i) return missing();
    // A null id is accepted and turns the call into a test for the channel. For a missing channel
    // the host's variable is left untouched.
    if (id) *id = i->config.id;
    return FLUX_OK;
}

std::int32_t FluxCtrl::GetOutputChannelId(std::int32_t slot, std::int32_t* id) {
    // The server fills id itself here, as output slots belong to the client and are not found
    // through info.
    return server().outputId(*m_client, slot, id);
}

float FluxCtrl::GetChannelSensitivity(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.sensitivity : float(missing());
}

// The server is tested first, so a host sees -1.0 rather than an old time once the server is gone.
double FluxCtrl::GetStartTime() { return server().gone() ? double(FLUX_GONE) : server().startTime(); }
double FluxCtrl::GetServerTime() { return server().gone() ? double(FLUX_GONE) : server().serverTime(); }

QString FluxCtrl::GetChannelGroupName(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.group : QString();
}

std::int32_t FluxCtrl::GetDigitalPinCount(std::int32_t device) { return server().digitalPinCount(device); }

std::int32_t FluxCtrl::GetChannelSourceKind(std::int32_t channel) {
    auto i = info(channel);
    return i ? i->config.sourceKind : missing();
}

// The length for one decade, where GetBufferSize asks for it without naming one.
std::int32_t FluxCtrl::GetBufferLength(std::int32_t decade) { return server().bufferLength(decade); }

std::int32_t FluxCtrl::SetIcpPower(std::int32_t device, std::int32_t channel, std::int32_t mode) {
    return server().setIcpPower(device, channel, mode);
}

std::int32_t FluxCtrl::GetEventWindowInfo(std::int32_t channel, double* time, std::int32_t* count, std::int32_t* id) {
    // Time, count and id go out through the pointers. The id is what GetEventWindow takes, so a
    // host asks here first and then fetches the window's data.
    return server().eventWindowInfo(channel, time, count, id);
}

std::int32_t FluxCtrl::GetEventWindow(std::int32_t channel, std::int32_t id, double* time, std::int32_t* count,
                                      const Variant& buffer) {
    // Here id comes in by value and names the window, while time and count are passed as pointers.
    // The buffer follows the same rules as in GetChannelData.
    return server().eventWindow(channel, id, time, count, bufferOf<float>(buffer, VT_R4));
}

std::int32_t FluxCtrl::QueryChannel(std::int32_t channel, Address key) {
    // The host passes a bare address, which is read as a FluxChannelKey; its layout must therefore
    // match on both sides.
    return server().channelKey(channel, key.as<FluxChannelKey>());
}

std::int32_t FluxCtrl::GetChannelRecord(std::int32_t channel, Address record, std::uint32_t size) {
    // The record goes over untyped, and size is what tells the server how large the host's
    // structure is.
    return server().channelRecord(channel, record.as<void>(), size);
}

std::int32_t FluxCtrl::GetChannelStatus(std::int32_t channel) {
    auto i = info(channel);
    // A configured status word may use all 32 bits, since the file may give it as an unsigned
    // number, so it can come back negative.
    return i ? i->config.status : missing();
}

} // namespace kuv::flux
