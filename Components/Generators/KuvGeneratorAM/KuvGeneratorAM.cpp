// Амплитудная модуляция: an amplitude-modulated carrier on one generator channel.
#include <GeneratorLink.h>

namespace kuv::generator {

namespace {

// Positions in the signal block.
enum { LEVEL, CARRIER, MODULATION, DEPTH, ON };

} // namespace

// Built once, on the first call, and then shared by reference. The family control is registered
// below without a subclass, so what sets this generator apart is in this table.
const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorAM";
        s.title = "Амплитудная модуляция";
        s.interfaceName = "_DKuvGeneratorAM";
        s.version = 0x30000;
        // Equals the slot number KuvGeneratorAll writes to parameter 0 for the AM signal.
        s.kindCode = 9;
        // Entries stand in the order of the enum above, not by dispatch id. The trailing numbers
        // are unit index and hosted code, so CARRIER is 23 and 41, as in the ninth entry of
        // slotTable.
        s.params = {
            floatParam("Level", 5, "Уровень сигнала, В", 1.0f, 24, 40),
            floatParam("CentralFrequency", 3, "Частота несущего сигнала, Гц", 1000.0f, 23, 41),
            floatParam("ModFrequency", 4, "Частота амплитудной модуляции, Гц", 1.0f, 25, 42),
            floatParam("Depth", 6, "Глубина амплитудной модуляции", 0.0f, 26, 43),
            onParam(7, 44),
        };
        s.numberId = 8;
        s.deviceTypeId = 9;
        s.serialId = 10;
        // Answered, but not in the type library.
        s.setSignalArgs = {CARRIER, MODULATION, LEVEL, DEPTH};
        // Types and names pair with setSignalArgs by position: the third argument is LEVEL,
        // although LEVEL is 0 in the enum.
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4, VT_R4};
        s.setSignalNames = {"CentralFrequency", "ModFrequency", "Level", "Depth"};
        s.setSignalHidden = true;
        s.inputs = {
            {2, "Нес. част.", "Частота несущего сигнала", InputKind::Float, CARRIER},
            {3, "Мод. част.", "Частота амплитудной модуляции", InputKind::Float, MODULATION},
            {4, "Уровень", "Уровень сигнала амплитудной модуляции", InputKind::Float, LEVEL},
            {5, "Глубина", "Глубина амплитудной модуляции", InputKind::Float, DEPTH},
            {6, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON},
        };
        // Gives the unit indices 23, 25, 24, 26, the same sequence KuvGeneratorAll sends for this
        // slot.
        s.fullSend = {sendParam(CARRIER), sendParam(MODULATION), sendParam(LEVEL), sendParam(DEPTH)};
        s.resend = {CARRIER, MODULATION, LEVEL, DEPTH, ON};
        // The KuvGeneratorAll input that hosts this generator.
        s.superContacts = {10};
        s.persisted = {
            {"Частота несущего сигнала", CARRIER, 0x30000, 1000.0},
            {"Частота модуляции", MODULATION, 0x30000, 1.0},
            {"Уровень сигнала", LEVEL, 0x30000, 1.0},
            {"Глубина модуляции", DEPTH, 0x30000, 0.0},
            {"Включен ли сигнал", ON, 0x30000, std::nullopt},
            {"Номер генератора", kPersistNumber, 0x30000, 0.0},
        };
        return s;
    }();
    return spec;
}

} // namespace kuv::generator

// The ProgID must equal the one kInputs holds for input 10, otherwise KuvGeneratorAll skips the
// link and does not take the generator over.
KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorAM", "{64F437DB-5F2D-407D-806B-7D17C4787447}",
                     "{4CA3B5F5-F396-49D4-86D7-D2DBF1BE2415}", "Kuv.GeneratorAM.1", "Амплитудная модуляция", 1, 0)
