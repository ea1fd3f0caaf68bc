// Импульсный сигнал: rectangular impulses with a duty ratio on one generator channel.
#include <GeneratorLink.h>

namespace kuv::generator {

namespace {

// Positions in the signal block (the kind code comes first in this member's block).
enum { ON, FREQUENCY, LEVEL, OFFSET, DUTY };

} // namespace

const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorImp";
        s.title = "Импульсный сигнал";
        s.interfaceName = "_DKuvGeneratorImp";
        s.version = 0x30000;
        s.kindCode = 6;
        s.outputValueKind = 5;
        s.params = {
            onParam(7, 31),
            floatParam("Frequency", 3, "Частота сигнала, Гц", 100.0f, 16, 27),
            floatParam("Level", 4, "Уровень сигнала, В", 1.0f, 17, 28),
            floatParam("Shift", 5, "Смещение сигнала, В", 0.0f, 18, 29),
            floatParam("Porosity", 6, "Скважность сигнала", 0.5f, 19, 30),
        };
        s.numberId = 8;
        s.deviceTypeId = 9;
        s.serialId = 10;
        s.setSignalArgs = {FREQUENCY, LEVEL, OFFSET, DUTY};
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4, VT_R4};
        s.setSignalNames = {"Frequency", "Level", "smeshenie", "Porosity"};
        s.setSignalHelp = "Частота, Уровень, Смещение, Скважность";
        s.inputs = {
            {2, "Частота", "Частота импульсного сигнала", InputKind::Float, FREQUENCY},
            {3, "Уровень", "Уровень импульсного сигнала", InputKind::Float, LEVEL},
            {4, "Смещен.", "Смещение импульсного сигнала", InputKind::Float, OFFSET},
            {5, "Скважн.", "Скважность импульсного сигнала", InputKind::Float, DUTY},
            {6, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON, true},
        };
        s.fullSend = {sendParam(FREQUENCY), sendParam(LEVEL), sendParam(OFFSET), sendParam(DUTY)};
        s.resend = {FREQUENCY, LEVEL, OFFSET, DUTY, ON};
        s.superContacts = {7};
        s.persisted = {
            {"Включен ли сигнал", ON, 0x10000, 0.0},
            {"Частота сигнала", FREQUENCY, 0x10000, 100.0},
            {"Уровень сигнала", LEVEL, 0x10000, 1.0},
            {"Смещение сигнала", OFFSET, 0x10000, 0.0},
            {"Скважность сигнала", DUTY, 0x10000, 0.5},
            {"Номер генератора", kPersistNumber, 0x10000, 0.0},
        };
        return s;
    }();
    return spec;
}

} // namespace kuv::generator

KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorImp", "{1EBA39E5-356D-46C4-BAB5-D75E1AFB414D}",
                     "{3D31B582-F829-40F0-A154-E2FF81AF2EE2}", "Kuv.GeneratorImp.1", "Импульсный сигнал", 1, 0)
