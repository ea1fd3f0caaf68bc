// Логарифмическая частотная модуляция: a logarithmic frequency sweep on one generator channel.
#include <GeneratorLink.h>

#include <cmath>

namespace kuv::generator {

namespace {

// Positions in the signal block.
enum { LEVEL, CYCLIC, START, END, SPEED, ON };

// The sweep's duration in seconds for a speed in octaves per minute; a zero start
// or speed gives no finite value (not sent).
double sweepDuration(const GeneratorParams& g) {
    // Dividing two decimal logarithms gives the base-2 logarithm, that is the number of octaves.
    // From 100 to 800 Hz the ratio is 8, which makes 3 octaves.
    const float octaves = std::log10(g.floatAt(END) / g.floatAt(START)) / std::log10(2.0f);
    // The factor 60 turns minutes into seconds: 3 octaves at 2 octaves per minute take 1.5
    // minutes, so d is 90. Equal start and end frequencies give 0 for a nonzero speed.
    const float d = octaves / g.floatAt(SPEED) * 60.0f;
    return double(d);
}

} // namespace

// Built on the first call and shared by every later one; nothing can change it afterwards, because
// both the object and the returned reference are const.
const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorLogCHM";
        s.title = "Логарифмическая частотная модуляция";
        s.interfaceName = "_DKuvGeneratorLogCHM";
        s.version = 0x30000;
        s.kindCode = 5;
        s.clearsAddressAfterSend = true;
        // Same order as the enum, since sweepDuration reads its values by those positions. The
        // default start of 0 Hz has no finite duration, as its ratio divides by zero; a sweep
        // needs a start above 0 for the derived value.
        s.params = {
            floatParam("Level", 5, "Уровень сигнала, В", 1.0f, 2, 21),
            boolParam("Cyclic", 8, "Цикличность сигнала", true, 3, 22),
            floatParam("StartFrequency", 3, "Начальная частота сигнала, Гц", 0.0f, 1, 23),
            floatParam("EndFrequency", 4, "Конечная частота сигнала, Гц", 1000.0f, 6, 24),
            floatParam("Speed", 6, "Скорость изменения сигнала, окт/мин", 1.0f, 4, 25),
            onParam(7, 26),
        };
        // These three numbers continue after 3 to 8, which the parameters above already use, so a
        // new parameter must not take one of them.
        s.numberId = 9;
        s.deviceTypeId = 10;
        s.serialId = 11;
        // Speed comes before the cyclic flag here, the reverse of their order in the block. The
        // flag is declared as a 32-bit integer (VT_I4), although its parameter is a boolean.
        s.setSignalArgs = {START, END, LEVEL, SPEED, CYCLIC};
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4, VT_R4, VT_I4};
        s.setSignalNames = {"StartFrequency", "EndFrequency", "Level", "Speed", "\u0441ycle"};
        s.setSignalHelp = "Нач. част.,Кон. част.,Уров.,Скор.,Цикличн.";
        s.inputs = {
            {2, "Н. част.", "Начальная частота", InputKind::Float, START},
            {3, "К. част.", "Конечная частота", InputKind::Float, END},
            {4, "Уровень", "Уровень сигнала ЛогЧМ", InputKind::Float, LEVEL},
            {5, "Скорость", "Скорость изменения сигнала", InputKind::Float, SPEED},
            {6, "Цикличн.", "Цикличность сигнала ЛогЧМ", InputKind::Bool, CYCLIC},
            {7, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON},
        };
        // The last item is computed by sweepDuration from the block's current values instead of
        // being read from a position, so it takes no part in resend or persisted, which list
        // positions.
        s.fullSend = {sendParam(START), sendParam(END),  sendParam(LEVEL),
                      sendParam(CYCLIC), sendParam(SPEED), sendDerived(7, &sweepDuration)};
        s.resend = {START, END, LEVEL, SPEED, CYCLIC, ON};
        s.superContacts = {6};
        s.persisted = {
            {"Начальная частота", START, 0x10000, 0.0},
            {"Конечная частота", END, 0x10000, 1000.0},
            {"Уровень сигнала", LEVEL, 0x10000, 1.0},
            {"Скорость изменения сигнала", SPEED, 0x10000, 1.0},
            {"Цикличность сигнала", CYCLIC, 0x10000, 1.0},
            {"Включен ли сигнал", ON, 0x10000, std::nullopt},
        };
        return s;
    }();
    return spec;
}

} // namespace kuv::generator

// The module name repeats s.module, so a rename has to reach both places.
KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorLogCHM", "{8DCC6958-0331-4C5E-8342-C84CAF757447}",
                     "{4B6869EB-0510-46D6-AE44-8F3B96EB6862}", "Kuv.GeneratorLogCHM.1", "Логарифмическая ЧМ", 1, 0)
