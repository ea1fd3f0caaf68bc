// Частотная модуляция: a frequency-modulated carrier on one generator channel.
#include <GeneratorLink.h>

namespace kuv::generator {

namespace {

// Positions in the signal block.
enum { LEVEL, CARRIER, MODULATION, DEPTH, ON };

} // namespace

const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorCHM";
        s.title = "Частотная модуляция";
        s.interfaceName = "_DKuvGeneratorCHM";
        s.version = 0x30000;
        s.kindCode = 10;
        s.params = {
            floatParam("Level", 5, "Уровень сигнала, В", 1.0f, 28, 45),
            floatParam("CentralFrequency", 3, "Частота несущего сигнала, Гц", 1000.0f, 27, 46),
            floatParam("ModFrequency", 4, "Частота частотной модуляции, Гц", 1.0f, 29, 47),
            floatParam("Depth", 6, "Глубина частотной модуляции", 0.0f, 30, 48),
            onParam(7, 49),
        };
        s.numberId = 8;
        s.deviceTypeId = 9;
        s.serialId = 10;
        // Answered, but not in the type library.
        s.setSignalArgs = {CARRIER, MODULATION, LEVEL, DEPTH};
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4, VT_R4};
        s.setSignalNames = {"CentralFrequency", "ModFrequency", "Level", "Depth"};
        s.setSignalHidden = true;
        s.inputs = {
            {2, "Нес. част.", "Частота несущего сигнала", InputKind::Float, CARRIER},
            {3, "Мод. част.", "Частота частотной модуляции", InputKind::Float, MODULATION},
            {4, "Уровень", "Уровень сигнала частотной модуляции", InputKind::Float, LEVEL},
            {5, "Глубина", "Глубина частотной модуляции", InputKind::Float, DEPTH},
            {6, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON},
        };
        s.fullSend = {sendParam(CARRIER), sendParam(MODULATION), sendParam(LEVEL), sendParam(DEPTH)};
        s.resend = {CARRIER, MODULATION, LEVEL, DEPTH, ON};
        s.superContacts = {11};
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

KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorCHM", "{22845053-5A5D-48B7-A1B6-7AA35871AE2A}",
                     "{1FC97F5A-12B2-48DD-9CFA-A1926BB20E07}", "Kuv.GeneratorCHM.1", "Частотная модуляция", 1, 0)
