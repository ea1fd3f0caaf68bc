#include "NodeModels.h"

namespace kuv::sensornet::sim {

void applyThermocoupleModel(ParamSet& set) {
    const ParamEntry* tc = set.findEntry(wire::kTypeThermocouple);
    if (!tc) return;
    const auto rate = tc->f32(4);
    if (!rate) return;
    // The channel's data in both lists: the ParamArea copy and its matched twin.
    for (auto* list : {&set.params, &set.values})
        for (ParamEntry& e : *list)
            if (e.type() == wire::kTypeChannel) e.setF32(4, *rate);
}

std::function<void(std::int32_t, ParamSet&)> nodeModelsWriteHook() {
    return [](std::int32_t, ParamSet& set) { applyThermocoupleModel(set); };
}

} // namespace kuv::sensornet::sim
