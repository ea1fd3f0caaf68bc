// The script engine against the same work written in C++: a loop of 10 million
// additions, and a loop of 1 million property reads of a component-like object
// through dispatch (the C++ side late-bound as well: the id looked up once,
// every read through Invoke). Prints milliseconds for ours and the C++ peer and
// the ratio ours/peer.
#include "bench_timing.h"

#include "../Components/Shared/Script/ScriptControl.h"

#include <kuv/dispatch_table.h>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kuv;

namespace {

class Probe : public kuv::Dispatchable {
    KUV_DECLARE_DISPATCH()
public:
    std::int32_t m_value = 3;
};

const kuv::DispatchTable& Probe::staticDispatchTable() {
    static const kuv::DispatchTable t(nullptr, QStringLiteral("_DProbe"), {
        kuv::property<&Probe::m_value>(1, "Value"),
    });
    return t;
}

double runScript(kuv::script::CScriptControl& sc, const char* name) {
    bool ok = true;
    const double ms = kuv::bench::bestMs(
        [&] {
            kuv::Variant r;
            ok = sc.Run(QString::fromLatin1(name), kuv::SafeArray(kuv::VT_VARIANT, 0), &r) == S_OK;
            benchmark::DoNotOptimize(r);
            return ok;
        },
        3);
    if (!ok) std::printf("  %s failed: %s\n", name, qPrintable(sc.Error().description));
    return ms;
}

}  // namespace

int main() {
    kuv::ComPtr<Probe> probe = kuv::makeObject<Probe>();
    kuv::script::CScriptControl sc;
    sc.SetTimeoutMs(0);   // the long loops are measured whole
    sc.AddObject(QStringLiteral("o"), probe.get(), false);
    const HRESULT hr = sc.AddCode(QStringLiteral(
        "Function Adds()\n"
        " s = 0\n"
        " For i = 1 To 10000000\n"
        "  s = s + i\n"
        " Next\n"
        " Adds = s\n"
        "End Function\n"
        "Function Reads()\n"
        " s = 0\n"
        " For i = 1 To 1000000\n"
        "  s = o.Value\n"
        " Next\n"
        " Reads = s\n"
        "End Function\n"));
    if (hr != S_OK) {
        std::printf("the script does not compile: %s\n", qPrintable(sc.Error().description));
        return 1;
    }

    const double ourAdds = runScript(sc, "Adds");
    const double peerAdds = kuv::bench::bestMs(
        [] {
            double s = 0;
            for (std::int32_t i = 1; i <= 10000000; ++i) {
                s += i;
                benchmark::DoNotOptimize(s);
            }
            return true;
        },
        3);
    std::printf("10 million additions:        script %9.2f ms   C++ %8.2f ms   ratio %7.1f\n", ourAdds, peerAdds,
                ourAdds / peerAdds);

    const double ourReads = runScript(sc, "Reads");
    kuv::IDispatch* d = probe.get();
    DISPID id = 0;
    d->GetIDsOfNames(QStringLiteral("Value"), &id);
    const double peerReads = kuv::bench::bestMs(
        [&] {
            kuv::Variant s;
            for (int i = 1; i <= 1000000; ++i) {
                kuv::DispParams none;
                d->Invoke(id, kuv::DISPATCH_METHOD | kuv::DISPATCH_PROPERTYGET, none, &s);
                benchmark::DoNotOptimize(s);
            }
            return true;
        },
        3);
    std::printf("1 million dispatch reads:    script %9.2f ms   C++ %8.2f ms   ratio %7.1f\n", ourReads, peerReads,
                ourReads / peerReads);
    return 0;
}
