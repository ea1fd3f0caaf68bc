#pragma once
// The data server's channel list pushed into one component, as the host does
// it: removeAllChannels, fillChannels per channel (fillDevices before the
// first channel of each run of channels of one device), applyChannels.
#include "CDFlux.h"

#include <functional>

namespace kuv {

// A device as fillDevices names it: type, number and module (the channel
// identifier shifted right by 16).
struct FluxDevice {
    std::int32_t type = -1;
    std::int32_t number = -1;
    std::int32_t module = -1;
    bool operator==(const FluxDevice&) const = default;
};

// Pushes the list into component. Without a data-server window the component
// gets an empty list (removeAllChannels, applyChannels). A failing fillDevices
// is handed to onFillDevicesFailed and the push goes on; any other failing
// call of the component ends the push without applyChannels. True when
// applyChannels was called.
bool PushChannelList(IDispatch* component, CDFlux& flux,
                     const std::function<void(const FluxDevice&)>& onFillDevicesFailed = {});

} // namespace kuv
