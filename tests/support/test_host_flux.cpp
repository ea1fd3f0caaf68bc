// The test host's data server: its own data-server control, the host events
// that go through it (118, 120-123) and the channel-list push.
#include "test_host.h"

#include <ChannelPush.h>
#include <FluxCtrl.h>

namespace kuv::test {

// The control class is registered before Create needs it. Connect runs only when Create succeeds;
// m_flux is set either way, so later code tests isWindow() rather than the pointer.
void TestHost::startDataServer() {
    flux::registerFluxControl();
    m_fluxParent = std::make_unique<Window>();
    m_fluxParent->create(0, QRect(), 0, 0, QStringLiteral("data server host"), true);
    m_flux = std::make_unique<CDFlux>();
    if (m_flux->Create(QString(), WS_CHILD, QRect(), m_fluxParent->hwnd(), kFluxControlId, this)) m_flux->Connect();
}

void TestHost::pushServerChannels(const Component& c) {
    if (!c.control || !IsWindow(c.wnd)) return;
    PushChannelList(c.dispatch(), *m_flux);
}

void TestHost::pushServerChannelsToSubscribers() {
    // Iterates over a copy, so a component that subscribes while its push runs cannot invalidate
    // the loop. Windows that find() no longer knows are skipped.
    const std::vector<HWND> subscribers = channelSubscribers;
    for (HWND w : subscribers)
        if (Component* c = find(w)) pushServerChannels(*c);
}

namespace {
// Takes the buffer address from an integer-sized pointer or a by-reference float; other variant
// types give null.
float* floatBuffer(const Variant& v) {
    if (v.vt() == VT_INT_PTR || v.vt() == VT_UINT_PTR) return v.pointer<float>();
    if (v.vt() == (VT_BYREF | VT_R4)) return v.ref<float>();
    return nullptr;
}
} // namespace

void TestHost::answerServerEvent(DISPID id, DispParams& p) {
    // An index past p.count yields a shared empty Variant instead of reading beyond the argument
    // array.
    auto arg = [&](unsigned i) -> const Variant& {
        static const Variant none;
        return i < p.count ? p.args[i] : none;
    };
    switch (id) {
    case EVENT_KUV_REQUEST_CHANNELS:
        if (Component* c = find(HWND(arg(0).toInt()))) pushServerChannels(*c);
        break;
    case EVENT_KUV_GET_MAX_QUAN_DAC:
        // Without a server window the caller's variable keeps its value.
        if (m_flux->isWindow()) arg(0).assignThroughRef(Variant(m_flux->GetDacOutputCount()));
        break;
    case EVENT_KUV_SERVER_CURRENT_TIME:
        arg(1).assignThroughRef(Variant(float(m_flux->GetChannelTime(arg(0).toInt()))));
        break;
    case EVENT_KUV_SERVER_GET_DATA: {
        const std::int32_t channel = arg(0).toInt();
        const double time = arg(2).toDouble();
        // Copies data only once the channel has reached the requested time: at channel time 4.5, a
        // request for 5.0 leaves the buffer untouched.
        if (m_flux->GetChannelTime(channel) >= time)
            m_flux->GetChannelData(channel, arg(1).toInt(), time, arg(3).toInt(), floatBuffer(arg(4)));
        break;
    }
    case EVENT_KUV_SERVER_NUM_FILE_USED:
        if (m_flux->isWindow()) m_flux->Poll(arg(0).toInt());
        break;
    default:
        break;
    }
}

} // namespace kuv::test
