// The formula program's formulas (texts a project keeps): parsing never
// crashes or throws; a formula that parses evaluates, names only non-empty
// channels, and parses again to the same channels and value.
#include "fuzz_support.h"

#include <Virtual.h>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    kuv::unit::Formula f;
    QString error;
    if (!f.parse(text, &error)) {
        if (error.isEmpty()) kuv::fuzz::fail("a formula refused without a reason", text);
        if (!std::isnan(f.evaluate({}, 0))) kuv::fuzz::fail("a refused formula has a value", text);
        return 0;
    }
    std::vector<double> values;
    for (const QString& name : f.channels()) {
        if (name.trimmed().isEmpty()) kuv::fuzz::fail("an empty channel name", text);
        values.push_back(double(values.size()) + 0.5);
    }
    const double v = f.evaluate(values, 1.25);
    kuv::unit::Formula again;
    if (!again.parse(text) || again.channels() != f.channels())
        kuv::fuzz::fail("the same formula parses differently", text);
    const double w = again.evaluate(values, 1.25);
    if (!(v == w || (std::isnan(v) && std::isnan(w)))) kuv::fuzz::fail("the same formula evaluates differently", text);
    return 0;
}
