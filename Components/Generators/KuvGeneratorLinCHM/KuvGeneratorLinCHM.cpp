// Линейная частотная модуляция: a linear frequency sweep on one generator channel.
#include <GeneratorLink.h>

namespace kuv::generator {

namespace {

// Positions in the signal block.
enum { LEVEL, CYCLIC, START, END, SPEED, ON };

// The sweep's duration in seconds; a zero speed gives no finite value (not sent).
double sweepDuration(const GeneratorParams& g) {
    // The division is done in float and only the result is widened to double. With the default
    // parameters it gives (1000 - 0) / 1 = 1000 s; 100 to 600 Hz at 50 Hz/s gives 10 s.
    const float d = (g.floatAt(END) - g.floatAt(START)) / g.floatAt(SPEED);
    return double(d);
}

} // namespace

// The lambda runs once, on the first call, and later calls return the same constant object, so the
// reference stays valid until the program shuts down. The sibling generators define a function
// with this same name and namespace, so two of these sources can't be linked into one binary.
const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorLinCHM";
        s.title = "Линейная частотная модуляция";
        s.interfaceName = "_DKuvGeneratorLinCHM";
        s.version = 0x30000;
        s.kindCode = 4;
        // The entries follow the order of the enum above, which sweepDuration and the lists below
        // use as indexes: START is 2 and StartFrequency is the third entry. Insert or move a
        // parameter in both places together.
        s.params = {
            floatParam("Level", 5, "Уровень сигнала, В", 1.0f, 2, 15),
            boolParam("Cyclic", 8, "Цикличность сигнала", true, 3, 16),
            floatParam("StartFrequency", 3, "Начальная частота сигнала, Гц", 0.0f, 1, 17),
            floatParam("EndFrequency", 4, "Конечная частота сигнала, Гц", 1000.0f, 6, 18),
            floatParam("Speed", 6, "Скорость изменения сигнала, Гц/с", 1.0f, 4, 19),
            onParam(7, 20),
        };
        s.numberId = 9;
        s.deviceTypeId = 10;
        s.serialId = 11;
        // Arguments, types and names are parallel lists, so entry i of each describes the same
        // argument. The order differs from the block's: the first argument goes to START, which is
        // position 2.
        s.setSignalArgs = {START, END, LEVEL, SPEED, CYCLIC};
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4, VT_R4, VT_I4};
        s.setSignalNames = {"StartFrequency", "EndFrequency", "Level", "Speed", "\u0441ycle"};
        s.setSignalHelp = "Нач. част.,Кон. част.,Уров.,Скор.,Цикличн.";
        s.inputs = {
            {2, "Н. част.", "Начальная частота", InputKind::Float, START},
            {3, "К. част.", "Конечная частота", InputKind::Float, END},
            {4, "Уровень", "Уровень сигнала ЛинЧМ", InputKind::Float, LEVEL},
            {5, "Скорость", "Скорость изменения сигнала", InputKind::Float, SPEED},
            {6, "Цикличн.", "Цикличность сигнала ЛинЧМ", InputKind::Bool, CYCLIC},
            {7, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON},
        };
        // The duration has no position in the block, so it is given as a function that works it
        // out from START, END and SPEED.
        s.fullSend = {sendParam(START), sendParam(END),  sendParam(LEVEL),
                      sendParam(CYCLIC), sendParam(SPEED), sendDerived(7, &sweepDuration)};
        s.resend = {START, END, LEVEL, SPEED, CYCLIC, ON};
        s.superContacts = {5};
        // The numeric defaults repeat those in params (1.0 stands for the true of Cyclic), so a
        // changed default has to be changed in both lists. ON carries no default.
        s.persisted = {
            {"Начальная частота", START, 0x10000, 0.0},
            {"Конечная частота", END, 0x10000, 1000.0},
            {"Уровень сигнала", LEVEL, 0x10000, 1.0},
            {"Скорость изменения сигнала", SPEED, 0x10000, 1.0},
            {"Цикличность сигнала", CYCLIC, 0x10000, 1.0},
            {"Включен ли сигнал", ON, 0x10000, std::nullopt},
            {"Номер генератора", kPersistNumber, 0x10001, 0.0},
            {"Серийный номер устройства", kPersistSerial, 0x10001, 0.0},
        };
        return s;
    }();
    return spec;
}

} // namespace kuv::generator

// The control class is the same one the sibling generators name; the strings and identifiers here
// and the spec above are what set this module apart.
KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorLinCHM", "{3D351391-742E-41D6-8B9D-6CB994FFFE29}",
                     "{C49FD3A2-0417-43C5-A3F5-445FCFEE9517}", "Kuv.GeneratorLinCHM.1", "Линейная ЧМ", 1, 0)
