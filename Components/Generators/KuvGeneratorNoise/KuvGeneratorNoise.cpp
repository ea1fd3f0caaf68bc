// Шум: white, band, pink or deterministic noise on one generator channel.
#include <GeneratorLink.h>

namespace kuv::generator {

namespace {

// Positions in the signal block.
enum { LEVEL, NOISE_KIND, START, END, ON };

} // namespace

// The spec is a function-local static, so it is built when first asked for and not at load time,
// and it doesn't depend on the order in which other globals are initialized.
const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorNoise";
        s.title = "Шум";
        s.interfaceName = "_DKuvGeneratorNoise";
        s.version = 0x30000;
        s.kindCode = 3;
        // The order is that of the enum: the kind of noise is position 1, between the level and
        // the two frequencies. Its default 0 is the index of the first name, "Белый". The names
        // appear twice, in the description after the colon and in the list, and both must keep the
        // same order.
        s.params = {
            floatParam("Level", 5, "Уровень сигнала, В", 1.0f, 12, 10),
            namedParam("Type", 6, "Тип сигнала:Белый;Полосовой;Розовый;Детерминированный;",
                       {"Белый", "Полосовой", "Розовый", "Детерминированный"}, 0, 15, 11),
            floatParam("StartFrequency", 3, "Начальная частота сигнала, Гц", 0.0f, 13, 12),
            floatParam("EndFrequency", 4, "Конечная частота сигнала, Гц", 1000.0f, 14, 13),
            onParam(7, 14),
        };
        // The numbering goes on from the parameters' 3 to 7, so it starts one lower than in the
        // sweeps, which have one parameter more.
        s.numberId = 8;
        s.deviceTypeId = 9;
        s.serialId = 10;
        // The kind is passed as a string (VT_BSTR), while the other three arguments are floats.
        s.setSignalArgs = {START, END, LEVEL, NOISE_KIND};
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4, VT_BSTR};
        s.setSignalNames = {"StartFrequency", "EndFrequency", "Level", "Type"};
        s.setSignalHelp = "Нач. част.,Кон. част.,Уров.,Скор.,Цикличн.";
        s.inputs = {
            {2, "Н. част.", "Начальная частота", InputKind::Float, START},
            {3, "К. част.", "Конечная частота", InputKind::Float, END},
            {4, "Уровень", "Уровень сигнала шума", InputKind::Float, LEVEL},
            {5, "Тип", "Тип сигнала", InputKind::NamedRecord, NOISE_KIND},
            {6, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON},
        };
        // The first item is the constant 0 under number 256, taken from no parameter; the block's
        // values follow it. ON is not part of this list but is in resend.
        s.fullSend = {sendValue(256, 0.0), sendParam(START), sendParam(END), sendParam(LEVEL), sendParam(NOISE_KIND)};
        s.resend = {START, END, LEVEL, NOISE_KIND, ON};
        s.superContacts = {4};
        // The noise kind keeps the name it was first saved under.
        s.persisted = {
            {"Начальная частота", START, 0x10000, 0.0},
            {"Конечная частота", END, 0x10000, 1000.0},
            {"Уровень сигнала", LEVEL, 0x10000, 1.0},
            {"Скорость изменения сигнала", NOISE_KIND, 0x10000, 0.0},
            {"Включен ли сигнал", ON, 0x10000, std::nullopt},
            {"Номер генератора", kPersistNumber, 0x10001, 0.0},
            {"Серийный номер устройства", kPersistSerial, 0x10001, 0.0},
        };
        return s;
    }();
    // Returning a reference avoids copying the lists and strings at each call.
    return spec;
}

} // namespace kuv::generator

// The dotted name has the form of a COM ProgID and the braces hold GUIDs. Clients refer to a
// component by these, so changing them cuts off those that already use it.
KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorNoise", "{A60ECCFC-C322-4945-A23D-F3975A46CA7A}",
                     "{2952807F-6CF8-4F8A-A212-5EAC5AE45F02}", "Kuv.GeneratorNoise.1", "Шум", 1, 0)
