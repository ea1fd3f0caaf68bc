// The assistant's readers of outside text: the step table of a project
// (ScriptText), a scenario file, the variable list of contact 5, the excluded
// ProgIDs and the library description; each step's parameters substituted and
// converted into arguments as a run does. Every reader gets the bytes as UTF-8
// and as UTF-16.
#include "fuzz_support.h"

#include <StepTable.h>

#include <QString>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

namespace {

void runSteps(const std::vector<kuv::assistant::ChosenObjectS>& steps,
              const std::vector<kuv::assistant::varInfoS>& vars) {
    using namespace kuv::assistant;
    std::size_t n = 0;
    for (const ChosenObjectS& s : steps) {
        if (++n > 200) break;
        const QString params = SubstituteVariables(s.sParams, vars);
        const int count = ArgumentCount(s.sArgTypes);
        const auto args = ConvertArguments(s.sArgTypes, params, count);
        if (count > 0 && args.size() != std::size_t(std::min(count, kMaxArguments)))
            kuv::fuzz::fail("argument count", s.sArgTypes);
        (void)WaitMilliseconds(params);
        (void)PropertyValueChoices(s.sComment);
        (void)QuoteTextParameter(s.sParams);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::assistant;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString texts[] = {QString::fromUtf8(bytes),
                             QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2))};
    for (const QString& text : texts) {
        const auto steps = ParseScriptText(text);
        if (steps.size() > kMaxSteps) kuv::fuzz::fail("too many steps");
        // What is written reads back as the same table.
        const QString written = WriteScriptText(steps);
        const auto again = ParseScriptText(written);
        if (again.size() != steps.size()) kuv::fuzz::fail("ScriptText round trip", text);
        std::size_t skipped = 0;
        const auto scenario = ParseScenarioText(text, &skipped);
        const auto reread = ParseScenarioText(WriteScenarioText(scenario));
        if (reread.size() > scenario.size()) kuv::fuzz::fail("scenario round trip", text);
        const auto vars = ParseVariables(text);
        if (vars.size() > kMaxVariables) kuv::fuzz::fail("too many variables");
        runSteps(steps, vars);
        runSteps(scenario, vars);
        (void)ParseExcludedProgIds(text);
    }
    std::vector<LibPage> pages;
    std::vector<LibComponent> comps;
    ParseLibraryInfo(bytes, &pages, &comps);
    if (pages.size() > kMaxLibraryEntries || comps.size() > kMaxLibraryEntries) kuv::fuzz::fail("library entries");
    return 0;
}
