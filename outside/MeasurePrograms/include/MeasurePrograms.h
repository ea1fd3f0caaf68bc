#pragma once
// The measuring programs of the channel meters, as programs of the unit
// service: each measures data-server channels on the service clock and
// publishes its results; programs that make channels add them to the data
// server under the names their components look up. A source file of this
// library adds its programs with KUV_MEASURE_PROGRAM; the main program and the
// test host register them all with registerMeasurePrograms.
#include <Unit.h>

#include <vector>

namespace kuv::unit {

struct MeasureProgramEntry {
    Kind kind;
    const char* name;
    UnitService::Factory factory;
};

// Every program added by the files of this library.
KUV_API const std::vector<MeasureProgramEntry>& measurePrograms();
KUV_API void registerMeasurePrograms(UnitService& service);

namespace detail {
struct MeasureProgramAdder {
    KUV_API MeasureProgramAdder(Kind kind, const char* name, UnitService::Factory factory);
};
} // namespace detail

} // namespace kuv::unit

#define KUV_MEASURE_PROGRAM_CAT2(a, b) a##b
#define KUV_MEASURE_PROGRAM_CAT(a, b) KUV_MEASURE_PROGRAM_CAT2(a, b)
// KUV_MEASURE_PROGRAM(Kind::Unit, "name", Class): Class(const QString& name) is made per attachment.
#define KUV_MEASURE_PROGRAM(kind, name, Class)                                                            \
    static ::kuv::unit::detail::MeasureProgramAdder KUV_MEASURE_PROGRAM_CAT(kuvMeasureProgram_, __LINE__)( \
        kind, name, [](const QString& n) { return std::make_shared<Class>(n); })
