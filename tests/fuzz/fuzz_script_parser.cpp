// Script texts from bytes, compiled by the script control: a text is either
// accepted or refused with a compile error that names a line of the text;
// nothing runs (a budget of one statement stops the top-level code at once).
#include "fuzz_support.h"

#include <ScriptControl.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv;
    using namespace kuv::script;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    CScriptControl sc;
    sc.SetStatementBudget(1);
    const HRESULT hr = sc.AddCode(text);
    const ScriptError& e = sc.Error();
    if (hr == S_OK) {
        if (e.number != 0) kuv::fuzz::fail("success with an error", text);
        return 0;
    }
    if (hr != e.hresult() && e.number > 0) kuv::fuzz::fail("the result is not the error's", text);
    if (e.description.isEmpty()) kuv::fuzz::fail("an error without a description", text);
    if (e.number == kErrTimeout) return 0;   // accepted, stopped before its first statement
    if (e.number < 1000 || e.number > 1100) kuv::fuzz::fail("a compile error of another kind", text);
    const int lines = int(text.count(u'\n') + text.count(u'\r')) + 1;
    if (e.line < 1 || e.line > lines + 1) kuv::fuzz::fail("a compile error outside the text", text);
    // the control stays usable
    if (sc.AddCode(QStringLiteral("x = 1")) != kuv::script::scriptHresult(kErrTimeout))
        kuv::fuzz::fail("the control does not take code after an error", text);
    return 0;
}
