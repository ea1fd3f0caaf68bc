#include "NodeModels.h"

namespace kuv::sensornet::sim {

void applyThermocoupleModel(SensorParamSet& set) {
    const SensorParamEntry* tc = set.findEntry(kThermocoupleEntry);
    if (!tc) return;
    const auto rate = tc->f32(4);
    if (!rate) return;
    // The channel's data in both lists: the ParamArea copy and its matched twin.
    for (auto* list : {&set.params, &set.values})
        for (SensorParamEntry& e : *list)
            if (e.type() == kChannelEntry) e.setF32(4, *rate);
}

std::function<void(std::int32_t, SensorParamSet&)> nodeModelsWriteHook() {
    return [](std::int32_t, SensorParamSet& set) { applyThermocoupleModel(set); };
}

} // namespace kuv::sensornet::sim
