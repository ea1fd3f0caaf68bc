// Пилообразный сигнал: a rising, falling or triangular saw on one generator channel.
#include <GeneratorLink.h>

namespace kuv::generator {

namespace {

// Positions in the signal block (the kind code comes first in this member's block).
enum { ON, FREQUENCY, LEVEL, OFFSET, SAW_TYPE, CYCLIC };

} // namespace

// Constructed lazily, once, and kept for the life of the module, so callers may hold the reference
// but must not try to modify the object through it.
const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorSaw";
        s.title = "Пилообразный сигнал";
        s.interfaceName = "_DKuvGeneratorSaw";
        s.version = 0x30000;
        s.kindCode = 11;
        // The entries match the enum one for one. The property called Shift is the one at OFFSET,
        // and PilaType is at SAW_TYPE, whose default 0 selects "Нарастающий", the first of the
        // three names. A new shape has to be added both to the description string and to the name
        // list, at the same place in each.
        s.params = {
            onParam(6, 55),
            floatParam("Frequency", 3, "Частота сигнала, Гц", 100.0f, 31, 51),
            floatParam("Level", 4, "Уровень сигнала, В", 1.0f, 32, 50),
            floatParam("Shift", 5, "Смещение сигнала, В", 0.0f, 33, 52),
            namedParam("PilaType", 8, "Тип сигнала:Нарастающий;Ниспадающий;Треугольный;",
                       {"Нарастающий", "Ниспадающий", "Треугольный"}, 0, 34, 53),
            boolParam("Cyclic", 7, "Цикличность сигнала", true, 35, 54),
        };
        s.numberId = 9;
        s.deviceTypeId = 10;
        s.serialId = 11;
        // The cyclic flag precedes the saw type here, but follows it in the block. Both are VT_I4,
        // so swapping them would raise no type error and would silently exchange their values.
        s.setSignalArgs = {FREQUENCY, LEVEL, OFFSET, CYCLIC, SAW_TYPE};
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4, VT_I4, VT_I4};
        s.setSignalNames = {"Frequency", "Level", "smeshenie", "bCycle", "nPilaType"};
        s.setSignalHelp = "Част.,Уров.,Смещ.,Цикличн.,Тип";
        // The saw type arrives as a float and is taken as an integer (IntFromFloat), since it
        // selects one of the names by index; the cyclic and on/off contacts are boolean.
        s.inputs = {
            {2, "Частота", "Частота пилообразного сигнала", InputKind::Float, FREQUENCY},
            {3, "Уровень", "Уровень пилообразного сигнала", InputKind::Float, LEVEL},
            {4, "Смещен.", "Смещение пилообразного сигнала", InputKind::Float, OFFSET},
            {5, "Цикличн.", "Цикличность пилообразного сигнала", InputKind::Bool, CYCLIC},
            {6, "Тип пилы", "Тип пилообразного сигнала", InputKind::IntFromFloat, SAW_TYPE},
            {7, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON},
        };
        // The values go in block order, without ON, which only resend lists.
        s.fullSend = {sendParam(FREQUENCY), sendParam(LEVEL), sendParam(OFFSET), sendParam(SAW_TYPE),
                      sendParam(CYCLIC)};
        s.resend = {FREQUENCY, LEVEL, OFFSET, CYCLIC, SAW_TYPE, ON};
        s.superContacts = {12};
        // The signal values carry no default here, so params is the one place in this spec that
        // states them; the two device entries default to 0.
        s.persisted = {
            {"Включен ли сигнал", ON, 0x10000, std::nullopt},
            {"Частота сигнала", FREQUENCY, 0x10000, std::nullopt},
            {"Уровень сигнала", LEVEL, 0x10000, std::nullopt},
            {"Смещение сигнала", OFFSET, 0x10000, std::nullopt},
            {"Цикличность", CYCLIC, 0x10000, std::nullopt},
            {"Номер генератора", kPersistNumber, 0x10001, 0.0},
            {"Серийный номер устройства", kPersistSerial, 0x10001, 0.0},
        };
        return s;
    }();
    return spec;
}

} // namespace kuv::generator

// The first string must agree with s.module above, and the title is the same text as s.title.
KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorSaw", "{DB19A5D4-F45A-4052-B5E8-B32FF59E2575}",
                     "{6455D289-CD67-4141-B115-D12F0C07FE52}", "Kuv.GeneratorSaw.1", "Пилообразный сигнал", 1, 0)
