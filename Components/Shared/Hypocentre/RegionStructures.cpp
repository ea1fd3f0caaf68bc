#include "RegionStructures.h"

#include <algorithm>
#include <cmath>

namespace kuv::algorithm::dsp::seismo {

void CRegionParameters::SetEventTimeWindow(float seconds) {
    // NaN takes the default; below 0 and above the unsigned range are clamped
    // before the conversion, which then rounds down.
    if (std::isnan(seconds)) {
        eventTimeWindow.SetValue(eventTimeWindow.m_default);
        return;
    }
    const double s = std::clamp(double(seconds), 0.0, 4294967295.0);
    eventTimeWindow.SetValue(std::uint32_t(std::floor(s)));
}

} // namespace kuv::algorithm::dsp::seismo
