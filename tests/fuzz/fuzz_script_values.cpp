// The script language's values from bytes: a text read as a number and as a date
// prints back to the same value; the values the text makes go through every
// operator, conversion and built-in, which either give a value or raise a
// language error (nothing else escapes, nothing reads out of bounds).
#include "fuzz_support.h"

#include <ScriptValues.h>

#include <cmath>
#include <vector>

using namespace kuv;
using namespace kuv::script;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

namespace {

template <class F>
void guarded(F f) {
    try {
        f();
    } catch (const ScriptException& e) {
        if (e.error().number <= 0) kuv::fuzz::fail("an error without a number");
        if (e.error().description.isEmpty()) kuv::fuzz::fail("an error without a description");
    }
}

// Built-ins that show windows, create objects or read the clock take no part.
bool skipped(const char* name) {
    const QString n = QString::fromLatin1(name);
    return n == u"MsgBox" || n == u"InputBox" || n == u"CreateObject";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three bytes choose the operator, the operands and the built-in; the rest is text.
    if (size < 3 || size > 4096) return 0;
    const unsigned opByte = data[0], pairByte = data[1], builtinByte = data[2];
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    const qsizetype cut = all.indexOf(u'|');
    const QString text = cut < 0 ? all : all.left(cut);
    const QString other = cut < 0 ? QString() : all.mid(cut + 1);

    double number = 0;
    if (parseNumberText(text, &number)) {
        if (!std::isfinite(number)) kuv::fuzz::fail("a number text that is not finite", text);
        double back = 0;
        const QString printed = numberText(number);
        if (!parseNumberText(printed, &back)) kuv::fuzz::fail("a printed number does not read back", text + u'|' + printed);
        if (std::fabs(back - number) > std::fabs(number) * 1e-14) kuv::fuzz::fail("a printed number reads back other", printed);
    }
    DATE date = 0;
    if (parseDateText(text, &date)) {
        if (!(date >= -657434.0 && date < 2958466.0)) kuv::fuzz::fail("a date text outside the calendar", text);
        const QString printed = dateText(date);
        DATE back = 0;
        if (!parseDateText(printed, &back)) kuv::fuzz::fail("a printed date does not read back", text + u'|' + printed);
        if (std::fabs(back - date) > 1e-7) kuv::fuzz::fail("a printed date reads back other", text + u'|' + printed);
    }

    const std::vector<Variant> values = {
        Variant(text), Variant(other), Variant(), Variant::null(), Variant(number), Variant(std::int16_t(size)),
        Variant(std::int32_t(number > -2e9 && number < 2e9 ? number : 0)), Variant(std::uint8_t(size & 0xFF)),
        Variant(size % 2 == 0), Variant::fromDate(date), Variant(float(number)),
        Variant(SafeArray(VT_VARIANT, std::uint32_t(size % 4), 0))};
    const Variant& a = values[(pairByte & 0x0F) % values.size()];
    const Variant& b = values[(pairByte >> 4) % values.size()];

    guarded([&] { (void)negate(a); });
    guarded([&] { (void)logicalNot(a); });
    guarded([&] { (void)conditionValue(a); });
    guarded([&] { (void)toText(a); });
    guarded([&] { (void)toLong(a); });
    guarded([&] { (void)toDate(a); });
    (void)typeName(a);
    (void)isNumericValue(a);
    const auto op = BinaryOp(opByte % (unsigned(BinaryOp::Imp) + 1));
    guarded([&] { (void)binaryOp(op, a, b); });
    guarded([&] { (void)compareValues(op, a, b, (opByte & 0x80) != 0, (opByte & 0x40) != 0); });

    // One built-in with as many of the values as it takes (up to four).
    const std::span<const Builtin> table = builtins();
    const Builtin& fn = table[builtinByte % table.size()];
    if (skipped(fn.name)) return 0;
    const int most = fn.maxArgs < 0 ? 4 : std::min(fn.maxArgs, 4);
    const int n = fn.minArgs + int(opByte >> 5) % (most - fn.minArgs + 1);
    std::vector<Variant> args;
    for (int i = 0; i < n; ++i) args.push_back(values[(pairByte + std::size_t(i) * 5) % values.size()]);
    // long runs of text are the limit's business, not the fuzzer's
    if (n >= 1 && (QString::fromLatin1(fn.name) == u"Space" || QString::fromLatin1(fn.name) == u"String")) {
        double count = 0;
        try {
            count = toDouble(args[0]);
        } catch (const ScriptException&) {
        }
        if (count > 100000) return 0;
    }
    BuiltinContext context;
    guarded([&] { (void)fn.function(context, args); });
    return 0;
}
