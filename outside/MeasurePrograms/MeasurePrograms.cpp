/*
 * Keeps one process-wide table of measuring programs, which MeasureProgramAdder constructors fill
 * and registerMeasurePrograms hands to a service.
 */
#include <MeasurePrograms.h>

namespace kuv::unit {

namespace {
std::vector<MeasureProgramEntry>& table() {
    // Built on first use, so adders running during static initialisation find it ready.
    static std::vector<MeasureProgramEntry> entries;
    return entries;
}
} // namespace

detail::MeasureProgramAdder::MeasureProgramAdder(Kind kind, const char* name, UnitService::Factory factory) {
    table().push_back(MeasureProgramEntry{kind, name, std::move(factory)});
}

const std::vector<MeasureProgramEntry>& measurePrograms() { return table(); }

void registerMeasurePrograms(UnitService& service) {
    for (const MeasureProgramEntry& e : table()) service.registerProgram(e.kind, QString::fromUtf8(e.name), e.factory);
}

} // namespace kuv::unit
