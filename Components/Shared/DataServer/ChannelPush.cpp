/*
 * Sends the channel list of the data server to one component as a fixed series of dispatch calls.
 * The list is first cleared, then filled channel by channel, then applied. A fillDevices call
 * follows a channel's fillChannels when its device differs from that of the previous channel.
 */
#include "ChannelPush.h"

#include <kuv/protocol.h>

namespace kuv {

namespace {

bool call(IDispatch* component, DISPID id, auto&&... args) {
    try {
        // The component's result is received in r and dropped; a failing HRESULT and an exception
        // both come back as false.
        Variant r;
        return SUCCEEDED(callMethod(component, id, &r, std::forward<decltype(args)>(args)...));
    } catch (...) {
        return false;
    }
}

} // namespace

bool PushChannelList(IDispatch* component, CDFlux& flux, const std::function<void(const FluxDevice&)>& onFillDevicesFailed) {
    if (!component) return false;
    if (!call(component, DISPID_KUV_REMOVEALLCHANNELS)) return false;
    if (flux.isWindow()) {
        const std::int32_t n = flux.GetChannelCount();
        FluxDevice last;
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t id = 0;
            flux.GetChannelId(i, &id);
            const QString name = flux.GetChannelName(i);
            const float frequency = flux.GetChannelFrequency(i);
            const QString unit = flux.GetChannelUnit(i);
            const float level = flux.GetChannelReference(i);
            const std::int32_t kind = flux.GetChannelSourceKind(i);
            if (!call(component, DISPID_KUV_FILLCHANNELS, id, name, unit, frequency, level, kind)) return false;
            const FluxDevice device{flux.GetChannelDeviceType(i), flux.GetChannelDeviceNumber(i),
                                    std::int32_t(std::uint32_t(id) >> 16)};
            // Just the previous device is compared: devices A, A, B, A give three fillDevices
            // calls, for A, B and A.
            if (device == last) continue;
            if (!call(component, DISPID_KUV_FILLDEVICES, device.type, device.number, device.module) &&
                onFillDevicesFailed)
                onFillDevicesFailed(device);
            last = device;
        }
    }
    return call(component, DISPID_KUV_APPLYCHANNELS);
}

} // namespace kuv
