// Script texts from bytes, compiled and run with a statement budget (so every
// run ends): errors are reported with a number and a description, never a crash;
// the control runs code again afterwards. A test object is reachable as "o" and
// message boxes are answered at once.
#include "fuzz_support.h"

#include <ScriptControl.h>

#include <kuv/dispatch_table.h>
#include <kuv/msgbox.h>

namespace {

// The object scripts reach as "o". Its members cover different kinds of call: plain properties, an
// indexed property, an argument changed in place, a method that throws and one that returns an
// object.
class Probe : public kuv::Dispatchable {
    KUV_DECLARE_DISPATCH()
public:
    std::int32_t m_value = 1;
    QString m_text;
    double m_cells[4] = {};
    // The index is made unsigned before the remainder, so any script value lands in the four
    // cells: -1 becomes 4294967295 and gives cell 3, where a signed remainder would give -1.
    double GetCell(std::int32_t i) const { return m_cells[std::uint32_t(i) % 4]; }
    void SetCell(std::int32_t i, double v) { m_cells[std::uint32_t(i) % 4] = v; }
    // The result goes back both through the argument and as the return value. Doubling is done
    // unsigned because signed overflow is undefined.
    std::int32_t Twice(std::int32_t* x) { *x = std::int32_t(std::uint32_t(*x) * 2u); return *x; }
    void Fail() { throw kuv::DispatchException(QStringLiteral("failure")); }
    // Hands out the bare pointer and adds no reference itself; the count check at the end covers
    // scripts that keep the result.
    kuv::IDispatch* Self() { return this; }
};

const kuv::DispatchTable& Probe::staticDispatchTable() {
    // One table, built on first use, serves all probes. By COM convention id 0 is an object's
    // default member, here Value.
    static const kuv::DispatchTable t(nullptr, QStringLiteral("_DProbe"), {
        kuv::property<&Probe::m_value>(0, "Value"),
        kuv::property<&Probe::m_text>(1, "Text"),
        kuv::property<&Probe::GetCell, &Probe::SetCell>(2, "Cell"),
        kuv::method<&Probe::Twice>(3, "Twice"),
        kuv::method<&Probe::Fail>(4, "Fail"),
        kuv::method<&Probe::Self>(5, "Self"),
    });
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    // Set once for the process, so a box opened by a script gets its answer from code and not from
    // a user.
    kuv::setMessageBoxAnswerer([](const kuv::MessageBoxRequest&) { return 1; });
    kuv::setInputBoxAnswerer([](const kuv::MessageBoxRequest&) { return std::optional<QString>(QStringLiteral("7")); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv;
    using namespace kuv::script;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Declared outside the inner block so that it outlives the control, the arguments and the
    // results, and its count can be read once they are gone.
    kuv::ComPtr<Probe> probe = kuv::makeObject<Probe>();
    {
        CScriptControl sc;
        // Set before any code is added, because AddCode already runs the top-level statements; an
        // endless loop there ends too.
        sc.SetStatementBudget(300);
        sc.AddObject(QStringLiteral("o"), probe.get(), false);
        HRESULT hr = sc.AddCode(text);
        if (FAILED(hr) && sc.Error().description.isEmpty()) kuv::fuzz::fail("an error without a description", text);
        if (SUCCEEDED(hr)) {
            // run every procedure-looking name once with two arguments
            kuv::SafeArray args(kuv::VT_VARIANT, 2);
            // A number and a numeric string, so that a procedure meets mixed argument types.
            args.variants()[0] = kuv::Variant(std::int32_t(3));
            args.variants()[1] = kuv::Variant(QStringLiteral("4"));
            kuv::Variant r;
            // The text need not define these names. A failed call is accepted as long as it leaves
            // a description, and the next name is still tried.
            for (const char* name : {"f", "g", "main", "Initialization"}) {
                hr = sc.Run(QString::fromLatin1(name), args, &r);
                if (FAILED(hr) && sc.Error().description.isEmpty())
                    kuv::fuzz::fail("a run error without a description", text);
            }
        }
        // Done whatever happened above, so the control must recover from refused code and failed
        // runs alike.
        sc.Reset();
        if (sc.AddCode(QStringLiteral("Function F(a)\nF = a + 1\nEnd Function")) != S_OK)
            kuv::fuzz::fail("the control does not take code after a reset", text);
        kuv::Variant r;
        kuv::SafeArray one(kuv::VT_VARIANT, 1);
        one.variants()[0] = kuv::Variant(std::int32_t(1));
        // The function is defined as "F" and called as "f", so the lookup must ignore case; the
        // argument 1 must give 2.
        if (sc.Run(QStringLiteral("f"), one, &r) != S_OK || r.toInt() != 2)
            kuv::fuzz::fail("the control does not run after a reset", text);
    }
    // The one reference left is that of probe itself. A script variable still holding "o" or the
    // result of Self would raise the count.
    if (probe->refCount() != 1) kuv::fuzz::fail("the script kept a reference to the object", text);
    return 0;
}
