#pragma once
// How simulated sensors change their own parameter set when a client writes it,
// as the devices do: what a write hook of SensorNetSim applies before the set is
// kept and answered.
#include "SimWire.h"

#include <kuv/types.h>

#include <functional>

namespace kuv::sensornet::sim {

// Thermocouple thermometers (S14, S24): the channel runs at the rate of the
// thermocouple entry, so the ChannelEntry's rate (data offset 4) follows the
// rate written at data offset 4 of the ThermocoupleEntry.
KUV_API void applyThermocoupleModel(ParamSet& set);

// A write hook that applies the models above to every set that has their entries.
KUV_API std::function<void(std::int32_t deviceIndex, ParamSet& set)> nodeModelsWriteHook();

} // namespace kuv::sensornet::sim
