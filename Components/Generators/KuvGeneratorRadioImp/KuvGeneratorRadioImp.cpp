// Радиоимпульсный сигнал: bursts of a fill frequency repeated at a follow frequency on one
// generator channel, optionally shaped by a Tukey window and delayed.
#include <GeneratorLink.h>

namespace kuv::generator {

namespace {

// Positions in the signal block (the kind code comes first in this member's block).
enum { ON, FILL, FOLLOW, LEVEL, DURATION, CYCLIC, TUKEY, DELAY };

} // namespace

// The first call fills the spec and later calls only return it; C++ guarantees a single
// initialization even when several threads make the first call together.
const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorRadioImp";
        s.title = "Радиоимпульсный сигнал";
        s.interfaceName = "_DKuvGeneratorRadioImp";
        s.version = 0x30000;
        s.kindCode = 2;
        // Set by this generator alone among its siblings, which leave the field as GeneratorSpec
        // initializes it.
        s.outputValueKind = 5;
        // ON comes first here, unlike in the sweeps and the noise, where it is last, so positions
        // can't be carried over from those: LEVEL is 3 here and 0 there. With the defaults, a
        // burst lasts 1 period of 100 Hz, that is 10 ms, and bursts follow each other at 1 Hz.
        s.params = {
            onParam(9, 9),
            floatParam("FillFrequency", 3, "Частота заполнения сигнала, Гц", 100.0f, 8, 4),
            floatParam("FollowFrequency", 5, "Частота следования сигнала, Гц", 1.0f, 10, 5),
            floatParam("Level", 4, "Уровень сигнала, В", 1.0f, 9, 6),
            floatParam("Duration", 6, "Длительность сигнала в периодах", 1.0f, 11, 7),
            boolParam("Cyclic", 7, "Цикличность сигнала", true, 45, 8),
            boolParam("Tukey", 8, "Применять окно Тьюки", false, 46, 66),
            // The delay has a contact only.
            floatParam("Delay", 0, "", 0.0f, 47, 67),
        };
        // The parameters with a property take 3 to 9, so these go on from 10.
        s.numberId = 10;
        s.deviceTypeId = 11;
        s.serialId = 12;
        // The level stands between the two frequencies, while the block holds the frequencies side
        // by side. Tukey and the delay can't be set through this call, as neither is among its
        // arguments.
        s.setSignalArgs = {FILL, LEVEL, FOLLOW, DURATION, CYCLIC};
        s.setSignalTypes = {VT_R4, VT_R4, VT_R4, VT_R4, VT_I4};
        s.setSignalNames = {"FillFrequency", "Level", "FollowFrequency", "Duration", "cycle"};
        s.setSignalHelp = "Частота заполнения, Уровень, Частота следования, Длительность, Цикличность";
        // The first number is the contact and the last name the block position it feeds, so
        // contact 2 sets FILL. Only the last two contacts, on/off and delay, set the additional
        // trailing flag.
        s.inputs = {
            {2, "Ч. заполн.", "Частота заполнения радиоимпульсного сигнала", InputKind::Float, FILL},
            {3, "Уровень", "Уровень радиоимпульсного сигнала", InputKind::Float, LEVEL},
            {4, "Ч. след.", "Частота следования радиоимпульсного сигнала", InputKind::Float, FOLLOW},
            {5, "Длительн.", "Длительность радиоимпульсного сигнала в периодах", InputKind::Float, DURATION},
            {6, "Цикличн.", "Цикличность радиоимпульсного сигнала", InputKind::Bool, CYCLIC},
            {7, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON, true},
            {8, "Задержка, с", "Задержка сигнала, с", InputKind::Float, DELAY, true},
        };
        // The cyclic flag goes out only when it changes.
        s.fullSend = {sendParam(FILL),     sendParam(LEVEL), sendParam(FOLLOW),
                      sendParam(DURATION), sendParam(TUKEY), sendParam(DELAY)};
        // ON and CYCLIC appear here although the full send leaves them out.
        s.resend = {FILL, FOLLOW, LEVEL, DURATION, CYCLIC, ON};
        s.superContacts = {3};
        // Here the on/off state has a default, 0.0 (off), whereas the sibling generators give it
        // none. The strings name the stored values, so renaming one would detach it from data
        // saved earlier.
        s.persisted = {
            {"Включен ли сигнал", ON, 0x10000, 0.0},
            {"Частота заполнения сигнала", FILL, 0x10000, 100.0},
            {"Уровень сигнала", LEVEL, 0x10000, 1.0},
            {"Частота следования сигнала", FOLLOW, 0x10000, 1.0},
            {"Длительность сигнала в периодах", DURATION, 0x10000, 1.0},
            {"Цикличность сигнала", CYCLIC, 0x10000, 1.0},
            {"Номер генератора", kPersistNumber, 0x10000, 0.0},
        };
        return s;
    }();
    return spec;
}

} // namespace kuv::generator

// All the text and identifiers given here are particular to this module, while the control class
// is shared with the other generators.
KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorRadioImp",
                     "{C63EA13E-0B56-45F6-856B-3272DE2BB19D}", "{721ECDD8-3B80-4C42-A5C2-D59A45E6AF6E}",
                     "Kuv.GeneratorRadioImp.1", "Радиоимпульсный сигнал", 1, 0)
